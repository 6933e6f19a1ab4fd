/*
 * Edits the global questions, the page-0 fields of the document's item manager, as whole copies.
 * Each operation copies page 0 out with Fields and changes the copy, checking names and choices
 * with CheckedName and CleanChoices. It then hands the copy to Commit, which stores it at the
 * front of the object list unless it equals page 0 as it is. Commit also pushes the old copy onto
 * a capped undo stack, clears redo and emits Changed. Undo and Redo swap whole copies between the
 * stacks and the list.
 */
#include "workflow/editor/GlobalQuestions.h"

#include "model/FieldNames.h"
#include "util/CodePage.h"
#include "util/InkvaleError.h"
#include "util/StringUtils.h"
#include "workflow/document/SignDocument.h"

#include <algorithm>
#include <tuple>
#include <utility>

namespace {

// The kinds whose answer a page field of the same name shares.
bool AsksSomething(TSignObjType mType) {
    return mType == otText || mType == otCheckBox || mType == otMemo || mType == otHistory;
}

// qkText and qkList both become otText through the default; a list differs only by its selections,
// which QuestionKindOf reads back.
TSignObjType ObjTypeOf(TQuestionKind mKind) {
    switch (mKind) {
    case qkHistory:
        return otHistory;
    case qkCheckBox:
        return otCheckBox;
    case qkMemo:
        return otMemo;
    case qkLabel:
        return otLabel;
    case qkBreak:
        return otBreak;
    default:
        return otText;
    }
}

// What the map file keeps of a global field: two fields equal here are
// written alike.
auto Kept(const TSignObject &mField) {
    // Members left out of this tuple, fPage among them, count toward neither Commit's comparison
    // nor IsModified.
    return std::tie(mField.fObjType, mField.fName, mField.fCaption, mField.fSelections, mField.fGroupID, mField.fLink,
                    mField.fRect, mField.fBStyle);
}

bool SameFields(const std::vector<TSignObject> &mA, const std::vector<TSignObject> &mB) {
    // The four-iterator std::equal also compares lengths, so adding or removing a field always
    // counts as a difference.
    return std::equal(mA.begin(), mA.end(), mB.begin(), mB.end(),
                      [](const TSignObject &a, const TSignObject &b) { return Kept(a) == Kept(b); });
}

} // namespace

QString QuestionKindName(TQuestionKind mKind) {
    static const char *const kNames[] = {"Text", "List", "History Text", "Check Box", "Memo", "Label", "Break"};
    // kNames is indexed by the enum value and must follow TQuestionKind's order; values outside
    // 0..qkKindCount-1 give an empty string.
    return mKind >= 0 && mKind < qkKindCount ? QString::fromLatin1(kNames[mKind]) : QString();
}

TQuestionKind QuestionKindOf(const TSignObject &mField) {
    switch (mField.fObjType) {
    case otText:
        // Example: selections of only blanks trim to empty and give qkText; "Yes^No" gives qkList.
        return Trim(mField.fSelections).isEmpty() ? qkText : qkList;
    case otHistory:
        return qkHistory;
    case otCheckBox:
        return qkCheckBox;
    case otMemo:
        return qkMemo;
    case otLabel:
        return qkLabel;
    case otBreak:
        return qkBreak;
    default:
        // A signature or an unknown kind on page 0 asks nothing in the form;
        // it is shown as the label it acts as there.
        return qkLabel;
    }
}

TGlobalQuestions::TGlobalQuestions(TSignDocument &mDoc, QObject *mParent) : QObject(mParent), fDoc(mDoc) {}

TGlobalQuestions::TFields TGlobalQuestions::Fields() const {
    TFields fields;
    // The fields are copied, not pointed to, so changing the result touches nothing until Store;
    // rows follow the item manager's list order.
    for (const auto &o : fDoc.fItemManager.ObjList())
        if (o->fPage == 0)
            fields.push_back(*o);
    return fields;
}

void TGlobalQuestions::Store(const TFields &mFields) {
    auto &list = fDoc.fItemManager.ObjList();
    // The map writes every page's fields in list order: page 0 goes first,
    // where reading a map puts it.
    std::erase_if(list, [](const std::unique_ptr<TSignObject> &o) { return o->fPage == 0; });
    std::vector<std::unique_ptr<TSignObject>> front;
    for (const TSignObject &f : mFields)
        front.push_back(std::make_unique<TSignObject>(f));
    list.insert(list.begin(), std::make_move_iterator(front.begin()), std::make_move_iterator(front.end()));
}

void TGlobalQuestions::Commit(const TFields &mFields) {
    // The old page 0 is taken before Store for the undo step, and an equal result records no step
    // and emits nothing.
    TFields before = Fields();
    if (SameFields(before, mFields))
        return;
    Store(mFields);
    fUndo.push_back(std::move(before));
    // With kMaxUndo at 100, the 101st step drops the oldest, so at most 100 steps are kept.
    if (fUndo.size() > size_t(kMaxUndo))
        fUndo.erase(fUndo.begin());
    fRedo.clear();
    Q_EMIT Changed();
}

const TSignObject &TGlobalQuestions::At(const TFields &mFields, int mRow) const {
    // The message counts rows from 1: row 4 is reported as question 5.
    if (mRow < 0 || size_t(mRow) >= mFields.size())
        throw EInkvale(QStringLiteral("There is no global question %1.").arg(mRow + 1));
    return mFields[size_t(mRow)];
}

QString TGlobalQuestions::CheckedName(const TFields &mFields, int mRow, const QString &mName,
                                      TQuestionKind mKind) const {
    // Example: "  first name " becomes "first_name" before RequireFieldName applies the field-name
    // rules.
    const QString name = ReplaceChar(Trim(mName), u' ', QStringLiteral("_"));
    RequireFieldName(name);
    // The form asks a name once: a second question of that name would never
    // be asked. Labels and breaks ask nothing and may repeat.
    if (AsksSomething(ObjTypeOf(mKind)))
        for (size_t i = 0; i < mFields.size(); ++i)
            if (int(i) != mRow && AsksSomething(mFields[i].fObjType) && SameText(mFields[i].fName, name))
                throw EInkvale(QStringLiteral("There is already a global question \"%1\".").arg(mFields[i].fName));
    return name;
}

QString TGlobalQuestions::CleanChoices(const QString &mChoices) {
    QStringList choices;
    // Example: " a ^^ b ^ " gives "a^b"; only blanks and carets give an empty string, which Add
    // and SetKind refuse for a list.
    for (const QString &c : mChoices.split(u'^'))
        if (!Trim(c).isEmpty())
            choices << Trim(c);
    const QString joined = choices.join(u'^');
    // A non-empty result from FieldColumnFault is thrown as the message.
    const QString fault = FieldColumnFault(joined, QStringLiteral("The choices"));
    if (!fault.isEmpty())
        throw EInkvale(fault);
    return joined;
}

QList<TGlobalQuestion> TGlobalQuestions::Questions() const {
    QList<TGlobalQuestion> rows;
    for (const TSignObject &f : Fields())
        rows << TGlobalQuestion{QuestionKindOf(f), f.fName, f.fSelections, f.fGroupID};
    return rows;
}

int TGlobalQuestions::Count() const {
    return int(Fields().size());
}

QStringList TGlobalQuestions::Names() const {
    QStringList names;
    for (const TSignObject &f : Fields())
        if (AsksSomething(f.fObjType))
            names << f.fName;
    return names;
}

QStringList TGlobalQuestions::SharedWith(int mRow, int mShownPage) const {
    const TFields fields = Fields();
    // Rows out of range, labels and breaks share nothing and get an empty list instead of an
    // exception.
    if (mRow < 0 || size_t(mRow) >= fields.size() || !AsksSomething(fields[size_t(mRow)].fObjType))
        return {};
    const QString name = fields[size_t(mRow)].fName;
    std::vector<int> pages;
    for (const auto &o : fDoc.fItemManager.ObjList())
        if (o->fPage > 0 && o->fPage != mShownPage + 1 && AsksSomething(o->fObjType) && SameText(o->fName, name))
            pages.push_back(o->fPage);
    // The page in view holds its fields as objects, edited since they were stored.
    if (mShownPage >= 0) {
        const TVectorPage &view = fDoc.fPageView;
        for (int i = 0; i < view.ObjectsCount(); ++i) {
            const TVectObject &o = view.Obj(view.GetObjFromIndex(i));
            // An object's fID counts as a field kind only within 0..otHistory; view names are
            // code-page strings and are converted before comparing.
            if (o.fID >= 0 && o.fID <= otHistory && AsksSomething(TSignObjType(o.fID)) &&
                SameText(FromCodePage(o.fName), name))
                pages.push_back(mShownPage + 1);
        }
    }
    // Sorting then std::unique leaves each page once in ascending order: pages 3, 1, 3 give "page
    // 1", "page 3".
    std::sort(pages.begin(), pages.end());
    pages.erase(std::unique(pages.begin(), pages.end()), pages.end());
    QStringList shown;
    for (int p : pages)
        shown << QStringLiteral("page %1").arg(p);
    return shown;
}

QString TGlobalQuestions::NewName(TQuestionKind mKind) const {
    const QString stem = mKind == qkLabel   ? QStringLiteral("Label")
                         : mKind == qkBreak ? QStringLiteral("Break")
                                            : QStringLiteral("Question");
    const TFields fields = Fields();
    // Gives the lowest free number, ignoring case: with Question1 and Question3 held, Question2 is
    // returned.
    for (int n = 1;; ++n) {
        const QString name = stem + QString::number(n);
        if (std::none_of(fields.begin(), fields.end(), [&](const TSignObject &f) { return SameText(f.fName, name); }))
            return name;
    }
}

int TGlobalQuestions::Add(TQuestionKind mKind, const QString &mName, const QString &mChoices, int mAt) {
    TFields fields = Fields();
    TSignObject f;
    f.fPage = 0;
    f.fObjType = ObjTypeOf(mKind);
    f.fName = CheckedName(fields, -1, mName, mKind);
    // As reading the map gives a global field back: caption = name, no
    // geometry, transparent.
    f.fCaption = f.fName;
    f.fRect = {-1, -1, -2, -2};
    f.fBStyle = bsClear;
    if (mKind == qkList) {
        f.fSelections = CleanChoices(mChoices);
        if (f.fSelections.isEmpty())
            throw EInkvale(QStringLiteral("A list needs its choices."));
    }
    // An mAt below 0 or past the end appends: with 3 rows, mAt 7 inserts at row 3.
    const size_t at = mAt < 0 || size_t(mAt) > fields.size() ? fields.size() : size_t(mAt);
    fields.insert(fields.begin() + std::ptrdiff_t(at), f);
    Commit(fields);
    return int(at);
}

void TGlobalQuestions::Rename(int mRow, const QString &mName) {
    TFields fields = Fields();
    // At is called only for its range check, which throws before the row is indexed.
    At(fields, mRow);
    TSignObject &f = fields[size_t(mRow)];
    f.fName = CheckedName(fields, mRow, mName, QuestionKindOf(f));
    f.fCaption = f.fName;
    Commit(fields);
}

void TGlobalQuestions::SetKind(int mRow, TQuestionKind mKind, const QString &mChoices) {
    TFields fields = Fields();
    At(fields, mRow);
    TSignObject &f = fields[size_t(mRow)];
    // An unchanged kind or one out of range returns without a step, and mChoices is not applied.
    if (mKind < 0 || mKind >= qkKindCount || QuestionKindOf(f) == mKind)
        return;
    // Becoming a question may meet another question of the same name.
    CheckedName(fields, mRow, f.fName, mKind);
    f.fObjType = ObjTypeOf(mKind);
    // Selections are cleared for every kind, so turning a list into any other kind drops its
    // choices.
    f.fSelections.clear();
    if (mKind == qkList) {
        f.fSelections = CleanChoices(mChoices);
        if (f.fSelections.isEmpty())
            throw EInkvale(QStringLiteral("A list needs its choices."));
    }
    // Every kind but a check box has its group reset to 0.
    if (mKind != qkCheckBox)
        f.fGroupID = 0;
    Commit(fields);
}

void TGlobalQuestions::SetChoices(int mRow, const QString &mChoices) {
    TFields fields = Fields();
    At(fields, mRow);
    TSignObject &f = fields[size_t(mRow)];
    // A text question is accepted too, so giving it choices turns it into a list.
    if (QuestionKindOf(f) != qkList && QuestionKindOf(f) != qkText)
        throw EInkvale(QStringLiteral("Only a list has choices."));
    // A list whose choices are all taken away is a text question again.
    f.fSelections = CleanChoices(mChoices);
    Commit(fields);
}

void TGlobalQuestions::SetGroup(int mRow, int mGroupID) {
    TFields fields = Fields();
    At(fields, mRow);
    TSignObject &f = fields[size_t(mRow)];
    if (f.fObjType != otCheckBox)
        throw EInkvale(QStringLiteral("Only a check box has a group."));
    if (mGroupID < 0)
        throw EInkvale(QStringLiteral("A group is a number of 0 (none) or more."));
    f.fGroupID = mGroupID;
    Commit(fields);
}

void TGlobalQuestions::Move(int mRow, int mBy) {
    TFields fields = Fields();
    At(fields, mRow);
    // The target row is clamped to the ends: row 1 moved by -5 goes to row 0, and a move that ends
    // where it began records nothing.
    const int to = std::clamp(mRow + mBy, 0, int(fields.size()) - 1);
    if (to == mRow)
        return;
    TSignObject moved = fields[size_t(mRow)];
    fields.erase(fields.begin() + mRow);
    fields.insert(fields.begin() + to, std::move(moved));
    Commit(fields);
}

void TGlobalQuestions::Remove(int mRow) {
    TFields fields = Fields();
    At(fields, mRow);
    fields.erase(fields.begin() + mRow);
    Commit(fields);
}

bool TGlobalQuestions::Undo() {
    if (fUndo.empty())
        return false;
    // The current page 0 goes to redo before the undo copy is stored, so Redo can return to it;
    // Undo bypasses Commit, so no comparison is made.
    fRedo.push_back(Fields());
    Store(fUndo.back());
    fUndo.pop_back();
    Q_EMIT Changed();
    return true;
}

bool TGlobalQuestions::Redo() {
    if (fRedo.empty())
        return false;
    fUndo.push_back(Fields());
    Store(fRedo.back());
    fRedo.pop_back();
    Q_EMIT Changed();
    return true;
}

void TGlobalQuestions::ClearHistory() {
    // fSaved stays, so IsModified still compares with page 0 as last saved.
    fUndo.clear();
    fRedo.clear();
}

void TGlobalQuestions::MarkSaved() {
    // fSaved starts empty, so before the first MarkSaved any page-0 field counts as a
    // modification.
    fSaved = Fields();
}

bool TGlobalQuestions::IsModified() const {
    return !SameFields(Fields(), fSaved);
}
