// The global questions of the map editor: page 0 edited as a list with its
// own undo, kept in the map in the panel's order, asked about on the ways
// out, previewed without a save, and shared with page fields by name.

#include "RoadTestSupport.h"
#include "ScriptedUi.h"
#include "TestSupport.h"
#include "util/InkvaleError.h"
#include "workflow/sample/SampleForm.h"
#include "workflow/window/MainState.h"

#include <gtest/gtest.h>

#include <QJsonDocument>
#include <QJsonObject>

namespace {

constexpr int kDpi = 100;

// A two-page form in the editor without a map file yet, page 1 in view with
// the text field "Tenant".
struct TGlobalsFixture {
    TScratchDir fDir;
    TScriptedUi fUi;
    TMainState fState{fUi, fDir.Path(), fDir.File(QStringLiteral("cfg/Inkvale.INI"))};
    TGlobalQuestions &fGlobals = fState.fEditor.fGlobals;

    TGlobalsFixture() {
        for (int i = 0; i < 2; ++i) {
            QImage image(850, 1100, QImage::Format_Grayscale8);
            image.fill(255);
            fState.fDoc.fPages.Append(TPage(image, kDpi, kDpi));
        }
        fState.fDoc.fImageName = fDir.File(QStringLiteral("form.tif"));
        fState.DocumentLoaded();
        auto o = std::make_unique<TSignObject>();
        o->fPage = 1;
        o->fName = QStringLiteral("Tenant");
        o->fRect = {1, 1, 3, 1.5};
        fState.fDoc.fItemManager.ObjList().push_back(std::move(o));
        fState.SetUserMode(umEdit);
        fState.ShowPageAfresh(0);
        fState.fEditor.MarkSaved();
        fState.SetMapModified(false);
    }

    // Kind and name of every question, as "kind:name".
    QStringList Rows() const {
        QStringList rows;
        for (const TGlobalQuestion &q : fGlobals.Questions())
            rows << QuestionKindName(q.fKind) + u':' + q.fName;
        return rows;
    }
    QString Refusal(const std::function<void()> &mChange) const {
        try {
            mChange();
        } catch (const EInkvale &e) {
            return e.Message();
        }
        return QString();
    }
};

} // namespace

TEST(GlobalQuestions, EditsKeepPageZeroInTheListOrderWithOneUndoStepEach) {
    TGlobalsFixture f;
    f.fGlobals.Add(qkText, QStringLiteral("Client name"));
    f.fGlobals.Add(qkList, QStringLiteral("Title"), QStringLiteral(" Mr ^Mrs^^ Ms"));
    f.fGlobals.Add(qkCheckBox, QStringLiteral("Pets"));
    f.fGlobals.Add(qkBreak, QStringLiteral("Second part"));
    f.fGlobals.Add(qkMemo, QStringLiteral("Notes"), QString(), 1);
    EXPECT_EQ(f.Rows(),
              QStringList({"Text:Client_name", "Memo:Notes", "List:Title", "Check Box:Pets", "Break:Second_part"}));
    EXPECT_EQ(f.fGlobals.Questions()[2].fChoices, QStringLiteral("Mr^Mrs^Ms"));
    // Page 0 of the map is what the panel shows, first in the list as a read map has it.
    const auto &list = f.fState.fDoc.fItemManager.ObjList();
    ASSERT_EQ(list.size(), 6u);
    EXPECT_EQ(list[0]->fName, QStringLiteral("Client_name"));
    EXPECT_EQ(list[0]->fCaption, QStringLiteral("Client_name"));
    EXPECT_EQ(list[0]->fRect, (TFloatRect{-1, -1, -2, -2}));
    EXPECT_EQ(list[4]->fObjType, otBreak);
    EXPECT_EQ(list[5]->fName, QStringLiteral("Tenant"));

    f.fGlobals.SetGroup(3, 2);
    f.fGlobals.Move(3, -2); // Pets up two places
    f.fGlobals.SetKind(0, qkHistory);
    f.fGlobals.Rename(2, QStringLiteral("Remarks"));
    f.fGlobals.Remove(4);
    EXPECT_EQ(f.Rows(), QStringList({"History Text:Client_name", "Check Box:Pets", "Memo:Remarks", "List:Title"}));
    EXPECT_EQ(f.fGlobals.Questions()[1].fGroupID, 2);
    // A change to a kind without a group drops it; taking all choices away
    // makes a list a text question.
    f.fGlobals.SetKind(1, qkText);
    EXPECT_EQ(f.fGlobals.Questions()[1].fGroupID, 0);
    f.fGlobals.SetChoices(3, QStringLiteral(" ^ "));
    EXPECT_EQ(f.Rows().last(), QStringLiteral("Text:Title"));

    // Twelve changes, twelve steps back to nothing; and all the way forward.
    int steps = 0;
    while (f.fGlobals.Undo())
        ++steps;
    EXPECT_EQ(steps, 12);
    EXPECT_TRUE(f.fGlobals.Questions().isEmpty());
    EXPECT_EQ(f.fState.fDoc.fItemManager.ObjList().size(), 1u);
    while (f.fGlobals.Redo())
        --steps;
    EXPECT_EQ(steps, 0);
    EXPECT_EQ(f.Rows(), QStringList({"History Text:Client_name", "Text:Pets", "Memo:Remarks", "Text:Title"}));
    // A change that changes nothing is no step.
    f.fGlobals.Rename(2, QStringLiteral("Remarks"));
    f.fGlobals.Move(0, -1);
    f.fGlobals.Undo(); // takes back the last change made: the choices taken away
    EXPECT_EQ(f.Rows().last(), QStringLiteral("List:Title"));
}

TEST(GlobalQuestions, RefusalsSayWhyAndChangeNothing) {
    TGlobalsFixture f;
    f.fGlobals.Add(qkText, QStringLiteral("Client"));
    f.fGlobals.Add(qkCheckBox, QStringLiteral("Pets"));
    f.fGlobals.Add(qkLabel, QStringLiteral("About you"));
    const struct {
        std::function<void()> fChange;
        const char *fMessage;
    } cases[] = {
        {[&] { f.fGlobals.Rename(0, QStringLiteral("  ")); }, "A field needs a name."},
        {[&] { f.fGlobals.Rename(0, QStringLiteral("a=b")); },
         "The name \"a=b\" must not hold \"=\": the map file uses it as a separator."},
        {[&] { f.fGlobals.Add(qkMemo, QStringLiteral("client")); }, "There is already a global question \"Client\"."},
        {[&] { f.fGlobals.SetKind(2, qkText); }, ""}, // a label named like no question may become one
        {[&] { f.fGlobals.Add(qkLabel, QStringLiteral("Client")); }, ""}, // a caption may repeat a name
        {[&] { f.fGlobals.SetKind(3, qkMemo); }, "There is already a global question \"Client\"."},
        {[&] { f.fGlobals.Add(qkList, QStringLiteral("Title"), QStringLiteral(" ^ ")); }, "A list needs its choices."},
        {[&] { f.fGlobals.SetChoices(0, QStringLiteral("a,b")); },
         "The choices \"a,b\" must not hold \",\": the map file uses it as a separator."},
        {[&] { f.fGlobals.SetGroup(0, 1); }, "Only a check box has a group."},
        {[&] { f.fGlobals.SetGroup(1, -1); }, "A group is a number of 0 (none) or more."},
        {[&] { f.fGlobals.Remove(9); }, "There is no global question 10."},
    };
    for (const auto &c : cases) {
        const QStringList before = f.Rows();
        const QString message = f.Refusal(c.fChange);
        EXPECT_EQ(message, QString::fromUtf8(c.fMessage));
        if (!message.isEmpty()) {
            EXPECT_EQ(f.Rows(), before) << c.fMessage;
        }
    }
}

TEST(GlobalQuestions, ChangesMarkTheMapAndAreAskedAboutOnTheWayOut) {
    TGlobalsFixture f;
    EXPECT_FALSE(f.fState.fDoc.fMapModified);
    f.fGlobals.Add(qkText, QStringLiteral("Client"));
    EXPECT_TRUE(f.fState.fDoc.fMapModified);
    EXPECT_TRUE(f.fState.MapLabelRed());
    // Undone back to the saved state, the map is clean; redone, modified.
    f.fGlobals.Undo();
    EXPECT_FALSE(f.fState.fDoc.fMapModified);
    f.fGlobals.Redo();
    EXPECT_TRUE(f.fState.fDoc.fMapModified);

    // Closing asks; Cancel keeps the window and the question.
    f.fUi.fConfirmAnswers = {daCancel};
    EXPECT_FALSE(f.fState.FormCloseQuery());
    EXPECT_EQ(f.fUi.fAsked, QStringList{QStringLiteral("Save Changes? [cancel]")});
    EXPECT_EQ(f.fGlobals.Count(), 1);

    // Yes saves, with the page's fields; the map is clean then.
    const QString map = f.fDir.File(QStringLiteral("form.smp"));
    f.fUi.fConfirmAnswers = {daYes};
    f.fUi.fFileAnswers = {map};
    EXPECT_TRUE(f.fState.FormCloseQuery());
    EXPECT_FALSE(f.fState.fDoc.fMapModified);
    EXPECT_FALSE(f.fGlobals.IsModified());
    const QByteArray bytes = ReadBytes(map);
    EXPECT_TRUE(bytes.startsWith("[DPI]=100,"));
    EXPECT_EQ(bytes.mid(bytes.indexOf("\r\n") + 2).toStdString(),
              "[0]\r\nClient=1,,,,,,,,,0\r\n[1]\r\nTenant=1,1.00,1.00,2.00,0.50,0,,,,0\r\n");
    // Opening another map forgets the questions' history.
    EXPECT_TRUE(f.fGlobals.CanUndo());
    f.fUi.fFileAnswers = {map};
    ASSERT_TRUE(f.fState.Execute(cmOpenMapFile));
    EXPECT_FALSE(f.fGlobals.CanUndo());
    EXPECT_EQ(f.Rows(), QStringList{"Text:Client"});
}

TEST(GlobalQuestions, AMapAsTheProgramWritesItSavesByteForByteAndInThePanelsOrder) {
    TGlobalsFixture f;
    const QString map = f.fDir.File(QStringLiteral("lease.smp"));
    const QByteArray written = "[DPI]=100,10,Tahoma\r\n[0]\r\nTitle=1,,,,,,,,Mr^Mrs^Ms,0\r\nApplicant=4\r\n"
                               "Pets=2,,,,,,,,,3\r\nNotes=5,,,,,,,,,0\r\nLast_visit=6,,,,,,,,,0\r\n"
                               "[1]\r\nTenant=1,1.00,1.00,2.00,0.50,0,,,,0\r\n[2]\r\n";
    WriteBytes(map, written);
    f.fUi.fFileAnswers = {map};
    ASSERT_TRUE(f.fState.Execute(cmOpenMapFile));
    EXPECT_EQ(f.Rows(), QStringList({"List:Title", "Break:Applicant", "Check Box:Pets", "Memo:Notes",
                                     "History Text:Last_visit"}));
    EXPECT_EQ(f.fGlobals.Questions()[2].fGroupID, 3);
    EXPECT_FALSE(f.fState.fDoc.fMapModified);

    const QString again = f.fDir.File(QStringLiteral("again.smp"));
    f.fState.fEditorCommands.SaveMapFile(again);
    EXPECT_EQ(ReadBytes(again), written);

    // Moved in the panel, saved, read back: the file has the panel's order.
    f.fGlobals.Move(4, -4);
    f.fState.fEditorCommands.SaveMapFile(again);
    TSignDocument check;
    check.fPageView.SetPage(f.fState.fDoc.fPages.Page(0));
    check.fItemManager.LoadFile(again);
    QStringList names;
    for (const auto &o : check.fItemManager.ObjList())
        names << o->fName;
    EXPECT_EQ(names, QStringList({"Last_visit", "Title", "Applicant", "Pets", "Notes", "Tenant"}));
}

TEST(GlobalQuestions, UndoActsOnTheQuestionsWhileThePanelHasTheFocus) {
    TGlobalsFixture f;
    f.fState.ShowGlobalQuestions();
    f.fGlobals.Add(qkText, QStringLiteral("Client"));
    // A field moved on the page: the page's own undo step.
    f.fState.fEditor.Press({150, 120}, Qt::NoModifier);
    f.fState.fEditor.Move({250, 120});
    f.fState.fEditor.Release({250, 120});
    const QRect moved = f.fState.fDoc.fPageView.Obj(f.fState.fDoc.fPageView.FindObjByName("Tenant", true)).Rect();

    f.fState.SetGlobalsFocused(true);
    ASSERT_TRUE(f.fState.Execute(cmUndo));
    EXPECT_EQ(f.fGlobals.Count(), 0);
    EXPECT_EQ(f.fState.fDoc.fPageView.Obj(f.fState.fDoc.fPageView.FindObjByName("Tenant", true)).Rect(), moved);
    // Nothing more to undo in the panel, whatever the page holds.
    EXPECT_FALSE(f.fState.CommandEnabled(cmUndo));
    ASSERT_TRUE(f.fState.Execute(cmRedo));
    EXPECT_EQ(f.fGlobals.Count(), 1);

    f.fState.SetGlobalsFocused(false);
    ASSERT_TRUE(f.fState.Execute(cmUndo));
    EXPECT_EQ(f.fGlobals.Count(), 1);
    EXPECT_NE(f.fState.fDoc.fPageView.Obj(f.fState.fDoc.fPageView.FindObjByName("Tenant", true)).Rect(), moved);
    // A closed panel holds no focus.
    f.fState.SetGlobalsFocused(true);
    f.fState.HideGlobalQuestions();
    EXPECT_FALSE(f.fState.GlobalsFocused());
}

TEST(GlobalQuestions, PreviewRunsTheQuestionsInWorkWithoutASave) {
    TGlobalsFixture f;
    f.fUi.fInputAnswers = {QStringLiteral("Mr^Mrs")};
    ASSERT_EQ(f.fState.fEditorCommands.AddGlobalQuestion(qkList), 0);
    f.fGlobals.Rename(0, QStringLiteral("Title"));
    f.fState.fEditorCommands.AddGlobalQuestion(qkCheckBox);
    f.fState.fEditorCommands.AddGlobalQuestion(qkBreak);
    f.fState.fEditorCommands.AddGlobalQuestion(qkMemo);
    EXPECT_EQ(f.Rows(), QStringList({"List:Title", "Check Box:Question1", "Break:Break1", "Memo:Question2"}));
    ASSERT_TRUE(f.fState.fDoc.fMapFileName.isEmpty());
    EXPECT_EQ(f.fState.MapLabel(), QStringLiteral("(new map)"));
    EXPECT_TRUE(f.fState.MapLabelRed());

    f.fUi.fAsked.clear();
    f.fUi.fWizardAnswers.push_back(AnswerByCaption({{"Title", "Mrs"}}));
    ASSERT_TRUE(f.fState.Execute(cmPreviewGlobalEntry));
    EXPECT_TRUE(f.fUi.fAsked.isEmpty());
    EXPECT_TRUE(f.fUi.fErrors.isEmpty());
    ASSERT_EQ(f.fUi.fWizards.size(), 1);
    const QString script = f.fUi.fWizards[0].fScript.join(u'\n');
    // The form asks what the panel shows, in its order, the break starting a page.
    const qsizetype title = script.indexOf(QStringLiteral("Caption=Title"));
    const qsizetype check = script.indexOf(QStringLiteral("Caption=Question1"));
    const qsizetype brk = script.indexOf(QStringLiteral("Caption=Break1"));
    const qsizetype memo = script.indexOf(QStringLiteral("*MEMO"));
    EXPECT_TRUE(title >= 0 && title < check && check < brk && brk < memo) << script.toStdString();
    EXPECT_TRUE(script.contains(QStringLiteral("Selections=Mr`nl`Mrs")));

    ASSERT_TRUE(f.fState.Execute(cmExitPreviewMode));
    EXPECT_EQ(f.Rows().size(), 4);
    EXPECT_TRUE(f.fState.fDoc.fMapModified);
    EXPECT_TRUE(f.fGlobals.CanUndo());
    // A list the person gives no choices for is not added.
    f.fUi.fInputAnswers = {QString()};
    EXPECT_EQ(f.fState.fEditorCommands.AddGlobalQuestion(qkList), -1);
    f.fUi.fInputAnswers = {QString()};
    f.fState.fEditorCommands.SetGlobalQuestionKind(3, qkList);
    EXPECT_EQ(f.Rows().last(), QStringLiteral("Memo:Question2"));
}

TEST(GlobalQuestions, PageFieldsOfAQuestionsNameShareItsAnswer) {
    TGlobalsFixture f;
    f.fGlobals.Add(qkText, QStringLiteral("tenant"));
    f.fGlobals.Add(qkLabel, QStringLiteral("Tenant"));
    f.fGlobals.Add(qkText, QStringLiteral("Unit"));
    auto o = std::make_unique<TSignObject>();
    o->fPage = 2;
    o->fName = QStringLiteral("TENANT");
    o->fRect = {1, 1, 3, 1.5};
    f.fState.fDoc.fItemManager.ObjList().push_back(std::move(o));
    // Page 1 is in view: its field counts from the view, not the stored list.
    EXPECT_EQ(f.fGlobals.SharedWith(0, 0), QStringList({"page 1", "page 2"}));
    EXPECT_TRUE(f.fGlobals.SharedWith(1, 0).isEmpty()); // a label asks nothing
    EXPECT_TRUE(f.fGlobals.SharedWith(2, 0).isEmpty());
    f.fState.fDoc.fPageView.ChangeObj(f.fState.fDoc.fPageView.FindObjByName("Tenant", true),
                                      [](TVectObject &mObj) { mObj.fName = "Unit"; });
    EXPECT_EQ(f.fGlobals.SharedWith(0, 0), QStringList({"page 2"}));
    EXPECT_EQ(f.fGlobals.SharedWith(2, 0), QStringList({"page 1"}));
    // The names the page fields are offered: the questions, not the label.
    EXPECT_EQ(f.fGlobals.Names(), QStringList({"tenant", "Unit"}));
}

// What the panel made is what preparing asks: the map saved from the panel,
// prepared with typed answers, carries them in its package.
TEST(GlobalQuestions, APreparedFormCarriesTheAnswersOfThePanelsQuestions) {
    TGlobalsFixture f;
    f.fUi.fInputAnswers = {QStringLiteral("Mr^Mrs")};
    ASSERT_EQ(f.fState.fEditorCommands.AddGlobalQuestion(qkList), 0);
    f.fGlobals.Rename(0, QStringLiteral("Title"));
    f.fGlobals.Add(qkCheckBox, QStringLiteral("Pets"));
    f.fGlobals.Add(qkBreak, QStringLiteral("More"));
    f.fGlobals.Add(qkMemo, QStringLiteral("Notes"));
    const QString map = f.fDir.File(QStringLiteral("Form.smp"));
    f.fState.fEditorCommands.SaveMapFile(map);

    QImage page(850, 1100, QImage::Format_Mono);
    page.fill(1);
    page.setDotsPerMeterX(3937);
    page.setDotsPerMeterY(3937);
    const QString doc = f.fDir.File(QStringLiteral("Form 7.tif"));
    WriteMultiPageTiff(doc, {page, page});
    WriteBytes(f.fDir.File(QStringLiteral("typed.ans")), "Title=Mrs\r\nPets=1\r\nNotes=No smoking`nl`No pets\r\n");
    const QString out = f.fDir.File(QStringLiteral("Form 7.stif"));
    const TToolResult prepared =
        RunTool({"prepare", doc, out, "--map", map, "--answers", f.fDir.File(QStringLiteral("typed.ans"))});
    ASSERT_EQ(prepared.exitCode, 0) << prepared.err.constData();
    const TToolResult info = RunTool({"package-info", out});
    ASSERT_EQ(info.exitCode, 0) << info.err.constData();
    const QJsonObject answers = QJsonDocument::fromJson(info.out).object()["answers"].toObject();
    EXPECT_EQ(answers["Title"].toString(), QStringLiteral("Mrs")) << info.out.constData();
    EXPECT_EQ(answers["Pets"].toString(), QStringLiteral("1")) << info.out.constData();
    EXPECT_TRUE(answers["Notes"].toString().startsWith(QStringLiteral("No smoking"))) << info.out.constData();
}
