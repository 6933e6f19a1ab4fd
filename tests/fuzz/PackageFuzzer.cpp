// Fuzzes the combined-package reader: no crash, no hang, nothing written
// outside the destination folder.

#include "FuzzScratch.h"
#include "package/FileCombineExtract.h"
#include "util/InkvaleError.h"

#include <QFile>

#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *mData, size_t mSize) {
    static const TFuzzScratch scratch;
    const QString package = scratch.File(QStringLiteral("p.stif"));
    {
        QFile file(package);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            abort();
        file.write(reinterpret_cast<const char *>(mData), qint64(mSize));
    }
    QStringList written;
    try {
        ExtractFiles(package, scratch.File(QStringLiteral("out")), &written);
    } catch (const EInkvale &) {
        if (!written.isEmpty())
            abort(); // a refused package reports no members
    }
    scratch.CheckOnly(QStringLiteral("p.stif"), QStringLiteral("out"));
    scratch.Clear(QStringLiteral("out"));
    return 0;
}
