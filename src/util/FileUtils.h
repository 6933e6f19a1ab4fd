#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

// File-system helpers. None of them raises: missing files and folders give
// neutral results (0, the empty text, true or false) as each one documents.

/// True when the path exists and is a folder (a link to a folder counts).
bool FolderExists(const QString &mPath);

/// True when the path exists and is not a folder.
bool FileExists(const QString &mPath);

/// True when both names lead to one existing file (links followed).
bool SameFile(const QString &mA, const QString &mB);

/// The system folder for temporary files ($TMPDIR or /tmp) with a trailing "/".
QString GetTempFolder();

/// Creates a new empty file, readable and writable by its owner only, with a
/// unique name made from `mPrefix` in `mFolder` (the current folder when
/// empty) and returns its full path; the empty text when that fails.
QString CreateTempFileName(const QString &mFolder, const QString &mPrefix);

/// Creates a new folder, accessible by its owner only, with a unique name made
/// from `mPrefix` below `mParent` and returns its path with a trailing "/";
/// the empty text when that fails.
QString CreateTempFolder(const QString &mParent, const QString &mPrefix);

/// A path `mParent/mName`, or `mParent/mName<random number>`, naming no
/// existing folder. The folder is not created.
QString UniqueFolderName(const QString &mParent, const QString &mName);

/// `mFileName` when no file of that name exists; otherwise the first free name
/// of the row folder/name + `mSeparator` + number + extension, counting from
/// `mStart`.
QString UniqueFileName(const QString &mFileName, const QString &mSeparator, int mStart);

/// The first argument after the program name that equals `mSwitch`
/// (`mExact`) or begins with it, ignoring case; the empty text when none does.
QString FindParam(const QString &mSwitch, bool mExact);
QString FindParam(const QStringList &mArguments, const QString &mSwitch, bool mExact);

/// Size of the file in bytes; 0 when it cannot be opened for reading.
qint64 FileSizeOf(const QString &mFileName);

/// "major.minor.release.build" of the running program when `mFileName` names
/// it (the version is compiled in); the empty text for any other file.
QString GetFileVersionText(const QString &mFileName);

/// Deletes the folder tree `mFolder`. With `mOnlyTemp` nothing is touched
/// unless the path contains "TEMP" (any case); sub-folders are only ever
/// deleted under that rule. Symbolic links are removed as links and never
/// followed. True when the folder itself was removed, or could not be listed.
bool DeleteFolder(const QString &mFolder, bool mOnlyTemp);

/// Reads a whole file; false when it cannot be read.
bool ReadWholeFile(const QString &mFileName, QByteArray &mData);

/// Writes a whole file through TAtomicFileWriter, so a failure never leaves a
/// half-written file where a good one was; false when it fails, with the
/// writer's reason for the user in `mReason` (a full disk says so), which
/// callers put beneath their own message (SaveWholeFile raises it instead).
bool WriteWholeFile(const QString &mFileName, const QByteArray &mData, QString *mReason = nullptr);
