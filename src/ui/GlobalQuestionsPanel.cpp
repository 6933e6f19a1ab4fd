/*
 * Shows and edits the global questions as a table with one row each: name, kind, detail (a list's
 * or text's choices, or a check box's group) and the fields on the shown page that share the
 * answer. Every edit goes through Act, which runs the change through the main state's RunAction
 * and then, on a zero-delay timer, rebuilds the table and selects a row. Refresh compares a text
 * signature of all rows with the last one shown and rebuilds only on a difference while no cell is
 * being edited. RefreshButtons derives each button's enabled state from the user mode, busy state
 * and current row.
 */
#include "ui/GlobalQuestionsPanel.h"

#include "util/InkvaleError.h"
#include "workflow/window/MainState.h"

#include <QApplication>
#include <QComboBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QTableWidget>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// What the detail column holds for a kind: a list's choices, a check box's group.
QString DetailText(const TGlobalQuestion &mQuestion) {
    // Text questions show their choices here too, so this test matches HasDetail; a kind HasDetail
    // rejects gets an empty, read-only cell.
    if (mQuestion.fKind == qkList || mQuestion.fKind == qkText)
        return mQuestion.fChoices;
    if (mQuestion.fKind == qkCheckBox)
        return QString::number(mQuestion.fGroupID);
    return QString();
}

bool HasDetail(TQuestionKind mKind) {
    return mKind == qkList || mKind == qkText || mKind == qkCheckBox;
}

// The table, telling whether a cell is being edited.
class TQuestionTable : public QTableWidget {
public:
    using QTableWidget::QTableWidget;
    // Exposes the protected state() so Refresh can hold off a rebuild that would replace the item
    // under an open editor.
    bool Editing() const { return state() == EditingState; }
};

} // namespace

TGlobalQuestionsPanel::TGlobalQuestionsPanel(TMainState &mState, QWidget *mParent) : QWidget(mParent), fState(mState) {
    setObjectName(QStringLiteral("panlGlobalQuestions"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(4, 4, 4, 4);

    // Built as a TQuestionTable so the static_cast in Refresh that reaches Editing is valid.
    tablQuestions = new TQuestionTable(0, tcColumnCount, this);
    tablQuestions->setObjectName(QStringLiteral("tablQuestions"));
    tablQuestions->setHorizontalHeaderLabels({QStringLiteral("Name"), QStringLiteral("Kind"),
                                              QStringLiteral("Choices (a^b^c) / Group"),
                                              QStringLiteral("Same answer as fields on")});
    tablQuestions->setSelectionBehavior(QAbstractItemView::SelectRows);
    tablQuestions->setSelectionMode(QAbstractItemView::SingleSelection);
    // AnyKeyPressed starts editing as soon as the person types on a selected cell, replacing its
    // text.
    tablQuestions->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed |
                                   QAbstractItemView::AnyKeyPressed);
    tablQuestions->verticalHeader()->setSectionsClickable(false);
    QHeaderView *header = tablQuestions->horizontalHeader();
    header->setSectionResizeMode(tcName, QHeaderView::Interactive);
    header->setSectionResizeMode(tcKind, QHeaderView::ResizeToContents);
    header->setSectionResizeMode(tcDetail, QHeaderView::Interactive);
    header->setStretchLastSection(true);
    tablQuestions->setColumnWidth(tcName, 200);
    tablQuestions->setColumnWidth(tcDetail, 220);
    connect(tablQuestions, &QTableWidget::cellChanged, this, &TGlobalQuestionsPanel::ItemChanged);
    // Up, Down and Delete depend on the current row, so the buttons follow every move of the
    // current cell.
    connect(tablQuestions, &QTableWidget::currentCellChanged, this, [this] { RefreshButtons(); });
    column->addWidget(tablQuestions, 1);

    auto *buttons = new QHBoxLayout;
    butnAdd = new QToolButton(this);
    butnAdd->setObjectName(QStringLiteral("butnAddQuestion"));
    butnAdd->setText(QStringLiteral("Add"));
    butnAdd->setPopupMode(QToolButton::InstantPopup);
    auto *addMenu = new QMenu(butnAdd);
    for (int k = 0; k < qkKindCount; ++k) {
        const auto kind = TQuestionKind(k);
        QAction *add = addMenu->addAction(QuestionKindName(kind));
        add->setObjectName(QStringLiteral("actnAdd") + QuestionKindName(kind).remove(u' '));
        connect(add, &QAction::triggered, this, [this, kind] {
            // Below the current question, else at the end.
            const int at = CurrentRow() >= 0 ? CurrentRow() + 1 : -1;
            int row = -1;
            Act([&] { row = fState.fEditorCommands.AddGlobalQuestion(kind, at); });
            // A negative row means no question was added, so nothing is selected or opened for
            // editing.
            if (row < 0)
                return;
            // The person names it at once, once the table shows it.
            QTimer::singleShot(0, this, [this, row] {
                SelectRow(row);
                if (QTableWidgetItem *name = tablQuestions->item(row, tcName))
                    tablQuestions->editItem(name);
            });
        });
    }
    butnAdd->setMenu(addMenu);
    buttons->addWidget(butnAdd);

    auto button = [&](const QString &mText, const char *mName, std::function<void()> mAction) {
        auto *b = new QPushButton(mText, this);
        b->setObjectName(QString::fromLatin1(mName));
        b->setAutoDefault(false);
        connect(b, &QPushButton::clicked, this, std::move(mAction));
        buttons->addWidget(b);
        return b;
    };
    TGlobalQuestions &globals = fState.fEditor.fGlobals;
    butnUp = button(QStringLiteral("Up"), "butnQuestionUp", [this, &globals] {
        const int row = CurrentRow();
        // Row 0 never reaches here because RefreshButtons disables Up there; the selection follows
        // the moved question to row - 1.
        Act([&] { globals.Move(row, -1); }, row - 1);
    });
    butnDown = button(QStringLiteral("Down"), "butnQuestionDown", [this, &globals] {
        const int row = CurrentRow();
        Act([&] { globals.Move(row, 1); }, row + 1);
    });
    butnDelete = button(QStringLiteral("Delete"), "butnQuestionDelete", [this, &globals] {
        const int row = CurrentRow();
        // Count is read before the removal runs: with 3 questions, deleting row 2 selects min(2,
        // 1) = 1, the new last row; deleting the only question gives -1, which SelectRow ignores.
        Act([&] { globals.Remove(row); }, std::min(row, globals.Count() - 2));
    });
    buttons->addSpacing(12);
    butnUndo = button(QStringLiteral("Undo"), "butnQuestionUndo", [this, &globals] { Act([&] { globals.Undo(); }); });
    butnRedo = button(QStringLiteral("Redo"), "butnQuestionRedo", [this, &globals] { Act([&] { globals.Redo(); }); });
    buttons->addSpacing(12);
    butnPreview =
        button(QStringLiteral("Preview"), "butnQuestionPreview", [this] { fState.Execute(cmPreviewGlobalEntry); });
    butnPreview->setToolTip(QStringLiteral("Runs the global form as these questions make it, without saving"));
    buttons->addStretch(1);
    lablHint = new QLabel(this);
    lablHint->setObjectName(QStringLiteral("lablQuestionsHint"));
    buttons->addWidget(lablHint);
    butnClose = button(QStringLiteral("Close"), "butnQuestionsClose", [this] { fState.HideGlobalQuestions(); });
    column->addLayout(buttons);

    // Queued: a change may come from within the table's own signal.
    connect(&globals, &TGlobalQuestions::Changed, this, &TGlobalQuestionsPanel::Refresh, Qt::QueuedConnection);
    connect(&fState, &TMainState::StateChanged, this, &TGlobalQuestionsPanel::Refresh, Qt::QueuedConnection);
    // Undo and Redo act on the questions while the focus is here.
    connect(qApp, &QApplication::focusChanged, this, [this](QWidget *, QWidget *mNow) {
        // A null focus widget is ignored, so the last inside or outside state stays as it was.
        if (!mNow)
            return;
        const bool inside = mNow == this || isAncestorOf(mNow);
        // StateChanged is sent only when the flag flips, not on every focus move within the panel.
        if (inside != fState.GlobalsFocused()) {
            fState.SetGlobalsFocused(inside);
            fState.NotifyStateChanged();
        }
    });
    Refresh();
}

int TGlobalQuestionsPanel::CurrentRow() const {
    return tablQuestions->currentRow();
}

void TGlobalQuestionsPanel::SelectRow(int mRow) {
    // Out-of-range rows, including -1, are ignored, so callers may pass a row that no longer
    // exists.
    if (mRow >= 0 && mRow < tablQuestions->rowCount())
        tablQuestions->setCurrentCell(mRow, tcName);
}

void TGlobalQuestionsPanel::FocusList() {
    tablQuestions->setFocus();
    if (CurrentRow() < 0)
        SelectRow(0);
}

void TGlobalQuestionsPanel::Act(const std::function<void()> &mChange, int mSelectRow) {
    fState.RunAction(mChange);
    // The table may be inside its own signal: rebuild it afterwards.
    QTimer::singleShot(0, this, [this, mSelectRow] {
        // Clearing the stored signature forces the next Refresh to rebuild even if the rows read
        // the same, for example after a rejected change that the table's cell still shows.
        fShown.clear();
        Refresh();
        // Values below -1 leave the current cell as Refresh restored it.
        if (mSelectRow >= -1)
            SelectRow(mSelectRow);
    });
}

void TGlobalQuestionsPanel::ItemChanged(int mRow, int mColumn) {
    // Set while Refresh fills the table: setItem fires cellChanged, and this would write those
    // values back as edits.
    if (fSyncing)
        return;
    const QString text = tablQuestions->item(mRow, mColumn)->text();
    TGlobalQuestions &globals = fState.fEditor.fGlobals;
    if (mColumn == tcName) {
        Act([&] { globals.Rename(mRow, text); }, mRow);
    } else if (mColumn == tcDetail) {
        // Copied before the change so the kind is known; value() yields a default question for a
        // row that is gone.
        const TGlobalQuestion q = globals.Questions().value(mRow);
        Act(
            [&] {
                if (q.fKind != qkCheckBox) {
                    globals.SetChoices(mRow, text);
                    return;
                }
                bool ok = false;
                // Surrounding spaces are dropped, so " 3 " sets group 3; text that is not a whole
                // number throws before SetGroup, so the group is not changed.
                const int group = text.trimmed().toInt(&ok);
                if (!ok)
                    throw EInkvale(QStringLiteral("A group is a number of 0 (none) or more."));
                globals.SetGroup(mRow, group);
            },
            mRow);
    }
}

void TGlobalQuestionsPanel::Refresh() {
    const TGlobalQuestions &globals = fState.fEditor.fGlobals;
    const bool editable = fState.fUserMode == umEdit && !fState.Busy();
    const QList<TGlobalQuestion> questions = globals.Questions();
    QStringList shown;
    QList<QStringList> shared;
    for (int i = 0; i < questions.size(); ++i) {
        // Shared fields are part of the signature, so changing the shown page alone redraws the
        // last column.
        shared << globals.SharedWith(i, fState.ShownPage());
        const TGlobalQuestion &q = questions[i];
        // The two-argument arg fills %2 and %3 with name and choices; editable is included so
        // entering or leaving edit mode rebuilds the cells' flags.
        shown << QStringLiteral("%1|%2|%3|%4|%5|%6")
                     .arg(q.fKind)
                     .arg(q.fName, q.fChoices)
                     .arg(q.fGroupID)
                     .arg(shared.last().join(u','))
                     .arg(editable);
    }
    // While a cell is being edited the rebuild is skipped and fShown stays old, so a later Refresh
    // still sees the difference and rebuilds.
    if (shown != fShown && !static_cast<TQuestionTable *>(tablQuestions)->Editing()) {
        fShown = shown;
        const int current = CurrentRow();
        fSyncing = true;
        tablQuestions->setRowCount(int(questions.size()));
        for (int i = 0; i < questions.size(); ++i) {
            const TGlobalQuestion &q = questions[i];
            auto cell = [&](TColumn mColumn, const QString &mText, bool mEditable) {
                auto *item = new QTableWidgetItem(mText);
                Qt::ItemFlags flags = Qt::ItemIsSelectable | Qt::ItemIsEnabled;
                // A cell is editable only when its column allows it and the panel is in edit mode
                // and not busy.
                if (mEditable && editable)
                    flags |= Qt::ItemIsEditable;
                item->setFlags(flags);
                tablQuestions->setItem(i, mColumn, item);
                return item;
            };
            cell(tcName, q.fName, true)
                ->setToolTip(q.fKind == qkLabel || q.fKind == qkBreak
                                 ? QStringLiteral("The caption shown in the form (\"_\" shows as a blank)")
                                 : QStringLiteral("The name of the answer (\"_\" shows as a blank)"));
            cell(tcKind, QuestionKindName(q.fKind), false);
            // A new combo box replaces the old one on each rebuild; the item under it only holds
            // the kind's name.
            auto *kind = new QComboBox(tablQuestions);
            kind->setObjectName(QStringLiteral("cmbxQuestionKind%1").arg(i));
            for (int k = 0; k < qkKindCount; ++k)
                kind->addItem(QuestionKindName(TQuestionKind(k)));
            kind->setCurrentIndex(q.fKind);
            kind->setEnabled(editable);
            // The row is captured at build time, which holds because any change of order rebuilds
            // the table and its combo boxes.
            connect(kind, &QComboBox::activated, this, [this, i](int mKind) {
                Act([&] { fState.fEditorCommands.SetGlobalQuestionKind(i, TQuestionKind(mKind)); }, i);
            });
            tablQuestions->setCellWidget(i, tcKind, kind);
            cell(tcDetail, DetailText(q), HasDetail(q.fKind))
                ->setToolTip(q.fKind == qkCheckBox
                                 ? QStringLiteral("Check boxes of one group (not 0) exclude each other")
                                 : QStringLiteral("The choices of a list, separated by ^"));
            cell(tcShared, shared[i].join(QStringLiteral(", ")), false);
        }
        // The earlier current row is restored by index, keeping its column or falling back to
        // column 0 when none was current.
        if (current >= 0 && current < tablQuestions->rowCount())
            tablQuestions->setCurrentCell(current,
                                          tablQuestions->currentColumn() < 0 ? 0 : tablQuestions->currentColumn());
        fSyncing = false;
    }
    lablHint->setText(questions.isEmpty() ? QStringLiteral("No global questions yet: Add makes one.") : QString());
    RefreshButtons();
}

void TGlobalQuestionsPanel::RefreshButtons() {
    const TGlobalQuestions &globals = fState.fEditor.fGlobals;
    const bool editable = fState.fUserMode == umEdit && !fState.Busy();
    const int row = CurrentRow();
    butnAdd->setEnabled(editable);
    butnUp->setEnabled(editable && row > 0);
    // Down needs a row below the current one: with 4 rows, rows 0 to 2 can move down and row 3
    // cannot.
    butnDown->setEnabled(editable && row >= 0 && row + 1 < tablQuestions->rowCount());
    butnDelete->setEnabled(editable && row >= 0);
    butnUndo->setEnabled(editable && globals.CanUndo());
    butnRedo->setEnabled(editable && globals.CanRedo());
    butnPreview->setEnabled(fState.CanRun(cmPreviewGlobalEntry) && fState.HasHandler(cmPreviewGlobalEntry));
}
