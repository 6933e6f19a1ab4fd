/*
 * Lists the machine's mounted file systems as typed drives and searches a folder tree for the
 * first entry matching a name pattern. ListDrivesFromMounts parses mounts-table text (device,
 * mount point, type) and maps each type to a TDriveType. It asks a caller-given predicate whether
 * a fixed device is removable; ListDrives feeds it /proc/self/mounts and the /sys/block check.
 * TFileSearch keeps the state of one search in its fields: SearchFiles resets them and starts the
 * recursive SearchFolder, which stops at the first match or once OnProgress, called through
 * Continue, returns false.
 */
#include "wizard/FileAutoFind.h"

#include "util/FileUtils.h"
#include "util/StringUtils.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>

namespace {

// Octal escapes of the mounts table ("\040" for a blank).
QString DecodeMountField(const QString &mField) {
    QString out;
    for (qsizetype i = 0; i < mField.size(); ++i) {
        // A "\" followed by three octal digits becomes one character, so "my\040disk" gives "my
        // disk". A "\" without three valid octal digits after it is kept as it is.
        if (mField[i] == u'\\' && i + 3 < mField.size()) {
            bool ok = false;
            const int code = mField.mid(i + 1, 3).toInt(&ok, 8);
            if (ok) {
                out += QChar(code);
                i += 3;
                continue;
            }
        }
        out += mField[i];
    }
    return out;
}

// Returns 0 for types in none of the sets; callers drop such entries. dtRemovable never comes from
// here, only from the device check.
int DriveTypeOf(const QString &mFsType) {
    static const QSet<QString> local = {"ext2",     "ext3",    "ext4",  "xfs",    "btrfs",    "f2fs",    "jfs",
                                        "reiserfs", "vfat",    "exfat", "ntfs",   "ntfs3",    "fuseblk", "zfs",
                                        "overlay",  "hfsplus", "apfs",  "nilfs2", "bcachefs", "ufs"};
    static const QSet<QString> remote = {"nfs",        "nfs4",        "cifs", "smb3", "smbfs", "sshfs",
                                         "fuse.sshfs", "fuse.rclone", "9p",   "afs",  "ceph",  "glusterfs"};
    static const QSet<QString> optical = {"iso9660", "udf"};
    static const QSet<QString> ram = {"tmpfs", "ramfs"};
    if (local.contains(mFsType))
        return dtFixed;
    if (remote.contains(mFsType))
        return dtRemote;
    if (optical.contains(mFsType))
        return dtCDRom;
    if (ram.contains(mFsType))
        return dtRamDisk;
    return 0; // pseudo or unknown: not a drive
}

// Resolves links such as /dev/disk/by-uuid/... to the real node, then takes the first /sys/block
// entry whose name starts that node's name and reads its "removable" flag. For example, /dev/sdb1
// resolves to sdb1, matches sdb, and reads /sys/block/sdb/removable, with "1" meaning removable.
// Devices outside /dev, such as "tmpfs", are never removable.
bool DeviceIsRemovable(const QString &mDevice) {
    if (!mDevice.startsWith(QStringLiteral("/dev/")))
        return false;
    QString name = QFileInfo(QFileInfo(mDevice).canonicalFilePath()).fileName();
    // A partition belongs to the disk whose name it starts with (sdb1 -> sdb).
    const QDir block(QStringLiteral("/sys/block"));
    for (const QString &disk : block.entryList(QDir::Dirs | QDir::NoDotAndDotDot))
        if (!name.isEmpty() && name.startsWith(disk)) {
            QFile f(block.filePath(disk + QStringLiteral("/removable")));
            return f.open(QIODevice::ReadOnly) && f.readAll().trimmed() == "1";
        }
    return false;
}

// Gives roots, mount points and Skip entries one trailing-slash form so they compare as plain
// text; "/" stays "/".
QString WithSlash(const QString &mPath) {
    return mPath.endsWith(u'/') ? mPath : mPath + u'/';
}

} // namespace

// Fields are split at blanks, since blanks inside a field are octal escapes. Lines with fewer than
// three fields are skipped. For example, "/dev/sda1 / ext4 rw 0 0" gives {"/", dtFixed}. Entries
// are sorted by root text.
QList<TDriveEntry> ListDrivesFromMounts(const QString &mMountsText,
                                        const std::function<bool(const QString &)> &mIsRemovable) {
    QList<TDriveEntry> drives;
    for (const QString &line : mMountsText.split(u'\n', Qt::SkipEmptyParts)) {
        const QStringList f = line.split(u' ', Qt::SkipEmptyParts);
        if (f.size() < 3)
            continue;
        const QString root = WithSlash(DecodeMountField(f[1]));
        int type = DriveTypeOf(f[2]);
        // Only a fixed file system asks about removability, and the device field is decoded before
        // it is handed to the predicate.
        if (type == dtFixed && mIsRemovable && mIsRemovable(DecodeMountField(f[0])))
            type = dtRemovable;
        // A later mount on the same point hides the earlier one.
        drives.erase(
            std::remove_if(drives.begin(), drives.end(), [&](const TDriveEntry &d) { return d.fRoot == root; }),
            drives.end());
        // The earlier entry on this point is dropped even when the new type is 0, so a pseudo file
        // system mounted over a disk hides that disk.
        if (type != 0)
            drives.append({root, type});
    }
    std::sort(drives.begin(), drives.end(),
              [](const TDriveEntry &a, const TDriveEntry &b) { return a.fRoot < b.fRoot; });
    return drives;
}

// On an open failure this returns the empty text, so ListDrives and MountPoints then return empty
// collections.
static QString ReadMounts() {
    QFile f(QStringLiteral("/proc/self/mounts"));
    if (!f.open(QIODevice::ReadOnly))
        return QString();
    return QString::fromLocal8Bit(f.readAll());
}

QList<TDriveEntry> ListDrives() {
    return ListDrivesFromMounts(ReadMounts(), DeviceIsRemovable);
}

// Unlike ListDrives, this keeps pseudo and unknown file systems as well, and needs only two fields
// per line.
QSet<QString> MountPoints() {
    QSet<QString> points;
    for (const QString &line : ReadMounts().split(u'\n', Qt::SkipEmptyParts)) {
        const QStringList f = line.split(u' ', Qt::SkipEmptyParts);
        if (f.size() >= 2)
            points.insert(WithSlash(DecodeMountField(f[1])));
    }
    return points;
}

// Resets the state of any earlier search so the object can be reused. The result is the first
// collected path, or empty when nothing matched or the search was cancelled before a match.
QString TFileSearch::SearchFiles(const QString &mFolder, const QString &mPattern) {
    fPattern = mPattern;
    fFound = false;
    fCancelled = false;
    fResults.clear();
    SearchFolder(mFolder);
    return fResults.isEmpty() ? QString() : fResults.first();
}

// Once OnProgress returns false the search stays cancelled, because nothing clears fCancelled
// until the next SearchFiles. With no OnProgress set, the search is never cancelled.
bool TFileSearch::Continue(const QString &mFolder) {
    if (OnProgress && !OnProgress(mFolder))
        fCancelled = true;
    return !fCancelled;
}

// Entries matching the pattern are looked for before subfolders, with a case-sensitive wildcard
// match in name order, so the first match in name order wins. AllEntries lets a folder itself be
// the match. Subfolders leave out links, and names starting with "." are skipped even though
// Hidden is requested.
void TFileSearch::SearchFolder(const QString &mFolder) {
    if (fFound || fCancelled)
        return;
    const QString folder = WithSlash(mFolder);
    if (!Continue(folder))
        return;
    const QDir dir(folder);
    if (!dir.isReadable())
        return; // passed over; the search goes on elsewhere
    const QDir::Filters all = QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot;
    const QStringList matches = dir.entryList({fPattern}, all | QDir::CaseSensitive, QDir::Name);
    for (const QString &name : matches) {
        fFound = true;
        fResults << folder + name;
        // Reports progress once more after the match; its result is not needed, since the search
        // ends anyway.
        Continue(folder);
        break; // the first match ends the search
    }
    if (fFound || fCancelled)
        return;
    const QStringList subfolders =
        dir.entryList(QDir::Dirs | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot | QDir::NoSymLinks, QDir::Name);
    for (const QString &name : subfolders) {
        if (name.startsWith(u'.'))
            continue;
        const QString sub = folder + name + u'/';
        // Skip entries match only in the exact form folder + name + "/", for example "/proc/".
        if (Skip.contains(sub))
            continue;
        if (!Continue(folder))
            return;
        SearchFolder(sub);
        if (fFound || fCancelled)
            return;
    }
}
