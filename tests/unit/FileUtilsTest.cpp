// File-system helpers: the TEMP rule and link safety of DeleteFolder, owner-only
// temporary files, and the numbering of unique names.
#include "util/FileUtils.h"

#include "TestSupport.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>
#include <QCoreApplication>

namespace {

// Builds seven entries: three folders and four files, with temp_sub and its child holding "temp"
// in the name and plain_sub not.
void MakeTree(const QString &mRoot) {
    QDir().mkpath(mRoot + "/temp_sub/deeper");
    QDir().mkpath(mRoot + "/plain_sub");
    WriteBytes(mRoot + "/a.txt", "a");
    WriteBytes(mRoot + "/temp_sub/b.txt", "b");
    WriteBytes(mRoot + "/temp_sub/deeper/c.txt", "c");
    WriteBytes(mRoot + "/plain_sub/d.txt", "d");
}

mode_t ModeOf(const QString &mPath) {
    struct stat st {};
    EXPECT_EQ(stat(QFile::encodeName(mPath).constData(), &st), 0);
    // Only the permission bits are kept, so a file and a folder compare as 0600 and 0700 without
    // their type bits.
    return st.st_mode & 0777;
}

} // namespace

TEST(DeleteFolder, OnlyTempLeavesOtherPathsAlone) {
    TScratchDir dir;
    const QString root = dir.File("work");
    MakeTree(root);
    // "work" has no temp in its name: with true nothing is removed, yet the call reports success,
    // and all seven entries remain.
    EXPECT_TRUE(DeleteFolder(root, true));
    EXPECT_EQ(ListTree(root).size(), 7);
}

TEST(DeleteFolder, NonTempPathDeletesFilesButOnlyTempSubfolders) {
    TScratchDir dir;
    const QString root = dir.File("work");
    MakeTree(root);
    // With false, files at every level go, as does temp_sub with everything under it, but
    // plain_sub and its file stay, so the root cannot be removed and the result is false.
    EXPECT_FALSE(DeleteFolder(root, false)); // plain_sub stays, so the folder cannot go
    EXPECT_EQ(ListTree(root), QStringList({"plain_sub", "plain_sub/d.txt"}));
}

TEST(DeleteFolder, TempPathGoesWhole) {
    TScratchDir dir;
    const QString root = dir.File("MyTemp");
    MakeTree(root);
    // "MyTemp" counts as temp here just as "temp_sub" does, and the trailing slash on the path is
    // accepted.
    EXPECT_TRUE(DeleteFolder(root + "/", true));
    EXPECT_FALSE(QFileInfo::exists(root));
    EXPECT_TRUE(DeleteFolder(dir.File("missing_temp"), true)); // nothing to list: true
}

TEST(DeleteFolder, NeverFollowsSymbolicLinks) {
    TScratchDir dir;
    const QString outside = dir.File("precious_temp");
    QDir().mkpath(outside);
    WriteBytes(outside + "/keep.txt", "keep");
    const QString root = dir.File("scratch_temp");
    QDir().mkpath(root);
    ASSERT_TRUE(QFile::link(outside, root + "/link_temp"));
    ASSERT_TRUE(QFile::link(outside + "/keep.txt", root + "/file_link"));

    // Both links inside the root are removed as links; the folder and file they point at keep
    // their content.
    EXPECT_TRUE(DeleteFolder(root, true));
    EXPECT_FALSE(QFileInfo::exists(root));
    EXPECT_EQ(ReadBytes(outside + "/keep.txt"), "keep");

    // A link given as the folder itself is removed as a link.
    const QString link = dir.File("top_temp_link");
    ASSERT_TRUE(QFile::link(outside, link));
    EXPECT_TRUE(DeleteFolder(link, true));
    EXPECT_FALSE(QFileInfo(link).isSymLink());
    EXPECT_EQ(ReadBytes(outside + "/keep.txt"), "keep");
}

TEST(TempFiles, CreatedOwnerOnlyAndUnique) {
    TScratchDir dir;
    const QString a = CreateTempFileName(dir.Path(), "pfx");
    const QString b = CreateTempFileName(dir.Path(), "pfx");
    ASSERT_FALSE(a.isEmpty());
    EXPECT_NE(a, b);
    EXPECT_TRUE(QFileInfo(a).fileName().startsWith("pfx"));
    EXPECT_EQ(QFileInfo(a).size(), 0);
    // The file is made empty and readable and writable by the owner only; a folder that does not
    // exist gives an empty name.
    EXPECT_EQ(ModeOf(a), 0600u);
    EXPECT_EQ(CreateTempFileName(dir.File("no/such"), "x"), "");

    const QString folder = CreateTempFolder(dir.Path(), "sess");
    ASSERT_TRUE(folder.endsWith('/'));
    EXPECT_TRUE(FolderExists(folder));
    // The temporary folder comes back with a trailing slash and owner-only access, 0700.
    EXPECT_EQ(ModeOf(folder), 0700u);
    EXPECT_TRUE(GetTempFolder().endsWith('/'));
}

TEST(UniqueNames, NumberFromStartUntilFree) {
    TScratchDir dir;
    const QString lease = dir.File("Lease.stif");
    EXPECT_EQ(UniqueFileName(lease, "_", 0), lease);
    WriteBytes(lease, "x");
    EXPECT_EQ(UniqueFileName(lease, "_", 0), dir.File("Lease_0.stif"));
    WriteBytes(dir.File("Lease_0.stif"), "x");
    WriteBytes(dir.File("Lease_1.stif"), "x");
    // The number goes between the base name and the extension, after the separator, counting up
    // from the start value: with Lease_0 and Lease_1 taken, the result is Lease_2.
    EXPECT_EQ(UniqueFileName(lease, "_", 0), dir.File("Lease_2.stif"));

    QDir().mkpath(dir.File("pages"));
    const QString folder = UniqueFolderName(dir.Path(), "pages");
    EXPECT_TRUE(folder.startsWith(dir.File("pages")));
    EXPECT_NE(folder, dir.File("pages"));
    EXPECT_FALSE(FolderExists(folder));
    // A name that is already free comes back unchanged; a taken one gets a different, unused path
    // that begins with it.
    EXPECT_EQ(UniqueFolderName(dir.Path(), "fresh"), dir.File("fresh"));
}

TEST(FindParam, ExactOrPrefixIgnoringCase) {
    const QStringList args = {"inkvale", "doc.stif", "-X", "-xy"};
    // The match ignores case and returns the argument as it was typed; with exact true, "-xy" is
    // not taken as "-x".
    EXPECT_EQ(FindParam(args, "-x", true), "-X");
    EXPECT_EQ(FindParam({"inkvale", "-xy"}, "-x", true), "");
    EXPECT_EQ(FindParam({"inkvale", "-xy"}, "-x", false), "-xy");
    // Element 0 is skipped as the program name, so a lone "-x" is never found.
    EXPECT_EQ(FindParam({"-x"}, "-x", true), ""); // the program name is not a parameter
}

TEST(Files, SizeWholeFileAndVersion) {
    TScratchDir dir;
    const QString f = dir.File("f.bin");
    // A missing file reports size 0 rather than failing.
    EXPECT_EQ(FileSizeOf(f), 0);
    ASSERT_TRUE(WriteWholeFile(f, QByteArray(1500, 'z')));
    EXPECT_EQ(FileSizeOf(f), 1500);
    EXPECT_FALSE(FolderExists(f));
    EXPECT_TRUE(FileExists(f));
    EXPECT_FALSE(FileExists(dir.Path()));

    // A failed write leaves the earlier file as it was.
    EXPECT_FALSE(WriteWholeFile(dir.File("no/such/f.bin"), "x"));
    // A target that cannot be replaced leaves the earlier content alone.
    QDir().mkpath(dir.File("busy"));
    // A folder in the target's place makes the write fail, and the folder is left where it was.
    EXPECT_FALSE(WriteWholeFile(dir.File("busy"), "x"));
    EXPECT_TRUE(FolderExists(dir.File("busy")));

    EXPECT_EQ(GetFileVersionText(f), "");
    // A file without version data gives empty text, while the running test binary gives some.
    EXPECT_FALSE(GetFileVersionText(QCoreApplication::applicationFilePath()).isEmpty());
}

TEST(FileUtils, PackageManagedFoldersAreTheSystemsButNotUsrLocal) {
    const struct {
        const char *folder;
        bool managed;
    } cases[] = {{"/usr/bin", true},        {"/usr/lib/inkvale", true}, {"/snap/inkvale/1", true},
                 {"/usr/local/bin", false}, {"/opt/inkvale", false},    {"/home/desk/Inkvale", false},
                 {"/usrx/bin", false}};
    // /usr and /snap trees count as managed, /usr/local does not, and "/usrx" shows the match
    // needs a whole path component.
    for (const auto &c : cases)
        EXPECT_EQ(IsPackageManagedFolder(QString::fromLatin1(c.folder)), c.managed) << c.folder;
}
