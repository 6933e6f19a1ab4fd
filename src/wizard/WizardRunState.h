#pragma once

// The run state of a wizard: which object the run is at, the pages shown
// (history), which objects the user has reached, the jump conditions of the
// page shown, and the answers. The window (`TFormEasyWizard`) drives it
// through `IWizardRunHost`: it makes the controls, shows a page and waits for
// the user, while every decision about where the run goes lives here. Tests
// drive the same state with a scripted host, without any window.

#include "wizard/WizObject.h"
#include "wizard/WizardSettingsStore.h"

#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>
#include <vector>

enum TUserEscapeCode { ueIDLE, ueBACK, ueCONTINUE, ueCANCEL, ueSKIP, ueNOCODES, ueEND };

/// The window's result: none while running, OK when finished, Cancel when cancelled.
enum TWizardResult { wrNone, wrOK, wrCancel };

using TEasyWizardPageValidateEvent = std::function<void(QObject *Sender, TWizObject *mParentObj, bool &CanContinue)>;
using TEasyWizardButtonEvent =
    std::function<void(QObject *Sender, const QString &mName, QString &mReturn, int &mResult)>;
using TEasyWizardReadVar = std::function<void(QObject *Sender, const QString &mVarName, QString &mValue)>;
using TEasyWizardWriteVar =
    std::function<void(QObject *Sender, const QString &mVarName, bool &mDontProcess, QString &mValue)>;

class TWizardRunState;

/// What the run needs from its window. Every operation has a neutral default
/// except the wait.
class IWizardRunHost {
public:
    virtual ~IWizardRunHost() = default;
    /// The run starts: show the window, block the others.
    virtual void BeginRun() {}
    /// The run ended (also after an error): unblock, hide.
    virtual void EndRun() {}
    virtual void SetBusy(bool) {}
    /// The layout cursor goes back to the top left of the input panel.
    virtual void ResetLayout() {}
    /// Frees the page's controls, empties header and description, resets Next.
    virtual void ClearPage() {}
    /// A page starts at `mForm` with its expanded title and description.
    virtual void StartPage(const TWizObject &, const QString &, const QString &) {}
    virtual void SetHelpContext(int) {}
    virtual void LoadSidePicture(int) {}
    /// Makes and places the object's control; false when the kind shows nothing.
    virtual bool CreateObject(TWizObject *) { return false; }
    /// Called after each object of the run loop (focus of the first input).
    virtual void AfterObject(TWizObject *) {}
    virtual void SetNextCaption(const QString &) {}
    /// The page waits: Previous and Next enabled as given.
    virtual void PageWaits(bool, bool) {}
    /// Returns once `mRun.UserEsc()` left ueIDLE or `mRun.Result()` is set.
    virtual void WaitForUser(TWizardRunState &mRun) = 0;
    virtual void ShowMessage(const QString &, bool) {}
    /// Whether a required object counts as filled in; `TWizardRunState::ValueMet` by default.
    virtual bool ObjectMet(const TWizObject *mObj);
    /// Whether every password pair of the page matches.
    virtual bool PasswordsMatch() { return true; }
};

class TWizardRunState {
public:
    /// `mHost` is borrowed and must outlive the state; `mSender` is passed to events.
    explicit TWizardRunState(IWizardRunHost *mHost, QObject *mSender = nullptr);

    // Settings (properties of the window).
    QStringList WizardCodes; ///< the script, one line per entry
    QStringList DefValues;   ///< default answers, `name=value` with "`nl`" for line breaks
    QString SectionName = QStringLiteral("Settings");
    QString IniFileName;
    bool UseRegistry = false;
    TRegRootKey RootKey = rkCurrentUser;
    TEasyWizardPageValidateEvent OnPageValidate;
    TEasyWizardButtonEvent OnEventButton;
    TEasyWizardReadVar OnReadVar;
    TEasyWizardReadVar OnReadSelection;
    TEasyWizardWriteVar OnWriteVar;

    /// Runs the script; true only when the user finished. Errors of the run
    /// are shown through the host and end it as cancelled.
    bool Execute();

    /// The answer of the first reached input named `mCmpName` (any case);
    /// `OnReadVar` or "" for a name no reached input holds.
    QString GetValue(const QString &mCmpName);
    /// `ObjMisc1` (the choice lines) of the last object named `mCmpName`.
    QString GetSelection(const QString &mCmpName) const;
    /// One line "name=[answer]" per named object other than FORM and SKIPTO.
    void GetAllValues(QStringList &mStrList);
    /// Sets a default answer for the next run; line breaks become "`nl`", an
    /// empty value removes it.
    void SetValue(const QString &mCmpName, const QString &mValue);
    /// `$name$` place-holders replaced by answers; "$$" is one "$".
    QString ExpandVars(const QString &mText);
    /// Moves the position: "*" to the start of the page shown, "*BACK" to the
    /// previous page, else to the first FORM whose name contains the label.
    bool JumpTo(const QString &mLabel);
    /// Whether Next may be pressed on the page shown.
    bool RequiredMet();
    static bool ValueInList(const QString &mValue, const QString &mList);
    /// The plain rule for a required object: a value, and not a BUTTON.
    static bool ValueMet(const TWizObject *mObj);

    // The user's actions while a page waits.
    /// Next, or a BUTTON (`mObj` its object; null for the plain Next button).
    void ButtonClick(TWizObject *mObj);
    void BackClick() { fUserEsc = ueBACK; }
    void CancelClick();

    void LoadDefaults();
    void SaveAnswers();
    /// Reads the kind-specific keys into the extra slots (the container's extract handler).
    void ExtractKindKeys(TWizardObjContainer *Sender, QStringList &mObjStr, TWizObject *mObj);

    TWizardObjContainer &Container() { return fObjContainer; }
    TUserEscapeCode UserEsc() const { return fUserEsc; }
    TWizardResult Result() const { return fResult; }
    void SetResult(TWizardResult mResult) { fResult = mResult; }
    int CurrentPos() const { return fCurrentPos; }
    int BeginIndex() const { return fBeginIndex; }
    int EndIndex() const { return fEndIndex; }
    const QStringList &History() const { return fHistory; }
    /// The required objects of the page shown, in page order.
    const std::vector<TWizObject *> &RequiredList() const { return fRequiredList; }
    /// The page's object that the host has made a control for.
    void AddRequired(TWizObject *mObj) { fRequiredList.push_back(mObj); }
    /// Whether an object of this kind joins the required list when `Required`.
    static bool JoinsRequiredList(const TWizObject &mObj);

private:
    void RunWizard();
    void StartPage(TWizObject *mForm);
    void ClearPage();
    void WaitForPage();
    void EvaluateConditions();
    void ValidatePage();
    std::unique_ptr<IWizardSettingsStore> OpenStore(bool mWrite);

    IWizardRunHost *fHost;
    QObject *fSender;
    TWizardObjContainer fObjContainer;
    QStringList fHistory;
    QStringList fConditions;
    std::vector<TWizObject *> fRequiredList;
    TUserEscapeCode fUserEsc = ueIDLE;
    TWizardResult fResult = wrNone;
    int fBeginIndex = -1;
    int fEndIndex = -1;
    int fCurrentPos = 0;
    bool fJumped = false;
    bool fExecuting = false;
};
