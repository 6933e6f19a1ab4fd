// The properties panel and the editor's commands without a window: fill,
// markers, apply rules, links, refused names, Resize Objects, New Map and
// Update Map File.

#include "ScriptedUi.h"
#include "TestSupport.h"
#include "util/InkvaleError.h"
#include "workflow/window/MainState.h"

#include <gtest/gtest.h>

#include <QLocale>

#include <map>
#include <utility>

namespace {

// Pages are 850 x 1100 pixels at this resolution, so 8.5 x 11 inches, and one inch is 100 pixels:
// the inch rect {1, 1, 3, 1.5} shows as QRect(100, 100, 200, 50) in the tests.
constexpr int kDpi = 100;

// Gives a blank monochrome page with kDpi on both axes, so the fixture's inch coordinates map to
// pixels at 100 per inch.
TPage BlankPage() {
    QImage image(850, 1100, QImage::Format_Mono);
    image.fill(0);
    return TPage(image, kDpi, kDpi);
}

// Holds a default locale for one test.
class TLocaleScope {
public:
    // fOld is initialised from QLocale() before the body calls setDefault, so it holds the locale
    // that was current before. The destructor puts that locale back, so nested scopes each restore
    // what they found.
    explicit TLocaleScope(const QLocale &mLocale) : fOld(QLocale()) { QLocale::setDefault(mLocale); }
    ~TLocaleScope() { QLocale::setDefault(fOld); }

private:
    QLocale fOld;
};

// A two-page document in the editor; page 1 holds the text fields "first"
// at (1,1) 2 x 0.5 inches and "second" at (1,3) 1 x 0.25, and the signature
// "sig"; page 2 the text field "other".
struct TPanelFixture {
    TScratchDir fDir;
    TScriptedUi fUi;
    // fDir and fUi are declared above fState, so both exist when fState's initializer uses them.
    // fState keeps its settings file inside the scratch folder.
    TMainState fState{fUi, fDir.Path(), fDir.File(QStringLiteral("cfg/Inkvale.INI"))};
    // Declared after fState, so the C locale is set once fState is built and before the
    // constructor body fills the panel. That is why the tests expect "1.00" and not a comma form.
    // It is also destroyed before fState.
    TLocaleScope fLocale{QLocale::c()};

    // Appends two pages and calls DocumentLoaded. It then pushes the four fields into the item
    // manager's list. Only after that does it switch to edit mode and select page 0, whose objects
    // the tests reach through the page view. Fields use 1-based page numbers, so page 0 of the
    // view holds "first", "second" and "sig".
    TPanelFixture() {
        fState.fDoc.fPages.Append(BlankPage());
        fState.fDoc.fPages.Append(BlankPage());
        fState.DocumentLoaded();
        Add(1, "first", {1, 1, 3, 1.5});
        Add(1, "second", {1, 3, 2, 3.25});
        Add(1, "sig", {4, 8, 6, 8.5}, otSignature);
        Add(2, "other", {1, 1, 3, 1.5});
        fState.SetUserMode(umEdit);
        fState.SelectPage(0);
    }
    // mRect is Left, Top, Right, Bottom in inches. For example, {1, 3, 2, 3.25} gives a 1 x 0.25
    // inch field at (1, 3).
    void Add(int mPage, const char *mName, TFloatRect mRect, TSignObjType mType = otText) {
        auto o = std::make_unique<TSignObject>();
        o->fPage = mPage;
        o->fName = QString::fromLatin1(mName);
        o->fObjType = mType;
        o->fRect = mRect;
        fState.fDoc.fItemManager.ObjList().push_back(std::move(o));
    }
    TPropertiesPanel &Panel() { return fState.fPanel; }
    TVectorPage &View() { return fState.fDoc.fPageView; }
    // Resolves a name to the view's handle. Obj and Select both go through it, so a renamed field
    // must be found some other way, as the tests do with GetObjFromIndex.
    int Handle(const char *mName) { return View().FindObjByName(mName, true); }
    const TVectObject &Obj(const char *mName) { return View().Obj(Handle(mName)); }
    // Clears the view's selection and selects the named fields. It then emits SelectionChanged, as
    // the editor does, and the panel refills from the new selection.
    void Select(std::initializer_list<const char *> mNames) {
        View().UnSelAllObjects();
        for (const char *n : mNames)
            View().SelectObject(Handle(n));
        Q_EMIT fState.fEditor.SelectionChanged();
    }
};

} // namespace

// FormatInch rounds to two decimals and uses the default locale's decimal sign. For example,
// 100.126 gives "100.13", -0.333 gives "-0.33" and 0 gives "0.00".
TEST(PropertiesPanel, InchesShowTwoDecimalsInTheLocale) {
    const struct {
        double fInch;
        const char *fC, *fGerman;
    } cases[] = {{1.234, "1.23", "1,23"},    {8.5, "8.50", "8,50"},        {11.24, "11.24", "11,24"},
                 {10.75, "10.75", "10,75"},  {0.05, "0.05", "0,05"},       {0, "0.00", "0,00"},
                 {-0.333, "-0.33", "-0,33"}, {100.126, "100.13", "100,13"}};
    for (const auto &c : cases) {
        {
            TLocaleScope locale(QLocale::c());
            EXPECT_EQ(TPropertiesPanel::FormatInch(c.fInch), QLatin1String(c.fC));
        }
        TLocaleScope locale(QLocale(QLocale::German, QLocale::Germany));
        EXPECT_EQ(TPropertiesPanel::FormatInch(c.fInch), QLatin1String(c.fGerman));
    }
}

// Selecting one field fills its inch values: "first" at (1, 1) with 2 x 0.5. The link list holds
// only the page's text fields, so "sig" and page 2's "other" are absent.
TEST(PropertiesPanel, FillLeavesOnlyTheNameMarked) {
    TPanelFixture f;
    f.Select({"first"});
    TPropertiesPanel &p = f.Panel();
    EXPECT_EQ(p.EditText(peName), QStringLiteral("first"));
    EXPECT_EQ(p.EditText(peLeft), QStringLiteral("1.00"));
    EXPECT_EQ(p.EditText(peWidth), QStringLiteral("2.00"));
    EXPECT_EQ(p.EditText(peHeight), QStringLiteral("0.50"));
    EXPECT_EQ(p.LinkItems(), (QStringList{"first", "second"}));
    EXPECT_EQ(p.EditMarker(peName), kMarkerEdited);
    for (TPanelEdit e : {peLeft, peTop, peWidth, peHeight})
        EXPECT_EQ(p.EditMarker(e), kMarkerRest);
    EXPECT_EQ(p.PanelMarker(), kMarkerRest);
    // Enter without an edit applies nothing.
    const int undo = f.View().UndoCount();
    p.editNameKeyPress();
    EXPECT_EQ(f.View().UndoCount(), undo);
    EXPECT_FALSE(f.fState.fDoc.fMapModified);
}

// With two fields selected, a valid Left goes to both and the unparsable width "abc" is dropped,
// so each keeps its own width. The name goes only to the first selected field.
TEST(PropertiesPanel, TypedGeometryGoesToEverySelectedFieldTheNameToTheFirst) {
    TPanelFixture f;
    f.Select({"first", "second"});
    TPropertiesPanel &p = f.Panel();
    p.editNameChange(peName, QStringLiteral("  my  field "));
    p.editNameChange(peLeft, QStringLiteral("2"));
    p.editNameChange(peWidth, QStringLiteral("abc"));
    p.editNameExit();
    // The renamed field can no longer be found under "first", so it is reached by index.
    EXPECT_EQ(f.View().Obj(f.View().GetObjFromIndex(0)).Rect(), QRect(200, 100, 200, 50));
    EXPECT_EQ(f.Obj("second").Rect(), QRect(200, 300, 100, 25)); // widths kept
    const TVectObject &renamed = f.View().Obj(f.View().GetObjFromIndex(0));
    // The name is trimmed and each inner space becomes an underscore. "  my  field " gives the
    // name "my__field", while the text keeps "my  field".
    EXPECT_EQ(renamed.fName, "my__field");
    EXPECT_EQ(renamed.fText, QStringLiteral("my  field"));
    EXPECT_EQ(p.EditText(peName), QStringLiteral("my  field"));
    EXPECT_EQ(p.LinkItems(), (QStringList{"my__field", "second"}));
    EXPECT_EQ(p.PanelMarker(), kMarkerRest);
    EXPECT_TRUE(f.fState.fDoc.fMapModified);
    // One undo step takes the whole apply back.
    ASSERT_TRUE(f.fState.Execute(cmUndo));
    EXPECT_EQ(f.Obj("first").Rect(), QRect(100, 100, 200, 50));
    EXPECT_EQ(f.Obj("second").Rect(), QRect(100, 300, 100, 25));
    EXPECT_FALSE(f.fState.fDoc.fMapModified);
}

// The link list is emptied first. Applying only a new Left must still rebuild it and push one undo
// step. 1.5 inches at 100 DPI is 150 pixels.
TEST(PropertiesPanel, ChangingOnlyLeftStillRefreshesTheLinksAndStoresAnUndoStep) {
    TPanelFixture f;
    f.Select({"second"});
    TPropertiesPanel &p = f.Panel();
    p.RefreshLinkList(QString()); // as after a page switch
    p.editNameChange(peLeft, QStringLiteral("1.5"));
    const int undo = f.View().UndoCount();
    p.editNameKeyPress();
    EXPECT_EQ(f.Obj("second").fLeft, 150);
    EXPECT_EQ(f.View().UndoCount(), undo + 1);
    EXPECT_EQ(p.LinkIndex(), -1);
    EXPECT_EQ(p.LinkItems(), (QStringList{"first", "second"}));
}

// Index 0 of the link list is "first" itself. The panel throws EInkvale and the combo stays at -1.
// A valid link (index 1, "second") is only marked until editNameExit stores it in the field's user
// data.
TEST(PropertiesPanel, LinksTransparencyAndEmptyNames) {
    TPanelFixture f;
    f.Select({"sig"});
    TPropertiesPanel &p = f.Panel();
    // Its own name in any case is refused and not kept.
    f.Select({"first"});
    try {
        p.cmbxLinkChange(0 /* "first" */);
        ADD_FAILURE() << "linked to itself";
    } catch (const EInkvale &e) {
        EXPECT_EQ(e.Message(), QStringLiteral("Cannot link to itself"));
    }
    EXPECT_EQ(p.LinkIndex(), -1);

    f.Select({"sig"});
    p.cmbxLinkChange(1);
    EXPECT_EQ(p.LinkMarker(), kMarkerEdited);
    p.editNameExit();
    EXPECT_EQ(f.Obj("sig").fUserData->Link, QStringLiteral("second"));

    // Transparent applies at once.
    p.chbxTransparentClick(true);
    EXPECT_EQ(f.Obj("sig").fUserData->BrushStyle, bsClear);
    f.Select({"second"});
    f.Select({"sig"});
    EXPECT_TRUE(p.Transparent());
    EXPECT_EQ(p.LinkText(), QStringLiteral("second"));

    // An emptied name asks until it gets one; cancelling gives NewObject.
    f.fUi.fInputAnswers = {QStringLiteral("   "), QString()};
    p.editNameChange(peName, QString());
    p.editNameKeyPress();
    EXPECT_EQ(f.fUi.fAsked.count(QStringLiteral("Enter a Name")), 2);
    EXPECT_EQ(f.View().Obj(f.View().SelectedObjects().first()).fName, "NewObject");
}

// fWhileInputShown runs while the name box is open and calls editNameExit as if the edit lost
// focus. The count of one shows that the exit did not start a second apply. The spare answer
// "Other" stays unused.
TEST(PropertiesPanel, TheNameBoxTakesFocusWithoutAskingTwice) {
    TPanelFixture f;
    f.Select({"second"});
    TPropertiesPanel &p = f.Panel();
    // The input box takes the keyboard from the name edit: leaving the edit
    // must not apply again and open a second box over the first.
    f.fUi.fWhileInputShown = [&p, left = false]() mutable {
        // std::exchange returns false only on the first call and sets the flag, so editNameExit
        // runs once.
        if (!std::exchange(left, true))
            p.editNameExit();
    };
    f.fUi.fInputAnswers = {QStringLiteral("HeatingBox"), QStringLiteral("Other")};
    p.editNameChange(peName, QString());
    p.editNameKeyPress();
    EXPECT_EQ(f.fUi.fAsked.count(QStringLiteral("Enter a Name")), 1);
    EXPECT_EQ(f.View().Obj(f.View().SelectedObjects().first()).fName, "HeatingBox");
    EXPECT_EQ(p.EditText(peName), QStringLiteral("HeatingBox"));
}

// Names with '=', ',', ';', brackets or a non-Latin letter set Fault and apply nothing. Even the
// typed Left of 4 stays pending, and the refused text remains in the edit.
TEST(PropertiesPanel, NamesTheMapCannotHoldAreRefusedInThePanel) {
    TPanelFixture f;
    f.Select({"first"});
    TPropertiesPanel &p = f.Panel();
    for (const char *bad : {"a=b", "a,b", "a;b", "a[1]", "Ωmega"}) {
        p.editNameChange(peName, QString::fromUtf8(bad));
        p.editNameChange(peLeft, QStringLiteral("4"));
        p.editNameExit();
        EXPECT_FALSE(p.Fault().isEmpty()) << bad;
        EXPECT_EQ(f.Obj("first").fLeft, 100) << bad; // nothing applied
        EXPECT_EQ(p.EditText(peName), QString::fromUtf8(bad));
    }
    // Left is not typed again here: the "4" kept from the refused tries is applied with the good
    // name, giving 400 pixels.
    p.editNameChange(peName, QStringLiteral("fine"));
    p.editNameExit();
    EXPECT_TRUE(p.Fault().isEmpty());
    EXPECT_EQ(f.Obj("fine").fLeft, 400);
}

// The unsaved widening of "second" to 150 pixels must be seen both by the wizard's defaults and by
// the resize.
TEST(PropertiesPanel, ResizeObjectsReachesEveryPageAndKeepsWhatIsLeftBlank) {
    TPanelFixture f;
    // An unsaved change on the page in view counts too.
    f.View().ChangeObj(f.Handle("second"), [](TVectObject &o) { o.fWidth = 150; });
    f.Select({"second"});
    QStringList script;
    // Captures the script to compare it and answers the form. The lower-case "text" still selects
    // text fields, a blank width keeps each width, and 0.5 inches becomes the new height.
    f.fUi.fWizardAnswers.push_back([&](const TWizardRequest &mRequest, TWizardAnswers &mAnswers) {
        script = mRequest.fScript;
        mAnswers.SetValue(QStringLiteral("cmbType"), QStringLiteral("text"));
        mAnswers.SetValue(QStringLiteral("edtWidth"), QString());
        mAnswers.SetValue(QStringLiteral("edtHeight"), QStringLiteral("0.5"));
        return true;
    });
    ASSERT_TRUE(f.fState.Execute(cmResizeObjects));
    // These contains checks fail with a plainer message than the full comparison below.
    EXPECT_TRUE(script.contains(QStringLiteral("  Value=Text")));
    EXPECT_TRUE(script.contains(QStringLiteral("  Value=1.50")));
    EXPECT_TRUE(script.contains(QStringLiteral("  Value=0.25")));
    EXPECT_EQ(script, (QStringList{"WIZARD \"Resize Objects\"",
                                   "*FORM",
                                   "  Name=page1",
                                   "  Caption=Resize Objects",
                                   "  Desc=Leave blank or -1 for the ones you don't want to change",
                                   "  Required=0",
                                   "*COMBO",
                                   "  Name=cmbType",
                                   "  Caption=Object Type",
                                   "  Value=Text",
                                   "  Selections=Signature`nl`Text`nl`CheckBox",
                                   "  Required=1",
                                   "*EDIT",
                                   "  Name=edtWidth",
                                   "  Caption=Object Width (in Inches)",
                                   "  Value=1.50",
                                   "  Required=0",
                                   "*EDIT",
                                   "  Name=edtHeight",
                                   "  Caption=Object Height (in Inches)",
                                   "  Value=0.25",
                                   "  Required=0"}));
    // Page 0 stays in view even though "other" on page 2 was resized.
    EXPECT_EQ(f.fUi.fWizards.last().fCaption, QStringLiteral("Inkvale Resize Object"));
    EXPECT_EQ(f.fState.ShownPage(), 0);
    // Every text field on both pages now has a height of 0.5 inches, while each keeps its own
    // width. "second" keeps the 1.5 from its unsaved change.
    const std::map<QString, double> widths{{"first", 2}, {"second", 1.5}, {"other", 2}};
    for (const auto &o : f.fState.fDoc.fItemManager.ObjList()) {
        if (o->fObjType != otText)
            continue;
        EXPECT_DOUBLE_EQ(o->fRect.Bottom - o->fRect.Top, 0.5) << o->fName.toStdString();
        EXPECT_DOUBLE_EQ(o->fRect.Right - o->fRect.Left, widths.at(o->fName)) << o->fName.toStdString();
    }
    EXPECT_EQ(f.Obj("second").Rect(), QRect(100, 300, 150, 50));
    // "sig" is a signature, so resizing text fields leaves it at its 2 x 0.5 inches.
    EXPECT_EQ(f.Obj("sig").Rect(), QRect(400, 800, 200, 50)); // another kind
    EXPECT_TRUE(f.fState.fDoc.fMapModified);

    // "-3" and "0" keep the width.
    f.fUi.fWizardAnswers.push_back([](const TWizardRequest &, TWizardAnswers &mAnswers) {
        mAnswers.SetValue(QStringLiteral("cmbType"), QStringLiteral("Text"));
        mAnswers.SetValue(QStringLiteral("edtWidth"), QStringLiteral("-3"));
        mAnswers.SetValue(QStringLiteral("edtHeight"), QStringLiteral("0"));
        return true;
    });
    ASSERT_TRUE(f.fState.Execute(cmResizeObjects));
    EXPECT_EQ(f.Obj("second").Rect(), QRect(100, 300, 150, 50));
}

// Once idle, no document is loaded. UpdateMapFile throws and its message is checked.
TEST(PropertiesPanel, NewMapAndUpdateMapFileRefuseWhatTheyCannotDo) {
    TPanelFixture f;
    f.fState.ResetToIdle();
    try {
        f.fState.fEditorCommands.UpdateMapFile();
        ADD_FAILURE() << "no refusal";
    } catch (const EInkvale &e) {
        EXPECT_EQ(e.Message(), QStringLiteral("Must first load the document to sign"));
    }
    f.fUi.fWizardAnswers.push_back([&](const TWizardRequest &mRequest, TWizardAnswers &mAnswers) {
        EXPECT_EQ(mRequest.fCaption, QStringLiteral("Inkvale Create a New Map File"));
        EXPECT_EQ(mRequest.fScript.value(7), QStringLiteral("  Value="));
        mAnswers.SetValue(QStringLiteral("edtFileName"), f.fDir.File(QStringLiteral("missing.tif")));
        return true;
    });
    ASSERT_FALSE(f.fState.Execute(cmNewMap));
    EXPECT_EQ(f.fUi.fErrors.last(), QStringLiteral("Sorry, looks like the file you specified does not exist."));
    EXPECT_EQ(f.fState.fUserMode, umIdle);
}
