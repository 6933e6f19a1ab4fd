/*
 * Lays out and moves package files on disk. It makes member names that stay valid on the file
 * systems packages travel between, and shortens document names to the byte limit. It creates and
 * clears temp folders tagged with the process id. RenameNoReplace underlies every move, and
 * MoveToBackup falls back to copy and unlink across file systems. A TSigningRecord stays locked
 * while a signing runs; FinishInterruptedSignings later finds unlocked records and completes the
 * backup move for packages already signed. It also parses startup arguments and unpacks the
 * document and map embedded in the executable.
 */
#include "workflow/road/PackageFiles.h"

#include "package/ExeEmbed.h"
#include "util/CodePage.h"
#include "util/FileUtils.h"
#include "util/RunFolders.h"
#include "util/InkvaleError.h"
#include "util/StringUtils.h"
#include "workflow/interaction/UserInteraction.h"
#include "workflow/road/Claims.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const QString kMapExt = QStringLiteral(".smp");
const QString kAnswersExt = QStringLiteral(".ans");
const QString kDocumentExt = QStringLiteral(".tif");
const QString kBackupWarning = QStringLiteral("Cannot save to file backup.");
// Shorter names are no temporary folder of ours: never delete them.
constexpr qsizetype kMinTempDirLength = 10;
// Attempts at a free backup name when others take names at the same time.
constexpr int kBackupAttempts = 20;
// Copies move 1 MiB per read and write.
constexpr qint64 kCopyBlock = 1024 * 1024;
// The folder name is this prefix and the process id, which lets a later run tell the folders of
// ended runs.
const QString kPackageFolderPrefix = QStringLiteral("NQX");
const QString kSigningRecordExt = QStringLiteral(".signing");
// A record holds two names and two identities.
constexpr qint64 kMaxSigningRecordBytes = 64 * 1024;

// Characters no file system of the machines packages travel between takes;
// "=" separates name and size in a package header.
bool IsForbiddenInName(char32_t mCode) {
    // C0 controls, DEL and the C1 range 0x80-0x9F.
    if (mCode < 0x20 || (mCode >= 0x7F && mCode < 0xA0))
        return true;
    switch (mCode) {
    case U'\\':
    case U'/':
    case U':':
    case U'*':
    case U'?':
    case U'"':
    case U'<':
    case U'>':
    case U'|':
    case U'=':
        return true;
    default:
        return false;
    }
}

// Reserved device names, ignoring case: CON, PRN, AUX, NUL, and COM or LPT followed by one digit
// 1-9; "COM0" and "COM10" do not match.
bool IsDeviceName(const QString &mBase) {
    static const QStringList kDevices{QStringLiteral("CON"), QStringLiteral("PRN"), QStringLiteral("AUX"),
                                      QStringLiteral("NUL")};
    const QString upper = AsciiUpper(mBase);
    if (kDevices.contains(upper))
        return true;
    return upper.size() == 4 && (upper.startsWith(QStringLiteral("COM")) || upper.startsWith(QStringLiteral("LPT"))) &&
           upper[3] >= u'1' && upper[3] <= u'9';
}

// Replaces the extension, e.g. "dir/form.smp" with ".ans" gives "dir/form.ans".
QString ChangeFileExt(const QString &mFileName, const QString &mExt) {
    return ExtractFilePath(mFileName) + ExtractFileNameNoExt(mFileName) + mExt;
}

// Copies `mFrom` into a new file in the folder of `mTo`, syncs it and renames
// it to `mTo` without replacing anything. True when the copy is in place.
// With `mIdentity`, only that very file is copied.
bool CopyIntoPlace(const QString &mFrom, const QString &mTo, const TFileIdentity &mIdentity) {
    // The temp file is made in the target's own folder, so the final rename stays within one file
    // system.
    const QString temp = CreateTempFileName(ExtractFilePath(mTo), QStringLiteral(".inkvale-backup-"));
    if (temp.isEmpty())
        return false;
    const QByteArray tempName = QFile::encodeName(temp);
    bool ok = false;
    {
        QFile in;
        QFile out(temp);
        // O_NONBLOCK keeps the open from hanging on a FIFO. The identity is checked on the opened
        // descriptor, so the bytes copied come from the file checked, even if the name is replaced
        // later.
        const int fd = ::open(NativeFileName(mFrom).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        const bool same = fd >= 0 && (mIdentity.IsNull() || FileIdentityOf(fd) == mIdentity);
        if (fd >= 0 && !same)
            ::close(fd);
        if (same && in.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle) &&
            out.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
            ok = true;
            // An empty read ends the loop; the error state then separates end of file from a
            // failed read. A short write stops with failure.
            while (ok) {
                const QByteArray block = in.read(kCopyBlock);
                if (block.isEmpty()) {
                    ok = in.error() == QFileDevice::NoError;
                    break;
                }
                ok = out.write(block) == block.size();
            }
            // Data is flushed and synced before the rename makes it visible under the final name.
            ok = ok && out.flush() && fsync(out.handle()) == 0;
            struct stat st {};
            // The copy takes the source's permission bits, setuid, setgid and sticky bits
            // included.
            if (ok && ::fstat(in.handle(), &st) == 0)
                fchmod(out.handle(), st.st_mode & 07777);
        }
    }
    // Any failure, a taken name included, removes the temp file, so no partial copy is left
    // behind.
    if (ok && RenameNoReplace(tempName, NativeFileName(mTo)))
        return true;
    ::unlink(tempName.constData());
    return false;
}

// Moves the package into the "backup" folder beside it (see BackupFile).
// The path it went to, or empty with the reason for the person in `mProblem`.
QString MoveToBackup(const QString &mFileName, const TFileIdentity &mIdentity, QString &mProblem) {
    // The default reason; the replaced case overwrites it.
    mProblem = kBackupWarning;
    const QString folder = ExtractFilePath(mFileName) + QStringLiteral("backup/");
    const auto replaced = [&] {
        mProblem = QStringLiteral("\"%1\" was replaced by another file while it was open: that file was left where "
                                  "it is, not moved to backup.")
                       .arg(ReadableFileName(mFileName));
        return QString();
    };
    // With an identity given and not matching: a file still there is another one and is left in
    // place; a vanished file returns empty with the default warning.
    if (!mIdentity.IsNull() && FileIdentityOf(mFileName) != mIdentity)
        return FileExists(mFileName) ? replaced() : QString();
    if (!FileExists(mFileName) || !FolderExists(folder))
        return {};
    const QByteArray from = NativeFileName(mFileName);
    // Each attempt asks for a fresh "_"-numbered name; EEXIST means another process took it
    // between the look and the rename.
    for (int attempt = 0; attempt < kBackupAttempts; ++attempt) {
        // A claim goes to backup under its package's own name.
        const QString target =
            UniqueFileName(folder + PackageNameOf(ExtractFileName(mFileName)), QStringLiteral("_"), 0);
        const QByteArray to = NativeFileName(target);
        // After the move the target is checked again; a foreign file is renamed back, and when
        // that fails it stays in backup and the person is told its name.
        if (RenameNoReplace(from, to)) {
            // Replaced between the look and the move: it goes back.
            if (mIdentity.IsNull() || FileIdentityOf(target) == mIdentity)
                return target;
            if (RenameNoReplace(to, from))
                return replaced();
            mProblem = QStringLiteral("\"%1\" was replaced by another file while it was open, and that file is now "
                                      "in the backup folder as \"%2\".")
                           .arg(ReadableFileName(mFileName), ReadableFileName(target));
            return QString();
        }
        if (errno == EEXIST)
            continue; // the name was taken meanwhile: number on
        // EXDEV means the backup folder is on another file system: the file is copied, then the
        // source unlinked. Any other error stops the attempts.
        if (errno != EXDEV)
            break;
        if (CopyIntoPlace(mFileName, target, mIdentity)) {
            // When the source cannot be unlinked, the copy is removed so only one copy exists.
            if (::unlink(from.constData()) == 0)
                return target;
            // The package cannot leave its folder: one copy only, where it was.
            ::unlink(to.constData());
            break;
        }
        // A failed copy retries only when the target name now exists, that is, when someone took
        // it meanwhile.
        if (!FileExists(target))
            break; // not a name taken meanwhile: the copy itself failed
    }
    return {};
}

// Makes a new name in the folder of `mNativePath` last.
void SyncFolderOf(const QByteArray &mNativePath) {
    // Syncing the directory makes the new entry durable. A path without a slash, or with its only
    // slash first, syncs ".".
    const qsizetype slash = mNativePath.lastIndexOf('/');
    const QByteArray folder = slash > 0 ? mNativePath.left(slash) : QByteArray(".");
    const int fd = ::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        fsync(fd);
        ::close(fd);
    }
}

} // namespace

// RENAME_NOREPLACE fails with EEXIST instead of overwriting. On EINVAL or ENOSYS the flag is
// unsupported, and link then unlink is used, since link also fails when the target exists. A
// failed unlink removes the new link and restores errno for the caller.
bool RenameNoReplace(const QByteArray &mFrom, const QByteArray &mTo) {
    if (renameat2(AT_FDCWD, mFrom.constData(), AT_FDCWD, mTo.constData(), RENAME_NOREPLACE) == 0)
        return true;
    if (errno != EINVAL && errno != ENOSYS)
        return false;
    // A file system without the flag: a hard link never replaces either.
    if (::link(mFrom.constData(), mTo.constData()) != 0)
        return false;
    if (::unlink(mFrom.constData()) != 0) {
        const int saved = errno;
        ::unlink(mTo.constData());
        errno = saved;
        return false;
    }
    return true;
}

// Returns the first map whose base name, ignoring case, starts the document's base name:
// "invoice_a.tif" matches "invoice.smp". The listing is unsorted, so with several matching
// prefixes the folder's order decides. A map named only ".smp" is skipped.
QString FindMatchingMapFile(const QString &mFileName, const QString &mMapFolder) {
    if (Trim(mMapFolder).isEmpty())
        return {};
    const QString document = ExtractFileNameNoExt(mFileName).toLower();
    const QDir folder(mMapFolder);
    const QStringList maps =
        folder.entryList({QStringLiteral("*") + kMapExt}, QDir::Files | QDir::Hidden, QDir::Unsorted);
    for (const QString &map : maps) {
        const QString name = ExtractFileNameNoExt(map).toLower();
        if (!name.isEmpty() && document.startsWith(name))
            return IncludeTrailingPathDelimiter(mMapFolder) + map;
    }
    return {};
}

QString StandInFileName(const QString &mName) {
    QString result;
    for (char32_t code : CodePageStandIn(mName).toUcs4())
        result += IsForbiddenInName(code) ? QStringLiteral("_") : QString::fromUcs4(&code, 1);
    const qsizetype dot = result.indexOf(u'.');
    if (IsDeviceName(dot < 0 ? result : result.left(dot)))
        result.insert(dot < 0 ? result.size() : dot, u'_');
    // Windows drops trailing dots and blanks, which would change the name.
    if (result.endsWith(u'.') || result.endsWith(u' '))
        result += u'_';
    return result;
}

QString DocumentMemberName(const QString &mImageName, bool mDirectMode) {
    QString name = ExtractFileNameNoExt(mImageName);
    const QString marker = !mDirectMode && !name.contains(kOverlayMarker) ? kOverlayMarker : QString();
    // The marker and the extension make the name longer than the document's
    // own: the name is shortened before them, so both stay.
    QString member = StandInFileName(name + marker + kDocumentExt);
    while (NativeFileName(member).size() > cMaxFileNameBytes && !name.isEmpty()) {
        // The last marker in the name and everything after it are kept as the tail, and only the
        // part before it is shortened.
        const qsizetype markerAt = name.lastIndexOf(kOverlayMarker);
        const qsizetype excess = NativeFileName(member).size() - cMaxFileNameBytes;
        if (markerAt >= 0) // a marker of its own name is kept too
            name =
                ShortenedFileName(name.left(markerAt), name.mid(markerAt), int(NativeFileName(name).size() - excess));
        else
            name = ShortenedFileName(name, QString(), int(NativeFileName(name).size() - excess));
        member = StandInFileName(name + marker + kDocumentExt);
    }
    return member;
}

// The answers file takes the map member's name with ".ans". Entries are ordered answers, document,
// map, then attachments.
TPackageMembers PackageMembers(const QString &mTempDir, const QString &mImageName, const QString &mMapFileName,
                               bool mDirectMode, const QStringList &mAttachedFiles) {
    const QString folder = IncludeTrailingPathDelimiter(mTempDir);
    TPackageMembers members;
    members.fDocumentPath = folder + DocumentMemberName(mImageName, mDirectMode);
    members.fMapPath = folder + StandInFileName(ExtractFileName(mMapFileName));
    members.fAnswersPath = ChangeFileExt(members.fMapPath, kAnswersExt);
    members.fEntries << members.fAnswersPath << members.fDocumentPath << members.fMapPath << mAttachedFiles;
    return members;
}

// Extensions match ignoring case, the first file of each kind wins, and a file fills at most one
// slot.
TOpenedMembers FindPackageMembers(const QStringList &mFiles) {
    TOpenedMembers found;
    for (const QString &file : mFiles) {
        const QString ext = ExtractFileExt(file);
        if (found.fDocument.isEmpty() && SameText(ext, kDocumentExt))
            found.fDocument = file;
        else if (found.fMap.isEmpty() && SameText(ext, kMapExt))
            found.fMap = file;
        else if (found.fAnswers.isEmpty() && SameText(ext, kAnswersExt))
            found.fAnswers = file;
    }
    return found;
}

QString CreatePackageTempFolder() {
    // The process id tells a later run whether the folder's owner still runs.
    const QString folder = CreateTempFolder(GetTempFolder(), kPackageFolderPrefix + QString::number(getpid()) + u'-');
    if (folder.isEmpty())
        throw EInkvale(QStringLiteral("Sorry, cannot create temp file."));
    return folder;
}

// The loop variable is a copy because ClearTempFolder empties its argument.
void RemoveStalePackageFolders() {
    for (QString folder : FoldersOfEndedRuns(kPackageFolderPrefix))
        ClearTempFolder(folder);
}

// Paths of 10 characters or fewer are never deleted. A symbolic link is removed as a link, not its
// target's contents. The string is cleared whether or not anything was deleted.
void ClearTempFolder(QString &mTempDir) {
    if (mTempDir.size() > kMinTempDirLength && FolderExists(mTempDir)) {
        const QFileInfo info(mTempDir);
        if (info.isSymLink())
            QFile::remove(mTempDir);
        else
            QDir(mTempDir).removeRecursively();
    }
    mTempDir.clear();
}

// A blank name returns empty with no warning; any failed move shows the reason, the default one
// when the file was gone.
QString BackupFile(const QString &mFileName, IUserInteraction &mUi, const TFileIdentity &mIdentity) {
    if (Trim(mFileName).isEmpty())
        return {};
    QString problem;
    const QString target = MoveToBackup(mFileName, mIdentity, problem);
    if (target.isEmpty())
        mUi.ShowWarning(problem);
    return target;
}

// Only a package, or a claim of one (PackageNameOf maps it back), that exists gets a record. The
// record has four lines: package name, package identity, the signed file's identity before
// signing, and the signed file's path.
TSigningRecord::TSigningRecord(const QString &mPackage, const TFileIdentity &mIdentity, const QString &mSignedFile) {
    // Only a listing of packages finishes a move; a plain document needs no record.
    if (!SameText(ExtractFileExt(PackageNameOf(ExtractFileName(mPackage))), kPackageExt) || !FileExists(mPackage))
        return;
    const QByteArray text = NativeFileName(ExtractFileName(mPackage)) + '\n' + mIdentity.ToText().toLatin1() + '\n' +
                            FileIdentityOf(mSignedFile).ToText().toLatin1() + '\n' + NativeFileName(mSignedFile);
    const QString name = FileNameFor(mPackage);
    const QByteArray native = NativeFileName(name);
    // O_NOFOLLOW refuses a symbolic link at the record's name; the file is private to its owner
    // (0600).
    const int fd = ::open(native.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0)
        return; // a folder we cannot write: the package cannot go to backup either
    // Held while this run may still finish the move itself: a listing on
    // another desk leaves a locked record alone.
    flock(fd, LOCK_EX);
    // On a failed write or sync the file is removed and closed, and the object holds no record.
    const bool written = ::write(fd, text.constData(), size_t(text.size())) == text.size() && fsync(fd) == 0;
    if (!written) {
        ::unlink(native.constData());
        ::close(fd);
        return;
    }
    // The record's name is synced so it outlives a crash of this run.
    SyncFolderOf(native);
    fFd = fd;
    fFileName = name;
}

// The record is unlinked while still locked, so no listing can lock it between its removal and the
// close.
TSigningRecord::~TSigningRecord() {
    if (fFd < 0)
        return;
    ::unlink(NativeFileName(fFileName).constData());
    ::close(fFd);
}

// A hidden name beside the package, e.g. "/s/a.stif" gives "/s/.a.stif.signing" when short enough,
// shortened otherwise.
QString TSigningRecord::FileNameFor(const QString &mPackage) {
    return ExtractFilePath(mPackage) + ShortenedFileName(u'.' + ExtractFileName(mPackage), kSigningRecordExt);
}

// Names are gathered first and processed after closedir, so records are never unlinked during the
// directory scan.
QStringList FinishInterruptedSignings(const QString &mFolder) {
    QStringList notes;
    const QString folder = IncludeTrailingPathDelimiter(mFolder);
    DIR *dir = opendir(NativeFileName(folder).constData());
    if (!dir)
        return notes;
    QList<QByteArray> records;
    while (dirent *entry = readdir(dir)) {
        const QByteArray name(entry->d_name);
        if (name.startsWith('.') && name.endsWith(kSigningRecordExt.toLatin1()))
            records << name;
    }
    closedir(dir);
    for (const QByteArray &record : std::as_const(records)) {
        const QByteArray path = NativeFileName(folder) + record;
        // Skips records that are not regular files, exceed 64 KiB, or are locked by a signing that
        // still runs.
        const int fd = ::open(path.constData(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC);
        if (fd < 0)
            continue;
        struct stat st {};
        // A record still locked belongs to a signing that runs.
        if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size > kMaxSigningRecordBytes ||
            flock(fd, LOCK_EX | LOCK_NB) != 0) {
            ::close(fd);
            continue;
        }
        QByteArray text(qsizetype(st.st_size), '\0');
        const bool read = ::read(fd, text.data(), size_t(text.size())) == text.size();
        const QList<QByteArray> lines = text.split('\n');
        // The signed path is everything after the third newline, so a path containing a newline is
        // kept whole.
        if (read && lines.size() >= 4) {
            const QString package = folder + FileNameFromNative(lines[0]);
            const TFileIdentity identity = TFileIdentity::FromText(QString::fromLatin1(lines[1]));
            const TFileIdentity before = TFileIdentity::FromText(QString::fromLatin1(lines[2]));
            const QString signedFile =
                FileNameFromNative(text.mid(lines[0].size() + lines[1].size() + lines[2].size() + 3));
            const TFileIdentity written = FileIdentityOf(signedFile);
            // Only a signed document written by that signing finishes it.
            if (!identity.IsNull() && FileExists(package) && !written.IsNull() && written != before) {
                QString problem;
                if (!MoveToBackup(package, identity, problem).isEmpty())
                    notes << QStringLiteral("\"%1\" was signed already (\"%2\"); it is moved to the backup folder now.")
                                 .arg(ReadableFileName(ExtractFileName(package)), ReadableFileName(signedFile));
                else
                    notes << QStringLiteral("\"%1\" was signed already (\"%2\"). %3")
                                 .arg(ReadableFileName(ExtractFileName(package)), ReadableFileName(signedFile),
                                      problem);
            }
        }
        ::unlink(path.constData());
        ::close(fd);
    }
    return notes;
}

// "-x" is searched anywhere in the arguments. Only the first argument after the program is taken
// as a file, trimmed, and only when it exists; the package flag follows its extension.
TStartupArguments ParseStartupArguments(const QStringList &mArguments) {
    TStartupArguments result;
    result.fExitAfterSign = !FindParam(mArguments, QStringLiteral("-x"), true).isEmpty();
    if (mArguments.size() < 2)
        return result;
    const QString first = Trim(mArguments[1]);
    if (!FileExists(first))
        return result;
    result.fFileName = QFileInfo(first).absoluteFilePath();
    result.fIsPackage = SameText(ExtractFileExt(first), kPackageExt);
    return result;
}

bool HasStartupData(const QString &mExeName) {
    return HasEmbeddedFiles(kEmbedSearchSize, mExeName);
}

// When a kind appears more than once, the last listed file wins. Any exception, including a
// missing document or map, removes the temp folder before it is rethrown.
TEmbeddedStart UnpackStartupData(const QString &mExeName) {
    TEmbeddedStart start;
    start.fTempExeDir = CreatePackageTempFolder();
    try {
        const QString written =
            ExtractEmbeddedFiles(0, 9999, start.fTempExeDir, false, false, kEmbedSearchSize, mExeName);
        for (const QString &file : written.split(QStringLiteral("\r\n"), Qt::SkipEmptyParts)) {
            if (!FileExists(file))
                continue;
            if (SameText(ExtractFileExt(file), kDocumentExt))
                start.fDocument = file;
            else if (SameText(ExtractFileExt(file), kMapExt))
                start.fMap = file;
        }
        if (start.fDocument.isEmpty() || start.fMap.isEmpty())
            throw EInkvale(QStringLiteral("Sorry, cannot find file."));
    } catch (...) {
        ClearTempFolder(start.fTempExeDir);
        throw;
    }
    return start;
}
