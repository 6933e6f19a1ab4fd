#pragma once

#include "workflow/editor/GlobalQuestions.h"

#include <QWidget>

#include <functional>

class QLabel;
class QPushButton;
class QTableWidget;
class QToolButton;
class TMainState;

/// The Global Questions panel of the map editor: the map's global questions
/// as a table the person edits in place (name, kind, a list's choices or a
/// check box's group), with the page fields that share each answer, and
/// buttons to add, move, delete, undo, redo and preview them. Every edit goes
/// to the editor's `TGlobalQuestions`; the table follows it. Edits are
/// possible in the editor only; beside a preview the table just shows.
class TGlobalQuestionsPanel : public QWidget {
    Q_OBJECT
public:
    enum TColumn { tcName, tcKind, tcDetail, tcShared, tcColumnCount };

    TGlobalQuestionsPanel(TMainState &mState, QWidget *mParent = nullptr);

    /// Shows the questions as they stand now (rebuilds the rows only when
    /// they changed, so an edit in progress and the current row stay).
    void Refresh();
    /// Gives the table the keyboard focus.
    void FocusList();

    QTableWidget *tablQuestions;
    QToolButton *butnAdd;
    QPushButton *butnUp;
    QPushButton *butnDown;
    QPushButton *butnDelete;
    QPushButton *butnUndo;
    QPushButton *butnRedo;
    QPushButton *butnPreview;
    QPushButton *butnClose;

private:
    /// Runs a change as a command runs (a refusal shows its message), then
    /// refreshes after the table's own signal has returned.
    void Act(const std::function<void()> &mChange, int mSelectRow = -2);
    void ItemChanged(int mRow, int mColumn);
    int CurrentRow() const;
    void SelectRow(int mRow);
    void RefreshButtons();

    TMainState &fState;
    bool fSyncing = false;
    // What the rows show, to tell whether they must be rebuilt.
    QStringList fShown;
    QLabel *lablHint;
};
