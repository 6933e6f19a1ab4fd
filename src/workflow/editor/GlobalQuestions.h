#pragma once

#include "model/SignObject.h"

#include <QObject>
#include <QString>
#include <QStringList>

#include <vector>

class TSignDocument;

/// What a global question asks, as the Global Questions panel names it. A
/// list is a text question with choices; labels and breaks only shape the
/// form, and their caption is their name.
enum TQuestionKind : int { qkText, qkList, qkHistory, qkCheckBox, qkMemo, qkLabel, qkBreak, qkKindCount };

/// "Text", "List", "History Text", "Check Box", "Memo", "Label", "Break".
QString QuestionKindName(TQuestionKind mKind);
/// The kind the panel shows for a field of page 0.
TQuestionKind QuestionKindOf(const TSignObject &mField);

/// One row of the panel.
struct TGlobalQuestion {
    TQuestionKind fKind = qkText;
    QString fName;
    QString fChoices; ///< a list's choices split by "^"
    int fGroupID = 0; ///< a check box's group
};

/// The global questions of the map in work: the fields of page 0 in their
/// order, kept in the document's item manager, so that saving, data entry
/// and every reader of the map see them as they are edited here.
///
/// Every change goes through an operation below, which checks it (the name
/// rules of the map, one question per name), records one step of the
/// questions' own undo history and emits `Changed`; a change that changes
/// nothing records nothing. A refused change throws EInkvale with the
/// message for the person and leaves everything as it was.
///
/// The questions count as modified while page 0 differs from what was last
/// saved or opened (`MarkSaved`), whatever undo and redo did in between.
class TGlobalQuestions : public QObject {
    Q_OBJECT
public:
    /// The most steps undo goes back.
    static constexpr int kMaxUndo = 100;

    explicit TGlobalQuestions(TSignDocument &mDoc, QObject *mParent = nullptr);

    QList<TGlobalQuestion> Questions() const;
    int Count() const;
    /// The names of the questions that ask something (no labels and breaks).
    QStringList Names() const;
    /// The page fields (pages 1 and up) that share the answer of the
    /// question at `mRow`, as "page N" once per page. `mShownPage`: the
    /// 0-based page whose fields are in the page view (its own list may be
    /// behind), -1 for none.
    QStringList SharedWith(int mRow, int mShownPage) const;
    /// The name the next question of `mKind` gets ("Question1", "Label1",
    /// "Break1", ...): one no question holds.
    QString NewName(TQuestionKind mKind) const;

    /// Adds a question after the last one (or before `mAt`); returns its row.
    /// A list needs its choices.
    int Add(TQuestionKind mKind, const QString &mName, const QString &mChoices = QString(), int mAt = -1);
    /// Renames the question; blanks around the name are dropped and a blank
    /// inside becomes "_", as for the fields on the pages.
    void Rename(int mRow, const QString &mName);
    /// Gives the question another kind; a list keeps the choices given
    /// (it needs some), any other kind has none, and only a check box keeps
    /// its group.
    void SetKind(int mRow, TQuestionKind mKind, const QString &mChoices = QString());
    /// A list's choices, split by "^" (blanks around each dropped, empty
    /// ones left out).
    void SetChoices(int mRow, const QString &mChoices);
    /// A check box's group (0 for none).
    void SetGroup(int mRow, int mGroupID);
    /// Moves the question `mBy` places (negative: up); nothing past the ends.
    void Move(int mRow, int mBy);
    void Remove(int mRow);

    bool CanUndo() const { return !fUndo.empty(); }
    bool CanRedo() const { return !fRedo.empty(); }
    bool Undo();
    bool Redo();
    /// Forgets how to go back (another map or document is opened).
    void ClearHistory();
    /// Page 0 as it is now counts as saved.
    void MarkSaved();
    bool IsModified() const;

Q_SIGNALS:
    void Changed();

private:
    using TFields = std::vector<TSignObject>;
    TFields Fields() const;
    void Store(const TFields &mFields);
    /// Checks and stores `mFields` as one step; nothing when they are the same.
    void Commit(const TFields &mFields);
    const TSignObject &At(const TFields &mFields, int mRow) const;
    QString CheckedName(const TFields &mFields, int mRow, const QString &mName, TQuestionKind mKind) const;
    static QString CleanChoices(const QString &mChoices);

    TSignDocument &fDoc;
    std::vector<TFields> fUndo;
    std::vector<TFields> fRedo;
    TFields fSaved;
};
