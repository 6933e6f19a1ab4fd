#pragma once

#include <QWidget>

#include <array>

class QCheckBox;
class QComboBox;
class QCompleter;
class QStringListModel;
class QLabel;
class QLineEdit;
class TMainState;

/// The properties panel of the map editor: the widgets of `TPropertiesPanel`.
/// It shows the panel's state and hands each edit of the person to it; what
/// an edit does is decided there.
class TPropertiesPanelWidget : public QWidget {
    Q_OBJECT
public:
    TPropertiesPanelWidget(TMainState &mState, QWidget *mParent = nullptr);

    std::array<QLineEdit *, 5> fEdits{}; ///< editName, editLeft, editTop, editWidth, editHeight
    QCheckBox *chbxTransparent;
    QLabel *lablLink;
    QComboBox *cmbxLink;
    /// Says why a name or link was refused.
    QLabel *lablFault;

protected:
    bool eventFilter(QObject *mWatched, QEvent *mEvent) override;

private:
    void Refresh();
    /// Runs an edit's handler; a refusal is shown in the common message dialog.
    template <class F> void Guarded(F &&mAction);

    TMainState &fState;
    bool fSyncing = false;
    // The names of the global questions, offered while a name is typed: a
    // field of such a name shares the question's answer.
    QCompleter *fNameCompleter;
    QStringListModel *fGlobalNames;
};
