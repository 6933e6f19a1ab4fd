// inkvale-tool pack / unpack / embed / extract-embedded: exit codes, output
// and messages.

#include "TestSupport.h"

#include <QDir>
#include <QFileInfo>

#include <gtest/gtest.h>

namespace {

// Each test gets a scratch folder of its own, so package files, unpacked folders and refused
// outputs can be checked for by path without clashing with other tests.
class PackageToolTest : public ::testing::Test {
protected:
    TScratchDir fDir;
    // Creates any missing parent folders first, so nested names such as "in/doc.tif" work, then
    // writes the bytes and returns the full path for passing to the tool.
    QString Src(const QString &mName, const QByteArray &mData) {
        const QString path = fDir.File(mName);
        QDir().mkpath(QFileInfo(path).path());
        WriteBytes(path, mData);
        return path;
    }
};

TEST_F(PackageToolTest, PackAndUnpack) {
    const QString doc = Src("in/doc.tif", "document");
    const QString map = Src("in/t.smp", "map");
    const QString pkg = fDir.File("p.stif");
    // The "path=name" form stores a member under another name; without it the member keeps its
    // file name, as doc.tif does here.
    const TToolResult pack = RunTool({"pack", pkg, doc, map + "=renamed.smp"});
    ASSERT_EQ(pack.exitCode, 0) << pack.err.toStdString();
    // Header entries are name=size joined by CRLF, in command-line order: 8 bytes for "document",
    // 3 for "map", 24 bytes of header in all.
    const QByteArray header = "doc.tif=8\r\nrenamed.smp=3";
    // The package is the 7-byte magic, the header length as a little-endian 32-bit integer, the
    // header, then the members' bytes back to back in header order.
    EXPECT_EQ(ReadBytes(pkg), "K@E!M&O" + Int32LE(qint32(header.size())) + header + "documentmap");

    // A relative destination is printed as full paths, in header order.
    const TToolResult unpack = RunTool({"unpack", pkg, "out"}, fDir.Path());
    ASSERT_EQ(unpack.exitCode, 0) << unpack.err.toStdString();
    const QString out = QDir(fDir.Path()).absoluteFilePath("out");
    EXPECT_EQ(unpack.out, (out + "/doc.tif\n" + out + "/renamed.smp\n").toUtf8());
    EXPECT_EQ(ReadBytes(out + "/renamed.smp"), QByteArray("map"));
}

TEST_F(PackageToolTest, NamesOutsideTheCodePageAreRefusedWhenGivenAndStoodInWhenTaken) {
    // A name from the file itself is taken as it can be: the header keeps ó as the single byte
    // 0xF3, while Ł and ź become L and z.
    const QString doc = Src(QString::fromUtf8("Łódź.tif"), "document");
    const QString pkg = fDir.File("p.stif");
    const TToolResult taken = RunTool({"pack", pkg, doc});
    ASSERT_EQ(taken.exitCode, 0) << taken.err.toStdString();
    EXPECT_TRUE(ReadBytes(pkg).contains("L\xF3"
                                        "dz.tif=8"))
        << ReadBytes(pkg).toStdString();

    const QString refusedPkg = fDir.File("q.stif");
    // A name given explicitly after "=", or a file to embed, that holds such a character is
    // refused instead, with exit code 1 and the character quoted with its code point.
    for (const QStringList &args : {QStringList{"pack", refusedPkg, doc + QString::fromUtf8("=Kraków-Łódź.tif")},
                                    QStringList{"embed", fDir.File("x"), doc, doc}}) {
        const TToolResult r = RunTool(args);
        EXPECT_EQ(r.exitCode, 1) << args[0].toStdString();
        EXPECT_TRUE(QString::fromUtf8(r.err).contains(QString::fromUtf8("\"Ł\" (U+0141)"))) << r.err.toStdString();
    }
    // Refused runs leave no package or executable behind.
    EXPECT_FALSE(QFileInfo::exists(refusedPkg));
    EXPECT_FALSE(QFileInfo::exists(fDir.File("x")));
}

// Run-time failures exit with 1 and usage errors exit with 2: too few arguments, a non-numeric
// value for --first, an unknown option.
TEST_F(PackageToolTest, RefusalsAndUsage) {
    const QString doc = Src("doc.tif", "document");
    const struct {
        QStringList args;
        int exitCode;
        QByteArray err;
    } cases[] = {
        {{"pack", fDir.File("p.stif"), doc, fDir.File("missing.smp")},
         1,
         "Some files are missing!\n\"" + fDir.File("missing.smp").toUtf8() + "\": It does not exist.\n"},
        {{"unpack", fDir.File("missing.stif"), fDir.File("out")}, 1, ""},
        {{"unpack", doc, fDir.File("out")}, 1, "This is not a valid file!\n"},
        {{"unpack", Src("evil.stif", "K@E!M&O" + Int32LE(13) + "../evil.tif=4" + "evil"), fDir.File("out")},
         1,
         "This is not a valid file!\n"},
        {{"extract-embedded", doc, fDir.File("out")}, 1, ""},
        {{"pack", fDir.File("p.stif")}, 2, ""},
        {{"unpack", doc}, 2, ""},
        {{"embed", fDir.File("x"), doc}, 2, ""},
        {{"extract-embedded", doc, fDir.File("out"), "--first", "one"}, 2, ""},
        {{"extract-embedded", doc, fDir.File("out"), "--bogus"}, 2, ""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.args.join(' ').toStdString());
        const TToolResult r = RunTool(c.args);
        EXPECT_EQ(r.exitCode, c.exitCode) << r.err.toStdString();
        if (!c.err.isEmpty()) {
            EXPECT_EQ(r.err, c.err);
        }
        // Every refusal says something on stderr and prints nothing on stdout.
        EXPECT_FALSE(r.err.isEmpty());
        EXPECT_TRUE(r.out.isEmpty());
    }
    // No partial package, escaped file or unpacked member may be left behind.
    EXPECT_FALSE(QFileInfo::exists(fDir.File("p.stif")));
    EXPECT_FALSE(QFileInfo::exists(fDir.File("evil.tif")));
    EXPECT_TRUE(ListTree(fDir.File("out")).isEmpty());
}

TEST_F(PackageToolTest, EmbedAndExtract) {
    const QString program = Src("program", QByteArray(5000, 'P'));
    const QString a = Src("x/a.tif", QByteArray(10000, 'a'));
    const QString b = Src("y/b.smp", "map");
    const QString exe = fDir.File("signer");
    // The arguments are the output executable, the program to copy, the files to carry, and
    // compression of the carried data.
    const TToolResult embed = RunTool({"embed", exe, program, a, b, "--compress"});
    ASSERT_EQ(embed.exitCode, 0) << embed.err.toStdString();
    // Bytes appended after the carried data stand in for a signature block. Extraction must still
    // find the data behind them.
    QFile file(exe);
    ASSERT_TRUE(file.open(QIODevice::Append));
    file.write(QByteArray(100, 'S')); // a signature block after the data
    file.close();

    const QString out = fDir.File("out");
    // With "--first 1", only b.smp, the second file carried, is written and listed.
    const TToolResult r = RunTool({"extract-embedded", exe, out, "--decompress", "--first", "1"});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_EQ(r.out, (out + "/b.smp\n").toUtf8());
    EXPECT_EQ(ReadBytes(out + "/b.smp"), QByteArray("map"));

    // With --keep-folders, each file's original absolute path is appended to the destination, so
    // "a" lands at out + a.
    const TToolResult kept = RunTool({"extract-embedded", exe, out, "--decompress", "--keep-folders"});
    ASSERT_EQ(kept.exitCode, 0) << kept.err.toStdString();
    const QString keptA = out + a;
    EXPECT_EQ(kept.out, (keptA + "\n" + out + b + "\n").toUtf8());
    EXPECT_EQ(ReadBytes(keptA), QByteArray(10000, 'a'));

    // A 50-byte search size fails with exit code 1, while the default finds the data behind the
    // 100 appended bytes.
    EXPECT_EQ(RunTool({"extract-embedded", exe, out, "--search-size", "50"}).exitCode, 1);
    EXPECT_EQ(RunTool({"embed", exe, fDir.File("no-program"), a}).exitCode, 1);
    EXPECT_EQ(RunTool({"--version"}).exitCode, 0);
}

} // namespace
