// Fuzzes reading what a signed output proves (the audit record of a PDF, a
// TIFF or a sidecar, and a PDF's seal): no crash, no hang, a refusal only as
// EInkvale. The first byte picks the kind of file.

#include "FuzzScratch.h"
#include "imaging/OutputEvidence.h"
#include "util/InkvaleError.h"

#include <QFile>

#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *mData, size_t mSize) {
    static const TFuzzScratch scratch;
    if (mSize < 1)
        return 0;
    const int kind = mData[0] % 3;
    const QString name = kind == 0   ? QStringLiteral("in.pdf")
                         : kind == 1 ? QStringLiteral("in.tif")
                                     : QStringLiteral("in.png");
    const QByteArray bytes(reinterpret_cast<const char *>(mData + 1), qsizetype(mSize - 1));
    {
        // A sidecar holds the bytes for the image kind; the image itself is empty.
        QFile file(scratch.File(kind == 2 ? name + QStringLiteral(".audit.json") : name));
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            abort();
        file.write(bytes);
        if (kind == 2) {
            QFile image(scratch.File(name));
            if (!image.open(QIODevice::WriteOnly | QIODevice::Truncate))
                abort();
        }
    }
    try {
        (void)ReadFileEvidence(scratch.File(name));
        (void)RecordFromXmp(bytes);
    } catch (const EInkvale &) {
    }
    return 0;
}
