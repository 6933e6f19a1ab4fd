// inkvale-tool make-sample DIR [--force]: the working folders with a sample
// form, its map and the map's answers.

#include "tool/ToolCommand.h"
#include "workflow/sample/SampleForm.h"

namespace {

int RunMakeSample(int, char **, const QStringList &mArgs) {
    TToolArgs args(mArgs);
    const bool force = args.TakeFlag(QStringLiteral("--force"));
    const QStringList folders = args.Positional();
    if (folders.size() != 1)
        throw EUsage();
    const QStringList written = MakeSampleFolders(folders[0], force);
    for (const QString &file : written)
        ToolOut(file + u'\n');
    // Running it again is harmless: what a user may have changed is kept.
    if (written.isEmpty())
        ToolErr(QStringLiteral("The sample files exist already in %1; --force writes them again.\n").arg(folders[0]));
    return 0;
}

} // namespace

INKVALE_TOOL_COMMAND("make-sample", "DIR [--force]", akGui, RunMakeSample);
