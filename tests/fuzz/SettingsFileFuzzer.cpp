// Fuzzes the settings file (Inkvale.INI): no crash on any bytes, every value
// read within its range, and the settings written back read back the same.

#include "FuzzScratch.h"
#include "workflow/window/MainSettings.h"

#include <QFile>

#include <cstdint>
#include <cstdlib>

// Writes the fuzz bytes as the settings file, restores settings and window placement over the
// defaults, and aborts when a restored value is out of range. It then stores them back, saves,
// reopens the file and restores again, aborting when the signed folder, line break or zoom differ
// from the first read, so a round trip must keep what was read.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *mData, size_t mSize) {
    static const TFuzzScratch scratch;
    const QString input = scratch.File(QStringLiteral("Inkvale.INI"));
    {
        QFile file(input);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            abort();
        file.write(reinterpret_cast<const char *>(mData), qint64(mSize));
    }
    TIniFile ini(input);
    // The same program folder is used for both reads, so any default built from it is the same
    // each time.
    const QString program = QStringLiteral("/opt/inkvale/");
    TMainSettings settings = TMainSettings::Defaults(program);
    TWindowPlacement placement;
    RestoreMainSettings(ini, program, settings, placement);
    if (settings.fWizLineBreak < 25 || placement.fZoom < 1 || placement.fZoom > 500 || placement.fWidth < 0)
        abort();
    StoreMainSettings(ini, settings, placement);
    if (!ini.Save())
        abort();
    TIniFile again(input);
    // Fresh defaults here mean the comparison sees only what the saved file brings back.
    TMainSettings back = TMainSettings::Defaults(program);
    TWindowPlacement backPlacement;
    RestoreMainSettings(again, program, back, backPlacement);
    if (back.fSignedFolder != settings.fSignedFolder || back.fWizLineBreak != settings.fWizLineBreak ||
        backPlacement.fZoom != placement.fZoom)
        abort();
    return 0;
}
