#include "util/SessionBus.h"

#include <QByteArrayView>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QtGlobal>

#include <unistd.h>

namespace {

bool IsProgram(const QString &mFile) {
    const QFileInfo info(mFile);
    return info.isFile() && info.isExecutable();
}

// Where the bus library looks for dbus-launch: its own install folder, then
// the path (the C library's default path when none is set).
bool CanLaunchBus(const QString &mPath) {
    if (IsProgram(QStringLiteral("/usr/bin/dbus-launch")))
        return true;
    const QString path = mPath.isEmpty() ? QStringLiteral("/bin:/usr/bin") : mPath;
    for (const QString &folder : path.split(QLatin1Char(':'))) {
        // An empty entry is the working folder.
        const QString dir = folder.isEmpty() ? QDir::currentPath() : folder;
        if (IsProgram(dir + QStringLiteral("/dbus-launch")))
            return true;
    }
    return false;
}

// A value in a bus address: bytes outside a few plain ones are written %XX.
QString EscapedAddressValue(const QString &mValue) {
    QString out;
    for (const char c : QFile::encodeName(mValue)) {
        const auto u = static_cast<unsigned char>(c);
        if ((u >= '0' && u <= '9') || (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') ||
            QByteArrayView("-_/.\\*").contains(c))
            out += QLatin1Char(c);
        else
            out += QLatin1Char('%') + QString::number(u, 16).rightJustified(2, QLatin1Char('0'));
    }
    return out;
}

} // namespace

QString SessionBusAddressWithoutLaunch(const QString &mAddress, const QString &mRuntimeDir, const QString &mPath,
                                       uint mUid) {
    if (!mAddress.isEmpty() || CanLaunchBus(mPath))
        return {};
    const QString runtime = mRuntimeDir.isEmpty() ? QStringLiteral("/run/user/%1").arg(mUid) : mRuntimeDir;
    return QStringLiteral("unix:path=") + EscapedAddressValue(runtime + QStringLiteral("/bus"));
}

void AvoidFutileSessionBusLaunch() {
    const QString address =
        SessionBusAddressWithoutLaunch(qEnvironmentVariable("DBUS_SESSION_BUS_ADDRESS"),
                                       qEnvironmentVariable("XDG_RUNTIME_DIR"), qEnvironmentVariable("PATH"), getuid());
    if (!address.isEmpty())
        qputenv("DBUS_SESSION_BUS_ADDRESS", address.toLocal8Bit());
}
