// The previews of the map editor: data entry and signing run on the map in
// work, and Exit Preview Mode gives the editor back its map, pages,
// selection and undo as they were, with nothing written.

#include "RoadTestSupport.h"
#include "ScriptedUi.h"
#include "TestSupport.h"
#include "workflow/window/MainState.h"

#include <gtest/gtest.h>

#include <QFileInfo>
#include <QPainter>

namespace {

constexpr int kDpi = 100;

// Two grey Letter pages at 100 DPI with a saved map: the global field
// "Client"; on page 1 "Client", "Tenant", the signature "Sig" stamping
// "Date"; on page 2 "Unit". Page 1 is in the editor.
struct TPreviewFixture {
    TScratchDir fDir;
    TScriptedUi fUi;
    TMainState fState{fUi, fDir.Path(), fDir.File(QStringLiteral("cfg/Inkvale.INI"))};
    QString fMap = fDir.File(QStringLiteral("form.smp"));

    TPreviewFixture() {
        for (int i = 0; i < 2; ++i) {
            QImage image(850, 1100, QImage::Format_Grayscale8);
            image.fill(255);
            fState.fDoc.fPages.Append(TPage(image, kDpi, kDpi));
        }
        fState.fDoc.fImageName = fDir.File(QStringLiteral("form.tif"));
        fState.DocumentLoaded();
        Add(0, otText, "Client", {});
        Add(1, otText, "Client", {1, 0.5, 3, 0.8});
        Add(1, otText, "Tenant", {1, 1, 3, 1.5});
        Add(1, otSignature, "Sig", {1, 3, 3, 3.5}).fLink = QStringLiteral("Date");
        Add(1, otText, "Date", {4, 3, 6, 3.5});
        Add(2, otText, "Unit", {1, 1, 3, 1.5});
        fState.SetUserMode(umEdit);
        fState.SelectPage(0);
        // Page 2 visited once, as a person would, so the map knows it.
        fState.SelectPage(1);
        fState.SelectPage(0);
        fState.fEditorCommands.SaveMapFile(fMap);
    }
    TSignObject &Add(int mPage, TSignObjType mType, const char *mName, TFloatRect mRect) {
        auto o = std::make_unique<TSignObject>();
        o->fPage = mPage;
        o->fObjType = mType;
        o->fName = QString::fromLatin1(mName);
        o->fRect = mRect;
        fState.fDoc.fItemManager.ObjList().push_back(std::move(o));
        return *fState.fDoc.fItemManager.ObjList().back();
    }
    const TVectorPage &View() const { return fState.fDoc.fPageView; }
    int Handle(const char *mName) const { return View().FindObjByName(mName, true); }
    QRect Box(const char *mName) const { return View().Obj(Handle(mName)).Rect(); }
    QString Text(const char *mName) const { return View().Obj(Handle(mName)).fText; }
    // Moves "Tenant" one inch right with the mouse: an unsaved edit.
    void MoveTenant() {
        fState.fEditor.Press({150, 120}, Qt::NoModifier);
        fState.fEditor.Move({250, 120});
        fState.fEditor.Release({250, 120});
    }
};

QImage Ink() {
    QImage ink(200, 50, QImage::Format_RGB32);
    ink.fill(Qt::white);
    QPainter(&ink).fillRect(20, 20, 160, 10, Qt::black);
    return ink;
}

} // namespace

TEST(MapPreview, GlobalEntryRunsOnTheMapInWorkAndExitGivesTheEditorBack) {
    TPreviewFixture f;
    f.MoveTenant();
    ASSERT_TRUE(f.fState.fDoc.fMapModified);
    const QByteArray saved = ReadBytes(f.fMap);

    f.fUi.fWizardAnswers.push_back(AnswerByCaption({{"Client", "Acme"}}));
    ASSERT_TRUE(f.fState.Execute(cmPreviewGlobalEntry));
    // The global form runs on the questions in work at once: no save asked.
    EXPECT_TRUE(f.fUi.fAsked.isEmpty());
    ASSERT_EQ(f.fUi.fWizards.size(), 1);
    EXPECT_EQ(f.fUi.fWizards[0].fCaption, QStringLiteral("Inkvale Text Entry Global"));
    EXPECT_EQ(f.fState.UserMode(), umEditPreview);
    EXPECT_TRUE(f.fState.ExitPreviewVisible());
    EXPECT_FALSE(f.fState.PropertiesVisible());
    // The page shows the answers where the unsaved edit put the fields.
    f.fState.SelectPage(0);
    EXPECT_EQ(f.Text("Client"), QStringLiteral("Acme"));
    EXPECT_EQ(f.Text("Tenant"), QString());
    EXPECT_EQ(f.Box("Tenant"), QRect(200, 100, 200, 50));
    EXPECT_FALSE(f.fState.CommandEnabled(cmSaveMapFile));
    EXPECT_FALSE(f.fState.fDoc.fSignDirty);
    EXPECT_FALSE(QFileInfo::exists(TSignDocument::HistoryFileName(f.fMap, f.fState.fSettings.fMapFileFolder)));

    ASSERT_TRUE(f.fState.Execute(cmExitPreviewMode));
    EXPECT_EQ(f.fState.UserMode(), umEdit);
    EXPECT_FALSE(f.fState.ExitPreviewVisible());
    EXPECT_EQ(ReadBytes(f.fMap), saved);
    // The edit is still in work and marked unsaved.
    EXPECT_TRUE(f.fState.fDoc.fMapModified);
    EXPECT_TRUE(f.fState.MapLabelRed());
    EXPECT_EQ(f.View().SelectedObjects(), QList<int>{f.Handle("Tenant")});
    EXPECT_EQ(f.fState.fPanel.EditText(peName), QStringLiteral("Tenant"));
    EXPECT_EQ(f.Text("Client"), QStringLiteral("Client"));
    // The undo history is the one before the preview: undoing the move makes
    // the map clean again.
    ASSERT_TRUE(f.fState.Execute(cmUndo));
    EXPECT_EQ(f.Box("Tenant"), QRect(100, 100, 200, 50));
    EXPECT_FALSE(f.fState.fDoc.fMapModified);
    // Nothing of the preview went into the map.
    f.fState.SelectPage(1);
    f.fState.SelectPage(0);
    EXPECT_EQ(f.Text("Client"), QStringLiteral("Client"));
}

TEST(MapPreview, PageAndSignatureEntryLeaveThePagesAsTheyWere) {
    TPreviewFixture f;
    f.fState.SelectPage(1);
    const QImage page1 = f.fState.fDoc.fPages.Page(0).Image();

    f.fUi.fWizardAnswers.push_back(AnswerByCaption({{"Unit", "7B"}}));
    ASSERT_TRUE(f.fState.Execute(cmPreviewTextEntry));
    ASSERT_EQ(f.fUi.fWizards.size(), 1);
    EXPECT_EQ(f.fUi.fWizards[0].fCaption, QStringLiteral("Inkvale Text Entry - Page 2"));
    EXPECT_EQ(f.Text("Unit"), QStringLiteral("7B"));

    // A second preview runs on in the same one.
    f.fUi.fSignatures = {Ink()};
    ASSERT_TRUE(f.fState.Execute(cmPreviewSignatureEntry));
    EXPECT_TRUE(f.fUi.fAsked.isEmpty());
    ASSERT_EQ(f.fUi.fPads.size(), 1);
    EXPECT_GT(DarkPixels(f.fState.fDoc.fPages.Page(0), {1, 3, 3, 3.5}), 0);
    EXPECT_GT(DarkPixels(f.fState.fDoc.fPages.Page(0), {4, 3, 6, 3.5}), 0); // the stamp

    ASSERT_TRUE(f.fState.Execute(cmExitPreviewMode));
    EXPECT_EQ(f.fState.fDoc.fPages.Page(0).Image(), page1);
    EXPECT_EQ(f.fState.fDoc.fMViewBuffer.Count(), 0);
    EXPECT_EQ(f.fState.SelectedPage(), 1);
    EXPECT_EQ(f.fState.ShownPage(), 1);
    EXPECT_EQ(f.Text("Unit"), QStringLiteral("Unit"));
    EXPECT_FALSE(f.fState.fDoc.fMapModified);
    f.fState.SelectPage(0);
    EXPECT_EQ(DarkPixels(f.fState.fDoc.fPageView.Page(), {1, 3, 3, 3.5}), 0);
}

TEST(MapPreview, RefusalsAndTheSaveQuestion) {
    {
        TPreviewFixture f; // without a map name: only the global form, which needs no saved map
        f.fState.fDoc.fMapFileName.clear();
        for (TCommand c : {cmPreviewTextEntry, cmPreviewSignatureEntry})
            EXPECT_FALSE(f.fState.CommandEnabled(c)) << c;
        EXPECT_TRUE(f.fState.CommandEnabled(cmPreviewGlobalEntry));
    }
    {
        TPreviewFixture f; // a name of blanks
        f.fState.fDoc.fMapFileName = QStringLiteral("  ");
        EXPECT_FALSE(f.fState.Execute(cmPreviewSignatureEntry));
        EXPECT_EQ(f.fUi.fErrors, QStringList{QStringLiteral("File must be saved!")});
        EXPECT_EQ(f.fState.UserMode(), umEdit);
    }
    {
        TPreviewFixture f; // Cancel at "Save Changes?" stops
        f.MoveTenant();
        f.fUi.fConfirmAnswers = {daCancel};
        f.fState.Execute(cmPreviewTextEntry);
        EXPECT_TRUE(f.fUi.fWizards.isEmpty());
        EXPECT_EQ(f.fState.UserMode(), umEdit);
        EXPECT_TRUE(f.fState.fDoc.fMapModified);
    }
    {
        TPreviewFixture f; // Yes saves first; a cancelled pad keeps the preview
        f.MoveTenant();
        f.fUi.fConfirmAnswers = {daYes};
        EXPECT_TRUE(f.fState.Execute(cmPreviewSignatureEntry));
        EXPECT_FALSE(f.fState.fDoc.fMapModified);
        EXPECT_EQ(f.fUi.fPads.size(), 1);
        EXPECT_EQ(f.fState.UserMode(), umEditPreview);
        TSignDocument check;
        check.fPageView.SetPage(f.fState.fDoc.fPages.Page(0));
        check.fItemManager.LoadFile(f.fMap);
        EXPECT_EQ(check.fItemManager.ObjList()[2]->fRect, (TFloatRect{2, 1, 4, 1.5}));
    }
}

TEST(MapPreview, ClosingDuringAPreviewSavesTheMapInWork) {
    TPreviewFixture f;
    f.MoveTenant();
    f.fUi.fConfirmAnswers = {daNo};
    f.fUi.fSignatures = {Ink()};
    ASSERT_TRUE(f.fState.Execute(cmPreviewSignatureEntry));
    ASSERT_EQ(f.fState.UserMode(), umEditPreview);

    f.fUi.fConfirmAnswers = {daYes};
    EXPECT_TRUE(f.fState.FormCloseQuery());
    EXPECT_EQ(f.fState.UserMode(), umEdit);
    TSignDocument check;
    check.fPageView.SetPage(f.fState.fDoc.fPages.Page(0));
    check.fItemManager.LoadFile(f.fMap);
    ASSERT_EQ(check.fItemManager.ObjList().size(), 6u);
    EXPECT_EQ(check.fItemManager.ObjList()[2]->fRect, (TFloatRect{2, 1, 4, 1.5}));
    EXPECT_FALSE(f.fState.fDoc.fMapModified);
}
