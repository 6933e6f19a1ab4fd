/*
 * Shows the properties panel's state in line edits, a checkbox, a link list and a fault label, and
 * passes each of the person's edits to the panel. Every handler goes through Guarded, which runs
 * the panel's method through the main state and then calls Refresh to write the panel's resulting
 * state back. Refresh raises fSyncing while it writes, so signals and focus changes caused by that
 * writing reach no handler. The panel's Changed signal and the global questions' Changed signal
 * also trigger Refresh.
 */
#include "ui/PropertiesPanelWidget.h"

#include "workflow/window/MainState.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCompleter>
#include <QStringListModel>
#include <QEvent>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

namespace {
// Both tables follow TPanelEdit's order, because the constructor's loop casts its index to
// TPanelEdit and stores each edit in fEdits at that same index.
const char *const kEditNames[] = {"editName", "editLeft", "editTop", "editWidth", "editHeight"};
const char *const kEditLabels[] = {"Name", "Left", "Top", "Width", "Height"};
} // namespace

TPropertiesPanelWidget::TPropertiesPanelWidget(TMainState &mState, QWidget *mParent)
    : QWidget(mParent), fState(mState) {
    auto *column = new QVBoxLayout(this);
    auto *form = new QFormLayout;
    form->setLabelAlignment(Qt::AlignLeft);
    TPropertiesPanel &panel = fState.fPanel;
    for (int i = 0; i < peEditCount; ++i) {
        auto *edit = new QLineEdit(this);
        edit->setObjectName(QString::fromLatin1(kEditNames[i]));
        edit->installEventFilter(this);
        const auto which = TPanelEdit(i);
        // textEdited fires only for the person's typing, not for setText in Refresh; the edit's
        // kind is captured by value so each lambda keeps its own.
        connect(edit, &QLineEdit::textEdited, this,
                [this, which](const QString &mText) { Guarded([&] { fState.fPanel.editNameChange(which, mText); }); });
        connect(edit, &QLineEdit::returnPressed, this, [this] { Guarded([&] { fState.fPanel.editNameKeyPress(); }); });
        form->addRow(QString::fromLatin1(kEditLabels[i]), edit);
        fEdits[size_t(i)] = edit;
    }
    fGlobalNames = new QStringListModel(this);
    fNameCompleter = new QCompleter(fGlobalNames, this);
    // Case-insensitive matching anywhere in the name, so typing "addr" offers a global named "Home
    // Address"; choosing one passes it to the same handler as typing.
    fNameCompleter->setCaseSensitivity(Qt::CaseInsensitive);
    fNameCompleter->setFilterMode(Qt::MatchContains);
    fEdits[peName]->setCompleter(fNameCompleter);
    connect(fNameCompleter, qOverload<const QString &>(&QCompleter::activated), this,
            [this](const QString &mName) { Guarded([&] { fState.fPanel.editNameChange(peName, mName); }); });
    chbxTransparent = new QCheckBox(QStringLiteral("Transparent"), this);
    chbxTransparent->setObjectName(QStringLiteral("chbxTransparent"));
    connect(chbxTransparent, &QCheckBox::clicked, this,
            [this](bool mChecked) { Guarded([&] { fState.fPanel.chbxTransparentClick(mChecked); }); });
    form->addRow(QString(), chbxTransparent);
    lablLink = new QLabel(QStringLiteral("Link"), this);
    lablLink->setObjectName(QStringLiteral("lablLink"));
    cmbxLink = new QComboBox(this);
    cmbxLink->setObjectName(QStringLiteral("cmbxLink"));
    cmbxLink->installEventFilter(this);
    // activated fires only on the person's choice, so setCurrentIndex in Refresh does not call
    // back into the panel.
    connect(cmbxLink, &QComboBox::activated, this,
            [this](int mIndex) { Guarded([&] { fState.fPanel.cmbxLinkChange(mIndex); }); });
    form->addRow(lablLink, cmbxLink);
    column->addLayout(form);
    lablFault = new QLabel(this);
    lablFault->setObjectName(QStringLiteral("lablFault"));
    lablFault->setWordWrap(true);
    lablFault->setStyleSheet(QStringLiteral("color: #b00000;"));
    column->addWidget(lablFault);
    column->addStretch(1);

    connect(&panel, &TPropertiesPanel::Changed, this, &TPropertiesPanelWidget::Refresh);
    connect(&fState.fEditor.fGlobals, &TGlobalQuestions::Changed, this, &TPropertiesPanelWidget::Refresh);
    Refresh();
}

// Drops the action while Refresh is writing widgets; after a run, Refresh shows what the panel
// kept, so a refused edit returns to the panel's text.
template <class F> void TPropertiesPanelWidget::Guarded(F &&mAction) {
    if (fSyncing)
        return;
    fState.RunAction(mAction);
    Refresh();
}

bool TPropertiesPanelWidget::eventFilter(QObject *mWatched, QEvent *mEvent) {
    // Leaving an edit or the link list applies what was typed.
    if (mEvent->type() == QEvent::FocusOut && !fSyncing)
        Guarded([&] { fState.fPanel.editNameExit(); });
    return QWidget::eventFilter(mWatched, mEvent);
}

void TPropertiesPanelWidget::Refresh() {
    const TPropertiesPanel &panel = fState.fPanel;
    // Held for the whole write, so eventFilter and Guarded ignore anything the writes set off.
    fSyncing = true;
    for (int i = 0; i < peEditCount; ++i) {
        QLineEdit *edit = fEdits[size_t(i)];
        // Rewritten only when it differs, so the cursor stays where the person types.
        if (edit->text() != panel.EditText(TPanelEdit(i)))
            edit->setText(panel.EditText(TPanelEdit(i)));
    }
    chbxTransparent->setChecked(panel.Transparent());
    QStringList items;
    for (int i = 0; i < cmbxLink->count(); ++i)
        items << cmbxLink->itemText(i);
    // The list is rebuilt only when its items differ, so an unchanged list is not cleared.
    if (items != panel.LinkItems()) {
        cmbxLink->clear();
        cmbxLink->addItems(panel.LinkItems());
    }
    cmbxLink->setCurrentIndex(panel.LinkIndex());
    const QStringList globals = fState.fEditor.fGlobals.Names();
    if (fGlobalNames->stringList() != globals)
        fGlobalNames->setStringList(globals);
    lablFault->setText(panel.Fault());
    // Hidden when empty so the label takes no room below the form.
    lablFault->setVisible(!panel.Fault().isEmpty());
    fSyncing = false;
}
