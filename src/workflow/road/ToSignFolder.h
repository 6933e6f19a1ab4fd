#pragma once

#include "workflow/road/ToSignList.h"

#include <QFileSystemWatcher>
#include <QHash>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QTimer>

/// Names (no folder) of the to-sign packages in `mFolder`: the files directly
/// in it whose name ends in ".stif", ignoring case, in the order the file
/// system lists them. Empty when the folder does not exist. A name that is
/// not UTF-8 is listed as FileNameFromNative reads it (ReadableFileName
/// shows it), so it opens by its own bytes.
QStringList ListDocumentsToSign(const QString &mFolder);

/// True when `mFolder` lies on a file system that does not report changes
/// made by other machines (NFS, SMB/CIFS, FUSE, 9P, ...): it is polled. The
/// environment variable INKVALE_POLL_FOLDERS=1 makes every folder count as
/// one (for trying the polled path on a local folder).
bool NeedsPolling(const QString &mFolder);

/// True when the package `mFile` is whole: its header reads and the file
/// holds every member byte it announces. False for one still being copied.
bool IsWholePackage(const QString &mFile);

/// Keeps the listing of one to-sign folder current. The folder itself is
/// watched (never each file): the system reports that something in it was
/// created, deleted or renamed but not what, so every report lists the folder
/// again and compares it with the last listing; `EntriesChanged` fires only
/// when the names, or the time or size of a package, differ (a package
/// copied in keeps its name while it grows and gets its time). A package still being copied in is listed as soon
/// as its name appears; whoever opens it must expect an incomplete file.
/// While the folder cannot be watched (missing, or the system's watch limit
/// reached) it is listed every `kPollInterval` milliseconds instead, so a
/// folder that appears later is followed too. A folder on a network or FUSE
/// file system is polled every [Desk] PollSeconds instead of watched. A
/// package whose size or time changed since the last look, or that is not
/// whole yet, is listed as arriving; claims of packages are listed too, with
/// their desk. Runs on the thread that owns it.
class TToSignFolderMonitor : public QObject {
    Q_OBJECT
public:
    static constexpr int kPollInterval = 100;

    explicit TToSignFolderMonitor(QObject *mParent = nullptr);

    /// Watches `mFolder` from now on and lists it at once.
    void SetFolder(const QString &mFolder);
    const QString &Folder() const { return fFolder; }
    const QStringList &Entries() const { return fEntries; }
    /// The entries with their time and size as last listed.
    const QList<TToSignEntry> &Stamped() const { return fStamped; }
    /// True while the system reports changes (no polling needed).
    bool Watching() const { return !fWatcher.directories().isEmpty(); }
    /// True when the folder is polled because its file system reports no
    /// changes from other machines (NeedsPolling), every [Desk] PollSeconds.
    bool Polled() const { return fPolled; }
    /// Lists the folder again, after finishing the moves that signings
    /// killed before they could move their package left
    /// (FinishInterruptedSignings); emits `EntriesChanged` when the listing
    /// differs, `Noted` when such a move was finished.
    void Refresh();
    /// What was finished so far, one sentence each.
    const QStringList &Notes() const { return fNotes; }

Q_SIGNALS:
    void EntriesChanged();
    void Noted();

private:
    void Watch();

    QFileSystemWatcher fWatcher;
    QTimer fPoll;
    QString fFolder;
    QStringList fEntries;
    QList<TToSignEntry> fStamped;
    QStringList fNotes;
    bool fPolled = false;
    /// Whole-package checks by name, size and time: a package is read once
    /// per change, not at every look.
    QHash<QString, std::pair<TToSignEntry, bool>> fWhole;
};
