#pragma once

// Builds the controls of one wizard page onto the window's input panel: the
// control that fits each script object, its caption, its place in the
// running layout (full rows and half rows), its name and its first value.
// What the controls report later (a changed text, a click) goes to the
// window through `IWizardPageEvents`; the window decides what that means for
// the run. The builder owns the page's controls until `Clear`.

#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <vector>

class QCheckBox;
class QLabel;
class QPushButton;
class TEasyWizButton;
class TEasyWizEnList;
class TWizardRunState;
class TWizObject;

/// What the controls of a page tell the window that runs the wizard.
class IWizardPageEvents {
public:
    virtual void InputChange(QObject *mControl) = 0;
    virtual void CheckBoxClick(QCheckBox *mBox) = 0;
    virtual void RadioClick(QObject *mControl) = 0;
    virtual void ListClick(QObject *mControl) = 0;
    virtual void CheckListClick(QObject *mControl) = 0;
    virtual void ButtonClick(QObject *mControl) = 0;
    virtual void SideButtonClick(TEasyWizButton *mButton) = 0;
    virtual void EnListAdd(TEasyWizEnList *mList, QString &mStr) = 0;
    /// Around a file or folder dialog of a path input.
    virtual void BeforeDialog() = 0;
    virtual void AfterDialog() = 0;

protected:
    ~IWizardPageEvents() = default;
};

// Properties the builder leaves on controls for the window's handlers.
/// A LIST shown with check boxes.
inline constexpr const char *kWizCheckListProperty = "wizCheckList";
/// The group number of a CHECK box; one box of a group is checked at a time.
inline constexpr const char *kWizGroupProperty = "wizGroup";
/// The text a date or time picker showed when laid out; until the user
/// changes it the answer stays the script's Value.
inline constexpr const char *kWizShownProperty = "wizShown";
/// The gap to the panel's right edge of a control that follows it.
inline constexpr const char *kWizRightGapProperty = "wizRightGap";
/// A caption holding a web address, opened when clicked.
inline constexpr const char *kWizLinkProperty = "wizLink";
/// An editable COMBO's list view: the combo it belongs to.
inline constexpr const char *kWizComboProperty = "wizCombo";
/// An editable COMBO whose typed entries are inserted in sorted place.
inline constexpr const char *kWizSortedProperty = "wizSorted";

/// The locale's short date format, with a four-digit year: a two-digit one
/// would read back a century off.
QString WizShortDateFormat();
/// The locale's long time format without the time zone.
QString WizLongTimeFormat();

class TWizardPageBuilder {
public:
    /// `mPanel` receives the controls; names are kept unique among all the
    /// children of `mWindow`, which also filters the events of link captions
    /// and editable combos. `mScaled` turns 96-DPI lengths into this screen's.
    TWizardPageBuilder(QWidget *mWindow, QWidget *mPanel, TWizardRunState &mRun, IWizardPageEvents &mEvents,
                       QPushButton *mBack, QPushButton *mNext, std::function<int(int)> mScaled);
    TWizardPageBuilder(const TWizardPageBuilder &) = delete;
    TWizardPageBuilder &operator=(const TWizardPageBuilder &) = delete;

    /// Makes and places the control of one object; false for the kinds that
    /// show nothing. Raises EInkvale for a bad or (where it must be unique)
    /// taken control name.
    bool CreateObject(TWizObject *mObj);

    /// Layout starts at the top of the panel.
    void ResetLayout();
    /// Layout goes on below `mTop` (the page's description).
    void StartBelow(int mTop);
    /// The height the page's controls take so far.
    int RunningHeight() const { return fRunningHeight; }
    /// Frees the page's controls; the next page's first input takes the focus.
    void Clear();
    /// The page's controls in creation order (freed ones read as null).
    const std::vector<QPointer<QWidget>> &Controls() const { return fCompList; }
    /// Full-width controls follow the panel's right edge.
    void FollowPanelWidth();
    /// The window's child of that name, compared without case as script names are.
    QWidget *FindNamed(const QString &mName) const;

private:
    int Scaled(int mPixels) const { return fScaled(mPixels); }
    int PanelWidth() const { return fPanel->width(); }
    void CloseHalfRow(QWidget *mControl);
    void PlaceControl(QWidget *mControl, const TWizObject *mObj, int mIndent, int mHeight, bool mAdvance);
    QLabel *MakeCaption(TWizObject *mObj);
    void PlaceEdit(QWidget *mControl, TWizObject *mObj);
    void SizeListControl(QWidget *mControl, const TWizObject *mObj);
    TEasyWizButton *AddSideButton(TWizObject *mObj, const QString &mCaption, const QString &mClickName);
    void AddToPage(QWidget *mControl);
    void NameControl(QWidget *mControl, TWizObject *mObj, bool mMakeUnique);
    void TakeFirstFocus(QWidget *mControl);
    QStringList SelectionLines(TWizObject *mObj, const QString &mLines);

    QWidget *fWindow;
    QWidget *fPanel;
    TWizardRunState &fRun;
    IWizardPageEvents &fEvents;
    QPushButton *fButtBack;
    QPushButton *fButtNext;
    std::function<int(int)> fScaled;

    std::vector<QPointer<QWidget>> fCompList;
    bool fFirstFocus = true;
    int fRunningHeight = 5;
    int fRunningCol = 0;
    int fHalfRowHeight = 0;
};
