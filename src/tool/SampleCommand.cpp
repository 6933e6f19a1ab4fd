// inkvale-tool make-sample DIR: the working folders with a sample form and its map.

#include "tool/ToolCommand.h"
#include "workflow/SampleForm.h"

namespace {

int RunMakeSample(int, char **, const QStringList &mArgs) {
    const QStringList args = TToolArgs(mArgs).Positional();
    if (args.size() != 1)
        throw EUsage();
    for (const QString &file : MakeSampleFolders(args[0]))
        ToolOut(file + u'\n');
    return 0;
}

} // namespace

INKVALE_TOOL_COMMAND("make-sample", "DIR", akGui, RunMakeSample);
