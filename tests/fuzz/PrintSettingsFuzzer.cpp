// Fuzzes the print settings record: no crash on any bytes, a record read is
// within range and survives a round trip, and a refusal changes nothing.

#include "workflow/window/PrintSettings.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *mData, size_t mSize) {
    const QByteArray data(reinterpret_cast<const char *>(mData), qsizetype(mSize));
    TPrintSettings settings;
    const TPrintSettings before = settings;
    if (!settings.FromRecord(data)) {
        if (!(settings == before))
            abort();
        return 0;
    }
    for (double value : {settings.fMarginTop, settings.fMarginLeft, settings.fMarginRight, settings.fMarginBottom,
                         settings.fWidth, settings.fHeight, settings.fGamma, settings.fThumbnailSpacing})
        if (!std::isfinite(value))
            abort();
    TPrintSettings again;
    if (!again.FromRecord(settings.ToRecord()) || !(again == settings))
        abort();
    return 0;
}
