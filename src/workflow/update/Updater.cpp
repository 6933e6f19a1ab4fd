/*
 * Checks an update server for a signed list of files and, when asked, installs a newer version
 * into the program folder. Run reads the publisher's key, fetches the signature and the
 * information file through a TFetcher over the module's network table, and compares versions.
 * Install has DownloadAll stage each file in Updates/ and check its SHA-256, then ReplaceAll moves
 * old files into Backup/ and new ones into place under a journal written first. Recover reads a
 * journal left by a killed run and finishes or undoes it; Run calls it before any fetch whenever
 * the program folder can be written.
 */
#include "workflow/update/Updater.h"

#include "util/AtomicFileWriter.h"
#include "util/FileUtils.h"
#include "util/InkvaleError.h"
#include "util/StringUtils.h"
#include "util/UpdateSignature.h"
#include "imaging/PdfModule.h"
#include "workflow/update/UpdateFetcher.h"
#include "workflow/window/MainSettings.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QUrl>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The INI section that ReadUpdaterSettings reads every update setting from.
const QString kSection = QStringLiteral("Update");
// Used when the PublicKey setting is empty; it is looked for in the program folder.
const QString kDefaultKeyFileName = QStringLiteral("inkvale-update.pub");

// Turns the timeout setting into the milliseconds that the transfers take, e.g. 30 seconds becomes
// 30000.
constexpr int cMillisecondsPerSecond = 1000;
/// Bytes read at a time from a file being hashed.
constexpr qint64 cReadChunk = 256 * 1024;
/// The mode of a file an update adds (one it replaces keeps its own).
constexpr mode_t cNewFileMode = 0644;
// Masks st_mode down to the read, write and run bits of owner, group and others, so the file type
// and setuid, setgid and sticky bits are not carried over.
constexpr mode_t cPermissionBits = 0777;

// Locations a package manager owns; /usr/local is the administrator's.

// The system's text for a failed call; a full disk says so.
QString ErrnoText(int mErrno) {
    // One place to turn errno into the text that every failure message here ends with.
    return WriteErrorText(mErrno);
}

/// The address of `mRelativePath` below the base address (which ends in "/").
QUrl FileUrl(const QUrl &mBase, const QString &mRelativePath) {
    // Each segment is escaped on its own, so "/" stays a separator while spaces, "?" and "#"
    // become escapes; "docs/a b.txt" becomes "docs/a%20b.txt".
    QByteArray encoded;
    for (const QString &part : mRelativePath.split(u'/')) {
        if (!encoded.isEmpty())
            encoded += '/';
        encoded += QUrl::toPercentEncoding(part);
    }
    return mBase.resolved(QUrl::fromEncoded(encoded, QUrl::StrictMode));
}

// lstat does not follow a link at the end of the path, so a link is reported as a link and never
// as what it points to.
bool LStat(const QString &mPath, struct stat &mInfo) {
    return ::lstat(QFile::encodeName(mPath).constData(), &mInfo) == 0;
}

/// Why `mRoot` + `mRelativePath` cannot take a file: a folder on the way that
/// is a link or a file, or a link or folder at the end. Empty when it can.
QString PlaceProblem(const QString &mRoot, const QString &mRelativePath) {
    // Walks the path one part at a time; e.g. root "/p/" and "lib/x.so" check "/p/lib" (a folder,
    // not a link) and then "/p/lib/x.so" (a plain file or missing).
    const QStringList parts = mRelativePath.split(u'/');
    QString path = mRoot;
    struct stat info {};
    // A root that does not exist yet is allowed; MakeFolders creates it later.
    if (LStat(path, info) && !S_ISDIR(info.st_mode))
        return QStringLiteral("\"%1\" is not a folder.").arg(QDir::toNativeSeparators(path));
    for (int i = 0; i < parts.size(); ++i) {
        path = IncludeTrailingPathDelimiter(path) + parts[i];
        // Once one part is missing, nothing below it exists, so no link can lie further down.
        if (!LStat(path, info))
            return QString(); // the rest is made by us
        const bool last = i == parts.size() - 1;
        if (S_ISLNK(info.st_mode))
            return QStringLiteral("\"%1\" is a link; an update does not follow links.").arg(path);
        if (!last && !S_ISDIR(info.st_mode))
            return QStringLiteral("\"%1\" is not a folder.").arg(path);
        if (last && !S_ISREG(info.st_mode))
            return QStringLiteral("\"%1\" is not a plain file.").arg(path);
    }
    return QString();
}

/// Makes the folders of `mFolder` that are missing, noting each one made.
void MakeFolders(const QString &mFolder, QStringList &mMade) {
    // Climbs from the folder to its nearest existing ancestor and prepends each missing one, so
    // "/p/U/a/b" with only "/p" present gives "/p/U", "/p/U/a", "/p/U/a/b", made parent first.
    QStringList missing;
    for (QString f = mFolder; !f.isEmpty() && !QFileInfo::exists(f); f = QFileInfo(f).path())
        missing.prepend(f);
    for (const QString &f : missing) {
        // A folder that appears between the check and mkdir (EEXIST) is not an error. Callers use
        // mMade to remove in reverse the folders a failed run made.
        if (::mkdir(QFile::encodeName(f).constData(), 0755) != 0 && errno != EEXIST)
            throw EInkvale(QStringLiteral("The folder \"%1\" could not be made: %2").arg(f, ErrnoText(errno)));
        mMade << f;
    }
}

// rename(2) replaces an existing destination in one step, so the target path always holds either
// the old or the new file.
void RenameFile(const QString &mFrom, const QString &mTo) {
    if (::rename(QFile::encodeName(mFrom).constData(), QFile::encodeName(mTo).constData()) != 0)
        throw EInkvale(QStringLiteral("\"%1\" could not be moved to \"%2\": %3").arg(mFrom, mTo, ErrnoText(errno)));
}

// The C locale keeps the text the same whatever the user's language; one decimal in 1024-based
// units, e.g. 1536 bytes gives "1.5 KB".
QString SizeText(qint64 mBytes) {
    return QLocale::c().formattedDataSize(mBytes, 1, QLocale::DataSizeTraditionalFormat);
}

// ---- the journal of a replacement ----

const QByteArray kJournalHeader = "Inkvale update journal 1";
// A line reads like "1 4096 <hex SHA-256> lib/x.so"; the path comes last so it may hold spaces.
constexpr int kJournalFields = 4; // had an old file, size, SHA-256, path

// fHadOld tells the recovery whether the target held a file before the replacement began, and so
// whether it must bring one back from Backup/ or delete the new one.
struct TJournalFile {
    TUpdateFile fFile;
    bool fHadOld = false;
};

// Everything Recover needs to finish or undo a replacement: the version being installed and each
// file with its size, hash and whether it replaced one.
struct TJournal {
    QString fVersion;
    QList<TJournalFile> fFiles;
};

// Written in the order ReplaceAll will replace the files; Recover undoes them in reverse of this
// order.
QByteArray JournalText(const TJournal &mJournal) {
    QByteArray text = kJournalHeader + "\nversion " + mJournal.fVersion.toUtf8() + '\n';
    for (const TJournalFile &f : mJournal.fFiles)
        text += QByteArray(f.fHadOld ? "1 " : "0 ") + QByteArray::number(f.fFile.fSize) + ' ' +
                f.fFile.fSha256.toHex() + ' ' + f.fFile.fPath.toUtf8() + '\n';
    return text;
}

// False for a journal not written by JournalText, or one naming a path an
// update could not name (it would lead the recovery out of the folder).
bool ParseJournal(const QByteArray &mText, TJournal &mJournal) {
    // A trailing newline gives an empty last line, which the loop skips.
    QList<QByteArray> lines = mText.split('\n');
    if (lines.size() < 2 || lines[0] != kJournalHeader || !lines[1].startsWith("version "))
        return false;
    // Skips the eight characters of "version ".
    mJournal.fVersion = QString::fromUtf8(lines[1].mid(8));
    for (qsizetype i = 2; i < lines.size(); ++i) {
        if (lines[i].isEmpty())
            continue;
        const QList<QByteArray> parts = lines[i].split(' ');
        if (parts.size() < kJournalFields)
            return false;
        TJournalFile f;
        bool sized = false;
        f.fHadOld = parts[0] == "1";
        f.fFile.fSize = parts[1].toLongLong(&sized);
        f.fFile.fSha256 = QByteArray::fromHex(parts[2]);
        // The path is everything after the first three fields and their three spaces, so "0 12 <64
        // hex> a b.txt" gives "a b.txt" with its space kept.
        f.fFile.fPath = QString::fromUtf8(lines[i].mid(parts[0].size() + parts[1].size() + parts[2].size() + 3));
        // The flag must be exactly 0 or 1, the size a number, the hash decode to cSha256Size
        // bytes, and the path pass the same check an update's own paths pass.
        if ((parts[0] != "0" && parts[0] != "1") || !sized || f.fFile.fSha256.size() != cSha256Size ||
            !UpdatePathProblem(f.fFile.fPath).isEmpty())
            return false;
        mJournal.fFiles << f;
    }
    return true;
}

// True when `mPath` is a plain file of the size and SHA-256 given.
bool FileMatches(const QString &mPath, const TUpdateFile &mFile) {
    // The size is compared first, so a file of the wrong length is refused without being read; a
    // link never matches.
    struct stat info {};
    if (!LStat(mPath, info) || !S_ISREG(info.st_mode) || info.st_size != mFile.fSize)
        return false;
    QFile in(mPath);
    if (!in.open(QIODevice::ReadOnly))
        return false;
    TSha256 sha;
    while (!in.atEnd()) {
        const QByteArray chunk = in.read(cReadChunk);
        // An empty read before the end is a read error, which counts as no match.
        if (chunk.isEmpty())
            return false;
        sha.Add(chunk);
    }
    return sha.Final() == mFile.fSha256;
}

// fsync on the folder makes the renames and removals in it reach the disk; a folder that cannot be
// opened is passed over.
void SyncFolder(const QString &mFolder) {
    const int fd = ::open(QFile::encodeName(mFolder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

} // namespace

// --- settings -------------------------------------------------------------------

TUpdaterSettings ReadUpdaterSettings(const TIniFile &mIni, const QString &mProgramFolder,
                                     const QString &mCurrentVersion) {
    // Server defaults to empty, which Run refuses; a zero or negative timeout or deadline falls
    // back to its default, e.g. TimeoutSeconds=0 gives cDefaultUpdateTimeoutSeconds.
    TUpdaterSettings s;
    s.fServer = mIni.ReadString(kSection, QStringLiteral("Server"), QString());
    s.fPublicKeyFile = mIni.ReadString(kSection, QStringLiteral("PublicKey"), QString());
    if (s.fPublicKeyFile.isEmpty())
        s.fPublicKeyFile = IncludeTrailingPathDelimiter(mProgramFolder) + kDefaultKeyFileName;
    s.fProgramFolder = mProgramFolder;
    s.fCurrentVersion = mCurrentVersion;
    const int timeout = mIni.ReadInteger(kSection, QStringLiteral("TimeoutSeconds"), cDefaultUpdateTimeoutSeconds);
    s.fTimeoutSeconds = timeout > 0 ? timeout : cDefaultUpdateTimeoutSeconds;
    const int deadline = mIni.ReadInteger(kSection, QStringLiteral("DeadlineSeconds"), cDefaultUpdateDeadlineSeconds);
    s.fDeadlineSeconds = deadline > 0 ? deadline : cDefaultUpdateDeadlineSeconds;
    return s;
}

QString UpdateStateFolder() {
    // The XDG base directory rules ignore a relative XDG_STATE_HOME; unset, with home "/home/u",
    // the folder is "/home/u/.local/state/Inkvale/".
    QString base = qEnvironmentVariable("XDG_STATE_HOME");
    if (base.isEmpty() || !QDir::isAbsolutePath(base))
        base = QDir::homePath() + QStringLiteral("/.local/state");
    return IncludeTrailingPathDelimiter(base) + QStringLiteral("Inkvale/");
}

QString ProgramFolderProblem(const QString &mProgramFolder) {
    const QFileInfo folder(mProgramFolder);
    if (!folder.isDir())
        return QStringLiteral("The program folder \"%1\" does not exist.").arg(mProgramFolder);
    // Links are resolved first, so a link to a package manager's folder is still recognised;
    // access checks write permission for the running user.
    const QString canonical = IncludeTrailingPathDelimiter(folder.canonicalFilePath());
    if (IsPackageManagedFolder(canonical) || ::access(QFile::encodeName(canonical).constData(), W_OK) != 0)
        return QStringLiteral("The program folder \"%1\" cannot be written: Inkvale was installed by the system's "
                              "package manager. Update the inkvale package through the package manager instead.")
            .arg(canonical);
    return QString();
}

// --- transfers ------------------------------------------------------------------

const TNetworkEntries &NetworkEntries() {
    // PdfModule() loads the module on first use; a module without the network table is reported by
    // its file name.
    const TNetworkEntries *entries = PdfModule().fNetwork;
    if (!entries)
        throw EInkvale(
            QStringLiteral("Inkvale's module %1 holds no network transfers.").arg(QLatin1String(cPdfModuleFileName)));
    return *entries;
}

/// Fetches one address at a time; the transfers are the module's
/// (UpdateFetcher.h).
class TWebUpdater::TFetcher {
public:
    /// `mDeadlineSeconds` counts from now for every transfer of the run.
    TFetcher(const QUrl &mBase, int mTimeoutMs, int mDeadlineSeconds)
        : fBase(mBase), fNetwork(NetworkEntries()),
          fTransfers(fNetwork.fNewTransfers(mBase, mTimeoutMs, mDeadlineSeconds)) {}
    // Copying is deleted so the module's transfers are freed exactly once.
    ~TFetcher() { fNetwork.fFreeTransfers(fTransfers); }
    TFetcher(const TFetcher &) = delete;
    TFetcher &operator=(const TFetcher &) = delete;

    /// Fetches `mUrl` into `mSink` (which returns an error text or the empty
    /// text). More than `mCap` bytes, or a length other than `mExpected`
    /// (when not negative), is refused. Raises EInkvale with the reason, or
    /// EUpdateCancelled.
    void Fetch(const QUrl &mUrl, qint64 mCap, qint64 mExpected, const TFetchSink &mSink,
               const TFetchProgress &mProgress) {
        fNetwork.fFetch(fTransfers, mUrl, mCap, mExpected, mSink, mProgress);
    }

    const QUrl fBase;

private:
    // Declared before fTransfers, so it is already set when the constructor's initialiser for
    // fTransfers calls through it.
    const TNetworkEntries &fNetwork;
    TUpdateTransfers *const fTransfers;
};

// --- the updater ------------------------------------------------------------------

TWebUpdater::TWebUpdater(TUpdaterSettings mSettings) : fSettings(std::move(mSettings)) {
    // The folder's problem is kept so Run can refuse an install before anything is fetched.
    fFolderProblem = ProgramFolderProblem(fSettings.fProgramFolder);
    const QFileInfo folder(fSettings.fProgramFolder);
    // The canonical path with a trailing delimiter lets every other path be made by plain
    // concatenation.
    fProgramFolder =
        IncludeTrailingPathDelimiter(folder.isDir() ? folder.canonicalFilePath() : fSettings.fProgramFolder);
    if (fFolderProblem.isEmpty()) {
        fLogFileName = fProgramFolder + cUpdateLogFileName;
    } else {
        // An unwritable program folder cannot hold the log, so it goes to the user's state folder,
        // made here if missing.
        QDir().mkpath(UpdateStateFolder());
        fLogFileName = UpdateStateFolder() + cUpdateLogFileName;
    }
}

TWebUpdater::~TWebUpdater() = default;

void TWebUpdater::Log(const QString &mText) const {
    // Appended entry by entry, so the log says how far a run that was killed got.
    QFile log(fLogFileName);
    // A log that cannot be opened is skipped without an error, so logging never stops an update.
    if (!log.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Text))
        return;
    const QString line =
        QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")) + QStringLiteral("  ") + mText;
    log.write(line.toUtf8() + '\n');
}

// A cancellation is logged and returned as uoCancelled; an EInkvale is logged and raised again
// under cUpdateErrorMessage with its full text as the detail.
TUpdateOutcome TWebUpdater::Start(bool mInstall) {
    try {
        return Run(mInstall);
    } catch (const EUpdateCancelled &) {
        Log(cUpdateAbortMessage);
        return uoCancelled;
    } catch (const EInkvale &e) {
        Log(cUpdateErrorMessage + u' ' + e.FullText());
        throw EInkvale(cUpdateErrorMessage, e.FullText());
    }
}

// For the signature and information file: held in memory, limited to mCap bytes, of no expected
// length (-1), with a progress total of 0 as the size is not known.
QByteArray TWebUpdater::FetchSmall(const QString &mName, qint64 mCap) {
    QByteArray data;
    fFetcher->Fetch(
        FileUrl(fFetcher->fBase, mName), mCap, -1,
        [&](const QByteArray &mChunk) {
            data += mChunk;
            return QString();
        },
        [&](qint64 mDone) { return !fOnProgress || fOnProgress(mName, mDone, 0); });
    return data;
}

// Order matters: version parse, install refusal, recovery, server address, key, then fetches; each
// step throws EInkvale on failure, which Start logs.
TUpdateOutcome TWebUpdater::Run(bool mInstall) {
    Log(QStringLiteral("%1 %2: %3 at \"%4\", program folder \"%5\"")
            .arg(cUpdateApplicationName, fSettings.fCurrentVersion,
                 mInstall ? QStringLiteral("update") : QStringLiteral("check for a newer version"), fSettings.fServer,
                 fProgramFolder));
    // The running version must parse before anything else, since every comparison below uses it.
    auto current = ParseUpdateVersion(fSettings.fCurrentVersion);
    if (!current)
        throw EInkvale(
            QStringLiteral("The running version \"%1\" is not four numbers.").arg(fSettings.fCurrentVersion));
    // Found before anything is fetched: an installed program is updated by
    // its package manager.
    if (mInstall && !fFolderProblem.isEmpty())
        throw EInkvale(fFolderProblem);
    // What a killed run left is settled before anything else: the program
    // folder is then wholly one version, and "Backup/" free to be used.
    if (fFolderProblem.isEmpty())
        fRecovered = Recover();
    // The folder holds that version now, whatever runs: it is not installed twice.
    if (const auto recovered = ParseUpdateVersion(fRecoveredVersion); recovered && *current < *recovered)
        current = recovered;
    // An empty server setting stops the run before the key is read or the network module is
    // loaded.
    if (fSettings.fServer.trimmed().isEmpty())
        throw EInkvale(QStringLiteral("No update server is set."));
    QUrl base(fSettings.fServer.trimmed(), QUrl::StrictMode);
    const QString problem = NetworkEntries().fAddressProblem(base);
    if (!problem.isEmpty())
        throw EInkvale(problem);
    if (!base.path().endsWith(u'/'))
        base.setPath(base.path() + u'/');
    // Only scheme, host and path stay in the base handed to the transfers.
    base.setQuery(QString());
    base.setFragment(QString());

    QByteArray publicKey;
    // The key's size is checked against cMaxUpdateInfoSize before it is read.
    if (FileSizeOf(fSettings.fPublicKeyFile) > cMaxUpdateInfoSize ||
        !ReadWholeFile(fSettings.fPublicKeyFile, publicKey))
        throw EInkvale(QStringLiteral("The publisher's key \"%1\" cannot be read, so no update can be checked.")
                           .arg(fSettings.fPublicKeyFile));

    // Made only once the key is read, and kept in the member so DownloadAll fetches through the
    // same transfers, server and deadline.
    fFetcher = std::make_unique<TFetcher>(base, fSettings.fTimeoutSeconds * cMillisecondsPerSecond,
                                          fSettings.fDeadlineSeconds);
    // The signature and information file are fetched in full before the version they offer is
    // trusted; fInfo is used only after ReadSignedUpdateInfo returns.
    const QByteArray signature = FetchSmall(cUpdateSignatureFileName, cMaxUpdateSignatureSize);
    const QByteArray xml = FetchSmall(cUpdateInfoFileName, cMaxUpdateInfoSize);
    fInfo = ReadSignedUpdateInfo(xml, signature, publicKey);
    const QString offered = UpdateVersionText(fInfo.fVersion);
    Log(QStringLiteral("%1 is signed by the publisher and offers version %2.").arg(cUpdateInfoFileName, offered));

    // An equal version ends the run whether or not an install was asked for.
    if (fInfo.fVersion == *current) {
        Log(QStringLiteral("Version %1 is up to date.").arg(offered));
        return uoUpToDate;
    }
    // An older file, even well signed, would take the program back to a
    // version with faults since mended.
    if (fInfo.fVersion < *current)
        throw EInkvale(QStringLiteral("The server offers version %1, older than this version %2.")
                           .arg(offered, fSettings.fCurrentVersion));
    Log(QStringLiteral("A newer version %1 exists.").arg(offered));
    if (!mInstall)
        return uoNewer;
    // With no confirmation callback set, the install goes ahead.
    if (fConfirmInstall && !fConfirmInstall(fInfo)) {
        Log(QStringLiteral("The update to %1 was not wanted.").arg(offered));
        return uoNewer;
    }
    Install();
    Log(cUpdateSuccessMessage + QStringLiteral(" Version %1 is installed.").arg(offered));
    return uoUpdated;
}

// Stages everything, then replaces; TClean's destructor runs on success and on any exception.
void TWebUpdater::Install() {
    const QString updates = fProgramFolder + cUpdatesFolderName;
    const QString backup = fProgramFolder + cBackupFolderName;
    // Every file is checked in all three trees before any is written, so a link in the program
    // folder, Backup/ or Updates/ stops the install before it starts.
    for (const TUpdateFile &file : std::as_const(fInfo.fFiles)) {
        QString problem = PlaceProblem(fProgramFolder, file.fPath);
        if (problem.isEmpty())
            problem = PlaceProblem(backup, file.fPath);
        if (problem.isEmpty())
            problem = PlaceProblem(updates, file.fPath);
        if (!problem.isEmpty())
            throw EInkvale(problem);
    }
    // Left by a run that was killed: none of it was checked.
    QDir(updates).removeRecursively();
    // Kept while a journal still needs it.
    struct TClean {
        QString fFolder;
        QString fJournal;
        ~TClean() {
            if (!QFileInfo::exists(fJournal))
                QDir(fFolder).removeRecursively();
        }
    } clean{updates, fProgramFolder + cUpdateJournalFileName};
    DownloadAll(updates);
    ReplaceAll(updates);
}

void TWebUpdater::DownloadAll(const QString &mUpdatesFolder) {
    // The sum of all sizes, so progress counts over the whole update.
    qint64 total = 0;
    for (const TUpdateFile &file : std::as_const(fInfo.fFiles))
        total += file.fSize;
    // Bytes of files already done: with files of 100 and 300 bytes, 50 bytes into the second
    // reports 150 of 400.
    qint64 before = 0;
    QStringList made;
    for (const TUpdateFile &file : std::as_const(fInfo.fFiles)) {
        const QString staged = IncludeTrailingPathDelimiter(mUpdatesFolder) + file.fPath;
        // Folders made here are not removed by this method; TClean removes all of Updates/.
        MakeFolders(QFileInfo(staged).path(), made);
        // Written with the system's calls, so a failure gives its own reason
        // (a full disk says so).
        const auto failed = [&](int mErrno) {
            return QStringLiteral("\"%1\" could not be written: %2").arg(staged, ErrnoText(mErrno));
        };
        // O_EXCL refuses any entry already at the path, including a link; 0600 holds until
        // ReplaceAll sets the final mode.
        const int out = ::open(QFile::encodeName(staged).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (out < 0)
            throw EInkvale(failed(errno));
        // Closes the descriptor on every way out, the throws below included.
        struct TCloser {
            int fFd;
            ~TCloser() { ::close(fFd); }
        } closer{out};
        TSha256 sha;
        const QString what = QStringLiteral("%1 (%2)").arg(file.fPath, SizeText(file.fSize));
        // Cap and expected length are both the listed size, so a server sending more or fewer
        // bytes is refused.
        fFetcher->Fetch(
            FileUrl(fFetcher->fBase, file.fPath), file.fSize, file.fSize,
            [&](const QByteArray &mChunk) {
                sha.Add(mChunk);
                // Loops over partial writes; an interrupted write is retried, and a write of zero
                // bytes is reported as a full disk.
                for (qsizetype done = 0; done < mChunk.size();) {
                    const ssize_t n = ::write(out, mChunk.constData() + done, size_t(mChunk.size() - done));
                    if (n < 0 && errno == EINTR)
                        continue;
                    // The sink's error text makes the fetch fail with that reason.
                    if (n <= 0)
                        return failed(n < 0 ? errno : ENOSPC);
                    done += n;
                }
                return QString();
            },
            [&](qint64 mDone) { return !fOnProgress || fOnProgress(what, before + mDone, total); });
        // The staged file is on disk before it is checked and later moved into place.
        if (::fsync(out) != 0)
            throw EInkvale(failed(errno));
        // The hash is of the bytes as they arrived, so any change on the way or on the server is
        // caught before the file is used.
        if (sha.Final() != file.fSha256)
            throw EInkvale(QStringLiteral("\"%1\" does not match its SHA-256 in the information file: the download "
                                          "was changed on the way or on the server.")
                               .arg(file.fPath));
        before += file.fSize;
        Log(QStringLiteral("Downloaded and checked \"%1\", %2 bytes.").arg(file.fPath).arg(file.fSize));
    }
}

// Moves each staged file into place, keeping each old one in Backup/; on failure it puts
// everything back so the folder is wholly the old version.
void TWebUpdater::ReplaceAll(const QString &mUpdatesFolder) {
    // Records how far each file got, so the undo knows whether to remove a new file and whether to
    // bring an old one back.
    struct TStep {
        QString fTarget;
        QString fBackup;
        bool fHadOld = false;
        bool fPlaced = false;
    };
    QList<TStep> steps;
    QStringList made;
    const QString backupRoot = fProgramFolder + cBackupFolderName + u'/';
    const QString journalFile = fProgramFolder + cUpdateJournalFileName;
    // Written before the first rename: a run killed among them is finished
    // or undone by the next one.
    TJournal journal;
    journal.fVersion = UpdateVersionText(fInfo.fVersion);
    for (const TUpdateFile &file : std::as_const(fInfo.fFiles)) {
        struct stat old {};
        // fHadOld is taken before any rename, from what lies at each target now.
        journal.fFiles << TJournalFile{file, LStat(fProgramFolder + file.fPath, old)};
    }
    // Saved before the first rename; from here a killed run is settled by Recover at the next run.
    SaveWholeFile(journalFile, JournalText(journal));
    try {
        for (const TUpdateFile &file : std::as_const(fInfo.fFiles)) {
            // Called before each file is replaced; an EInkvale thrown from it undoes the steps
            // already done.
            if (fBeforeReplace)
                fBeforeReplace(file);
            TStep step;
            step.fTarget = fProgramFolder + file.fPath;
            step.fBackup = backupRoot + file.fPath;
            const QString staged = IncludeTrailingPathDelimiter(mUpdatesFolder) + file.fPath;
            struct stat old {};
            step.fHadOld = LStat(step.fTarget, old);
            // A replaced file keeps its permission bits, so an old 0755 program stays runnable; a
            // new file gets 0644.
            const mode_t mode = step.fHadOld ? (old.st_mode & cPermissionBits) : cNewFileMode;
            if (::chmod(QFile::encodeName(staged).constData(), mode) != 0)
                throw EInkvale(QStringLiteral("\"%1\" could not be prepared: %2").arg(staged, ErrnoText(errno)));
            // The old file moves into Backup/ under the same relative path before the new one
            // takes its place.
            if (step.fHadOld) {
                MakeFolders(QFileInfo(step.fBackup).path(), made);
                Rename(step.fTarget, step.fBackup);
            }
            // Added before the new file is placed, so if that rename fails the undo still brings
            // the old one back from Backup/.
            steps << step;
            MakeFolders(QFileInfo(step.fTarget).path(), made);
            Rename(staged, step.fTarget);
            // Set only after the rename succeeds, so the undo never removes a file this run did
            // not place.
            steps.last().fPlaced = true;
            Log(QStringLiteral("Replaced \"%1\"%2.")
                    .arg(file.fPath, step.fHadOld ? QStringLiteral(", the old file kept in Backup") : QString()));
        }
        // Removing the journal is what makes the update final; the old files stay in Backup/.
        RemoveJournal();
    } catch (const EInkvale &e) {
        // Wholly old or wholly new: undo every step in reverse.
        QStringList unrestored;
        // Reverse order undoes the last step first: the new file is removed, then the old one
        // renamed back.
        for (auto it = steps.crbegin(); it != steps.crend(); ++it) {
            if (it->fPlaced && ::unlink(QFile::encodeName(it->fTarget).constData()) != 0)
                unrestored << it->fTarget;
            if (it->fHadOld &&
                ::rename(QFile::encodeName(it->fBackup).constData(), QFile::encodeName(it->fTarget).constData()) != 0)
                unrestored << it->fTarget;
        }
        // Newest folders first, so children go before their parents; rmdir removes only folders
        // left empty.
        for (auto it = made.crbegin(); it != made.crend(); ++it)
            ::rmdir(QFile::encodeName(*it).constData());
        QString text = e.FullText();
        // The journal is removed only when every file is back; otherwise it and Updates/ stay for
        // Recover to finish or undo next time.
        if (unrestored.isEmpty()) {
            RemoveJournal();
            text += QStringLiteral(" Every file already replaced was restored.");
        } else {
            text += QStringLiteral(" These files could not be restored from \"%1\": %2")
                        .arg(backupRoot, unrestored.join(QStringLiteral(", ")));
        }
        throw EInkvale(text);
    }
}

// --- a replacement cut short ------------------------------------------------------

void TWebUpdater::Rename(const QString &mFrom, const QString &mTo) {
    if (fBeforeRename)
        fBeforeRename(mFrom, mTo);
    RenameFile(mFrom, mTo);
}

// The folder is synced after the removal, so a killed run that follows does not find the journal
// again.
void TWebUpdater::RemoveJournal() {
    ::unlink(QFile::encodeName(fProgramFolder + cUpdateJournalFileName).constData());
    SyncFolder(fProgramFolder);
}

// Logs and rewraps errors just as Start does, for a recovery run outside an update.
QString TWebUpdater::RecoverInterruptedUpdate() {
    try {
        return Recover();
    } catch (const EInkvale &e) {
        Log(cUpdateErrorMessage + u' ' + e.FullText());
        throw EInkvale(cUpdateErrorMessage, e.FullText());
    }
}

// Returns the empty text when there is no journal; otherwise settles the cut-short replacement and
// returns what was done.
QString TWebUpdater::Recover() {
    const QString journalFile = fProgramFolder + cUpdateJournalFileName;
    struct stat info {};
    // No journal means the last replacement either finished or never began.
    if (!LStat(journalFile, info))
        return QString();
    QByteArray text;
    TJournal journal;
    // The journal must be a plain file no bigger than cMaxUpdateInfoSize and parse in full;
    // otherwise the run stops and names Backup/.
    if (!S_ISREG(info.st_mode) || info.st_size > cMaxUpdateInfoSize || !ReadWholeFile(journalFile, text) ||
        !ParseJournal(text, journal))
        throw EInkvale(QStringLiteral("The journal \"%1\" of an update cut short cannot be read; the old files are "
                                      "in \"%2\".")
                           .arg(journalFile, fProgramFolder + cBackupFolderName));
    const QString updates = fProgramFolder + cUpdatesFolderName + u'/';
    const QString backupRoot = fProgramFolder + cBackupFolderName + u'/';
    Log(QStringLiteral("An update to version %1 was cut short while it replaced files.").arg(journal.fVersion));

    // Where each file stands: still waiting in Updates/ (its old file in
    // place or moved aside), or put in place (its old file in Backup/).
    struct TState {
        // fStaged needs a plain file in Updates/; fTarget and fBackup note any entry at all.
        bool fStaged, fTarget, fBackup;
    };
    QList<TState> states;
    // Finishing is chosen only when every staged file still matches its size and hash, and every
    // unstaged file is in place with its old one in Backup/ if it had one.
    bool canFinish = true;
    for (const TJournalFile &f : std::as_const(journal.fFiles)) {
        struct stat st {};
        TState state{LStat(updates + f.fFile.fPath, st) && S_ISREG(st.st_mode),
                     LStat(fProgramFolder + f.fFile.fPath, st), LStat(backupRoot + f.fFile.fPath, st)};
        // E.g. first file placed, second and third still staged and intact: finish. If the third's
        // staged copy is cut short, undo instead.
        if (state.fStaged)
            canFinish = canFinish && FileMatches(updates + f.fFile.fPath, f.fFile);
        else
            canFinish = canFinish && state.fTarget && (!f.fHadOld || state.fBackup);
        states << state;
    }
    try {
        QStringList made;
        if (canFinish) {
            for (int i = 0; i < journal.fFiles.size(); ++i) {
                const TJournalFile &f = journal.fFiles[i];
                if (!states[i].fStaged)
                    continue;
                const QString target = fProgramFolder + f.fFile.fPath, backup = backupRoot + f.fFile.fPath;
                const QString staged = updates + f.fFile.fPath;
                struct stat old {};
                // Takes the mode from the file in place, else from its old file already in
                // Backup/, else 0644, as ReplaceAll would.
                const bool hasMode = LStat(target, old) || (f.fHadOld && LStat(backup, old));
                ::chmod(QFile::encodeName(staged).constData(),
                        hasMode ? (old.st_mode & cPermissionBits) : cNewFileMode);
                // The old file is still in place, so it is moved aside before the new one arrives.
                if (states[i].fTarget && f.fHadOld) {
                    MakeFolders(QFileInfo(backup).path(), made);
                    RenameFile(target, backup);
                }
                MakeFolders(QFileInfo(target).path(), made);
                RenameFile(staged, target);
            }
        } else {
            // Undo runs in reverse of the journal's order, the order of ReplaceAll's undo.
            for (int i = int(journal.fFiles.size()) - 1; i >= 0; --i) {
                const TJournalFile &f = journal.fFiles[i];
                const TState &state = states[i];
                const QString target = fProgramFolder + f.fFile.fPath, backup = backupRoot + f.fFile.fPath;
                // Covers a new file already placed and an old one moved aside whose new file never
                // arrived; the rename overwrites any new file at the target.
                if (f.fHadOld && state.fBackup && (!state.fStaged || !state.fTarget))
                    RenameFile(backup, target); // the new file put in place, or the old one moved aside
                else if (f.fHadOld && !state.fTarget && !state.fBackup)
                    throw EInkvale(QStringLiteral("The old \"%1\" is neither in place nor in \"%2\".")
                                       .arg(f.fFile.fPath, backupRoot));
                else if (!f.fHadOld && !state.fStaged && state.fTarget &&
                         ::unlink(QFile::encodeName(target).constData()) != 0)
                    throw EInkvale(QStringLiteral("\"%1\" could not be removed: %2").arg(target, ErrnoText(errno)));
            }
        }
    } catch (const EInkvale &e) {
        // RemoveJournal is not reached on this path, so the journal stays for another attempt.
        throw EInkvale(QStringLiteral("An update to version %1 was cut short, and it can neither be finished nor "
                                      "undone: %2 The journal \"%3\" stays for the next attempt.")
                           .arg(journal.fVersion, e.FullText(), journalFile));
    }
    // After either path the folder holds one version, so the journal and the staged files go.
    RemoveJournal();
    QDir(updates).removeRecursively();
    // Set only when the update was finished, so Run takes that version as current and does not
    // install it twice.
    if (canFinish)
        fRecoveredVersion = journal.fVersion;
    const QString done =
        canFinish ? QStringLiteral("An update to version %1 that was cut short is finished now.").arg(journal.fVersion)
                  : QStringLiteral("An update to version %1 that was cut short is undone: the files it replaced are "
                                   "back from \"%2\".")
                        .arg(journal.fVersion, backupRoot);
    Log(done);
    return done;
}

// Does nothing when the program folder cannot be written or holds no journal; only the folder is
// set, as recovery needs no server or key.
QString RecoverInterruptedUpdate(const QString &mProgramFolder) {
    if (!ProgramFolderProblem(mProgramFolder).isEmpty())
        return QString();
    TUpdaterSettings settings;
    settings.fProgramFolder = mProgramFolder;
    // Built before the journal check so its constructor sets the log location before any recovery
    // is logged.
    TWebUpdater updater(settings);
    if (!QFileInfo::exists(IncludeTrailingPathDelimiter(QFileInfo(mProgramFolder).canonicalFilePath()) +
                           cUpdateJournalFileName))
        return QString();
    return updater.RecoverInterruptedUpdate();
}
