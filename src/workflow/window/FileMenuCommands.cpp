/*
 * Runs the main window's file menu: documents and their pages, saving, folder browsing, setup, the
 * update check, recently opened files, and the before-and-after steps of printing. Each command
 * works on the shared `TMainState` and its document. `Connect` must register the handlers before
 * `OpenFile` can replay a recent file. `OpenFile` replays it by answering the next open dialog in
 * advance and then running the command. `PreparePrint` and `FinishPrint` form a pair: the first
 * saves the pages into `fMViewBuffer` and burns the field values in, and the second puts the saved
 * pages back.
 */
#include "workflow/window/FileMenuCommands.h"

#include "imaging/ImageLoader.h"
#include "imaging/PageWriter.h"
#include "model/OverlayOutput.h"
#include "util/FileUtils.h"
#include "util/InkvaleError.h"
#include "util/StringUtils.h"
#include "workflow/update/UpdateCheck.h"
#include "workflow/window/MainState.h"
#include "workflow/window/SetupWizard.h"

#include <QDir>
#include <QCoreApplication>
#include <QFileInfo>

void TFileMenuCommands::Connect() {
    TMainState &s = fState;
    s.SetHandler(cmOpenDocument, [this] { OpenDocument(); });
    s.SetHandler(cmAppendAdditionalDocument, [this] { AppendAdditionalDocument(); });
    s.SetHandler(cmRemovePage, [this] { RemovePage(); });
    s.SetHandler(cmDeleteCurrentPage, [this] { DeleteCurrentPage(); });
    s.SetHandler(cmAddaPage, [this] { AddaPage(); });
    s.SetHandler(cmSaveDocument, [this] { SaveDocument(); });
    s.SetHandler(cmBrowseIncompleteDocuments, [this] { BrowseFolder(fState.fSettings.fIncompleteFolder); });
    s.SetHandler(cmBrowseSignedDocuments, [this] { BrowseFolder(fState.fSettings.fSignedFolder); });
    s.SetHandler(cmSetup, [this] {
        // The settings file is written only when the wizard reports a change. A failed write is
        // raised as an error instead of passing silently.
        if (TSetupWizard::Run(fState.Ui(), fState.fSettings, fState.fFileSaveSettings, fState.fSettingsFileName) &&
            !fState.SaveSettings())
            throw EInkvale(QStringLiteral("Cannot write the settings file %1").arg(fState.fSettingsFileName));
    });
    s.SetHandler(cmCheckforUpdate, [this] {
        // The updater settings are read again from the settings file on every check, so changes
        // made in setup apply at once.
        const TUpdaterSettings settings =
            ReadUpdaterSettings(TIniFile(fState.fSettingsFileName), fState.fProgramFolder,
                                GetFileVersionText(QCoreApplication::applicationFilePath()));
        CheckForUpdate(fState.Ui(), settings, fState.fSettingsFileName);
    });
    // Packages opened from the monitor or the command line count too.
    s.fPackages.fOpened = [this](const QString &mFile) { fRecentFiles.Add(mFile); };
}

// --- recently opened files ----------------------------------------------------

bool TFileMenuCommands::OpenFile(const QString &mFile) {
    // `cmCommandCount` means no command fits the file. A command with no handler, or one that
    // cannot run now, leaves the file in the list.
    const TCommand command = OpenCommandFor(mFile);
    if (command == cmCommandCount || !fState.HasHandler(command) || !fState.CanRun(command))
        return false;
    // A recent file that has vanished is dropped from the list. `NotifyStateChanged` is called so
    // the menu shows the list without it.
    if (!QFileInfo(mFile).isFile()) {
        fRecentFiles.Remove(mFile);
        fState.Ui().ShowWarning(
            QStringLiteral("\"%1\" no longer exists. It has been removed from the recent files.").arg(mFile));
        fState.NotifyStateChanged();
        return false;
    }
    // The pre-answer is cleared afterwards so that a later open dialog asks the person again. The
    // command's own result is returned.
    fState.AnswerNextOpenDialog(QFileInfo(mFile).absoluteFilePath());
    const bool done = fState.Execute(command);
    fState.AnswerNextOpenDialog(QString());
    return done;
}

void TFileMenuCommands::RememberAskedFile(const QString &mAskedFile) {
    // The asked file is added to the recent list only if it is now one of the document's files,
    // which means the open actually took it.
    const TSignDocument &doc = fState.fDoc;
    if (!mAskedFile.isEmpty() &&
        (SameFile(mAskedFile, doc.fImageName) || SameFile(mAskedFile, doc.fMapFileName) ||
         SameFile(mAskedFile, doc.fToSignFileName) ||
         // a package claimed is gone from its name while open
         (!doc.fClaimFile.isEmpty() && QDir::cleanPath(mAskedFile) == QDir::cleanPath(doc.fToSignFileName))))
        fRecentFiles.Add(mAskedFile);
}

// --- folders, documents and pages -------------------------------------------

void TFileMenuCommands::BrowseFolder(const QString &mFolder) {
    // A file browser shown a missing folder shows nothing at all: say so.
    if (!QFileInfo(mFolder).isDir()) {
        fState.Ui().ShowWarning(
            QStringLiteral("The folder \"%1\" does not exist. Choose another one in the setup.").arg(mFolder));
        return;
    }
    fState.Ui().OpenFolder(mFolder);
}

void TFileMenuCommands::OpenDocument() {
    const QString name = fState.AskOpenFileName(fkDocument);
    if (!name.isEmpty() && FileExists(name))
        fState.fLoader.LoadImage(name);
}

void TFileMenuCommands::AppendAdditionalDocument() {
    const QString name = fState.AskOpenFileName(fkDocument);
    if (name.isEmpty())
        return;
    // This is taken before appending, because `PagesAppended` needs to know whether the document
    // was empty before.
    const bool wasEmpty = fState.fDoc.PageCount() == 0;
    {
        TWaitScope wait(fState.Ui(), QString(), true);
        bool cancelled = false;
        // Only a cancelled append stops here. The wait scope closes before `PagesAppended` runs.
        if (!AppendDocumentPages(name, fState.fDoc.fPages,
                                 TDocumentLoader::WaitProgress(fState.Ui(), QString(), cancelled)) &&
            cancelled)
            return;
    }
    fState.PagesAppended(wasEmpty, name);
}

void TFileMenuCommands::RemovePage() {
    const int index = fState.SelectedPage();
    if (index < 0 || index >= fState.fDoc.PageCount())
        return;
    if (fState.Ui().Confirm(QStringLiteral("Remove page %1, are you sure?").arg(index + 1), false) != daYes)
        return;
    // The second argument is true only while `fMViewBuffer` holds pages. `DeleteCurrentPage`
    // always passes false.
    fState.RemovePageAt(index, fState.fDoc.fMViewBuffer.Count() > 0);
}

void TFileMenuCommands::DeleteCurrentPage() {
    const int index = fState.SelectedPage();
    if (index < 0 || index >= fState.fDoc.PageCount())
        return;
    if (fState.Ui().Confirm(QStringLiteral("Delete page %1, are you sure?").arg(index + 1), false) != daYes)
        return;
    fState.RemovePageAt(index, false);
}

void TFileMenuCommands::AddaPage() {
    const QString name = fState.AskOpenFileName(fkDocument);
    if (name.isEmpty())
        return;
    const int count = fState.fDoc.PageCount();
    QString answer = QStringLiteral("0");
    if (!fState.Ui().InputQuery(QStringLiteral("Inkvale Add Page(s)"),
                                QStringLiteral("Index position to add (0 - for first) (Max Page: %1)").arg(count),
                                answer))
        return;
    bool ok = false;
    int index = Trim(answer).toInt(&ok);
    if (!ok)
        index = count;
    // The position must name an existing page. With 5 pages, 0 to 4 are accepted and anything else
    // does nothing.
    if (index < 0 || index >= count)
        return;
    TPage page;
    {
        TWaitScope wait(fState.Ui(), QString());
        page = LoadSingleImage(name);
    }
    fState.InsertPage(index, page);
}

void TFileMenuCommands::SaveDocument() {
    const QString name = fState.AskSaveFileName(fkDocument, QString());
    if (name.isEmpty())
        return;
    TWaitScope wait(fState.Ui(), QString());
    // `SaveDocumentPages` is given a copy, so the document's own page list is not touched by the
    // save.
    TPageList copy = fState.fDoc.fPages; // the page list stays as it is
    SaveDocumentPages(copy, name, fState.fFileSaveSettings, true);
}

// --- print ----------------------------------------------------------------------

void TFileMenuCommands::PreparePrint() {
    TSignDocument &doc = fState.fDoc;
    // The untouched pages are kept in `fMViewBuffer` first, so `FinishPrint` can restore them
    // whether or not anything is burnt in.
    doc.fMViewBuffer = doc.fPages;
    // In direct mode the values are in the pages already and the fields hidden.
    if (doc.fDirectMode || doc.PageCount() == 0)
        return;
    // In the editor, the fields on the page in view are written back to the item list before
    // burning. `ShownPage` is 0-based and the list uses 1-based pages.
    if (fState.Editing() && fState.ShownPage() >= 0)
        doc.fItemManager.ObjectsToList(fState.ShownPage() + 1);
    // The marker and the locked view are restored on both the normal path and the error path. A
    // failed burn still rethrows after the view is unlocked.
    fState.fWindowMarker = kMarkerProgram;
    doc.fPageView.LockUpdate();
    try {
        BurnAllPages(doc.fPages, doc.fItemManager, doc.fAnswerList, fState.fUserMode);
    } catch (...) {
        doc.fPageView.UnlockUpdate();
        fState.fWindowMarker = kMarkerRest;
        throw;
    }
    doc.fPageView.UnlockUpdate();
    fState.fWindowMarker = kMarkerRest;
}

void TFileMenuCommands::FinishPrint(bool mPrinted) {
    // The pages return from the buffer that `PreparePrint` filled. `FinishPrint` assumes
    // `PreparePrint` ran first.
    fState.fDoc.fPages = fState.fDoc.fMViewBuffer;
    // The view holds a drawn-on copy: rebuild it from the list.
    fState.ShowPageAfresh(fState.SelectedPage());
    QString reason;
    // Print settings are saved only after a real print, and a failed write is shown with its
    // reason.
    if (mPrinted && !fState.fPrintSettings.SaveToFile(fState.fPrinterSettingsINI, &reason))
        fState.Ui().ShowError(
            QStringLiteral("Cannot write the print settings file %1\n%2").arg(fState.fPrinterSettingsINI, reason));
}
