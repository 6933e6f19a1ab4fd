#pragma once

// The window that runs a wizard script: a title, an input panel that holds
// one page of inputs at a time, a side picture, and Cancel / Previous / Next.
// Where the run goes is decided by `TWizardRunState`; this window makes the
// controls of each page, keeps the objects' answers equal to what the
// controls show, and waits for the user in a nested event loop.
//
// Use: create it, set the caption (and height), put the script into
// `WizardCodes()`, call `Execute`, read the answers with `GetValue`, free it.
// While it runs the window is application-modal: no other window of the
// program accepts input. A close request counts as Cancel.

#include "ui/WizardPageBuilder.h"
#include "wizard/FileAutoFind.h"
#include "wizard/WizardRunState.h"

#include <QPointer>
#include <QWidget>

#include <memory>
#include <vector>

class QEventLoop;
class QLabel;
class QScrollArea;
class QPushButton;
class QCheckBox;
class TEasyWizButton;
class TEasyWizEnList;
class TEasyWizPathEdit;
class TFormSearchDisplay;

/// Where a form of `mSize` opens on the screen area `mArea`: right of
/// `mBeside` (the page being filled, global pixels) when it fits there
/// whole, else left of it, else in the middle of the area.
QPoint WizardPlace(const QRect &mArea, const QRect &mBeside, const QSize &mSize);

class TFormEasyWizard : public QWidget, private IWizardRunHost, private IWizardPageEvents {
    Q_OBJECT
public:
    explicit TFormEasyWizard(QWidget *mParent = nullptr);
    ~TFormEasyWizard() override;

    /// Runs the script; true only when the user finished.
    bool Execute();
    QString GetValue(const QString &mCmpName) { return fRun.GetValue(mCmpName); }
    QString GetSelection(const QString &mCmpName) const { return fRun.GetSelection(mCmpName); }
    void GetAllValues(QStringList &mStrList) { fRun.GetAllValues(mStrList); }
    void SetValue(const QString &mCmpName, const QString &mValue) { fRun.SetValue(mCmpName, mValue); }

    /// The script lines (a built-in sample until replaced).
    QStringList &WizardCodes() { return fRun.WizardCodes; }
    /// Settings and events of the run (default answers, settings file, handlers).
    TWizardRunState &RunState() { return fRun; }
    bool AlwaysOnTop() const { return fAlwaysOnTop; }
    void SetAlwaysOnTop(bool mOnTop) { fAlwaysOnTop = mOnTop; }
    int DefaultImageIndex() const { return fDefImageIndex; }
    void SetDefaultImageIndex(int mIndex) { fDefImageIndex = mIndex; }

    /// Makes and places the control of one object on the page; false for the
    /// kinds that show nothing. Raises EInkvale for a bad control name.
    bool CreateObject(TWizObject *mObjInfo) override;
    /// The window stays on top of others exactly when `AlwaysOnTop`.
    void RefreshFormStayOnTop();

    // Controls, for hosts and tests.
    QLabel *LablHeader() const { return fLablHeader; }
    QLabel *LablDesc() const { return fLablDesc; }
    QWidget *PanlInput() const { return fPanlInput; }
    QPushButton *ButtCancel() const { return fButtCancel; }
    QPushButton *ButtBack() const { return fButtBack; }
    QPushButton *ButtNext() const { return fButtNext; }
    /// Controls made for the page shown, in creation order.
    std::vector<QWidget *> PageControls() const;
    /// Called when a page waits for the user (tests drive the window from here).
    std::function<void(TFormEasyWizard *)> OnPageShown;
    /// What the form should not cover when it can help it (the page being
    /// filled, global pixels); empty: the window it belongs to.
    QRect Beside;
    /// Replaces the drive list of auto-find (tests).
    std::function<QList<TDriveEntry>()> DrivesOverride;
    /// Called when the search window is about to show (tests).
    std::function<void(TFormSearchDisplay *)> OnSearchShown;

    /// Scales a length given at 96 dots per inch to this screen.
    int Scaled(int mPixels) const;

protected:
    void closeEvent(QCloseEvent *) override;
    void keyPressEvent(QKeyEvent *) override;
    void resizeEvent(QResizeEvent *) override;
    bool eventFilter(QObject *mWatched, QEvent *mEvent) override;

private:
    /// Sizes the page to the area that shows it, or taller when it needs more.
    void FitPanel();
    // IWizardRunHost
    void BeginRun() override;
    void EndRun() override;
    void SetBusy(bool mBusy) override;
    void ResetLayout() override;
    void ClearPage() override;
    void StartPage(const TWizObject &mForm, const QString &mHeader, const QString &mDesc) override;
    void SetHelpContext(int mContext) override { fHelpContext = mContext; }
    void LoadSidePicture(int) override {}
    void AfterObject(TWizObject *mObj) override;
    void SetNextCaption(const QString &mCaption) override;
    void PageWaits(bool mBack, bool mNext) override;
    void WaitForUser(TWizardRunState &mRun) override;
    void ShowMessage(const QString &mText, bool mError) override;
    bool ObjectMet(const TWizObject *mObj) override;
    bool PasswordsMatch() override;

    // IWizardPageEvents: what the page's controls report.
    void InputChange(QObject *mControl) override;
    void CheckBoxClick(QCheckBox *mBox) override;
    void RadioClick(QObject *mControl) override;
    void ListClick(QObject *mControl) override;
    void CheckListClick(QObject *mControl) override;
    void EnListAdd(TEasyWizEnList *mList, QString &mStr) override;
    void BeforeDialog() override;
    void AfterDialog() override;
    void ButtonClick(QObject *mControl) override;
    void SideButtonClick(TEasyWizButton *mButton) override;

    void ComboExit(QObject *mCombo);
    bool ComboKeyDown(QObject *mCombo);
    void LabelClick(QLabel *mLabel);
    void UpdateNext();
    void QuitWait();
    /// The whole auto-find for a FILE input: search, messages, the found path.
    bool AutoFindFile(const QString &mFileName, QString &mFoundPath, bool mAsk);

    TWizardRunState fRun;
    QLabel *fLablHeader;
    QWidget *fPanlInput;
    /// Shows `fPanlInput`; scrolls it when a page is taller than the screen allows.
    QScrollArea *fScrlInput;
    /// The height the page in view needs, 0 before it is laid out.
    int fNeededHeight = 0;
    QLabel *fLablDesc;
    QWidget *fPanlLeft;
    QLabel *fImagLeft;
    QWidget *fPanlBottomTab;
    QPushButton *fButtCancel;
    QPushButton *fButtBack;
    QPushButton *fButtNext;

    std::unique_ptr<TWizardPageBuilder> fBuilder;
    QEventLoop *fWaitLoop = nullptr;
    QPointer<QWidget> fActiveBefore;
    bool fRunning = false;
    bool fBusy = false;
    bool fAlwaysOnTop = false;
    bool fSearching = false;
    int fHelpContext = 0;
    int fDefImageIndex = 0;
};
