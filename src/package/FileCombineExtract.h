#pragma once

// The combined package: several files in one (the to-sign and incomplete
// ".stif" packages carry a document, its map and its answers).
//
// Layout, integers little-endian: the magic text in the fixed code page
// (default "K@E!M&O", no terminator); the header length h as a signed 32-bit
// number; h bytes of header text, one "name=size" line per member joined by
// CR LF; then the members' bytes in header order. No compression, no checksum.

#include "util/FileUtils.h"

#include <QString>
#include <QStringList>

/// The magic text used when none is given.
inline const char *const kDefaultPackageMagic = "K@E!M&O";

/// Writes the package `mFileName`. Each entry of `mFiles` is a path, or
/// "path=stored name"; only the file-name part (after the last "/", "\" or
/// ":") of the stored name is kept. The package is written to a temporary
/// file beside the target and renamed into place, so a failure never leaves a
/// half-written package. Raises "Some files are missing!" when a member file
/// does not exist; raises a message naming the character when a stored name
/// holds one the code page cannot hold (callers that make names from file
/// names pass a CodePageStandIn). False, with no package written, when a member cannot be
/// read, its stored name could not be read back (empty, "." or "..", holding
/// "=" or a control character), a member is 2 GiB or larger, the magic is
/// longer than 1024 bytes, or the package cannot be written; the reason for
/// the user (a member that cannot be read, a full disk) then in `mReason`,
/// for callers to put beneath their own message.
bool CombineFiles(const QString &mFileName, const QStringList &mFiles, const QString &mMagic = QString(),
                  QString *mReason = nullptr);

/// Writes the package of `CombineFiles` but never over a file: as
/// `mFileName` when no file has that name, else as the first free
/// "name_1.ext", "name_2.ext", ... in its folder. Until it has its name the
/// package has none a folder listing shows. The path written, or the empty
/// text with the reason in `mReason` as `CombineFiles` fails.
QString CombineFilesAsNew(const QString &mFileName, const QStringList &mFiles, const QString &mMagic = QString(),
                          QString *mReason = nullptr);

/// Unpacks the package `mFileName` into `mDestFolder` (created when missing;
/// members replace files of the same name). `mFiles`, when given, is cleared
/// and receives the full path of every member written, in header order. The
/// magic is compared ignoring the case of ASCII letters.
///
/// The whole header is checked before any member is written. Raises "This is
/// not a valid file!" and writes nothing when the magic does not match, the
/// header or a member is shorter than stated, a length is negative or absurd,
/// or a member name is not a plain file name (empty, ".", "..", holding a
/// folder part with "/" or "\", a drive ":" or a control character). Refuses,
/// writing nothing, more members or bytes than TExtraction allows. Members are
/// written under temporary names and put in place together when all are
/// complete: raises "Cannot create file ..." when a member cannot be written,
/// leaving every file of the folder as it was. False when the package cannot
/// be opened for reading or is a folder; "This is not a valid file!" for
/// anything else that is no plain file (a FIFO, a device), found on the
/// opened file without waiting on it. A name holding bytes kept by
/// FileNameFromNative is opened by them. `mIdentity`, when given, receives
/// the identity of the file read; `mSha256` the SHA-256 of its bytes.
bool ExtractFiles(const QString &mFileName, const QString &mDestFolder, QStringList *mFiles = nullptr,
                  const QString &mMagic = QString(), TFileIdentity *mIdentity = nullptr, QByteArray *mSha256 = nullptr);
