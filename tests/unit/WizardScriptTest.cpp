// The wizard script language: kinds, keys, multi-line values, defaults and
// writing kind lines back.
#include "wizard/NameValueLines.h"
#include "wizard/WizObject.h"

#include <gtest/gtest.h>

namespace {

// TParsed sets the defaults before ObjectsFromCodes reads the lines, so they are in place during
// parsing. A failed parse is a non-fatal EXPECT, so the test goes on and its Count checks still
// report.
struct TParsed {
    TWizardObjContainer container;
    explicit TParsed(const QString &mScript, const QStringList *mDefaults = nullptr) {
        container.SetDefaultValues(mDefaults);
        const QStringList lines = SplitScriptLines(mScript);
        EXPECT_TRUE(container.ObjectsFromCodes(&lines));
    }
    // Object(i) is dereferenced unchecked, so tests ASSERT on Count before indexing wherever the
    // object count is in doubt.
    TWizObject &operator[](int i) { return *container.Object(i); }
};

} // namespace

// Each kind line is parsed alone with one Name line. The kind word matches in any case with
// surrounding blanks ignored, and SKIPTO yields the same woCond as COND.
TEST(WizScript, KindWordsInAnyCaseAndAliases) {
    struct {
        const char *line;
        TWizObjType type;
    } cases[] = {
        {"*Form", woForm},         {"*FORM", woForm}, {"*form", woForm},   {"*  edit  ", woEdit},
        {"*BUTT", woButt},         {"*cond", woCond}, {"*SkipTo", woCond}, {"*enlist", woEnList},
        {"*Password", woPassword}, {"*END", woEnd},   {"*frame", woFrame},
    };
    // An ASSERT inside the loop ends the test at the first line that does not give exactly one
    // object, and the streamed line names that case.
    for (const auto &c : cases) {
        TParsed p(QString::fromLatin1(c.line) + "\nName=x\n");
        ASSERT_EQ(p.container.Count(), 1) << c.line;
        EXPECT_EQ(p[0].ObjType, c.type) << c.line;
    }
}

TEST(WizScript, CommentOnlyAndKindlessScriptsAreOneForm) {
    TParsed comments("' just a comment\n\n   \n' another\n");
    ASSERT_EQ(comments.container.Count(), 1);
    EXPECT_EQ(comments[0].ObjType, woForm);
    EXPECT_EQ(comments[0].ObjName, "");

    TParsed kindless("Name=first\nCaption=Hello\n");
    ASSERT_EQ(kindless.container.Count(), 1);
    EXPECT_EQ(kindless[0].ObjType, woForm);
    EXPECT_EQ(kindless[0].ObjCaption, "Hello");

    // Lines before the first kind line belong to the first object.
    TParsed before("Name=early\n*EDIT\nCaption=c\n");
    ASSERT_EQ(before.container.Count(), 1);
    EXPECT_EQ(before[0].ObjType, woEdit);
    EXPECT_EQ(before[0].ObjName, "early");
}

// Each "`nl`" becomes CRLF. Numbered keys append to their base key in order, so Caption3 is
// dropped because Caption2 is absent, giving "part0part1". Value2's leading "`nl`" puts the break
// between v2 and v3.
TEST(WizScript, MultiLineValuesAndContinuationKeys) {
    TParsed p("*LABEL\nName=a\nCaption=one`nl`two\n"
              "*LABEL\nName=b\nCaption=part0\nCaption1=part1\nCaption3=part3\n"
              "*EDIT\nName=c\nDesc=d`nl`\nDesc1=more\nValue=v1\nValue1=v2\nValue2=`nl`v3\n");
    EXPECT_EQ(p[0].ObjCaption, "one\r\ntwo");
    EXPECT_EQ(p[1].ObjCaption, "part0part1");
    EXPECT_EQ(p[2].ObjDesc, "d\r\nmore");
    EXPECT_EQ(p[2].ObjValue, "v1v2\r\nv3");
}

TEST(WizScript, KeyRules) {
    // A blank before "=" hides the key; blanks after "=" stay; the first
    // occurrence of a key counts; a line without "=" is ignored.
    TParsed p("*EDIT\nName =ignored\nName=  spaced\nName=second\njunk line\nCaption=\n");
    EXPECT_EQ(p[0].ObjName, "  spaced");
    EXPECT_EQ(p[0].ObjCaption, "  spaced"); // empty Caption shows the name
    EXPECT_TRUE(p[0].ObjRequired);
}

// The lines under *BOGUS join the EDIT. Because the first Name wins, the EDIT is named "first",
// its own Name=second is ignored, and only two objects result.
TEST(WizScript, UnknownKindMergesIntoNextObject) {
    TParsed p("*FORM\nName=f\n*BOGUS\nName=first\n*EDIT\nName=second\n");
    ASSERT_EQ(p.container.Count(), 2);
    EXPECT_EQ(p[1].ObjType, woEdit);
    EXPECT_EQ(p[1].ObjName, "first");

    // A bare "*" drops the kind, so its lines also join the next object.
    TParsed bare("*\nName=x\n*CHECK\n");
    ASSERT_EQ(bare.container.Count(), 1);
    EXPECT_EQ(bare[0].ObjType, woCheck);
    EXPECT_EQ(bare[0].ObjName, "x");
}

// Default answers match object names in any case (EDTWIDTH against edtWidth), and their values get
// the same "`nl`" expansion. The SKIPTO named jump keeps Evaluate in ObjCaption and Goto in
// ObjValue despite its default. The object named other has no default and keeps its own value.
TEST(WizScript, DefaultAnswersReplaceValuesButNeverSkipTargets) {
    const QStringList defaults{"EDTWIDTH=2.5`nl`cm", "jump=elsewhere"};
    TParsed p("*EDIT\nName=edtWidth\nValue=1\n*SKIPTO\nName=jump\nEvaluate=a,b\nGoto=page2\n*EDIT\nName=other\n"
              "Value=x`nl`y\n",
              &defaults);
    EXPECT_EQ(p[0].ObjValue, "2.5\r\ncm");
    EXPECT_EQ(p[1].ObjType, woCond);
    EXPECT_EQ(p[1].ObjCaption, "a,b");
    EXPECT_EQ(p[1].ObjValue, "page2");
    EXPECT_EQ(p[2].ObjValue, "x\r\ny");
}

// Unreadable numbers (Context=x, Height=abc) give 0. "1, 2" fills only left and top, leaving -1
// for the rest. Focused=7 counts as set. A blank Dimension leaves Dimensions free to set all four
// sides. An unknown colour word gives kWizBtnFaceColor, while no Color line gives kWizNoColor.
TEST(WizScript, NumbersFlagsRectanglesAndColours) {
    TParsed p("*EDIT\nName=e\nDimension=1, 2\nPPI=120\nContext=x\nReadOnly=TRUE\nFocused=7\nRequired=0\n"
              "Length=8\nHeight=abc\nSpan=yes\nColor=clRed\n"
              "*EDIT\nName=f\nDimension= \nDimensions=5,6,7,8\nRequired=false\nColor=nonsense\n"
              "*EDIT\nName=g\n");
    EXPECT_EQ(p[0].ObjDim, (TWizRect{1, 2, -1, -1}));
    EXPECT_EQ(p[0].ObjPPI, 120);
    EXPECT_EQ(p[0].ObjHlpContext, 0);
    EXPECT_TRUE(p[0].ObjReadOnly);
    EXPECT_TRUE(p[0].ObjFocused);
    EXPECT_FALSE(p[0].ObjRequired);
    EXPECT_EQ(p[0].ObjLength, 8);
    EXPECT_EQ(p[0].ObjHeight, 0);
    EXPECT_FALSE(p[0].ObjSpan); // "yes" is no flag word: the default holds
    EXPECT_EQ(p[0].ObjColor, 0x0000FF);
    EXPECT_EQ(p[1].ObjDim, (TWizRect{5, 6, 7, 8}));
    EXPECT_FALSE(p[1].ObjRequired);
    EXPECT_EQ(p[1].ObjColor, kWizBtnFaceColor);
    EXPECT_EQ(p[2].ObjColor, kWizNoColor);
    EXPECT_EQ(p[2].ObjPPI, 0);
    EXPECT_EQ(p[2].ObjDim, TWizRect{});

    // WizReadNumberOne trims blanks but accepts only the integer 1. WizReadInt takes a leading
    // blank and a minus sign, and it returns the fallback for a 0x prefix or for 99999999999,
    // which exceeds 2147483647.
    EXPECT_EQ(WizReadColor("$FF00000F"), kWizBtnFaceColor);
    EXPECT_EQ(WizReadColor("255"), 255);
    EXPECT_TRUE(WizReadNumberOne(" 1 "));
    EXPECT_FALSE(WizReadNumberOne("1.0"));
    EXPECT_EQ(WizReadInt("0x10", -1), -1);
    EXPECT_EQ(WizReadInt(" -12", 0), -12);
    EXPECT_EQ(WizReadInt("99999999999", 3), 3);
}

// One rule for control names: the wizard window refuses what fails it and the
// question-form generator gives such fields a stand-in name.
TEST(WizScript, ControlNames) {
    // The empty string passes. The failures show that a leading digit, a hyphen, a space, a dot or
    // a non-ASCII letter each reject a name.
    for (const char *ok : {"", "edtName", "_x1", "A_9"})
        EXPECT_TRUE(IsControlName(QString::fromUtf8(ok))) << ok;
    for (const char *bad : {"1abc", "e-mail", "two words", "Łódź", "a.b"})
        EXPECT_FALSE(IsControlName(QString::fromUtf8(bad))) << bad;
}

TEST(WizScript, ResizeExampleParsesIntoOnePage) {
    TParsed p("*FORM\nName=page1\nCaption=Resize Objects\n"
              "Desc=Leave blank or -1 for the ones you don't want to change\nRequired=0\n"
              "*COMBO\nName=cmbType\nCaption=Object Type\nSelections=Signature`nl`Text`nl`CheckBox\nRequired=1\n"
              "*EDIT\nName=edtWidth\nRequired=0\n*EDIT\nName=edtHeight\nRequired=0\n");
    ASSERT_EQ(p.container.Count(), 4);
    EXPECT_EQ(p[1].ObjType, woCombo);
    EXPECT_TRUE(p[1].ObjRequired);
    EXPECT_FALSE(p[2].ObjRequired);
    EXPECT_FALSE(p[3].ObjRequired);
    // GetMultiLineProp is given its own line list here, so its result depends only on that list
    // and not on the parsed objects.
    EXPECT_EQ(p.container.GetMultiLineProp("Selections", {"Selections=Signature`nl`Text`nl`CheckBox"}, true),
              "Signature\r\nText\r\nCheckBox");
}

// With no OnCreateCodes handler, only kind lines are written, each ending in CRLF.
TEST(WizScript, ObjectsToCodesWritesKindWords) {
    TParsed p("*COMBO\nName=c\n*END\n");
    EXPECT_EQ(p.container.ObjectsToCodes(), "*COMBO\r\n*END\r\n");

    // The alias BUTT is written back as BUTTON. The handler's lines follow the kind line of their
    // object.
    TParsed alias("*BUTT\nName=b\n");
    alias.container.OnCreateCodes = [](TWizardObjContainer *, QStringList &lines, TWizObject *obj) {
        lines << "  Name=" + obj->ObjName;
    };
    EXPECT_EQ(alias.container.ObjectsToCodes(), "*BUTTON\r\n  Name=b\r\n");
}

// Inserting at index 0 shifts Alpha to p[1]. OnAddObject fires once per add. FindWizObjByName
// ignores case and returns nullptr when no name matches.
TEST(WizScript, ContainerFindsAddsAndDeletes) {
    TParsed p("*EDIT\nName=Alpha\n*EDIT\nName=beta\n");
    int added = 0;
    p.container.OnAddObject = [&](TWizardObjContainer *, TWizObject *) { ++added; };
    auto *first = new TWizObject;
    first->ObjName = "zero";
    p.container.AddWizObject(first, 0);
    EXPECT_EQ(added, 1);
    EXPECT_EQ(p.container.IndexOf(first), 0);
    EXPECT_EQ(p.container.FindWizObjByName("ALPHA"), &p[1]);
    EXPECT_EQ(p.container.FindWizObjByName("gamma"), nullptr);

    // FindWizObj needs both the attached control and a case-insensitive match between its
    // objectName and ObjName.
    QPointer<QObject> control = new QObject;
    control->setObjectName("BETA");
    p[2].AttachedCmp = control;
    EXPECT_EQ(p.container.FindWizObj(control), &p[2]);
    control->setObjectName("other");
    EXPECT_EQ(p.container.FindWizObj(control), nullptr); // the name must match too
    // Deleting the object also destroys its attached control, which the QPointer then reports as
    // null.
    p.container.DeleteWizObject(&p[2]);
    EXPECT_EQ(p.container.Count(), 2);
    EXPECT_TRUE(control.isNull());

    TWizObject stranger;
    p.container.DeleteWizObject(&stranger); // not in the list: nothing happens
    EXPECT_EQ(p.container.Count(), 2);
    EXPECT_FALSE(p.container.ObjectsFromCodes(nullptr));

    // Assign copies ObjName but leaves Visited false in the copy.
    TWizObject copy;
    p[1].Visited = true;
    copy.Assign(p[1]);
    EXPECT_EQ(copy.ObjName, "Alpha");
    EXPECT_FALSE(copy.Visited);
}
