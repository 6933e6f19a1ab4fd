#pragma once

#include "util/UpdateInfo.h"

#include <QString>

#include <functional>
#include <memory>

class TIniFile;

// The program's updater: asks the update server whether a newer version
// exists and installs it, without a window (the command of the main window
// and `inkvale-tool update` both drive it).
//
// The server's base address holds "Update.xml" and "Update.xml.sig" and the
// files they name at their relative paths. Nothing the server sends is
// trusted until the signature over "Update.xml" checks with the public key
// installed with the program; only then are the files downloaded into
// "Updates/", each checked for size and SHA-256 before any file of the
// program is touched. Files are then replaced one by one (the old one moved
// to "Backup/", the new one renamed into place); if one fails, every file
// already replaced comes back from "Backup/". Nothing downloaded is ever run.
//
// Before the first file is replaced, a journal (the files, whether each had
// an old one, their sizes and SHA-256) is written into the program folder;
// it goes when the replacement is complete or wholly undone. A run killed in
// between (or a lost power) leaves it, and the next start of the window or
// of an update finishes the replacement from "Updates/" when every file
// still there checks, else puts the old files back from "Backup/". No update
// starts while a journal is pending, so "Backup/" is never overwritten
// while it still holds what a journal needs.

/// Texts the updater speaks with.
inline const QString cUpdateWaitText = QStringLiteral("Wait while updating...");
inline const QString cUpdateCaption = QStringLiteral("Updating the application... Please wait.");
inline const QString cUpdateAbortMessage = QStringLiteral("Cancelled");
inline const QString cUpdateErrorMessage = QStringLiteral("An error occurred while updating.");
inline const QString cUpdateSuccessMessage = QStringLiteral("Update is done successfully.");
inline const QString cUpdateLogFileName = QStringLiteral("Updater.txt");
inline const QString cUpdatesFolderName = QStringLiteral("Updates");
inline const QString cBackupFolderName = QStringLiteral("Backup");
/// The journal of a replacement under way, in the program folder.
inline const QString cUpdateJournalFileName = QStringLiteral("Update.journal");

/// Seconds without a byte from the server before a transfer is given up.
inline constexpr int cDefaultUpdateTimeoutSeconds = 30;
/// Seconds the transfers of one run may take in all: a server that sends a
/// byte now and then is never silent for long, yet never finishes.
inline constexpr int cDefaultUpdateDeadlineSeconds = 300;

/// How one run of the updater is set up.
struct TUpdaterSettings {
    QString fServer;         ///< base address: https, or http on the loopback address
    QString fPublicKeyFile;  ///< the publisher's public key (PEM)
    QString fProgramFolder;  ///< the folder whose files an update replaces
    QString fCurrentVersion; ///< "%d.%d.%d.%d" of the running program
    int fTimeoutSeconds = cDefaultUpdateTimeoutSeconds;
    int fDeadlineSeconds = cDefaultUpdateDeadlineSeconds;
};

/// The settings of section "Update" of the settings file: "Server",
/// "PublicKey" (default: "inkvale-update.pub" in the program folder),
/// "TimeoutSeconds" and "DeadlineSeconds"; the program folder and the running
/// version as given.
TUpdaterSettings ReadUpdaterSettings(const TIniFile &mIni, const QString &mProgramFolder,
                                     const QString &mCurrentVersion);

/// `$XDG_STATE_HOME/Inkvale/` (default `~/.local/state/Inkvale/`): where the
/// log goes when the program folder cannot be written.
QString UpdateStateFolder();

/// Why the program folder must not be written by the updater (it is not
/// writable, or belongs to the system's package manager), or the empty text
/// when it may be.
QString ProgramFolderProblem(const QString &mProgramFolder);

/// RecoverInterruptedUpdate on `mProgramFolder` when the updater may write
/// there (and nothing when it may not): for the start of the window.
QString RecoverInterruptedUpdate(const QString &mProgramFolder);

/// How a run ended when it did not fail.
enum TUpdateOutcome {
    uoUpToDate, ///< the server has this version
    uoNewer,    ///< a newer version exists (a check only, or declined)
    uoUpdated,  ///< the newer version is installed
    uoCancelled ///< the person cancelled a transfer
};

class TWebUpdater {
public:
    explicit TWebUpdater(TUpdaterSettings mSettings);
    ~TWebUpdater();
    TWebUpdater(const TWebUpdater &) = delete;
    TWebUpdater &operator=(const TWebUpdater &) = delete;

    /// Progress of a transfer: what is being fetched, bytes done and bytes
    /// expected (0 when unknown). Returning false cancels. Also called about
    /// ten times a second while the server is silent, so a Cancel is heard.
    std::function<bool(const QString &mWhat, qint64 mDone, qint64 mTotal)> fOnProgress;
    /// Asked once a newer version is found, with what the server offers; false
    /// installs nothing (the run ends with uoNewer).
    std::function<bool(const TUpdateInfo &mInfo)> fConfirmInstall;
    /// Called before each file is put in place; a test makes it throw to
    /// see the files already replaced restored.
    std::function<void(const TUpdateFile &mFile)> fBeforeReplace;
    /// Called before each rename that puts a file in place or aside; a test
    /// makes it throw something other than EInkvale to see a run killed there.
    std::function<void(const QString &mFrom, const QString &mTo)> fBeforeRename;

    /// Runs the whole check, and with `mInstall` the installation of a newer
    /// version. Every step goes to the log. Raises EInkvale with
    /// cUpdateErrorMessage and the reason as details at the first error; the
    /// program folder is then as it was (apart from the log).
    TUpdateOutcome Start(bool mInstall);

    /// Finishes or undoes a replacement that a killed run left (see above).
    /// The sentence that says which was done, or the empty text when none
    /// was pending. Raises EInkvale with cUpdateErrorMessage when it can do
    /// neither; the journal then stays for the next attempt.
    QString RecoverInterruptedUpdate();

    /// What the server offers, once a run has read it.
    const TUpdateInfo &Info() const { return fInfo; }
    /// The log file of this run: "Updater.txt" in the program folder, or in
    /// UpdateStateFolder() when the program folder cannot be written.
    const QString &LogFileName() const { return fLogFileName; }
    /// What the run found left by a killed one and settled (see
    /// RecoverInterruptedUpdate); empty when nothing was.
    const QString &Recovered() const { return fRecovered; }

private:
    class TFetcher;
    void Log(const QString &mText) const;
    TUpdateOutcome Run(bool mInstall);
    QByteArray FetchSmall(const QString &mName, qint64 mCap);
    void Install();
    void DownloadAll(const QString &mUpdatesFolder);
    void ReplaceAll(const QString &mUpdatesFolder);
    QString Recover();
    void RemoveJournal();
    void Rename(const QString &mFrom, const QString &mTo);

    TUpdaterSettings fSettings;
    QString fProgramFolder; // canonical, with a trailing "/"
    QString fFolderProblem;
    QString fLogFileName;
    QString fRecovered;
    QString fRecoveredVersion; // the version a finished recovery put in place
    TUpdateInfo fInfo;
    std::unique_ptr<TFetcher> fFetcher;
};
