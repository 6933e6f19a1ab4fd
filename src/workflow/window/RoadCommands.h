#pragma once

#include "model/SignTypes.h"
#include "workflow/road/SignedOutput.h"

class TMainState;

/// The commands of the signing road in the main window: data entry, page
/// entry and Save Answers, signing and Save Signed Document, the package
/// commands (prepare, save to-sign or incomplete, open, monitor) and Cancel.
/// Each checks what the window must hold, runs its operation class on the
/// main state's document and sets what the window shows afterwards;
/// `Connect` gives the commands their handlers.
class TRoadCommands {
public:
    explicit TRoadCommands(TMainState &mState) : fState(mState) {}

    /// Registers the road's commands and wires the packages to the window.
    void Connect();

    /// Runs data entry (`seGobalEntry`, `sePageEntry` of the 1-based
    /// `mSelectedPage`) or signing (`sePageSign`) on the open document. False
    /// when the person cancelled. Throws EInkvale with the run's message.
    bool ExecuteProcess(TSignExecType mType, int mSelectedPage);
    void DataEntry();
    void PageEntry();
    void SaveAnswerstoFile();
    void SignDocument();
    /// "Save Signed Document...": writes the signed document, moves the
    /// package to backup and returns to idle; closes the window after it when
    /// the run was started to sign one document.
    void SaveSignedDocument();
    /// Drops the document in work (after asking when it is unsaved) and
    /// returns to idle, or to the to-sign monitor.
    void Cancel();
    /// "Prepare from Table...": asks for the document, the table and the
    /// folder (To-Sign first), shows the rows' check, and only when the
    /// person agrees writes one to-sign package per row, with progress and
    /// Cancel in the wait window. Cancel stops between rows; the packages
    /// written stay. The open document is not touched.
    void PrepareFromTable();

private:
    TMainState &fState;
    TRunSeal fRunSeal; // the seal certificate, opened once for the run
};
