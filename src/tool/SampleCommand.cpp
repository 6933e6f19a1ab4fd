// inkvale-tool make-sample DIR [--force] [--set-folders]: the working folders
// with a sample form, its map and the map's answers; --set-folders points
// Inkvale's settings at them.

#include "tool/ToolCommand.h"
#include "util/FileUtils.h"
#include "workflow/window/MainSettings.h"
#include "workflow/sample/SampleForm.h"

namespace {

int RunMakeSample(int, char **, const QStringList &mArgs) {
    TToolArgs args(mArgs);
    const bool force = args.TakeFlag(QStringLiteral("--force"));
    const bool setFolders = args.TakeFlag(QStringLiteral("--set-folders"));
    const QStringList folders = args.Positional();
    if (folders.size() != 1)
        throw EUsage();
    const QStringList written = MakeSampleFolders(folders[0], force);
    for (const QString &file : written)
        ToolOut(file + u'\n');
    // Running it again is harmless: what a user may have changed is kept.
    if (written.isEmpty())
        ToolErr(QStringLiteral("The sample files exist already in %1; --force writes them again.\n").arg(folders[0]));
    // Inkvale watches the folders of its settings, not these, until told.
    const QString base = QFileInfo(folders[0]).absoluteFilePath();
    if (setFolders) {
        StoreWorkingFolders(InkvaleSettingsFileName(), base);
        ToolErr(QStringLiteral("Inkvale now works in the folders of %1 (settings: %2).\n")
                    .arg(base, InkvaleSettingsFileName()));
    } else {
        ToolErr(QStringLiteral("To have Inkvale work in these folders, run: inkvale-tool make-sample \"%1\" "
                               "--set-folders (or choose them in File > Setup...).\n")
                    .arg(base));
    }
    return 0;
}

} // namespace

INKVALE_TOOL_COMMAND("make-sample", "DIR [--force] [--set-folders]", akGui, RunMakeSample);
