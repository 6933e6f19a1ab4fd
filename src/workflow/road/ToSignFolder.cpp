#include "workflow/road/ToSignFolder.h"

#include "util/FileUtils.h"
#include "util/StringUtils.h"
#include "workflow/road/PackageFiles.h"

#include <QDir>

QStringList ListDocumentsToSign(const QString &mFolder) {
    if (!FolderExists(mFolder))
        return {};
    // Name filters without QDir::CaseSensitive match ignoring case.
    return QDir(mFolder).entryList({QStringLiteral("*") + kPackageExt}, QDir::Files | QDir::Hidden, QDir::Unsorted);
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
    QStringList entries = ListDocumentsToSign(fFolder);
    if (entries == fEntries)
        return;
    fEntries = std::move(entries);
    Q_EMIT EntriesChanged();
}
