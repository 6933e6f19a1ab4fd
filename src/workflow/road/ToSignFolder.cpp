#include "workflow/road/ToSignFolder.h"

#include "util/FileUtils.h"
#include "util/StringUtils.h"
#include "workflow/road/PackageFiles.h"

#include <QDir>

#include <algorithm>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

QStringList ListDocumentsToSign(const QString &mFolder) {
    if (!FolderExists(mFolder))
        return {};
    // Read here rather than by QDir, which leaves out names that are not UTF-8.
    const QByteArray folder = NativeFileName(IncludeTrailingPathDelimiter(mFolder));
    DIR *dir = opendir(folder.constData());
    if (!dir)
        return {};
    QStringList names;
    while (dirent *entry = readdir(dir)) {
        const QString name = FileNameFromNative(entry->d_name);
        if (!name.endsWith(kPackageExt, Qt::CaseInsensitive))
            continue;
        // Files only (a link to one counts), as QDir::Files lists them.
        struct stat st {};
        if (fstatat(dirfd(dir), entry->d_name, &st, 0) == 0 && S_ISREG(st.st_mode))
            names << name;
    }
    closedir(dir);
    return names;
}

TToSignFolderMonitor::TToSignFolderMonitor(QObject *mParent) : QObject(mParent) {
    fPoll.setInterval(kPollInterval);
    connect(&fWatcher, &QFileSystemWatcher::directoryChanged, this, &TToSignFolderMonitor::Refresh);
    connect(&fPoll, &QTimer::timeout, this, &TToSignFolderMonitor::Refresh);
}

void TToSignFolderMonitor::SetFolder(const QString &mFolder) {
    if (!fWatcher.directories().isEmpty())
        fWatcher.removePaths(fWatcher.directories());
    fFolder = mFolder;
    Refresh();
}

void TToSignFolderMonitor::Watch() {
    // A folder deleted and made again drops out of the watch; take it up again.
    if (fWatcher.directories().isEmpty() && FolderExists(fFolder))
        fWatcher.addPath(fFolder);
    if (Watching())
        fPoll.stop();
    else if (!fPoll.isActive() && !Trim(fFolder).isEmpty())
        fPoll.start();
}

void TToSignFolderMonitor::Refresh() {
    Watch();
    const QStringList notes = FinishInterruptedSignings(fFolder);
    if (!notes.isEmpty()) {
        fNotes << notes;
        Q_EMIT Noted();
    }
    QStringList entries = ListDocumentsToSign(fFolder);
    QList<TToSignEntry> stamped = ToSignEntries(fFolder, entries);
    const auto same = [](const TToSignEntry &a, const TToSignEntry &b) {
        return a.fName == b.fName && a.fPrepared == b.fPrepared && a.fSize == b.fSize;
    };
    if (entries == fEntries && std::equal(stamped.begin(), stamped.end(), fStamped.begin(), fStamped.end(), same))
        return;
    fEntries = std::move(entries);
    fStamped = std::move(stamped);
    Q_EMIT EntriesChanged();
}
