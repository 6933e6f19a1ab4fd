// Auto-find's drive list and folder walk.
#include "TestSupport.h"
#include "wizard/FileAutoFind.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <unistd.h>

TEST(AutoFindDrives, MountsBecomeDrivesInMountPointOrder) {
    // Lines are in mount-table form: device, mount point, type, options. The "\\040" in the C++
    // text is the table's escape for a space, which the expected list shows decoded as "/mnt/docs
    // here/".
    const QString mounts = "proc /proc proc rw 0 0\n"
                           "/dev/sda1 / ext4 rw 0 0\n"
                           "server:/export /mnt/share nfs4 rw 0 0\n"
                           "//nas/docs /mnt/docs\\040here cifs rw 0 0\n"
                           "tmpfs /run tmpfs rw 0 0\n"
                           "/dev/sdb1 /media/stick vfat rw 0 0\n"
                           "/dev/sr0 /media/cd iso9660 ro 0 0\n"
                           "sysfs /sys sysfs rw 0 0\n"
                           "/dev/sda2 /home xfs rw 0 0\n"
                           "user@host:/ /mnt/ssh fuse.sshfs rw 0 0\n";
    // The predicate says which devices are removable; only /dev/sdb1 answers true, so /media/stick
    // is dtRemovable while /dev/sda1 and /dev/sda2 stay dtFixed.
    const auto drives = ListDrivesFromMounts(mounts, [](const QString &device) { return device == "/dev/sdb1"; });
    // Ten lines give eight drives: proc and sysfs are dropped, tmpfs becomes dtRamDisk, nfs4, cifs
    // and fuse.sshfs become dtRemote, and iso9660 becomes dtCDRom, each path ending in a slash and
    // sorted by mount point.
    const QList<TDriveEntry> expected = {{"/", dtFixed},
                                         {"/home/", dtFixed},
                                         {"/media/cd/", dtCDRom},
                                         {"/media/stick/", dtRemovable},
                                         {"/mnt/docs here/", dtRemote},
                                         {"/mnt/share/", dtRemote},
                                         {"/mnt/ssh/", dtRemote},
                                         {"/run/", dtRamDisk}};
    EXPECT_EQ(drives, expected);
}

TEST(AutoFindSearch, DepthFirstFilesBeforeFoldersFirstMatchOnly) {
    TScratchDir dir;
    QDir root(dir.Path());
    for (const char *p : {"a/deep", "b", ".hidden", "c"})
        root.mkpath(p);
    WriteBytes(dir.File("a/deep/form.tif"), "x");
    WriteBytes(dir.File("b/form.tif"), "x");
    WriteBytes(dir.File(".hidden/form.tif"), "x");
    WriteBytes(dir.File("c/other.tif"), "x");

    TFileSearch search;
    QStringList visited;
    // Only a change of folder is recorded, so repeated calls for one folder add a single entry;
    // returning true lets the search go on.
    search.OnProgress = [&](const QString &folder) {
        if (visited.isEmpty() || visited.last() != folder)
            visited << folder;
        return true;
    };
    // The match under a/deep is returned, so neither the b copy nor the .hidden copy was reached
    // first.
    EXPECT_EQ(search.SearchFiles(dir.Path(), "form.tif"), dir.Path() + "/a/deep/form.tif");
    // Folders are reported with a trailing slash, so this checks that b was never entered after
    // the match.
    EXPECT_FALSE(visited.contains(dir.Path() + "/b/")); // stopped at the first match
    EXPECT_EQ(search.SearchFiles(dir.Path() + "/c", "*.tif"), dir.Path() + "/c/other.tif");
    EXPECT_EQ(search.SearchFiles(dir.Path(), "missing.tif"), "");

    // A file in the folder itself wins over one deeper down; skipped folders are not entered.
    WriteBytes(dir.File("form.tif"), "x");
    EXPECT_EQ(search.SearchFiles(dir.Path(), "form.tif"), dir.Path() + "/form.tif");
    QFile::remove(dir.File("form.tif"));
    // Skip entries take the same trailing-slash form; with a/ skipped, b/form.tif is the first
    // match.
    search.Skip.insert(dir.Path() + "/a/");
    EXPECT_EQ(search.SearchFiles(dir.Path(), "form.tif"), dir.Path() + "/b/form.tif");
}

TEST(AutoFindSearch, LinksLoopsUnreadableFoldersAndCancel) {
    TScratchDir dir;
    QDir(dir.Path()).mkpath("loop/locked");
    QDir(dir.Path()).mkpath("z");
    WriteBytes(dir.File("z/target.txt"), "x");
    // loop/back points at the scratch root itself, a cycle the walk must not follow forever.
    ASSERT_EQ(symlink(dir.Path().toLocal8Bit().constData(), dir.File("loop/back").toLocal8Bit().constData()), 0);
    // Empty permissions make loop/locked unreadable; the search has to pass over it and still
    // reach z.
    QFile::setPermissions(dir.File("loop/locked"), QFileDevice::Permissions());

    TFileSearch search;
    EXPECT_EQ(search.SearchFiles(dir.Path(), "target.txt"), dir.Path() + "/z/target.txt");
    EXPECT_EQ(search.SearchFiles(dir.Path(), "nothing"), ""); // ends despite the loop
    EXPECT_FALSE(search.Cancelled());

    int calls = 0;
    // The first call gives 1 < 2 and goes on, the second gives 2 < 2 and stops, so the search ends
    // without a result and reports itself cancelled.
    search.OnProgress = [&](const QString &) { return ++calls < 2; };
    EXPECT_EQ(search.SearchFiles(dir.Path(), "target.txt"), "");
    EXPECT_TRUE(search.Cancelled());
    // Owner access is given back so the scratch folder can remove the tree.
    QFile::setPermissions(dir.File("loop/locked"),
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
}
