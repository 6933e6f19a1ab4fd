#pragma once

// The wizard script language: a flat list of objects, each opened by a kind
// line ("*FORM", "*EDIT" ...) and carrying `Key=Value` property lines. A FORM
// opens a page; the objects after it up to the next FORM or END are that
// page's inputs. `TWizardObjContainer` parses a script into `TWizObject`s and
// writes kind lines back; the runner (`TWizardRunState`) lays them out.
//
// Parsing never fails on bad text: unknown kinds, keys, numbers and flags fall
// back to defaults, so a script typed by a form author always runs.

#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

enum TWizObjType : std::uint8_t {
    woForm,
    woCond,
    woLabel,
    woButt,
    woEdit,
    woCheck,
    woRadio,
    woCombo,
    woList,
    woMemo,
    woFile,
    woDir,
    woDate,
    woTime,
    woShape,
    woImage,
    woCustom,
    woEnd,
    woFrame,
    woEnList,
    woPassword
};
constexpr int kWizObjTypeCount = 21;

enum TWizValType { wvString, wvInteger, wvDate };

/// The button-face system colour, the colour of an object without one.
constexpr std::int32_t kWizBtnFaceColor = std::int32_t(0xFF00000F);
/// `ObjColor` of an object whose script has no `Color` key.
constexpr std::int32_t kWizNoColor = -999999999;

/// The line-break marker of one-line values.
inline const QString kWizLineBreakMarker = QStringLiteral("`nl`");
/// The line break an object's values hold.
inline const QString kWizLineBreak = QStringLiteral("\r\n");

struct TWizRect {
    std::int32_t Left = -1, Top = -1, Right = -1, Bottom = -1;
    bool operator==(const TWizRect &) const = default;
};

/// One script object. Its fields are the script's keys as parsed; while a
/// wizard runs, `ObjValue` is the current answer.
class TWizObject {
public:
    TWizObject() = default;

    /// Copies every property of `mObj` (control link included) and clears `Visited`.
    void Assign(const TWizObject &mObj);

    /// The control the runner made for the object; not owned, and null once
    /// that control is freed.
    QPointer<QObject> AttachedCmp;
    TWizObjType ObjType = woForm;
    QString ObjName;
    QString ObjCaption;
    std::int32_t ObjColor = kWizBtnFaceColor;
    QString ObjDesc;
    QString ObjValue;
    QString ObjFont;
    TWizRect ObjDim;
    TWizRect ObjClientDim;
    std::int32_t ObjPPI = 96;
    bool ObjFocused = false;
    std::int32_t ObjLength = 0;
    std::int32_t ObjHeight = 0;
    bool ObjRequired = true;
    TWizValType ObjValType = wvString;
    std::int32_t ObjHlpContext = 0;
    bool ObjReadOnly = false;
    bool ObjSpan = false;
    QString ObjMisc1, ObjMisc2, ObjMisc3, ObjMisc4;
    QString ObjUser1, ObjUser2, ObjUser3;
    bool Visited = false;
    /// A BUTTON the user has pressed in this run: a required one is then met.
    bool Pressed = false;
};

/// The kind word of a kind ("FORM", "SKIPTO" ...).
QString WizKindWord(TWizObjType mType);

// Readers of property values, shared with the runner's kind-specific keys.
/// Flag: a number other than 0 or "true" is true, 0 or "false" false, any
/// other text `mDefault`.
bool WizReadFlag(const QString &mText, bool mDefault);
/// Decimal whole number (leading blanks allowed); `mDefault` otherwise.
std::int32_t WizReadInt(const QString &mText, std::int32_t mDefault);
/// True when the trimmed text reads as the whole number 1.
bool WizReadNumberOne(const QString &mText);
/// A colour name of our table ("clRed", "Red") or a number (decimal, "$" or
/// "0x" hexadecimal); the button-face colour for other text.
std::int32_t WizReadColor(const QString &mText);
/// "left,top,right,bottom"; each missing or malformed number is -1.
TWizRect WizReadRect(const QString &mText);

/// True when `mName` can name a wizard control: ASCII letters, "_" and, after
/// the first character, digits. The empty name (an unnamed control) passes.
bool IsControlName(const QString &mName);

class TWizardObjContainer;
using TWizExtractEvent = std::function<void(TWizardObjContainer *Sender, QStringList &mObjStr, TWizObject *mObj)>;
using TWizObjectEvent = std::function<void(TWizardObjContainer *Sender, TWizObject *mObj)>;

/// The parsed script: owns its objects in script order. Controls attached to
/// objects belong to the runner's window; only `DeleteWizObject` frees one.
class TWizardObjContainer {
public:
    /// `mWizardParent`: the runner window that made the container (borrowed, may be null).
    explicit TWizardObjContainer(QObject *mWizardParent = nullptr);
    virtual ~TWizardObjContainer();
    TWizardObjContainer(const TWizardObjContainer &) = delete;
    TWizardObjContainer &operator=(const TWizardObjContainer &) = delete;

    /// Frees every object and empties the list.
    void ClearObjects();
    /// Parses script lines and appends their objects (the list is not cleared
    /// first). False only when `mCodes` is null.
    virtual bool ObjectsFromCodes(const QStringList *mCodes);
    /// One line "*KIND" per object, each followed by what `OnCreateCodes`
    /// appends for it; every line ends with CR LF.
    QString ObjectsToCodes();
    /// Takes ownership; appends when `mIndx` < 0, else inserts there; then `OnAddObject`.
    void AddWizObject(TWizObject *mWizObj, int mIndx);
    /// Appends without calling `OnAddObject`; takes ownership.
    void AppendSilently(TWizObject *mWizObj);
    /// Frees the object and its attached control when the object is in the list.
    void DeleteWizObject(TWizObject *mWizObj);
    /// First object attached to `mCmp` whose name equals the control's name (any case).
    TWizObject *FindWizObj(const QObject *mCmp) const;
    /// First object named `mName` (any case); null when none.
    TWizObject *FindWizObjByName(const QString &mName) const;
    /// Multi-line value of key `mProp`, continued by `mProp`1, 2 ... with the
    /// line-break marker turned into CR LF.
    QString GetMultiLineProp(const QString &mProp, const QStringList &mObjStr, bool mNewStyle) const;

    int Count() const { return int(fObjects.size()); }
    TWizObject *Object(int mIndex) const { return fObjects[size_t(mIndex)].get(); }
    int IndexOf(const TWizObject *mObj) const;

    QObject *DisplayForm() const { return fDispForm; }
    void SetDisplayForm(QObject *mForm) { fDispForm = mForm; }
    QObject *WizardParent() const { return fWizardParent; }
    /// Default answers by object name (borrowed; null for none).
    void SetDefaultValues(const QStringList *mValues) { fDefaultValues = mValues; }

    TWizExtractEvent OnCreateCodes;
    TWizExtractEvent OnExtractFromCodes;
    TWizObjectEvent OnAddObject;

protected:
    /// Turns one object's pending lines into an object. An unknown kind word
    /// leaves the lines pending, so they join the next object.
    virtual void ExtractObject(QStringList &mLines);

private:
    QObject *fDispForm = nullptr;
    std::vector<std::unique_ptr<TWizObject>> fObjects;
    QStringList fObjStrTypes;
    QStringList fOldObjTypes;
    const QStringList *fDefaultValues = nullptr;
    QObject *fWizardParent = nullptr;
};
