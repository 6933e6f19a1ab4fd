// Fuzzes document loading (TIFF through libtiff, PDF through the rasteriser):
// no crash, no hang, a refusal only as EInkvale, and no scratch folder left
// behind. The first byte picks the kind of file.

#include "FuzzScratch.h"
#include "imaging/ImageLoader.h"
#include "imaging/PdfRasteriser.h"
#include "util/InkvaleError.h"

#include <QCoreApplication>
#include <QFile>

#include <cstdint>

// Fontconfig (which Poppler asks for system fonts) keeps its configuration for
// the life of the process; LeakSanitizer would report that at exit.
extern "C" const char *__lsan_default_suppressions() {
    return "leak:libfontconfig.so\n";
}

constexpr int cFuzzRenderDpi = 10;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *mData, size_t mSize) {
    static const TFuzzScratch scratch;
    static const bool tempSet = [] {
        // The PDF rasteriser's scratch folders go below the fuzz root, where CheckOnly sees them.
        qputenv("TMPDIR", QFile::encodeName(scratch.File(QString())));
        // The structure of a page is what goes wrong; its look at 300 DPI only costs time.
        SetPdfRenderDpi(cFuzzRenderDpi);
        return true;
    }();
    (void)tempSet;
    if (mSize < 1)
        return 0;
    const QString name = mData[0] & 1 ? QStringLiteral("in.pdf") : QStringLiteral("in.tif");
    {
        QFile file(scratch.File(name));
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            abort();
        file.write(reinterpret_cast<const char *>(mData + 1), qint64(mSize - 1));
    }
    TPageList pages;
    try {
        LoadDocumentPages(scratch.File(name), pages);
        for (const TPage &page : pages.Pages())
            if (page.Image().isNull() || page.fDpiX <= 0 || page.fDpiY <= 0)
                abort(); // a loaded page is always usable
    } catch (const EInkvale &) {
        if (!pages.IsEmpty())
            abort(); // a refused document leaves no pages
    }
    scratch.CheckOnly(name, QStringLiteral("-"));
    QFile::remove(scratch.File(name));
    return 0;
}
