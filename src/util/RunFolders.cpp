/*
 * Reads the temporary folder once with readdir and lists each entry named as the prefix, a decimal
 * process id and a dash, when it is a directory owned by the effective user and its process has
 * ended.
 */
#include "util/RunFolders.h"

#include "util/FileUtils.h"

#include <QFile>

#include <cerrno>
#include <csignal>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

QStringList FoldersOfEndedRuns(const QString &mPrefix) {
    const QString temp = GetTempFolder();
    DIR *dir = opendir(QFile::encodeName(temp).constData());
    if (!dir)
        return {};
    const uid_t self = geteuid();
    QStringList ended;
    while (dirent *entry = readdir(dir)) {
        const QString name = QFile::decodeName(entry->d_name);
        if (!name.startsWith(mPrefix))
            continue;
        const QString rest = name.mid(mPrefix.size());
        const qsizetype dash = rest.indexOf(u'-');
        bool ok = false;
        // At least one character must come before the dash; for a name such as "-x" or "abc-",
        // `ok` stays false or the number fails, so the entry is skipped.
        const long pid = dash > 0 ? rest.left(dash).toLong(&ok) : 0;
        if (!ok || pid <= 0 || pid == long(getpid()))
            continue;
        struct stat st {};
        if (fstatat(dirfd(dir), entry->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISDIR(st.st_mode) ||
            st.st_uid != self)
            continue;
        // Signal 0 only probes the id; EPERM means some process still holds it, so only ESRCH
        // counts as ended.
        if (kill(pid_t(pid), 0) != 0 && errno == ESRCH)
            ended << temp + name;
    }
    closedir(dir);
    return ended;
}
