#pragma once

#include "model/SignTypes.h"

#include <QString>

class IDocumentWindow;
class IUserInteraction;
class TSignDocument;
struct TMainSettings;
class TScriptGenerator;
class TWizardAnswers;

/// The data kinds: the fields whose answers are stored.
TSignObjSet DataKinds();

/// Data entry: the global form over the document-wide fields and the form of
/// one page, generated as wizard scripts and run through the person; the
/// answers go into the answer list and the fields (overlay mode) or are drawn
/// into the page images at once (direct mode), history values into the
/// history list.
class TDataEntry {
public:
    /// None is owned; all must outlive the object. `mSettings` gives the line
    /// break of the forms and the map folder of the history file.
    TDataEntry(TSignDocument &mDoc, IDocumentWindow &mWindow, IUserInteraction &mUi, const TMainSettings &mSettings)
        : fDoc(mDoc), fWindow(mWindow), fUi(mUi), fSettings(mSettings) {}

    /// Runs global entry (`seGobalEntry`) or the entry of page `mSelectedPage`
    /// (1-based, `sePageEntry`). True when finished or when there was nothing
    /// to ask; false when the person cancelled the form (fields, answers and
    /// history then unchanged). Throws EInkvale as the page view does.
    bool ExecuteProcess(TSignExecType mType, int mSelectedPage);
    /// What the Data Entry and Page Entry commands do after the window's
    /// checks: the run, then, when it finished, the history saved and the
    /// document marked as holding unsaved answers. False when cancelled.
    bool DataEntryCommand();
    bool PageEntryCommand(int mSelectedPage);

    /// Writes the history list to the history file of the current map (in
    /// the map folder); nothing without a map. Throws EInkvale naming the
    /// file when it cannot be written.
    void SaveHistory();
    /// Writes the answer list to `mFileName`. Throws EInkvale "No answers
    /// found!" for an empty list, or naming the file when it cannot be written.
    void SaveAnswers(const QString &mFileName);

    /// Draws every field object into the page in view and puts it back into
    /// the page list with the view's resolution, under the wait window.
    void BurnCurrentPage();
    /// Clears the visible flag of every field object of the page view.
    void HideAllPageObjects();
    /// True when a field object of the page links to `hObj` by its name
    /// (ignoring case): it receives a signature's stamp and is never asked.
    bool IsLinkTarget(int hObj) const;

private:
    bool GlobalEntry();
    bool PageEntry(int mSelectedPage);
    void WriteBack(int hObj, const TScriptGenerator &mGen, const TWizardAnswers &mAnswers);
    void TakeHistory(const QString &mName, const TScriptGenerator &mGen, const TWizardAnswers &mAnswers);

    TSignDocument &fDoc;
    IDocumentWindow &fWindow;
    IUserInteraction &fUi;
    const TMainSettings &fSettings;
};
