/*
 * Reads wizard script objects from text and writes them back. ObjectsFromCodes cuts the script
 * into lines, groups the property lines under each "*KIND" header, and hands each group to
 * ExtractObject. ExtractObject resolves the kind word (old aliases included), reads the known
 * properties with the WizRead helpers, lets OnExtractFromCodes read more, and adds the object
 * through AddWizObject. TWizardObjContainer owns its objects through fObjects. ObjectsToCodes
 * writes each object's header and leaves the property lines to OnCreateCodes. The WizRead helpers
 * fall back to a given default instead of failing.
 */
#include "wizard/WizObject.h"

#include "util/StringUtils.h"
#include "wizard/NameValueLines.h"

#include <array>
#include <limits>

namespace {

// The order must follow TWizObjType numbering: WizKindWord indexes this array by enum value, and
// the constructor copies it so that a found index becomes the type.
const std::array<const char *, kWizObjTypeCount> kKindWords = {
    "FORM", "SKIPTO", "LABEL", "BUTTON", "EDIT",  "CHECK",  "RADIO", "COMBO", "LIST",   "MEMO",    "FILE",
    "DIR",  "DATE",   "TIME",  "SHAPE",  "IMAGE", "CUSTOM", "END",   "FRAME", "ENLIST", "PASSWORD"};

// A colour name is matched without regard to case, after an optional "cl" prefix is cut off.
struct TColorName {
    const char *fName;
    std::int32_t fValue;
};

// Colours are stored as 0x00BBGGRR like the map files of the system; the
// runner never paints with them, the host may.
const TColorName kColorNames[] = {
    {"Black", 0x000000},
    {"Maroon", 0x000080},
    {"Green", 0x008000},
    {"Olive", 0x008080},
    {"Navy", 0x800000},
    {"Purple", 0x800080},
    {"Teal", 0x808000},
    {"Gray", 0x808080},
    {"Silver", 0xC0C0C0},
    {"Red", 0x0000FF},
    {"Lime", 0x00FF00},
    {"Yellow", 0x00FFFF},
    {"Blue", 0xFF0000},
    {"Fuchsia", 0xFF00FF},
    {"Aqua", 0xFFFF00},
    {"White", 0xFFFFFF},
    {"BtnFace", kWizBtnFaceColor},
    {"Window", std::int32_t(0xFF000005)},
    {"WindowText", std::int32_t(0xFF000008)},
    {"None", 0x1FFFFFFF},
    {"Default", 0x20000000},
};

// The whole text must be one number in mBase within the int32 range; empty text fails. Because
// toLongLong trims blanks, any character at or below 0x20 is refused here.
bool ParseInt(QStringView mText, int mBase, std::int32_t &mValue) {
    if (mText.isEmpty())
        return false;
    bool ok = false;
    const qlonglong v = mText.toLongLong(&ok, mBase);
    if (!ok || v < std::numeric_limits<std::int32_t>::min() || v > std::numeric_limits<std::int32_t>::max())
        return false;
    // toLongLong accepts blanks at either end; a whole number here has none inside.
    for (QChar c : mText)
        if (c.unicode() <= 0x20)
            return false;
    mValue = std::int32_t(v);
    return true;
}

} // namespace

// Copies every member, then clears Visited, so a copy starts out unvisited.
void TWizObject::Assign(const TWizObject &mObj) {
    *this = mObj;
    Visited = false;
}

QString WizKindWord(TWizObjType mType) {
    return QString::fromLatin1(kKindWords[size_t(mType)]);
}

// Skips leading spaces, then accepts only an optional sign followed by decimal digits. For
// example, " 42" gives 42 and "-7" gives -7. "42 ", "0x10", "+", an empty text and "3000000000"
// (beyond int32) all give mDefault.
std::int32_t WizReadInt(const QString &mText, std::int32_t mDefault) {
    qsizetype start = 0;
    while (start < mText.size() && mText[start] == u' ')
        ++start;
    QStringView rest = QStringView(mText).mid(start);
    // Decimal only: no "0x" or other prefixes.
    for (qsizetype i = 0; i < rest.size(); ++i) {
        const QChar c = rest[i];
        const bool sign = i == 0 && (c == u'+' || c == u'-');
        if (!sign && !(c >= u'0' && c <= u'9'))
            return mDefault;
    }
    std::int32_t value = 0;
    return ParseInt(rest, 10, value) ? value : mDefault;
}

// "true" and "false" match in any case. Any other text that reads as an integer means true when it
// is not 0, and anything else gives mDefault.
bool WizReadFlag(const QString &mText, bool mDefault) {
    constexpr std::int32_t kNotANumber = std::numeric_limits<std::int32_t>::min();
    if (SameText(mText, QStringLiteral("true")))
        return true;
    if (SameText(mText, QStringLiteral("false")))
        return false;
    const std::int32_t n = WizReadInt(mText, kNotANumber);
    if (n == kNotANumber)
        return mDefault;
    return n != 0;
}

// True only when the trimmed text reads as the integer 1, so "01" is true while "true" and "" are
// false.
bool WizReadNumberOne(const QString &mText) {
    return WizReadInt(Trim(mText), 0) == 1;
}

// Tried in this order: a named colour, then hex after "$" or "0x", then decimal. "cl" is cut only
// when more text follows, so "clRed" finds Red. "$FF" gives 255. Unreadable hex or decimal, such
// as "0xZZ", gives kWizBtnFaceColor. Hex is read unsigned and then cast, so values with the top
// bit set come out negative.
std::int32_t WizReadColor(const QString &mText) {
    QString name = Trim(mText);
    if (name.size() > 2 && SameText(name.left(2), QStringLiteral("cl")))
        name = name.mid(2);
    for (const auto &c : kColorNames)
        if (SameText(name, QString::fromLatin1(c.fName)))
            return c.fValue;
    const QString t = Trim(mText);
    QStringView hex;
    if (t.startsWith(u'$'))
        hex = QStringView(t).mid(1);
    else if (t.startsWith(QStringLiteral("0x")) || t.startsWith(QStringLiteral("0X")))
        hex = QStringView(t).mid(2);
    if (!hex.isEmpty()) {
        bool ok = false;
        const uint v = hex.toUInt(&ok, 16); // system colours have the top bit set
        return ok ? std::int32_t(v) : kWizBtnFaceColor;
    }
    constexpr std::int32_t kNotANumber = std::numeric_limits<std::int32_t>::min();
    const std::int32_t n = WizReadInt(t, kNotANumber);
    return n == kNotANumber ? kWizBtnFaceColor : n;
}

// Accepts ASCII letters and "_", with digits allowed after the first character. "a1" passes, while
// "1a" and "a-b" fail. An empty name passes, since the loop never runs.
bool IsControlName(const QString &mName) {
    for (qsizetype i = 0; i < mName.size(); ++i) {
        const char16_t c = mName[i].unicode();
        const bool letter = (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || c == u'_';
        const bool digit = c >= u'0' && c <= u'9';
        if (!letter && !(digit && i > 0))
            return false;
    }
    return true;
}

// Reads up to four comma-separated integers into Left, Top, Right and Bottom. An item that is
// present but unreadable becomes -1, and missing items keep the rect's default. For example, "1,
// 2,3" sets Left 1, Top 2 and Right 3.
TWizRect WizReadRect(const QString &mText) {
    TWizRect rect;
    std::int32_t *parts[4] = {&rect.Left, &rect.Top, &rect.Right, &rect.Bottom};
    const QStringList items = mText.split(u',');
    for (int i = 0; i < 4 && i < items.size(); ++i)
        *parts[i] = WizReadInt(Trim(items[i]), -1);
    return rect;
}

// fObjStrTypes follows kKindWords, so its index equals the type number. fOldObjTypes maps old
// words to current ones as name=value lines, read with ValueOfName.
TWizardObjContainer::TWizardObjContainer(QObject *mWizardParent) : fWizardParent(mWizardParent) {
    for (const char *word : kKindWords)
        fObjStrTypes << QString::fromLatin1(word);
    fOldObjTypes << QStringLiteral("BUTT=BUTTON") << QStringLiteral("COND=SKIPTO");
}

TWizardObjContainer::~TWizardObjContainer() = default;

void TWizardObjContainer::ClearObjects() {
    // From the first, as the objects were made.
    for (auto &obj : fObjects)
        obj.reset();
    fObjects.clear();
}

// Returns false only for null input. Trimmed lines that are empty or start with "'" are dropped. A
// "*" line hands the gathered group to ExtractObject (except before the first header) and then
// sets ObjType. Lines before the first header stay in the first group, so in "Name=a, *EDIT,
// Name=b" the EDIT object is named "a", because the first Name line counts.
bool TWizardObjContainer::ObjectsFromCodes(const QStringList *mCodes) {
    if (!mCodes)
        return false;
    QString text = mCodes->join(kWizLineBreak);
    QStringList pending{QStringLiteral("ObjType=FORM")};
    bool started = false;
    do {
        const QString line = Trim(CutToken(text, kWizLineBreak, true));
        if (line.isEmpty() || line.startsWith(u'\''))
            continue;
        if (line.startsWith(u'*')) {
            if (started)
                ExtractObject(pending);
            // After a successful ExtractObject the list is empty, so this appends a fresh ObjType.
            // When the kind was unknown the lines remain, and their ObjType is replaced here.
            SetValueOfName(pending, QStringLiteral("ObjType"), AsciiUpper(Trim(line.mid(1, 999))));
            started = true;
        } else {
            pending.append(line);
        }
    } while (!text.isEmpty());
    // The last group is only handed over here; ExtractObject ignores it when it is blank.
    ExtractObject(pending);
    return true;
}

// Each line, the last one included, ends with kWizLineBreak.
QString TWizardObjContainer::ObjectsToCodes() {
    QStringList lines;
    for (auto &obj : fObjects) {
        lines << u'*' + fObjStrTypes[obj->ObjType];
        if (OnCreateCodes)
            OnCreateCodes(this, lines, obj.get());
    }
    QString text;
    for (const QString &line : lines)
        text += line + kWizLineBreak;
    return text;
}

// Takes ownership of mWizObj; null is ignored. A negative or out-of-range index appends.
// OnAddObject fires after the insertion.
void TWizardObjContainer::AddWizObject(TWizObject *mWizObj, int mIndx) {
    if (!mWizObj)
        return;
    if (mIndx < 0 || mIndx >= Count())
        fObjects.emplace_back(mWizObj);
    else
        fObjects.emplace(fObjects.begin() + mIndx, mWizObj);
    if (OnAddObject)
        OnAddObject(this, mWizObj);
}

// Same ownership as AddWizObject, but without OnAddObject.
void TWizardObjContainer::AppendSilently(TWizObject *mWizObj) {
    if (mWizObj)
        fObjects.emplace_back(mWizObj);
}

// Deletes the attached component (deleting null when the pointer is empty does nothing), then
// erases the entry, which destroys the object itself. mWizObj must not be used afterwards. An
// object that is not in the container is left untouched.
void TWizardObjContainer::DeleteWizObject(TWizObject *mWizObj) {
    const int at = IndexOf(mWizObj);
    if (at < 0)
        return;
    delete mWizObj->AttachedCmp.data();
    fObjects.erase(fObjects.begin() + at);
}

int TWizardObjContainer::IndexOf(const TWizObject *mObj) const {
    for (size_t i = 0; i < fObjects.size(); ++i)
        if (fObjects[i].get() == mObj)
            return int(i);
    return -1;
}

// Both the component pointer and its object name must match the entry.
TWizObject *TWizardObjContainer::FindWizObj(const QObject *mCmp) const {
    if (!mCmp)
        return nullptr;
    for (const auto &obj : fObjects)
        if (obj->AttachedCmp.data() == mCmp && SameText(obj->ObjName, mCmp->objectName()))
            return obj.get();
    return nullptr;
}

TWizObject *TWizardObjContainer::FindWizObjByName(const QString &mName) const {
    for (const auto &obj : fObjects)
        if (SameText(obj->ObjName, mName))
            return obj.get();
    return nullptr;
}

// Joins Prop, Prop1, Prop2 and so on, stopping at the first missing number: Caption=ab,
// Caption1=cd, Caption3=x gives "abcd". New style always turns kWizLineBreakMarker into line
// breaks. Old style turns a literal "\n" into breaks when one is present.
QString TWizardObjContainer::GetMultiLineProp(const QString &mProp, const QStringList &mObjStr, bool mNewStyle) const {
    QString value = ValueOfName(mObjStr, mProp);
    for (int n = 1;; ++n) {
        const QString key = mProp + QString::number(n);
        if (IndexOfName(mObjStr, key) < 0)
            break;
        value += ValueOfName(mObjStr, key);
    }
    const QString marker =
        (mNewStyle || !value.contains(QStringLiteral("\\n"))) ? kWizLineBreakMarker : QStringLiteral("\\n");
    return ReplaceAll(value, marker, kWizLineBreak);
}

// A blank group is ignored. An unknown kind leaves mLines uncleared for the caller. The caption
// falls back to Name.
void TWizardObjContainer::ExtractObject(QStringList &mLines) {
    if (Trim(mLines.join(kWizLineBreak)).isEmpty())
        return;
    QString word = ValueOfName(mLines, QStringLiteral("ObjType"));
    if (IndexOfName(fOldObjTypes, word) >= 0)
        word = ValueOfName(fOldObjTypes, word);
    int kind = -1;
    for (int i = 0; i < fObjStrTypes.size(); ++i)
        if (SameText(fObjStrTypes[i], word)) {
            kind = i;
            break;
        }
    if (kind < 0)
        return; // the lines join the next object

    auto obj = std::make_unique<TWizObject>();
    obj->ObjType = TWizObjType(kind);
    obj->ObjName = ValueOfName(mLines, QStringLiteral("Name"));
    obj->ObjCaption = obj->ObjName;
    const QString caption = GetMultiLineProp(QStringLiteral("Caption"), mLines, true);
    if (!caption.isEmpty())
        obj->ObjCaption = caption;
    obj->ObjDesc = GetMultiLineProp(QStringLiteral("Desc"), mLines, true);
    obj->ObjValue = GetMultiLineProp(QStringLiteral("Value"), mLines, true);

    // Condition objects reuse Caption and Value for Evaluate and Goto, and only when those lines
    // exist.
    if (obj->ObjType == woCond) {
        if (IndexOfName(mLines, QStringLiteral("Evaluate")) >= 0)
            obj->ObjCaption = ValueOfName(mLines, QStringLiteral("Evaluate"));
        if (IndexOfName(mLines, QStringLiteral("Goto")) >= 0)
            obj->ObjValue = ValueOfName(mLines, QStringLiteral("Goto"));
    } else {
        // A default answer for the object's name replaces the value whenever the line exists, even
        // when that answer is empty. The marker is then turned into breaks for that answer too.
        if (fDefaultValues && IndexOfName(*fDefaultValues, obj->ObjName) >= 0)
            obj->ObjValue = ValueOfName(*fDefaultValues, obj->ObjName);
        obj->ObjValue = ReplaceAll(obj->ObjValue, kWizLineBreakMarker, kWizLineBreak);
    }

    // With no Color line the colour is kWizNoColor. A Color line that cannot be read gives
    // kWizBtnFaceColor through WizReadColor.
    obj->ObjColor = IndexOfName(mLines, QStringLiteral("Color")) < 0
                        ? kWizNoColor
                        : WizReadColor(ValueOfName(mLines, QStringLiteral("Color")));
    obj->ObjFont = ValueOfName(mLines, QStringLiteral("Font"));
    // Falls back to "Dimensions" when "Dimension" is missing or blank.
    QString dim = ValueOfName(mLines, QStringLiteral("Dimension"));
    if (Trim(dim).isEmpty())
        dim = ValueOfName(mLines, QStringLiteral("Dimensions"));
    obj->ObjDim = WizReadRect(dim);
    obj->ObjPPI = WizReadInt(ValueOfName(mLines, QStringLiteral("PPI")), 0);
    obj->ObjHlpContext = WizReadInt(ValueOfName(mLines, QStringLiteral("Context")), 0);
    obj->ObjReadOnly = WizReadFlag(ValueOfName(mLines, QStringLiteral("ReadOnly")), false);
    obj->ObjFocused = WizReadFlag(ValueOfName(mLines, QStringLiteral("Focused")), false);
    // Required defaults to true; the other flags default to false.
    obj->ObjRequired = WizReadFlag(ValueOfName(mLines, QStringLiteral("Required")), true);
    obj->ObjLength = WizReadInt(ValueOfName(mLines, QStringLiteral("Length")), 0);
    obj->ObjHeight = WizReadInt(ValueOfName(mLines, QStringLiteral("Height")), 0);
    obj->ObjSpan = WizReadFlag(ValueOfName(mLines, QStringLiteral("Span")), false);

    if (OnExtractFromCodes)
        OnExtractFromCodes(this, mLines, obj.get());
    // release hands ownership to the container. mLines is cleared afterwards so the next group in
    // ObjectsFromCodes starts empty.
    AddWizObject(obj.release(), -1);
    mLines.clear();
}
