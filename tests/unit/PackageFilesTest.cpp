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
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <functional>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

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

// ---- a hostile or unlucky world ----------------------------------------------------

namespace {

// A package whose document member is named `mMember`.
void WritePackage(const QString &mFileName, const QString &mMember = QStringLiteral("Lease~^~^OVERLAY.tif")) {
    TScratchDir members;
    Touch(members.File("Lease.ans"), "Name=1");
    Touch(members.File("doc"), "document");
    Touch(members.File("Lease.smp"), "[1]");
    ASSERT_TRUE(CombineFiles(
        mFileName, {members.File("Lease.ans"), members.File("doc") + u'=' + mMember, members.File("Lease.smp")}));
}

// A signing killed between writing the signed document (when `mWriteSigned`)
// and moving the package: run in a child that dies without cleaning up.
void KilledSigning(const QString &mPackage, const QString &mSigned, bool mWriteSigned) {
    const TFileIdentity identity = FileIdentityOf(mPackage);
    const pid_t child = fork();
    if (child == 0) {
        TSigningRecord record(mPackage, identity, mSigned);
        if (mWriteSigned) {
            const int fd = ::open(QFile::encodeName(mSigned).constData(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            (void)!::write(fd, "signed", 6);
            ::close(fd);
        }
        _exit(0);
    }
    ASSERT_GT(child, 0);
    waitpid(child, nullptr, 0);
}

} // namespace

// A document name as long as a file name may be still makes a member: the
// name is cut before the marker, which stays with the extension.
TEST(PackageFiles, LongDocumentNamesAreShortenedBeforeTheMarker) {
    const QString overlayTail = kOverlayMarker + QStringLiteral(".tif");
    const struct {
        QString fName;
        bool fDirect;
        QString fTail;
    } cases[] = {
        {QString(250, u'a'), false, overlayTail},
        {QString(250, QChar(0xE9)), false, overlayTail}, // two bytes each on disk
        {QString(240, u'b') + kOverlayMarker, false, overlayTail},
        {QString(252, u'c'), true, QStringLiteral(".tif")},
        {QStringLiteral("Lease"), false, QStringLiteral("Lease") + overlayTail},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.fName.left(8).toStdString());
        const QString member =
            DocumentMemberName(QStringLiteral("/docs/") + c.fName + QStringLiteral(".tif"), c.fDirect);
        EXPECT_LE(QFile::encodeName(member).size(), cMaxFileNameBytes);
        EXPECT_TRUE(member.endsWith(c.fTail)) << member.toStdString();
        EXPECT_LE(member.count(kOverlayMarker), 1);
        EXPECT_TRUE(
            c.fName.startsWith(member.left(member.size() - QStringLiteral(".tif").size()).remove(kOverlayMarker)));
        // It can be written, packed and unpacked.
        TScratchDir dir;
        Touch(dir.File(member), "document");
        EXPECT_TRUE(CombineFiles(dir.File("p.stif"), {dir.File(member)}));
        QStringList files;
        EXPECT_TRUE(ExtractFiles(dir.File("p.stif"), dir.File("out"), &files));
        EXPECT_EQ(files, QStringList{dir.File("out/") + member});
    }
}

// Only the package that was opened goes to backup: one put in its place
// meanwhile (another desk's, a copy) stays where it is, and the person is told.
TEST(PackageFiles, BackupFileMovesOnlyThePackageThatWasOpened) {
    const struct {
        const char *fWhat;
        std::function<void(const QString &)> fChange;
        bool fMoved;
    } cases[] = {
        {"unchanged", [](const QString &) {}, true},
        {"replaced under its name",
         [](const QString &mFile) {
             Touch(mFile + ".new", "another desk's package");
             ::rename(QFile::encodeName(mFile + ".new").constData(), QFile::encodeName(mFile).constData());
         },
         false},
        {"copied over in place",
         [](const QString &mFile) {
             QFile file(mFile);
             ASSERT_TRUE(file.open(QIODevice::ReadWrite)); // same inode
             file.write("a copy written over it");
         },
         false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.fWhat);
        TScratchDir dir;
        QDir().mkpath(dir.File("backup"));
        const QString package = dir.File("Lease.stif");
        Touch(package, "opened");
        const TFileIdentity opened = FileIdentityOf(package);
        const QByteArray now = (c.fChange(package), ReadBytes(package));
        TScriptedUi ui;
        const QString moved = BackupFile(package, ui, opened);
        EXPECT_EQ(!moved.isEmpty(), c.fMoved);
        EXPECT_EQ(QFileInfo::exists(package), !c.fMoved);
        EXPECT_EQ(QDir(dir.File("backup")).entryList(QDir::Files).size(), c.fMoved ? 1 : 0);
        if (!c.fMoved) {
            EXPECT_EQ(ReadBytes(package), now);
            ASSERT_EQ(ui.fWarnings.size(), 1);
            EXPECT_TRUE(ui.fWarnings[0].contains(QStringLiteral("was replaced"))) << ui.fWarnings[0].toStdString();
        }
    }
}

// A signing killed after its signed document was written leaves the package
// in the to-sign folder with a record beside it: the next listing moves it
// to backup and says so. A record of a signing that wrote nothing is dropped,
// and one still held by a running signing is left alone.
TEST(ToSignFolder, TheNextListingFinishesTheMoveOfASignedPackage) {
    const struct {
        const char *fWhat;
        bool fSignedBefore; // a signed document of that name existed already
        bool fWriteSigned;
        bool fReplaced; // another package put under its name after the kill
        bool fMoved;
    } cases[] = {
        {"signed, then killed", false, true, false, true},
        {"killed before the signed document was written", false, false, false, false},
        {"killed before an older signed document was replaced", true, false, false, false},
        {"signed, killed, and the package replaced since", false, true, true, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.fWhat);
        TScratchDir dir;
        QDir().mkpath(dir.File("ToSign/backup"));
        const QString package = dir.File("ToSign/Lease.stif"), signedFile = dir.File("Lease - Signed.pdf");
        WritePackage(package);
        if (c.fSignedBefore)
            Touch(signedFile, "signed last week");
        KilledSigning(package, signedFile, c.fWriteSigned);
        EXPECT_TRUE(QFileInfo::exists(TSigningRecord::FileNameFor(package)));
        if (c.fReplaced)
            WritePackage(package, QStringLiteral("Other.tif"));

        TToSignFolderMonitor monitor;
        monitor.SetFolder(dir.File("ToSign"));
        EXPECT_EQ(monitor.Entries(), c.fMoved ? QStringList() : QStringList{"Lease.stif"});
        EXPECT_EQ(QFileInfo::exists(dir.File("ToSign/backup/Lease.stif")), c.fMoved);
        EXPECT_FALSE(QFileInfo::exists(TSigningRecord::FileNameFor(package)));
        EXPECT_EQ(monitor.Notes().size(), c.fMoved || c.fReplaced ? 1 : 0);
        if (!monitor.Notes().isEmpty()) {
            EXPECT_TRUE(monitor.Notes()[0].contains(QStringLiteral("was signed already")));
        }
    }

    // A signing under way holds its record: a listing meanwhile leaves it.
    TScratchDir dir;
    QDir().mkpath(dir.File("backup"));
    WritePackage(dir.File("Lease.stif"));
    TSigningRecord running(dir.File("Lease.stif"), FileIdentityOf(dir.File("Lease.stif")), dir.File("S.pdf"));
    Touch(dir.File("S.pdf"), "signed");
    EXPECT_TRUE(FinishInterruptedSignings(dir.Path()).isEmpty());
    EXPECT_TRUE(QFileInfo::exists(TSigningRecord::FileNameFor(dir.File("Lease.stif"))));
    EXPECT_TRUE(QFileInfo::exists(dir.File("Lease.stif")));
}

// A package copied from an old share under a name in another code page is
// listed under a readable stand-in and opens, and moves, by its own bytes.
TEST(ToSignFolder, ANameThatIsNotUtf8IsListedReadablyAndOpensByItsBytes) {
    TScratchDir dir;
    QDir().mkpath(dir.File("backup"));
    WritePackage(dir.File("plain.stif"));
    const QByteArray raw = QFile::encodeName(dir.Path()) + "/caf\xe9.stif";
    ASSERT_EQ(::rename(QFile::encodeName(dir.File("plain.stif")).constData(), raw.constData()), 0);

    const QStringList entries = ListDocumentsToSign(dir.Path());
    ASSERT_EQ(entries.size(), 1);
    EXPECT_EQ(ReadableFileName(entries[0]), QStringLiteral("caf\u00e9.stif"));
    const QString path = dir.Path() + u'/' + entries[0];
    EXPECT_EQ(NativeFileName(path), raw);
    EXPECT_TRUE(FileExists(path));
    QStringList files;
    EXPECT_TRUE(ExtractFiles(path, dir.File("out"), &files));
    EXPECT_EQ(files.size(), 3);
    TScriptedUi ui;
    EXPECT_FALSE(BackupFile(path, ui, FileIdentityOf(path)).isEmpty());
    EXPECT_TRUE(QFileInfo::exists(QFile::decodeName(QFile::encodeName(dir.File("backup")))));
    struct stat st {};
    EXPECT_EQ(::stat((QFile::encodeName(dir.Path()) + "/backup/caf\xe9.stif").constData(), &st), 0);

    // Every name comes back as its bytes; UTF-8 reads as itself.
    const QByteArray names[] = {"plain",
                                "caf\xc3\xa9",
                                "caf\xe9",
                                "cut \xc3",
                                "surrogate \xed\xa0\x80",
                                "past Unicode \xf4\x90\x80\x80",
                                "overlong \xc0\xaf"};
    for (const QByteArray &name : names) {
        EXPECT_EQ(NativeFileName(FileNameFromNative(name)), name) << name.toStdString();
        EXPECT_EQ(HasNativeBytes(FileNameFromNative(name)), QString::fromUtf8(name).toUtf8() != name);
    }
}

// Opening a FIFO for reading waits for a writer: a package that is no plain
// file is refused at once, found on the opened file.
TEST(PackageFiles, APackageThatIsNoPlainFileIsRefusedWithoutWaiting) {
    TScratchDir dir;
    const QString fifo = dir.File("Lease.stif");
    ASSERT_EQ(mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    EXPECT_EQ(MessageOf([&] { ExtractFiles(fifo, dir.File("out")); }), QStringLiteral("This is not a valid file!"));
    const TToolResult info = RunTool({QStringLiteral("package-info"), fifo});
    EXPECT_EQ(info.exitCode, 1);
    EXPECT_TRUE(info.err.contains("This is not a valid file!")) << info.err.toStdString();
    // A folder still cannot be opened.
    QDir().mkpath(dir.File("folder.stif"));
    EXPECT_FALSE(ExtractFiles(dir.File("folder.stif"), dir.File("out")));
}

// The folders packages are opened into hold personal data: those of runs
// that were killed go at the next start; those of running ones stay.
TEST(PackageFiles, PackageFoldersOfRunsThatAreGoneAreRemovedAtStart) {
    TPrivateTempFolder temp;
    QProcess gone;
    gone.start(QStringLiteral("true"), QStringList());
    ASSERT_TRUE(gone.waitForStarted());
    const qint64 deadPid = gone.processId();
    gone.waitForFinished();
    const QString ours = CreatePackageTempFolder();
    EXPECT_TRUE(QDir(ours).dirName().startsWith(QStringLiteral("NQX%1-").arg(getpid())));
    const QString dead = QStringLiteral("%1/NQX%2-a1b2c3").arg(temp.Path()).arg(deadPid);
    const QStringList kept = {QStringLiteral("NQX1-d4e5f6"), QStringLiteral("NQXg7h8i9"), QStringLiteral("other")};
    QDir().mkpath(dead + "/sub");
    Touch(dead + "/sub/Lease~^~^OVERLAY.tif", "personal data");
    for (const QString &name : kept)
        QDir().mkpath(temp.Path() + u'/' + name);

    RemoveStalePackageFolders();
    EXPECT_FALSE(QFileInfo::exists(dead));
    EXPECT_TRUE(QFileInfo(ours).isDir());
    for (const QString &name : kept)
        EXPECT_TRUE(QFileInfo(temp.Path() + u'/' + name).isDir()) << name.toStdString();
    QString folder = ours;
    ClearTempFolder(folder);
}
