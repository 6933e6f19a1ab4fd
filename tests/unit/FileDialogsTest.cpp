// The two shared file dialogs: each kind's row, and what one use leaves for
// the next.

#include "ScriptedUi.h"
#include "TestSupport.h"
#include "util/InkvaleError.h"
#include "workflow/window/MainState.h"

#include <gtest/gtest.h>

namespace {

struct TDialogFixture {
    TScratchDir fDir;
    TScriptedUi fUi;
    TMainState fState{fUi, QStringLiteral("/prog"), fDir.File("Inkvale.INI")};
    TDialogFixture() { fState.RestoreSettings(); }
};

} // namespace

TEST(FileDialogs, OpenKindsSetFolderTitleFilterAndExtension) {
    TDialogFixture f;
    struct TCase {
        TFileKind fKind;
        QString fFolder, fTitle, fFilter, fExt;
    } cases[] = {
        {fkDocument, "/prog/Templates", "Open Image File", kImageFilter, ".tif"},
        {fkPrepare, "/prog/Templates", "Open Image File", kImageFilter, ".tif"},
        {fkMap, "/prog/Map", "Open Map File", "Signature Map Files|*.smp", ".smp"},
        {fkToSign, "/prog/ToSign", "Open To-Sign Document", "To-Sign Files | *.stif|All Files (*.*) | *.*", ".stif"},
        {fkIncomplete, "/prog/Incomplete/", "Open Incomplete Document", kOpenPackageFilter, ".stif"},
    };
    for (const TCase &c : cases) {
        f.fState.fOpenDialog.fFilterIndex = 3;
        f.fUi.fFileAnswers = {QString()};
        EXPECT_EQ(f.fState.AskOpenFileName(c.fKind), QString()) << "cancel gives no name";
        const TFileDialogState &d = f.fUi.fDialogs.last();
        EXPECT_FALSE(d.fSave);
        EXPECT_EQ(d.fInitialDir, c.fFolder);
        EXPECT_EQ(d.fTitle, c.fTitle);
        EXPECT_EQ(d.fFilter, c.fFilter);
        EXPECT_EQ(d.fDefaultExt, c.fExt);
        EXPECT_EQ(d.fFilterIndex, 0);
        EXPECT_TRUE(d.fFileName.isEmpty());
    }
    f.fUi.fFileAnswers = {QStringLiteral("/x/a.smp")};
    EXPECT_EQ(f.fState.AskOpenFileName(fkMap), "/x/a.smp");
    EXPECT_THROW(f.fState.AskOpenFileName(fkSigned), EInkvale);
}

TEST(FileDialogs, SaveKindsAndWhatTheDialogRemembers) {
    TDialogFixture f;
    // A to-sign package starts in the To-Sign folder with the save filter.
    f.fUi.fFileAnswers = {QStringLiteral("/prog/ToSign/a.stif")};
    EXPECT_EQ(f.fState.AskSaveFileName(fkToSign, QStringLiteral("a.stif")), "/prog/ToSign/a.stif");
    TFileDialogState d = f.fUi.fDialogs.last();
    EXPECT_TRUE(d.fSave);
    EXPECT_TRUE(d.fOverwritePrompt);
    EXPECT_EQ(d.fInitialDir, "/prog/ToSign");
    EXPECT_EQ(d.fTitle, "Save To-Sign Document");
    EXPECT_EQ(d.fFilter, "To-sign Files|*.stif");
    EXPECT_EQ(d.fDefaultExt, ".stif");
    EXPECT_EQ(d.fFileName, "a.stif");

    f.fUi.fFileAnswers = {QStringLiteral("/prog/Signed/x.pdf")};
    f.fState.AskSaveFileName(fkSigned, QStringLiteral("x.pdf"));
    d = f.fUi.fDialogs.last();
    EXPECT_EQ(d.fInitialDir, "/prog/Signed");
    EXPECT_EQ(d.fTitle, "Save Signed Document");
    EXPECT_EQ(d.fDefaultExt, ".pdf");
    EXPECT_EQ(d.fFilterIndex, 2);

    // Save Image after a signed document: PDF filter still selected, folder
    // as the last use left it, extension from the (empty) proposed name.
    f.fUi.fFileAnswers = {QString()};
    EXPECT_EQ(f.fState.AskSaveFileName(fkDocument, QString()), QString());
    d = f.fUi.fDialogs.last();
    EXPECT_EQ(d.fTitle, "Save Document");
    EXPECT_EQ(d.fFilterIndex, 2);
    EXPECT_EQ(d.fInitialDir, "/prog/Signed");
    EXPECT_EQ(d.fDefaultExt, "");

    f.fUi.fFileAnswers = {QString()};
    f.fState.AskSaveFileName(fkAnswers, QStringLiteral("/m/Lease.ans"));
    d = f.fUi.fDialogs.last();
    EXPECT_EQ(d.fTitle, "Save Answers");
    EXPECT_EQ(d.fInitialDir, "/prog/Map");
    EXPECT_EQ(d.fFilter, ".ans");
    EXPECT_EQ(d.fDefaultExt, ".ans");

    f.fUi.fFileAnswers = {QString()};
    f.fState.AskSaveFileName(fkMap, QString());
    EXPECT_EQ(f.fUi.fDialogs.last().fTitle, "Save Map File");
    EXPECT_EQ(f.fUi.fDialogs.last().fDefaultExt, ".smp");
    EXPECT_THROW(f.fState.AskSaveFileName(fkPrepare, QString()), EInkvale);
}

// A name chosen without an extension takes the chosen type's; only where the
// type names none does the dialog's default apply.
TEST(FileDialogs, ANameWithoutExtensionTakesTheChosenTypes) {
    const struct {
        TFileKind fKind;
        int fFilterIndex; // 0: as the kind sets it
        const char *fChosen;
        const char *fSaved;
    } cases[] = {
        {fkSigned, 1, "/s/Lease 7 Miller", "/s/Lease 7 Miller.tif"},
        {fkSigned, 2, "/s/Lease 7 Miller", "/s/Lease 7 Miller.pdf"},
        {fkSigned, 3, "/s/Lease 7 Miller", "/s/Lease 7 Miller.pdf"}, // All Files: the default
        {fkSigned, 1, "/s/Lease.pdf", "/s/Lease.pdf"},               // an extension typed wins
        {fkSigned, 1, "/s.d/Lease", "/s.d/Lease.tif"},
        {fkDocument, 3, "/s/scan", "/s/scan"}, // no type and no default: as typed
        {fkToSign, 0, "/t/Miller", "/t/Miller.stif"},
        {fkMap, 0, "/m/Lease", "/m/Lease.smp"},
        {fkAnswers, 0, "/m/Lease", "/m/Lease.ans"},
    };
    for (const auto &c : cases) {
        TDialogFixture f;
        f.fUi.fFilterIndexChosen = c.fFilterIndex == 0 ? -1 : c.fFilterIndex;
        f.fUi.fFileAnswers = {QString::fromUtf8(c.fChosen)};
        EXPECT_EQ(f.fState.AskSaveFileName(c.fKind, QString()), QString::fromUtf8(c.fSaved))
            << int(c.fKind) << " " << c.fFilterIndex << " " << c.fChosen;
    }
}

TEST(FileDialogs, FiltersBecomeQtNameFilters) {
    EXPECT_EQ(QtNameFilters(kImageFilter),
              QStringList({"Tiff Files (*.tif *.tiff)", "PDF Files (*.pdf)", "All Files (*.*)"}));
    EXPECT_EQ(QtNameFilters(kSavePackageFilter), QStringList({"To-sign Files (*.stif)"}));
    // The answers filter has no pattern of its own: it must still match .ans files.
    EXPECT_EQ(QtNameFilters(kAnswersFilter), QStringList({"Answers (*.ans)"}));

    // The extension a save dialog adds to a name typed without one.
    EXPECT_EQ(FilterExtension("Tiff Files (*.tif *.tiff)"), ".tif");
    EXPECT_EQ(FilterExtension("PDF Files (*.pdf)"), ".pdf");
    EXPECT_EQ(FilterExtension("All Files (*.*)"), "");
    EXPECT_EQ(FilterExtension("Anything (*)"), "");
}
