#pragma once

// The file rules of to-sign and incomplete packages, apart from any window:
// which map belongs to a document, the names the members of a package are
// stored under, the temporary folders a package is packed in and opened into,
// moving a finished package into its backup folder, and what the command line
// and the program file itself ask to open at start.

#include "util/FileUtils.h"

#include <QString>
#include <QStringList>

class IUserInteraction;

/// The marker in a document member's name that says the field values are not
/// drawn into the pages (overlay mode).
inline const QString kOverlayMarker = QStringLiteral("~^~^OVERLAY");

/// The extension of to-sign and incomplete packages, with its dot.
inline const QString kPackageExt = QStringLiteral(".stif");

/// The map in `mMapFolder` (files "*.smp" directly in it, in the order the
/// file system lists them) whose name without extension, ignoring case, is
/// not empty and starts the name of `mFileName` without folder and
/// extension. Its full path, or the empty text when none matches.
QString FindMatchingMapFile(const QString &mFileName, const QString &mMapFolder);

/// A file name (without folder) that can be stored in a package and written
/// on any system: every character the package code page cannot hold is
/// replaced as `CodePageStandIn` does (its letter without the accent, else
/// "_"); the
/// characters no file system takes ("\ / : * ? " < > |" and control
/// characters) become "_"; a device name such as "CON" gets a "_". A name
/// that needs none of this comes back unchanged.
QString StandInFileName(const QString &mName);

/// The name the document of a package is stored under: the name of
/// `mImageName` without folder and extension, then in overlay mode the
/// overlay marker unless the name holds it already, then ".tif"; made a
/// stand-in (`StandInFileName`) where the name needs it, and shortened
/// before the marker where it would be too long for a file name.
QString DocumentMemberName(const QString &mImageName, bool mDirectMode);

/// The member files of a package being packed in the temporary folder
/// `mTempDir`, and the entries for `CombineFiles` in package order: answers,
/// document, map, then the attached files.
struct TPackageMembers {
    QString fAnswersPath;
    QString fDocumentPath;
    QString fMapPath;
    QStringList fEntries;
};
TPackageMembers PackageMembers(const QString &mTempDir, const QString &mImageName, const QString &mMapFileName,
                               bool mDirectMode, const QStringList &mAttachedFiles);

/// The members found in an unpacked package: the first ".tif", ".smp" and
/// ".ans" (extensions ignoring case) of `mFiles`, in order; empty when absent.
struct TOpenedMembers {
    QString fDocument;
    QString fMap;
    QString fAnswers;
};
TOpenedMembers FindPackageMembers(const QStringList &mFiles);

/// Makes a new temporary folder for packing or opening a package: unique, in
/// the system's temporary folder, accessible by its owner only, named "NQX"
/// with the process id. Its path with a trailing "/". Throws "Sorry, cannot
/// create temp file." when it cannot be made.
QString CreatePackageTempFolder();

/// Removes the package folders of `CreatePackageTempFolder` (a document,
/// its map and answers: personal data) that runs killed before they could
/// remove them left in the temporary folder: ours, of a process that no
/// longer runs. Called at start.
void RemoveStalePackageFolders();

/// Deletes a temporary folder made by `CreatePackageTempFolder` with
/// everything in it (links are removed, never followed) and empties the name.
/// Names of 10 characters or fewer, and names that are no folder, are only
/// emptied.
void ClearTempFolder(QString &mTempDir);

/// Renames `mFrom` to `mTo` (native names) only when `mTo` does not exist,
/// also on a file system without RENAME_NOREPLACE (a hard link, then the old
/// name removed). False with errno set otherwise.
bool RenameNoReplace(const QByteArray &mFrom, const QByteArray &mTo);

/// Moves the finished package `mFileName` into the "backup" folder beside it,
/// under its own name, or numbered ("Lease_0.stif", "Lease_1.stif", ...) when
/// that name is taken. The backup folder is not created. Within one file
/// system the package is renamed; across file systems it is copied and synced
/// under a temporary name, renamed into place, and only then removed. On any
/// failure the package stays where it was, nothing is left in the backup
/// folder, and the warning "Cannot save to file backup." is shown. An empty
/// name has nothing to move. With `mIdentity` (the package as it was opened)
/// the package is moved only while it is still that file: one put in its
/// place meanwhile (by another desk, or a copy) stays where it is, and the
/// warning says so. The path the package was moved to, or the empty text.
QString BackupFile(const QString &mFileName, IUserInteraction &mUi, const TFileIdentity &mIdentity = {});

/// Records, beside the package `mPackage` (as it was opened: `mIdentity`),
/// that its signed document is about to be written to `mSignedFile`, until
/// the package has gone to backup. A run killed in between leaves the
/// record, and the next listing of the package's folder finishes the move
/// (FinishInterruptedSignings), so a signed package is never signed again.
/// Made before the signed file is written; removed when destroyed.
class TSigningRecord {
public:
    TSigningRecord(const QString &mPackage, const TFileIdentity &mIdentity, const QString &mSignedFile);
    ~TSigningRecord();
    TSigningRecord(const TSigningRecord &) = delete;
    TSigningRecord &operator=(const TSigningRecord &) = delete;
    /// The name of the record of `mPackage`.
    static QString FileNameFor(const QString &mPackage);

private:
    QString fFileName; // empty when none was written
    int fFd = -1;      // the record, locked
};

/// Finishes, in the to-sign folder `mFolder`, what signings killed between
/// writing the signed document and moving the package left: a package whose
/// record is there and whose signed document was written goes to backup (as
/// BackupFile, only while it is still the package signed); any other record
/// is dropped (its signing never wrote the signed document). One sentence
/// for each package moved or left, to tell the person.
QStringList FinishInterruptedSignings(const QString &mFolder);

/// What the command line asks for at start.
struct TStartupArguments {
    bool fExitAfterSign = false; ///< "-x" anywhere, ignoring case
    /// The first argument, trimmed and made absolute, when it names an
    /// existing file; else empty.
    QString fFileName;
    bool fIsPackage = false; ///< `fFileName` ends in ".stif", ignoring case
};
/// Reads `mArguments` (the program name first, as
/// `QCoreApplication::arguments()` gives them).
TStartupArguments ParseStartupArguments(const QStringList &mArguments);

/// Document and map carried at the end of the program file.
struct TEmbeddedStart {
    QString fTempExeDir; ///< the folder they were unpacked into
    QString fDocument;   ///< the last ".tif" unpacked
    QString fMap;        ///< the last ".smp" unpacked
};
/// The bytes searched for the marker of carried data at the end of the
/// program file.
inline constexpr int kEmbedSearchSize = 20000;
/// True when `mExeName` carries data at its end.
bool HasStartupData(const QString &mExeName);
/// Unpacks the data carried at the end of `mExeName` into a new temporary
/// folder (as `CreatePackageTempFolder`). Throws "Sorry, cannot find file."
/// when no document or no map came out, and EInkvale with the reason when
/// the data is damaged; the folder is then removed again.
TEmbeddedStart UnpackStartupData(const QString &mExeName);
