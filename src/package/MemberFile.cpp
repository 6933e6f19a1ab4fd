/*
 * Helpers shared by the package formats (member-name checks, little-endian 32-bit numbers, header
 * size parsing, line splitting) and TExtraction, which writes members under no final name until
 * the end. Callers construct it on a destination, call CheckTotals, then Begin and Write for each
 * member, then Commit. Each member is written to an unnamed O_TMPFILE file or a temporary name in
 * its folder, and only Commit links and renames them to their names. The destructor closes every
 * descriptor and unlinks any temporary name still held, so an exception before Commit leaves no
 * member file behind.
 */
#include "package/MemberFile.h"

#include "util/AtomicFileWriter.h"
#include "util/InkvaleError.h"
#include "util/StringUtils.h"

#include <QDir>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/statvfs.h>

#include <sys/stat.h>
#include <unistd.h>

// mRefuseColon also refuses ":"; the check below 0x20 catches NUL, CR and LF, which would break a
// header line.
bool IsPlainMemberName(const QString &mName, bool mRefuseColon) {
    if (mName.isEmpty() || mName == QStringLiteral(".") || mName == QStringLiteral(".."))
        return false;
    for (QChar c : mName) {
        if (c.unicode() < 0x20 || c == u'/' || c == u'\\' || (mRefuseColon && c == u':'))
            return false;
    }
    return true;
}

// The bytes are assembled unsigned and then reinterpreted, so FF FF FF FF reads as -1.
qint32 ReadInt32LE(const char *mBytes) {
    const auto *b = reinterpret_cast<const unsigned char *>(mBytes);
    return qint32(quint32(b[0]) | (quint32(b[1]) << 8) | (quint32(b[2]) << 16) | (quint32(b[3]) << 24));
}

void AppendInt32LE(QByteArray &mTo, qint32 mValue) {
    const quint32 v = quint32(mValue);
    for (int shift = 0; shift < 32; shift += 8)
        mTo.append(char((v >> shift) & 0xFF));
}

// Characters up to 0x20 around the digits are ignored; an empty field, more than 10 digits, any
// non-digit or a value above 0x7FFFFFFF gives -1, and ten digits stay below 10^10, so the qint64
// cannot overflow.
qint64 ParseMemberSize(const QString &mText) {
    qsizetype start = 0, end = mText.size();
    while (start < end && mText[start].unicode() <= 0x20)
        ++start;
    while (end > start && mText[end - 1].unicode() <= 0x20)
        --end;
    if (start == end || end - start > 10)
        return -1;
    qint64 value = 0;
    for (qsizetype i = start; i < end; ++i) {
        const char16_t c = mText[i].unicode();
        if (c < u'0' || c > u'9')
            return -1;
        value = value * 10 + (c - u'0');
    }
    return value > 0x7FFFFFFF ? -1 : value;
}

// CR LF, a lone CR and a lone LF each end a line: "a\r\n\r\nb" gives "a", "" and "b", and a
// trailing break adds no empty line.
QList<QByteArray> SplitHeaderLines(const QByteArray &mText) {
    QList<QByteArray> lines;
    qsizetype start = 0;
    for (qsizetype i = 0; i < mText.size(); ++i) {
        if (mText[i] != '\r' && mText[i] != '\n')
            continue;
        lines << mText.mid(start, i - start);
        if (mText[i] == '\r' && i + 1 < mText.size() && mText[i + 1] == '\n')
            ++i;
        start = i + 1;
    }
    if (start < mText.size())
        lines << mText.mid(start);
    return lines;
}

namespace {

// Members kept as open unnamed files; beyond, members get temporary names.
constexpr size_t kMaxUnnamedMembers = 256;
// linkat tries at most this many fresh temporary names, retrying only when the name exists.
constexpr int kMaxNameAttempts = 100;
// Members synced one by one; more are synced with their file system at once.
constexpr size_t kMaxMembersSyncedAlone = 64;

} // namespace

// The destination is held open as a descriptor; every member folder is then reached from it.
TExtraction::TExtraction(const QString &mDestFolder) : fDest(IncludeTrailingPathDelimiter(mDestFolder)) {
    if (!QDir().mkpath(fDest))
        throw EInkvale(QStringLiteral("Cannot create folder \"%1\".").arg(fDest));
    fDestFd = ::open(QFile::encodeName(fDest).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fDestFd < 0)
        throw EInkvale(QStringLiteral("Cannot create folder \"%1\".").arg(fDest));
    RemoveStaleTempFiles(fDestFd);
}

TExtraction::~TExtraction() {
    // When fFdKept, fFd is also the member's descriptor, which the loop closes.
    if (fFd >= 0 && !fFdKept)
        ::close(fFd);
    for (TMember &member : fMembers) {
        if (member.fFd >= 0)
            ::close(member.fFd);
        if (!member.fTempName.isEmpty())
            unlinkat(member.fDirFd, member.fTempName.constData(), 0);
        ::close(member.fDirFd);
    }
    if (fDestFd >= 0)
        ::close(fDestFd);
}

// If fstatvfs fails, the free-space check is skipped and only the fixed limits apply.
void TExtraction::CheckTotals(const QString &mSource, qint64 mMembers, qint64 mBytes) const {
    if (mMembers > kMaxExtractedMembers)
        throw EInkvale(QStringLiteral("Cannot unpack \"%1\": it holds %2 files, more than the %3 allowed.")
                           .arg(mSource)
                           .arg(mMembers)
                           .arg(kMaxExtractedMembers));
    if (mBytes > kMaxExtractedBytes)
        throw EInkvale(QStringLiteral("Cannot unpack \"%1\": its files would take %2 bytes, more than the %3 allowed.")
                           .arg(mSource)
                           .arg(mBytes)
                           .arg(kMaxExtractedBytes));
    struct statvfs fs {};
    if (fstatvfs(fDestFd, &fs) == 0) {
        const qint64 free = qint64(fs.f_bavail) * qint64(fs.f_frsize);
        if (mBytes > free)
            throw EInkvale(
                QStringLiteral("Cannot unpack \"%1\": its files would take %2 bytes, but the disk of \"%3\" has only "
                               "%4 bytes free.")
                    .arg(mSource)
                    .arg(mBytes)
                    .arg(fDest)
                    .arg(free));
    }
}

// Walks mFolder one level at a time from a duplicate of the destination descriptor, creating each
// missing level; empty levels from doubled slashes are skipped, and the caller owns the returned
// descriptor.
int TExtraction::OpenFolder(const QString &mFolder) {
    int fd = dup(fDestFd);
    QString reached = fDest;
    for (const QString &level : mFolder.split(u'/', Qt::SkipEmptyParts)) {
        const QByteArray name = QFile::encodeName(level);
        reached += level + u'/';
        if (mkdirat(fd, name.constData(), 0777) != 0 && errno != EEXIST) {
            ::close(fd);
            throw EInkvale(QStringLiteral("Cannot create folder \"%1\".").arg(reached));
        }
        // A link in the destination could lead anywhere: only real folders.
        const int next = openat(fd, name.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        ::close(fd);
        if (next < 0)
            throw EInkvale(QStringLiteral("Cannot create folder \"%1\": it is a link or not a folder.").arg(reached));
        fd = next;
    }
    return fd;
}

// The member is stored before an open failure is reported, so the destructor still closes its
// folder and unlinks its temporary name.
void TExtraction::Begin(const QString &mFolder, const QString &mName) {
    End();
    TMember member;
    member.fName = QFile::encodeName(mName);
    member.fPath = fDest + mFolder + mName;
    member.fDirFd = OpenFolder(mFolder);
    // Unnamed files vanish with a killed process; each stays open until the
    // end, so only so many.
    if (fMembers.size() < kMaxUnnamedMembers && access("/proc/self/fd", X_OK) == 0)
        member.fFd = openat(member.fDirFd, ".", O_TMPFILE | O_RDWR | O_CLOEXEC, 0666);
    fFdKept = member.fFd >= 0;
    fFd = fFdKept ? member.fFd : CreateNamedTempFile(member.fDirFd, member.fTempName);
    // errno is kept before push_back, which could change it.
    const int error = errno;
    fMembers.push_back(member);
    if (fFd < 0)
        FailMember(error);
}

void TExtraction::Write(const char *mData, qint64 mSize) {
    qint64 done = 0;
    while (done < mSize) {
        // write may take fewer bytes than asked; the loop continues from where it stopped, and a
        // zero return is reported as ENOSPC.
        const ssize_t n = ::write(fFd, mData + done, size_t(mSize - done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            FailMember(n < 0 ? errno : ENOSPC);
        done += n;
    }
}

void TExtraction::End() {
    if (fFd < 0)
        return;
    // A few members are synced one by one; many are synced at once in Commit
    // (a sync per member would make a package of small files take minutes).
    int error = 0;
    // With more than 64 members no per-file fsync is done; Commit's syncfs covers them all.
    const bool synced = fMembers.size() > kMaxMembersSyncedAlone || fsync(fFd) == 0;
    if (!synced)
        error = errno;
    // An unnamed file stays open, since Commit needs its descriptor to link it.
    const int closed = fFdKept ? 0 : ::close(fFd);
    if (closed != 0 && error == 0 && errno != EINTR)
        error = errno;
    fFd = -1;
    if (error != 0)
        FailMember(error);
}

QStringList TExtraction::Commit() {
    End();
    // Every member's data is on disk before any name points at it; a full
    // disk that only shows now fails here, with nothing in place yet.
    if (fMembers.size() > kMaxMembersSyncedAlone && syncfs(fDestFd) != 0)
        FailMember(errno);
    // A folder where a member goes would make the rename fail half-way.
    for (const TMember &member : fMembers) {
        struct stat st {};
        // AT_SYMLINK_NOFOLLOW means only a real folder, not a link to one, stops the commit.
        if (fstatat(member.fDirFd, member.fName.constData(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(st.st_mode))
            throw EInkvale(
                QStringLiteral("Cannot create file \"%1\". A folder of that name exists.").arg(member.fPath));
    }
    QStringList paths;
    const auto fail = [](const TMember &mMember) {
        throw EInkvale(QStringLiteral("Cannot create file \"%1\". %2")
                           .arg(mMember.fPath, QString::fromLocal8Bit(strerror(errno))));
    };
    for (TMember &member : fMembers) {
        if (member.fFd >= 0) {
            // An unnamed file gets a name of our own by a link, then the
            // member's name by a rename (a link cannot replace a file).
            const QByteArray self = "/proc/self/fd/" + QByteArray::number(member.fFd);
            // A new temporary name is drawn only when the previous one already exists; any other
            // linkat error fails at once.
            for (int attempt = 0; attempt < kMaxNameAttempts && member.fTempName.isEmpty(); ++attempt) {
                QByteArray name = NewTempFileName();
                if (linkat(AT_FDCWD, self.constData(), member.fDirFd, name.constData(), AT_SYMLINK_FOLLOW) == 0)
                    member.fTempName = name;
                else if (errno != EEXIST)
                    fail(member);
            }
            if (member.fTempName.isEmpty())
                fail(member);
            ::close(member.fFd);
            member.fFd = -1;
        }
        // renameat replaces an existing file of the member's name.
        if (renameat(member.fDirFd, member.fTempName.constData(), member.fDirFd, member.fName.constData()) != 0)
            fail(member);
        member.fTempName.clear();
        // Syncing the folder makes the new name itself durable, not just the data.
        if (fMembers.size() <= kMaxMembersSyncedAlone)
            fsync(member.fDirFd); // the new name
        paths << member.fPath;
    }
    if (fMembers.size() > kMaxMembersSyncedAlone)
        syncfs(fDestFd);
    return paths;
}

void TExtraction::FailMember(int mErrno) const {
    // The error names the member being written, or the destination folder when no member has
    // begun.
    const QString path = fMembers.empty() ? fDest : fMembers.back().fPath;
    throw EInkvale(QStringLiteral("Cannot create file \"%1\". %2.").arg(path, WriteErrorText(mErrno)));
}
