// The file rules of packages: the map of a document, member names and order,
// temporary folders, the backup move, the start-up arguments and data carried
// in the program file, and the to-sign folder listing.

#include "ScriptedUi.h"
#include "TestSupport.h"
#include "package/ExeEmbed.h"
#include "package/FileCombineExtract.h"
#include "util/FileUtils.h"
#include "util/InkvaleError.h"
#include "workflow/road/PackageFiles.h"
#include "workflow/road/ToSignFolder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace {

void Touch(const QString &mFile, const QByteArray &mData = "x") {
    WriteBytes(mFile, mData);
}

QSet<QString> ToSet(const QStringList &mList) {
    return QSet<QString>(mList.begin(), mList.end());
}

} // namespace

TEST(PackageFiles, FindMatchingMapFileTakesAMapWhoseNameStartsTheDocumentName) {
    TScratchDir dir;
    const QString maps = dir.File("Map");
    QDir().mkpath(maps);
    Touch(maps + "/Lease.smp");
    Touch(maps + "/Other.txt");
    QDir().mkpath(maps + "/Zed.smp"); // a folder is no map
    Touch(maps + "/.smp");            // an empty name would match everything
    Touch(dir.File("Loan.smp"));      // not in the map folder

    const struct {
        const char *fDocument;
        const char *fMap;
    } cases[] = {
        {"/scans/Lease Agreement.tif", "Lease.smp"},
        {"/scans/LEASE-0042 Miller.pdf", "Lease.smp"}, // any case, anything after
        {"lease", "Lease.smp"},
        {"/scans/Lea.tif", ""},      // shorter than the map's name
        {"/scans/My Lease.tif", ""}, // must stand at the start
        {"/scans/Zed1.tif", ""},
        {"/scans/Loan 1.tif", ""},
        {"/scans/Other.tif", ""},
    };
    for (const auto &c : cases) {
        const QString expected = *c.fMap ? maps + "/" + c.fMap : QString();
        EXPECT_EQ(FindMatchingMapFile(c.fDocument, maps), expected) << c.fDocument;
    }
    EXPECT_EQ(FindMatchingMapFile("/scans/Lease.tif", dir.File("NoSuchFolder")), QString());
    EXPECT_EQ(FindMatchingMapFile("/scans/Lease.tif", QString()), QString());
}

TEST(PackageFiles, DocumentMemberNamesCarryTheOverlayMarkerOnceAndAreValidEverywhere) {
    const struct {
        const char *fImage;
        bool fDirect;
        const char *fMember;
    } cases[] = {
        {"/t/Lease Agreement.tif", false, "Lease Agreement~^~^OVERLAY.tif"},
        {"/t/Lease Agreement~^~^OVERLAY.tif", false, "Lease Agreement~^~^OVERLAY.tif"},
        {"/tmp/NQXa1/Scan~^~^OVERLAY 2.tif", false, "Scan~^~^OVERLAY 2.tif"},
        {"/t/Lease Agreement.pdf", true, "Lease Agreement.tif"},
        {"/t/Lease~^~^OVERLAY.tif", true, "Lease~^~^OVERLAY.tif"},
        {"/t/scan.v2.tiff", true, "scan.v2.tif"},
        {"/t/Zoë Müller.tif", false, "Zoë Müller~^~^OVERLAY.tif"}, // in the code page: kept
        {"/t/Łódź.tif", false, "Lódz~^~^OVERLAY.tif"},             // letters outside the code page lose their accent
        {"/t/Łódź.tif", true, "Lódz.tif"},
        {"/t/Смета №5.tif", true, "_____ No5.tif"}, // Cyrillic has no accent to drop
        {"/t/契約.tif", true, "__.tif"},            // no plain letter: "_"
        {"/t/a:b*c?d\"e<f>g|h=i.tif", true, "a_b_c_d_e_f_g_h_i.tif"},
        {"/t/CON.tif", true, "CON_.tif"},
        {"/t/com1.tif", false, "com1~^~^OVERLAY.tif"},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(DocumentMemberName(QString::fromUtf8(c.fImage), c.fDirect), QString::fromUtf8(c.fMember))
            << c.fImage << " gives " << DocumentMemberName(QString::fromUtf8(c.fImage), c.fDirect).toStdString();
    }
}

TEST(PackageFiles, MembersArePackedAnswersDocumentMapAttachedAndFoundAgainAfterUnpacking) {
    TScratchDir dir;
    const QString temp = dir.File("T");
    QDir().mkpath(temp);
    Touch(dir.File("extra.txt"), "attached");
    const TPackageMembers m =
        PackageMembers(temp, "/scans/Łódź 7.tif", "/maps/Łódź.smp", false, {dir.File("extra.txt")});
    EXPECT_EQ(m.fDocumentPath, temp + "/Lódz 7~^~^OVERLAY.tif");
    EXPECT_EQ(m.fMapPath, temp + "/Lódz.smp");
    EXPECT_EQ(m.fAnswersPath, temp + "/Lódz.ans");
    EXPECT_EQ(m.fEntries, QStringList({m.fAnswersPath, m.fDocumentPath, m.fMapPath, dir.File("extra.txt")}));

    Touch(m.fAnswersPath, "A=1\r\n");
    Touch(m.fDocumentPath, "II*\0");
    Touch(m.fMapPath, "map");
    ASSERT_TRUE(CombineFiles(dir.File("p.stif"), m.fEntries));
    QStringList files;
    ASSERT_TRUE(ExtractFiles(dir.File("p.stif"), dir.File("out"), &files));
    EXPECT_EQ(files, QStringList({dir.File("out/Lódz.ans"), dir.File("out/Lódz 7~^~^OVERLAY.tif"),
                                  dir.File("out/Lódz.smp"), dir.File("out/extra.txt")}));
    const TOpenedMembers found = FindPackageMembers(files);
    EXPECT_EQ(found.fDocument, files[1]);
    EXPECT_EQ(found.fMap, files[2]);
    EXPECT_EQ(found.fAnswers, files[0]);
}

TEST(PackageFiles, FindPackageMembersTakesTheFirstOfEachKindIgnoringCase) {
    const TOpenedMembers f = FindPackageMembers({"/t/a.TXT", "/t/one.TIF", "/t/two.tif", "/t/m.Smp", "/t/n.smp"});
    EXPECT_EQ(f.fDocument, "/t/one.TIF");
    EXPECT_EQ(f.fMap, "/t/m.Smp");
    EXPECT_EQ(f.fAnswers, QString());
}

TEST(PackageFiles, TempFoldersAreUniqueOwnerOnlyAndClearedWithoutFollowingLinks) {
    QString a = CreatePackageTempFolder();
    QString b = CreatePackageTempFolder();
    EXPECT_NE(a, b);
    for (const QString &folder : {a, b}) {
        EXPECT_TRUE(folder.startsWith(GetTempFolder() + "NQX")) << folder.toStdString();
        struct stat st {};
        ASSERT_EQ(::stat(QFile::encodeName(folder).constData(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, 0700u);
    }
    // Something outside, linked from inside, must survive the clean-up.
    TScratchDir outside;
    Touch(outside.File("keep.txt"));
    QDir().mkpath(a + "sub");
    Touch(a + "sub/member.tif");
    ASSERT_TRUE(QFile::link(outside.Path(), a + "link"));
    ClearTempFolder(a);
    ClearTempFolder(b);
    EXPECT_TRUE(a.isEmpty());
    EXPECT_TRUE(b.isEmpty());
    EXPECT_TRUE(QFileInfo::exists(outside.File("keep.txt")));

    // Short names are never taken for a folder of ours.
    QString root = QStringLiteral("/tmp/");
    ClearTempFolder(root);
    EXPECT_TRUE(QFileInfo(QStringLiteral("/tmp")).isDir());
}

TEST(PackageFiles, BackupFileMovesThePackageNumberingTakenNames) {
    TScratchDir dir;
    QDir().mkpath(dir.File("backup"));
    TScriptedUi ui;
    const QStringList expected{"backup/Lease.stif", "backup/Lease_0.stif", "backup/Lease_1.stif"};
    for (int round = 0; round < 3; ++round) {
        Touch(dir.File("Lease.stif"), QByteArray::number(round));
        EXPECT_EQ(BackupFile(dir.File("Lease.stif"), ui), dir.File(expected[round]));
        EXPECT_FALSE(QFileInfo::exists(dir.File("Lease.stif")));
        EXPECT_EQ(ReadBytes(dir.File(expected[round])), QByteArray::number(round));
    }
    EXPECT_TRUE(ui.fWarnings.isEmpty());
    // Nothing to move: no warning either.
    EXPECT_EQ(BackupFile(QString(), ui), QString());
    EXPECT_TRUE(ui.fWarnings.isEmpty());
}

TEST(PackageFiles, BackupFileLeavesThePackageInPlaceAndWarnsWhenItCannotMove) {
    TScratchDir dir;
    TScriptedUi ui;
    Touch(dir.File("Lease.stif"), "package");
    // No backup folder: it is not made.
    EXPECT_EQ(BackupFile(dir.File("Lease.stif"), ui), QString());
    EXPECT_FALSE(QFileInfo::exists(dir.File("backup")));
    // "backup" is a file, not a folder.
    Touch(dir.File("backup"), "not a folder");
    EXPECT_EQ(BackupFile(dir.File("Lease.stif"), ui), QString());
    // The package itself is gone already.
    EXPECT_EQ(BackupFile(dir.File("Missing.stif"), ui), QString());
    EXPECT_EQ(ui.fWarnings, QStringList(3, "Cannot save to file backup."));
    EXPECT_EQ(ReadBytes(dir.File("Lease.stif")), "package");
    EXPECT_EQ(ReadBytes(dir.File("backup")), "not a folder");
}

TEST(PackageFiles, BackupFileCopiesAcrossFileSystemsAndRemovesTheOriginalOnlyAfterwards) {
    // /dev/shm is a file system of its own on Linux.
    QTemporaryDir other(QStringLiteral("/dev/shm/inkvale-backup-XXXXXX"));
    if (!other.isValid())
        GTEST_SKIP() << "no second file system";
    TScratchDir dir;
    struct stat a {
    }, b{};
    ::stat(QFile::encodeName(dir.Path()).constData(), &a);
    ::stat(QFile::encodeName(other.path()).constData(), &b);
    if (a.st_dev == b.st_dev)
        GTEST_SKIP() << "one file system only";
    ASSERT_TRUE(QFile::link(other.path(), dir.File("backup")));
    Touch(other.path() + "/Lease.stif", "older");
    const QByteArray data(3 * 1024 * 1024 + 17, 'p');
    Touch(dir.File("Lease.stif"), data);
    ::chmod(QFile::encodeName(dir.File("Lease.stif")).constData(), 0640);

    TScriptedUi ui;
    EXPECT_EQ(BackupFile(dir.File("Lease.stif"), ui), dir.File("backup/Lease_0.stif"));
    EXPECT_TRUE(ui.fWarnings.isEmpty());
    EXPECT_FALSE(QFileInfo::exists(dir.File("Lease.stif")));
    EXPECT_EQ(ReadBytes(other.path() + "/Lease_0.stif"), data);
    EXPECT_EQ(ReadBytes(other.path() + "/Lease.stif"), "older");
    struct stat st {};
    ::stat(QFile::encodeName(other.path() + "/Lease_0.stif").constData(), &st);
    EXPECT_EQ(st.st_mode & 0777, 0640u);
    // No half-copied file left beside it.
    EXPECT_EQ(QDir(other.path()).entryList(QDir::Files | QDir::Hidden).size(), 2);
}

TEST(PackageFiles, StartupArgumentsOpenTheFirstParameterAndExitOnX) {
    TScratchDir dir;
    Touch(dir.File("Lease.stif"));
    Touch(dir.File("Upper.STIF"));
    Touch(dir.File("scan.tif"));
    const QString pkg = dir.File("Lease.stif");
    const struct {
        QStringList fArgs;
        bool fExit;
        QString fFile;
        bool fPackage;
    } cases[] = {
        {{"inkvale", pkg, "-x"}, true, pkg, true},
        {{"inkvale", "-x", pkg}, true, "", false}, // "-x" first: nothing opened
        {{"inkvale", pkg, "-X"}, true, pkg, true},
        {{"inkvale", pkg, "-xy"}, false, pkg, true},
        {{"inkvale", " " + dir.File("scan.tif") + " "}, false, dir.File("scan.tif"), false},
        {{"inkvale", dir.File("Upper.STIF")}, false, dir.File("Upper.STIF"), true},
        {{"inkvale", dir.File("missing.stif")}, false, "", false},
        {{"inkvale", dir.Path()}, false, "", false}, // a folder is no file
        {{"inkvale"}, false, "", false},
    };
    for (const auto &c : cases) {
        const TStartupArguments a = ParseStartupArguments(c.fArgs);
        EXPECT_EQ(a.fExitAfterSign, c.fExit) << c.fArgs.join(' ').toStdString();
        EXPECT_EQ(a.fFileName, c.fFile) << c.fArgs.join(' ').toStdString();
        EXPECT_EQ(a.fIsPackage, c.fPackage) << c.fArgs.join(' ').toStdString();
    }
    // A relative name is taken from the current folder.
    const QString here = QDir::currentPath();
    QDir::setCurrent(dir.Path());
    const TStartupArguments relative = ParseStartupArguments({"inkvale", "scan.tif"});
    QDir::setCurrent(here);
    EXPECT_EQ(relative.fFileName, dir.File("scan.tif"));
}

TEST(PackageFiles, DataCarriedInTheProgramFileIsUnpackedIntoAnOwnerOnlyFolder) {
    TScratchDir dir;
    Touch(dir.File("program"), QByteArray(5000, 'E'));
    QDir().mkpath(dir.File("a"));
    QDir().mkpath(dir.File("b"));
    Touch(dir.File("a/first.tif"), "first");
    Touch(dir.File("b/second.TIF"), "second");
    Touch(dir.File("a/Lease.smp"), "map");
    Touch(dir.File("a/notes.txt"), "notes");
    ASSERT_TRUE(EmbedFiles(
        {dir.File("a/first.tif"), dir.File("a/Lease.smp"), dir.File("b/second.TIF"), dir.File("a/notes.txt")},
        dir.File("carrier"), false, dir.File("program")));
    EXPECT_FALSE(HasStartupData(dir.File("program")));
    ASSERT_TRUE(HasStartupData(dir.File("carrier")));
    TEmbeddedStart start = UnpackStartupData(dir.File("carrier"));
    EXPECT_TRUE(start.fTempExeDir.startsWith(GetTempFolder() + "NQX"));
    EXPECT_EQ(start.fDocument, start.fTempExeDir + "second.TIF"); // the last one
    EXPECT_EQ(start.fMap, start.fTempExeDir + "Lease.smp");
    ClearTempFolder(start.fTempExeDir);

    // A document without its map opens nothing and leaves no folder behind.
    ASSERT_TRUE(EmbedFiles({dir.File("a/first.tif")}, dir.File("lonely"), false, dir.File("program")));
    const QStringList before = QDir(GetTempFolder()).entryList({"NQX*"}, QDir::Dirs);
    EXPECT_EQ(MessageOf([&] { UnpackStartupData(dir.File("lonely")); }), "Sorry, cannot find file.");
    EXPECT_EQ(QDir(GetTempFolder()).entryList({"NQX*"}, QDir::Dirs), before);
}

TEST(ToSignFolder, ListsPackagesOnlyAndFollowsTheFolder) {
    TScratchDir dir;
    const QString folder = dir.File("ToSign");
    TToSignFolderMonitor monitor;
    int changes = 0;
    QObject::connect(&monitor, &TToSignFolderMonitor::EntriesChanged, [&] { ++changes; });
    // The folder does not exist yet: it is followed once it does.
    monitor.SetFolder(folder);
    EXPECT_TRUE(monitor.Entries().isEmpty());
    EXPECT_FALSE(monitor.Watching());
    QDir().mkpath(folder);
    PutPackageStandIns(folder, {"A.stif"});
    ASSERT_TRUE(WaitUntil([&] { return monitor.Entries() == QStringList{"A.stif"}; }));
    ASSERT_TRUE(WaitUntil([&] { return monitor.Watching(); }));

    Touch(folder + "/notes.txt");
    Touch(folder + "/B.STIF.part");
    QDir().mkpath(folder + "/Folder.stif");
    PutPackageStandIns(folder, {"B.STIF"});
    ASSERT_TRUE(WaitUntil([&] { return monitor.Entries().size() == 2; }));
    EXPECT_EQ(ToSet(monitor.Entries()), QSet<QString>({"A.stif", "B.STIF"}));
    EXPECT_EQ(ToSet(monitor.Entries()), ToSet(ListDocumentsToSign(folder)));

    // Renamed away and deleted.
    QDir().mkpath(folder + "/backup");
    ASSERT_TRUE(QFile::rename(folder + "/A.stif", folder + "/backup/A.stif"));
    QFile::remove(folder + "/B.STIF");
    ASSERT_TRUE(WaitUntil([&] { return monitor.Entries().isEmpty(); }));

    // A change that leaves the names as they were is not reported.
    const int before = changes;
    Touch(folder + "/other.txt");
    QFile::remove(folder + "/other.txt");
    WaitUntil([] { return false; }, 300);
    EXPECT_EQ(changes, before);
}
