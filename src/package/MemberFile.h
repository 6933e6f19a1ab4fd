#pragma once

// Pieces shared by the two readers of this folder (combined packages and
// executable-embedded data): the rule for names taken from a file, and
// writing one member file into the destination folder.

#include <QByteArray>
#include <QFile>
#include <QSaveFile>
#include <QString>
#include <QStringList>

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

/// One member file being written. The file appears under its name only at
/// `Commit` (temporary file beside it, renamed into place); a symbolic link of
/// that name is replaced, never followed. Failures raise EInkvale with the
/// platform's text ("Cannot create file ...").
class TMemberFile {
public:
    explicit TMemberFile(const QString &mPath);
    void Write(const char *mData, qint64 mSize);
    void Commit();

private:
    [[noreturn]] void Fail();
    QString fPath;
    QSaveFile fFile;
};

/// Files written by one extraction, removed again when it fails, so a failed
/// call leaves no member behind.
class TWrittenFiles {
public:
    ~TWrittenFiles();
    void Add(const QString &mPath) { fPaths << mPath; }
    const QStringList &Paths() const { return fPaths; }
    /// Keeps the files: the extraction succeeded.
    void Keep() { fKeep = true; }

private:
    QStringList fPaths;
    bool fKeep = false;
};
