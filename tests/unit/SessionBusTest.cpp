// Where the session bus is looked for when none is named: never by launching
// one the machine cannot start.
#include "util/SessionBus.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

TEST(SessionBusAddressWithoutLaunch, StandardSocketOnlyWhenNoBusIsNamedAndNoneCanBeLaunched) {
    // The expected addresses hold only on a machine with no launcher at this standard place, since
    // the search path passed below replaces the machine's own folders; elsewhere the test is
    // skipped.
    if (QFileInfo(QStringLiteral("/usr/bin/dbus-launch")).isExecutable())
        GTEST_SKIP() << "this machine can launch a session bus";
    QTemporaryDir withLauncher, withPlainFile, empty;
    ASSERT_TRUE(withLauncher.isValid() && withPlainFile.isValid() && empty.isValid());
    // Both folders get an empty file named dbus-launch; only the one in withLauncher is made
    // executable, so withPlainFile shows that a file which cannot run does not count as a
    // launcher.
    for (const QString &dir : {withLauncher.path(), withPlainFile.path()}) {
        QFile file(dir + QStringLiteral("/dbus-launch"));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
    QFile(withLauncher.path() + QStringLiteral("/dbus-launch")).setPermissions(QFile::ReadOwner | QFile::ExeOwner);
    // Folders the bus library would search, without the machine's own ones.
    const QString plain = empty.path() + QStringLiteral(":") + withPlainFile.path();

    struct {
        const char *what;
        QString address, runtime, path;
        QString expected;
    } cases[] = {
        {"a named bus is left alone", "unix:path=/run/user/7/bus", "/run/user/7", plain, ""},
        {"a launcher on the path may start one", "", "/run/user/7", empty.path() + ":" + withLauncher.path(), ""},
        {"no launcher: the standard socket", "", "/run/user/7", plain, "unix:path=/run/user/7/bus"},
        {"no runtime folder: the user's standard one", "", "", plain, "unix:path=/run/user/42/bus"},
        {"odd bytes in the folder are escaped", "", "/tmp/a b,c=%", plain, "unix:path=/tmp/a%20b%2cc%3d%25/bus"},
    };
    // The final 42 is the user number: with no runtime folder the fourth case expects
    // /run/user/42/bus, and the fifth escapes space, comma, equals and percent as %20, %2c, %3d
    // and %25.
    for (const auto &c : cases)
        EXPECT_EQ(SessionBusAddressWithoutLaunch(c.address, c.runtime, c.path, 42), c.expected) << c.what;
}
