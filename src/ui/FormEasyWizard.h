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

#include "wizard/FileAutoFind.h"
#include "wizard/WizardRunState.h"

#include <QPointer>
#include <QWidget>

#include <vector>

class QEventLoop;
class QLabel;
class QPushButton;
class QCheckBox;
class TEasyWizButton;
class TEasyWizEnList;
class TEasyWizPathEdit;
class TFormSearchDisplay;

class TFormEasyWizard : public QWidget, private IWizardRunHost {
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

    // Placement.
    int PanelWidth() const;
    void CloseHalfRow(QWidget *mControl);
    void PlaceControl(QWidget *mControl, const TWizObject *mObj, int mIndent, int mHeight, bool mAdvance);
    QLabel *MakeCaption(TWizObject *mObj);
    void PlaceEdit(QWidget *mControl, TWizObject *mObj);
    void SizeListControl(QWidget *mControl, const TWizObject *mObj);
    TEasyWizButton *AddSideButton(TWizObject *mObj, const QString &mCaption, const QString &mClickName);
    void AddToPage(QWidget *mControl);
    void NameControl(QWidget *mControl, TWizObject *mObj, bool mMakeUnique);
    QWidget *FindNamed(const QString &mName) const;
    void TakeFirstFocus(QWidget *mControl);
    QStringList SelectionLines(TWizObject *mObj, const QString &mLines);

    // Change handlers.
    void InputChange(QObject *mControl);
    void CheckBoxClick(QCheckBox *mBox);
    void RadioClick(QObject *mControl);
    void ListClick(QObject *mControl);
    void CheckListClick(QObject *mControl);
    void ComboExit(QObject *mCombo);
    bool ComboKeyDown(QObject *mCombo);
    void EnListAdd(TEasyWizEnList *mList, QString &mStr);
    void LabelClick(QLabel *mLabel);
    void BeforeDialog();
    void AfterDialog();
    void ButtonClick(QObject *mControl);
    void SideButtonClick(TEasyWizButton *mButton);
    void UpdateNext();
    void QuitWait();
    /// The whole auto-find for a FILE input: search, messages, the found path.
    bool AutoFindFile(const QString &mFileName, QString &mFoundPath, bool mAsk);

    TWizardRunState fRun;
    QLabel *fLablHeader;
    QWidget *fPanlInput;
    QLabel *fLablDesc;
    QWidget *fPanlLeft;
    QLabel *fImagLeft;
    QWidget *fPanlBottomTab;
    QPushButton *fButtCancel;
    QPushButton *fButtBack;
    QPushButton *fButtNext;

    std::vector<QPointer<QWidget>> fCompList;
    QEventLoop *fWaitLoop = nullptr;
    QPointer<QWidget> fActiveBefore;
    bool fRunning = false;
    bool fBusy = false;
    bool fFirstFocus = true;
    bool fAlwaysOnTop = false;
    bool fSearching = false;
    int fRunningHeight = 5;
    int fRunningCol = 0;
    int fHalfRowHeight = 0;
    int fHelpContext = 0;
    int fDefImageIndex = 0;
};
