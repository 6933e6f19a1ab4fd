/*
 * Runs a generated question form with nobody at it. FillQuestionForm drives a TWizardRunState
 * whose host is a TFillingHost. The runner calls the host to create each input, and the host fills
 * it from the given name-value list. The runner also calls the host to wait on each page, and the
 * host presses the button there, so the pages advance by themselves. The last message shown during
 * the run is kept on the host and raised as EInkvale if the run does not finish.
 */
#include "workflow/road/UnattendedInteraction.h"

#include "util/InkvaleError.h"
#include "util/StringUtils.h"
#include "wizard/NameValueLines.h"
#include "wizard/WizardRunState.h"

#include <algorithm>

namespace {

// Generated forms have a handful of pages; a run that keeps waiting far
// beyond that is held on a page and would never end.
constexpr int kMostPageWaits = 10000;

// A text typed into an editable list becomes one of its entries when it is
// new, at its place in a sorted list, as the form's window adds it.
void AddTypedEntry(TWizObject &mObj) {
    // Surrounding spaces are dropped, and a blank text adds nothing.
    const QString typed = Trim(mObj.ObjValue);
    if (typed.isEmpty())
        return;
    QStringList entries = SplitScriptLines(mObj.ObjMisc1);
    // ObjMisc3 "1" marks a sorted list: the entries are put in order first, ignoring ASCII case,
    // so the insert point found below lands in a sorted list.
    const bool sorted = mObj.ObjMisc3 == QStringLiteral("1");
    if (sorted)
        std::stable_sort(entries.begin(), entries.end(),
                         [](const QString &a, const QString &b) { return AsciiUpper(a) < AsciiUpper(b); });
    // A text already there, in any case, is not added twice.
    if (entries.contains(typed, Qt::CaseInsensitive))
        return;
    qsizetype at = entries.size();
    // With entries Alpha, Gamma and typed beta, BETA sorts before GAMMA at index 1, so the list
    // becomes Alpha, beta, Gamma. An unsorted list takes the text at its end.
    if (sorted)
        for (qsizetype i = 0; i < entries.size(); ++i)
            if (AsciiUpper(typed) < AsciiUpper(entries[i])) {
                at = i;
                break;
            }
    entries.insert(at, typed);
    // Every entry, the last one included, is followed by kWizLineBreak.
    QString text;
    for (const QString &e : entries)
        text += e + kWizLineBreak;
    mObj.ObjMisc1 = text;
}

// Keeps references to the request and the values, so it must not outlive them; fWaits counts
// across the whole run.
class TFillingHost : public IWizardRunHost {
public:
    TFillingHost(const TWizardRequest &mRequest, const TNameValueList &mValues)
        : fRequest(mRequest), fValues(mValues) {}

    QString fError;

    bool CreateObject(TWizObject *mObj) override {
        // Only edit, memo, combo and check inputs are filled; false is returned for any other
        // type.
        if (mObj->ObjType != woEdit && mObj->ObjType != woMemo && mObj->ObjType != woCombo && mObj->ObjType != woCheck)
            return false;
        // The lower-cased object name is looked up in fFieldNames to find the answer's field;
        // without an entry the object name itself is used.
        const QString field = fRequest.fFieldNames.value(mObj->ObjName.toLower(), mObj->ObjName);
        const bool typed = fValues.IndexOfName(field) >= 0;
        if (typed)
            mObj->ObjValue = ReplaceAll(fValues.Value(field), kWizLineBreakMarker, kWizLineBreak);
        // Any check box value but "1" becomes "0", whether it was answered or not.
        if (mObj->ObjType == woCheck && mObj->ObjValue != QStringLiteral("1"))
            mObj->ObjValue = QStringLiteral("0");
        // ObjMisc2 "1" marks an editable list; only a value taken from mValues joins its entries.
        if (typed && mObj->ObjType == woCombo && mObj->ObjMisc2 == QStringLiteral("1"))
            AddTypedEntry(*mObj);
        return true;
    }
    void WaitForUser(TWizardRunState &mRun) override {
        // The 10001st wait cancels the run instead of going on, so a form held on one page ends.
        if (++fWaits > kMostPageWaits)
            mRun.CancelClick();
        else
            mRun.ButtonClick(nullptr);
    }
    // Only the latest text is kept; the flag is ignored.
    void ShowMessage(const QString &mText, bool) override { fError = mText; }

private:
    const TWizardRequest &fRequest;
    const TNameValueList &fValues;
    int fWaits = 0;
};

} // namespace

bool FillQuestionForm(const TWizardRequest &mRequest, const TNameValueList &mValues, TWizardAnswers &mAnswers) {
    TFillingHost host(mRequest, mValues);
    // host is declared before run, so run is destroyed first and never calls a host that is gone.
    TWizardRunState run(&host);
    run.WizardCodes = mRequest.fScript;
    const bool finished = run.Execute();
    // An unfinished run raises the kept message if there is one; otherwise, as after the wait
    // limit, it returns false.
    if (!finished) {
        if (!host.fError.isEmpty())
            throw EInkvale(host.fError);
        return false;
    }
    // Both lambdas query run, so the answers are read while it is still alive.
    mAnswers = TWizardAnswers::Read(
        mRequest.fScript, [&](const QString &mName) { return run.GetValue(mName); },
        [&](const QString &mName) { return run.GetSelection(mName); });
    return true;
}

bool TUnattendedInteraction::CaptureSignature(const TSignatureRequest &mRequest, QImage &mSignature) {
    // Without a callback, or when it returns a null image, mSignature is left as it was and false
    // is returned.
    if (!fSignature)
        return false;
    const QImage image = fSignature(mRequest);
    if (image.isNull())
        return false;
    mSignature = image;
    return true;
}
