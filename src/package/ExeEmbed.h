#pragma once

// Files appended to a copy of an executable, so that one program file can
// deliver a document and its map to a signer.
//
// Layout after the unchanged program bytes, integers little-endian signed
// 32-bit: the members' bytes (raw, or each a zlib stream); the directory, one
// "index=stored path,stored size" line per member joined by CR LF; its length
// L; X = sum of stored sizes + L + 4; the marker "$^QV~$"; then any trailing
// bytes added later (a signature block), found by searching the marker
// backwards from the end within a window.

#include <QString>
#include <QStringList>

/// Members larger than this after inflating are refused (bytes).
inline constexpr qint64 kMaxInflatedMemberSize = qint64(1) << 30;

/// Writes `mExeName` as a copy of `mSourceExe` (the running program when
/// empty) followed by the files of `mFiles`, each compressed to a zlib stream
/// when `mCompress`. A path is stored trimmed, without a leading drive
/// ("C:\"). The file is written beside the target and renamed into place, and
/// gets the source's permissions. False when the source does not exist or the
/// target's folder cannot be written to; raises EInkvale naming the file when
/// a member cannot be read, its path holds "," or a line break, the data
/// exceeds the 2 GiB the format can address, or writing fails (a full disk).
bool EmbedFiles(const QStringList &mFiles, const QString &mExeName, bool mCompress,
                const QString &mSourceExe = QString());

/// True when the marker lies within the last `mSearchSize` bytes of
/// `mExeName` (the running program when empty).
bool HasEmbeddedFiles(int mSearchSize, const QString &mExeName = QString());

/// Unpacks the members at directory positions `mFirst` to `mLast` into
/// `mDestFolder` (created when missing) and returns the path of every file
/// written, joined by CR LF. With `mKeepFolders` each member goes below the
/// folder part of its stored path (a leading "/" or drive counts as relative
/// to `mDestFolder`); otherwise only the file-name part is used. With
/// `mDecompress` members are inflated, each to at most `mMaxMemberSize` bytes.
///
/// The empty text when there is no marker within `mSearchSize` bytes of the
/// end, or when `mFirst` is negative. Raises "The embedded data of ... is
/// damaged." when the directory's numbers do not fit the file. Raises "This
/// is not a valid file!", writing nothing, when a stored path would leave
/// `mDestFolder` ("..") or has no usable file name. Refuses, writing nothing,
/// more members or bytes than TExtraction allows (deflated members are
/// measured by inflating them once first, so damaged data is found before
/// anything is written). Members are put in place together when all are
/// written (TExtraction): on any failure the folder is left as it was.
QString ExtractEmbeddedFiles(int mFirst, int mLast, const QString &mDestFolder, bool mKeepFolders, bool mDecompress,
                             int mSearchSize, const QString &mExeName = QString(),
                             qint64 mMaxMemberSize = kMaxInflatedMemberSize);
