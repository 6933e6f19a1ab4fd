// The main window's state without a window: the mode table and update rules,
// page exchange with the item manager, zoom, confirmations and page commands.

#include "ScriptedUi.h"
#include "TestSupport.h"
#include "util/FileUtils.h"
#include "util/InkvaleError.h"
#include "workflow/window/MainState.h"
#include "workflow/sample/SampleForm.h"
#include "imaging/ImageLoader.h"
#include "ImagingTestSupport.h"

#include <gtest/gtest.h>

#include <functional>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPainter>

namespace {

// Bundles a scratch folder, a scripted UI and the main state under test. Members are built in
// declaration order, so fDir and fUi exist before fState's initializer passes them in. Each
// fixture is independent, which is why tests that compare modes build a fresh one per case.
struct TStateFixture {
    TScratchDir fDir;
    // Plays the user: tests queue answers in fConfirmAnswers, fFileAnswers, fInputAnswers and
    // fWizardAnswers. It also records what the state showed, in fAsked, fWarnings, fErrors,
    // fPrompts, fDialogs and fProgress, so tests can check both the questions and their order.
    TScriptedUi fUi;
    // Built from the scripted UI, the scratch folder and a configuration file under cfg/. The
    // print test expects the printer settings file to be placed beside this one as
    // cfg/Inkvale_Printer.ini.
    TMainState fState{fUi, fDir.Path(), fDir.File("cfg/Inkvale.INI")};

    // Replaces the map save with one that counts calls and clears fMapModified. The close tests
    // can then tell "Yes saved once" (fMapSaves 1) from "No saved nothing" (fMapSaves 0) without
    // writing a map file.
    TStateFixture() {
        // A save that writes: the map is no longer modified.
        fState.SetHandler(cmSaveMapFile, [this] {
            ++fMapSaves;
            fState.fDoc.fMapModified = false;
        });
    }
    // Declared after the constructor but initialized with the other members before its body runs,
    // so the handler starts counting from zero.
    int fMapSaves = 0;

    /// A small document of `mPages` pages (1-bit, 100 DPI) written as a TIFF.
    QString MakeDocument(int mPages, const QString &mName = QStringLiteral("doc.tif")) {
        // Page i is 200 + 10 * i pixels wide: 200, 210, 220. The page tests use the width to tell
        // which page survived a removal or where an inserted page landed.
        QList<QImage> pages;
        for (int i = 0; i < mPages; ++i) {
            QImage image(200 + 10 * i, 300, QImage::Format_Mono);
            image.fill(0);
            // 3937 dots per meter is about 100 dots per inch; the load test reads it back as
            // DpiX() == 100.
            image.setDotsPerMeterX(3937);
            image.setDotsPerMeterY(3937);
            pages << image;
        }
        // Writing the same name again overwrites the file, so several calls with the default name
        // replace doc.tif rather than adding pages to it.
        WriteMultiPageTiff(fDir.File(mName), pages);
        return fDir.File(mName);
    }

    // Pushes the field straight into the item manager's store and bypasses the page view. The view
    // only shows it after a page is selected or loaded. The tests pair fPage 2 with SelectPage(1),
    // so field pages count from one while the page list counts from zero.
    void AddField(int mPage, const QString &mName, TSignObjType mType = otText) {
        auto o = std::make_unique<TSignObject>();
        o->fPage = mPage;
        o->fName = mName;
        o->fObjType = mType;
        o->fRect = {0.1, 0.1, 1.1, 0.6};
        fState.fDoc.fItemManager.ObjList().push_back(std::move(o));
    }

    // Reads the stored fields of one page, not what the view shows, so tests can check whether
    // view edits were written back.
    QStringList FieldsOfPage(int mPage) const {
        QStringList names;
        for (const auto &o : fState.fDoc.fItemManager.ObjList())
            if (o->fPage == mPage)
                names << o->fName;
        return names;
    }

    // Lists the names of the objects currently in the page view, in view index order, going
    // through GetObjFromIndex to reach each object's handle.
    QStringList ObjectNames() const {
        QStringList names;
        for (int i = 0; i < fState.fDoc.fPageView.ObjectsCount(); ++i)
            names << QString::fromLatin1(fState.fDoc.fPageView.Obj(fState.fDoc.fPageView.GetObjFromIndex(i)).fName);
        return names;
    }
};

// Same order as the six characters of each TRow::fStates string and as the bars[] table below, so
// index m means the same mode in all three.
const TSignUserMode kModes[] = {umIdle, umPrepare, umSign, umEdit, umEditPreview, umTool};

} // namespace

// Each mode entered from a fresh idle window, compared with the mode table:
// E enabled, D disabled, "." unchanged from idle, R decided by the update rule.
TEST(MainState, ModeTableDecidesEveryCommandInEveryMode) {
    // One row of the mode table: a command and its expected state in each of the six modes.
    struct TRow {
        TCommand fCommand;
        // For example "EDEEEE" for cmSignDocument means enabled in idle, disabled in prepare and
        // enabled in the other four modes.
        const char *fStates; // idle, prepare, sign, edit, preview, tool
    } rows[] = {
        {cmOpenDocument, "EDDEDE"},
        {cmSaveDocument, "DDDDDR"},
        {cmOpenMapFile, "RRRRRR"},
        {cmNewMap, "EDDEDE"},
        {cmSaveMapFile, "RRRRRR"},
        {cmSaveMapFileAs, "RRRRRR"},
        {cmAddSignature, "RRRRRR"},
        {cmAddText, "RRRRRR"},
        {cmAddCheckbox, "RRRRRR"},
        {cmDeleteObject, "RRRRRR"},
        {cmResizeObjects, "EEEEDE"},
        {cmSaveAnswerstoFile, "DDDEDD"},
        {cmPrepareDocumenttoSign, "EEDEDE"},
        {cmSignDocument, "EDEEEE"},
        {cmSaveSignedFile, "DDEDED"},
        {cmOpenDocumenttoSign, "EDDEEE"},
        {cmOpenIncompleteDocumentToSign, "EDDEEE"},
        {cmUpdateMapFile, "DDEDDD"},
        {cmMonitorDocumentstoSign, "EDDEDE"},
    };
    // A fresh fixture per mode makes each row compare against the idle window, not against
    // whatever the previous mode left behind.
    for (int m = 0; m < 6; ++m) {
        TStateFixture f;
        f.fState.SetUserMode(kModes[m]);
        for (const TRow &row : rows) {
            const char c = row.fStates[m];
            // 'R' commands depend on the document, selection or modified flag;
            // UpdateRulesOverrideTheModeTable checks them instead.
            if (c == 'R')
                continue;
            // Compares the mode table's verdict; for 'E' the command must be enabled, for 'D'
            // disabled.
            EXPECT_EQ(f.fState.CommandEnabled(row.fCommand), c == 'E')
                << CommandInfo(row.fCommand).fName << " in mode " << m;
        }
        // The Tools menu opens only in tool mode, Edit in both editor modes, and Actions in
        // prepare and sign.
        EXPECT_EQ(f.fState.MenuEnabled(mnTools), kModes[m] == umTool) << m;
        EXPECT_EQ(f.fState.MenuEnabled(mnEdit), kModes[m] == umEdit || kModes[m] == umEditPreview) << m;
        EXPECT_EQ(f.fState.MenuEnabled(mnActions), kModes[m] == umPrepare || kModes[m] == umSign) << m;
        EXPECT_EQ(f.fState.ExitPreviewVisible(), kModes[m] == umEditPreview) << m;
        EXPECT_EQ(f.fState.PropertiesVisible(), kModes[m] == umEdit) << m;
        EXPECT_EQ(f.fState.RulersVisible(), kModes[m] == umEdit) << m;
        // Preview and tool mode keep the home bar, as idle does; only prepare, sign and edit bring
        // their own bars.
        const TButtonBar bars[] = {bbHome, bbPrepare, bbSigning, bbEditor, bbHome, bbHome};
        EXPECT_EQ(f.fState.ActiveBar(), bars[m]) << m;
    }
}

TEST(MainState, BrowsingAMissingFolderSaysSo) {
    TStateFixture f;
    // Only the Signed folder is created; the Incomplete path sits inside a folder "gone" that
    // never exists.
    QDir().mkpath(f.fDir.File("Signed"));
    f.fState.fSettings.fSignedFolder = f.fDir.File("Signed");
    f.fState.fSettings.fIncompleteFolder = f.fDir.File("gone/Incomplete/");
    f.fState.Execute(cmBrowseSignedDocuments);
    f.fState.Execute(cmBrowseIncompleteDocuments);
    // Browsing the existing folder opens it; the missing one opens nothing and gives exactly one
    // warning that quotes its path.
    EXPECT_EQ(f.fUi.fOpenedFolders, QStringList({f.fDir.File("Signed")}));
    ASSERT_EQ(f.fUi.fWarnings.size(), 1);
    EXPECT_TRUE(f.fUi.fWarnings[0].contains(f.fDir.File("gone/Incomplete/") + "\" does not exist"))
        << f.fUi.fWarnings[0].toStdString();
}

TEST(MainState, UpdateRulesOverrideTheModeTable) {
    TStateFixture f;
    // Save Image stays disabled in idle although the mode table enables Save Document.
    EXPECT_FALSE(f.fState.CommandEnabled(cmSaveDocument));
    // With no document loaded, Print, Open Map File, Remove Page and the global-entry preview are
    // all disabled whatever the mode table says.
    EXPECT_FALSE(f.fState.CommandEnabled(cmPrint));
    EXPECT_FALSE(f.fState.CommandEnabled(cmOpenMapFile));
    EXPECT_FALSE(f.fState.CommandEnabled(cmRemovePage));
    EXPECT_FALSE(f.fState.CommandEnabled(cmPreviewGlobalEntry));

    // Two pages make Print, Open Map File and Remove Page available. The window is still idle, so
    // adding fields stays off. Save Map As stays off because the map has no fields yet.
    f.fState.fLoader.LoadImage(f.MakeDocument(2));
    EXPECT_TRUE(f.fState.CommandEnabled(cmPrint));
    EXPECT_TRUE(f.fState.CommandEnabled(cmOpenMapFile));
    EXPECT_TRUE(f.fState.CommandEnabled(cmRemovePage));
    EXPECT_FALSE(f.fState.CommandEnabled(cmAddText));
    EXPECT_FALSE(f.fState.CommandEnabled(cmSaveMapFileAs));

    // Edit mode enables adding and pasting. Delete waits for a selection and Undo for a saved undo
    // step.
    f.fState.SetUserMode(umEdit);
    EXPECT_TRUE(f.fState.CommandEnabled(cmAddText));
    EXPECT_TRUE(f.fState.CommandEnabled(cmPaste));
    EXPECT_FALSE(f.fState.CommandEnabled(cmDeleteObject));
    EXPECT_FALSE(f.fState.CommandEnabled(cmUndo));
    EXPECT_FALSE(f.fState.CommandEnabled(cmSaveMapFileAs));
    // A single object is enough for Save Map As, but Save Map File also needs the modified flag,
    // set two lines below.
    const int h = f.fState.fDoc.fPageView.AddNewObject();
    EXPECT_TRUE(f.fState.CommandEnabled(cmSaveMapFileAs));
    EXPECT_FALSE(f.fState.CommandEnabled(cmSaveMapFile)) << "not modified";
    f.fState.SetMapModified(true);
    EXPECT_TRUE(f.fState.CommandEnabled(cmSaveMapFile));
    f.fState.fDoc.fPageView.SelectObject(h);
    EXPECT_TRUE(f.fState.CommandEnabled(cmDeleteObject));
    f.fState.fDoc.fPageView.SaveUndo();
    EXPECT_TRUE(f.fState.CommandEnabled(cmUndo));

    // The text-entry preview needs a map file name, not only fields.
    f.fState.fDoc.fMapFileName = QStringLiteral("/m/a.smp");
    EXPECT_TRUE(f.fState.CommandEnabled(cmPreviewTextEntry));

    // Busy holds the File and Actions menus; commands in them cannot run.
    f.fState.SetUserMode(umPrepare);
    // While busy, CanRun refuses even Cancel. Clearing the flag gives Cancel back and reopens the
    // Actions menu of prepare mode.
    f.fState.SetBusy(true);
    EXPECT_FALSE(f.fState.CanRun(cmOpenDocument));
    EXPECT_FALSE(f.fState.CanRun(cmCancel));
    f.fState.SetBusy(false);
    EXPECT_TRUE(f.fState.CanRun(cmCancel));
    EXPECT_TRUE(f.fState.MenuEnabled(mnActions));
}

TEST(MainState, CtrlShiftTEntersToolModeAndAnotherModeLocksTheToolsAgain) {
    TStateFixture f;
    // Only Ctrl with Shift counts: Ctrl alone, Shift alone and Ctrl+Alt+Shift are refused and the
    // mode stays idle.
    EXPECT_FALSE(f.fState.FormKeyDown(Qt::Key_T, Qt::ControlModifier));
    EXPECT_FALSE(f.fState.FormKeyDown(Qt::Key_T, Qt::ControlModifier | Qt::AltModifier | Qt::ShiftModifier));
    EXPECT_FALSE(f.fState.FormKeyDown(Qt::Key_T, Qt::ShiftModifier));
    EXPECT_EQ(f.fState.fUserMode, umIdle);

    // The keypad modifier is ignored, so Ctrl+Shift+T from the keypad still enters tool mode and
    // reports the key as handled.
    EXPECT_TRUE(f.fState.FormKeyDown(Qt::Key_T, Qt::ControlModifier | Qt::ShiftModifier | Qt::KeypadModifier));
    EXPECT_EQ(f.fState.fUserMode, umTool);
    EXPECT_TRUE(f.fState.MenuEnabled(mnTools));
    // Tool mode enables Save Document and Add a Page, which are off in idle. Tool mode still keeps
    // the home bar.
    EXPECT_TRUE(f.fState.CommandEnabled(cmSaveDocument));
    EXPECT_TRUE(f.fState.CommandEnabled(cmAddaPage));
    EXPECT_EQ(f.fState.ActiveBar(), bbHome) << "tool mode keeps the bar";

    // Any other mode locks the tools again. Save Document goes off, and Delete Current Page can no
    // longer run.
    f.fState.SetUserMode(umSign);
    EXPECT_FALSE(f.fState.MenuEnabled(mnTools));
    EXPECT_FALSE(f.fState.CommandEnabled(cmSaveDocument));
    EXPECT_FALSE(f.fState.CanRun(cmDeleteCurrentPage));
}

TEST(MainState, CloseQueryAndDiscardConfirmations) {
    { // Modified map, Cancel: stays open and asks nothing more.
        // Both the map and the signing document are unsaved, but Cancel at the first question
        // stops the close. The second question is never asked, so fAsked holds one entry.
        TStateFixture f;
        f.fState.fDoc.fMapModified = true;
        f.fState.fDoc.fSignDirty = true;
        f.fUi.fConfirmAnswers = {daCancel};
        EXPECT_FALSE(f.fState.FormCloseQuery());
        EXPECT_EQ(f.fUi.fAsked, QStringList({"Save Changes? [cancel]"}));
    }
    { // No to "Save Changes?" with nothing else unsaved closes.
        TStateFixture f;
        // No to the map question drops the modified flag without calling the save handler. With
        // nothing else unsaved the window may close.
        f.fState.SetUserMode(umEdit);
        f.fState.SetMapModified(true);
        f.fUi.fConfirmAnswers = {daNo};
        EXPECT_TRUE(f.fState.FormCloseQuery());
        EXPECT_FALSE(f.fState.fDoc.fMapModified);
        EXPECT_EQ(f.fMapSaves, 0);
    }
    { // Yes saves the map; an unsaved signing document asks once more.
        // Yes calls the save handler once. The unsaved signing document then asks "Document is not
        // saved, exit?", and the queued No keeps the window open.
        TStateFixture f;
        f.fState.SetUserMode(umEdit);
        f.fState.fDoc.fPageView.AddNewObject();
        f.fState.fLoader.LoadImage(f.MakeDocument(1));
        f.fState.fDoc.fPageView.AddNewObject();
        f.fState.SetMapModified(true);
        f.fState.fDoc.fSignDirty = true;
        f.fUi.fConfirmAnswers = {daYes, daNo};
        EXPECT_FALSE(f.fState.FormCloseQuery());
        EXPECT_EQ(f.fMapSaves, 1);
        ASSERT_FALSE(f.fUi.fAsked.isEmpty());
        EXPECT_EQ(f.fUi.fAsked.last(), "Document is not saved, exit?");
    }
    { // Cancel command with an unsaved document and No: nothing changes.
        // Execute reports the command as run even when the user declines. With no answer queued
        // the question is declined, so mode and pages stay.
        TStateFixture f;
        f.fState.fLoader.LoadImage(f.MakeDocument(2));
        f.fState.SetUserMode(umSign);
        f.fState.fDoc.fSignDirty = true;
        EXPECT_TRUE(f.fState.Execute(cmCancel));
        EXPECT_EQ(f.fUi.fAsked, QStringList({"The document is modified and not saved, are you sure?"}));
        EXPECT_EQ(f.fState.fUserMode, umSign);
        EXPECT_EQ(f.fState.fDoc.fPages.Count(), 2);
        // Yes: back to idle, the monitor is offered when the setting asks for it.
        int monitors = 0;
        // The monitor hook is counted here. After Yes the state returns to idle, closes all pages
        // and calls the hook once.
        f.fState.fShowDocumentsToSign = [&] { ++monitors; };
        f.fUi.fConfirmAnswers = {daYes};
        f.fState.Execute(cmCancel);
        EXPECT_EQ(f.fState.fUserMode, umIdle);
        EXPECT_EQ(f.fState.fDoc.fPages.Count(), 0);
        EXPECT_EQ(monitors, 1);
    }
}

TEST(MainState, ResetToIdleClosesTheDocumentButKeepsMapModified) {
    TStateFixture f;
    f.fState.fLoader.LoadImage(f.MakeDocument(3));
    // After a load, both the caption and the document label show the image path.
    EXPECT_EQ(f.fState.Caption(), "Inkvale - " + f.fDir.File("doc.tif"));
    EXPECT_EQ(f.fState.DocLabel(), f.fDir.File("doc.tif"));
    f.fState.SetUserMode(umSign);
    // In sign mode a to-sign file name takes over the caption once UpdateCaption runs.
    f.fState.fDoc.fToSignFileName = QStringLiteral("/ts/a.stif");
    f.fState.UpdateCaption();
    EXPECT_EQ(f.fState.Caption(), "Inkvale - /ts/a.stif");
    // Sets state on both sides of the reset: the modified flag and answers must survive it, while
    // direct mode and fields must not.
    f.fState.fDoc.fMapModified = true;
    f.fState.fDoc.fAnswerList.SetLines({"a=1"});
    f.fState.fDoc.fDirectMode = true;
    f.AddField(1, QStringLiteral("a"));

    // Resets to idle. It keeps the map's modified flag, its red label and the answers. It clears
    // direct mode, the fields, the pages and the image name, shows no page (-1), hides the page
    // list and reenables the File menu.
    f.fState.ResetToIdle();
    EXPECT_EQ(f.fState.Caption(), "Inkvale");
    EXPECT_TRUE(f.fState.fDoc.fMapModified);
    EXPECT_TRUE(f.fState.MapLabelRed());
    EXPECT_EQ(f.fState.fDoc.fAnswerList.Lines(), QStringList({"a=1"}));
    EXPECT_EQ(f.fState.fUserMode, umIdle);
    EXPECT_FALSE(f.fState.fDoc.fDirectMode);
    EXPECT_TRUE(f.fState.fDoc.fItemManager.IsEmpty());
    EXPECT_EQ(f.fState.fDoc.fPages.Count(), 0);
    EXPECT_EQ(f.fState.ShownPage(), -1);
    EXPECT_FALSE(f.fState.PageListVisible());
    EXPECT_TRUE(f.fState.fDoc.fImageName.isEmpty());
    EXPECT_TRUE(f.fState.MenuEnabled(mnFile));
}

TEST(MainState, LoadImageShowsThePageListOnlyForSeveralPages) {
    TStateFixture f;
    // Loading an image forgets the map file name and its modified flag but keeps the answer list.
    f.fState.fDoc.fMapFileName = QStringLiteral("/m/a.smp");
    f.fState.fDoc.fMapModified = true;
    f.fState.fDoc.fAnswerList.SetLines({"x=1"});
    f.fState.fLoader.LoadImage(f.MakeDocument(1, QStringLiteral("one.tif")));
    EXPECT_FALSE(f.fState.PageListVisible());
    EXPECT_EQ(f.fState.ShownPage(), 0);
    EXPECT_TRUE(f.fState.fDoc.fMapFileName.isEmpty());
    EXPECT_FALSE(f.fState.fDoc.fMapModified);
    EXPECT_EQ(f.fState.fDoc.fAnswerList.Lines(), QStringList({"x=1"}));
    // Every time the wait window was shown it was hidden again.
    EXPECT_EQ(f.fUi.fWaitShown, f.fUi.fWaitHidden);

    // A three-page file shows the page list and selects the first page. The 3937 dots per meter
    // read back as 100 DPI, and the mode stays idle.
    f.fState.fLoader.LoadImage(f.MakeDocument(3));
    EXPECT_TRUE(f.fState.PageListVisible());
    EXPECT_EQ(f.fState.fDoc.fPages.Count(), 3);
    EXPECT_EQ(f.fState.SelectedPage(), 0);
    EXPECT_EQ(f.fState.fDoc.fPageView.DpiX(), 100);
    EXPECT_EQ(f.fState.fUserMode, umIdle) << "loading does not change the mode";

    // A file that is no document: refused, wait window closed, and the open
    // document stays with its pages, view, title and fields.
    f.AddField(1, QStringLiteral("kept"));
    f.fState.SetUserMode(umSign);
    f.fState.SelectPage(1);
    f.fState.fDoc.fMapFileName = QStringLiteral("/m/a.smp");
    const QString caption = f.fState.Caption();
    WriteBytes(f.fDir.File("junk.tif"), "not an image");
    // A file of plain text bytes and a missing PDF both raise EInkvale instead of returning false.
    EXPECT_THROW(f.fState.fLoader.LoadImage(f.fDir.File("junk.tif")), EInkvale);
    EXPECT_THROW(f.fState.fLoader.LoadImage(f.fDir.File("missing.pdf")), EInkvale);
    // Even on failure the wait window is closed again, and the three pages, the shown page 1, the
    // view image, caption, names and field all remain.
    EXPECT_EQ(f.fUi.fWaitShown, f.fUi.fWaitHidden);
    EXPECT_EQ(f.fState.fDoc.fPages.Count(), 3);
    EXPECT_EQ(f.fState.ShownPage(), 1);
    EXPECT_FALSE(f.fState.fDoc.fPageView.Image().isNull());
    EXPECT_EQ(f.fState.Caption(), caption);
    EXPECT_EQ(f.fState.fDoc.fImageName, f.fDir.File("doc.tif"));
    EXPECT_EQ(f.fState.fDoc.fMapFileName, "/m/a.smp");
    EXPECT_EQ(f.FieldsOfPage(1), QStringList({"kept"}));
}

// Loading a TIFF or PDF counts its pages on the wait window and can be
// cancelled there; a cancelled load or append leaves the open document as it was.
TEST(MainState, LoadingShowsThePageCountAndCancelKeepsTheOpenDocument) {
    TStateFixture f;
    // open.tif, two pages, is the document each cancelled load or append must leave in place.
    f.fState.fLoader.LoadImage(f.MakeDocument(2, QStringLiteral("open.tif")));
    const QString tiff = f.MakeDocument(5);
    const QString pdf = f.fDir.File("doc.pdf");
    WriteTestPdf(pdf, 3);
    // Each pass pairs a file with its page count: the five-page TIFF and the three-page PDF.
    for (const auto &[file, pages] : {std::pair{tiff, 5}, std::pair{pdf, 3}}) {
        SCOPED_TRACE(file.toStdString());
        // Reopens open.tif because the last step of the previous pass replaced it with the file
        // under test.
        f.fState.fLoader.LoadImage(f.fDir.File("open.tif"));
        f.fUi.fProgress.clear();
        // Cancelling at the first progress report makes LoadImage return false.
        f.fUi.fCancelAtProgress = 1;
        EXPECT_FALSE(f.fState.fLoader.LoadImage(file));
        // The first recorded entry carries the total in its text and at its end. For the TIFF it
        // reads "Opening... page 1 of 5|0|5".
        EXPECT_EQ(f.fUi.fProgress.value(0), QStringLiteral("Opening... page 1 of %1|0|%1").arg(pages));
        EXPECT_EQ(f.fState.fDoc.fPages.Count(), 2);
        EXPECT_EQ(f.fState.fDoc.fImageName, f.fDir.File("open.tif"));
        EXPECT_EQ(f.fUi.fWaitShown, f.fUi.fWaitHidden);

        // Clears the pages so the append starts from nothing. A cancelled append must leave the
        // count at zero, and its progress entry has no text before "|0|".
        f.fState.fDoc.fPages.Clear(); // appending onto nothing
        f.fUi.fProgress.clear();
        f.fUi.fFileAnswers = {file};
        f.fState.fFileMenu.AppendAdditionalDocument();
        EXPECT_EQ(f.fState.fDoc.fPages.Count(), 0);
        EXPECT_EQ(f.fUi.fProgress.value(0), QStringLiteral("|0|%1").arg(pages));

        // Without cancelling, the same file loads in full and replaces the two pages with 5 or 3.
        f.fUi.fCancelAtProgress = 0;
        ASSERT_TRUE(f.fState.fLoader.LoadImage(file));
        EXPECT_EQ(f.fState.fDoc.fPages.Count(), pages);
    }
}

// Answers come from beside the map, history from the map folder under the
// map's name; a missing file empties its list; a missing map changes nothing.
TEST(MainState, LoadMapFileReadsAnswersBesideTheMapAndHistoryFromTheMapFolder) {
    TStateFixture f;
    f.fState.fLoader.LoadImage(f.MakeDocument(2));
    // Kept as a reference so the list can be emptied after saving the map; LoadMapFile must then
    // refill it from the file.
    TSignatureItemsManager::TObjList &list = f.fState.fDoc.fItemManager.ObjList();
    QDir().mkpath(f.fDir.File("maps"));
    QDir().mkpath(f.fDir.File("Map"));
    f.AddField(1, QStringLiteral("Name"));
    ASSERT_EQ(list.size(), 1u);
    // Writes the one field into maps/Lease.smp under the map name "Lease".
    f.fState.fDoc.fItemManager.SaveFile(f.fDir.File("maps/Lease.smp"), QStringLiteral("Lease"));
    list.clear();
    TNameValueList answers;
    answers.SetLines({"Name=Ada"});
    answers.SaveToFile(f.fDir.File("maps/Lease.ans"));
    // The history value holds a "`nl" sequence. It is written both to Map/ and beside the map, so
    // the test can tell which folder LoadMapFile reads.
    answers.SetLines({"Name=Bob`nlAda"});
    answers.SaveToFile(f.fDir.File("Map/Lease.hst"));
    answers.SaveToFile(f.fDir.File("maps/Lease.hst")); // not the map folder: not read

    f.fState.fDoc.fHistoryList.SetLines({"old=1"});
    // A map file that does not exist makes LoadMapFile return false and leaves the old history
    // lines untouched.
    EXPECT_FALSE(f.fState.fLoader.LoadMapFile(f.fDir.File("maps/None.smp"), f.fDir.File("Map")));
    EXPECT_EQ(f.fState.fDoc.fHistoryList.Lines(), QStringList({"old=1"}));

    f.fState.SetUserMode(umSign);
    // The second argument is the map folder. History is read there under the map's base name,
    // while answers come from Lease.ans beside the .smp.
    ASSERT_TRUE(f.fState.fLoader.LoadMapFile(f.fDir.File("maps/Lease.smp"), f.fDir.File("Map")));
    EXPECT_EQ(f.fState.fDoc.fMapFileName, f.fDir.File("maps/Lease.smp"));
    EXPECT_EQ(f.fState.fDoc.fAnswerList.Lines(), QStringList({"Name=Ada"}));
    EXPECT_EQ(f.fState.fDoc.fHistoryList.Lines(), QStringList({"Name=Bob`nlAda"}));
    // The field reaches the store on page 1 and the view on page 0, which becomes the shown page.
    EXPECT_EQ(f.FieldsOfPage(1), QStringList({"Name"}));
    EXPECT_EQ(f.ObjectNames(), QStringList({"Name"}));
    EXPECT_EQ(f.fState.ShownPage(), 0);

    // Without the answers and history files, a reload of the same map empties both lists instead
    // of keeping the earlier lines.
    QFile::remove(f.fDir.File("maps/Lease.ans"));
    QFile::remove(f.fDir.File("Map/Lease.hst"));
    ASSERT_TRUE(f.fState.fLoader.LoadMapFile(f.fDir.File("maps/Lease.smp"), f.fDir.File("Map")));
    EXPECT_TRUE(f.fState.fDoc.fAnswerList.IsEmpty());
    EXPECT_TRUE(f.fState.fDoc.fHistoryList.IsEmpty());
}

TEST(MainState, PageSwitchStoresFieldsOnlyInEditMode) {
    TStateFixture f;
    f.fState.fLoader.LoadImage(f.MakeDocument(5));
    f.AddField(2, QStringLiteral("two"));
    f.AddField(5, QStringLiteral("five"));

    // In edit mode, leaving a page writes the view's fields back to the store: the rename on page
    // 1 (stored page 2) survives the switch to page 4.
    f.fState.SetUserMode(umEdit);
    f.fState.SelectPage(1);
    EXPECT_EQ(f.ObjectNames(), QStringList({"two"}));
    f.fState.fDoc.fPageView.ChangeObj(f.fState.fDoc.fPageView.GetObjFromIndex(0),
                                      [](TVectObject &o) { o.fName = "renamed"; });
    f.fState.SelectPage(4);
    EXPECT_EQ(f.FieldsOfPage(2), QStringList({"renamed"}));
    EXPECT_EQ(f.ObjectNames(), QStringList({"five"}));

    // Sign mode does not write back. Removing every object from the view and leaving the page
    // keeps the stored field.
    f.fState.SetUserMode(umSign);
    f.fState.SelectPage(1);
    f.fState.fDoc.fPageView.RemoveAllObjects();
    f.fState.SelectPage(4);
    EXPECT_EQ(f.FieldsOfPage(2), QStringList({"renamed"})) << "sign mode never writes back";

    // Picking the page already shown starts no refresh.
    f.fState.PageListSelect(4);
    EXPECT_FALSE(f.fState.timrRefreshSinglePage.isActive());
    // Other picks start the timer and only the last one counts. After 0 then 2 the view still
    // shows page 4 until the timer fires, and then shows 2.
    f.fState.PageListSelect(0);
    EXPECT_TRUE(f.fState.timrRefreshSinglePage.isActive());
    f.fState.PageListSelect(2);
    EXPECT_EQ(f.fState.ShownPage(), 4) << "debounced";
    f.fState.RefreshSinglePageTimer();
    EXPECT_EQ(f.fState.ShownPage(), 2);
}

TEST(MainState, AnswersAreShownInFieldsOutsideDirectModeAndEditing) {
    TStateFixture f;
    f.fState.fLoader.LoadImage(f.MakeDocument(1));
    f.AddField(1, QStringLiteral("Name"));
    f.AddField(1, QStringLiteral("cb1"), otCheckBox);
    f.AddField(1, QStringLiteral("cb0"), otCheckBox);
    f.AddField(1, QStringLiteral("cbTrue"), otCheckBox);
    f.AddField(1, QStringLiteral("cbNone"), otCheckBox);
    // Keys match fields without regard to case ("name" fills Name, "CB1" fills cb1). A checkbox
    // shows "X" only for "1"; "0", "true" and a missing answer all leave it empty.
    f.fState.fDoc.fAnswerList.SetLines({"name=Ada Lovelace", "CB1=1", "cb0=0", "cbTrue=true"});

    // Collects the shown text of each object in view order, matching the order in which the fields
    // were added.
    auto texts = [&] {
        QStringList t;
        for (int i = 0; i < f.fState.fDoc.fPageView.ObjectsCount(); ++i)
            t << f.fState.fDoc.fPageView.Obj(f.fState.fDoc.fPageView.GetObjFromIndex(i)).fText;
        return t;
    };
    f.fState.SetUserMode(umSign);
    f.fState.SelectPage(0);
    EXPECT_EQ(texts(), QStringList({"Ada Lovelace", "X", "", "", ""}));

    // In direct mode reselecting the page fills no answers, so every field is empty.
    f.fState.fDoc.fDirectMode = true;
    f.fState.SelectPage(0);
    EXPECT_EQ(texts(), QStringList({"", "", "", "", ""}));
    f.fState.fDoc.fDirectMode = false;

    // Leaving edit for sign hides the fields only in direct mode.
    f.fState.SetUserMode(umEdit);
    f.fState.SetUserMode(umSign);
    EXPECT_FALSE(f.fState.fDoc.fPageView.AllObjectsHidden());
    f.fState.fDoc.fDirectMode = true;
    f.fState.SetUserMode(umEdit);
    f.fState.SetUserMode(umSign);
    EXPECT_TRUE(f.fState.fDoc.fPageView.AllObjectsHidden());
    f.fState.fDoc.fDirectMode = false;
}

TEST(MainState, EmptyPageListAndZoomFloor) {
    TStateFixture f;
    // With no pages the view shows page -1, and a later view mode leaves the manual 55% zoom as it
    // is.
    f.fState.ShowSelectedPage();
    EXPECT_EQ(f.fState.ShownPage(), -1);
    f.fState.ViewZoomed(55);
    f.fState.SetViewMode(vmFullSize);
    EXPECT_EQ(f.fState.Zoom(), 55) << "no pages: view mode does nothing";

    // On the 200 x 300 page in a 400 x 300 view, fit height gives 300 / 300 = 100% and fit width
    // gives 400 / 200 = 200%, which the track bar also shows.
    f.fState.fLoader.LoadImage(f.MakeDocument(1)); // 200 x 300 pixels
    f.fState.SetViewportSize(QSize(400, 300));
    f.fState.SetViewMode(vmFitHeight);
    EXPECT_DOUBLE_EQ(f.fState.Zoom(), 100);
    f.fState.SetViewMode(vmFitWidth);
    EXPECT_DOUBLE_EQ(f.fState.Zoom(), 200);
    EXPECT_EQ(f.fState.TrackBarPosition(), 200);
    // The fitted page is taller than the view: room for the vertical bar.
    f.fState.SetScrollBarExtent(20);
    f.fState.SetViewMode(vmFitWidth);
    EXPECT_DOUBLE_EQ(f.fState.Zoom(), 190);
    f.fState.SetScrollBarExtent(0);
    // Auto fit takes the smaller of the two fits, 100%, once the scroll bar extent is back to
    // zero.
    f.fState.SetViewMode(vmAutoFit);
    EXPECT_DOUBLE_EQ(f.fState.Zoom(), 100);

    // Zoom has a floor of 0.1%, and any manual zoom switches to custom mode; the track bar then
    // sits at 1.
    f.fState.ViewZoomed(0.01);
    EXPECT_DOUBLE_EQ(f.fState.Zoom(), 0.1);
    EXPECT_EQ(f.fState.ViewMode(), vmCustom);
    EXPECT_EQ(f.fState.TrackBarPosition(), 1);

    // A track bar move leaves the fitted modes for custom. The hint shows the new percentage.
    f.fState.SetViewMode(vmFullSize);
    f.fState.ApplyTrackBarZoom(250);
    EXPECT_EQ(f.fState.ViewMode(), vmCustom);
    EXPECT_DOUBLE_EQ(f.fState.Zoom(), 250);
    EXPECT_EQ(f.fState.TrackBarHint(), "Zoom (250%)");

    // Ctrl++ (with or without Shift, or "="), Ctrl+- and Ctrl+0, as in every viewer.
    const struct {
        int fKey;
        Qt::KeyboardModifiers fModifiers;
        double fZoom;
    } keys[] = {{Qt::Key_0, Qt::ControlModifier, 100},
                {Qt::Key_Plus, Qt::ControlModifier | Qt::ShiftModifier, 125},
                {Qt::Key_Equal, Qt::ControlModifier, 156.25},
                {Qt::Key_Minus, Qt::ControlModifier | Qt::KeypadModifier, 125},
                {Qt::Key_0, Qt::ControlModifier | Qt::KeypadModifier, 100}};
    for (const auto &k : keys) {
        EXPECT_TRUE(f.fState.FormKeyDown(k.fKey, k.fModifiers)) << k.fKey;
        EXPECT_DOUBLE_EQ(f.fState.Zoom(), k.fZoom) << k.fKey;
    }
    // Extra Alt or Shift modifiers beyond those listed make the key go unhandled.
    EXPECT_FALSE(f.fState.FormKeyDown(Qt::Key_Plus, Qt::AltModifier | Qt::ControlModifier));
    EXPECT_FALSE(f.fState.FormKeyDown(Qt::Key_0, Qt::ControlModifier | Qt::ShiftModifier));
    // 480 × 1.25 = 600 is capped at 500.
    f.fState.ViewZoomed(480);
    f.fState.FormKeyDown(Qt::Key_Plus, Qt::ControlModifier);
    EXPECT_DOUBLE_EQ(f.fState.Zoom(), 500) << "the zoom bar's largest";
}

TEST(MainState, PageCommands) {
    { // Remove Page on the last of three pages removes page 3 and its fields.
        TStateFixture f;
        f.fState.fLoader.LoadImage(f.MakeDocument(3));
        f.AddField(2, QStringLiteral("two"));
        f.AddField(3, QStringLiteral("three"));
        f.fState.SetUserMode(umSign);
        f.fState.SelectPage(2);
        f.fUi.fConfirmAnswers = {daNo};
        f.fState.Execute(cmRemovePage);
        EXPECT_EQ(f.fState.fDoc.fPages.Count(), 3);
        f.fUi.fConfirmAnswers = {daYes};
        f.fState.Execute(cmRemovePage);
        ASSERT_FALSE(f.fUi.fAsked.isEmpty());
        EXPECT_EQ(f.fUi.fAsked.last(), "Remove page 3, are you sure?");
        // The remaining second page is 210 wide, so it is the original second page. The field on
        // stored page 3 is gone, and the view moves to page 1.
        ASSERT_EQ(f.fState.fDoc.fPages.Count(), 2);
        EXPECT_EQ(f.fState.fDoc.fPages.Page(1).Image().width(), 210);
        EXPECT_EQ(f.FieldsOfPage(2), QStringList({"two"}));
        EXPECT_TRUE(f.FieldsOfPage(3).isEmpty());
        EXPECT_EQ(f.fState.ShownPage(), 1);
    }
    { // Add a Page: only in tool mode, only at an index inside the document.
        // The added page is extra.tif, 200 wide, so its position shows in the widths.
        TStateFixture f;
        f.fState.fLoader.LoadImage(f.MakeDocument(2));
        const QString extra = f.MakeDocument(1, QStringLiteral("extra.tif"));
        f.fUi.fFileAnswers = {extra};
        f.fUi.fInputAnswers = {QStringLiteral("0")};
        // Outside tool mode Execute refuses the command before any dialog.
        EXPECT_FALSE(f.fState.Execute(cmAddaPage)) << "not in tool mode";
        f.fState.FormKeyDown(Qt::Key_T, Qt::ControlModifier | Qt::ShiftModifier);
        // On the two-page document both "2" and "-1" are turned down and the count stays 2. The
        // question names the largest page as 2.
        for (const char *answer : {"2", "-1"}) {
            f.fUi.fFileAnswers = {extra};
            f.fUi.fInputAnswers = {QString::fromLatin1(answer)};
            f.fState.Execute(cmAddaPage);
            EXPECT_EQ(f.fState.fDoc.fPages.Count(), 2) << answer;
        }
        ASSERT_FALSE(f.fUi.fAsked.isEmpty());
        EXPECT_EQ(f.fUi.fAsked.last(), "Index position to add (0 - for first) (Max Page: 2)");
        f.fUi.fFileAnswers = {extra};
        f.fUi.fInputAnswers = {QStringLiteral("1")};
        // Index 1 inserts the extra page between the original pages, giving widths 200, 200 and
        // 210.
        f.fState.Execute(cmAddaPage);
        ASSERT_EQ(f.fState.fDoc.fPages.Count(), 3);
        EXPECT_EQ(f.fState.fDoc.fPages.Page(0).Image().width(), 200);
        EXPECT_EQ(f.fState.fDoc.fPages.Page(1).Image().width(), 200);
        EXPECT_EQ(f.fState.fDoc.fPages.Page(2).Image().width(), 210);

        // Delete Current Page leaves the backup pages alone.
        f.fState.fDoc.fMViewBuffer = f.fState.fDoc.fPages;
        f.fState.SelectPage(0);
        f.fUi.fConfirmAnswers = {daYes};
        f.fState.Execute(cmDeleteCurrentPage);
        ASSERT_FALSE(f.fUi.fAsked.isEmpty());
        EXPECT_EQ(f.fUi.fAsked.last(), "Delete page 1, are you sure?");
        EXPECT_EQ(f.fState.fDoc.fPages.Count(), 2);
        EXPECT_EQ(f.fState.fDoc.fMViewBuffer.Count(), 3);

        // Save Image writes every page and leaves the page list as it was.
        f.fUi.fFileAnswers = {f.fDir.File("saved.tif")};
        EXPECT_TRUE(f.fState.Execute(cmSaveDocument));
        EXPECT_EQ(f.fState.fDoc.fPages.Count(), 2);
        TPageList saved;
        LoadDocumentPages(f.fDir.File("saved.tif"), saved);
        EXPECT_EQ(saved.Count(), 2);
        ASSERT_FALSE(f.fUi.fDialogs.isEmpty());
        EXPECT_EQ(f.fUi.fDialogs.last().fTitle, "Save Document");
    }
    { // Append adds after the existing pages; Open Document loads without asking.
        // Open Document on a fresh window has nothing unsaved, so it loads without asking a
        // question.
        TStateFixture f;
        f.fUi.fFileAnswers = {f.MakeDocument(2)};
        f.fState.Execute(cmOpenDocument);
        EXPECT_EQ(f.fState.fDoc.fPages.Count(), 2);
        EXPECT_TRUE(f.fUi.fAsked.isEmpty());
        f.fState.SetUserMode(umPrepare);
        f.fUi.fFileAnswers = {f.MakeDocument(3, QStringLiteral("more.tif"))};
        // Appending in prepare mode adds the three pages after the two, and the image name stays
        // that of the first file.
        EXPECT_TRUE(f.fState.Execute(cmAppendAdditionalDocument));
        EXPECT_EQ(f.fState.fDoc.fPages.Count(), 5);
        EXPECT_EQ(f.fState.fDoc.fImageName, f.fDir.File("doc.tif"));
        // An empty file answer, as from a cancelled dialog, appends nothing.
        f.fUi.fFileAnswers = {QString()};
        f.fState.Execute(cmAppendAdditionalDocument);
        EXPECT_EQ(f.fState.fDoc.fPages.Count(), 5);
    }
}

TEST(MainState, PrintDrawsFieldsOnlyIntoACopyAndSavesSettingsWhenPrinted) {
    TStateFixture f;
    f.fState.fLoader.LoadImage(f.MakeDocument(2));
    f.AddField(1, QStringLiteral("Name"));
    f.fState.fDoc.fAnswerList.SetLines({"Name=WWWWWW"});
    f.fState.SetUserMode(umPrepare);
    f.fState.SelectPage(1);
    // A copy of the first page's image before printing, to prove later that the drawn field did
    // not stay.
    const QImage before = f.fState.fDoc.fPages.Page(0).Image();

    // PreparePrint draws the field's answer into the page images and keeps the original two pages
    // in fMViewBuffer.
    f.fState.fFileMenu.PreparePrint();
    EXPECT_NE(f.fState.fDoc.fPages.Page(0).Image(), before) << "the field is drawn for printing";
    EXPECT_EQ(f.fState.fDoc.fMViewBuffer.Count(), 2);
    // An unprinted finish puts the original images back, keeps page 1 shown and writes no printer
    // settings file.
    f.fState.fFileMenu.FinishPrint(false);
    EXPECT_EQ(f.fState.fDoc.fPages.Page(0).Image(), before);
    EXPECT_EQ(f.fState.ShownPage(), 1);
    EXPECT_FALSE(FileExists(f.fState.fPrinterSettingsINI));

    // After a real print the changed top margin is written to the printer settings file beside the
    // configuration.
    f.fState.fPrintSettings.fMarginTop = 0.8;
    f.fState.fFileMenu.PreparePrint();
    f.fState.fFileMenu.FinishPrint(true);
    ASSERT_TRUE(FileExists(f.fState.fPrinterSettingsINI));
    EXPECT_EQ(f.fState.fPrinterSettingsINI, f.fDir.File("cfg/Inkvale_Printer.ini"));

    // The next start reads them back.
    TScriptedUi ui;
    TMainState next(ui, f.fDir.Path(), f.fDir.File("cfg/Inkvale.INI"));
    EXPECT_EQ(next.fPrintSettings.fMarginTop, 0.5);
    next.RestoreSettings();
    EXPECT_EQ(next.fPrintSettings.fMarginTop, 0.8);
}

TEST(MainState, SettingsSurviveARestartButTheStartTimerOpensTheMonitorOnlyWhenAsked) {
    TScratchDir dir;
    {
        TScriptedUi ui;
        TMainState s(ui, dir.Path(), dir.File("cfg/Inkvale.INI"));
        // Without a settings file, the incomplete folder defaults to Incomplete/ under the data
        // path, and the delayed start timer runs.
        s.RestoreSettings();
        EXPECT_EQ(s.fSettings.fIncompleteFolder, dir.Path() + "/Incomplete/");
        EXPECT_TRUE(s.timrDelayStart.isActive());
        s.fSettings.fShowToSign = false;
        s.fSettings.fWizLineBreak = 10; // below the floor: reads back as 25
        // A track bar zoom puts the view in custom mode, and a restart comes back at 42 in custom
        // mode.
        s.ApplyTrackBarZoom(42);
        s.fDoc.fDefaultFont.fName = QStringLiteral("Arial");
        // These save options come back after the restart as -1, LZW, JPEG, Letter, 75 and 300, not
        // as the values set here.
        s.fFileSaveSettings.TiffCompression = ioTIFF_G4FAX;
        s.fFileSaveSettings.PdfPaperSize = iepA4;
        s.fFileSaveSettings.DPI = 150;
        ASSERT_TRUE(s.SaveSettings());
    }
    TScriptedUi ui;
    TMainState s(ui, dir.Path(), dir.File("cfg/Inkvale.INI"));
    s.RestoreSettings();
    EXPECT_FALSE(s.fSettings.fShowToSign);
    EXPECT_EQ(s.fSettings.fWizLineBreak, 25);
    EXPECT_EQ(s.TrackBarPosition(), 42);
    EXPECT_EQ(s.ViewMode(), vmCustom);
    EXPECT_EQ(s.fDoc.fDefaultFont.fName, "Arial");
    EXPECT_EQ(s.fFileSaveSettings.ImageType, -1);
    EXPECT_EQ(s.fFileSaveSettings.TiffCompression, ioTIFF_LZW);
    EXPECT_EQ(s.fFileSaveSettings.PdfCompression, ioPDF_JPEG);
    EXPECT_EQ(s.fFileSaveSettings.PdfPaperSize, iepLetter);
    EXPECT_EQ(s.fFileSaveSettings.JpegQuality, 75);
    EXPECT_EQ(s.fFileSaveSettings.DPI, 300);

    // The start timer opens the monitor only when fShowToSign is on and no file came from the
    // command line: 0, then 1, then still 1.
    int monitors = 0;
    s.fShowDocumentsToSign = [&] { ++monitors; };
    s.fOpenFromCommandLine = [] { return false; };
    s.DelayStartTimer();
    EXPECT_EQ(monitors, 0);
    s.fSettings.fShowToSign = true;
    s.DelayStartTimer();
    EXPECT_EQ(monitors, 1);
    s.fOpenFromCommandLine = [] { return true; };
    s.DelayStartTimer();
    EXPECT_EQ(monitors, 1);
}

TEST(MainState, DataEntryCommandsMarkTheDocumentAndSaveHistoryAndAnswers) {
    TStateFixture f;
    f.fState.fLoader.LoadImage(f.MakeDocument(2));
    f.fState.SetUserMode(umPrepare);
    // Without a map file, page entry is refused with one error.
    EXPECT_FALSE(f.fState.Execute(cmPageEntry));
    EXPECT_EQ(f.fUi.fErrors, QStringList({"Document and Map Files are required."}));
    EXPECT_FALSE(f.fState.Execute(cmSaveAnswerstoFile)) << "refused in prepare mode by the mode table";

    // Gives the document a field and a map, and creates the map folder so the history file can be
    // written.
    f.AddField(0, QStringLiteral("Name"));
    f.fState.fDoc.fMapFileName = f.fDir.File("Lease.smp");
    QDir().mkpath(f.fState.fSettings.fMapFileFolder);
    // The queued wizard step fills Name and returns true, accepting the entry.
    f.fUi.fWizardAnswers.push_back([](const TWizardRequest &, TWizardAnswers &mAnswers) {
        mAnswers.SetValue(QStringLiteral("Name"), QStringLiteral("Ada"));
        return true;
    });
    // Data entry marks the signing document dirty and copies the answers. It prompts about the
    // prepare bar, writes Lease.hst to the map folder and is no longer busy afterwards.
    EXPECT_TRUE(f.fState.Execute(cmDataEntry));
    EXPECT_TRUE(f.fState.fDoc.fSignDirty);
    EXPECT_EQ(f.fState.fDoc.fAnswerList.Lines(), QStringList({"Name=Ada"}));
    EXPECT_EQ(f.fUi.fPrompts, QStringList({"Please review the documents and click \"Save To-Sign...\" when done."}));
    EXPECT_TRUE(FileExists(f.fState.fSettings.fMapFileFolder + "/Lease.hst"));
    EXPECT_FALSE(f.fState.Busy());

    // Save Answers to File proposes the map's answers file (editor only).
    f.fState.SetUserMode(umEdit);
    f.fUi.fFileAnswers = {f.fDir.File("out.ans")};
    EXPECT_TRUE(f.fState.Execute(cmSaveAnswerstoFile));
    ASSERT_FALSE(f.fUi.fDialogs.isEmpty());
    EXPECT_EQ(f.fUi.fDialogs.last().fFileName, f.fDir.File("Lease.ans"));
    EXPECT_EQ(ReadBytes(f.fDir.File("out.ans")), QByteArray("Name=Ada\r\n"));

    // On the signing bar the prompt names that bar's next commands.
    f.fState.SetUserMode(umSign);
    f.fUi.fWizardAnswers.push_back([](const TWizardRequest &, TWizardAnswers &) { return true; });
    EXPECT_TRUE(f.fState.Execute(cmDataEntry));
    ASSERT_FALSE(f.fUi.fPrompts.isEmpty());
    EXPECT_EQ(f.fUi.fPrompts.last(), "Click Sign Document to sign, or Save Incomplete to finish later.");
}

namespace {

// The editor with a two-page document whose first page holds one field the
// person has just moved: unsaved edits, the map's real commands.
void EditAField(TStateFixture &f) {
    // Connecting the editor commands lets the key press below move the field and mark the map.
    f.fState.fEditorCommands.Connect();
    f.fState.fLoader.LoadImage(f.MakeDocument(2));
    f.AddField(1, QStringLiteral("Tenant"));
    f.fState.SetUserMode(umEdit);
    f.fState.SelectPage(0);
    ASSERT_EQ(f.ObjectNames(), QStringList{"Tenant"});
    f.fState.fEditor.SelectOnly(f.fState.fDoc.fPageView.GetObjFromIndex(0));
    // Shift+Right nudges the selected field to the right, which sets the modified flag and changes
    // fLeft.
    ASSERT_TRUE(f.fState.fEditor.KeyPress(Qt::Key_Right, Qt::ShiftModifier));
    ASSERT_TRUE(f.fState.fDoc.fMapModified);
}

// The left edge of the first object in the view, used to prove the nudge survived.
int FieldLeft(TStateFixture &f) {
    return f.fState.fDoc.fPageView.Obj(f.fState.fDoc.fPageView.GetObjFromIndex(0)).fLeft;
}

} // namespace

TEST(MainState, YesToSaveChangesThatWritesNothingKeepsTheEditsOnEveryWayOut) {
    // Each way of leaving reports success. New Map and Open Map File count only when Execute
    // returns true and the map is no longer modified.
    const struct {
        const char *fWay;
        std::function<bool(TMainState &)> fLeave;
    } ways[] = {
        {"Exit", [](TMainState &s) { return s.FormCloseQuery(); }},
        {"New Map", [](TMainState &s) { return s.Execute(cmNewMap) && !s.fDoc.fMapModified; }},
        {"Open Map File", [](TMainState &s) { return s.Execute(cmOpenMapFile) && !s.fDoc.fMapModified; }},
    };
    for (const auto &way : ways)
        for (const bool failingSave : {false, true}) {
            TStateFixture f;
            EditAField(f);
            const int moved = FieldLeft(f);
            // Yes, then the save dialog cancelled, or a map file that cannot be written.
            if (failingSave)
                f.fState.fDoc.fMapFileName = f.fDir.File("no-such-folder/x/form.smp");
            f.fUi.fConfirmAnswers = {daYes};
            // Yes with no save refuses every way out after the single question. Edit mode, the
            // modified flag, the field and its moved position all remain.
            EXPECT_FALSE(way.fLeave(f.fState)) << way.fWay << failingSave;
            EXPECT_EQ(f.fUi.fAsked, QStringList{"Save Changes? [cancel]"}) << way.fWay << failingSave;
            EXPECT_EQ(f.fState.fUserMode, umEdit) << way.fWay << failingSave;
            EXPECT_TRUE(f.fState.fDoc.fMapModified) << way.fWay << failingSave;
            ASSERT_EQ(f.ObjectNames(), QStringList{"Tenant"}) << way.fWay << failingSave;
            EXPECT_EQ(FieldLeft(f), moved) << way.fWay << failingSave;
            EXPECT_EQ(f.fUi.fErrors.size(), failingSave ? 1 : 0) << way.fWay;
        }
}

TEST(MainState, EveryWayThatReplacesTheDocumentAsksAboutUnsavedMapEditsFirst) {
    const struct {
        const char *fWay;
        std::function<bool(TStateFixture &, const QString &)> fOpen;
    } ways[] = {
        {"Open Document", [](TStateFixture &f, const QString &) { return f.fState.Execute(cmOpenDocument); }},
        {"Open Document to Sign",
         [](TStateFixture &f, const QString &) { return f.fState.Execute(cmOpenDocumenttoSign); }},
        {"Monitor Documents to Sign",
         [](TStateFixture &f, const QString &) { return f.fState.Execute(cmMonitorDocumentstoSign); }},
        {"a drop or a recent file",
         [](TStateFixture &f, const QString &mOther) { return f.fState.fFileMenu.OpenFile(mOther); }},
    };
    // Each way to open another document must ask about the unsaved map first.
    for (const auto &way : ways) {
        TStateFixture f;
        EditAField(f);
        const QString other = f.MakeDocument(3, QStringLiteral("other.tif"));
        // Cancel: nothing is asked for or opened, the edits stay.
        f.fUi.fConfirmAnswers = {daCancel};
        EXPECT_FALSE(way.fOpen(f, other)) << way.fWay;
        EXPECT_EQ(f.fUi.fAsked, QStringList{"Save Changes? [cancel]"}) << way.fWay;
        EXPECT_TRUE(f.fUi.fDialogs.isEmpty()) << way.fWay;
        EXPECT_TRUE(f.fUi.fMonitoredFolders.isEmpty()) << way.fWay;
        EXPECT_EQ(f.fState.fDoc.PageCount(), 2) << way.fWay;
        EXPECT_TRUE(f.fState.fDoc.fMapModified) << way.fWay;
        // Yes saves the map before the other document comes.
        f.fUi.fAsked.clear();
        f.fUi.fConfirmAnswers = {daYes};
        // The first file answer is the map's save name, as the map has none yet. The second is the
        // document to open, so the map file must exist afterwards.
        f.fUi.fFileAnswers = {f.fDir.File("form.smp"), other};
        way.fOpen(f, other);
        EXPECT_EQ(f.fUi.fAsked.value(0), "Save Changes? [cancel]") << way.fWay;
        EXPECT_TRUE(QFileInfo::exists(f.fDir.File("form.smp"))) << way.fWay;
    }
}

TEST(MainState, EditsInToolModeEnteredFromTheEditorAreKeptAndMarked) {
    TStateFixture f;
    EditAField(f);
    const int moved = FieldLeft(f);
    // Ctrl+Shift+T from the editor enters tool mode with the editor's fields still shown.
    ASSERT_TRUE(f.fState.FormKeyDown(Qt::Key_T, Qt::ControlModifier | Qt::ShiftModifier));
    ASSERT_EQ(f.fState.fUserMode, umTool);
    // Marks the edits saved and clears the flag, so only the next nudge can set it again.
    f.fState.fEditor.MarkSaved();
    f.fState.SetMapModified(false);
    // Another nudge in tool mode marks the map, and a page change keeps it.
    f.fState.fEditor.SelectOnly(f.fState.fDoc.fPageView.GetObjFromIndex(0));
    ASSERT_TRUE(f.fState.fEditor.KeyPress(Qt::Key_Right, Qt::ShiftModifier));
    EXPECT_TRUE(f.fState.fDoc.fMapModified);
    const int movedAgain = FieldLeft(f);
    EXPECT_GT(movedAgain, moved);
    // Leaving the page and coming back keeps the field where it was moved, and keeps the modified
    // flag.
    f.fState.SelectPage(1);
    f.fState.SelectPage(0);
    ASSERT_EQ(f.ObjectNames(), QStringList{"Tenant"});
    EXPECT_EQ(FieldLeft(f), movedAgain);
    EXPECT_TRUE(f.fState.fDoc.fMapModified);
}
