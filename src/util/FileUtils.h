#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

// File-system helpers. None of them raises: missing files and folders give
// neutral results (0, the empty text, true or false) as each one documents.

/// True when the path exists and is a folder (a link to a folder counts).
bool FolderExists(const QString &mPath);

/// True when the path exists and is not a folder (a name holding bytes
/// kept by FileNameFromNative is looked up by them).
bool FileExists(const QString &mPath);

/// True when both names lead to one existing file (links followed).
bool SameFile(const QString &mA, const QString &mB);

/// What makes a file the one that was opened: its device and inode, and its
/// size and modification time (a file copied over in place keeps its inode).
struct TFileIdentity {
    quint64 fDevice = 0;
    quint64 fInode = 0;
    qint64 fSize = -1; ///< -1: no file
    qint64 fModifiedNs = 0;
    bool IsNull() const { return fSize < 0; }
    bool operator==(const TFileIdentity &) const = default;
    /// As one line of text ("device inode size modified"), and back; a text
    /// that is no identity reads as the null one.
    QString ToText() const;
    static TFileIdentity FromText(const QString &mText);
};
/// The identity of the file open as `mFd`; null when it cannot be read.
TFileIdentity FileIdentityOf(int mFd);
/// The identity of the file `mPath` names (links followed); null when there
/// is none or it is a folder.
TFileIdentity FileIdentityOf(const QString &mPath);

/// A file name as the system hands it over, as text. A name that is not
/// UTF-8 (copied from an old share in another code page) keeps each byte
/// that is not part of a UTF-8 character as a character of its own from a
/// range no text holds (U+DC80 to U+DCFF), so NativeFileName gives back
/// the very bytes and the file can be opened by them.
QString FileNameFromNative(const QByteArray &mBytes);
/// The bytes of a file name: UTF-8, and the bytes FileNameFromNative kept.
QByteArray NativeFileName(const QString &mName);
/// True when `mName` holds bytes kept by FileNameFromNative.
bool HasNativeBytes(const QString &mName);
/// A file name fit to be shown: each byte kept by FileNameFromNative is
/// read in the fixed code page (Windows-1252), as the old share meant it.
QString ReadableFileName(const QString &mName);
/// The program's arguments as QCoreApplication gives them, but with an
/// argument that is not UTF-8 read by FileNameFromNative from the process's
/// own command line, so a file named by it can be opened.
QStringList ProgramArguments();

/// The most bytes of one name in a folder.
inline constexpr int cMaxFileNameBytes = 255;
/// `mBase` followed by `mTail`, with `mBase` cut (never within a character)
/// so that the whole takes at most `mMaxBytes` bytes as a file name;
/// `mTail` (an extension, a marker) is kept whole.
QString ShortenedFileName(const QString &mBase, const QString &mTail, int mMaxBytes = cMaxFileNameBytes);

/// The system folder for temporary files ($TMPDIR or /tmp) with a trailing "/".
QString GetTempFolder();

/// True when `mFolder` (links followed) lies in a folder the system's package
/// manager owns (/usr but not /usr/local, /bin, /lib, /snap ...): a program
/// there is installed and updated by the package manager, even when this
/// user (root) could write there.
bool IsPackageManagedFolder(const QString &mFolder);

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
