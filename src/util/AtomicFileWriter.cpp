/*
 * Writes a file so that its target name only ever shows the old content or the complete new
 * content. Data goes to an unnamed O_TMPFILE file in the target's folder, or, where that is
 * unavailable, to a hidden temporary file with an exclusive random name. Commit then gives it the
 * target name through a link or rename, while CommitNew links it under a name that must not exist
 * yet. Written reads back what has been written, by mmap or pread, and every write or commit
 * releases that view. A new writer sweeps away temporary files left by dead processes, failures
 * throw EInkvale with the errno text, and the destructor discards anything uncommitted.
 */
#include "util/AtomicFileWriter.h"

#include "util/InkvaleError.h"

#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Named temporary files are ".inkvale-<pid>-<random>.tmp": the process id tells
// a later writer whether the file's writer is gone.
const char kTempPrefix[] = ".inkvale-";
const char kTempSuffix[] = ".tmp";
// The number of tries, each with a new random name, before a name clash is reported as EEXIST.
constexpr int kMaxNameAttempts = 100;

// The pid of one of our temporary names; 0 for any other name.
pid_t TempOwnerPid(const char *mName) {
    // For ".inkvale-4711-k3f.tmp", strtol reads 4711 and stops at '-', so the pid is 4711.
    // ".inkvale-x-1.tmp" reads no digits and gives 0, and a name only as long as the prefix plus
    // the suffix is rejected.
    const size_t prefix = sizeof kTempPrefix - 1, suffix = sizeof kTempSuffix - 1;
    const size_t length = strlen(mName);
    if (length <= prefix + suffix || strncmp(mName, kTempPrefix, prefix) != 0 ||
        strcmp(mName + length - suffix, kTempSuffix) != 0)
        return 0;
    char *end = nullptr;
    const long pid = strtol(mName + prefix, &end, 10);
    return (pid > 0 && end && *end == '-') ? pid_t(pid) : 0;
}

bool ProcessIsGone(pid_t mPid) {
    // Signal 0 sends nothing and only checks that the process exists. EPERM, meaning alive but
    // owned by someone else, does not count as gone.
    return kill(mPid, 0) != 0 && errno == ESRCH;
}

bool HaveProcFd() {
    // Commit names an unnamed file through its /proc/self/fd entry, so unnamed files are used only
    // where that folder can be searched.
    return access("/proc/self/fd", X_OK) == 0;
}

} // namespace

// The random part is 64 bits written in base 36.
QByteArray NewTempFileName() {
    return kTempPrefix + QByteArray::number(getpid()) + '-' +
           QByteArray::number(QRandomGenerator::global()->generate64(), 36) + kTempSuffix;
}

int CreateNamedTempFile(int mDirFd, QByteArray &mName) {
    for (int attempt = 0; attempt < kMaxNameAttempts; ++attempt) {
        mName = NewTempFileName();
        // O_EXCL with O_NOFOLLOW never opens an existing file or link under this name. Only a
        // clash leads to another try; any other error ends the loop at once.
        const int fd = openat(mDirFd, mName.constData(), O_CREAT | O_EXCL | O_RDWR | O_NOFOLLOW | O_CLOEXEC, 0666);
        if (fd >= 0 || errno != EEXIST) {
            // errno is kept across the clear. A failed name is emptied, so Discard never unlinks a
            // file this writer did not create.
            const int error = errno;
            if (fd < 0)
                mName.clear();
            errno = error;
            return fd;
        }
    }
    mName.clear();
    errno = EEXIST;
    return -1;
}

void RemoveStaleTempFiles(int mDirFd) {
    // A separate descriptor is opened for listing, because closedir closes the descriptor it was
    // given and mDirFd must stay open.
    const int listFd = openat(mDirFd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (listFd < 0)
        return;
    DIR *dir = fdopendir(listFd);
    if (!dir) {
        ::close(listFd);
        return;
    }
    const uid_t self = geteuid();
    while (dirent *entry = readdir(dir)) {
        const pid_t pid = TempOwnerPid(entry->d_name);
        // An entry is removed only when the name is ours, its pid is not this process, that
        // process no longer exists, and the entry is a regular file rather than a link, owned by
        // this effective user. A folder that cannot be listed is skipped quietly.
        if (pid == 0 || pid == getpid() || !ProcessIsGone(pid))
            continue;
        struct stat st {};
        if (fstatat(mDirFd, entry->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(st.st_mode) && st.st_uid == self)
            unlinkat(mDirFd, entry->d_name, 0);
    }
    closedir(dir);
}

QString WriteErrorText(int mErrno) {
    if (mErrno == ENOSPC || mErrno == EDQUOT)
        return QStringLiteral("the disk is full");
    return QString::fromLocal8Bit(strerror(mErrno));
}

// Writes in place with no temporary file: the file is truncated, created as 0600 when it is new,
// and an error comes back as text, empty on success, instead of as an exception. A write of 0
// bytes counts as a full disk, and a close error is reported only if writing had succeeded.
QString WriteScratchFile(const QString &mFileName, const QByteArray &mData) {
    const int fd = ::open(QFile::encodeName(mFileName).constData(),
                          O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, S_IRUSR | S_IWUSR);
    if (fd < 0)
        return WriteErrorText(errno);
    int error = 0;
    for (qint64 done = 0; done < mData.size() && !error;) {
        const ssize_t n = ::write(fd, mData.constData() + done, size_t(mData.size() - done));
        if (n < 0 && errno == EINTR)
            continue;
        error = n < 0 ? errno : n == 0 ? ENOSPC : 0;
        done += std::max<ssize_t>(n, 0);
    }
    if (::close(fd) != 0 && !error)
        error = errno;
    return error ? WriteErrorText(error) : QString();
}

void SaveWholeFile(const QString &mFileName, const QByteArray &mData) {
    // If Write or Commit throws, the destructor discards the temporary file and the old file stays
    // as it was.
    TAtomicFileWriter writer(mFileName);
    writer.Write(mData);
    writer.Commit();
}

TAtomicFileWriter::TAtomicFileWriter(const QString &mTarget) : fTarget(mTarget) {
    if (mTarget.isEmpty())
        throw EInkvale(QStringLiteral("Cannot write a file without a name."));
    QFileInfo info(mTarget);
    // A link to an existing file is resolved, so the commit replaces the link's target and the
    // link itself remains; a dangling link is replaced as it is.
    if (info.isSymLink() && !info.canonicalFilePath().isEmpty())
        info = QFileInfo(info.canonicalFilePath());
    fDirPath = QFile::encodeName(info.absolutePath());
    fName = QFile::encodeName(info.fileName());
    // A name such as "notes/" has no file part.
    if (fName.isEmpty())
        Fail(EISDIR);
    fDirFd = ::open(fDirPath.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fDirFd < 0)
        Fail(errno);
    RemoveStaleTempFiles(fDirFd);

    if (HaveProcFd())
        fFd = openat(fDirFd, ".", O_TMPFILE | O_RDWR | O_CLOEXEC, 0666);
    if (fFd < 0) {
        // No unnamed files here (an older or network file system): a name of
        // our own, created exclusively and never reopened.
        fFd = CreateNamedTempFile(fDirFd, fTempName);
        // A constructor that throws runs no destructor, so the directory descriptor is closed
        // here.
        if (fFd < 0) {
            const int saved = errno;
            Discard();
            Fail(saved);
        }
    }
}

TAtomicFileWriter::~TAtomicFileWriter() {
    ReleaseWritten();
    // An unnamed file vanishes when it is closed, while a named temporary file is deleted.
    if (!fCommitted)
        Discard();
}

// The view stays valid only until the next Written, Write, WriteAt, Commit or destruction, since
// each of them releases it. An empty file gives an empty view because a mapping needs a length. If
// mapping fails, the bytes are read into fReadBack instead, and a read that returns 0 early fails
// as EIO.
QByteArrayView TAtomicFileWriter::Written() {
    ReleaseWritten();
    if (fFd < 0)
        Fail(EBADF);
    if (fSize == 0)
        return {};
    void *mapped = mmap(nullptr, size_t(fSize), PROT_READ, MAP_SHARED, fFd, 0);
    if (mapped != MAP_FAILED) {
        fMapped = mapped;
        fMappedSize = fSize;
        return QByteArrayView(static_cast<const char *>(mapped), fSize);
    }
    fReadBack.resize(qsizetype(fSize));
    for (qint64 done = 0; done < fSize;) {
        const qint64 n = ReadAt(done, fReadBack.data() + done, fSize - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            Fail(n < 0 ? errno : EIO);
        done += n;
    }
    return fReadBack;
}

void TAtomicFileWriter::ReleaseWritten() {
    if (fMapped)
        munmap(fMapped, size_t(fMappedSize));
    fMapped = nullptr;
    fMappedSize = 0;
    fReadBack = QByteArray();
}

void TAtomicFileWriter::Discard() {
    // Each handle is set to -1 and the name is cleared, so a second call does nothing more.
    if (fFd >= 0)
        ::close(fFd);
    fFd = -1;
    if (!fTempName.isEmpty() && fDirFd >= 0)
        unlinkat(fDirFd, fTempName.constData(), 0);
    fTempName.clear();
    if (fDirFd >= 0)
        ::close(fDirFd);
    fDirFd = -1;
}

void TAtomicFileWriter::Fail(int mErrno) const {
    // Always throws, for example: Cannot write "/tmp/a.txt": the disk is full.
    throw EInkvale(QStringLiteral("Cannot write \"%1\": %2.").arg(fTarget, WriteErrorText(mErrno)));
}

void TAtomicFileWriter::Write(const char *mData, qint64 mSize) {
    // Appends at fSize, the furthest end written so far, since pwrite neither uses nor moves the
    // file offset.
    WriteAt(fSize, mData, mSize);
}

void TAtomicFileWriter::WriteAt(qint64 mOffset, const char *mData, qint64 mSize) {
    ReleaseWritten();
    if (fFd < 0)
        Fail(EBADF);
    qint64 done = 0;
    while (done < mSize) {
        const ssize_t n = pwrite(fFd, mData + done, size_t(mSize - done), off_t(mOffset + done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            Fail(errno);
        if (n == 0)
            Fail(ENOSPC); // no progress: the device takes nothing more
        done += n;
    }
    // Writing inside the existing data keeps the size: with fSize 10, WriteAt(4, 3 bytes) leaves
    // it at 10, while WriteAt(20, 5 bytes) makes it 25.
    fSize = std::max(fSize, mOffset + mSize);
}

qint64 TAtomicFileWriter::ReadAt(qint64 mOffset, char *mData, qint64 mSize) const {
    if (fFd < 0)
        return -1;
    // Returns -1 with errno set instead of throwing, so that Written decides what a failure means.
    const ssize_t n = pread(fFd, mData, size_t(mSize), off_t(mOffset));
    return n < 0 ? -1 : qint64(n);
}

void TAtomicFileWriter::Commit() {
    ReleaseWritten();
    if (fFd < 0 || fCommitted)
        Fail(EBADF);
    // Writes of a full disk may only fail here (delayed allocation, network
    // file systems), so the sync is part of writing.
    if (fsync(fFd) != 0)
        Fail(errno);
    // The new file takes over the permission bits of the file it replaces; with no such file, it
    // keeps 0666 less the umask.
    struct stat st {};
    if (fstatat(fDirFd, fName.constData(), &st, 0) == 0 && S_ISREG(st.st_mode))
        fchmod(fFd, st.st_mode & 07777);

    if (fTempName.isEmpty()) {
        // An unnamed file gets its name by a link, which cannot replace a file:
        // link to a name of our own first and rename that over the target.
        const QByteArray self = "/proc/self/fd/" + QByteArray::number(fFd);
        // When nothing has the target name yet, this link alone names the file and no rename
        // follows.
        if (linkat(AT_FDCWD, self.constData(), fDirFd, fName.constData(), AT_SYMLINK_FOLLOW) != 0) {
            if (errno != EEXIST)
                Fail(errno);
            int error = EEXIST;
            for (int attempt = 0; attempt < kMaxNameAttempts && error == EEXIST; ++attempt) {
                fTempName = NewTempFileName();
                error = linkat(AT_FDCWD, self.constData(), fDirFd, fTempName.constData(), AT_SYMLINK_FOLLOW) == 0
                            ? 0
                            : errno;
            }
            if (error != 0) {
                fTempName.clear();
                Fail(error);
            }
        }
    }
    // The rename replaces the target in one step, so the name shows either the old file or the new
    // one.
    if (!fTempName.isEmpty()) {
        if (renameat(fDirFd, fTempName.constData(), fDirFd, fName.constData()) != 0)
            Fail(errno);
        fTempName.clear();
    }
    Finish();
}

// Names the file mName in the same folder without replacing anything. It returns false when the
// name is taken, which leaves the writer uncommitted so another name can be tried.
bool TAtomicFileWriter::CommitNew(const QString &mName) {
    if (fFd < 0 || fCommitted)
        Fail(EBADF);
    const QByteArray name = QFile::encodeName(mName);
    // Only a plain name is accepted, not a path.
    if (name.isEmpty() || name.contains('/'))
        Fail(EINVAL);
    if (fsync(fFd) != 0)
        Fail(errno);
    // A link never replaces a file: it fails on a name that is taken.
    int result;
    if (fTempName.isEmpty()) {
        const QByteArray self = "/proc/self/fd/" + QByteArray::number(fFd);
        result = linkat(AT_FDCWD, self.constData(), fDirFd, name.constData(), AT_SYMLINK_FOLLOW);
    } else {
        result = linkat(fDirFd, fTempName.constData(), fDirFd, name.constData(), 0);
        // A file system without links may still rename without replacing.
        if (result != 0 && (errno == EPERM || errno == EOPNOTSUPP) &&
            renameat2(fDirFd, fTempName.constData(), fDirFd, name.constData(), RENAME_NOREPLACE) == 0) {
            fTempName.clear();
            result = 0;
        }
    }
    if (result != 0) {
        if (errno == EEXIST)
            return false;
        Fail(errno);
    }
    // The file now has both names, so the temporary one is removed.
    if (!fTempName.isEmpty()) {
        unlinkat(fDirFd, fTempName.constData(), 0);
        fTempName.clear();
    }
    fName = name;
    // Later error messages name the new file.
    fTarget = QFile::decodeName(fDirPath) + u'/' + mName;
    Finish();
    return true;
}

void TAtomicFileWriter::Finish() {
    // Marked as committed before any step that can throw, so the destructor never discards a file
    // that already has its name.
    fCommitted = true;
    // The new name is only durable once the folder is.
    fsync(fDirFd);
    const int closeResult = ::close(fFd);
    fFd = -1;
    ::close(fDirFd);
    fDirFd = -1;
    // EINTR from close is not counted as a failure.
    if (closeResult != 0 && errno != EINTR)
        Fail(errno);
}
