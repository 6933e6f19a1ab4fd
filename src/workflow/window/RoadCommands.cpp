/*
 * Implements the signing road's commands on the main state: data entry, page entry, saving
 * answers, signing, saving the signed file, cancelling and batch preparation from a table. Connect
 * registers each command with a lambda that captures this object or the state's packages by
 * reference, so this object must outlive those handlers. Each command checks its inputs, builds a
 * short-lived operation object over the state's document, settings and UI, and then sets the
 * prompt, view or idle state. Errors are thrown as EInkvale for the caller to show.
 */
#include "workflow/window/RoadCommands.h"

#include "util/FileUtils.h"
#include "util/InkvaleError.h"
#include "util/StringUtils.h"
#include "workflow/road/BatchPrepare.h"
#include "workflow/road/DataEntry.h"
#include "workflow/road/SignedOutput.h"
#include "workflow/road/SigningRun.h"
#include "workflow/window/MainState.h"

#include <QCoreApplication>

#include <optional>

namespace {

void RequireDocumentAndMap(const TSignDocument &mDoc) {
    if (mDoc.fImageName.isEmpty() || mDoc.fMapFileName.isEmpty())
        throw EInkvale(QStringLiteral("Document and Map Files are required."));
}

} // namespace

void TRoadCommands::Connect() {
    TMainState &s = fState;
    TPackages &packages = s.fPackages;
    s.SetHandler(cmCancel, [this] { Cancel(); });
    s.SetHandler(cmDataEntry, [this] { DataEntry(); });
    s.SetHandler(cmPageEntry, [this] { PageEntry(); });
    s.SetHandler(cmSaveAnswerstoFile, [this] { SaveAnswerstoFile(); });
    s.SetHandler(cmSignDocument, [this] { SignDocument(); });
    s.SetHandler(cmSaveSignedFile, [this] { SaveSignedDocument(); });
    s.SetHandler(cmPrepareDocumenttoSign, [&packages] { packages.PrepareDocumentToSign(); });
    s.SetHandler(cmPrepareFromTable, [this] { PrepareFromTable(); });
    s.SetHandler(cmSaveToSign, [&packages] { packages.SaveToSign(); });
    s.SetHandler(cmSaveIncomplete, [&packages] { packages.SaveIncomplete(); });
    s.SetHandler(cmOpenDocumenttoSign, [&packages] { packages.OpenDocumentToSign(fkToSign); });
    s.SetHandler(cmOpenIncompleteDocumentToSign, [&packages] { packages.OpenDocumentToSign(fkIncomplete); });
    s.SetHandler(cmMonitorDocumentstoSign, [this] {
        fState.fUserMode = umSign; // the mode only: the commands stay as they are
        fState.fPackages.ShowDocumentsToSign();
    });
    // The packages trigger data entry through Execute, so whatever handler is registered for
    // cmDataEntry is the one that runs.
    packages.fDataEntry = [this] { fState.Execute(cmDataEntry); };
    s.fShowDocumentsToSign = [&packages] { packages.ShowDocumentsToSign(); };
    s.fOpenFromCommandLine = [&packages] {
        return packages.OpenFromCommandLine(ProgramArguments(), QCoreApplication::applicationFilePath());
    };
}

bool TRoadCommands::ExecuteProcess(TSignExecType mType, int mSelectedPage) {
    // Only sePageSign goes to TSigningRun; every other type goes to TDataEntry together with the
    // page number.
    if (mType == sePageSign)
        return TSigningRun(fState.fDoc, fState, fState.Ui(), fState.fSettings).ExecuteProcess();
    return TDataEntry(fState.fDoc, fState, fState.Ui(), fState.fSettings).ExecuteProcess(mType, mSelectedPage);
}

void TRoadCommands::SignDocument() {
    // This throws before the view mode changes, so a missing file leaves the window as it was.
    RequireDocumentAndMap(fState.fDoc);
    fState.SetViewMode(vmAutoFit);
    if (!ExecuteProcess(sePageSign, 0))
        return;
    // The document is marked as needing a signed save only after a completed run; a cancelled run
    // returns before this.
    fState.fDoc.fSignDirty = true;
    fState.Ui().ShowPrompt(QStringLiteral("Please review the document and click \"Save Signed Document\" when done."),
                           fState.fSettings.fShowPrompt);
}

void TRoadCommands::SaveSignedDocument() {
    TSignedOutput output(fState.fDoc, fState, fState, fState.Ui(), fState.fSettings, fState.fPackages,
                         fState.fFileSaveSettings, fState.fExitAfterSign);
    output.fCloseWindow = [this] { fState.RequestClose(); };
    output.fRunSeal = &fRunSeal;
    output.SaveSignedDocument();
}

void TRoadCommands::DataEntry() {
    fState.FitPageWidth();
    if (!TDataEntry(fState.fDoc, fState, fState.Ui(), fState.fSettings).DataEntryCommand())
        return;
    // The next step named is a command of the bar the person is on.
    if (fState.ActiveBar() == bbSigning)
        fState.Ui().ShowPrompt(QStringLiteral("Click Sign Document to sign, or Save Incomplete to finish later."),
                               fState.fSettings.fShowPrompt);
    else
        fState.Ui().ShowPrompt(QStringLiteral("Please review the documents and click \"Save To-Sign...\" when done."),
                               fState.fSettings.fShowPrompt);
}

void TRoadCommands::PageEntry() {
    RequireDocumentAndMap(fState.fDoc);
    fState.FitPageWidth();
    // SelectedPage() is 0-based while the entry command takes a 1-based page, so the first page
    // selected (0) is entered as page 1.
    TDataEntry(fState.fDoc, fState, fState.Ui(), fState.fSettings).PageEntryCommand(fState.SelectedPage() + 1);
    // The wait window is hidden only when page entry returns normally; a throw skips this line.
    fState.Ui().HideWait();
}

void TRoadCommands::SaveAnswerstoFile() {
    if (fState.fDoc.fAnswerList.IsEmpty())
        throw EInkvale(QStringLiteral("No answers found!"));
    const QString map = fState.fDoc.fMapFileName;
    // The suggested file name is derived from the map file's name.
    const QString name = fState.AskSaveFileName(fkAnswers, TSignDocument::AnswersFileName(map));
    if (!name.isEmpty())
        TDataEntry(fState.fDoc, fState, fState.Ui(), fState.fSettings).SaveAnswers(name);
}

void TRoadCommands::Cancel() {
    // If the person declines to discard the document, nothing is cleared.
    if (!fState.ConfirmDiscardDocument())
        return;
    fState.fDoc.fMViewBuffer.Clear();
    fState.fPackages.ClearTempFolders();
    fState.ResetToIdle();
    // The dirty flag is cleared only after the state is reset, so nothing that runs before it sees
    // the document as saved.
    fState.fDoc.fSignDirty = false;
    // A run started to sign one document closes the window. Otherwise the to-sign monitor opens
    // only when the setting is on and Connect has set its callback.
    if (fState.fExitAfterSign)
        fState.RequestClose();
    else if (fState.fSettings.fShowToSign && fState.fShowDocumentsToSign)
        fState.fShowDocumentsToSign();
}

void TRoadCommands::PrepareFromTable() {
    IUserInteraction &ui = fState.Ui();
    TBatchFiles files;
    files.fFolder = fState.fSettings.fToSignFolder;
    files.fDocumentFolder = fState.fSettings.fTemplateFolder;
    if (!ui.AskBatchFiles(files))
        return;
    TBatchOptions options;
    options.fDocument = files.fDocument;
    options.fTable = files.fTable;
    // An empty folder answer falls back to the To-Sign folder from the settings.
    options.fOutFolder = files.fFolder.isEmpty() ? fState.fSettings.fToSignFolder : files.fFolder;
    options.fNameColumn = Trim(files.fNameColumn);
    // Names that are blank or only spaces count as missing, and the error is thrown before any
    // file is opened.
    if (Trim(options.fDocument).isEmpty() || Trim(options.fTable).isEmpty())
        throw EInkvale(QStringLiteral("Choose a document and a table."));

    // Nothing is written before the person has seen what the table holds.
    std::optional<TBatchPrepare> batch;
    TBatchCheck check;
    {
        TWaitScope wait(ui, QStringLiteral("Checking the table..."), true);
        batch.emplace(options, fState.fSettings, fState.fFileSaveSettings);
        bool cancelled = false;
        // The callback returns false once the person cancels. The flag is kept so the function can
        // return after the check, with the wait window still closed by its scope.
        check = batch->Check([&](int mDone, int) {
            cancelled = !ui.WaitProgress(QStringLiteral("Checking row %1...").arg(mDone), 0, 0);
            return !cancelled;
        });
        if (cancelled)
            return;
    }
    // Nothing is written on a header error or when every row is refused. The "No row can be
    // written" line is added only in the second case, because a header error already explains
    // itself.
    if (!check.fHeaderError.fReason.isEmpty() || check.fRows == check.fRefusedCount) {
        ui.ShowWarning(check.Text() +
                       (check.fHeaderError.fReason.isEmpty() ? QStringLiteral("\nNo row can be written.") : QString()));
        return;
    }
    // For example, 10 rows with 3 refused gives 7 packages to write.
    const int toWrite = check.fRows - check.fRefusedCount;
    // The confirm defaults to No, and any answer other than daYes returns before anything is
    // written.
    if (ui.Confirm(check.Text() + QStringLiteral("\nWrite %1 to \"%2\"?")
                                      .arg(CountedText(toWrite, QStringLiteral("package")), options.fOutFolder),
                   false) != daYes)
        return;

    TBatchResult result;
    {
        TWaitScope wait(ui, QStringLiteral("Preparing packages..."), true);
        // Returning false from this callback stops the run between rows, and result.fCancelled
        // reports it.
        result = batch->Run([&](int mDone, int mTotal) {
            return ui.WaitProgress(QStringLiteral("Row %1 of %2").arg(mDone).arg(mTotal), mDone, mTotal);
        });
    }
    QString text = QStringLiteral("%1 written to \"%2\", %3 refused.")
                       .arg(CountedText(result.fWritten, QStringLiteral("package")), options.fOutFolder,
                            CountedText(result.fRefused, QStringLiteral("row")));
    if (result.fCancelled)
        text += QStringLiteral("\nCancelled: the rows after the last one written were not prepared.");
    ui.ShowMessage(text);
}
