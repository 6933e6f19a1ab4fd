#pragma once

#include "model/NameValueList.h"
#include "model/SignTypes.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

/// One field as the question form sees it.
struct TEntryField {
    TSignObjType fType = otText;
    QString fName;       ///< the field's own name: key of its answer and history
    QString fCaption;    ///< a break's caption (its name when it has none)
    QString fSelections; ///< a text field's choices, split by "^"
    int fGroupID = 0;    ///< a check box's group
};

/// The names asked in one data-entry or signing run, and the display text of
/// a name: taking it registers the name (ignoring case), so a name is asked
/// once per run; "_" shows as a blank.
class TNamesUsed {
public:
    bool Contains(const QString &mName) const;
    /// Registers `mText` and returns it with every "_" as a blank.
    QString DisplayText(const QString &mText);

private:
    QStringList fNames;
};

/// Writes the wizard script of a question form over a list of fields: form
/// pages of at most `mLineBreak` counted lines (two check boxes count as
/// one), a page started at every break, each name asked once, every input
/// holding the field's current answer.
///
/// A field name that cannot be a control name (not letters, digits and "_",
/// or starting with a digit: "e-mail", "Zoë", "1st") is given a stand-in
/// control name in the script; `ControlName` maps a field's name to the name
/// to read its answer under, so answers and history keep the field's own name.
class TScriptGenerator {
public:
    /// `mAnswers` and `mHistory` are read while generating and must outlive
    /// the generator. `mFirstPage`: number of the first form page (0 for the
    /// global form, 1 for a page's form).
    TScriptGenerator(const TNameValueList &mAnswers, const TNameValueList &mHistory, int mLineBreak, int mFirstPage);

    /// The whole script for `mFields`, lines ended by CR LF, ending in "*END"
    /// without a line break. `mNames` is the names-used list of the run.
    QString Generate(const QList<TEntryField> &mFields, TNamesUsed &mNames);
    /// The control that holds the answer of the field `mFieldName` in the
    /// last script generated (the name itself for a field not on the form).
    QString ControlName(const QString &mFieldName) const;
    /// The stand-in control names of the last script generated, each with
    /// the field it asks for (control name in lower case -> field name).
    QHash<QString, QString> StandInFields() const;

    /// The caption of a form page before the first break.
    static QString DefaultCaption() { return QStringLiteral("Please fill out all the necessary information"); }

private:
    void Header(QString &mScript);
    QString ValueOf(const QString &mName) const;
    QString AssignControlName(const QString &mName, const QList<TEntryField> &mFields);

    const TNameValueList &fAnswers;
    const TNameValueList &fHistory;
    int fLineBreak;
    int fFirstPage;
    int fPage = 0;
    QString fCaption;
    QHash<QString, QString> fControlNames;  ///< lower-case field name -> stand-in
    QHash<QString, QString> fStandInFields; ///< lower-case stand-in -> field name
};
