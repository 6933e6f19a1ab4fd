// Data entry without a window: the generated question forms character for
// character, global and page entry in overlay and direct mode, and the
// answers and history files.

#include "RoadTestSupport.h"
#include "model/TextLines.h"
#include "util/FileUtils.h"
#include "util/InkvaleError.h"
#include "workflow/road/DataEntry.h"
#include "workflow/road/ScriptGenerator.h"

#include <gtest/gtest.h>

#include <QDir>

namespace {

// The lines are joined with CR LF and nothing follows the last one, so every expected script ends
// with "*END" and no line break.
QString Crlf(const QStringList &mLines) {
    return mLines.join(QStringLiteral("\r\n"));
}

} // namespace

TEST(ScriptGenerator, WritesTheFormsCharacterForCharacter) {
    struct TCase {
        const char *fWhat;
        int fLineBreak;
        int fFirstPage;
        QList<TEntryField> fFields;
        QString fExpected;
    };
    // Answers fill Value= lines by field name. The CR LF inside the Notes answer comes out as `nl`
    // in the memo's Value line. The e-mail answer still reaches its field after the control is
    // renamed Field_2.
    TNameValueList answers;
    answers.SetLines({"First_Name=Ada", "cb1=1", "Notes=line1\r\nline2", "e-mail=a@b.c"});
    TNameValueList history;
    // The spaces around "Paris`nl`Rome" are gone from the Selections line the first case expects.
    history.SetLines({"City= Paris`nl`Rome "});
    const TCase cases[] = {
        {"a break first names the page, a later line break repeats its caption; two check boxes are one line; "
         "a name is asked once; selections and values on one line",
         3,
         0,
         {{otBreak, "Owner_Info", "", "", 0},
          {otText, "First_Name", "", "", 0},
          {otText, "first_name", "", "", 0},
          {otCheckBox, "cb1", "", "", 2},
          {otCheckBox, "cb2", "", "", 0},
          {otText, "Color", "", " red^green^blue ", 0},
          {otSignature, "Sig", "", "", 0},
          {otLabel, "Note_here", "", "", 0},
          {otHistory, "City", "", "", 0},
          {otMemo, "Notes", "", "", 0}},
         Crlf({"*FORM",
               "  Name=Text Entry 0",
               "  Caption=Owner Info",
               "  Required=0",
               "*EDIT",
               "  Name=First_Name",
               "  Caption=First Name",
               "  Value=Ada",
               "  Required=0",
               "*CHECK",
               "  Name=cb1",
               "  Caption=cb1",
               "  Value=1",
               "  Group=2",
               "  Span=1",
               "  Required=0",
               "*CHECK",
               "  Name=cb2",
               "  Caption=cb2",
               "  Value=",
               "  Group=0",
               "  Span=1",
               "  Required=0",
               "*COMBO",
               "  Name=Color",
               "  Caption=Color",
               "  Value=",
               "  Editable=1",
               "  Selections=red`nl`green`nl`blue",
               "  Required=0",
               "*FORM",
               "  Name=Text Entry 1",
               "  Caption=Owner Info",
               "  Required=0",
               "*LABEL",
               "  Caption=Note here",
               "*COMBO",
               "  Name=City",
               "  Caption=City  (Alt+Down for History)",
               "  Value=",
               "  Editable=1",
               "  Sorted=1",
               "  Selections=Paris`nl`Rome",
               "  Required=0",
               "*MEMO",
               "  Name=Notes",
               "  Caption=Notes",
               "  Value=line1`nl`line2",
               "  Required=0",
               "*END"})},
        {"a page's form starts at page 1 with the default caption; a break after fields starts a new page; "
         "names that cannot be control names get stand-ins no field is called",
         25,
         1,
         {{otText, "e-mail", "", "", 0},
          {otText, "Zoë", "", "", 0},
          {otBreak, "brk", "Second part", "", 0},
          {otCheckBox, "1st", "", "", 4},
          {otText, "Field_1", "", "", 0}},
         Crlf({"*FORM",
               "  Name=Text Entry 1",
               "  Caption=Please fill out all the necessary information",
               "  Required=0",
               "*EDIT",
               "  Name=Field_2",
               "  Caption=e-mail",
               "  Value=a@b.c",
               "  Required=0",
               "*EDIT",
               "  Name=Field_3",
               "  Caption=Zoë",
               "  Value=",
               "  Required=0",
               "*FORM",
               "  Name=Text Entry 2",
               "  Caption=Second part",
               "  Required=0",
               "*CHECK",
               "  Name=Field_4",
               "  Caption=1st",
               "  Value=",
               "  Group=4",
               "  Span=1",
               "  Required=0",
               "*EDIT",
               "  Name=Field_1",
               "  Caption=Field 1",
               "  Value=",
               "  Required=0",
               "*END"})},
        {"a label's display text registers its name: a field of that name is not asked; no fields: only *END",
         25,
         0,
         {{otLabel, "Phone", "", "", 0}, {otText, "phone", "", "", 0}},
         Crlf({"*FORM", "  Name=Text Entry 0", "  Caption=Please fill out all the necessary information",
               "  Required=0", "*LABEL", "  Caption=Phone", "*END"})},
    };
    // Each case gets a new generator and a new TNamesUsed, so names from one case never hide
    // fields in the next.
    for (const TCase &c : cases) {
        TScriptGenerator gen(answers, history, c.fLineBreak, c.fFirstPage);
        TNamesUsed names;
        const QString script = gen.Generate(c.fFields, names);
        EXPECT_EQ(script, c.fExpected) << c.fWhat << "\n" << script.toStdString();
    }
    // With no fields the script is only "*END", with no *FORM. In the second Generate no field is
    // called Field_1, so numbering starts at 1. ControlName then finds the names given to fields
    // without regard to case ("E-MAIL" → Field_1), and returns usable names unchanged.
    TScriptGenerator gen(answers, history, 25, 0);
    TNamesUsed names;
    EXPECT_EQ(gen.Generate({}, names), "*END");
    gen.Generate({{otText, "e-mail", "", "", 0}, {otText, "Zoë", "", "", 0}}, names);
    EXPECT_EQ(gen.ControlName("E-MAIL"), "Field_1");
    EXPECT_EQ(gen.ControlName("Zoë"), "Field_2");
    EXPECT_EQ(gen.ControlName("Plain"), "Plain");
}

// The 26th counted line opens a new page with the same caption; two check
// boxes count as one line, so 50 of them fill exactly 25 lines.
TEST(ScriptGenerator, TwentySixthLineOpensANewPage) {
    TNameValueList none;
    // With a break every 25 lines: 25 text fields fit one page and 26 need two. Check boxes pair
    // up, so 50 fill 25 lines and the 51st makes a 26th.
    for (const auto &[kind, count, pages] :
         {std::tuple{otText, 25, 1}, {otText, 26, 2}, {otCheckBox, 50, 1}, {otCheckBox, 51, 2}}) {
        QList<TEntryField> fields;
        for (int i = 0; i < count; ++i)
            fields << TEntryField{kind, QStringLiteral("f%1").arg(i), {}, {}, 0};
        TScriptGenerator gen(none, none, 25, 0);
        TNamesUsed names;
        // Each page opens with one *FORM header, so counting them counts pages.
        EXPECT_EQ(gen.Generate(fields, names).count(QStringLiteral("*FORM")), pages) << int(kind) << " " << count;
    }
}

namespace {

// Two pages; global fields and their places on page 1.
struct TEntryFixture : TRoadFixture {
    // Base classes are built before members, so the fixture's document, window, ui and settings
    // already exist when fEntry takes them.
    TDataEntry fEntry{fDoc, fWindow, fUi, fSettings};
    // These rectangles both place the page-1 fields and mark where DarkPixels looks for drawn
    // text.
    const TFloatRect fNameRect{0.1, 0.1, 2.5, 0.6};
    const TFloatRect fPetsRect{0.1, 1.0, 0.5, 1.4};

    // Fields added under 0 form the global list. Those added under 1 are placed on page 1 at the
    // given rectangles. The two starting answers show which values a form prefills and which a
    // write-back keeps.
    TEntryFixture() : TRoadFixture(2) {
        AddField(0, otText, "Tenant_Name");
        AddField(0, otCheckBox, "Pets");
        AddField(0, otHistory, "City");
        AddField(0, otText, "e-mail");
        AddField(0, otSignature, "Sig");
        AddField(1, otText, "Tenant_Name", fNameRect);
        AddField(1, otCheckBox, "Pets", fPetsRect);
        AddField(1, otText, "Other", {0.1, 2.0, 2.5, 2.5});
        fDoc.fAnswerList.SetLines({"Other=old", "Tenant_Name=Bob"});
        // SaveHistory names the history file after the map's base name and writes it into the
        // map-file folder, which is created here.
        fDoc.fMapFileName = fDir.File("maps/Lease.smp");
        QDir().mkpath(fSettings.fMapFileFolder);
    }
    // Answers are matched by caption, and "Tenant Name" is the caption made from Tenant_Name.
    void AnswerGlobal() {
        fUi.fWizardAnswers.push_back(AnswerByCaption(
            {{"Tenant Name", "Ada Lovelace"}, {"Pets", "1"}, {"City", "Rome"}, {"e-mail", "ada@example.org"}}));
    }
};

} // namespace

TEST(DataEntry, GlobalEntryInOverlayModeWritesBackTheAskedFieldsAndShowsThem) {
    TEntryFixture f;
    // Cancel: nothing changes.
    EXPECT_FALSE(f.fEntry.ExecuteProcess(seGobalEntry, 0));
    EXPECT_EQ(f.fDoc.fAnswerList.Lines(), QStringList({"Other=old", "Tenant_Name=Bob"}));
    ASSERT_EQ(f.fUi.fWizards.size(), 1);
    EXPECT_EQ(f.fUi.fWizards[0].fCaption, "Inkvale Text Entry Global");
    EXPECT_EQ(f.fUi.fWizards[0].fHeight, 746);
    // Value=Bob shows the form is prefilled from the current answers.
    EXPECT_TRUE(f.fUi.fWizards[0].fScript.contains("  Value=Bob"));

    f.AnswerGlobal();
    ASSERT_TRUE(f.fEntry.ExecuteProcess(seGobalEntry, 0));
    // "Other" is not on the global form: the answer given elsewhere stays.
    EXPECT_EQ(f.fDoc.fAnswerList.Lines(),
              QStringList({"Other=old", "Tenant_Name=Ada Lovelace", "Pets=1", "City=Rome", "e-mail=ada@example.org"}));
    // The entered city leads the history list.
    EXPECT_EQ(f.fDoc.fHistoryList.Lines(), QStringList({"City=Rome`nl`Paris"}));
    EXPECT_EQ(f.fWindow.ShownPage(), 0);
    // ObjectTexts follows the page-1 objects Tenant_Name, Pets and Other. The ticked check box
    // shows as "X", and Other keeps "old".
    EXPECT_EQ(f.ObjectTexts(), QStringList({"Ada Lovelace", "X", "old"}));
    EXPECT_EQ(f.DarkPixels(0, f.fNameRect), 0) << "overlay mode leaves the pages alone";
    // Every wait indicator shown during the process was hidden again.
    EXPECT_EQ(f.fUi.fWaitShown, f.fUi.fWaitHidden);
    EXPECT_FALSE(f.fDoc.fProcessingDataEntry);

    // The history file goes to the map folder under the map's name.
    f.fEntry.SaveHistory();
    EXPECT_EQ(ReadTextLines(f.fDir.File("Map/Lease.hst")), QStringList({"City=Rome`nl`Paris"}));
}

TEST(DataEntry, GlobalEntryInDirectModeBurnsTheValuesIntoThePages) {
    TEntryFixture f;
    f.fDoc.fDirectMode = true;
    // Objects stay hidden in direct mode. The values are drawn into the page image itself, so the
    // dark-pixel counts only set lower bounds.
    f.fDoc.fPageView.SetAllObjectsHidden(true);
    f.AnswerGlobal();
    ASSERT_TRUE(f.fEntry.ExecuteProcess(seGobalEntry, 0));
    EXPECT_GT(f.DarkPixels(0, f.fNameRect), 50);
    EXPECT_GT(f.DarkPixels(0, f.fPetsRect), 20) << "the X of the check box";
    EXPECT_TRUE(f.fDoc.fPageView.AllObjectsHidden());
    EXPECT_EQ(f.fDoc.fAnswerList.Value("Tenant_Name"), "Ada Lovelace");
    EXPECT_EQ(f.fDoc.fAnswerList.Value("Other"), "old") << "a name the form did not ask keeps its answer";
    EXPECT_EQ(f.fUi.fWaitShown, f.fUi.fWaitHidden);
}

// A label and a signature are not data fields. The process succeeds without showing any form.
TEST(DataEntry, GlobalEntryWithoutDataFieldsAsksNothing) {
    TRoadFixture f;
    f.AddField(0, otLabel, "Hello");
    f.AddField(0, otSignature, "Sig");
    TDataEntry entry(f.fDoc, f.fWindow, f.fUi, f.fSettings);
    EXPECT_TRUE(entry.ExecuteProcess(seGobalEntry, 0));
    EXPECT_TRUE(f.fUi.fWizards.isEmpty());
}

TEST(DataEntry, PageEntrySkipsLinkTargetsAndWritesBackInBothModes) {
    for (bool direct : {false, true}) {
        TEntryFixture f;
        f.fDoc.fDirectMode = direct;
        // The signature's link names Date as its target. The Date field is expected to be left off
        // the page form.
        f.AddField(1, otSignature, "Sig", {2.6, 0.1, 3.9, 0.6}).fLink = "date";
        f.AddField(1, otText, "Date", {2.6, 1.0, 3.9, 1.4});
        f.fWindow.SetUserMode(umSign);
        f.fUi.fWizardAnswers.push_back(AnswerByCaption({{"Tenant Name", "Ada"}, {"Other", "new"}}));
        ASSERT_TRUE(f.fEntry.ExecuteProcess(sePageEntry, 1)) << direct;
        ASSERT_FALSE(f.fUi.fWizards.isEmpty());
        const TWizardRequest &form = f.fUi.fWizards.last();
        EXPECT_EQ(form.fCaption, "Inkvale Text Entry - Page 1");
        EXPECT_TRUE(form.fScript.contains("  Name=Text Entry 1"));
        EXPECT_FALSE(form.fScript.contains("  Name=Date")) << "a link target is stamped, never asked";
        EXPECT_EQ(f.fDoc.fAnswerList.Value("Tenant_Name"), "Ada");
        EXPECT_EQ(f.fDoc.fAnswerList.Value("Other"), "new");
        // Pets is on the page form but gets no answer, so its value is written back empty.
        EXPECT_EQ(f.fDoc.fAnswerList.Value("Pets"), "");
        if (direct) {
            EXPECT_GT(f.DarkPixels(0, f.fNameRect), 30);
            EXPECT_TRUE(f.fDoc.fPageView.AllObjectsHidden());
        } else {
            EXPECT_EQ(f.DarkPixels(0, f.fNameRect), 0);
            EXPECT_EQ(f.ObjectTexts().mid(0, 3), QStringList({"Ada", "", "new"}));
        }
    }
    // No page, or page 0: nothing is asked.
    TEntryFixture f;
    EXPECT_TRUE(f.fEntry.ExecuteProcess(sePageEntry, 0));
    EXPECT_TRUE(f.fUi.fWizards.isEmpty());
}

// Page entry on a page with a history field: the form offers its history, the
// answer and the history list take what was entered, in both modes.
TEST(DataEntry, PageEntryOfAHistoryFieldOffersItsHistoryAndKeepsTheEntry) {
    for (bool direct : {false, true}) {
        SCOPED_TRACE(direct ? "direct" : "overlay");
        TEntryFixture f;
        f.fDoc.fDirectMode = direct;
        const TFloatRect cityRect{0.1, 2.6, 2.5, 2.95};
        f.AddField(1, otHistory, "City", cityRect);
        // The history value carries outer spaces, which the Selections line is expected to drop.
        f.fDoc.fHistoryList.SetLines({"City= Oslo`nl`Bergen "});
        f.fWindow.SetUserMode(umSign);
        f.fUi.fWizardAnswers.push_back(AnswerByCaption({{"City", "Rome"}}));
        ASSERT_TRUE(f.fEntry.ExecuteProcess(sePageEntry, 1));
        ASSERT_EQ(f.fUi.fWizards.size(), 1);
        const QStringList script = f.fUi.fWizards[0].fScript;
        const qsizetype at = script.indexOf("  Name=City");
        ASSERT_GE(at, 1);
        // The script is a list of lines, so the eight lines from *COMBO on form the whole combo
        // block.
        EXPECT_EQ(script.mid(at - 1, 8), QStringList({"*COMBO", "  Name=City", "  Caption=City  (Alt+Down for History)",
                                                      "  Value=", "  Editable=1", "  Sorted=1",
                                                      "  Selections=Oslo`nl`Bergen", "  Required=0"}));
        EXPECT_EQ(f.fDoc.fAnswerList.Value("City"), "Rome");
        EXPECT_EQ(f.fDoc.fHistoryList.Lines(), QStringList({"City=Rome`nl`Paris"}));
        if (direct) {
            EXPECT_GT(f.DarkPixels(0, cityRect), 30) << "drawn into the page";
        } else {
            // Three objects come from the fixture's page-1 fields and the fourth is City.
            ASSERT_EQ(f.ObjectTexts().size(), 4);
            EXPECT_EQ(f.ObjectTexts()[3], "Rome");
        }
    }
}

// Answers keep their field names even where the form used stand-ins; a value
// outside the code page makes the file UTF-8 with a byte-order mark, which
// reads back; plain files stay in the code page.
TEST(DataEntry, AnswersFilesKeepFieldNamesAndEveryCharacter) {
    TEntryFixture f;
    // Saving with an empty answer list throws, and its message is compared exactly.
    EXPECT_EQ(MessageOf([&] {
                  f.fDoc.fAnswerList.Clear();
                  f.fEntry.SaveAnswers(f.fDir.File("a.ans"));
              }),
              "No answers found!");
    // Only these two answers are given, after the list was cleared, so the saved file holds just
    // these two lines.
    f.fUi.fWizardAnswers.push_back(AnswerByCaption({{"e-mail", "łukasz@example.org"}, {"Tenant Name", "Zoë"}}));
    ASSERT_TRUE(f.fEntry.ExecuteProcess(seGobalEntry, 0));
    f.fEntry.SaveAnswers(f.fDir.File("a.ans"));
    const QByteArray bytes = ReadBytes(f.fDir.File("a.ans"));
    EXPECT_TRUE(bytes.startsWith("\xEF\xBB\xBF"));
    TNameValueList back;
    back.LoadFromFile(f.fDir.File("a.ans"), TNameValueList::TMarker::LineBreak);
    EXPECT_EQ(back.Lines(), QStringList({"Tenant_Name=Zoë", "e-mail=łukasz@example.org"}));

    // Zoë fits the code page, so the file is written in it, with no byte-order mark and with CR LF
    // after the line.
    back.SetLines({"Tenant_Name=Zoë"});
    back.SaveToFile(f.fDir.File("b.ans"));
    EXPECT_EQ(ReadBytes(f.fDir.File("b.ans")), QByteArray("Tenant_Name=Zo\xEB\r\n"));
}
