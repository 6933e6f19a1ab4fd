#pragma once

// Pieces shared by the two readers of this folder (combined packages and
// executable-embedded data): the rule for names taken from a file, and
// writing one member file into the destination folder.

#include <QByteArray>
#include <QFile>
#include <QString>
#include <QStringList>

#include <vector>

/// The text every reader raises for a damaged or hostile file.
inline const char *const kNotValidFileText = "This is not a valid file!";

/// True when `mName`, read from a file, is usable as a plain file name inside
/// the destination folder: not empty, not "." or "..", no "/" or "\", no
/// control character. With `mRefuseColon` a ":" is refused too (a drive on
/// the machines that write these files).
bool IsPlainMemberName(const QString &mName, bool mRefuseColon);

/// Reads a little-endian signed 32-bit number from the first four bytes.
qint32 ReadInt32LE(const char *mBytes);
/// Appends `mValue` as four little-endian bytes.
void AppendInt32LE(QByteArray &mTo, qint32 mValue);

/// Parses a decimal size without sign (surrounding blanks allowed); -1 when
/// the text is no such number or exceeds 2^31 - 1.
qint64 ParseMemberSize(const QString &mText);

/// Splits 8-bit header text into lines at CR LF, CR or LF.
QList<QByteArray> SplitHeaderLines(const QByteArray &mText);

/// The most members one extraction writes: far more than any package holds.
inline constexpr qint64 kMaxExtractedMembers = 10000;
/// The most bytes one extraction writes, whatever the free space.
inline constexpr qint64 kMaxExtractedBytes = qint64(2) << 30;

/// The members of one extraction, written into a destination folder so that
/// nothing lands outside it and a failure leaves the folder as it was.
///
/// Each member is written into an unnamed file of its folder (O_TMPFILE) where
/// the file system allows and the members are few, else under a temporary
/// name of our own, created exclusively and never through a link (a killed
/// extraction's named files go with the next write into that folder);
/// `Commit` puts them all into place (replacing files, and links, of their names) only when every
/// one is complete. Folders below the destination are made one level at a
/// time relative to its descriptor, and a level that is a link is refused.
/// An extraction destroyed without `Commit` removes its temporary files.
/// Failures raise EInkvale naming the file or folder.
class TExtraction {
public:
    /// Opens `mDestFolder` (made with any missing parents when absent).
    explicit TExtraction(const QString &mDestFolder);
    ~TExtraction();
    TExtraction(const TExtraction &) = delete;
    TExtraction &operator=(const TExtraction &) = delete;

    /// Refuses, before anything is written, more than `kMaxExtractedMembers`
    /// members, or more bytes than `kMaxExtractedBytes` or the free space of
    /// the destination. `mSource` names the file being unpacked.
    void CheckTotals(const QString &mSource, qint64 mMembers, qint64 mBytes) const;

    /// Starts the member `mName` in `mFolder` (relative: "" or "a/b/").
    void Begin(const QString &mFolder, const QString &mName);
    void Write(const char *mData, qint64 mSize);
    /// Completes the member begun last.
    void End();
    /// Puts every member in place, in order; returns their full paths.
    QStringList Commit();

private:
    struct TMember {
        int fDirFd = -1; // owned
        int fFd = -1;    // owned while the member is an unnamed file
        QByteArray fTempName;
        QByteArray fName;
        QString fPath;
    };
    int OpenFolder(const QString &mFolder);
    [[noreturn]] void FailMember(int mErrno) const;
    QString fDest; // with a trailing "/"
    int fDestFd = -1;
    int fFd = -1;         // the member being written
    bool fFdKept = false; // it is an unnamed file, closed only at the end
    std::vector<TMember> fMembers;
};
