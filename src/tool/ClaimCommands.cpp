// inkvale-tool claim and release: claims of to-sign packages for scripts that
// share a folder with desks. The desk name is the one in the settings.

#include "tool/DeskSettings.h"
#include "tool/ToolCommand.h"
#include "util/FileUtils.h"
#include "util/InkvaleError.h"
#include "workflow/road/Claims.h"

#include <QFileInfo>

namespace {

QString OnePackage(const QStringList &mArgs) {
    const QStringList files = TToolArgs(mArgs).Positional();
    if (files.size() != 1)
        throw EUsage();
    return QFileInfo(files[0]).absoluteFilePath();
}

int RunClaim(int, char **, const QStringList &mArgs) {
    const QString package = OnePackage(mArgs);
    DeskSettings(); // names this desk
    // The claim's name on stdout: it holds the package until released.
    ToolOut(ClaimPackage(package) + u'\n');
    return 0;
}

int RunRelease(int, char **, const QStringList &mArgs) {
    const QString package = OnePackage(mArgs);
    DeskSettings(); // names this desk
    const QString target = ReleaseClaim(package);
    if (target.isEmpty()) {
        ToolErr(QStringLiteral("Nothing is claimed under \"%1\".\n").arg(ReadableFileName(package)));
        return 1;
    }
    ToolOut(target + u'\n');
    return 0;
}

} // namespace

INKVALE_TOOL_COMMAND("claim", "PKG", akCore, RunClaim);
INKVALE_TOOL_COMMAND("release", "PKG", akCore, RunRelease);
