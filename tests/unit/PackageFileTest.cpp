// Combined packages: byte layout against a reader and writer written here from
// the layout table, round trips, and damaged or hostile packages.

#include "TestSupport.h"
#include "package/FileCombineExtract.h"
#include "package/MemberFile.h"
#include "util/InkvaleError.h"

#include <QDir>
#include <QFile>

#include <functional>

#include <gtest/gtest.h>

#include <linux/capability.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// Gives up the rights to read any file (root's, as CI runs) for the calling
// process, so a file without read permission is unreadable there too.
bool DropReadAnyFile() {
    // Version 3 of the header uses two 32-bit data words, and pid 0 means the calling process.
    // capget fills in the current sets, so only the bits cleared below change.
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct data[_LINUX_CAPABILITY_U32S_3] = {};
    if (syscall(SYS_capget, &header, data) != 0)
        return false;
    // Each capability number picks its word by cap / 32 and its bit by cap % 32. Only the
    // effective set is cleared, and the kernel checks that set for file access.
    for (const int cap : {CAP_DAC_OVERRIDE, CAP_DAC_READ_SEARCH})
        data[cap / 32].effective &= ~(1u << (cap % 32));
    return syscall(SYS_capset, &header, data) == 0;
}

// Runs `mAction` in a child process without those rights; its exit code.
int RunWithoutReadAnyFile(const std::function<int()> &mAction) {
    // The child leaves through _exit, so the exit handlers it inherited from the parent do not run
    // twice. It exits with 3 if the rights could not be dropped. The parent reports 4 for a child
    // that did not exit normally, such as one killed by a signal. Only the low eight bits of the
    // action's result survive as the exit status.
    const pid_t child = fork();
    if (child == 0)
        _exit(DropReadAnyFile() ? mAction() : 3);
    int status = 0;
    waitpid(child, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 4;
}

// Joins four bytes, least significant first: 0C 00 00 00 gives 12, and FB FF FF FF gives -5 after
// the signed cast. The caller must make sure four bytes exist at mPos.
qint32 ReadInt32LEAt(const QByteArray &mData, qsizetype mPos) {
    quint32 v = 0;
    for (int i = 0; i < 4; ++i)
        v |= quint32(uchar(mData[mPos + i])) << (8 * i);
    return qint32(v);
}

// Holds the name and the contents as raw bytes, so names stay in whatever encoding the package
// header uses.
struct TMember {
    QByteArray name;
    QByteArray data;
};

// A package as the layout table describes it: magic, header length, header
// lines "name=size" joined by CR LF, member bytes.
QByteArray BuildPackage(const QByteArray &mMagic, const QList<TMember> &mMembers) {
    QByteArrayList lines;
    QByteArray body;
    for (const TMember &m : mMembers) {
        lines << m.name + '=' + QByteArray::number(m.data.size());
        body += m.data;
    }
    // The length counts only the header bytes, and the last line has no CR LF. For a.tif with 4
    // bytes and b.smp with 2, the header "a.tif=4\r\nb.smp=2" is 16 bytes, and the whole package
    // is 7 + 4 + 16 + 6 = 33 bytes.
    const QByteArray header = lines.join("\r\n");
    return mMagic + Int32LE(qint32(header.size())) + header + body;
}

// Reads a package by the layout table; members in header order.
QList<TMember> ParsePackage(const QByteArray &mData, const QByteArray &mMagic, QByteArray *mHeader = nullptr) {
    // EXPECT, unlike ASSERT, lets the function go on after a mismatch, so a wrong layout shows
    // every difference at once.
    EXPECT_TRUE(mData.startsWith(mMagic));
    const qint32 h = ReadInt32LEAt(mData, mMagic.size());
    const QByteArray header = mData.mid(mMagic.size() + 4, h);
    EXPECT_EQ(header.size(), h);
    if (mHeader)
        *mHeader = header;
    QList<TMember> members;
    qsizetype pos = mMagic.size() + 4 + h;
    // Splitting on LF and cutting off a trailing CR reads headers with either line end.
    for (const QByteArray &line : header.split('\n')) {
        const QByteArray l = line.endsWith('\r') ? line.chopped(1) : line;
        // Splitting at the last "=" keeps a name that holds "=" whole. A size that is not a number
        // reads as 0.
        const qsizetype eq = l.lastIndexOf('=');
        const int size = l.mid(eq + 1).toInt();
        members.append({l.left(eq), mData.mid(pos, size)});
        pos += size;
    }
    // Every byte after the header must belong to some member, so trailing or missing bytes fail
    // here.
    EXPECT_EQ(pos, mData.size());
    return members;
}

// Each test gets its own scratch folder. Src creates src/ when needed. Dest is not created here,
// so extraction must make it, and the lower-case magic test relies on that.
class PackageFileTest : public ::testing::Test {
protected:
    TScratchDir fDir;
    QString Src(const QString &mName, const QByteArray &mData) {
        QDir().mkpath(fDir.File(QStringLiteral("src")));
        const QString path = fDir.File(QStringLiteral("src/") + mName);
        WriteBytes(path, mData);
        return path;
    }
    QString Dest() const { return fDir.File(QStringLiteral("out")); }
};

TEST_F(PackageFileTest, WritesTheDocumentedLayout) {
    const QString a = Src(QStringLiteral("doc.tif"), QByteArray("II*\0tiffdata", 12));
    const QString b = Src(QStringLiteral("empty.ans"), QByteArray());
    const QString c = Src(QStringLiteral("temp123.smp"), "map body");
    const QString pkg = fDir.File(QStringLiteral("p.stif"));
    // Stored name from the naming text after "=", folder and drive parts cut.
    ASSERT_TRUE(CombineFiles(pkg, {a, "  " + b + "  ", c + QStringLiteral("=C:\\forms\\M\u00fcller.smp")}));

    // The blanks around the second entry are trimmed. The ü of the stored name is written as the
    // single byte 0xFC, so the header uses the code page, not UTF-8. The empty file still gets its
    // own line, with size 0.
    QByteArray header;
    const QList<TMember> members = ParsePackage(ReadBytes(pkg), "K@E!M&O", &header);
    EXPECT_EQ(header, QByteArray("doc.tif=12\r\nempty.ans=0\r\nM\xfcller.smp=8"));
    ASSERT_EQ(members.size(), 3);
    EXPECT_EQ(members[0].data, QByteArray("II*\0tiffdata", 12));
    EXPECT_EQ(members[1].data, QByteArray());
    EXPECT_EQ(members[2].data, QByteArray("map body"));
}

TEST_F(PackageFileTest, OneMemberHeaderHasNoLineBreak) {
    const QString a = Src(QStringLiteral("only.bin"), QByteArray(1000, 'x'));
    const QString pkg = fDir.File(QStringLiteral("p.stif"));
    ASSERT_TRUE(CombineFiles(pkg, {a}, QStringLiteral("MyMagic")));
    const QByteArray data = ReadBytes(pkg);
    // With one member the package holds 7 magic bytes, the 4-byte length 13, the 13-byte header
    // with no line break, and then 1000 bytes: 1024 bytes in all.
    const QByteArray header = "only.bin=1000";
    EXPECT_EQ(data.left(7 + 4 + header.size()), QByteArray("MyMagic") + Int32LE(qint32(header.size())) + header);
    EXPECT_EQ(data.size(), 7 + 4 + header.size() + 1000);
}

TEST_F(PackageFileTest, ReadsForeignPackagesWithLowerCaseMagicEmptyAndRepeatedMembers) {
    const QString pkg = fDir.File(QStringLiteral("p.stif"));
    WriteBytes(
        pkg, BuildPackage("k@e!m&o",
                          {{"a.tif", "first"}, {"zero.ans", ""}, {"a.tif", "second"}, {"Gr\xfc\xdf\x65.smp", "1252"}}));
    QStringList written;
    ASSERT_TRUE(ExtractFiles(pkg, Dest(), &written));
    const QString d = Dest() + u'/';
    // Both a.tif members are reported, in order, and the second one's bytes are what end up on
    // disk. The listing shows three files, not four, and the code-page name bytes come back as
    // Grüße.
    EXPECT_EQ(written, QStringList({d + "a.tif", d + "zero.ans", d + "a.tif", d + QStringLiteral("Grüße.smp")}));
    EXPECT_EQ(ReadBytes(d + "a.tif"), QByteArray("second"));
    EXPECT_EQ(ReadBytes(d + "zero.ans"), QByteArray());
    EXPECT_EQ(ReadBytes(d + QStringLiteral("Grüße.smp")), QByteArray("1252"));
    EXPECT_EQ(ListTree(Dest()), QStringList({QStringLiteral("Grüße.smp"), "a.tif", "zero.ans"}));
}

TEST_F(PackageFileTest, RoundTripKeepsNamesBytesAndOrder) {
    QByteArray binary;
    // Multiplying by 7, which shares no factor with 256, steps through all 256 byte values, so
    // every byte value appears in the member.
    for (int i = 0; i < 300000; ++i)
        binary += char(i * 7);
    const QStringList files = {Src("z.tif", binary), Src("a.smp", "map\r\n"), Src("m.ans", "x=1\r\n")};
    const QString pkg = fDir.File(QStringLiteral("p.stif"));
    ASSERT_TRUE(CombineFiles(pkg, files));
    // The list is pre-filled, so the size check shows it is replaced, not appended to.
    QStringList written = {"stale entry"};
    ASSERT_TRUE(ExtractFiles(pkg, Dest(), &written));
    ASSERT_EQ(written.size(), 3);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(QFileInfo(written[i]).fileName(), QFileInfo(files[i]).fileName());
        EXPECT_EQ(ReadBytes(written[i]), ReadBytes(files[i]));
    }
}

TEST_F(PackageFileTest, WriterRefusesMissingFilesAndNamesItCannotStore) {
    const QString pkg = fDir.File(QStringLiteral("p.stif"));
    WriteBytes(pkg, "previous package");
    const QString a = Src("a.tif", "aaa");
    // A missing source file throws with a message. A name that cannot be stored returns false
    // instead, and neither case touches the earlier package.
    try {
        CombineFiles(pkg, {a, fDir.File("nope.tif")});
        FAIL() << "no exception";
    } catch (const EInkvale &e) {
        EXPECT_EQ(e.Message(), QStringLiteral("Some files are missing!"));
    }
    // Names the reader could not give back make a package no one can open.
    for (const QString &entry : {a + "=", a + "=dir/", a + "=x=y.tif", a + "=..", a + QStringLiteral("=a\tb")})
        EXPECT_FALSE(CombineFiles(pkg, {entry})) << entry.toStdString();
    EXPECT_EQ(ReadBytes(pkg), QByteArray("previous package")); // never half-replaced
    // Asking for a package in a folder that does not exist gives false, not an exception.
    EXPECT_FALSE(CombineFiles(fDir.File("no/such/folder/p.stif"), {a}));
}

TEST_F(PackageFileTest, UnreadableMemberFailsInsteadOfBeingStoredEmpty) {
    const QString pkg = fDir.File(QStringLiteral("p.stif"));
    WriteBytes(pkg, "previous package");
    const QString a = Src("a.tif", "aaa");
    const QString locked = Src("locked.tif", "secret");
    QFile::setPermissions(locked, QFileDevice::Permissions());
    // In a child that cannot read past permissions, even when the tests run as root.
    const int result = RunWithoutReadAnyFile([&] {
        // If the child can still open the locked file, it returns 2, so the test reports that
        // instead of passing for the wrong reason.
        QFile probe(locked);
        if (probe.open(QIODevice::ReadOnly))
            return 2;
        return CombineFiles(pkg, {a, locked}) ? 1 : 0;
    });
    ASSERT_NE(result, 2) << "the child could still read the locked file";
    // 0 means CombineFiles returned false; 1 would mean it stored the unreadable member.
    EXPECT_EQ(result, 0);
    EXPECT_EQ(ReadBytes(pkg), QByteArray("previous package"));
}

// A package that is not there gives false, while the damaged packages below throw.
TEST_F(PackageFileTest, MissingPackageGivesFalse) {
    EXPECT_FALSE(ExtractFiles(fDir.File("none.stif"), Dest()));
}

// Every damaged or hostile package is refused whole: nothing in the
// destination, nothing beside it.
TEST_F(PackageFileTest, RefusesDamagedAndHostilePackages) {
    // The good package is 33 bytes, 27 of them before the member data. Cutting it to 20 bytes ends
    // it inside the header, and chopping one byte shortens the last member.
    const QByteArray good = BuildPackage("K@E!M&O", {{"a.tif", "aaaa"}, {"b.smp", "bb"}});
    QByteArray random;
    for (int i = 0; i < 500; ++i)
        random += char((quint32(i) * 1103515245u + 12345u) >> 7);
    // 4294967300 is 2^32 + 4. A size cut to 32 bits would read as 4 and match the four bytes that
    // follow, so this case needs the full value checked. Some cases put a valid ok.tif first, so
    // the refusal must also cover members that come before the bad one.
    const struct {
        const char *what;
        QByteArray data;
    } cases[] = {
        {"wrong magic", "K@E!M&X" + good.mid(7)},
        {"shorter than magic", "K@E"},
        {"no header length", "K@E!M&O\x01"},
        {"random bytes", random},
        {"header cut short", good.left(20)},
        {"last member cut short", good.chopped(1)},
        {"negative header length", QByteArray("K@E!M&O") + Int32LE(-5) + "a.tif=0"},
        {"absurd header length", QByteArray("K@E!M&O") + Int32LE(0x7FFFFFFF) + "a.tif=0"},
        {"negative size", RawPackage("a.tif=-4", "aaaa")},
        {"size beyond 2 GiB", RawPackage("a.tif=4294967300", "aaaa")},
        {"size not a number", RawPackage("a.tif=four", "aaaa")},
        {"line without size", RawPackage("a.tif", "")},
        {"parent folder /", RawPackage("ok.tif=1\r\n../evil.tif=4", "xaaaa")},
        {"parent folder \\", RawPackage("..\\evil.tif=4", "aaaa")},
        {"sub folder", RawPackage("sub/evil.tif=4", "aaaa")},
        {"absolute", RawPackage("/tmp/evil.tif=4", "aaaa")},
        {"drive", RawPackage("C:\\evil.tif=4", "aaaa")},
        {"drive relative", RawPackage("C:evil.tif=4", "aaaa")},
        {"empty name", RawPackage("ok.tif=1\r\n=4", "xaaaa")},
        {"dot", RawPackage(".=0", "")},
        {"dot dot", RawPackage("..=0", "")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        // Each case gets a fresh folder and a nested destination, so the listing shows that not
        // even sub/ was created.
        TScratchDir dir;
        const QString pkg = dir.File("p.stif");
        WriteBytes(pkg, c.data);
        // The list is pre-filled, so the empty check shows it is cleared when the package is
        // refused.
        QStringList written = {"stale"};
        try {
            ExtractFiles(pkg, dir.File("sub/out"), &written);
            ADD_FAILURE() << "accepted";
        } catch (const EInkvale &e) {
            EXPECT_EQ(e.Message(), QStringLiteral("This is not a valid file!"));
        }
        EXPECT_TRUE(written.isEmpty());
        EXPECT_EQ(ListTree(dir.Path()), QStringList({"p.stif"}));
    }
}

TEST_F(PackageFileTest, MemberThatCannotBeWrittenLeavesNoMemberBehind) {
    const QString pkg = fDir.File("p.stif");
    WriteBytes(pkg, BuildPackage("K@E!M&O", {{"a.tif", "aaaa"}, {"b.smp", "bb"}}));
    QDir().mkpath(Dest() + "/b.smp"); // a folder where the second member goes
    // a.tif is written first and must be removed again when b.smp fails, which leaves only the
    // folder made above.
    EXPECT_THROW(ExtractFiles(pkg, Dest()), EInkvale);
    EXPECT_EQ(ListTree(Dest()), QStringList({"b.smp"}));
}

TEST_F(PackageFileTest, MemberReplacesALinkInsteadOfWritingThroughIt) {
    const QString outside = fDir.File("outside.txt");
    WriteBytes(outside, "keep me");
    QDir().mkpath(Dest());
    // a.tif starts as a symbolic link to a file outside the destination. Extraction must put a new
    // regular file in its place and leave the target alone.
    ASSERT_TRUE(QFile::link(outside, Dest() + "/a.tif"));
    const QString pkg = fDir.File("p.stif");
    WriteBytes(pkg, BuildPackage("K@E!M&O", {{"a.tif", "new"}}));
    ASSERT_TRUE(ExtractFiles(pkg, Dest()));
    EXPECT_EQ(ReadBytes(outside), QByteArray("keep me"));
    EXPECT_FALSE(QFileInfo(Dest() + "/a.tif").isSymLink());
    EXPECT_EQ(ReadBytes(Dest() + "/a.tif"), QByteArray("new"));
}

// A later member that cannot be written leaves the files that were there
// before as they were, the earlier members' names included.
TEST_F(PackageFileTest, FailedUnpackKeepsFilesThatExistedBefore) {
    QDir().mkpath(Dest() + "/b.smp"); // a folder where the second member goes
    WriteBytes(Dest() + "/a.tif", "the user's own");
    const QString pkg = fDir.File("p.stif");
    WriteBytes(pkg, BuildPackage("K@E!M&O", {{"a.tif", "aaaa"}, {"b.smp", "bb"}}));
    // The first member would have replaced the user's a.tif. After the failure, its old bytes and
    // the blocking folder are all that remain.
    EXPECT_THROW(ExtractFiles(pkg, Dest()), EInkvale);
    EXPECT_EQ(ReadBytes(Dest() + "/a.tif"), QByteArray("the user's own"));
    EXPECT_EQ(ListTree(Dest()), QStringList({"a.tif", "b.smp"}));
}

TEST_F(PackageFileTest, TooManyMembersAreRefusedBeforeWriting) {
    QList<TMember> members;
    // The <= bound makes one member more than the limit. The members are empty, so the package
    // stays small, and the expected message counts 10001 against 10000.
    for (int i = 0; i <= kMaxExtractedMembers; ++i)
        members.append({"m" + QByteArray::number(i), QByteArray()});
    const QString pkg = fDir.File("p.stif");
    WriteBytes(pkg, BuildPackage("K@E!M&O", members));
    EXPECT_EQ(MessageOf([&] { ExtractFiles(pkg, Dest()); }),
              QStringLiteral("Cannot unpack \"%1\": it holds 10001 files, more than the 10000 allowed.").arg(pkg));
    // The count is checked before anything is written, so the destination listing stays empty.
    EXPECT_TRUE(ListTree(Dest()).isEmpty());
}

} // namespace
