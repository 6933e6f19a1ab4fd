// The commands of the signing road: each checks what the window must hold,
// runs its operation class on the open document and sets what the window
// shows afterwards.

#include "util/InkvaleError.h"
#include "util/StringUtils.h"
#include "workflow/DataEntry.h"
#include "workflow/MainState.h"
#include "workflow/SignedOutput.h"
#include "workflow/SigningRun.h"

namespace {

// Throws when the document image name or the map file name is empty; the signing and page-entry
// commands call it before changing the view, while data entry does not.
void RequireDocumentAndMap(const TSignDocument &mDoc) {
    if (mDoc.fImageName.isEmpty() || mDoc.fMapFileName.isEmpty())
        throw EInkvale(QStringLiteral("Document and Map Files are required."));
}

} // namespace

// Signing goes to TSigningRun and ignores `mSelectedPage`; every other type goes to TDataEntry
// with the page passed on. The result is the run's own, and callers stop on false.
bool TMainState::ExecuteProcess(TSignExecType mType, int mSelectedPage) {
    if (mType == sePageSign)
        return TSigningRun(fDoc, *this, fUi, *this).ExecuteProcess();
    return TDataEntry(fDoc, *this, fUi, *this).ExecuteProcess(mType, mSelectedPage);
}

void TMainState::SignDocument() {
    RequireDocumentAndMap(fDoc);
    SetViewMode(vmAutoFit);
    if (!ExecuteProcess(sePageSign, 0))
        return;
    // The signed mark is set only after a signing run reports success; a cancelled or failed run
    // leaves it as it was.
    fDoc.fSignDirty = true;
    fUi.ShowPrompt(QStringLiteral("Please review the document and click \"Save Signed Document\" when done."),
                   fShowPrompt);
}

void TMainState::SaveSignedDocument() {
    TSignedOutput output(fDoc, *this, *this, fUi, *this, fPackages, fFileSaveSettings, fExitAfterSign);
    // The output object asks for the window to close through this signal.
    output.fCloseWindow = [this] { Q_EMIT CloseRequested(); };
    output.SaveSignedDocument();
}

void TMainState::DataEntry() {
    FitPageWidth();
    if (!TDataEntry(fDoc, *this, fUi, *this).DataEntryCommand())
        return;
    fUi.ShowPrompt(QStringLiteral("Please review the documents and click \"Save To-Sign...\" when done."), fShowPrompt);
}

void TMainState::PageEntry() {
    RequireDocumentAndMap(fDoc);
    FitPageWidth();
    // The entry takes a 1-based page number: selected page 0 is entered as page 1.
    TDataEntry(fDoc, *this, fUi, *this).PageEntryCommand(fSelectedPage + 1);
    // Wait calls do not nest, so this one call closes any wait window the entry left open.
    fUi.HideWait();
}

void TMainState::SaveAnswerstoFile() {
    if (fDoc.fAnswerList.IsEmpty())
        throw EInkvale(QStringLiteral("No answers found!"));
    const QString map = fDoc.fMapFileName;
    // The suggested name is derived from the map file name.
    const QString name = AskSaveFileName(fkAnswers, TSignDocument::AnswersFileName(map));
    if (!name.isEmpty())
        TDataEntry(fDoc, *this, fUi, *this).SaveAnswers(name);
}
