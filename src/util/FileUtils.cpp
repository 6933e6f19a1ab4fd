#include "util/FileUtils.h"

#include "util/AtomicFileWriter.h"
#include "util/InkvaleError.h"
#include "util/StringUtils.h"
#include "Version.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QRandomGenerator>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

bool FolderExists(const QString &mPath) {
    if (mPath.isEmpty())
        return false;
    return QFileInfo(mPath).isDir();
}

bool FileExists(const QString &mPath) {
    if (mPath.isEmpty())
        return false;
    const QFileInfo info(mPath);
    return info.exists() && !info.isDir();
}

bool SameFile(const QString &mA, const QString &mB) {
    const QFileInfo a(mA), b(mB);
    return a.exists() && b.exists() && a.canonicalFilePath() == b.canonicalFilePath();
}

QString GetTempFolder() {
    return IncludeTrailingPathDelimiter(QDir::tempPath());
}

QString CreateTempFileName(const QString &mFolder, const QString &mPrefix) {
    const QString folder = mFolder.isEmpty() ? QDir::currentPath() : mFolder;
    QByteArray pattern = QFile::encodeName(IncludeTrailingPathDelimiter(folder) + mPrefix) + "XXXXXX";
    const int fd = mkstemp(pattern.data()); // mode 0600
    if (fd < 0)
        return QString();
    ::close(fd);
    return QFile::decodeName(pattern);
}

QString CreateTempFolder(const QString &mParent, const QString &mPrefix) {
    const QString parent = mParent.isEmpty() ? GetTempFolder() : mParent;
    QByteArray pattern = QFile::encodeName(IncludeTrailingPathDelimiter(parent) + mPrefix) + "XXXXXX";
    if (!mkdtemp(pattern.data())) // mode 0700
        return QString();
    return IncludeTrailingPathDelimiter(QFile::decodeName(pattern));
}

QString UniqueFolderName(const QString &mParent, const QString &mName) {
    const QString parent = IncludeTrailingPathDelimiter(mParent);
    QString candidate = parent + mName;
    while (FolderExists(candidate))
        candidate = parent + mName + QString::number(QRandomGenerator::global()->bounded(999999999));
    return candidate;
}

QString UniqueFileName(const QString &mFileName, const QString &mSeparator, int mStart) {
    if (!FileExists(mFileName))
        return mFileName;
    QString candidate = ExtractFilePath(mFileName) + ExtractFileNameNoExt(mFileName) + mSeparator +
                        QString::number(mStart) + ExtractFileExt(mFileName);
    while (FileExists(candidate))
        candidate = NextNumberedName(candidate, 99999999);
    return candidate;
}

QString FindParam(const QStringList &mArguments, const QString &mSwitch, bool mExact) {
    for (qsizetype i = 1; i < mArguments.size(); ++i) {
        const QString &arg = mArguments[i];
        if (mExact ? SameText(arg, mSwitch) : SameText(arg.left(mSwitch.size()), mSwitch))
            return arg;
    }
    return QString();
}

QString FindParam(const QString &mSwitch, bool mExact) {
    if (!QCoreApplication::instance())
        return QString();
    return FindParam(QCoreApplication::arguments(), mSwitch, mExact);
}

qint64 FileSizeOf(const QString &mFileName) {
    const int fd = ::open(QFile::encodeName(mFileName).constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        return 0;
    struct stat st {};
    const qint64 size = (fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) ? qint64(st.st_size) : 0;
    ::close(fd);
    return size;
}

QString GetFileVersionText(const QString &mFileName) {
    if (!QCoreApplication::instance() || mFileName.isEmpty())
        return QString();
    const QString self = QFileInfo(QCoreApplication::applicationFilePath()).canonicalFilePath();
    if (!self.isEmpty() && QFileInfo(mFileName).canonicalFilePath() == self)
        return QStringLiteral(INKVALE_VERSION_TEXT);
    return QString();
}

namespace {

// Empties the folder open as `mDirFd` (which it closes). Links and files are
// unlinked; sub-folders are opened relative to their parent with O_NOFOLLOW,
// so a link swapped in during the walk is never followed.
void DeleteFolderContents(int mDirFd, const QString &mPath) {
    DIR *dir = fdopendir(mDirFd);
    if (!dir) {
        ::close(mDirFd);
        return;
    }
    while (dirent *entry = readdir(dir)) {
        const char *name = entry->d_name;
        if (!strcmp(name, ".") || !strcmp(name, ".."))
            continue;
        struct stat st {};
        if (fstatat(mDirFd, name, &st, AT_SYMLINK_NOFOLLOW) != 0)
            continue;
        if (!S_ISDIR(st.st_mode)) {
            unlinkat(mDirFd, name, 0);
            continue;
        }
        const QString subPath = mPath + QFile::decodeName(name) + u'/';
        if (!AsciiUpper(subPath).contains(QStringLiteral("TEMP")))
            continue;
        const int subFd = openat(mDirFd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (subFd < 0)
            continue;
        DeleteFolderContents(subFd, subPath);
        unlinkat(mDirFd, name, AT_REMOVEDIR);
    }
    closedir(dir);
}

} // namespace

bool DeleteFolder(const QString &mFolder, bool mOnlyTemp) {
    const QString folder = IncludeTrailingPathDelimiter(mFolder);
    if (mOnlyTemp && !AsciiUpper(folder).contains(QStringLiteral("TEMP")))
        return true;
    QByteArray path = QFile::encodeName(folder);
    path.chop(1);
    if (path.isEmpty())
        return true;
    struct stat st {};
    if (lstat(path.constData(), &st) != 0)
        return true;
    if (S_ISLNK(st.st_mode)) // a link to a folder goes, never what it points to
        return unlink(path.constData()) == 0;
    const int fd = ::open(path.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return true;
    DeleteFolderContents(fd, folder);
    return rmdir(path.constData()) == 0;
}

bool ReadWholeFile(const QString &mFileName, QByteArray &mData) {
    QFile file(mFileName);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    mData = file.readAll();
    return file.error() == QFileDevice::NoError;
}

bool WriteWholeFile(const QString &mFileName, const QByteArray &mData, QString *mReason) {
    try {
        SaveWholeFile(mFileName, mData);
        return true;
    } catch (const EInkvale &e) {
        if (mReason)
            *mReason = e.FullText();
        return false;
    }
}
