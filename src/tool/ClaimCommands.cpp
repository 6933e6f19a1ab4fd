// inkvale-tool claim and release: claims of to-sign packages for scripts that
// share a folder with desks. The desk name is the one in the settings.

#include "tool/ToolCommand.h"
#include "util/FileUtils.h"
#include "util/InkvaleError.h"
#include "workflow/road/Claims.h"
#include "workflow/window/MainSettings.h"

#include <QCoreApplication>
#include <QFileInfo>

namespace {

// The desk as the settings name it.
void ReadDeskSettings() {
    const QString programFolder = WorkingFoldersBase(QCoreApplication::applicationDirPath());
    TMainSettings settings = TMainSettings::Defaults(programFolder);
    TWindowPlacement placement;
    RestoreMainSettings(TIniFile(InkvaleSettingsFileName()), programFolder, settings, placement);
}

QString OnePackage(const QStringList &mArgs) {
    const QStringList files = TToolArgs(mArgs).Positional();
    if (files.size() != 1)
        throw EUsage();
    return QFileInfo(files[0]).absoluteFilePath();
}

int RunClaim(int, char **, const QStringList &mArgs) {
    const QString package = OnePackage(mArgs);
    ReadDeskSettings();
    // The claim's name on stdout: it holds the package until released.
    ToolOut(ClaimPackage(package) + u'\n');
    return 0;
}

int RunRelease(int, char **, const QStringList &mArgs) {
    const QString package = OnePackage(mArgs);
    ReadDeskSettings();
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
