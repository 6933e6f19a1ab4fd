/*
 * Serialises updates to a shared file across desks with an exclusive flock on its ".lock"
 * companion, held by a TSharedFileLock for that object's lifetime. MergeHistoryFile and
 * SaveAnswersFile take that lock before touching the file, so a read and the write after it happen
 * under one lock.
 */
#include "workflow/road/SharedMapFiles.h"

#include "util/FileUtils.h"
#include "util/InkvaleError.h"
#include "wizard/WizObject.h"

#include <QSet>

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

QString SharedFileLockName(const QString &mSharedFile) {
    return mSharedFile + QStringLiteral(".lock");
}

TSharedFileLock::TSharedFileLock(const QString &mSharedFile) {
    const QString name = SharedFileLockName(mSharedFile);
    const QByteArray native = NativeFileName(name);
    // O_NOFOLLOW refuses a lock file that is a symbolic link; O_CLOEXEC keeps the descriptor, and
    // so the lock, out of programs started later.
    fFd = ::open(native.constData(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fFd < 0) // a read-only share still lets the lock be taken on an existing file
        fFd = ::open(native.constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fFd < 0)
        throw EInkvale(QStringLiteral("Cannot open the lock file \"%1\".").arg(ReadableFileName(name)),
                       QString::fromLocal8Bit(strerror(errno)));
    // A wait interrupted by a signal is retried until the lock is taken or fails for another
    // reason.
    int rc;
    do
        rc = flock(fFd, LOCK_EX);
    while (rc != 0 && errno == EINTR);
    if (rc != 0) {
        // errno is kept before close, which may change it.
        const int error = errno;
        ::close(fFd);
        fFd = -1;
        throw EInkvale(QStringLiteral("Cannot lock \"%1\".").arg(ReadableFileName(name)),
                       QString::fromLocal8Bit(strerror(error)));
    }
}

TSharedFileLock::~TSharedFileLock() {
    if (fFd >= 0)
        ::close(fFd); // closing lets the lock go
}

namespace {

QStringList SplitEntries(const QString &mValue) {
    return mValue.isEmpty() ? QStringList() : mValue.split(kWizLineBreakMarker);
}

} // namespace

TNameValueList MergeHistoryFile(const QString &mHistoryFile, const TNameValueList &mEntries,
                                const TNameValueList &mBaseline) {
    // The lock is taken before the read, so no other desk writes between this read and the save;
    // it is let go when the function returns.
    TSharedFileLock lock(mHistoryFile);
    TNameValueList merged;
    if (FileExists(mHistoryFile))
        merged.LoadFromFile(mHistoryFile, TNameValueList::TMarker::Kept);
    // A field of the baseline missing from the entries had all its entries
    // removed here.
    QStringList seen;
    // Example, with a comma for the marker: entries "a,b", baseline "a,c", file "a,c,d". Known is
    // a, b, c, so only d is added, giving "a,b,d"; c, removed here, does not come back.
    for (const QString &line : mEntries.Lines() + mBaseline.Lines()) {
        const QString name = line.section(u'=', 0, 0);
        if (seen.contains(name, Qt::CaseInsensitive))
            continue; // the first line of a name is the one read
        seen << name;
        QStringList entries = SplitEntries(mEntries.Value(name));
        const QStringList before = SplitEntries(mBaseline.Value(name));
        QSet<QString> known(entries.begin(), entries.end());
        known.unite(QSet<QString>(before.begin(), before.end()));
        for (const QString &other : SplitEntries(merged.Value(name)))
            if (!known.contains(other)) {
                entries << other;
                known.insert(other);
            }
        // Only names from the two lists are set; a field found only in the file keeps its line.
        merged.SetValue(name, entries.join(kWizLineBreakMarker));
    }
    merged.SaveToFile(mHistoryFile);
    return merged;
}

void SaveAnswersFile(const QString &mAnswersFile, const TNameValueList &mAnswers) {
    TSharedFileLock lock(mAnswersFile);
    mAnswers.SaveToFile(mAnswersFile);
}
