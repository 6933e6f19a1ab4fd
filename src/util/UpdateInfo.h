#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

#include <array>
#include <optional>

// The update information file "Update.xml" and its detached signature
// "Update.xml.sig", as the publisher puts them on the update server:
//
//   <?xml version="1.0" encoding="UTF-8"?>
//   <update application="Inkvale" version="0.2.0.0">
//     <notes>What changed, in a few words.</notes>
//     <file path="inkvale" size="123456" sha256="(64 hex digits)"/>
//   </update>
//
// Every file to replace is named by its path relative to the program folder
// ("/" between folders), with its size in bytes and its SHA-256. The
// signature (Ed25519, Base64 on one line) covers the file's bytes exactly as
// served; it is checked before the file is read at all.

inline const QString cUpdateInfoFileName = QStringLiteral("Update.xml");
inline const QString cUpdateSignatureFileName = QStringLiteral("Update.xml.sig");
inline const QString cUpdateApplicationName = QStringLiteral("Inkvale");

/// Largest information file read: a list of files needs far less, and a
/// server sending more is not one of ours.
inline constexpr qint64 cMaxUpdateInfoSize = 1024 * 1024;
/// Largest signature file read.
inline constexpr qint64 cMaxUpdateSignatureSize = 1024;
/// Largest single file an update may bring.
inline constexpr qint64 cMaxUpdateFileSize = qint64(2) * 1024 * 1024 * 1024;
/// Most files one update may replace.
inline constexpr int cMaxUpdateFiles = 10000;
/// Longest path of a file to replace, in characters.
inline constexpr int cMaxUpdatePathLength = 1024;

/// The four parts of a version "major.minor.release.build", each 0 to 65535.
using TUpdateVersion = std::array<int, 4>;

/// "%d.%d.%d.%d" of `mText`; nullopt unless it is four such numbers.
std::optional<TUpdateVersion> ParseUpdateVersion(const QString &mText);
QString UpdateVersionText(const TUpdateVersion &mVersion);

/// One file an update replaces or adds.
struct TUpdateFile {
    QString fPath;      ///< relative to the program folder, "/" between folders
    qint64 fSize = 0;   ///< bytes
    QByteArray fSha256; ///< the 32-byte digest
};

/// What an information file says.
struct TUpdateInfo {
    TUpdateVersion fVersion{};
    QString fNotes;
    QList<TUpdateFile> fFiles;
};

/// Why `mPath` cannot name a file of an update, or the empty text when it
/// can: it must be relative, below the program folder ("..", "." and empty
/// parts are refused), without control characters or "\", and outside the
/// updater's own folders and log ("Updates", "Backup", "Updater.txt").
QString UpdatePathProblem(const QString &mPath);

/// Reads an information file. Raises EInkvale saying what is wrong with it
/// (a file larger than cMaxUpdateInfoSize, no well-formed XML, a document
/// type declaration, another application, a bad version, size, digest or
/// path, two files at one path). Reads no signature: see ReadSignedUpdateInfo.
TUpdateInfo ParseUpdateInfo(const QByteArray &mXml);

/// Checks the signature file's text `mSignatureFile` over the bytes `mXml`
/// with the public key `mPublicKeyPem` first, and only then reads the
/// information file. Raises EInkvale when the signature is missing, damaged or
/// made by another key, or when the file itself is refused.
TUpdateInfo ReadSignedUpdateInfo(const QByteArray &mXml, const QByteArray &mSignatureFile,
                                 const QByteArray &mPublicKeyPem);

/// The information file's text for `mInfo`.
QByteArray WriteUpdateInfo(const TUpdateInfo &mInfo);
