// Dated directory listing: order by write time (two-second steps), then by
// the file system's listing order; line format; no match.

#include "TestSupport.h"
#include "package/GetFileFromDirectory.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

namespace {

// A fixed local-time-independent moment: 2021-03-04 05:06:08 UTC (even second).
constexpr time_t kBase = 1614834368;

void Touch(const QString &mPath, time_t mSeconds) {
    WriteBytes(mPath, "x");
    const timespec times[2] = {{mSeconds, 0}, {mSeconds, 0}};
    ASSERT_EQ(utimensat(AT_FDCWD, QFile::encodeName(mPath).constData(), times, 0), 0);
}

// The names of the folder in the order the file system lists them.
QStringList ListingOrder(const QString &mFolder) {
    QStringList names;
    DIR *dir = opendir(QFile::encodeName(mFolder).constData());
    while (dirent *e = readdir(dir))
        if (strcmp(e->d_name, ".") && strcmp(e->d_name, ".."))
            names << QFile::decodeName(e->d_name);
    closedir(dir);
    return names;
}

TEST(DatedListingTest, OrdersByTimeWhateverTheNames) {
    TScratchDir dir;
    Touch(dir.File("c.jpg"), kBase);
    Touch(dir.File("a.jpg"), kBase + 2);
    Touch(dir.File("b.jpg"), kBase + 4);
    Touch(dir.File("older.txt"), kBase - 100); // not matched
    EXPECT_EQ(GetFileNamesByDate(dir.File("*.jpg")), QStringList({"c.jpg", "a.jpg", "b.jpg"}));
}

TEST(DatedListingTest, SameTwoSecondStepFollowsListingOrder) {
    TScratchDir dir;
    const QStringList names = {"p10.jpg", "P2.jpg", "p1.jpg", "p3.jpg", "q.jpg"};
    for (int i = 0; i < names.size(); ++i)
        Touch(dir.File(names[i]), kBase + (i % 2)); // all in one two-second step
    QDir().mkpath(dir.File("folder.jpg"));          // left out, but counted
    QStringList expected = ListingOrder(dir.Path());
    expected.removeAll("folder.jpg");
    EXPECT_EQ(GetFileNamesByDate(dir.File("*.JPG")), expected);
}

TEST(DatedListingTest, LinesCarryGroupTimeAndPosition) {
    TScratchDir dir;
    Touch(dir.File("a=b.tif"), kBase + 1); // odd second: truncated to the step
    QStringList list = {"stale"};
    ASSERT_EQ(GetFilesByDate(dir.File("*"), list, QChar()), 0);
    ASSERT_EQ(list.size(), 1);
    EXPECT_EQ(list[0], "zzzzzzzzzz-2021-03-04-05-06-08-000-000000=a=b.tif");
    EXPECT_EQ(DatedListFileName(list[0]), "a=b.tif");

    // With a marker character, names holding it are grouped by extension.
    Touch(dir.File("noext"), kBase);
    ASSERT_EQ(GetFilesByDate(dir.File("*.*"), list, u'.'), 0);
    ASSERT_EQ(list.size(), 2);
    EXPECT_TRUE(list[0].startsWith(".tif-2021-03-04-05-06-08-000-")) << list[0].toStdString();
    EXPECT_TRUE(list[1].startsWith("zzzzzzzzzz-")) << list[1].toStdString();
}

TEST(DatedListingTest, NoMatchGivesACodeAndAnEmptyList) {
    TScratchDir dir;
    Touch(dir.File("a.tif"), kBase);
    QDir().mkpath(dir.File("only-a-folder.jpg"));
    QStringList list = {"stale"};
    EXPECT_EQ(GetFilesByDate(dir.File("*.jpg"), list, QChar()), kNoFilesFound);
    EXPECT_TRUE(list.isEmpty());
    list = QStringList{"stale"};
    EXPECT_NE(GetFilesByDate(dir.File("missing/*.jpg"), list, QChar()), 0);
    EXPECT_TRUE(list.isEmpty());
}

} // namespace
