#pragma once

// Files of a folder in the order they were written: oldest first, files of
// the same time in the order the file system lists them. Document loading
// uses it to take the page images a renderer wrote one by one.
//
// Each list line is "group-time-position=name": the group key ("zzzzzzzzzz",
// or the file's extension when grouping is asked and the marker character
// occurs in the name), the last-write time in UTC truncated to two seconds as
// "yyyy-MM-dd-hh-mm-ss-000", the six-digit listing position (every matching
// entry counts, folders too), and the file name. The list is kept sorted
// ignoring the case of ASCII letters, which orders it by group, time and
// position. UTC keeps the order right across a daylight-saving change.

#include <QChar>
#include <QString>
#include <QStringList>

/// The code returned when no file matches (as ENOENT).
inline constexpr int kNoFilesFound = 2;

/// Fills `mList` (emptied first) with the files matching `mPattern`, a folder
/// and a file pattern with "*" and "?" (letters matched ignoring case; "*.*"
/// matches every name). `mExtChar` is QChar() when no grouping is wanted.
/// Returns 0, or an errno code when the folder cannot be listed, or
/// `kNoFilesFound` when no file matches; the list is then empty.
int GetFilesByDate(const QString &mPattern, QStringList &mList, QChar mExtChar = QChar());

/// The file name of one list line: the text after its first "=".
QString DatedListFileName(const QString &mLine);

/// The names of the files matching `mPattern`, oldest first (empty when none).
QStringList GetFileNamesByDate(const QString &mPattern);
