// The File menu's commands beside the documents: the recently opened files
// (opening one by the command of its kind, remembering what was opened) and
// Check for Update.

#include "util/FileUtils.h"
#include "workflow/MainState.h"
#include "workflow/UpdateCheck.h"

#include <QCoreApplication>
#include <QFileInfo>

void TMainState::ConnectFileMenu() {
    SetHandler(cmCheckforUpdate, [this] {
        const TUpdaterSettings settings = ReadUpdaterSettings(
            TIniFile(fSettingsFileName), fProgramFolder, GetFileVersionText(QCoreApplication::applicationFilePath()));
        CheckForUpdate(fUi, settings, fSettingsFileName);
    });
    // Packages opened from the monitor or the command line count too.
    fPackages.fOpened = [this](const QString &mFile) { fRecentFiles.Add(mFile); };
}

bool TMainState::OpenFile(const QString &mFile) {
    const TCommand command = OpenCommandFor(mFile);
    if (command == cmCommandCount || !HasHandler(command) || !CanRun(command))
        return false;
    if (!QFileInfo(mFile).isFile()) {
        fRecentFiles.Remove(mFile);
        fUi.ShowWarning(
            QStringLiteral("\"%1\" no longer exists. It has been removed from the recent files.").arg(mFile));
        Q_EMIT StateChanged();
        return false;
    }
    fChosenFile = QFileInfo(mFile).absoluteFilePath();
    const bool done = Execute(command);
    fChosenFile.clear();
    return done;
}

void TMainState::RememberAskedFile() {
    // A file from an open dialog that is now open joins the recent files.
    if (!fAskedFile.isEmpty() && (SameFile(fAskedFile, fDoc.fImageName) || SameFile(fAskedFile, fDoc.fMapFileName) ||
                                  SameFile(fAskedFile, fDoc.fToSignFileName)))
        fRecentFiles.Add(fAskedFile);
}
