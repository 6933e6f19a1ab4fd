#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

/// Writes one file that holds user work so that the target is only ever the
/// old file or the new one complete, whatever happens meanwhile (a full disk,
/// a crash, the process killed).
///
/// The bytes go into an unnamed temporary file in the target's folder
/// (O_TMPFILE) where the file system allows it, else into a file of a name of
/// our own opened once with exclusive creation. Every write is checked;
/// `Commit` syncs the data, puts the file in place relative to the folder's
/// descriptor (link, or rename over the old file) and syncs the folder. An
/// object destroyed without `Commit` leaves nothing behind. A named temporary
/// file left by a killed process is removed by the next writer into that
/// folder.
///
/// A target that is a symbolic link is written where the link points, as
/// editors do. The new file keeps the permissions of the file it replaces.
/// Failures raise EInkvale naming the target; a full disk says so.
class TAtomicFileWriter {
public:
    explicit TAtomicFileWriter(const QString &mTarget);
    ~TAtomicFileWriter();
    TAtomicFileWriter(const TAtomicFileWriter &) = delete;
    TAtomicFileWriter &operator=(const TAtomicFileWriter &) = delete;

    /// Appends bytes at the current end.
    void Write(const char *mData, qint64 mSize);
    void Write(const QByteArray &mData) { Write(mData.constData(), mData.size()); }
    /// Writes bytes at `mOffset` without moving the end (for writers that seek back).
    void WriteAt(qint64 mOffset, const char *mData, qint64 mSize);
    /// Reads back bytes already written; the count read.
    qint64 ReadAt(qint64 mOffset, char *mData, qint64 mSize) const;
    /// Bytes written so far (the highest offset reached).
    qint64 Size() const { return fSize; }
    /// The bytes written so far, to read without copying them (mapped; read
    /// back on a file system that cannot map). Valid until the next write,
    /// `Commit` or the writer's end.
    QByteArrayView Written();
    /// Puts the complete file in place of the target.
    void Commit();
    /// Puts the complete file in the target's folder under `mName` (a name
    /// without folder) only when no file of that name is there: false, with
    /// the file kept for another name, when one is. Nothing is ever replaced,
    /// so two writers choosing the same name both keep their work.
    bool CommitNew(const QString &mName);

    const QString &Target() const { return fTarget; }
    /// Raises the error for `mErrno` as a failure to write the target.
    [[noreturn]] void Fail(int mErrno) const;

private:
    void Discard();
    void Finish();
    void ReleaseWritten();
    QString fTarget;      // as given, for messages
    QByteArray fDirPath;  // the folder the file goes into
    QByteArray fName;     // the file's name in it
    QByteArray fTempName; // the named temporary file, when O_TMPFILE was not available
    int fDirFd = -1;
    int fFd = -1;
    qint64 fSize = 0;
    bool fCommitted = false;
    void *fMapped = nullptr; // Written's mapping
    qint64 fMappedSize = 0;
    QByteArray fReadBack; // Written's bytes where nothing could be mapped
};

/// The text of a write failure with `mErrno` for the user: "the disk is full"
/// for a full disk or quota, the system's text otherwise.
QString WriteErrorText(int mErrno);

/// Writes a scratch file of our own (no user work: written in place, not
/// synced) and checks every write and the close; empty when done, else the
/// reason for the user ("the disk is full").
QString WriteScratchFile(const QString &mFileName, const QByteArray &mData);

/// Writes `mData` as the whole of `mFileName` through a TAtomicFileWriter.
/// Raises EInkvale on failure.
void SaveWholeFile(const QString &mFileName, const QByteArray &mData);

/// Creates a file of a temporary name of our own in the folder `mDirFd`
/// (exclusive creation, never through a link) and returns its descriptor,
/// with the name in `mName`; -1 with errno set when that fails. Such a file
/// left by a killed process is removed by `RemoveStaleTempFiles`.
int CreateNamedTempFile(int mDirFd, QByteArray &mName);

/// Removes from the folder `mDirFd` the named temporary files of our writers
/// whose process is gone.
void RemoveStaleTempFiles(int mDirFd);

/// A fresh name of the kind `CreateNamedTempFile` makes (not created).
QByteArray NewTempFileName();
