/*
 * Lists the to-sign packages of one folder and keeps that listing current. ListDocumentsToSign
 * reads the folder by its raw bytes, NeedsPolling decides whether the folder can be watched or
 * must be polled, and IsWholePackage checks a package's header against its size.
 * TToSignFolderMonitor ties these together. Watcher reports and timer ticks both lead to Refresh.
 * Refresh calls Watch to choose between watching and polling, finishes interrupted signings, lists
 * and stamps the packages, marks those still arriving and appends the claims. It emits
 * EntriesChanged only when the result differs from the last one kept in fEntries and fStamped.
 */
#include "workflow/road/ToSignFolder.h"

#include "util/FileUtils.h"
#include "util/StringUtils.h"
#include "package/FileCombineExtract.h"
#include "workflow/road/Claims.h"
#include "workflow/road/PackageFiles.h"

#include <QDir>

#include <algorithm>
#include <cstring>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>

QStringList ListDocumentsToSign(const QString &mFolder) {
    if (!FolderExists(mFolder))
        return {};
    // Read here rather than by QDir, which leaves out names that are not UTF-8.
    const QByteArray folder = NativeFileName(IncludeTrailingPathDelimiter(mFolder));
    DIR *dir = opendir(folder.constData());
    if (!dir)
        return {};
    QStringList names;
    // readdir also returns "." and "..", but the suffix test drops them, and names come back in
    // the order the file system gives them.
    while (dirent *entry = readdir(dir)) {
        const QString name = FileNameFromNative(entry->d_name);
        if (!name.endsWith(kPackageExt, Qt::CaseInsensitive))
            continue;
        // Files only (a link to one counts), as QDir::Files lists them.
        struct stat st {};
        // Flag 0 follows symbolic links, so a link to a regular file passes, while a dangling link
        // or a folder named like a package is left out.
        if (fstatat(dirfd(dir), entry->d_name, &st, 0) == 0 && S_ISREG(st.st_mode))
            names << name;
    }
    closedir(dir);
    return names;
}

bool NeedsPolling(const QString &mFolder) {
    // Only the value 1 forces polling; an unset or different value falls through to the file
    // system check.
    if (qEnvironmentVariableIntValue("INKVALE_POLL_FOLDERS") == 1)
        return true;
    struct statfs fs {};
    // When statfs fails the folder counts as local, so Watch tries the watcher and falls back to
    // the short poll.
    if (statfs(NativeFileName(mFolder).constData(), &fs) != 0)
        return false;
    // File systems whose changes on other machines no notice reports.
    static constexpr unsigned long kRemote[] = {
        0x6969,     // NFS
        0x517B,     // SMB
        0xFF534D42, // CIFS
        0xFE534D42, // SMB2
        0x65735546, // FUSE (sshfs, rclone, ...)
        0x01021997, // 9P
        0x00C36400, // Ceph
        0x5346414F, // AFS
        0x73757245, // Coda
        0x564C,     // NCP
        0x47504653, // GPFS
        0x0BD00BD0, // Lustre
    };
    // Keeps the low 32 bits, so an f_type that was sign-extended still matches the 32-bit
    // constants below.
    const unsigned long type = static_cast<unsigned long>(fs.f_type) & 0xFFFFFFFFUL;
    return std::find(std::begin(kRemote), std::end(kRemote), type) != std::end(kRemote);
}

bool IsWholePackage(const QString &mFile) {
    const int fd = ::open(NativeFileName(mFile).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return false;
    struct stat st {};
    QByteArray head(4096, '\0');
    // If fstat fails, got is -1 and the length check below returns false.
    const ssize_t got = fstat(fd, &st) == 0 ? ::pread(fd, head.data(), size_t(head.size()), 0) : -1;
    ::close(fd);
    const qsizetype magic = qsizetype(strlen(kDefaultPackageMagic));
    // This also covers an empty file and a failed read: without the magic and the 4-byte length,
    // the package does not count as whole.
    if (got < magic + 4)
        return false;
    head.truncate(got);
    const auto byte = [&](qsizetype i) { return quint32(quint8(head[i])); };
    // The header length is the four bytes right after the magic, read as a little-endian signed
    // number; for example, bytes 1E 00 00 00 give 30.
    const qint64 headerLength =
        qint32(byte(magic) | byte(magic + 1) << 8 | byte(magic + 2) << 16 | byte(magic + 3) << 24);
    // A header longer than the first look is left to the open to judge.
    if (headerLength < 0 || magic + 4 + headerLength > got)
        return st.st_size >= magic + 4 + headerLength;
    qint64 total = magic + 4 + headerLength;
    // Each header line adds the number after its last '=' as member bytes. A line without '=' adds
    // nothing, and a value that does not parse adds 0. For example, a 30-byte header holding
    // "a=100" and "b=50" gives total = magic + 4 + 30 + 150.
    for (const QByteArray &line : head.mid(magic + 4, headerLength).split('\n')) {
        const qsizetype equals = line.lastIndexOf('=');
        if (equals >= 0)
            total += line.mid(equals + 1).trimmed().toLongLong();
    }
    // Extra bytes beyond the announced total still count as whole.
    return st.st_size >= total;
}

TToSignFolderMonitor::TToSignFolderMonitor(QObject *mParent) : QObject(mParent) {
    fPoll.setInterval(kPollInterval);
    // Both sources lead to Refresh, which decides by comparing listings whether anything changed.
    connect(&fWatcher, &QFileSystemWatcher::directoryChanged, this, &TToSignFolderMonitor::Refresh);
    connect(&fPoll, &QTimer::timeout, this, &TToSignFolderMonitor::Refresh);
}

void TToSignFolderMonitor::SetFolder(const QString &mFolder) {
    // The old folder is unwatched first, so its changes no longer trigger Refresh.
    if (!fWatcher.directories().isEmpty())
        fWatcher.removePaths(fWatcher.directories());
    fFolder = mFolder;
    Refresh();
}

void TToSignFolderMonitor::Watch() {
    // A folder deleted and made again drops out of the watch; take it up again.
    fPolled = FolderExists(fFolder) && NeedsPolling(fFolder);
    if (fPolled) {
        if (!fWatcher.directories().isEmpty())
            fWatcher.removePaths(fWatcher.directories());
        // For example, PollSeconds 0 or below gives 1000 ms, and 5 gives 5000 ms.
        const int interval = std::max(1, CurrentDesk().fPollSeconds) * 1000;
        // The timer is restarted only when the interval differs or it is stopped, so a Refresh
        // does not push the next tick back.
        if (fPoll.interval() != interval || !fPoll.isActive())
            fPoll.start(interval);
        return;
    }
    fPoll.setInterval(kPollInterval);
    // addPath can fail, for instance at the system's watch limit, leaving Watching false.
    if (fWatcher.directories().isEmpty() && FolderExists(fFolder))
        fWatcher.addPath(fFolder);
    // With a blank folder name nothing is polled at all.
    if (Watching())
        fPoll.stop();
    else if (!fPoll.isActive() && !Trim(fFolder).isEmpty())
        fPoll.start();
}

void TToSignFolderMonitor::Refresh() {
    Watch();
    // These signings are finished before listing, so this listing already shows the folder after
    // those moves.
    const QStringList notes = FinishInterruptedSignings(fFolder);
    if (!notes.isEmpty()) {
        fNotes << notes;
        Q_EMIT Noted();
    }
    QStringList entries = ListDocumentsToSign(fFolder);
    QList<TToSignEntry> stamped = ToSignEntries(fFolder, entries);
    // A package still being copied: it changed since the last look, or it
    // does not hold all it announces yet.
    const QString folder = IncludeTrailingPathDelimiter(fFolder);
    QHash<QString, std::pair<TToSignEntry, bool>> whole;
    for (TToSignEntry &e : stamped) {
        const auto before = fWhole.constFind(e.fName);
        // The cached whole check is reused only when size and time equal the last look's;
        // otherwise the file is read again.
        const bool unchanged =
            before != fWhole.constEnd() && before->first.fSize == e.fSize && before->first.fPrepared == e.fPrepared;
        const bool complete = unchanged ? before->second : IsWholePackage(folder + e.fName);
        const bool grew = before != fWhole.constEnd() && !unchanged;
        // Suppose a package is seen at 10 KB and not whole: it is arriving. At 20 KB it grew, so
        // it is still arriving. Seen again unchanged at 20 KB, with the last look's check whole,
        // it is no longer arriving. A package that is whole at its first look is never marked
        // arriving.
        e.fArriving = grew || !complete;
        whole.insert(e.fName, {e, complete});
    }
    // Replacing the cache drops names no longer listed, so a package that reappears is checked
    // afresh.
    fWhole = std::move(whole);
    // Claims follow the packages and are never checked for wholeness or marked arriving.
    for (const TClaim &claim : ListClaims(fFolder)) {
        TToSignEntry e;
        e.fName = claim.fPackage;
        e.fPrepared = claim.fSince;
        e.fSize = claim.fSize;
        e.fClaimDesk = claim.fDesk;
        e.fClaimFile = ExtractFileName(claim.fFile);
        stamped << e;
    }
    // The claim desk is not compared, so a change of desk alone emits nothing.
    const auto same = [](const TToSignEntry &a, const TToSignEntry &b) {
        return a.fName == b.fName && a.fPrepared == b.fPrepared && a.fSize == b.fSize && a.fArriving == b.fArriving &&
               a.fClaimFile == b.fClaimFile;
    };
    // The four-iterator std::equal also fails when the lengths differ.
    if (entries == fEntries && std::equal(stamped.begin(), stamped.end(), fStamped.begin(), fStamped.end(), same))
        return;
    fEntries = std::move(entries);
    fStamped = std::move(stamped);
    Q_EMIT EntriesChanged();
}
