/*
 * Wraps POSIX and Qt file calls: existence and identity checks, temporary names, tree deletion,
 * whole-file reads and writes, and a reversible mapping of file-name bytes that are not UTF-8 into
 * text. FileNameFromNative turns each stray byte into a code unit from U+DC80 to U+DCFF, and
 * IsNativeByte recognizes those units. NativeFileName, HasNativeBytes and ReadableFileName all
 * walk a name through IsNativeByte, so FileExists and FileIdentityOf can reach a file by its exact
 * bytes. DeleteFolder walks a tree through directory descriptors without following links.
 */
#include "util/FileUtils.h"

#include "util/AtomicFileWriter.h"
#include "util/CodePage.h"
#include "util/InkvaleError.h"
#include "util/StringUtils.h"
#include "Version.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QRandomGenerator>

#include <algorithm>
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
    // A name with kept bytes is checked by its raw bytes from NativeFileName through stat, which
    // follows links, instead of through QFileInfo.
    if (HasNativeBytes(mPath)) {
        struct stat st {};
        return ::stat(NativeFileName(mPath).constData(), &st) == 0 && !S_ISDIR(st.st_mode);
    }
    const QFileInfo info(mPath);
    return info.exists() && !info.isDir();
}

bool SameFile(const QString &mA, const QString &mB) {
    const QFileInfo a(mA), b(mB);
    return a.exists() && b.exists() && a.canonicalFilePath() == b.canonicalFilePath();
}

namespace {

// Bytes that are no part of a UTF-8 character are kept as these.
constexpr char16_t cNativeByteBase = 0xDC00;
constexpr char16_t cNativeByteFirst = 0xDC80;
constexpr char16_t cNativeByteLast = 0xDCFF;
constexpr int cNanosecondsPerSecond = 1000000000;

TFileIdentity IdentityOfStat(const struct stat &mStat) {
    TFileIdentity identity;
    identity.fDevice = quint64(mStat.st_dev);
    identity.fInode = quint64(mStat.st_ino);
    identity.fSize = qint64(mStat.st_size);
    // Seconds and nanoseconds join into one count: 2 s and 5 ns give 2000000005.
    identity.fModifiedNs = qint64(mStat.st_mtim.tv_sec) * cNanosecondsPerSecond + qint64(mStat.st_mtim.tv_nsec);
    return identity;
}

// The length of the UTF-8 character at `mAt`, or 0 when none starts there.
int Utf8CharLength(const QByteArray &mBytes, qsizetype mAt) {
    const auto byte = [&](qsizetype i) { return uchar(mBytes[i]); };
    const uchar lead = byte(mAt);
    if (lead < 0x80)
        return 1;
    int length = 0;
    char32_t code = 0, least = 0;
    // The lead byte sets the length, its payload bits and the smallest code point that length may
    // carry.
    if ((lead & 0xE0) == 0xC0) {
        length = 2, code = lead & 0x1F, least = 0x80;
    } else if ((lead & 0xF0) == 0xE0) {
        length = 3, code = lead & 0x0F, least = 0x800;
    } else if ((lead & 0xF8) == 0xF0) {
        length = 4, code = lead & 0x07, least = 0x10000;
    } else {
        return 0;
    }
    // A sequence cut off by the end of the array is not a character.
    if (mAt + length > mBytes.size())
        return 0;
    // Each continuation byte must be 10xxxxxx and adds six bits: C3 A9 builds (0x03 << 6) | 0x29 =
    // 0xE9, which is at least 0x80, so the length is 2. C0 80 builds 0, which is below 0x80, so it
    // gives 0.
    for (int i = 1; i < length; ++i) {
        if ((byte(mAt + i) & 0xC0) != 0x80)
            return 0;
        code = (code << 6) | (byte(mAt + i) & 0x3F);
    }
    // Overlong forms, surrogates and code points past Unicode are no characters.
    if (code < least || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))
        return 0;
    return length;
}

bool IsNativeByte(const QString &mName, qsizetype mAt) {
    const char16_t unit = mName[mAt].unicode();
    // Only units from U+DC80 to U+DCFF count, the range FileNameFromNative makes from bytes 0x80
    // to 0xFF. A unit that follows a high surrogate does not count, because it is the second half
    // of a real character.
    return unit >= cNativeByteFirst && unit <= cNativeByteLast &&
           (mAt == 0 || !QChar::isHighSurrogate(mName[mAt - 1].unicode()));
}

} // namespace

QString TFileIdentity::ToText() const {
    return QStringLiteral("%1 %2 %3 %4").arg(fDevice).arg(fInode).arg(fSize).arg(fModifiedNs);
}

TFileIdentity TFileIdentity::FromText(const QString &mText) {
    const QStringList parts = mText.split(u' ', Qt::SkipEmptyParts);
    TFileIdentity identity;
    bool ok[4] = {};
    // Exactly four fields are needed, and any field that does not parse gives the null identity
    // (size -1); SkipEmptyParts tolerates extra spaces.
    if (parts.size() != 4)
        return identity;
    identity.fDevice = parts[0].toULongLong(&ok[0]);
    identity.fInode = parts[1].toULongLong(&ok[1]);
    identity.fSize = parts[2].toLongLong(&ok[2]);
    identity.fModifiedNs = parts[3].toLongLong(&ok[3]);
    if (!ok[0] || !ok[1] || !ok[2] || !ok[3])
        return TFileIdentity();
    return identity;
}

TFileIdentity FileIdentityOf(int mFd) {
    struct stat st {};
    if (mFd < 0 || fstat(mFd, &st) != 0)
        return TFileIdentity();
    return IdentityOfStat(st);
}

TFileIdentity FileIdentityOf(const QString &mPath) {
    struct stat st {};
    // Goes by NativeFileName so a name with kept bytes is found; a folder gives the null identity.
    if (mPath.isEmpty() || ::stat(NativeFileName(mPath).constData(), &st) != 0 || S_ISDIR(st.st_mode))
        return TFileIdentity();
    return IdentityOfStat(st);
}

QString FileNameFromNative(const QByteArray &mBytes) {
    QString name;
    name.reserve(mBytes.size());
    qsizetype plain = 0; // start of the run of whole characters not yet taken
    // A byte below 0x80 always reads as a character, so only bytes 0x80 to 0xFF are kept, each as
    // U+DC00 plus its value. The bytes a, E9, b give a, U+DCE9, b, since E9 promises two
    // continuation bytes and b is not one.
    for (qsizetype i = 0; i < mBytes.size();) {
        const int length = Utf8CharLength(mBytes, i);
        if (length > 0) {
            i += length;
            continue;
        }
        // The whole characters gathered since `plain` are decoded in one run ahead of the kept
        // byte.
        name += QString::fromUtf8(mBytes.constData() + plain, i - plain);
        name += QChar(char16_t(cNativeByteBase + uchar(mBytes[i])));
        plain = ++i;
    }
    name += QString::fromUtf8(mBytes.constData() + plain, mBytes.size() - plain);
    return name;
}

QByteArray NativeFileName(const QString &mName) {
    // A name without kept bytes goes through QFile::encodeName.
    if (!HasNativeBytes(mName))
        return QFile::encodeName(mName);
    QByteArray bytes;
    qsizetype plain = 0;
    for (qsizetype i = 0; i < mName.size(); ++i) {
        if (!IsNativeByte(mName, i))
            continue;
        bytes += QStringView(mName).mid(plain, i - plain).toUtf8();
        // Subtracting the base gives the byte back: U+DCE9 becomes E9.
        bytes += char(mName[i].unicode() - cNativeByteBase);
        plain = i + 1;
    }
    bytes += QStringView(mName).mid(plain).toUtf8();
    return bytes;
}

bool HasNativeBytes(const QString &mName) {
    for (qsizetype i = 0; i < mName.size(); ++i)
        if (IsNativeByte(mName, i))
            return true;
    return false;
}

QString ReadableFileName(const QString &mName) {
    if (!HasNativeBytes(mName))
        return mName;
    QString readable;
    for (qsizetype i = 0; i < mName.size(); ++i) {
        if (IsNativeByte(mName, i))
            readable += FromCodePage(QByteArray(1, char(mName[i].unicode() - cNativeByteBase)));
        else
            readable += mName[i];
    }
    return readable;
}

QStringList ProgramArguments() {
    QStringList arguments = QCoreApplication::arguments();
    // When no argument holds a replacement character, every argument came through whole and the
    // list is returned as is.
    if (!std::any_of(arguments.cbegin(), arguments.cend(),
                     [](const QString &mArgument) { return mArgument.contains(QChar::ReplacementCharacter); }))
        return arguments;
    // Qt read them as UTF-8, each byte it could not read lost: they are
    // found again among the raw arguments by that same reading.
    QFile commandLine(QStringLiteral("/proc/self/cmdline"));
    // When the process's command line cannot be read, the arguments stay as Qt gave them.
    if (!commandLine.open(QIODevice::ReadOnly))
        return arguments;
    // The raw arguments are the NUL-separated entries of /proc/self/cmdline.
    QList<QByteArray> raw = commandLine.readAll().split('\0');
    for (QString &argument : arguments) {
        if (!argument.contains(QChar::ReplacementCharacter))
            continue;
        for (qsizetype i = 0; i < raw.size(); ++i) {
            // An argument is matched by decoding each raw entry the same way. A matched entry is
            // removed, so two equal damaged arguments take two different entries, in order.
            if (QString::fromLocal8Bit(raw[i]) == argument) {
                argument = FileNameFromNative(raw[i]);
                raw.removeAt(i);
                break;
            }
        }
    }
    return arguments;
}

QString ShortenedFileName(const QString &mBase, const QString &mTail, int mMaxBytes) {
    // The room left for the base, in bytes. When the tail alone is longer than `mMaxBytes` the
    // room is negative and the base is cut to nothing.
    const qsizetype room = mMaxBytes - NativeFileName(mTail).size();
    QString base = mBase;
    // Cuts one UTF-16 unit at a time, and a second one when that leaves a lone high surrogate.
    // Example: base Résumé (8 bytes), tail .csv and 8 bytes give a room of 4, so Résum, Résu and
    // Rés are tried in turn and the result is Rés.csv (8 bytes).
    while (!base.isEmpty() && NativeFileName(base).size() > room) {
        base.chop(1);
        if (!base.isEmpty() && base.back().isHighSurrogate())
            base.chop(1);
    }
    return base + mTail;
}

bool IsPackageManagedFolder(const QString &mFolder) {
    static const char *const systemFolders[] = {"/usr/", "/bin/", "/sbin/", "/lib/", "/lib32/", "/lib64/", "/snap/"};
    const QFileInfo folder(mFolder);
    // The trailing delimiter makes /usr itself match /usr/ while /usrdata does not. A missing
    // folder is judged by its absolute path.
    const QString canonical =
        IncludeTrailingPathDelimiter(folder.exists() ? folder.canonicalFilePath() : folder.absoluteFilePath());
    // Checked first, since /usr/local/ would otherwise match /usr/.
    if (canonical.startsWith(u"/usr/local/"))
        return false;
    return std::any_of(std::begin(systemFolders), std::end(systemFolders),
                       [&](const char *prefix) { return canonical.startsWith(QLatin1String(prefix)); });
}

QString GetTempFolder() {
    return IncludeTrailingPathDelimiter(QDir::tempPath());
}

QString CreateTempFileName(const QString &mFolder, const QString &mPrefix) {
    const QString folder = mFolder.isEmpty() ? QDir::currentPath() : mFolder;
    // mkstemp replaces the six X with unique characters and creates the file. The descriptor is
    // closed at once and only the name is returned, so the empty file stays on disk.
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
    // From the first numbered name on, each candidate is advanced by NextNumberedName until
    // FileExists finds none.
    while (FileExists(candidate))
        candidate = NextNumberedName(candidate, 99999999);
    return candidate;
}

QString FindParam(const QStringList &mArguments, const QString &mSwitch, bool mExact) {
    // Index 0 is the program itself and is skipped.
    for (qsizetype i = 1; i < mArguments.size(); ++i) {
        const QString &arg = mArguments[i];
        // Without `mExact` only the first mSwitch.size() characters are compared, so -log matches
        // -logfile.
        if (mExact ? SameText(arg, mSwitch) : SameText(arg.left(mSwitch.size()), mSwitch))
            return arg;
    }
    return QString();
}

QString FindParam(const QString &mSwitch, bool mExact) {
    // Without a QCoreApplication there are no arguments to search.
    if (!QCoreApplication::instance())
        return QString();
    return FindParam(QCoreApplication::arguments(), mSwitch, mExact);
}

qint64 FileSizeOf(const QString &mFileName) {
    // O_NONBLOCK keeps the open of a FIFO from waiting for a writer. Anything but a regular file
    // gives 0.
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
    // Canonical paths on both sides make a link or a relative path to the program match it too.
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
    // Entries are examined with fstatat and AT_SYMLINK_NOFOLLOW, so a link is unlinked as an entry
    // of its own.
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
        // Sub-folders are descended into and removed only when their path holds TEMP, whatever
        // `mOnlyTemp` is. Any other sub-folder stays, and the rmdir of each folder above it then
        // fails.
        if (!AsciiUpper(subPath).contains(QStringLiteral("TEMP")))
            continue;
        const int subFd = openat(mDirFd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (subFd < 0)
            continue;
        DeleteFolderContents(subFd, subPath);
        // Runs after the contents are gone, and fails quietly when something in the folder was
        // left.
        unlinkat(mDirFd, name, AT_REMOVEDIR);
    }
    // closedir also closes `mDirFd`, which fdopendir took over.
    closedir(dir);
}

} // namespace

bool DeleteFolder(const QString &mFolder, bool mOnlyTemp) {
    const QString folder = IncludeTrailingPathDelimiter(mFolder);
    if (mOnlyTemp && !AsciiUpper(folder).contains(QStringLiteral("TEMP")))
        return true;
    // The trailing delimiter is chopped for the system calls; when nothing is left, no call is
    // made.
    QByteArray path = QFile::encodeName(folder);
    path.chop(1);
    if (path.isEmpty())
        return true;
    struct stat st {};
    // A path that does not exist counts as done.
    if (lstat(path.constData(), &st) != 0)
        return true;
    if (S_ISLNK(st.st_mode)) // a link to a folder goes, never what it points to
        return unlink(path.constData()) == 0;
    // O_NOFOLLOW stops the open when the path has become a link since the lstat.
    const int fd = ::open(path.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return true;
    DeleteFolderContents(fd, folder);
    // True only when the folder itself is gone once its contents were removed.
    return rmdir(path.constData()) == 0;
}

bool ReadWholeFile(const QString &mFileName, QByteArray &mData) {
    QFile file(mFileName);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    mData = file.readAll();
    // readAll gives no failure of its own, so the device error decides.
    return file.error() == QFileDevice::NoError;
}

bool WriteWholeFile(const QString &mFileName, const QByteArray &mData, QString *mReason) {
    try {
        // SaveWholeFile raises EInkvale on failure; the catch below turns it into false and the
        // exception's full text.
        SaveWholeFile(mFileName, mData);
        return true;
    } catch (const EInkvale &e) {
        if (mReason)
            *mReason = e.FullText();
        return false;
    }
}
