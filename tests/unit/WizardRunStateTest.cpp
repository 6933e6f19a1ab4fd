// The wizard's run state driven by a scripted host: navigation, conditions,
// the required-input rule, answers and the settings store, without a window.
#include "TestSupport.h"
#include "util/CodePage.h"
#include "util/InkvaleError.h"
#include "wizard/NameValueLines.h"
#include "wizard/WizardRunState.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

namespace {

using TStep = std::function<void(TWizardRunState &)>;

// Records what a window would show and plays one step per wait; when the
// steps run out it cancels, so a wrong path can never hang a test.
class TScriptedHost : public IWizardRunHost {
public:
    // Played in order, one per WaitForUser call. fNext indexes the next one, and TRun::Go resets
    // it to 0, so one TRun can run several lists of steps, as the registry test does.
    std::vector<TStep> fSteps;
    size_t fNext = 0;
    QStringList fHeaders;      // header of every page shown
    std::vector<bool> fBack;   // Previous enabled, per wait
    std::vector<bool> fNextOk; // Next enabled, per wait
    // Texts given to ShowMessage, such as the missing-label message and the text of the EInkvale
    // thrown by CreateObject. Tests compare the whole list.
    QStringList fMessages;
    // StartPage sets this back to the plain caption on every page, so after a run it holds only
    // what SetNextCaption set on the last page shown. That is how the first test sees "&Finish".
    QString fNextCaption;
    // Counts of BeginRun and EndRun calls. Tests check that each is 1 for a finished, failed or
    // cancelled run, and that an empty script never begins.
    int fBegun = 0, fEnded = 0;
    // Makes CreateObject throw, so a test can see the run show the exception's text and still end.
    bool fFailOnCreate = false;

    void BeginRun() override { ++fBegun; }
    void EndRun() override { ++fEnded; }
    // Headers arrive with place-holders already expanded. With a="x", the caption "Second $a$ $$5"
    // is recorded as "Second x $5". A form without a Caption is recorded under its Name, as with
    // "page1" in the SKIPTO tests.
    void StartPage(const TWizObject &, const QString &mHeader, const QString &) override {
        fHeaders << mHeader;
        fNextCaption = "&Next >>";
    }
    // Acts like a window's controls: a CHECK or RADIO holding anything but "1" is set to "0",
    // which is why RequiredMet counts such inputs as filled. Returns false only for shape, image
    // and frame objects.
    bool CreateObject(TWizObject *mObj) override {
        if (fFailOnCreate)
            throw EInkvale("A control named x already exists");
        if (mObj->ObjType == woCheck || mObj->ObjType == woRadio)
            if (mObj->ObjValue != "1")
                mObj->ObjValue = "0";
        return mObj->ObjType != woShape && mObj->ObjType != woImage && mObj->ObjType != woFrame;
    }
    void SetNextCaption(const QString &mCaption) override { fNextCaption = mCaption; }
    // Called once per wait with whether Previous and Next are enabled. Both vectors grow together,
    // so an index is the number of the wait.
    void PageWaits(bool mBack, bool mNext) override {
        fBack.push_back(mBack);
        fNextOk.push_back(mNext);
    }
    void WaitForUser(TWizardRunState &mRun) override {
        if (fNext < fSteps.size())
            fSteps[fNext++](mRun);
        else
            mRun.CancelClick();
    }
    // The second argument is ignored; only the text is kept.
    void ShowMessage(const QString &mText, bool) override { fMessages << mText; }
};

// The object of the page being shown that carries `mName`.
TWizObject *PageObject(TWizardRunState &mRun, const QString &mName) {
    // Searches from the FORM of the page shown (BeginIndex) and stops at the next FORM, so an
    // input of the same name on another page is never returned. Names compare without regard to
    // case.
    for (int i = mRun.BeginIndex(); i < mRun.Container().Count(); ++i) {
        TWizObject *obj = mRun.Container().Object(i);
        if (i > mRun.BeginIndex() && obj->ObjType == woForm)
            break;
        if (obj->ObjName.compare(mName, Qt::CaseInsensitive) == 0)
            return obj;
    }
    // On a miss the test is marked failed, but the step still gets a writable object: one static
    // dummy shared by every miss, so a wrong name cannot crash the step that writes to it.
    ADD_FAILURE() << "no input " << mName.toStdString() << " on the page";
    static TWizObject dummy;
    return &dummy;
}

// A null object stands for the plain Next button. Passing a BUTTON object instead runs that
// button's event, as the BUTTON tests show.
TStep Next() {
    return [](TWizardRunState &r) { r.ButtonClick(nullptr); };
}
TStep Back() {
    return [](TWizardRunState &r) { r.BackClick(); };
}
// mThen defaults to Next, so Type("a", "x") fills a and moves on. The cancelled INI run passes a
// cancel step instead, to fill and then leave.
TStep Type(const QString &mName, const QString &mValue, TStep mThen = Next()) {
    return [=](TWizardRunState &r) {
        PageObject(r, mName)->ObjValue = mValue;
        mThen(r);
    };
}

// host is declared before run, so it is built first and the pointer run keeps stays valid; members
// are destroyed in reverse order, run first.
struct TRun {
    TScriptedHost host;
    TWizardRunState run{&host};
    explicit TRun(const QString &mScript) { run.WizardCodes = SplitScriptLines(mScript); }
    // Returns Execute's result: true when the last page is passed or a jump reaches END, false for
    // a cancel, an empty script, a missing label or a thrown error.
    bool Go(std::vector<TStep> mSteps) {
        host.fSteps = std::move(mSteps);
        host.fNext = 0;
        return run.Execute();
    }
};

// b leaves out Required=0, so page 2 needs it filled before Next is enabled. Its caption exercises
// both a place-holder and a doubled $.
const char *kThreePages = "*FORM\nName=page1\nCaption=First\n*EDIT\nName=a\nRequired=0\n"
                          "*FORM\nName=page2\nCaption=Second $a$ $$5\n*EDIT\nName=b\n"
                          "*FORM\nName=page3\nCaption=Third\n*EDIT\nName=c\nRequired=0\n";

} // namespace

TEST(WizardRun, PreviousKeepsAnswersAndLastPageFinishes) {
    TRun t(kThreePages);
    // Fill a and go to page 2, fill b and go to page 3, go back to page 2 where b still holds y,
    // go on to page 3 again, then Next on the last page finishes. That is five waits and five
    // headers.
    const bool finished = t.Go({Type("a", "x"), Type("b", "y"), Back(),
                                [](TWizardRunState &r) {
                                    EXPECT_EQ(PageObject(r, "b")->ObjValue, "y");
                                    r.ButtonClick(nullptr);
                                },
                                Next()});
    EXPECT_TRUE(finished);
    EXPECT_EQ(t.host.fHeaders, QStringList({"First", "Second x $5", "Third", "Second x $5", "Third"}));
    // Previous is disabled only at the first page's wait. A page reached by Back still has it
    // enabled.
    EXPECT_EQ(t.host.fBack, std::vector<bool>({false, true, true, true, true}));
    EXPECT_EQ(t.host.fNextCaption, "&Finish");
    // GetValue finds a under a name in different case.
    EXPECT_EQ(t.run.GetValue("A"), "x");
    EXPECT_EQ(t.run.GetValue("b"), "y");
    EXPECT_EQ(t.host.fBegun, 1);
    EXPECT_EQ(t.host.fEnded, 1);
}

// Inputs without Required=0 are required: here e, c and r. The LABEL and opt are not, which gives
// a list of 3.
TEST(WizardRun, RequiredInputsKeepNextDisabled) {
    TRun t("*FORM\nName=p\n*EDIT\nName=e\n*CHECK\nName=c\n*RADIO\nName=r\n*LABEL\nName=l\n*EDIT\nName=opt\n"
           "Required=0\n");
    bool before = true, after = false;
    t.Go({[&](TWizardRunState &r) {
        before = r.RequiredMet();
        PageObject(r, "e")->ObjValue = "1";
        after = r.RequiredMet();
        r.ButtonClick(nullptr);
    }});
    // At the first wait e is empty, so Next is disabled even though c and r already hold "0".
    EXPECT_FALSE(t.host.fNextOk.at(0));
    EXPECT_FALSE(before);
    EXPECT_TRUE(after); // a CHECK and a RADIO always hold "0" or "1"
    EXPECT_EQ(t.run.RequiredList().size(), 3u);
}

TEST(WizardRun, SkipToJumpsAndPreviousReturns) {
    const char *script = "*FORM\nName=page1\n*COMBO\nName=cmbType\nSelections=Signature`nl`Text\n"
                         "*SKIPTO\nName=cmbType\nEvaluate=Text\nGoto=page3\n"
                         "*FORM\nName=page2\nCaption=Two\n*FORM\nName=page3\nCaption=Three\n";
    TRun t(script);
    // "text" matches Evaluate=Text regardless of case, so page2 is skipped. Back from Three
    // returns to page1, the page shown before it, not to the skipped page2. Choosing Signature
    // then shows page2 and page3 in order.
    EXPECT_TRUE(t.Go({Type("cmbType", "text"), Back(), Type("cmbType", "Signature"), Next(), Next()}));
    EXPECT_EQ(t.host.fHeaders, QStringList({"page1", "Three", "page1", "Two", "Three"}));
}

TEST(WizardRun, WhichSkipToApplies) {
    // Name and Evaluate decide together: a named SKIPTO without a list never
    // applies (an empty list matches nothing), one with neither always does.
    const struct {
        const char *skipTo;
        const char *second;
    } cases[] = {
        {"Name=a\nGoto=p3\n", "p2"},
        {"Name=a\nEvaluate=x\nGoto=p3\n", "p3"},
        {"Name=a\nEvaluate=y\nGoto=p3\n", "p2"},
        {"Evaluate=x\nGoto=p3\n", "p2"}, // no name: the value of "" never matches
        {"Goto=p3\n", "p3"},
    };
    for (const auto &c : cases) {
        // Each case puts its SKIPTO after the EDIT a, which is filled with x. The second header
        // shows whether the jump to p3 was taken.
        TRun t(QStringLiteral("*FORM\nName=p1\n*EDIT\nName=a\n*SKIPTO\n") + c.skipTo +
               "*FORM\nName=p2\n*FORM\nName=p3\n");
        t.Go({Type("a", "x"), Next()});
        ASSERT_GE(t.host.fHeaders.size(), 2) << c.skipTo;
        EXPECT_EQ(t.host.fHeaders[1], c.second) << c.skipTo;
    }
}

TEST(WizardRun, LabelsMatchByContainmentOrFail) {
    // Labels are matched by containment regardless of case: "page" finds "myPage1" and passes over
    // "other". With no match, the run shows a message, calls EndRun and returns false.
    TRun contained("*FORM\nName=start\n*SKIPTO\nGoto=page\n*FORM\nName=other\n*FORM\nName=myPage1\n");
    EXPECT_TRUE(contained.Go({Next(), Next()}));
    EXPECT_EQ(contained.host.fHeaders, QStringList({"start", "myPage1"}));

    TRun missing("*FORM\nName=start\n*SKIPTO\nGoto=nowhere\n*FORM\nName=other\n");
    EXPECT_FALSE(missing.Go({Next(), Next()}));
    EXPECT_EQ(missing.host.fMessages, QStringList({"Cannot find Label: nowhere"}));
    EXPECT_EQ(missing.host.fEnded, 1);
}

TEST(WizardRun, EvaluateListsAndPlaceholdersInConditions) {
    struct {
        const char *value, *list;
        bool match;
    } cases[] = {{"a", " A , b ,c ", true}, {"B", "A, b, c", true}, {"C", "A,b , c", true},
                 {"", "A,,b", false},       {"d", "A,b,c", false},  {"x y", "x y", true}};
    // Per the table, the value and each item are trimmed and compared without regard to case. An
    // empty value never matches, even the empty item in "A,,b". Inner spaces count, so "x y"
    // matches "x y".
    for (const auto &c : cases)
        EXPECT_EQ(TWizardRunState::ValueInList(c.value, c.list), c.match) << c.value << " in " << c.list;

    // The list and the label expand place-holders.
    TRun t("*FORM\nName=p1\n*EDIT\nName=want\n*EDIT\nName=target\n*FORM\nName=p2\n*EDIT\nName=v\n"
           "*SKIPTO\nName=v\nEvaluate=$want$\nGoto=$target$\n*FORM\nName=p3\n*FORM\nName=p4\n");
    // Page 1 sets want=yes and target=p4. On page 2, v=" YES " matches the expanded list "yes",
    // and the expanded label p4 passes over p3.
    EXPECT_TRUE(t.Go({[](TWizardRunState &r) {
                          PageObject(r, "want")->ObjValue = "yes";
                          PageObject(r, "target")->ObjValue = "p4";
                          r.ButtonClick(nullptr);
                      },
                      Type("v", " YES "), Next()}));
    EXPECT_EQ(t.host.fHeaders, QStringList({"p1", "p2", "p4"}));
}

TEST(WizardRun, GotoEndFinishesAndSkippedPagesAnswerEmpty) {
    TRun t("*FORM\nName=p1\n*EDIT\nName=a\n*SKIPTO\nGoto=END\n*FORM\nName=p2\n*EDIT\nName=later\nValue=preset\n");
    QString asked;
    // Goto=END ends the run after p1, so "later" is never laid out. GetValue then asks OnReadVar
    // with a value that is neither empty nor the preset. If the handler leaves that value alone,
    // GetValue still answers empty; if the handler sets a value, that value becomes the answer.
    t.run.OnReadVar = [&](QObject *, const QString &name, QString &value) {
        if (name == "later" && value != "preset")
            asked = value;
    };
    EXPECT_TRUE(t.Go({Type("a", "1")}));
    EXPECT_EQ(t.host.fHeaders, QStringList({"p1"}));
    EXPECT_EQ(t.run.GetValue("later"), ""); // OnReadVar left the not-found value alone
    EXPECT_FALSE(asked.isEmpty());

    t.run.OnReadVar = [](QObject *, const QString &name, QString &value) {
        if (name == "later")
            value = "from host";
    };
    EXPECT_EQ(t.run.GetValue("later"), "from host");
}

TEST(WizardRun, AnswersByKindAndAllValues) {
    TRun t("*FORM\nName=form\n*EDIT\nName=a\n*LABEL\nCaption=unnamed\n*FILE\nName=f\n*DIR\nName=d\n"
           "*DIR\nName=empty\nRequired=0\n");
    EXPECT_TRUE(t.Go({[](TWizardRunState &r) {
        PageObject(r, "a")->ObjValue = "x";
        PageObject(r, "f")->ObjValue = "\"/tmp/my file.tif\" extra";
        PageObject(r, "d")->ObjValue = "/srv/maps";
        r.ButtonClick(nullptr);
    }}));
    QStringList all;
    t.run.GetAllValues(all);
    // Named inputs only, as name=[value]. A FILE keeps only its first quoted path, a DIR gains a
    // trailing slash, and an empty DIR stays empty.
    EXPECT_EQ(all, QStringList({"a=[x]", "f=[/tmp/my file.tif]", "d=[/srv/maps/]", "empty=[]"}));
    EXPECT_EQ(t.run.GetSelection("nothing"), "");
}

TEST(WizardRun, SetValueCarriesTwoLinesIntoTheNextRun) {
    TRun t("*FORM\nName=p\n*MEMO\nName=memo\n");
    // Before a run, SetValue stores a default line with each CRLF written as `nl`. The MEMO shows
    // it decoded, and setting an empty value removes the line.
    t.run.SetValue("memo", "one\r\ntwo");
    EXPECT_EQ(t.run.DefValues, QStringList({"memo=one`nl`two"}));
    QString shown;
    EXPECT_TRUE(t.Go({[&](TWizardRunState &r) {
        shown = PageObject(r, "memo")->ObjValue;
        r.ButtonClick(nullptr);
    }}));
    EXPECT_EQ(shown, "one\r\ntwo");
    t.run.SetValue("memo", "");
    EXPECT_TRUE(t.run.DefValues.isEmpty());
}

TEST(WizardRun, PageValidationShowsThePageAgain) {
    TRun t("*FORM\nName=p1\n*EDIT\nName=a\n*FORM\nName=p2\n");
    QStringList asked;
    // The handler refuses p1 once, so p1 is shown again and accepted with its second answer. It is
    // also asked about p2, the last page, before the run finishes.
    t.run.OnPageValidate = [&](QObject *, TWizObject *form, bool &canContinue) {
        asked << form->ObjName;
        canContinue = asked.size() > 1;
    };
    EXPECT_TRUE(t.Go({Type("a", "bad"), Type("a", "good"), Next()}));
    EXPECT_EQ(t.host.fHeaders, QStringList({"p1", "p1", "p2"}));
    EXPECT_EQ(asked, QStringList({"p1", "p1", "p2"}));
    EXPECT_EQ(t.run.GetValue("a"), "good");
}

TEST(WizardRun, ButtonsAskTheHostAndStayOnThePage) {
    TRun t("*FORM\nName=p1\n*BUTTON\nName=btn\nRequired=0\n*SKIPTO\nName=btn\nEvaluate=go\nGoto=p3\n"
           "*FORM\nName=p2\n*FORM\nName=p3\n");
    QStringList calls;
    // A press stays on the page (no new header). ret arrives empty on the first press and as "1"
    // on the second. That call returns "go", which the SKIPTO on btn matches, so the run jumps to
    // p3, where Next finishes.
    t.run.OnEventButton = [&](QObject *, const QString &name, QString &ret, int &) {
        calls << name + ":" + ret;
        if (calls.size() == 2)
            ret = "go";
    };
    auto press = [](TWizardRunState &r) { r.ButtonClick(PageObject(r, "btn")); };
    EXPECT_TRUE(t.Go({press, press, Next()}));
    EXPECT_EQ(calls, QStringList({"btn:", "btn:1"}));
    EXPECT_EQ(t.host.fHeaders, QStringList({"p1", "p3"}));
}

TEST(WizardRun, NextButtonNamedNextRunsItsEventAndMovesOn) {
    TRun t("*FORM\nName=p1\n*BUTTON\nName=_NEXT\nCaption=Go on\n*FORM\nName=p2\n*FORM\nName=p3\n");
    QStringList calls;
    t.run.OnEventButton = [&](QObject *, const QString &name, QString &, int &) { calls << name; };
    // The window attaches the object to its Next button, so Next finds it.
    auto next = [](TWizardRunState &r) { r.ButtonClick(PageObject(r, "_NEXT")); };
    // Pressing the button attached to Next runs its event once and moves on like Next. The plain
    // Next clicks after it pass no object and run no event.
    EXPECT_TRUE(t.Go({next, Next(), Next()}));
    EXPECT_EQ(calls, QStringList({"_NEXT"}));
    EXPECT_EQ(t.host.fHeaders, QStringList({"p1", "p2", "p3"}));
}

TEST(WizardRun, RequiredButtonIsMetOncePressed) {
    // Without this a page with a required BUTTON and no jump is left only by Cancel.
    TRun t("*FORM\nName=p1\n*BUTTON\nName=agree\n*FORM\nName=p2\n");
    auto press = [](TWizardRunState &r) { r.ButtonClick(PageObject(r, "agree")); };
    // A press sets the button to "1", which enables Next at the second wait. A script Value=yes
    // leaves Next disabled, and with no steps that run is cancelled at its first wait.
    EXPECT_TRUE(t.Go({press, Next(), Next()}));
    EXPECT_EQ(t.host.fNextOk, std::vector<bool>({false, true, true}));
    EXPECT_EQ(t.host.fHeaders, QStringList({"p1", "p2"}));
    EXPECT_EQ(t.run.GetValue("agree"), "1");

    // A value given by the script does not count as a press.
    TRun preset("*FORM\nName=p1\n*BUTTON\nName=agree\nValue=yes\n*FORM\nName=p2\n");
    preset.Go({});
    EXPECT_EQ(preset.host.fNextOk, std::vector<bool>({false}));
}

TEST(WizardRun, EmptyScriptsErrorsAndCancel) {
    // An empty script returns false before BeginRun. A script with no FORM returns false without
    // any wait, yet its input's Value can still be read.
    TRun empty("");
    EXPECT_FALSE(empty.Go({}));
    EXPECT_EQ(empty.host.fBegun, 0);

    TRun noForm("*EDIT\nName=a\nValue=v\n");
    EXPECT_FALSE(noForm.Go({}));
    EXPECT_TRUE(noForm.host.fBack.empty()); // no page waited
    EXPECT_EQ(noForm.run.GetValue("a"), "v");

    TRun failing(kThreePages);
    failing.host.fFailOnCreate = true;
    EXPECT_FALSE(failing.Go({Next()}));
    EXPECT_EQ(failing.host.fMessages, QStringList({"A control named x already exists"}));
    EXPECT_EQ(failing.host.fEnded, 1);

    TRun cancelled(kThreePages);
    bool nested = true;
    EXPECT_FALSE(cancelled.Go({[&](TWizardRunState &r) {
        // Besides being refused, this leaves the outer run going until CancelClick, after which
        // Result is wrCancel.
        nested = r.Execute(); // a run started from inside the run is refused
        r.CancelClick();
    }}));
    EXPECT_FALSE(nested);
    EXPECT_EQ(cancelled.host.fBegun, 1);
    EXPECT_EQ(cancelled.run.Result(), wrCancel);
}

TEST(WizardRun, JumpToKeepsHistoryAndVisitedMarks) {
    TRun t(kThreePages);
    t.Go({Type("a", "1"), [](TWizardRunState &r) {
              // On page 2: a step back to the page start clears what was laid out since.
              EXPECT_TRUE(r.Container().Object(3)->Visited);
              const int pos = r.CurrentPos();
              EXPECT_TRUE(r.JumpTo("*"));
              EXPECT_EQ(r.CurrentPos(), 1);
              EXPECT_FALSE(r.Container().Object(3)->Visited);
              EXPECT_TRUE(r.Container().Object(1)->Visited); // page 1 stays reached
              EXPECT_EQ(r.History(), QStringList({"0"}));
              EXPECT_FALSE(r.JumpTo("*BACK"));
              EXPECT_EQ(r.CurrentPos(), 0);
              EXPECT_FALSE(r.JumpTo("nothing"));
              EXPECT_TRUE(r.JumpTo("PAGE3"));
              EXPECT_EQ(r.CurrentPos(), 3);
              (void)pos;
              r.CancelClick();
          }});
}

TEST(WizardRun, AnswersRoundTripThroughTheIniFile) {
    TScratchDir dir;
    const QString ini = dir.File("wizard.ini");
    // The run writes its section and keeps [Other]. A MEMO's CRLFs become `nl`, and neither the
    // LABEL nor the BUTTON is written.
    WriteBytes(ini, "[Other]\r\nkeep=1\r\n");
    const char *script = "*FORM\nName=p\n*EDIT\nName=name\n*MEMO\nName=memo\n*BUTTON\nName=b\nRequired=0\n"
                         "Default=1\n*LABEL\nName=lbl\n*EDIT\nName=laidOut\n*SKIPTO\nGoto=END\n";
    {
        TRun t(script);
        t.run.IniFileName = ini;
        t.run.SectionName = "Answers";
        EXPECT_TRUE(t.Go({[](TWizardRunState &r) {
            PageObject(r, "name")->ObjValue = QString::fromUtf8("Jos\u00e9");
            PageObject(r, "memo")->ObjValue = "one\r\ntwo\r\n";
            r.ButtonClick(nullptr);
        }}));
    }
    const QString text = FromCodePage(ReadBytes(ini));
    EXPECT_TRUE(text.contains("[Other]\r\nkeep=1\r\n"));
    EXPECT_TRUE(text.contains(QString::fromUtf8("name=Jos\u00e9\r\n")));
    EXPECT_TRUE(text.contains("memo=one`nl`two`nl`\r\n"));
    EXPECT_FALSE(text.contains("lbl="));
    EXPECT_FALSE(text.contains("b="));
    EXPECT_TRUE(text.contains("laidOut=")); // laid out before the page waited

    // Loads the three written answers (name, memo, laidOut) into DefValues and shows the memo with
    // its CRLFs restored.
    TRun again(script);
    again.run.IniFileName = ini;
    again.run.SectionName = "Answers";
    QString memo;
    again.Go({[&](TWizardRunState &r) {
        memo = PageObject(r, "memo")->ObjValue;
        r.CancelClick();
    }});
    EXPECT_EQ(memo, "one\r\ntwo\r\n");
    EXPECT_EQ(again.run.DefValues.size(), 3);

    // A cancelled run writes nothing; OnWriteVar can keep an answer out.
    const QByteArray before = ReadBytes(ini);
    // Cancelled after typing, this run leaves the file's bytes unchanged.
    TRun cancelled(script);
    cancelled.run.IniFileName = ini;
    cancelled.run.SectionName = "Answers";
    cancelled.Go({Type("name", "changed", [](TWizardRunState &r) { r.CancelClick(); })});
    EXPECT_EQ(ReadBytes(ini), before);

    TRun filtered(script);
    filtered.run.IniFileName = ini;
    filtered.run.SectionName = "Answers";
    // Setting dont for "name" keeps the changed value out of the file.
    filtered.run.OnWriteVar = [](QObject *, const QString &name, bool &dont, QString &) { dont = name == "name"; };
    EXPECT_TRUE(filtered.Go({Type("name", "changed")}));
    EXPECT_FALSE(FromCodePage(ReadBytes(ini)).contains("changed"));

    // An answer the code page cannot hold switches the file to UTF-8, losing nothing.
    TRun wide(script);
    wide.run.IniFileName = ini;
    wide.run.SectionName = "Answers";
    const QString name = QString::fromUtf8("日本 €");
    EXPECT_TRUE(wide.Go({Type("name", name)}));
    TWizardIniStore store(ini);
    // After the switch, the section and the name are still found without regard to case, and
    // [Other] keeps its value.
    EXPECT_EQ(ValueOfName(store.ReadSectionValues("answers"), "NAME"), name);
    EXPECT_EQ(ValueOfName(store.ReadSectionValues("Other"), "keep"), "1");
}

TEST(WizardRun, AnswersRoundTripThroughTheRegistryStore) {
    TScratchDir dir;
    const QByteArray oldConfig = qgetenv("XDG_CONFIG_HOME");
    // The registry-style store keeps its data under this folder. There is no ASSERT before the
    // end, so the old value is always restored, or unset if there was none.
    qputenv("XDG_CONFIG_HOME", dir.Path().toUtf8());
    const char *script = "*FORM\nName=p\n*MEMO\nName=memo\n";
    auto configure = [](TRun &t) {
        t.run.UseRegistry = true;
        t.run.IniFileName = "Software\\Brenwick\\TestWizard";
        t.run.SectionName = "Answers";
    };
    TRun first(script);
    configure(first);
    // A cancelled first run only reads, and the folder stays empty. The same TRun then runs again
    // and saves.
    first.Go({[](TWizardRunState &r) { r.CancelClick(); }});
    EXPECT_TRUE(ListTree(dir.Path()).isEmpty()); // reading created nothing
    EXPECT_TRUE(first.Go({Type("memo", "a\r\nb")}));

    TRun second(script);
    configure(second);
    QString shown;
    second.Go({[&](TWizardRunState &r) {
        shown = PageObject(r, "memo")->ObjValue;
        r.CancelClick();
    }});
    EXPECT_EQ(shown, "a\r\nb");
    if (oldConfig.isNull())
        qunsetenv("XDG_CONFIG_HOME");
    else
        qputenv("XDG_CONFIG_HOME", oldConfig);
}

// A file that starts with a UTF-8 mark but holds a byte UTF-8 cannot: the mark
// is no text, so the first section keeps its name and a rewritten value stays there.
TEST(WizardRun, AnswersStoreIgnoresTheMarkOfAFileInTheCodePage) {
    TScratchDir dir;
    const QString ini = dir.File("answers.ini");
    WriteBytes(ini, "\xEF\xBB\xBF[Answers]\r\nname=Jos\xE9\r\n\r\n[Other]\r\nkeep=1\r\n");
    {
        TWizardIniStore store(ini);
        EXPECT_EQ(ValueOfName(store.ReadSectionValues("Answers"), "name"), QString::fromUtf8("José"));
        store.WriteString("Answers", "name", "Ann");
        store.UpdateFile();
    }
    TWizardIniStore again(ini);
    EXPECT_EQ(ValueOfName(again.ReadSectionValues("Answers"), "name"), "Ann");
    EXPECT_EQ(ValueOfName(again.ReadSectionValues("Other"), "name"), "");
    // One [Answers] header and no name under Other show that the rewrite found the first section
    // instead of adding another.
    EXPECT_EQ(FromCodePage(ReadBytes(ini)).count("[Answers]"), 1);
}

// Text whose code-page bytes would read back as something else (a mark before
// the first section, letters that are also UTF-8) is written so that it reads
// back as it is, and a new answer is found in its own section.
TEST(WizardRun, AnswersStoreReadsBackWhatItWrote) {
    struct TCase {
        const char *fBytes;
        const char *fValue; // UTF-8
    } cases[] = {{"\xEF\xBB\xBF\xEF\xBB\xBF[Answers]\r\nname=Jos\xE9\r\n", "Ann"},
                 {"[Answers]\r\nname=x\r\n", "\u00C3\u00A9t\u00C3\u00A9"},
                 // Doubled marks before UTF-8: the ones after the first are
                 // text, kept through the save, and the section is still found.
                 {"\xEF\xBB\xBF\xEF\xBB\xBF[Answers]\r\nname=x\r\n", "Bea"},
                 {"\xEF\xBB\xBF\xEF\xBB\xBF\xEF\xBB\xBF[Answers]]\n\r\nOth", "Cy"}};
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.fValue);
        TScratchDir dir;
        const QString ini = dir.File("answers.ini");
        WriteBytes(ini, c.fBytes);
        QStringList before;
        {
            TWizardIniStore store(ini);
            store.WriteString("Answers", "name", QString::fromUtf8(c.fValue));
            before = store.ReadSectionValues("Answers");
            store.UpdateFile();
        }
        TWizardIniStore again(ini);
        // The section as the store held it in memory after the write must equal what a fresh store
        // reads from the saved file, so any change in decoding shows up; the value must also read
        // back exactly as given.
        EXPECT_EQ(again.ReadSectionValues("Answers"), before);
        EXPECT_EQ(ValueOfName(again.ReadSectionValues("Answers"), "name"), QString::fromUtf8(c.fValue));
    }
}
