// Saving user files: the target is the old file or the new one complete,
// whatever happens while writing (the process killed at any point, a full
// disk), and nothing of an unfinished write stays behind.

#include "ImagingTestSupport.h"
#include "TestSupport.h"

#include "imaging/ImageLoader.h"
#include "imaging/PageWriter.h"
#include "model/NameValueList.h"
#include "model/SignatureItemsManager.h"
#include "package/FileCombineExtract.h"
#include "util/AtomicFileWriter.h"
#include "util/InkvaleError.h"
#include "util/KemoRegIni.h"
#include "wizard/WizardSettingsStore.h"
#include "workflow/window/MainSettings.h"
#include "workflow/window/PrintSettings.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRandomGenerator>

#include <gtest/gtest.h>

#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <tiffio.h>
#include <unistd.h>

namespace {

mode_t ModeOf(const QString &mPath) {
    struct stat st {};
    EXPECT_EQ(stat(QFile::encodeName(mPath).constData(), &st), 0);
    return st.st_mode & 07777;
}

// A process id that is certainly gone: a child that has exited and been reaped.
pid_t GonePid() {
    const pid_t pid = fork();
    if (pid == 0)
        _exit(0);
    waitpid(pid, nullptr, 0);
    return pid;
}

} // namespace

TEST(AtomicFileWriter, ReplacesKeepingPermissionsAndLeavesNothingElse) {
    TScratchDir dir;
    const QString file = dir.File("answers.ans");
    WriteBytes(file, "old");
    chmod(QFile::encodeName(file).constData(), 0640);
    SaveWholeFile(file, "new");
    EXPECT_EQ(ReadBytes(file), QByteArray("new"));
    EXPECT_EQ(ModeOf(file), mode_t(0640));
    EXPECT_EQ(ListTree(dir.Path()), QStringList({"answers.ans"}));

    // A link is written where it points, as an editor would.
    const QString real = dir.File("real.smp");
    WriteBytes(real, "real");
    ASSERT_TRUE(QFile::link(real, dir.File("link.smp")));
    SaveWholeFile(dir.File("link.smp"), "through");
    EXPECT_EQ(ReadBytes(real), QByteArray("through"));
    EXPECT_TRUE(QFileInfo(dir.File("link.smp")).isSymLink());
}

TEST(AtomicFileWriter, UnfinishedWriteLeavesTheOldFileAndNothingElse) {
    TScratchDir dir;
    const QString file = dir.File("map.smp");
    WriteBytes(file, "old");
    {
        TAtomicFileWriter writer(file);
        writer.Write(QByteArray(100000, 'x'));
    }
    EXPECT_EQ(ReadBytes(file), QByteArray("old"));
    EXPECT_EQ(ListTree(dir.Path()), QStringList({"map.smp"}));
    EXPECT_TRUE(MessageOf([&] {
                    SaveWholeFile(dir.File("missing/x.smp"), "x");
                }).startsWith(QStringLiteral("Cannot write \"") + dir.File("missing/x.smp")));
}

// What a writer has written can be read in place, patched and read again
// (the seal is filled this way), and only the patched file is put in place.
TEST(AtomicFileWriter, WrittenBytesReadInPlaceFollowPatches) {
    TScratchDir dir;
    const QString file = dir.File("sealed.pdf");
    TAtomicFileWriter writer(file);
    EXPECT_TRUE(writer.Written().isEmpty());
    QByteArray bytes(3 * 4096 + 17, 'a');
    bytes[5000] = 'b';
    writer.Write(bytes);
    EXPECT_EQ(writer.Written(), QByteArrayView(bytes));
    writer.WriteAt(4999, "XY", 2);
    bytes.replace(4999, 2, "XY");
    EXPECT_EQ(writer.Written(), QByteArrayView(bytes));
    writer.Write("tail", 4);
    EXPECT_EQ(writer.Written().size(), bytes.size() + 4);
    writer.Commit();
    EXPECT_EQ(ReadBytes(file), bytes + "tail");
}

// The named temporary files of a killed writer go with the next save into the
// folder; those of a running one stay, and so does anything not ours.
TEST(AtomicFileWriter, NextSaveRemovesStaleTemporaryFilesOfGoneProcesses) {
    TScratchDir dir;
    const QString stale = QStringLiteral(".inkvale-%1-abc.tmp").arg(GonePid());
    const QString live = QStringLiteral(".inkvale-%1-abc.tmp").arg(getppid());
    for (const QString &name : {stale, live, QStringLiteral(".inkvale-notes.tmp")})
        WriteBytes(dir.File(name), "left");
    SaveWholeFile(dir.File("doc.ans"), "x");
    QStringList kept{".inkvale-notes.tmp", live, "doc.ans"};
    kept.sort();
    EXPECT_EQ(ListTree(dir.Path()), kept);
}

TEST(AtomicFileWriter, FullDiskSaysSo) {
    EXPECT_EQ(WriteErrorText(ENOSPC), QStringLiteral("the disk is full"));
    EXPECT_EQ(WriteErrorText(EDQUOT), QStringLiteral("the disk is full"));
}

// ---- kill tests ----------------------------------------------------------------

namespace {

// One kind of save: `fSave` writes version 0 or 1 of the target (each a
// complete valid file); `fVersionOf` tells which version a file is, -1 for
// neither (damaged, half-written).
struct TSaveKind {
    const char *fWhat;
    QStringList fTargets; // relative to the folder; all must be a whole version
    std::function<void(const QString &mFolder, int mVersion)> fSave;
    std::function<int(const QString &mFile)> fVersionOf;
};

// The version a file's bytes are, by comparison with both versions written
// once elsewhere.
std::function<int(const QString &)> ByBytes(const TSaveKind &mKind, const QString &mTarget) {
    auto versions = std::make_shared<QList<QByteArray>>();
    TScratchDir reference;
    for (int v = 0; v < 2; ++v) {
        mKind.fSave(reference.Path(), v);
        *versions << ReadBytes(reference.Path() + u'/' + mTarget);
    }
    return [versions](const QString &mFile) { return int(versions->indexOf(ReadBytes(mFile))); };
}

TPageList FormPages(int mCount) {
    TPageList pages;
    for (int i = 0; i < mCount; ++i)
        pages.Append(TPage{MakeFormImage(850, 1100, i + 1), 100, 100});
    return pages;
}

// Documents have no fixed bytes (a PDF's ID): a version is its page count.
int DocumentVersion(const QString &mFile) {
    TPageList pages;
    try {
        LoadDocumentPages(mFile, pages);
    } catch (const EInkvale &) {
        return -1;
    }
    return pages.Count() == 2 ? 0 : pages.Count() == 3 ? 1 : -1;
}

void SaveDocument(const QString &mFile, int mVersion) {
    TPageList pages = FormPages(2 + mVersion);
    TSaveSettings settings;
    settings.DPI = 200;
    SaveDocumentPages(pages, mFile, settings, false);
}

void SaveMap(const QString &mFile, int mVersion) {
    TVectorPage view;
    TPage page;
    view.SetPage(page);
    TFontSpec font;
    TSignatureItemsManager manager(&view, &font);
    WriteBytes(mFile + ".in", mVersion == 0 ? "[1]\r\na=1,1.00,1.00,2.00,0.50,0,,,,0\r\n"
                                            : "[1]\r\nb=0,2.00,3.00,2.00,0.50,0,,,,0\r\n[2]\r\nc=4\r\n");
    manager.LoadFile(mFile + ".in");
    QFile::remove(mFile + ".in");
    manager.SaveFile(mFile, QString());
}

QStringList ManyLines(int mVersion) {
    QStringList lines;
    for (int i = 0; i < 2000; ++i)
        lines << QStringLiteral("Field%1=answer %2 of version %3").arg(i).arg(i * 7).arg(mVersion);
    return lines;
}

const QList<TSaveKind> &SaveKinds() {
    static const QList<TSaveKind> kinds = [] {
        QList<TSaveKind> list;
        list << TSaveKind{"signed PDF",
                          {"signed.pdf"},
                          [](const QString &mFolder, int v) { SaveDocument(mFolder + "/signed.pdf", v); },
                          DocumentVersion};
        list << TSaveKind{"signed TIFF",
                          {"signed.tif"},
                          [](const QString &mFolder, int v) { SaveDocument(mFolder + "/signed.tif", v); },
                          DocumentVersion};
        list << TSaveKind{"package",
                          {"lease.stif"},
                          [](const QString &mFolder, int v) {
                              // Members live outside the folder under test.
                              static TScratchDir members;
                              const QString doc = members.File(QStringLiteral("doc%1.tif").arg(v));
                              if (!QFile::exists(doc))
                                  WriteBytes(doc, QByteArray(300000 + v, char('a' + v)));
                              ASSERT_TRUE(CombineFiles(mFolder + "/lease.stif", {doc + "=lease.tif"}));
                          },
                          nullptr};
        list << TSaveKind{
            "map", {"lease.smp"}, [](const QString &mFolder, int v) { SaveMap(mFolder + "/lease.smp", v); }, nullptr};
        list << TSaveKind{"answers and history",
                          {"lease.ans"},
                          [](const QString &mFolder, int v) {
                              TNameValueList answers;
                              answers.SetLines(ManyLines(v));
                              answers.SaveToFile(mFolder + "/lease.ans");
                          },
                          nullptr};
        list << TSaveKind{"settings",
                          {"Inkvale.INI"},
                          [](const QString &mFolder, int v) {
                              TIniFile ini(mFolder + "/Inkvale.INI");
                              for (const QString &line : ManyLines(v))
                                  ini.Write(QStringLiteral("Options"), line.section(u'=', 0, 0), line.section(u'=', 1));
                              ASSERT_TRUE(ini.Save());
                          },
                          nullptr};
        list << TSaveKind{"print settings",
                          {"Inkvale_Printer.ini"},
                          [](const QString &mFolder, int v) {
                              TPrintSettings settings;
                              settings.fGamma = 1.0 + v;
                              ASSERT_TRUE(settings.SaveToFile(mFolder + "/Inkvale_Printer.ini"));
                          },
                          nullptr};
        list << TSaveKind{"registry store",
                          {"config/Brenwick/Inkvale/registry/Kill.ini"},
                          [](const QString &mFolder, int v) {
                              qputenv("XDG_CONFIG_HOME", (mFolder + "/config").toUtf8());
                              TKemoRegIni store(QStringLiteral("Kill"), kRegWriteAccess);
                              store.WriteString(QStringLiteral("Answers"), QStringLiteral("Value"),
                                                ManyLines(v).join(u'|'));
                          },
                          nullptr};
        list << TSaveKind{"wizard answers store",
                          {"wizard.ini"},
                          [](const QString &mFolder, int v) {
                              TWizardIniStore store(mFolder + "/wizard.ini");
                              for (const QString &line : ManyLines(v))
                                  store.WriteString(QStringLiteral("Lease"), line.section(u'=', 0, 0),
                                                    line.section(u'=', 1));
                              store.UpdateFile();
                          },
                          nullptr};
        list << TSaveKind{
            "unpack",
            {"out/lease.tif", "out/lease.smp"},
            [](const QString &mFolder, int v) {
                static TScratchDir packages;
                const QString package = packages.File(QStringLiteral("p%1.stif").arg(v));
                if (!QFile::exists(package)) {
                    WriteBytes(packages.File("lease.tif"), QByteArray(400000, char('t' + v)));
                    WriteBytes(packages.File("lease.smp"), QByteArray(200000, char('m' + v)));
                    ASSERT_TRUE(CombineFiles(package, {packages.File("lease.tif"), packages.File("lease.smp")}));
                }
                ExtractFiles(package, mFolder + "/out");
            },
            nullptr};
        return list;
    }();
    return kinds;
}

} // namespace

// A child process saves over a good file again and again and is killed at a
// random moment: every target is then a whole version, and the folders hold
// nothing else.
TEST(SafeSave, KilledAtAnyPointLeavesAWholeFileAndNothingElse) {
    constexpr int kKills = 12;
    for (const TSaveKind &kind : SaveKinds()) {
        SCOPED_TRACE(kind.fWhat);
        QList<std::function<int(const QString &)>> versionOf;
        for (const QString &target : kind.fTargets)
            versionOf << (kind.fVersionOf ? kind.fVersionOf : ByBytes(kind, target));

        TScratchDir dir;
        QElapsedTimer timer;
        timer.start();
        kind.fSave(dir.Path(), 0);
        const qint64 saveMicros = std::max<qint64>(1000, timer.nsecsElapsed() / 1000);
        const QStringList listing = ListTree(dir.Path());

        for (int round = 0; round < kKills; ++round) {
            const pid_t child = fork();
            ASSERT_GE(child, 0);
            if (child == 0) {
                for (int v = 1;; v ^= 1)
                    kind.fSave(dir.Path(), v);
            }
            usleep(useconds_t(QRandomGenerator::global()->bounded(3 * saveMicros)));
            kill(child, SIGKILL);
            waitpid(child, nullptr, 0);
            for (qsizetype t = 0; t < kind.fTargets.size(); ++t) {
                const QString file = dir.Path() + u'/' + kind.fTargets[t];
                EXPECT_GE(versionOf[t](file), 0) << "round " << round << ": " << file.toStdString();
            }
            // A kill between the link and the rename of the last step may leave
            // one named file; the next save removes it.
            kind.fSave(dir.Path(), 0);
            EXPECT_EQ(ListTree(dir.Path()), listing) << "round " << round;
        }
    }
    qunsetenv("XDG_CONFIG_HOME");
}

// A settings file that cannot be written says why beneath its own message
// (the reason a full disk gives is the writer's, as for documents).
TEST(SafeSave, SettingsThatCannotBeWrittenSayWhy) {
    TScratchDir dir;
    // A folder where the file goes: the writer cannot put the file in place.
    for (const char *name :
         {"Inkvale.INI", "Inkvale_Printer.ini", "wizard.ini", "config/Brenwick/Inkvale/registry/Fail.ini"})
        QDir().mkpath(dir.File(name));
    auto expectReason = [](const QString &mReason) {
        EXPECT_TRUE(mReason.startsWith(QStringLiteral("Cannot write"))) << mReason.toStdString();
    };
    QString reason;
    EXPECT_FALSE(TIniFile(dir.File("Inkvale.INI")).Save(&reason));
    expectReason(reason);
    EXPECT_FALSE(TPrintSettings().SaveToFile(dir.File("Inkvale_Printer.ini"), &reason));
    expectReason(reason);
    auto detailsOf = [](const std::function<void()> &mAction) {
        try {
            mAction();
        } catch (const EInkvale &e) {
            return e.Details();
        }
        return QStringLiteral("(nothing raised)");
    };
    expectReason(detailsOf([&] {
        TWizardIniStore store(dir.File("wizard.ini"));
        store.WriteString(QStringLiteral("Lease"), QStringLiteral("Name"), QStringLiteral("Ann"));
        store.UpdateFile();
    }));
    qputenv("XDG_CONFIG_HOME", dir.File("config").toUtf8());
    expectReason(detailsOf([] {
        TKemoRegIni store(QStringLiteral("Fail"), kRegWriteAccess);
        store.WriteString(QStringLiteral("Answers"), QStringLiteral("Value"), QStringLiteral("1"));
    }));
    qunsetenv("XDG_CONFIG_HOME");
}

// ---- a full disk ------------------------------------------------------------------

namespace {

// Runs `mScript` with a 256 KB file system mounted at $FULL, in a mount
// namespace of its own; false when the system allows none.
bool RunOnSmallDisk(const QString &mScript, const QString &mFolder, TToolResult &mResult) {
    QProcess process;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("FULL", mFolder);
    env.insert("TOOL", ToolPath());
    process.setProcessEnvironment(env);
    process.start("unshare", {"--user", "--map-root-user", "--mount", "sh", "-c",
                              "mount -t tmpfs -o size=256k tmpfs \"$FULL\" || exit 77\n" + mScript});
    if (!process.waitForFinished(120000))
        return false;
    mResult.exitCode = process.exitCode();
    mResult.out = process.readAllStandardOutput();
    mResult.err = process.readAllStandardError();
    return process.exitStatus() == QProcess::NormalExit && mResult.exitCode != 77;
}

} // namespace

// Writing more than the disk holds fails with a message that says so, and the
// old file stays as it was, with nothing beside it: for every command that
// writes a file.
TEST(SafeSave, FullDiskFailsAndKeepsTheOldFile) {
    TScratchDir dir;
    const QString doc = dir.File("big.tif");
    QImage noise(1200, 1200, QImage::Format_Grayscale8);
    for (int y = 0; y < noise.height(); ++y)
        for (int x = 0; x < noise.width(); ++x)
            noise.scanLine(y)[x] = uchar(QRandomGenerator::global()->bounded(256));
    WriteTestTiff(doc, {TTestTiffPage{noise, COMPRESSION_NONE}});
    WriteBytes(dir.File("member"), QByteArray(400000, 'm'));
    ASSERT_EQ(RunTool({"make-sample", dir.File("sample")}).exitCode, 0);
    QByteArray map = "[1]\r\n";
    for (int i = 0; i < 400; ++i)
        map += QStringLiteral("Field%1=1,1.00,1.00,2.00,0.50,0,,,,0\r\n").arg(i).toLatin1();
    WriteBytes(dir.File("big.smp"), map);
    QDir().mkpath(dir.File("full"));

    const struct {
        const char *what;
        const char *command;
        const char *expected; // on stderr
    } cases[] = {
        {"PDF", "\"$TOOL\" convert \"$DOC\" \"$FULL/out.pdf\" --pdf-compression UNCOMPRESSED", "the disk is full"},
        {"TIFF", "\"$TOOL\" convert \"$DOC\" \"$FULL/out.tif\" --tiff-compression UNCOMPRESSED", "the disk is full"},
        {"PNG", "\"$TOOL\" convert \"$DOC\" \"$FULL/out.png\"", "the disk is full"},
        {"burn", "\"$TOOL\" burn \"$DOC\" \"$SAMPLE/Map/Lease.smp\" \"$SAMPLE/Map/Lease.ans\" \"$FULL/out.pdf\"",
         "the disk is full"},
        {"package", "\"$TOOL\" pack \"$FULL/out.stif\" \"$MEMBER\"", "Error Saving file.\nCannot write"},
        {"embedded", "\"$TOOL\" embed \"$FULL/out.exe\" \"$MEMBER\" \"$MEMBER\"", "the disk is full"},
        {"map", "\"$TOOL\" map-rewrite \"$DIR/big.smp\" \"$FULL/out.smp\"", "the disk is full"},
        // Refused before writing, from the free space.
        {"unpack", "\"$TOOL\" pack \"$DIR/p.stif\" \"$MEMBER\" && \"$TOOL\" unpack \"$DIR/p.stif\" \"$FULL\"",
         "bytes free"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        // The old files, then a filler that leaves the disk 8 KB.
        const QString script =
            QStringLiteral("export DOC=\"%1\" MEMBER=\"%2\" DIR=\"%3\" SAMPLE=\"%4\"\n"
                           "for f in member out.exe out.pdf out.png out.smp out.stif out.tif; do\n"
                           "  printf old > \"$FULL/$f\"; done\n"
                           "free=$(df -B1 --output=avail \"$FULL\" | tail -n 1)\n"
                           "fallocate -l $((free - 8192)) \"$FULL/.filler\" || exit 77\n"
                           "%5; code=$?\n"
                           "rm \"$FULL/.filler\"\n"
                           "ls -A \"$FULL\" | tr '\\n' ' '; for f in \"$FULL\"/*; do printf \"%s \" "
                           "\"$(cat \"$f\")\"; done; exit $code\n")
                .arg(doc, dir.File("member"), dir.Path(), dir.File("sample"), QLatin1String(c.command));
        TToolResult result;
        if (!RunOnSmallDisk(script, dir.File("full"), result))
            GTEST_SKIP() << "no mount namespace for a small file system here";
        EXPECT_EQ(result.exitCode, 1) << result.err.toStdString();
        EXPECT_TRUE(result.err.contains(c.expected)) << result.err.toStdString();
        if (strcmp(c.what, "unpack") != 0) {
            EXPECT_TRUE(result.err.contains("the disk is full")) << result.err.toStdString();
        }
        EXPECT_EQ(result.out, QByteArray("member out.exe out.pdf out.png out.smp out.stif out.tif "
                                         "old old old old old old old "));
    }
}
