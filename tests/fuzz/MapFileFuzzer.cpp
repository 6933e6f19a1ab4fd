// Fuzzes the signature map reader: no crash or hang on any bytes, refusals
// only as EInkvale, and what the writer makes of a map reads back with the
// same pages and fields.

#include "FuzzScratch.h"
#include "model/SignatureItemsManager.h"
#include "util/CodePage.h"
#include "util/InkvaleError.h"

#include <QFile>

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *mData, size_t mSize) {
    static const TFuzzScratch scratch;
    const QString map = scratch.File(QStringLiteral("in.smp"));
    const QString copy = scratch.File(QStringLiteral("out.smp"));
    {
        QFile file(map);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            abort();
        file.write(reinterpret_cast<const char *>(mData), qint64(mSize));
    }
    TVectorPage view;
    TPage page;
    page.fDpiX = page.fDpiY = mSize > 0 ? int(mData[0]) - 8 : 300; // zero and negative resolutions too
    view.SetPage(page);
    TFontSpec font;
    TSignatureItemsManager manager(&view, &font);
    // A map read as UTF-8 may hold texts the code page cannot; the writer
    // refuses those by name rather than write "?".
    const auto fitsCodePage = [&] {
        if (!FitsCodePage(font.fName))
            return false;
        for (const auto &field : manager.ObjList())
            if (!FitsCodePage(field->fName) || !FitsCodePage(field->fLink) || !FitsCodePage(field->fSelections))
                return false;
        return true;
    };
    try {
        manager.LoadFile(map);
    } catch (const EInkvale &) {
        return 0;
    }
    // Every page the map names goes through the page view and back.
    for (int n = 1; n <= manager.PageCount() && n <= 4; ++n) {
        manager.ListToObjects(n, TSignUserMode(n % 6));
        manager.ObjectsToList(n);
    }
    size_t written = 0;
    for (const auto &field : manager.ObjList())
        written += field->fPage >= 0 && field->fPage <= manager.PageCount();
    const int pages = manager.PageCount();
    try {
        manager.SaveFile(copy, QString());
    } catch (const EInkvale &) {
        if (!manager.IsEmpty() && fitsCodePage())
            abort(); // only an empty map, or one the code page cannot hold, may refuse to be written
        return 0;
    }
    TSignatureItemsManager again(&view, &font);
    again.LoadFile(copy);
    if (again.ObjList().size() != written || again.PageCount() != pages)
        abort();
    return 0;
}
