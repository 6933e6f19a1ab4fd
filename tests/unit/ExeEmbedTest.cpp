// Executable-embedded data: layout, the backwards marker search with trailing
// bytes, member selection, compression, and damaged or hostile executables.

#include "TestSupport.h"
#include "package/ExeEmbed.h"
#include "package/MemberFile.h"
#include "util/InkvaleError.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>
#include <zlib.h>

namespace {

const QByteArray kProgram = QByteArray("\x7f"
                                       "ELF fake program ") +
                            QByteArray(3000, 'p');

// The block appended to a program, written from the layout table: members,
// directory, L, X, marker. `mX`/`mL` replace the true numbers when >= -1e9.
QByteArray BuildTail(const QList<QPair<QByteArray, QByteArray>> &mMembers, qint64 mL = INT64_MIN,
                     qint64 mX = INT64_MIN) {
    // Directory lines are "index=name,size", joined by CR LF with no final break. L is the
    // directory length and X is body + directory + 4. For one member "doc.tif" holding "payload",
    // the directory "0=doc.tif,7" is 11 bytes, so L = 11 and X = 7 + 11 + 4 = 22.
    QByteArray body;
    QByteArrayList lines;
    for (const auto &m : mMembers) {
        lines << QByteArray::number(lines.size()) + '=' + m.first + ',' + QByteArray::number(m.second.size());
        body += m.second;
    }
    const QByteArray dir = lines.join("\r\n");
    const qint64 l = mL == INT64_MIN ? dir.size() : mL;
    const qint64 x = mX == INT64_MIN ? body.size() + dir.size() + 4 : mX;
    // L and X are narrowed to 32 bits before encoding, so the wide defaults still write as 4 bytes
    // each ahead of the marker.
    return body + dir + Int32LE(qint32(l)) + Int32LE(qint32(x)) + "$^QV~$";
}

// Extract's defaults take every member, drop folders, keep members as stored and search the last
// 20000 bytes for the marker.
class ExeEmbedTest : public ::testing::Test {
protected:
    TScratchDir fDir;
    QString fExe = fDir.File("program");
    QString Dest() const { return fDir.File("out"); }
    QString Src(const QString &mRelPath, const QByteArray &mData) {
        const QString path = fDir.File("src/" + mRelPath);
        QDir().mkpath(QFileInfo(path).path());
        WriteBytes(path, mData);
        return path;
    }
    void WriteExe(const QByteArray &mTail, const QByteArray &mTrailing = QByteArray()) {
        WriteBytes(fExe, kProgram + mTail + mTrailing);
    }
    QString Extract(int mFirst = 0, int mLast = 9999, bool mKeep = false, bool mDecompress = false,
                    int mSearch = 20000) {
        return ExtractEmbeddedFiles(mFirst, mLast, Dest(), mKeep, mDecompress, mSearch, fExe);
    }
};

TEST_F(ExeEmbedTest, OneMemberLayout) {
    const QString source = Src("prog.bin", kProgram);
    const QString member = Src("doc.tif", "tiff bytes");
    // The spaces around the member name are trimmed. The directory keeps the full path as given,
    // and "tiff bytes" gives a size of 10.
    ASSERT_TRUE(EmbedFiles({"  " + member + " "}, fExe, false, source));
    const QByteArray dir = "0=" + member.toUtf8() + ",10";
    EXPECT_EQ(ReadBytes(fExe), kProgram + "tiff bytes" + dir + Int32LE(qint32(dir.size())) +
                                   Int32LE(qint32(10 + dir.size() + 4)) + "$^QV~$");
    // The output takes its permissions from the source program.
    EXPECT_EQ(QFileInfo(fExe).permissions(), QFileInfo(source).permissions());
}

TEST_F(ExeEmbedTest, SourceMissingGivesFalse) {
    // When the source program is missing, EmbedFiles returns false and writes no output.
    EXPECT_FALSE(EmbedFiles({Src("a", "a")}, fExe, false, fDir.File("no-such-program")));
    EXPECT_FALSE(QFile::exists(fExe));
}

TEST_F(ExeEmbedTest, MarkerIsFoundOnlyWithinTheSearchWindow) {
    const struct {
        int trailing, window;
        bool found;
    } cases[] = {{0, 20000, true},      {100, 20000, true}, {19994, 20000, true}, {19995, 20000, false},
                 {20000, 20000, false}, {0, 3, true},       {1, 6, false},        {1, 7, true}};
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << c.trailing << " trailing bytes, window " << c.window);
        WriteExe(BuildTail({{"doc.tif", "payload"}}), QByteArray(c.trailing, '$'));
        EXPECT_EQ(HasEmbeddedFiles(c.window, fExe), c.found);
        QDir(Dest()).removeRecursively();
        const QString written = Extract(0, 9999, false, false, c.window);
        // Extraction gives the same verdict as HasEmbeddedFiles, and returns an empty list when no
        // marker was found.
        EXPECT_EQ(written, c.found ? Dest() + "/doc.tif" : QString());
        if (c.found) {
            EXPECT_EQ(ReadBytes(Dest() + "/doc.tif"), QByteArray("payload"));
        }
    }
}

TEST_F(ExeEmbedTest, FirstAndLastSelectMembers) {
    WriteExe(BuildTail({{"one.tif", "111"}, {"two.smp", "22"}, {"three.ans", "3333"}}), "signature");
    // Written paths come back in member order, joined by CR LF. The "signature" bytes after the
    // marker do not stop the search.
    EXPECT_EQ(Extract(1), Dest() + "/two.smp\r\n" + Dest() + "/three.ans");
    EXPECT_EQ(ListTree(Dest()), QStringList({"three.ans", "two.smp"}));
    EXPECT_EQ(ReadBytes(Dest() + "/three.ans"), QByteArray("3333"));
    QDir(Dest()).removeRecursively();
    EXPECT_EQ(Extract(0, 0), Dest() + "/one.tif");
    // A first index of -1, or one past the last member, selects nothing and returns an empty
    // string.
    EXPECT_EQ(Extract(-1), QString());
    EXPECT_EQ(Extract(5), QString());
}

TEST_F(ExeEmbedTest, FoldersAreDroppedOrKeptInsideTheDestination) {
    const QString a = Src("x/form.tif", "from x");
    const QString b = Src("y/form.tif", "from y");
    ASSERT_TRUE(EmbedFiles({a, b}, fExe, false, Src("prog", kProgram)));
    const QString flat = Dest() + "/form.tif";
    EXPECT_EQ(Extract(), flat + "\r\n" + flat);
    // With folders dropped, both members land on the same name, and the later one wins.
    EXPECT_EQ(ReadBytes(flat), QByteArray("from y"));

    // Stored Windows paths and absolute paths land below the destination.
    WriteExe(BuildTail({{"docs\\a.tif", "a"}, {"/abs/b.tif", "b"}, {"C:\\c.tif", "c"}}));
    QDir(Dest()).removeRecursively();
    ASSERT_FALSE(Extract(0, 9999, true).isEmpty());
    // With folders kept, backslashes become separators, and a leading '/' or drive is removed, so
    // every member stays below the destination.
    EXPECT_EQ(ListTree(Dest()), QStringList({"abs", "abs/b.tif", "c.tif", "docs", "docs/a.tif"}));
}

TEST_F(ExeEmbedTest, CompressedMembersAreZlibStreams) {
    QByteArray text;
    for (int i = 0; i < 20000; ++i)
        text += QByteArray::number(i % 97) + ' ';
    const QString member = Src("big.txt", text);
    ASSERT_TRUE(EmbedFiles({member, Src("empty", "")}, fExe, true, Src("prog", kProgram)));
    // Raw extraction gives the stored stream, which plain zlib must decode.
    const QStringList raw = Extract().split("\r\n");
    ASSERT_EQ(raw.size(), 2);
    const QByteArray stream = ReadBytes(raw[0]);
    // Twenty thousand short repeating numbers compress to less than half their size, which shows
    // the stored member is really compressed.
    EXPECT_LT(stream.size(), text.size() / 2);
    QByteArray inflated(text.size(), '\0');
    uLongf length = uLongf(inflated.size());
    ASSERT_EQ(uncompress(reinterpret_cast<Bytef *>(inflated.data()), &length,
                         reinterpret_cast<const Bytef *>(stream.constData()), uLong(stream.size())),
              Z_OK);
    EXPECT_EQ(inflated.left(qsizetype(length)), text);

    QDir(Dest()).removeRecursively();
    ASSERT_FALSE(Extract(0, 9999, false, true).isEmpty());
    EXPECT_EQ(ReadBytes(Dest() + "/big.txt"), text);
    // An empty member comes back as an empty file after decompression.
    EXPECT_EQ(ReadBytes(Dest() + "/empty"), QByteArray());
}

TEST_F(ExeEmbedTest, BadOrOversizedStreamsFailAndLeaveNothing) {
    // Two MiB of zeros inflate past the 1 MiB limit given to the extraction, yet compress to very
    // little.
    const QByteArray zeros(2 << 20, '\0');
    QByteArray bomb(int(compressBound(uLong(zeros.size()))), '\0');
    uLongf bombSize = uLongf(bomb.size());
    ASSERT_EQ(compress2(reinterpret_cast<Bytef *>(bomb.data()), &bombSize,
                        reinterpret_cast<const Bytef *>(zeros.constData()), uLong(zeros.size()), 9),
              Z_OK);
    bomb.truncate(qsizetype(bombSize));
    QByteArray good(64, '\0');
    uLongf goodSize = uLongf(good.size());
    compress2(reinterpret_cast<Bytef *>(good.data()), &goodSize, reinterpret_cast<const Bytef *>("ok"), 2, 6);
    good.truncate(qsizetype(goodSize));

    const struct {
        const char *what;
        QByteArray stream;
    } cases[] = {{"larger than the limit", bomb},
                 {"not zlib", "this is not a zlib stream"},
                 {"cut short", bomb.left(bomb.size() / 2)},
                 {"bytes after the stream", good + "junk"},
                 {"empty", ""}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        QDir(Dest()).removeRecursively();
        // The good member comes first, so an empty destination shows every stream is checked
        // before anything is written.
        WriteExe(BuildTail({{"first.txt", good}, {"second.txt", c.stream}}));
        EXPECT_THROW(ExtractEmbeddedFiles(0, 9999, Dest(), false, true, 20000, fExe, 1 << 20), EInkvale);
        EXPECT_TRUE(ListTree(Dest()).isEmpty());
    }
}

// Numbers after the marker that do not fit the file say that the data is
// damaged, and touch nothing.
TEST_F(ExeEmbedTest, DamagedDirectoriesSayTheDataIsDamaged) {
    const QList<QPair<QByteArray, QByteArray>> one = {{"a.tif", "aaaa"}};
    const struct {
        const char *what;
        QByteArray file;
    } cases[] = {
        {"X past the start", kProgram + BuildTail(one, INT64_MIN, 100000)},
        {"X negative", kProgram + BuildTail(one, INT64_MIN, -20)},
        {"X smaller than L", kProgram + BuildTail(one, INT64_MIN, 4)},
        {"L past the start", kProgram + BuildTail(one, 100000)},
        {"L negative", kProgram + BuildTail(one, -1)},
        {"L absurd", kProgram + BuildTail(one, 0x7FFFFFF0, 0x7FFFFFFF)},
        {"size past the members", kProgram + BuildTail({{"a.tif", "aaaa"}}).replace("a.tif,4", "a.tif,9")},
        {"negative size", kProgram + BuildTail({{"a.tif", "aaaa"}}).replace("a.tif,4", "a.tif,-4")},
        {"size not a number", kProgram + BuildTail({{"a.tif", "aaaa"}}).replace("a.tif,4", "a.tif,x4")},
        {"marker alone", "$^QV~$"},
        {"marker with 4 bytes", "1234$^QV~$"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        QDir(Dest()).removeRecursively();
        WriteBytes(fExe, c.file);
        EXPECT_EQ(MessageOf([&] { Extract(); }), QStringLiteral("The embedded data of \"%1\" is damaged.").arg(fExe));
        EXPECT_TRUE(ListTree(Dest()).isEmpty());
    }
    // No marker is no embedded data: nothing to say.
    WriteBytes(fExe, "$^Q");
    EXPECT_EQ(Extract(), QString());
    EXPECT_EQ(ExtractEmbeddedFiles(0, 9999, Dest(), false, false, 20000, fDir.File("missing")), QString());
}

// A folder link already in the destination is never written through, and a
// failure leaves every file of the destination as it was.
TEST_F(ExeEmbedTest, KeptFoldersNeverGoThroughLinks) {
    const QString outside = fDir.File("elsewhere");
    QDir().mkpath(outside);
    WriteBytes(outside + "/x.txt", "outside");
    QDir().mkpath(Dest());
    WriteBytes(Dest() + "/first.txt", "mine");
    ASSERT_TRUE(QFile::link(outside, Dest() + "/sub"));
    // first.txt comes first in the member list, yet it keeps "mine", so the link is found before
    // any member is written.
    WriteExe(BuildTail({{"first.txt", "new"}, {"sub/x.txt", "evil"}}));
    EXPECT_TRUE(MessageOf([&] { Extract(0, 9999, true); }).contains(QStringLiteral("is a link")));
    EXPECT_EQ(ReadBytes(outside + "/x.txt"), QByteArray("outside"));
    EXPECT_EQ(ReadBytes(Dest() + "/first.txt"), QByteArray("mine"));
    EXPECT_EQ(ListTree(Dest()), QStringList({"first.txt", "sub"}));
}

// Deflated members are measured before anything is written: more members
// than allowed, or more bytes than the disk has free, are refused whole.
TEST_F(ExeEmbedTest, TotalsAreRefusedBeforeWriting) {
    QList<QPair<QByteArray, QByteArray>> many;
    // This is one member more than kMaxExtractedMembers, and Extract(0, 20000) selects them all.
    for (int i = 0; i <= kMaxExtractedMembers; ++i)
        many.append({"m" + QByteArray::number(i), QByteArray()});
    WriteExe(BuildTail(many));
    EXPECT_TRUE(MessageOf([&] { Extract(0, 20000); }).contains(QStringLiteral("more than the 10000 allowed")));
    EXPECT_FALSE(QFileInfo::exists(Dest() + "/m0"));

    // The last member is damaged: found before the first is written.
    QByteArray plain;
    // The data follows a simple arithmetic pattern. bad.txt is the first 20 bytes of the
    // compressed stream, so it is cut short.
    for (int i = 0; i < 1000; ++i)
        plain.append(char((i * 7919) >> 3));
    QByteArray zipped(qsizetype(compressBound(uLong(plain.size()))), 0);
    uLongf size = uLongf(zipped.size());
    compress(reinterpret_cast<Bytef *>(zipped.data()), &size, reinterpret_cast<const Bytef *>(plain.constData()),
             plain.size());
    zipped.resize(qsizetype(size));
    WriteExe(BuildTail({{"good.txt", zipped}, {"bad.txt", zipped.left(20)}}));
    EXPECT_THROW(Extract(0, 9999, false, true), EInkvale);
    EXPECT_FALSE(QFileInfo::exists(Dest() + "/good.txt"));
}

TEST_F(ExeEmbedTest, RefusesNamesThatLeaveTheDestination) {
    const struct {
        const char *what;
        QByteArray stored;
        bool keepFolders;
    } cases[] = {
        {"parent folder kept", "../evil.tif", true},
        {"parent folder kept, backslash", "docs\\..\\..\\evil.tif", true},
        {"no file name", "docs/", false},
        {"dot dot name", "docs/..", false},
        {"dot name", ".", false},
        // The system sees a folder name only up to a NUL: another folder.
        {"NUL in a kept folder", QByteArray("docs\0x/evil.tif", 15), true},
        {"control character in a kept folder", "do\x01cs/evil.tif", true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        TScratchDir dir;
        const QString exe = dir.File("program");
        WriteBytes(exe, kProgram + BuildTail({{"fine.tif", "fine"}, {c.stored, "evil"}}));
        try {
            ExtractEmbeddedFiles(0, 9999, dir.File("a/b/out"), c.keepFolders, false, 20000, exe);
            ADD_FAILURE() << "accepted";
        } catch (const EInkvale &e) {
            EXPECT_EQ(e.Message(), QStringLiteral("This is not a valid file!"));
        }
        // Each case has its own scratch folder. The destination folders a/b/out remain but stay
        // empty, and nothing lands beside them.
        EXPECT_EQ(ListTree(dir.Path()), QStringList({"a", "a/b", "a/b/out", "program"}));
    }
    // Without kept folders only the file-name part counts.
    WriteExe(BuildTail({{"..\\..\\evil.tif", "evil"}}));
    // With folders dropped, only the part after the last separator is used, so "..\\..\\evil.tif"
    // becomes evil.tif inside the destination.
    EXPECT_EQ(Extract(), Dest() + "/evil.tif");
}

} // namespace
