// Package commands through the main state with a scripted person: prepare,
// save to-sign and incomplete, open from the monitor, the menu and the
// command line, hostile packages, and cancelling each step.

#include "ScriptedUi.h"
#include "TestSupport.h"
#include "package/ExeEmbed.h"
#include "package/FileCombineExtract.h"
#include "util/FileUtils.h"
#include "workflow/window/MainState.h"
#include "workflow/sample/SampleForm.h"
#include "workflow/road/ToSignFolder.h"

#include <gtest/gtest.h>

#include <QCoreApplication>

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace {

// Lists the temp folder's entries named NQX*. Tests compare this list before and after to show
// that every temporary folder made while unpacking was removed.
QStringList TempFolders() {
    return QDir(GetTempFolder()).entryList({"NQX*"}, QDir::Dirs | QDir::Files);
}

// Members are built in declaration order: fState needs fUi and fDir to exist already, and
// fTempBefore is taken after fTemp and fState are set up.
struct TPackageFixture {
    TPrivateTempFolder fTemp;
    TScratchDir fDir;
    TScriptedUi fUi;
    TMainState fState{fUi, fDir.Path(), fDir.File("cfg/Inkvale.INI")};
    QStringList fTempBefore = TempFolders();

    // Points the Incomplete folder into the scratch tree and creates the folders the commands use.
    // The sample map and answers are named Lease, which these tests show is found for documents
    // named "Lease ..." but not for "Invoice" or "Other".
    TPackageFixture() {
        fState.fSettings.fIncompleteFolder = fDir.File("Incomplete/");
        for (const char *folder : {"Map", "Templates", "ToSign/backup", "Signed", "Incomplete/backup"})
            QDir().mkpath(fDir.File(folder));
        WriteSampleMap(fDir.File("Map/Lease.smp"));
        WriteSampleAnswers(fDir.File("Map/Lease.ans"));
    }

    /// A small document of `mPages` 1-bit pages at 100 DPI.
    QString MakeDocument(const QString &mName, int mPages = 3) {
        QList<QImage> pages;
        for (int i = 0; i < mPages; ++i) {
            // 300x400 pixels at 3937 dots per metre is 100 DPI (3937 × 0.0254 ≈ 100), on a page
            // filled with zeros.
            QImage image(300, 400, QImage::Format_Mono);
            image.fill(0);
            image.setDotsPerMeterX(3937);
            image.setDotsPerMeterY(3937);
            pages << image;
        }
        WriteMultiPageTiff(fDir.File(mName), pages);
        return fDir.File(mName);
    }

    /// Prepares `mDocument` and saves it to-sign as `mPackage` (in ToSign).
    QString PrepareAndSave(const QString &mDocument, const QString &mPackage) {
        // fFileAnswers queues the scripted person's answers to the file dialogs in order: first
        // the document to prepare, then the package name to save under.
        fUi.fFileAnswers = {mDocument};
        EXPECT_TRUE(fState.Execute(cmPrepareDocumenttoSign));
        fUi.fFileAnswers = {fDir.File("ToSign/" + mPackage)};
        EXPECT_TRUE(fState.Execute(cmSaveToSign));
        return fDir.File("ToSign/" + mPackage);
    }

    // Unpacks into a throwaway scratch folder and keeps only file names, in the order ExtractFiles
    // reports them, so the comparison does not depend on where it unpacked.
    QStringList Members(const QString &mPackage) {
        QStringList files;
        TScratchDir out;
        EXPECT_TRUE(ExtractFiles(mPackage, out.Path(), &files));
        for (QString &f : files)
            f = QFileInfo(f).fileName();
        return files;
    }
};

} // namespace

TEST(Packages, PrepareSaveToSignOpenFromTheMonitorAndSaveIncomplete) {
    TPackageFixture f;
    TMainState &s = f.fState;
    const QString doc = f.MakeDocument("Templates/Lease 7 Miller.tif");

    f.fUi.fFileAnswers = {doc};
    ASSERT_TRUE(s.Execute(cmPrepareDocumenttoSign)) << f.fUi.fErrors.join('\n').toStdString();
    EXPECT_EQ(s.fUserMode, umPrepare);
    EXPECT_FALSE(s.fDoc.fDirectMode);
    EXPECT_EQ(s.fDoc.fImageName, doc);
    EXPECT_EQ(s.fDoc.fMapFileName, f.fDir.File("Map/Lease.smp"));
    EXPECT_EQ(s.fDoc.fAnswerList.Value("Landlord"), "Brenwick Property Services");
    // The open dialog for preparing starts in the template folder.
    EXPECT_EQ(f.fUi.fDialogs.last().fInitialDir, s.fSettings.fTemplateFolder);

    // A non-ASCII name and a CRLF memo with several lines check that answers survive packing and
    // unpacking unchanged.
    s.fDoc.fAnswerList.SetValue("TenantName", "Zoë Müller");
    const QString memo = "No pets.\r\nBike may be kept in the hall.\r\n";
    s.fDoc.fAnswerList.SetValue("Notes", memo);
    const QString pkg = f.fDir.File("ToSign/Lease 7 Miller.stif");
    f.fUi.fFileAnswers = {pkg};
    // The monitor shown after saving is sorted as the person left it, and
    // keeps what they choose there.
    s.fSettings.fToSignSort = {0, true};
    // fToSignSort is the sort the monitor is opened with; fSortChosen is what the scripted person
    // picks there, and it must be written back to the settings.
    f.fUi.fSortChosen = TListSort{2, false};
    ASSERT_TRUE(s.Execute(cmSaveToSign)) << f.fUi.fErrors.join('\n').toStdString();
    EXPECT_EQ(f.fUi.fMonitorSorts, QList<TListSort>{(TListSort{0, true})});
    EXPECT_EQ(s.fSettings.fToSignSort, (TListSort{2, false}));
    // The save dialog proposes the document's base name without its extension.
    EXPECT_EQ(f.fUi.fDialogs.last().fFileName, "Lease 7 Miller");
    EXPECT_EQ(f.fUi.fPrompts.last(), "To-Sign \"" + pkg + "\" is created successfully.");
    EXPECT_EQ(s.fUserMode, umIdle);
    EXPECT_TRUE(s.fDoc.fImageName.isEmpty());
    EXPECT_EQ(f.fUi.fMonitoredFolders, QStringList{s.fSettings.fToSignFolder}); // shown after saving, none chosen
    // A to-sign package holds the answers, the document renamed with the ~^~^OVERLAY suffix, and
    // the map.
    EXPECT_EQ(f.Members(pkg), QStringList({"Lease.ans", "Lease 7 Miller~^~^OVERLAY.tif", "Lease.smp"}));
    EXPECT_EQ(ListDocumentsToSign(s.fSettings.fToSignFolder), QStringList{"Lease 7 Miller.stif"});
    // Saving leaves no temporary folder behind.
    EXPECT_EQ(TempFolders(), f.fTempBefore);

    // The signer picks it in the monitor.
    f.fUi.fChosenPackages = {pkg};
    ASSERT_TRUE(s.Execute(cmMonitorDocumentstoSign)) << f.fUi.fErrors.join('\n').toStdString();
    EXPECT_EQ(s.fUserMode, umSign);
    EXPECT_FALSE(s.fDoc.fDirectMode);
    EXPECT_EQ(s.fDoc.fToSignFileName, pkg);
    EXPECT_EQ(s.fDoc.PageCount(), 3);
    EXPECT_EQ(s.fDoc.fAnswerList.Value("TenantName"), "Zoë Müller");
    EXPECT_EQ(s.fDoc.fAnswerList.Value("Notes"), memo) << "a memo keeps every line";
    // Continuation lines of the memo must not be read back as answers without a name.
    EXPECT_EQ(s.fDoc.fAnswerList.IndexOfName(""), -1) << "no nameless answer from its lines";
    // Signing from a package works on an unpacked copy in a temporary folder.
    EXPECT_TRUE(FolderExists(s.fDoc.fTempDir));
    EXPECT_TRUE(s.fDoc.fImageName.startsWith(s.fDoc.fTempDir));
    EXPECT_TRUE(f.fUi.fPrompts.last().startsWith("Please review the documents."));
    EXPECT_EQ(s.Caption(), "Inkvale - " + pkg);

    // Saved as incomplete: the package it came from goes to backup, the
    // marker stays once.
    const QString tempDir = s.fDoc.fTempDir;
    const QString incomplete = f.fDir.File("Incomplete/Lease 7 Miller.stif");
    f.fUi.fFileAnswers = {incomplete};
    ASSERT_TRUE(s.Execute(cmSaveIncomplete)) << f.fUi.fErrors.join('\n').toStdString();
    EXPECT_EQ(f.fUi.fPrompts.last(), "Incomplete \"" + incomplete + "\" is created successfully.");
    // The to-sign package it came from is moved into ToSign/backup, not left in place and not
    // deleted.
    EXPECT_FALSE(QFileInfo::exists(pkg));
    EXPECT_TRUE(QFileInfo::exists(f.fDir.File("ToSign/backup/Lease 7 Miller.stif")));
    EXPECT_EQ(f.Members(incomplete), QStringList({"Lease.ans", "Lease 7 Miller~^~^OVERLAY.tif", "Lease.smp"}));
    EXPECT_FALSE(QFileInfo::exists(tempDir));
    EXPECT_TRUE(f.fUi.fWarnings.isEmpty());

    // Reopened from the Incomplete folder and saved there again: nothing to back up.
    f.fUi.fFileAnswers = {incomplete};
    ASSERT_TRUE(s.Execute(cmOpenIncompleteDocumentToSign));
    EXPECT_EQ(f.fUi.fDialogs.last().fInitialDir, s.fSettings.fIncompleteFolder);
    EXPECT_EQ(s.fDoc.fAnswerList.Value("TenantName"), "Zoë Müller");
    EXPECT_EQ(s.fDoc.fAnswerList.Value("Notes"), memo);
    f.fUi.fFileAnswers = {incomplete};
    ASSERT_TRUE(s.Execute(cmSaveIncomplete));
    EXPECT_TRUE(QFileInfo::exists(incomplete));
    // Saving over the very file it was opened from backs nothing up and gives no warning.
    EXPECT_FALSE(QFileInfo::exists(f.fDir.File("Incomplete/backup/Lease 7 Miller.stif")));
    EXPECT_TRUE(f.fUi.fWarnings.isEmpty());

    // Saved there under a new name: the package it came from stays as it was.
    const QByteArray kept = ReadBytes(incomplete);
    f.fUi.fFileAnswers = {incomplete};
    ASSERT_TRUE(s.Execute(cmOpenIncompleteDocumentToSign));
    const QString renamed = f.fDir.File("Incomplete/Lease 7 Miller, part 2.stif");
    f.fUi.fFileAnswers = {renamed};
    ASSERT_TRUE(s.Execute(cmSaveIncomplete));
    EXPECT_TRUE(QFileInfo::exists(renamed));
    EXPECT_EQ(ReadBytes(incomplete), kept);
    // Nothing is backed up when the target differs from the source.
    EXPECT_TRUE(QDir(f.fDir.File("Incomplete/backup")).isEmpty());
    EXPECT_TRUE(f.fUi.fWarnings.isEmpty());
    EXPECT_EQ(TempFolders(), f.fTempBefore);
}

TEST(Packages, APlainDocumentOpensForSigningInDirectModeWithItsMapAndAnswers) {
    TPackageFixture f;
    TMainState &s = f.fState;
    // A plain document in ToSign with a same-named .ans beside it opens directly. The map is found
    // by name, the answers come from the .ans, and no temporary folder is made.
    const QString doc = f.MakeDocument("ToSign/Lease 9.tif");
    TNameValueList answers;
    answers.SetValue("TenantName", "Ada");
    answers.SaveToFile(f.fDir.File("ToSign/Lease 9.ans"));
    f.fUi.fFileAnswers = {doc};
    ASSERT_TRUE(s.Execute(cmOpenDocumenttoSign)) << f.fUi.fErrors.join('\n').toStdString();
    EXPECT_EQ(s.fUserMode, umSign);
    EXPECT_TRUE(s.fDoc.fDirectMode);
    EXPECT_EQ(s.fDoc.fMapFileName, f.fDir.File("Map/Lease.smp"));
    EXPECT_EQ(s.fDoc.fAnswerList.Value("TenantName"), "Ada");
    EXPECT_TRUE(s.fDoc.fTempDir.isEmpty());

    s.ResetToIdle();
    // Without a matching map, opening fails with a message and the window stays idle.
    const QString other = f.MakeDocument("ToSign/Other.tif", 1);
    f.fUi.fFileAnswers = {other};
    EXPECT_FALSE(s.Execute(cmOpenDocumenttoSign));
    EXPECT_EQ(f.fUi.fErrors.last(), "Sorry, cannot find a matching map file.");
    EXPECT_EQ(s.fUserMode, umIdle);
}

TEST(Packages, PrepareWithoutAMatchingMapLoadsNothing) {
    TPackageFixture f;
    const QString doc = f.MakeDocument("Templates/Invoice.tif", 1);
    f.fUi.fFileAnswers = {doc};
    EXPECT_FALSE(f.fState.Execute(cmPrepareDocumenttoSign));
    // The message says where it looked and where the folders are chosen.
    ASSERT_EQ(f.fUi.fErrors.size(), 1);
    // The message has two lines: the document's file name, then the map folder searched and where
    // the folders are set.
    const QStringList lines = f.fUi.fErrors[0].split(u'\n');
    ASSERT_EQ(lines.size(), 2);
    EXPECT_EQ(lines[0], "Cannot find a matching map file for: \"Invoice.tif\"");
    EXPECT_EQ(lines[1], QStringLiteral("Looked in the map folder \"%1\"; File > Setup... chooses the folders.")
                            .arg(f.fState.fSettings.fMapFileFolder));
    // When the map folder is missing, the second line says so instead.
    f.fState.fSettings.fMapFileFolder = f.fDir.File("Nowhere");
    f.fUi.fFileAnswers = {doc};
    EXPECT_FALSE(f.fState.Execute(cmPrepareDocumenttoSign));
    EXPECT_TRUE(f.fUi.fErrors.last().endsWith(
        QStringLiteral("\"%1\", which does not exist; File > Setup... chooses the folders.")
            .arg(f.fDir.File("Nowhere"))))
        << f.fUi.fErrors.last().toStdString();
    EXPECT_EQ(f.fState.fUserMode, umIdle);
    EXPECT_TRUE(f.fState.fDoc.fImageName.isEmpty());
}

TEST(Packages, CancellingAnyStepChangesNothing) {
    TPackageFixture f;
    TMainState &s = f.fState;
    // The open dialogs, the monitor.
    for (TCommand c :
         {cmPrepareDocumenttoSign, cmOpenDocumenttoSign, cmOpenIncompleteDocumentToSign, cmMonitorDocumentstoSign}) {
        f.fUi.fFileAnswers.clear();
        ASSERT_TRUE(s.Execute(c)) << c;
        EXPECT_TRUE(s.fDoc.fImageName.isEmpty()) << c;
        EXPECT_TRUE(s.fDoc.fTempDir.isEmpty()) << c;
    }
    // The save dialog: the prepared document stays as it is.
    const QString doc = f.MakeDocument("Templates/Lease 1.tif", 1);
    f.fUi.fFileAnswers = {doc};
    ASSERT_TRUE(s.Execute(cmPrepareDocumenttoSign));
    f.fUi.fFileAnswers.clear();
    // Cancelling the save keeps the prepared document in prepare mode and writes nothing to
    // ToSign.
    ASSERT_TRUE(s.Execute(cmSaveToSign));
    EXPECT_EQ(s.fUserMode, umPrepare);
    EXPECT_EQ(s.fDoc.fImageName, doc);
    EXPECT_TRUE(QDir(s.fSettings.fToSignFolder).entryList(QDir::Files).isEmpty());
    // Dropping unsaved work is refused.
    s.fDoc.fSignDirty = true;
    f.fUi.fFileAnswers = {doc};
    ASSERT_TRUE(s.Execute(cmPrepareDocumenttoSign));
    EXPECT_EQ(f.fUi.fAsked.last(), "The document is modified and not saved, are you sure?");
    EXPECT_TRUE(s.fDoc.fSignDirty);
    EXPECT_EQ(f.fUi.fFileAnswers.size(), 1u); // no file asked for
    EXPECT_TRUE(f.fUi.fErrors.isEmpty());
    EXPECT_EQ(TempFolders(), f.fTempBefore);
}

TEST(Packages, HostilePackagesGiveAMessageAndAreLeftUntouched) {
    TPackageFixture f;
    TMainState &s = f.fState;
    // A real package is made only to borrow its bytes for damaged variants, then deleted.
    const QString good = f.PrepareAndSave(f.MakeDocument("Templates/Lease 1.tif", 2), "Good.stif");
    const QByteArray bytes = ReadBytes(good);
    QFile::remove(good);

    // RawPackage builds a package from a header and data. noMap lacks the map member, so opening
    // fails with "cannot find file" rather than "not valid"; escape names a member outside the
    // destination.
    const QByteArray noMap = RawPackage("Lease.ans=0\r\nLease~^~^OVERLAY.tif=4", QByteArray("II*\0", 4));
    const QByteArray escape = RawPackage("../../evil.tif=4", QByteArray("II*\0", 4));
    QByteArray damagedTiff = bytes;
    damagedTiff.replace("II*", "XX*"); // the document member's TIFF header
    const struct {
        const char *fName;
        QByteArray fBytes;
        const char *fMessage;
    } cases[] = {
        {"half-copied.stif", bytes.left(bytes.size() / 2), "This is not a valid file!"},
        {"truncated-header.stif", bytes.left(9), "This is not a valid file!"},
        {"empty.stif", QByteArray(), "This is not a valid file!"},
        {"other-magic.stif", "PK\3\4" + bytes.mid(4), "This is not a valid file!"},
        {"no-map.stif", noMap, "Sorry, cannot find file."},
        {"escape.stif", escape, "This is not a valid file!"},
    };
    // Snapshot of the scratch tree; each hostile case must leave it exactly as it was once its own
    // file is removed.
    const QStringList treeBefore = ListTree(f.fDir.Path());
    for (const auto &c : cases) {
        const QString path = f.fDir.File(QStringLiteral("ToSign/") + c.fName);
        WriteBytes(path, c.fBytes);
        // From the monitor, the menu and the command line.
        f.fUi.fChosenPackages = {path};
        f.fUi.fFileAnswers = {path};
        f.fUi.fErrors.clear();
        EXPECT_FALSE(s.Execute(cmMonitorDocumentstoSign)) << c.fName;
        EXPECT_FALSE(s.Execute(cmOpenDocumenttoSign)) << c.fName;
        // The start-up step opens the package from the command line, with the monitor off, so this
        // path reports its own error.
        s.fOpenFromCommandLine = [&] { return s.fPackages.OpenFromCommandLine({"inkvale", path}, QString()); };
        s.fSettings.fShowToSign = false;
        s.DelayStartTimer();
        // The monitor the start shows, fired by its timer, and a drop or a
        // recent file.
        s.fOpenFromCommandLine = [] { return false; };
        // Then start-up opens nothing from the command line but shows the monitor, which picks the
        // package when the timer fires.
        s.fSettings.fShowToSign = true;
        f.fUi.fChosenPackages = {path};
        // A zero interval fires on the next event pass. The loop pumps events until the timer has
        // run its slot.
        s.timrDelayStart.start(0);
        while (s.timrDelayStart.isActive())
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
        EXPECT_FALSE(s.fFileMenu.OpenFile(path)) << c.fName;
        EXPECT_EQ(f.fUi.fErrors, QStringList(5, c.fMessage)) << c.fName << f.fUi.fErrors.join("|").toStdString();
        // A failed open never rewrites the package.
        EXPECT_EQ(ReadBytes(path), c.fBytes) << c.fName;
        EXPECT_TRUE(s.fDoc.fImageName.isEmpty()) << c.fName;
        EXPECT_TRUE(s.fDoc.fTempDir.isEmpty()) << c.fName;
        EXPECT_TRUE(s.fDoc.fToSignFileName.isEmpty()) << c.fName;
        QFile::remove(path);
        EXPECT_EQ(ListTree(f.fDir.Path()), treeBefore) << c.fName;
        EXPECT_EQ(TempFolders(), f.fTempBefore) << c.fName;
    }
    // A package whose document cannot be read: the message names it, the
    // window is back to idle, the temporary folder gone.
    const QString path = f.fDir.File("ToSign/damaged.stif");
    WriteBytes(path, damagedTiff);
    f.fUi.fChosenPackages = {path};
    f.fUi.fErrors.clear();
    EXPECT_FALSE(s.Execute(cmMonitorDocumentstoSign));
    ASSERT_EQ(f.fUi.fErrors.size(), 1);
    // Named by the package chosen and its member, not the unpacked copy.
    EXPECT_TRUE(f.fUi.fErrors[0].startsWith("Cannot load \"" + path + "\" (member \"Lease 1~^~^OVERLAY.tif\"): "))
        << f.fUi.fErrors[0].toStdString();
    EXPECT_FALSE(f.fUi.fErrors[0].contains("/NQX")) << f.fUi.fErrors[0].toStdString();
    EXPECT_EQ(s.fUserMode, umIdle);
    EXPECT_EQ(ReadBytes(path), damagedTiff);
    EXPECT_EQ(TempFolders(), f.fTempBefore);
}

TEST(Packages, TheCommandLineOpensAPackageOrCarriedDataAndXExitsAfterSigning) {
    TPackageFixture f;
    TMainState &s = f.fState;
    const QString pkg = f.PrepareAndSave(f.MakeDocument("Templates/Lease 1.tif", 2), "Lease 1.stif");

    // "-x" before the package sets exit-after-signing, but the package is not opened and the call
    // returns false; after the package, both happen.
    EXPECT_FALSE(s.fPackages.OpenFromCommandLine({"inkvale", "-x", pkg}, QString()));
    EXPECT_TRUE(s.fExitAfterSign);
    EXPECT_EQ(s.fUserMode, umIdle);
    s.fExitAfterSign = false;
    EXPECT_TRUE(s.fPackages.OpenFromCommandLine({"inkvale", pkg, "-x"}, QString()));
    EXPECT_TRUE(s.fExitAfterSign);
    EXPECT_EQ(s.fUserMode, umSign);
    EXPECT_EQ(s.fDoc.fToSignFileName, pkg);
    // Removes the unpacked folders so the next step starts clean.
    s.fPackages.ClearTempFolders();
    s.ResetToIdle();

    // A document named first is only loaded.
    const QString plain = f.MakeDocument("plain.tif", 1);
    EXPECT_TRUE(s.fPackages.OpenFromCommandLine({"inkvale", plain}, QString()));
    EXPECT_EQ(s.fUserMode, umIdle);
    EXPECT_EQ(s.fDoc.fImageName, plain);
    s.ResetToIdle();

    // A copy of the program carrying a document and its map.
    WriteBytes(f.fDir.File("program"), QByteArray(4096, 'P'));
    const QString carried = f.MakeDocument("Lease 3.tif", 2);
    ASSERT_TRUE(
        EmbedFiles({carried, f.fDir.File("Map/Lease.smp")}, f.fDir.File("carrier"), false, f.fDir.File("program")));
    s.fExitAfterSign = false;
    // With only the program name as argument, the carried data is read from the executable path
    // passed in. It opens for signing in direct mode from its own temporary folder and sets
    // exit-after-signing.
    EXPECT_TRUE(s.fPackages.OpenFromCommandLine({"carrier"}, f.fDir.File("carrier")));
    EXPECT_TRUE(s.fHasEmbedData);
    EXPECT_TRUE(s.fExitAfterSign);
    EXPECT_EQ(s.fUserMode, umSign);
    EXPECT_TRUE(s.fDoc.fDirectMode);
    EXPECT_TRUE(s.fDoc.fImageName.startsWith(s.fDoc.fTempExeDir));
    EXPECT_EQ(QFileInfo(s.fDoc.fMapFileName).fileName(), "Lease.smp");
    s.fPackages.ClearTempFolders();
    EXPECT_EQ(TempFolders(), f.fTempBefore);
}

// Documents and packages opened through their dialogs, the monitor or by
// name (a recent file, a dropped file) are remembered newest first, survive a
// restart, and a file gone missing leaves the list with a message.
TEST(RecentFiles, OpenedFilesAreRememberedAndOpenAgainByName) {
    TPackageFixture f;
    TMainState &s = f.fState;
    const QString doc = f.MakeDocument("Templates/Lease 7 Miller.tif");
    const QString pkg = f.PrepareAndSave(doc, "Lease 7 Miller.stif");
    // Preparing remembers the document; saving the to-sign package does not add the package.
    EXPECT_EQ(s.fFileMenu.fRecentFiles.Files(), QStringList{doc});

    // A cancelled dialog remembers nothing.
    f.fUi.fFileAnswers = {QString()};
    EXPECT_TRUE(s.Execute(cmOpenDocument));
    EXPECT_EQ(s.fFileMenu.fRecentFiles.Files(), QStringList{doc});

    // The monitor's package is opened, so it is remembered.
    f.fUi.fChosenPackages = {pkg};
    ASSERT_TRUE(s.Execute(cmMonitorDocumentstoSign)) << f.fUi.fErrors.join('\n').toStdString();
    EXPECT_EQ(s.fFileMenu.fRecentFiles.Files(), QStringList({pkg, doc}));

    // By name: the document as Open Document, the package for signing; no dialog is shown.
    s.ResetToIdle();
    // The dialog count, to show that opening by name asks nothing.
    const qsizetype dialogs = f.fUi.fDialogs.size();
    // A document opened by name is loaded as Open Document would load it and moves to the front of
    // the list.
    ASSERT_TRUE(s.fFileMenu.OpenFile(doc)) << f.fUi.fErrors.join('\n').toStdString();
    EXPECT_EQ(s.fDoc.fImageName, doc);
    EXPECT_EQ(s.fUserMode, umIdle);
    EXPECT_EQ(s.fFileMenu.fRecentFiles.Files(), QStringList({doc, pkg}));
    s.ResetToIdle();
    ASSERT_TRUE(s.fFileMenu.OpenFile(pkg)) << f.fUi.fErrors.join('\n').toStdString();
    EXPECT_EQ(s.fUserMode, umSign);
    EXPECT_EQ(s.fDoc.fToSignFileName, pkg);
    EXPECT_EQ(s.fFileMenu.fRecentFiles.Files(), QStringList({pkg, doc}));
    EXPECT_EQ(f.fUi.fDialogs.size(), dialogs);
    // A later dialog asks again.
    s.ResetToIdle();
    f.fUi.fFileAnswers = {QString()};
    EXPECT_TRUE(s.Execute(cmOpenDocument));
    EXPECT_EQ(f.fUi.fDialogs.size(), dialogs + 1);

    // Saved, then read by a new state on the same INI, as after a restart.
    ASSERT_TRUE(s.SaveSettings());
    TScriptedUi ui;
    TMainState restarted(ui, f.fDir.Path(), f.fDir.File("cfg/Inkvale.INI"));
    restarted.RestoreSettings();
    EXPECT_EQ(restarted.fFileMenu.fRecentFiles.Files(), QStringList({pkg, doc}));

    // Gone since: a message, and off the list; a file of no known kind opens nothing.
    QFile::remove(doc);
    // A file removed since gives one warning naming it and drops off the list.
    EXPECT_FALSE(restarted.fFileMenu.OpenFile(doc));
    ASSERT_EQ(ui.fWarnings.size(), 1);
    EXPECT_TRUE(ui.fWarnings[0].contains(doc)) << ui.fWarnings[0].toStdString();
    EXPECT_EQ(restarted.fFileMenu.fRecentFiles.Files(), QStringList{pkg});
    WriteBytes(f.fDir.File("notes.txt"), "x");
    // A file of an unknown kind opens nothing and leaves the window idle.
    EXPECT_FALSE(restarted.fFileMenu.OpenFile(f.fDir.File("notes.txt")));
    EXPECT_EQ(restarted.fUserMode, umIdle);
}

TEST(RecentFiles, OneEntryPerFileAndOnlyTheNewest) {
    TRecentFiles recent;
    // The list is capped at kRecentFilesMax and adding goes in front, so after max+2 additions
    // "/forms/0.tif" and "/forms/1.tif" are gone.
    for (int i = 0; i < kRecentFilesMax + 2; ++i)
        recent.Add(QStringLiteral("/forms/%1.tif").arg(i));
    ASSERT_EQ(recent.Files().size(), kRecentFilesMax);
    EXPECT_EQ(recent.Files().first(), QStringLiteral("/forms/%1.tif").arg(kRecentFilesMax + 1));
    EXPECT_EQ(recent.Files().last(), "/forms/2.tif");

    // The path is cleaned before comparing, so the existing "/forms/5.tif" moves to the front
    // instead of being added twice.
    recent.Add("/forms/x/../5.tif"); // the same file, written another way, moves up
    EXPECT_EQ(recent.Files().first(), "/forms/5.tif");
    EXPECT_EQ(recent.Files().count("/forms/5.tif"), 1);
    recent.Remove("/forms/5.tif");
    EXPECT_FALSE(recent.Files().contains("/forms/5.tif"));

    TScratchDir dir;
    // Restoring skips the relative, repeated and empty entries and keeps the rest in order.
    WriteBytes(dir.File("s.ini"), "[RecentFiles]\r\nFile1=/a.tif\r\nFile2=relative.tif\r\nFile3=/a.tif\r\nFile4=\r\n"
                                  "File5=/b.stif\r\n");
    TIniFile ini(dir.File("s.ini"));
    recent.Restore(ini);
    EXPECT_EQ(recent.Files(), QStringList({"/a.tif", "/b.stif"}));
    // Storing an empty list must overwrite the saved entries, so reading them back gives nothing.
    recent.Clear();
    recent.Store(ini);
    ASSERT_TRUE(ini.Save());
    recent.Restore(TIniFile(dir.File("s.ini")));
    EXPECT_TRUE(recent.Files().isEmpty());

    // Extensions are matched without regard to case. cmCommandCount marks a file that no command
    // opens.
    const struct {
        const char *fFile;
        TCommand fCommand;
    } kinds[] = {{"/a/Lease.STIF", cmOpenDocumenttoSign}, {"/a/Lease.smp", cmOpenMapFile},
                 {"/a/scan.pdf", cmOpenDocument},         {"/a/scan.TIFF", cmOpenDocument},
                 {"/a/notes.txt", cmCommandCount},        {"/a/noext", cmCommandCount}};
    for (const auto &k : kinds)
        EXPECT_EQ(OpenCommandFor(k.fFile), k.fCommand) << k.fFile;
}
