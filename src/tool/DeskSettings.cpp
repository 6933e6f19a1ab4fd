#include "tool/DeskSettings.h"

#include <QCoreApplication>

TMainSettings DeskSettings() {
    // The working folders the window would use: beside a program of the
    // user's own, in the data folder for an installed one.
    const QString programFolder = WorkingFoldersBase(QCoreApplication::applicationDirPath());
    TMainSettings settings = TMainSettings::Defaults(programFolder);
    TWindowPlacement placement;
    RestoreMainSettings(TIniFile(InkvaleSettingsFileName()), programFolder, settings, placement);
    settings.fShowPrompt = false;
    settings.fShowToSign = false;
    return settings;
}
