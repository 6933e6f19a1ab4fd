#pragma once

#include <QDialog>
#include <QString>

class QCheckBox;
class QLabel;
class QPushButton;
class QWidget;

// The three small windows of the program: the help prompt that can be
// switched off, the borderless wait window of long operations, and the about
// window that is also the splash screen.

/// A help prompt explaining the next step, with "Don't show this again".
class TformPrompt : public QDialog {
    Q_OBJECT
public:
    explicit TformPrompt(QWidget *mParent = nullptr);
    QLabel *lablDescription;
    QCheckBox *chbxDontshowthisagain;
    QPushButton *butnOk;
};

/// Shows `mText` in a modal prompt unless `mShowFlag` is false; afterwards
/// `mShowFlag` is false when the person ticked "Don't show this again".
void ShowPrompt(const QString &mText, bool &mShowFlag, QWidget *mParent = nullptr);

/// Shows the wait window (creating it when there is none) and paints it
/// before returning; an empty `mText` keeps the text it shows.
void ShowWait(const QString &mText, QWidget *mParent = nullptr);
/// Closes the wait window; does nothing when none is shown.
void HideWait();
/// The wait window's current text; empty when none is shown.
QString WaitText();
/// Gives the wait window a Cancel button (Esc presses it too) and makes it
/// modal until it closes.
void OfferWaitCancel();
/// Progress of the work under the wait window: the text (empty keeps it) and,
/// when `mTotal` > 0, a bar at `mDone` of `mTotal`. Redraws and takes in the
/// person's input at most every `mRefreshMs`; returns false once Cancel was
/// pressed. True when no wait window is shown.
bool WaitProgress(const QString &mText, qint64 mDone, qint64 mTotal, int mRefreshMs);
/// True once Cancel was pressed on the wait window shown now.
bool WaitCancelRequested();

/// The about window: the program's picture and version, and an OK button
/// that the splash hides.
class TformAbout : public QDialog {
    Q_OBJECT
public:
    explicit TformAbout(QWidget *mParent = nullptr);
    QLabel *lablVersion;
    QPushButton *butnOk;

protected:
    void paintEvent(QPaintEvent *mEvent) override;
};
