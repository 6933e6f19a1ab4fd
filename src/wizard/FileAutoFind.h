#pragma once

// Finding a file by name on the computer's disks, for the "Auto Find..."
// button of a FILE input: the mounted file systems stand for the drives
// (local disks as fixed, network file systems as remote), and each is walked
// depth first, files of a folder before its subfolders, until the first
// match. Symbolic links to folders are never followed, folders that cannot be
// read are passed over, and other mounts below a drive's root are left to
// their own turn, so pseudo file systems such as /proc are never walked.

#include <QList>
#include <QSet>
#include <QString>

#include <functional>

enum TDriveType { dtRemovable = 2, dtFixed = 3, dtRemote = 4, dtCDRom = 5, dtRamDisk = 6 };

struct TDriveEntry {
    QString fRoot; ///< mount point, with a trailing "/"
    int fType;     ///< a TDriveType
    bool operator==(const TDriveEntry &) const = default;
};

/// The drives of a mounts table in /proc/self/mounts form, sorted by mount
/// point; pseudo and unknown file systems are left out. `mIsRemovable` tells
/// whether a device ("/dev/sdb1") is removable; null means none is.
QList<TDriveEntry> ListDrivesFromMounts(const QString &mMountsText,
                                        const std::function<bool(const QString &)> &mIsRemovable = nullptr);
/// The drives of this machine (from /proc/self/mounts and /sys/block).
QList<TDriveEntry> ListDrives();
/// Every mount point of this machine, with a trailing "/".
QSet<QString> MountPoints();

/// One search for a file name below a folder. Not reentrant: one search at a time.
class TFileSearch {
public:
    /// Called with each folder as it is entered and between entries; return
    /// false to cancel (the window processes its events here).
    std::function<bool(const QString &mFolder)> OnProgress;
    /// Folders (with a trailing "/") that the walk does not enter.
    QSet<QString> Skip;

    /// Full path of the first entry named `mPattern` (wildcards allowed) in or
    /// below `mFolder`; "" when none, or when cancelled first.
    QString SearchFiles(const QString &mFolder, const QString &mPattern);
    bool Cancelled() const { return fCancelled; }

private:
    void SearchFolder(const QString &mFolder);
    bool Continue(const QString &mFolder);

    QString fPattern;
    bool fFound = false;
    bool fCancelled = false;
    QStringList fResults;
};
