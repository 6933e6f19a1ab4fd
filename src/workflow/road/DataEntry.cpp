/*
 * Runs the data entry forms of a document and writes their answers back. The global form is built
 * from the page-0 objects, and a page form from the objects of the page view. TScriptGenerator
 * turns the fields into wizard script lines, which the user interaction runs. In overlay mode the
 * answers go into the answer list and the field objects. In direct mode each affected page has its
 * fields hidden, the asked ones written back and shown, and the page burned into its image. The
 * page view holds whatever page the window shows, so each page is selected before its objects are
 * read.
 */
#include "workflow/road/DataEntry.h"

#include "model/OverlayOutput.h"
#include "util/CodePage.h"
#include "util/InkvaleError.h"
#include "util/StringUtils.h"
#include "workflow/document/DocumentWindow.h"
#include "workflow/window/MainSettings.h"
#include "workflow/road/ProcessFrame.h"
#include "workflow/road/ScriptGenerator.h"
#include "workflow/road/SharedMapFiles.h"
#include "workflow/document/SignDocument.h"
#include "workflow/interaction/UserInteraction.h"
#include "wizard/WizObject.h"

#include <QSet>

namespace {

// The same form height is requested for the global form and every page form.
constexpr int kWizardHeight = 746;

// Generated scripts use CRLF line ends; a script ending in CRLF yields a final empty line.
QStringList ScriptLines(const QString &mScript) {
    return mScript.split(QStringLiteral("\r\n"));
}

// Object names are held in the code page and converted here before they are compared with or used
// as answer and history names.
QString NameOf(const TVectObject &mObject) {
    return FromCodePage(mObject.fName);
}

// Turns the hide-all switch off for a scope and on again however it ends.
class TShowAllScope {
public:
    // Changes the switch only when active, which here is direct mode; in overlay mode the scope
    // does nothing.
    TShowAllScope(TVectorPage &mView, bool mActive) : fView(mView), fActive(mActive) {
        if (fActive)
            fView.SetAllObjectsHidden(false);
    }
    ~TShowAllScope() {
        if (fActive)
            fView.SetAllObjectsHidden(true);
    }
    TShowAllScope(const TShowAllScope &) = delete;
    TShowAllScope &operator=(const TShowAllScope &) = delete;

private:
    TVectorPage &fView;
    bool fActive;
};

} // namespace

// Checkboxes count as data: their answer is "1" or not, and it is stored like any other.
TSignObjSet DataKinds() {
    return {otText, otCheckBox, otMemo, otHistory};
}

// The process frame lives for the whole run, whatever branch is taken. Global entry opens the form
// only when page 0 holds at least one data field; otherwise it reports success with nothing asked.
bool TDataEntry::ExecuteProcess(TSignExecType mType, int mSelectedPage) {
    TProcessFrame frame(fDoc, fWindow);
    switch (mType) {
    case seGobalEntry:
        return fDoc.fItemManager.ObjectCount(DataKinds(), 0) >= 1 ? GlobalEntry() : true;
    case sePageEntry:
        return PageEntry(mSelectedPage);
    default:
        throw EInkvale(QStringLiteral("Signing is not a data entry run."));
    }
}

// History is saved and the document marked only after a finished run; a cancel leaves both
// untouched.
bool TDataEntry::DataEntryCommand() {
    if (!ExecuteProcess(seGobalEntry, 0))
        return false;
    SaveHistory();
    fDoc.fSignDirty = true;
    return true;
}

bool TDataEntry::PageEntryCommand(int mSelectedPage) {
    if (!ExecuteProcess(sePageEntry, mSelectedPage))
        return false;
    SaveHistory();
    fDoc.fSignDirty = true;
    return true;
}

// The wizard returns a history selection with CRLF line breaks; they become kWizLineBreakMarker so
// the entries stay one value, e.g. "a\r\nb" is stored as "a", the marker, "b".
void TDataEntry::TakeHistory(const QString &mName, const TScriptGenerator &mGen, const TWizardAnswers &mAnswers) {
    QString entries = mAnswers.GetSelection(mGen.ControlName(mName));
    fDoc.fHistoryList.SetValue(mName, ReplaceAll(entries, QStringLiteral("\r\n"), kWizLineBreakMarker));
}

// Every page-0 object enters the form, data or not, but only data fields are recorded as asked and
// written back.
bool TDataEntry::GlobalEntry() {
    QList<TEntryField> fields;
    // Only the names the global form asks are written back: an answer given
    // on a page form stays as it was.
    QSet<QString> asked;
    const TSignObjSet data = DataKinds();
    for (const auto &o : fDoc.fItemManager.ObjList())
        if (o->fPage == 0) {
            fields << TEntryField{o->fObjType, o->fName, o->fCaption, o->fSelections, o->fGroupID};
            if (data.Contains(o->fObjType))
                asked.insert(o->fName.toLower());
        }
    // Names match ignoring case: a page field "NAME" counts as asked when page 0 has "Name".
    const auto isAsked = [&](const QString &mName) { return asked.contains(mName.toLower()); };
    TNamesUsed names;
    TScriptGenerator gen(fDoc.fAnswerList, fDoc.fHistoryList, fSettings.fWizLineBreak, 0);
    const TWizardRequest request{ScriptLines(gen.Generate(fields, names)), QStringLiteral("Inkvale Text Entry Global"),
                                 kWizardHeight, gen.StandInFields()};
    TWizardAnswers answers;
    // A cancel returns here, before any answer, field or page is touched.
    if (!fUi.RunWizard(request, answers))
        return false;

    TFlagScope processing(fDoc.fProcessingDataEntry);
    TShowAllScope showAll(fDoc.fPageView, fDoc.fDirectMode);
    const int pages = fDoc.PageCount();
    // Only pages holding an asked data field are shown or burned. With three pages and an asked
    // field on page 2 alone, only index 1 is selected.
    const auto pageAsks = [&](int mPage) {
        for (const auto &o : fDoc.fItemManager.ObjList())
            if (o->fPage == mPage && data.Contains(o->fObjType) && isAsked(o->fName))
                return true;
        return false;
    };
    // Overlay mode: answers for every asked field on any page are stored first, then each affected
    // page is shown once. The wait scope closes before returning.
    if (!fDoc.fDirectMode) {
        {
            TWaitScope wait(fUi, QString());
            for (const auto &o : fDoc.fItemManager.ObjList()) {
                if (!data.Contains(o->fObjType) || !isAsked(o->fName))
                    continue;
                fDoc.fAnswerList.SetValue(o->fName, answers.GetValue(gen.ControlName(o->fName)));
                if (o->fObjType == otHistory)
                    TakeHistory(o->fName, gen, answers);
            }
            // Showing a page puts the answers into its fields.
            for (int n = 1; n <= pages; ++n)
                if (pageAsks(n))
                    fWindow.SelectPage(n - 1);
        }
        return true;
    }
    // Direct mode, page by page: hide every object, write back and show only the asked ones, then
    // burn, so the image gets only the fields this form asked.
    for (int n = 1; n <= pages; ++n) {
        if (!pageAsks(n))
            continue;
        fWindow.SelectPage(n - 1);
        HideAllPageObjects();
        for (int i = 0; i < fDoc.fPageView.ObjectsCount(); ++i) {
            const int h = fDoc.fPageView.GetObjFromIndex(i);
            if (isAsked(NameOf(fDoc.fPageView.Obj(h))))
                WriteBack(h, gen, answers);
        }
        BurnCurrentPage();
    }
    return true;
}

// No pages or a page number of 0 or less asks nothing. The page is selected before the counts are
// checked, so it is shown even when it holds no field.
bool TDataEntry::PageEntry(int mSelectedPage) {
    if (fDoc.PageCount() == 0 || mSelectedPage <= 0)
        return true;
    TVectorPage &view = fDoc.fPageView;
    TShowAllScope showAll(view, fDoc.fDirectMode);
    fWindow.SelectPage(mSelectedPage - 1);
    if (fDoc.fItemManager.ObjectCount(DataKinds(), mSelectedPage) == 0 || view.ObjectsCount() == 0)
        return true;

    TFlagScope processing(fDoc.fProcessingDataEntry);
    // In direct mode all objects are hidden before the form, and write-back makes each one visible
    // again.
    if (fDoc.fDirectMode)
        HideAllPageObjects();
    QList<TEntryField> fields;
    for (int i = 0; i < view.ObjectsCount(); ++i) {
        const int h = view.GetObjFromIndex(i);
        const TVectObject &o = view.Obj(h);
        // Types outside otText..otHistory and fields that receive a signature's stamp are left
        // out; a field without text is captioned by its name.
        if (o.fID < otText || o.fID > otHistory || IsLinkTarget(h))
            continue;
        const TAnnoUserData data = o.fUserData.value_or(TAnnoUserData{});
        const QString name = NameOf(o);
        fields << TEntryField{TSignObjType(o.fID), name, o.fText.isEmpty() ? name : o.fText, data.Selections,
                              data.GroupID};
    }
    TNamesUsed names;
    TScriptGenerator gen(fDoc.fAnswerList, fDoc.fHistoryList, fSettings.fWizLineBreak, 1);
    const TWizardRequest request{ScriptLines(gen.Generate(fields, names)),
                                 QStringLiteral("Inkvale Text Entry - Page %1").arg(mSelectedPage), kWizardHeight,
                                 gen.StandInFields()};
    TWizardAnswers answers;
    if (!fUi.RunWizard(request, answers))
        return false;

    // Every object in view is written back, and WriteBack skips signatures, before the page is
    // burned.
    if (fDoc.fDirectMode) {
        for (int i = 0; i < view.ObjectsCount(); ++i)
            WriteBack(view.GetObjFromIndex(i), gen, answers);
        BurnCurrentPage();
        return true;
    }
    // Overlay mode sets each object's text; a checkbox answered "1" shows "X", any other answer
    // leaves it empty. The brush style is refreshed after each change.
    for (int i = 0; i < view.ObjectsCount(); ++i) {
        const int h = view.GetObjFromIndex(i);
        const QString name = NameOf(view.Obj(h));
        const QString v = answers.GetValue(gen.ControlName(name));
        view.ChangeObj(h, [&](TVectObject &o) {
            o.fText = o.fID == otCheckBox ? (v == QStringLiteral("1") ? QStringLiteral("X") : QString()) : v;
        });
        fDoc.fItemManager.RefreshObjBrushStyle(h);
        fDoc.fAnswerList.SetValue(name, v);
        if (view.Obj(h).fID == otHistory)
            TakeHistory(name, gen, answers);
    }
    return true;
}

// Makes the field visible with no border and a black pen, so the burn draws its text.
void TDataEntry::WriteBack(int hObj, const TScriptGenerator &mGen, const TWizardAnswers &mAnswers) {
    TVectorPage &view = fDoc.fPageView;
    // Signature fields belong to the signing run: written back here they
    // would be burned as empty boxes over the form.
    if (view.Obj(hObj).fID == otSignature)
        return;
    const QString name = NameOf(view.Obj(hObj));
    const QString v = mAnswers.GetValue(mGen.ControlName(name));
    view.ChangeObj(hObj, [&](TVectObject &o) {
        o.fVisible = true;
        o.fBorderStyle = psClear;
        o.fPenColor = Qt::black;
        o.fText = o.fID == otCheckBox ? (v == QStringLiteral("1") ? QStringLiteral("X") : QString()) : v;
    });
    fDoc.fAnswerList.SetValue(name, v);
    // What was typed into a history field is offered next time, in direct
    // mode as in overlay mode.
    if (view.Obj(hObj).fID == otHistory)
        TakeHistory(name, mGen, mAnswers);
}

// The selection is cleared and the view locked for updates while the shown page is burned.
void TDataEntry::BurnCurrentPage() {
    TVectorPageUpdateLock lock(fDoc.fPageView);
    TWaitScope wait(fUi, QString());
    fDoc.fPageView.UnSelAllObjects();
    ::BurnCurrentPage(fDoc.fPageView, fDoc.fPages, fWindow.ShownPage());
}

// All visibility changes are made under one update lock of the view.
void TDataEntry::HideAllPageObjects() {
    TVectorPage &view = fDoc.fPageView;
    TVectorPageUpdateLock lock(view);
    for (int i = 0; i < view.ObjectsCount(); ++i)
        view.ChangeObj(view.GetObjFromIndex(i), [](TVectObject &o) { o.fVisible = false; });
}

// A linear scan over the page: an object whose own link names itself also counts as a link target.
// Empty links are ignored.
bool TDataEntry::IsLinkTarget(int hObj) const {
    const TVectorPage &view = fDoc.fPageView;
    const QString name = NameOf(view.Obj(hObj));
    for (int i = 0; i < view.ObjectsCount(); ++i) {
        const TVectObject &o = view.Obj(view.GetObjFromIndex(i));
        if (o.fUserData && !o.fUserData->Link.isEmpty() && SameText(o.fUserData->Link, name))
            return true;
    }
    return false;
}

// A blank map name means no history file. The merge uses the baseline as its reference, and the
// merged list becomes the new baseline for the next save.
void TDataEntry::SaveHistory() {
    if (Trim(fDoc.fMapFileName).isEmpty())
        return;
    // Other desks may have saved entries of this map meanwhile: they are
    // merged in, and this desk offers them from now on.
    fDoc.fHistoryList = MergeHistoryFile(TSignDocument::HistoryFileName(fDoc.fMapFileName, fSettings.fMapFileFolder),
                                         fDoc.fHistoryList, fDoc.fHistoryBaseline);
    fDoc.fHistoryBaseline = fDoc.fHistoryList;
}

void TDataEntry::SaveAnswers(const QString &mFileName) {
    if (fDoc.fAnswerList.IsEmpty())
        throw EInkvale(QStringLiteral("No answers found!"));
    SaveAnswersFile(mFileName, fDoc.fAnswerList);
}
