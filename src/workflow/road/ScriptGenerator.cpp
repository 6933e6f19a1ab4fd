#include "workflow/road/ScriptGenerator.h"

#include "util/StringUtils.h"
#include "wizard/WizObject.h"

namespace {

// L starts here: no form page is open yet.
constexpr int kNoPageOpen = 100;
const QString kLineEnd = QStringLiteral("\r\n");
const QString &kNl = kWizLineBreakMarker;

// A value goes on one script line: its line breaks become the line-break marker.
QString OneLine(QString mText) {
    // CR LF is replaced first so that one Windows line break becomes one marker; replacing "\n"
    // and "\r" alone would turn "a\r\nb" into two markers.
    mText.replace(QStringLiteral("\r\n"), kNl);
    mText.replace(u'\n', kNl);
    mText.replace(u'\r', kNl);
    return mText;
}

QString Lines(std::initializer_list<QString> mLines) {
    QString s;
    for (const QString &l : mLines)
        s += l + kLineEnd;
    return s;
}

} // namespace

bool TNamesUsed::Contains(const QString &mName) const {
    return fNames.contains(mName, Qt::CaseInsensitive);
}

// Taking the display text is what registers a name, so showing a field also marks it as asked for
// the rest of the run; "First_Name" comes back as "First Name".
QString TNamesUsed::DisplayText(const QString &mText) {
    if (!Contains(mText))
        fNames << mText;
    QString shown = mText;
    shown.replace(u'_', u' ');
    return shown;
}

TScriptGenerator::TScriptGenerator(const TNameValueList &mAnswers, const TNameValueList &mHistory, int mLineBreak,
                                   int mFirstPage)
    : fAnswers(mAnswers), fHistory(mHistory), fLineBreak(mLineBreak), fFirstPage(mFirstPage) {}

QString TScriptGenerator::ControlName(const QString &mFieldName) const {
    return fControlNames.value(mFieldName.toLower(), mFieldName);
}

QHash<QString, QString> TScriptGenerator::StandInFields() const {
    return fStandInFields;
}

QString TScriptGenerator::AssignControlName(const QString &mName, const QList<TEntryField> &mFields) {
    if (IsControlName(mName))
        return mName;
    const QString key = mName.toLower();
    if (fControlNames.contains(key))
        return fControlNames.value(key);
    // A stand-in that no field of the form is called and no other stand-in took.
    for (int n = fControlNames.size() + 1;; ++n) {
        const QString candidate = QStringLiteral("Field_%1").arg(n);
        bool taken = false;
        for (const TEntryField &f : mFields)
            taken = taken || SameText(f.fName, candidate);
        for (const QString &used : fControlNames)
            taken = taken || SameText(used, candidate);
        if (!taken) {
            fControlNames.insert(key, candidate);
            fStandInFields.insert(candidate.toLower(), mName);
            return candidate;
        }
    }
}

QString TScriptGenerator::ValueOf(const QString &mName) const {
    return OneLine(fAnswers.Value(mName));
}

// Each header takes the current caption and the next page number, so pages count on from
// mFirstPage: "Text Entry 1", "Text Entry 2" for a page's form.
void TScriptGenerator::Header(QString &mScript) {
    mScript += Lines({QStringLiteral("*FORM"), QStringLiteral("  Name=Text Entry %1").arg(fPage),
                      QStringLiteral("  Caption=") + fCaption, QStringLiteral("  Required=0")});
    ++fPage;
}

QString TScriptGenerator::Generate(const QList<TEntryField> &mFields, TNamesUsed &mNames) {
    // The maps and page number start afresh, so ControlName and StandInFields describe only this
    // script.
    fControlNames.clear();
    fStandInFields.clear();
    fPage = fFirstPage;
    fCaption = DefaultCaption();
    QString s;
    // With fLineBreak at most 100, the first non-break field finds lines >= fLineBreak and opens a
    // page under the default caption.
    int lines = kNoPageOpen;
    int checks = 0;
    auto breakCaption = [&](const TEntryField &f) {
        return mNames.DisplayText(f.fCaption.isEmpty() ? f.fName : f.fCaption);
    };
    for (const TEntryField &f : mFields) {
        // A break before any page opens the first page itself under its caption; without this
        // branch the check below would first emit an empty page with the default caption.
        if (lines == kNoPageOpen && f.fType == otBreak) {
            fCaption = breakCaption(f);
            Header(s);
            lines = 0;
            continue;
        }
        // Example with fLineBreak 3 and text fields A to D: A opens a page, A, B and C bring lines
        // to 3, and D starts the next page.
        if (lines >= fLineBreak) {
            Header(s);
            lines = 0;
        }
        // Labels and breaks always show; any other field whose name was already shown in this run,
        // here or on an earlier form sharing mNames, is left out.
        const bool asked = f.fType != otLabel && f.fType != otBreak && mNames.Contains(f.fName);
        if (asked)
            continue;
        switch (f.fType) {
        case otText: {
            const QString name = AssignControlName(f.fName, mFields);
            const QString caption = mNames.DisplayText(f.fName);
            // Choices are split by "^" in the field and by the line-break marker in the script.
            const QString selections = Trim(f.fSelections);
            if (selections.isEmpty())
                s += Lines({QStringLiteral("*EDIT"), QStringLiteral("  Name=") + name,
                            QStringLiteral("  Caption=") + caption, QStringLiteral("  Value=") + ValueOf(f.fName),
                            QStringLiteral("  Required=0")});
            else
                s += Lines({QStringLiteral("*COMBO"), QStringLiteral("  Name=") + name,
                            QStringLiteral("  Caption=") + caption, QStringLiteral("  Value=") + ValueOf(f.fName),
                            QStringLiteral("  Editable=1"),
                            QStringLiteral("  Selections=") + ReplaceAll(selections, QStringLiteral("^"), kNl),
                            QStringLiteral("  Required=0")});
            ++lines;
            break;
        }
        case otCheckBox: {
            const QString name = AssignControlName(f.fName, mFields);
            s += Lines({QStringLiteral("*CHECK"), QStringLiteral("  Name=") + name,
                        QStringLiteral("  Caption=") + mNames.DisplayText(f.fName),
                        QStringLiteral("  Value=") + ValueOf(f.fName), QStringLiteral("  Group=%1").arg(f.fGroupID),
                        QStringLiteral("  Span=1"), QStringLiteral("  Required=0")});
            // Two check boxes share a line: the first leaves the count alone, the second resets it
            // and adds one.
            if (++checks > 1) {
                checks = 0;
                ++lines;
            }
            break;
        }
        case otLabel:
            s += Lines({QStringLiteral("*LABEL"), QStringLiteral("  Caption=") + mNames.DisplayText(f.fName)});
            ++lines;
            break;
        case otBreak:
            // A break inside an open page starts the next page at once, whatever the line count.
            fCaption = breakCaption(f);
            Header(s);
            lines = 0;
            break;
        case otMemo: {
            const QString name = AssignControlName(f.fName, mFields);
            s += Lines({QStringLiteral("*MEMO"), QStringLiteral("  Name=") + name,
                        QStringLiteral("  Caption=") + mNames.DisplayText(f.fName),
                        QStringLiteral("  Value=") + ValueOf(f.fName), QStringLiteral("  Required=0")});
            ++lines;
            break;
        }
        case otHistory: {
            const QString name = AssignControlName(f.fName, mFields);
            s += Lines({QStringLiteral("*COMBO"), QStringLiteral("  Name=") + name,
                        QStringLiteral("  Caption=") + mNames.DisplayText(f.fName) +
                            QStringLiteral("  (Alt+Down for History)"),
                        QStringLiteral("  Value=") + ValueOf(f.fName), QStringLiteral("  Editable=1"),
                        QStringLiteral("  Sorted=1"),
                        QStringLiteral("  Selections=") + OneLine(Trim(fHistory.Value(f.fName))),
                        QStringLiteral("  Required=0")});
            ++lines;
            break;
        }
        default:
            break;
        }
    }
    // No CR LF follows the last keyword.
    s += QStringLiteral("*END");
    return s;
}
