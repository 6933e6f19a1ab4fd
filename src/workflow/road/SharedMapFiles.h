#pragma once

// The history and answers files of a map are shared by every desk that uses
// the map folder. A desk updates one under an advisory lock (flock) held on
// a lock file beside it ("<file>.lock"), which is never renamed or deleted:
// the file itself is replaced by a rename, so a lock on it would guard the
// file that was just replaced. Under the lock the file is read again, this
// desk's entries are merged in and the result is written atomically.

#include "model/NameValueList.h"

#include <QString>

/// The lock file that guards `mSharedFile`: its name with ".lock" added.
QString SharedFileLockName(const QString &mSharedFile);

/// An exclusive advisory lock on the lock file of a shared file, held from
/// construction until destruction; waits while another desk or process
/// holds it. The lock file is made when missing and never removed. Throws
/// EInkvale naming the lock file when it can neither be made nor opened.
class TSharedFileLock {
public:
    explicit TSharedFileLock(const QString &mSharedFile);
    ~TSharedFileLock();
    TSharedFileLock(const TSharedFileLock &) = delete;
    TSharedFileLock &operator=(const TSharedFileLock &) = delete;

private:
    int fFd = -1;
};

/// Updates the history file `mHistoryFile` with this desk's entries
/// `mEntries` (one line per field; a field's entries joined by the line-break
/// marker). Under the lock the file is read again; for every field in
/// `mEntries` the result is this desk's entries, then those of the file this
/// desk does not hold, except the ones in `mBaseline` (the history as this
/// desk loaded it: an entry that was there and is gone from `mEntries` was
/// removed here on purpose; a field of the baseline missing from `mEntries`
/// lost all its entries here). Fields only in the file stay as they are. An
/// empty baseline keeps every entry of the file. The merged history is
/// written atomically and returned. Throws EInkvale naming the file when it
/// cannot be read or written; the file is then unchanged.
TNameValueList MergeHistoryFile(const QString &mHistoryFile, const TNameValueList &mEntries,
                                const TNameValueList &mBaseline = TNameValueList());

/// Writes the answers `mAnswers` to `mAnswersFile` under its lock,
/// atomically, replacing what the file held: saving answers keeps exactly
/// the answers saved, and two desks saving at once each write a whole file.
void SaveAnswersFile(const QString &mAnswersFile, const TNameValueList &mAnswers);
