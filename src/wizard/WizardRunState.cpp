/*
 * Runs a parsed wizard script one page at a time and keeps its answers. Execute blocks re-entry
 * and brackets the run with the host's BeginRun and EndRun. It calls RunWizard, lets OnWriteVar
 * mark answers that must not be stored, and saves the rest when the run finished. RunWizard walks
 * the objects by fCurrentPos: a FORM closes the previous page through WaitForPage and opens the
 * next one, COND lines queue conditions, and other kinds go to the host to become controls.
 * fHistory holds the start index of each page opened, and JumpTo uses it for Back and page
 * reloads.
 */
#include "wizard/WizardRunState.h"

#include "util/InkvaleError.h"
#include "util/StringUtils.h"
#include "wizard/NameValueLines.h"

namespace {

// Joins a COND's name, value list and label into one fConditions entry; EvaluateConditions cuts
// them apart in that same order.
const QString kConditionSeparator = QStringLiteral("^#^");
// Handed to OnReadVar for a name no reached input holds; a handler that does
// not know the name leaves it unchanged.
const QString kNotFoundMark = QStringLiteral("\x01<not found>\x01");
// Far beyond any object count, so a run sent here by an END label cannot resume its walk.
constexpr int kPastEnd = 9999999;

// CR LF is replaced before the lone LF and CR, so a Windows break becomes one marker rather than
// two: "a\r\nb" gives "a`nl`b".
QString LineBreaksToMarker(const QString &mText) {
    QString t = ReplaceAll(mText, QStringLiteral("\r\n"), kWizLineBreakMarker);
    t = ReplaceAll(t, QStringLiteral("\n"), kWizLineBreakMarker);
    return ReplaceAll(t, QStringLiteral("\r"), kWizLineBreakMarker);
}

} // namespace

bool IWizardRunHost::ObjectMet(const TWizObject *mObj) {
    return TWizardRunState::ValueMet(mObj);
}

// The container is created with the sender as its parent, and every object it parses passes
// through ExtractKindKeys.
TWizardRunState::TWizardRunState(IWizardRunHost *mHost, QObject *mSender)
    : fHost(mHost), fSender(mSender), fObjContainer(mSender) {
    fObjContainer.OnExtractFromCodes = [this](TWizardObjContainer *sender, QStringList &lines, TWizObject *obj) {
        ExtractKindKeys(sender, lines, obj);
    };
}

// Reads the keys that belong to one kind into the general-purpose Misc and User fields; which
// field holds which key depends on ObjType.
void TWizardRunState::ExtractKindKeys(TWizardObjContainer *Sender, QStringList &mObjStr, TWizObject *mObj) {
    auto key = [&](const char *name) { return ValueOfName(mObjStr, QString::fromLatin1(name)); };
    switch (mObj->ObjType) {
    case woForm:
        mObj->ObjMisc2 = key("OnNext");
        break;
    case woCond:
        mObj->ObjCaption = key("Evaluate");
        mObj->ObjValue = key("Goto");
        break;
    case woButt:
        mObj->ObjUser1 = key("Default");
        mObj->ObjUser2 = key("OnClicked");
        mObj->ObjMisc3 = key("SkipTo");
        break;
    case woEdit:
        mObj->ObjMisc1 = key("Password");
        mObj->ObjMisc2 = key("Mask");
        break;
    case woCheck:
        // Stores Group as normalised number text, so " 3" becomes "3" and "abc" becomes "0".
        mObj->ObjMisc1 = QString::number(WizReadInt(key("Group"), 0));
        break;
    case woCombo:
        // Selections may continue in Selections1, Selections2 and so on.
        mObj->ObjMisc1 = Sender->GetMultiLineProp(QStringLiteral("Selections"), mObjStr, true);
        mObj->ObjMisc2 = key("Editable");
        mObj->ObjMisc3 = key("Sorted");
        break;
    case woList:
        mObj->ObjMisc2 = key("CheckBox");
        break;
    case woMemo:
        mObj->ObjMisc1 = key("Wordwrap");
        break;
    case woFile:
        mObj->ObjMisc1 = key("Folder");
        mObj->ObjMisc2 = key("Filters");
        mObj->ObjMisc3 = key("Ext");
        mObj->ObjMisc4 = key("AutoFind");
        break;
    case woDir:
        mObj->ObjMisc1 = key("Folder");
        break;
    case woCustom:
        mObj->ObjMisc1 = key("BtnCaption");
        break;
    case woEnList:
        mObj->ObjMisc2 = key("AttachTo");
        mObj->ObjMisc3 = key("Sorted");
        break;
    // Kinds without keys of their own all read OnClicked and Ext.
    case woLabel:
    case woRadio:
    case woDate:
    case woTime:
    case woShape:
    case woImage:
    case woEnd:
    case woFrame:
    case woPassword:
        mObj->ObjMisc2 = key("OnClicked");
        mObj->ObjMisc3 = key("Ext");
        break;
    }
}

// Input kinds always qualify, and so does a BUTTON unless it is named _BACK or _NEXT (in any
// case); FORM, COND, LABEL, SHAPE, IMAGE, END and FRAME never do.
bool TWizardRunState::JoinsRequiredList(const TWizObject &mObj) {
    switch (mObj.ObjType) {
    case woButt:
        return !SameText(mObj.ObjName, QStringLiteral("_BACK")) && !SameText(mObj.ObjName, QStringLiteral("_NEXT"));
    case woEdit:
    case woCheck:
    case woRadio:
    case woCombo:
    case woList:
    case woMemo:
    case woFile:
    case woDir:
    case woDate:
    case woTime:
    case woCustom:
    case woEnList:
    case woPassword:
        return true;
    default:
        return false;
    }
}

bool TWizardRunState::ValueMet(const TWizObject *mObj) {
    // A required BUTTON is met once pressed; before that, a page without a
    // jump could otherwise only be left by Cancel.
    if (mObj->ObjType == woButt)
        return mObj->Pressed;
    // Any non-empty value counts as met, even one made only of blanks.
    return !mObj->ObjValue.isEmpty();
}

// Returns true only when the run ended with wrOK; an empty script or a call made during a run
// returns false without touching the host.
bool TWizardRunState::Execute() {
    // A handler called from inside the run must not start the run again.
    if (WizardCodes.isEmpty() || fExecuting)
        return false;
    fExecuting = true;
    fResult = wrNone;
    // Clears fExecuting and calls EndRun on every exit from Execute, including an exception thrown
    // by RunWizard, OnWriteVar or SaveAnswers.
    struct TEndRun {
        TWizardRunState *fRun;
        ~TEndRun() {
            fRun->fExecuting = false;
            fRun->fHost->EndRun();
        }
    } endRun{this};
    fHost->BeginRun();
    RunWizard();
    const bool finished = fResult == wrOK;
    if (OnWriteVar)
        for (int i = 0; i < fObjContainer.Count(); ++i) {
            TWizObject *obj = fObjContainer.Object(i);
            bool dontProcess = false;
            QString value = obj->ObjValue;
            OnWriteVar(fSender, obj->ObjName, dontProcess, value);
            // ObjUser1 now carries the handler's choice, and SaveAnswers skips every object marked
            // "1".
            obj->ObjUser1 = dontProcess ? QStringLiteral("1") : QStringLiteral("0");
        }
    if (finished && !IniFileName.isEmpty() && !SectionName.isEmpty()) {
        try {
            SaveAnswers();
        } catch (const EInkvale &e) {
            // The answers stay readable through GetValue; only remembering them failed.
            fHost->ShowMessage(e.Message(), true);
        }
    }
    return finished;
}

void TWizardRunState::RunWizard() {
    fUserEsc = ueCONTINUE;
    fHost->SetBusy(true);
    fConditions.clear();
    fHistory.clear();
    try {
        if (!IniFileName.isEmpty())
            LoadDefaults();
        // The default answers loaded just above are passed to the container before it parses.
        fObjContainer.SetDefaultValues(&DefValues);
        fObjContainer.ClearObjects();
        fObjContainer.ObjectsFromCodes(&WizardCodes);
        const int count = fObjContainer.Count();
        // Appends a silent END when the script lacks one, so the last page is still waited on and
        // can finish. An empty script gets none, and the walk ends at once with fResult still
        // wrNone.
        if (count > 0 && fObjContainer.Object(count - 1)->ObjType != woEnd) {
            auto *end = new TWizObject;
            end->ObjType = woEnd;
            fObjContainer.AppendSilently(end);
        }
        // Lets OnReadVar replace each parsed value. COND is skipped because its ObjValue holds the
        // Goto label.
        if (OnReadVar)
            for (int i = 0; i < fObjContainer.Count(); ++i) {
                TWizObject *obj = fObjContainer.Object(i);
                if (obj->ObjType != woCond)
                    OnReadVar(fSender, obj->ObjName, obj->ObjValue);
            }
        fBeginIndex = -1;
        fEndIndex = -1;
        bool pageOpen = false;
        fHost->ResetLayout();
        fCurrentPos = 0;
        bool stop = false;
        while (!stop && fUserEsc != ueCANCEL && fCurrentPos < fObjContainer.Count()) {
            fUserEsc = ueCONTINUE;
            TWizObject *obj = fObjContainer.Object(fCurrentPos);
            switch (obj->ObjType) {
            case woForm:
                // A FORM first waits on the page still open, which spans fBeginIndex to this
                // index. After a jump (ueSKIP or ueBACK), fCurrentPos sits one before the target,
                // so the loop's increment lands on it and pageOpen is already false.
                if (pageOpen) {
                    pageOpen = false;
                    fEndIndex = fCurrentPos;
                    fHost->SetBusy(false);
                    WaitForPage();
                }
                if (fUserEsc == ueCONTINUE) {
                    pageOpen = true;
                    StartPage(obj);
                } else if (fUserEsc == ueEND) {
                    fResult = wrOK;
                    stop = true;
                }
                break;
            case woCond:
                // Conditions gather only for the current page, because StartPage clears the list.
                fConditions << obj->ObjName + kConditionSeparator + obj->ObjCaption + kConditionSeparator +
                                   obj->ObjValue;
                break;
            case woEnd:
                fHost->SetNextCaption(QStringLiteral("&Finish"));
                if (pageOpen) {
                    pageOpen = false;
                    fEndIndex = fCurrentPos;
                    fHost->SetBusy(false);
                    WaitForPage();
                    // On the last page, Continue or End finishes with wrOK and Cancel with
                    // wrCancel; after a jump the walk simply goes on from the new position.
                    if (fUserEsc == ueCONTINUE || fUserEsc == ueEND) {
                        fResult = wrOK;
                        stop = true;
                    } else if (fUserEsc == ueCANCEL) {
                        fResult = wrCancel;
                        stop = true;
                    }
                }
                break;
            default:
                // The host may decline to create a control; only created, required inputs join the
                // list that gates Next.
                if (fHost->CreateObject(obj) && obj->ObjRequired && JoinsRequiredList(*obj))
                    fRequiredList.push_back(obj);
                break;
            }
            if (stop || fUserEsc == ueCANCEL)
                break;
            fHost->AfterObject(obj);
            // FORMs are never marked visited, so GetValue and SaveAnswers see only the inputs the
            // walk reached.
            if (obj->ObjType != woForm)
                obj->Visited = true;
            ++fCurrentPos;
        }
    } catch (const EInkvale &e) {
        fHost->SetBusy(false);
        fHost->ShowMessage(e.Message(), false);
        // Any error shows its message and ends the run as cancelled.
        fUserEsc = ueCANCEL;
    } catch (const std::exception &e) {
        fHost->SetBusy(false);
        fHost->ShowMessage(QString::fromLocal8Bit(e.what()), false);
        fUserEsc = ueCANCEL;
    }
    // A run cancelled before reaching wrOK reports wrCancel; an empty script still reports wrNone.
    if (fResult != wrOK && fUserEsc == ueCANCEL)
        fResult = wrCancel;
    fConditions.clear();
    fHost->SetBusy(false);
}

void TWizardRunState::ClearPage() {
    fRequiredList.clear();
    fHost->ClearPage();
}

void TWizardRunState::StartPage(TWizObject *mForm) {
    ClearPage();
    fConditions.clear();
    fBeginIndex = fCurrentPos;
    // The page's start index is recorded so that Back and "*" can find it again.
    fHistory << QString::number(fCurrentPos);
    if (mForm->ObjHlpContext > 0)
        fHost->SetHelpContext(mForm->ObjHlpContext);
    const QString header = ExpandVars(mForm->ObjCaption);
    const QString desc = ExpandVars(mForm->ObjDesc);
    // The FORM's Value is the side-picture number; text that is not a number gives 0.
    fHost->LoadSidePicture(WizReadInt(Trim(mForm->ObjValue), 0));
    fHost->StartPage(*mForm, header, desc);
}

// The inner loop lets the host process user events until ButtonClick, CancelClick or another
// setter changes fUserEsc away from ueIDLE. A result already set to wrOK or wrCancel is treated as
// cancel.
void TWizardRunState::WaitForPage() {
    for (;;) {
        fUserEsc = ueIDLE;
        fJumped = false;
        // Back is offered only once more than one page is in the history; Next is offered when
        // RequiredMet holds.
        fHost->PageWaits(fHistory.size() > 1, RequiredMet());
        while (fUserEsc == ueIDLE) {
            if (fResult == wrOK || fResult == wrCancel) {
                fUserEsc = ueCANCEL;
                break;
            }
            fHost->WaitForUser(*this);
            if (fResult == wrOK || fResult == wrCancel)
                fUserEsc = ueCANCEL;
        }
        if (fUserEsc == ueBACK) {
            // A failed Back leaves fCurrentPos at 0, so the walk restarts from the first object.
            JumpTo(QStringLiteral("*BACK"));
            return;
        }
        if (fUserEsc == ueCANCEL)
            return;
        // The button case is noted first, because conditions and validation overwrite fUserEsc.
        const bool byButton = fUserEsc == ueSKIP;
        EvaluateConditions();
        if (fUserEsc != ueCANCEL)
            ValidatePage();
        // A BUTTON that moved nothing keeps the user on the page rather than
        // passing the rest of the script over unseen.
        if (byButton && fUserEsc == ueSKIP && !fJumped)
            continue;
        return;
    }
}

// Only the first matching condition acts. A condition with an empty name and list always matches;
// otherwise the named value, trimmed, must appear in the list. For example, name Size, Evaluate
// "S,M", Goto PAGEB with answer "m" jumps to the first FORM whose name contains PAGEB.
void TWizardRunState::EvaluateConditions() {
    for (const QString &entry : std::as_const(fConditions)) {
        QString rest = entry;
        const QString name = CutToken(rest, kConditionSeparator, true);
        QString list = CutToken(rest, kConditionSeparator, true);
        QString label = rest;
        list = ExpandVars(list);
        if (!name.isEmpty() || !list.isEmpty()) {
            if (!ValueInList(Trim(GetValue(name)), list))
                continue;
        }
        // A matching condition without a label is passed over, so a later one may still act.
        if (label.isEmpty())
            continue;
        label = ExpandVars(label);
        if (SameText(label, QStringLiteral("END"))) {
            fCurrentPos = kPastEnd;
            fUserEsc = ueEND;
        } else if (JumpTo(label)) {
            fUserEsc = ueSKIP;
            fJumped = true;
        } else {
            fHost->ShowMessage(QStringLiteral("Cannot find Label: %1").arg(label), true);
            // An unknown label cancels the whole run.
            fUserEsc = ueCANCEL;
        }
        return;
    }
}

// The page's FORM object goes to the handler. A refusal reopens the same page through the "*"
// jump, which rebuilds it.
void TWizardRunState::ValidatePage() {
    if (!OnPageValidate || fBeginIndex < 0 || fBeginIndex >= fObjContainer.Count())
        return;
    bool canContinue = true;
    OnPageValidate(fSender, fObjContainer.Object(fBeginIndex), canContinue);
    if (!canContinue && JumpTo(QStringLiteral("*"))) {
        fUserEsc = ueSKIP;
        fJumped = true;
    }
}

// fCurrentPos is set one before the target because the run loop increments it after each object. A
// FORM matches when its name, in ASCII upper case, contains the label, so "PAGE" matches
// "MYPAGE2", and the first such FORM wins.
bool TWizardRunState::JumpTo(const QString &mLabel) {
    const QString label = AsciiUpper(mLabel);
    const int count = fObjContainer.Count();
    // Clears Visited from the current position back to the last page start, so values on the page
    // being left stop counting. It fails when the history top is not a number or the position lies
    // outside the list.
    auto clearVisited = [&](int mFrom) -> bool {
        bool ok = false;
        const int n = fHistory.last().toInt(&ok);
        if (!ok || n < 0 || fCurrentPos >= count || fCurrentPos < 0)
            return false;
        // With history top "5" and fCurrentPos 9, objects 9 down to 5 are cleared.
        for (int i = fCurrentPos; i >= n && i >= mFrom; --i)
            fObjContainer.Object(i)->Visited = false;
        return true;
    };
    if (label == QStringLiteral("*")) {
        if (fHistory.isEmpty())
            return false;
        if (!clearVisited(0)) {
            fCurrentPos = 0;
            return false;
        }
        // The page's entry is dropped here because reopening its FORM pushes it again.
        fCurrentPos = fHistory.last().toInt() - 1;
        fHistory.removeLast();
        return true;
    }
    if (label == QStringLiteral("*BACK")) {
        if (fHistory.size() < 2) {
            fCurrentPos = 0;
            return false;
        }
        bool ok = false;
        const int previous = fHistory[fHistory.size() - 2].toInt(&ok);
        if (!ok || !clearVisited(0)) {
            fCurrentPos = 0;
            return false;
        }
        // Drops both entries because the previous FORM pushes its own entry again. With history
        // ["0","5"], this gives fCurrentPos -1 and an empty history, and the increment reopens
        // object 0.
        fCurrentPos = previous - 1;
        fHistory.removeLast();
        fHistory.removeLast();
        return true;
    }
    // A label that is not found leaves fCurrentPos at 0 and returns false.
    fCurrentPos = 0;
    for (int i = 0; i < count; ++i) {
        const TWizObject *obj = fObjContainer.Object(i);
        if (obj->ObjType == woForm && AsciiUpper(obj->ObjName).contains(label)) {
            fCurrentPos = i - 1;
            return true;
        }
    }
    return false;
}

void TWizardRunState::ButtonClick(TWizObject *mObj) {
    // A null object acts as the plain Next button.
    if (!mObj) {
        fUserEsc = ueCONTINUE;
        return;
    }
    if (OnEventButton) {
        int result = 1;
        OnEventButton(fSender, mObj->ObjName, mObj->ObjValue, result);
    }
    mObj->Visited = true;
    mObj->Pressed = true;
    // An empty value becomes "1", so GetValue and conditions can test whether the button was
    // pressed; OnEventButton sees the value before this change.
    if (Trim(mObj->ObjValue).isEmpty())
        mObj->ObjValue = QStringLiteral("1");
    // A BUTTON named _NEXT is the Next button itself: after its event it
    // moves on as Next does, rather than waiting for a jump.
    fUserEsc = SameText(mObj->ObjName, QStringLiteral("_NEXT")) ? ueCONTINUE : ueSKIP;
}

// Setting fResult as well makes WaitForPage's loop treat the page as cancelled even if fUserEsc is
// overwritten later.
void TWizardRunState::CancelClick() {
    fUserEsc = ueCANCEL;
    fResult = wrCancel;
}

// Every required object must be met through the host's check, and then the host's password check
// must also pass.
bool TWizardRunState::RequiredMet() {
    for (const TWizObject *obj : fRequiredList)
        if (!fHost->ObjectMet(obj))
            return false;
    return fHost->PasswordsMatch();
}

// The comparison ignores case, blanks around items are trimmed, and empty items never match. "a,
// B" contains "b"; an empty value matches nothing.
bool TWizardRunState::ValueInList(const QString &mValue, const QString &mList) {
    if (mValue.isEmpty())
        return false;
    const QStringList items = Trim(mList).split(u',');
    for (const QString &item : items) {
        const QString t = Trim(item);
        if (!t.isEmpty() && SameText(t, mValue))
            return true;
    }
    return false;
}

// Uses the first visited object with the name. FILE and DIR values are reduced to their quoted
// part first.
QString TWizardRunState::GetValue(const QString &mCmpName) {
    for (int i = 0; i < fObjContainer.Count(); ++i) {
        const TWizObject *obj = fObjContainer.Object(i);
        if (!obj->Visited || !SameText(obj->ObjName, mCmpName))
            continue;
        if (obj->ObjType == woFile)
            return ExtractQuoted(obj->ObjValue, QStringLiteral("\""));
        if (obj->ObjType == woDir) {
            const QString path = ExtractQuoted(obj->ObjValue, QStringLiteral("\""));
            // An emptied folder input stays empty: "/" would name the root folder.
            return path.isEmpty() ? path : IncludeTrailingPathDelimiter(path);
        }
        return obj->ObjValue;
    }
    // The result is empty both when no handler exists and when the handler leaves the mark.
    if (!OnReadVar)
        return QString();
    QString value = kNotFoundMark;
    OnReadVar(fSender, mCmpName, value);
    return value == kNotFoundMark ? QString() : value;
}

// Searches from the last object back and ignores Visited; ObjMisc1 holds a COMBO's selections.
QString TWizardRunState::GetSelection(const QString &mCmpName) const {
    for (int i = fObjContainer.Count() - 1; i >= 0; --i)
        if (SameText(fObjContainer.Object(i)->ObjName, mCmpName))
            return fObjContainer.Object(i)->ObjMisc1;
    return QString();
}

// Each line has the form Name=[value], and the brackets keep leading and trailing blanks visible.
// Unreached names yield whatever GetValue finds through OnReadVar.
void TWizardRunState::GetAllValues(QStringList &mStrList) {
    mStrList.clear();
    for (int i = 0; i < fObjContainer.Count(); ++i) {
        const TWizObject *obj = fObjContainer.Object(i);
        if (obj->ObjType == woForm || obj->ObjType == woCond || obj->ObjName.isEmpty())
            continue;
        mStrList << QStringLiteral("%1=[%2]").arg(obj->ObjName, GetValue(obj->ObjName));
    }
}

// Writes to DefValues, not to the object, so the value acts as a default on the next run.
// LoadDefaults replaces it when an ini file and a section are set and the store opens.
void TWizardRunState::SetValue(const QString &mCmpName, const QString &mValue) {
    SetValueOfName(DefValues, mCmpName, LineBreaksToMarker(mValue));
}

QString TWizardRunState::ExpandVars(const QString &mText) {
    // Placeholders marked with '$' are replaced through GetValue, so only reached inputs or
    // OnReadVar can fill them.
    return ExpandPlaceholders(mText, u'$', [this](const QString &name) { return GetValue(name); });
}

// mWrite matters only for the registry store; the ini store is opened the same way for both.
std::unique_ptr<IWizardSettingsStore> TWizardRunState::OpenStore(bool mWrite) {
    if (!UseRegistry)
        return std::make_unique<TWizardIniStore>(IniFileName);
    return OpenWizardRegistryStore(IniFileName, mWrite, RootKey);
}

void TWizardRunState::LoadDefaults() {
    if (IniFileName.isEmpty() || SectionName.isEmpty())
        return;
    auto store = OpenStore(false);
    if (store)
        DefValues = store->ReadSectionValues(SectionName);
}

// Skips unnamed and unreached objects, FORM, COND and LABEL, and any object OnWriteVar marked.
// Line breaks are stored as the marker, and an ini store is written out by UpdateFile.
void TWizardRunState::SaveAnswers() {
    auto store = OpenStore(true);
    if (!store)
        return;
    for (int i = 0; i < fObjContainer.Count(); ++i) {
        const TWizObject *obj = fObjContainer.Object(i);
        if (obj->ObjName.isEmpty() || !obj->Visited || obj->ObjType == woForm || obj->ObjType == woCond ||
            obj->ObjType == woLabel || obj->ObjUser1 == QStringLiteral("1"))
            continue;
        store->WriteString(SectionName, obj->ObjName, LineBreaksToMarker(GetValue(obj->ObjName)));
    }
    if (auto *ini = dynamic_cast<TWizardIniStore *>(store.get()))
        ini->UpdateFile();
}
