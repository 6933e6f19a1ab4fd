// Fuzzes the executable-embedded data reader with and without kept folders
// and inflating: no crash, no hang, nothing written outside the destination.

#include "FuzzScratch.h"
#include "package/ExeEmbed.h"
#include "util/InkvaleError.h"

#include <QFile>

#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *mData, size_t mSize) {
    static const TFuzzScratch scratch;
    if (mSize < 1)
        return 0;
    const uint8_t flags = mData[0];
    const QString exe = scratch.File(QStringLiteral("program"));
    {
        QFile file(exe);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            abort();
        file.write(reinterpret_cast<const char *>(mData + 1), qint64(mSize - 1));
    }
    try {
        ExtractEmbeddedFiles((flags >> 2) & 3, 9999, scratch.File(QStringLiteral("out")), flags & 1, flags & 2, 20000,
                             exe, 1 << 20);
    } catch (const EInkvale &) {
    }
    scratch.CheckOnly(QStringLiteral("program"), QStringLiteral("out"));
    scratch.Clear(QStringLiteral("out"));
    return 0;
}
