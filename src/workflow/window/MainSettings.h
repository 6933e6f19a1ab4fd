#pragma once

#include "workflow/road/Claims.h"
#include "imaging/VectorPage.h"
#include "workflow/interaction/UserInteraction.h"

#include <QString>
#include <QStringList>

#include <optional>

// The user's settings of the main window: the working folders, the stamp
// format, the three switches, the data-entry line break and the window
// placement. They live in section "FormMain" of Inkvale.INI below the user's
// configuration folder; everything else in that file is kept as it is.

/// One INI file held in memory: sections of `key=value` lines, looked up
/// without regard to case, written back whole through a temporary file so a
/// crash never leaves half a settings file. Lines it does not understand and
/// sections it is not asked about survive a round trip.
class TIniFile {
public:
    /// Reads `mFileName`; a missing or unreadable file gives an empty store.
    explicit TIniFile(const QString &mFileName);

    /// The value of `mKey` in `mSection`; nullopt when absent.
    std::optional<QString> Read(const QString &mSection, const QString &mKey) const;
    QString ReadString(const QString &mSection, const QString &mKey, const QString &mDefault) const;
    /// "TRUE", "YES", "Y", "1" read as true and "FALSE", "NO", "N", "0" as
    /// false, in any case; any other text and a missing key give `mDefault`.
    bool ReadBool(const QString &mSection, const QString &mKey, bool mDefault) const;
    /// A decimal integer; anything unreadable gives `mDefault`.
    int ReadInteger(const QString &mSection, const QString &mKey, int mDefault) const;

    void Write(const QString &mSection, const QString &mKey, const QString &mValue);
    void WriteBool(const QString &mSection, const QString &mKey, bool mValue);
    void WriteInteger(const QString &mSection, const QString &mKey, int mValue);

    /// Writes the whole file (folders created as needed); false on failure,
    /// with the reason for the user in `mReason`.
    bool Save(QString *mReason = nullptr) const;

    const QString &FileName() const { return fFileName; }

private:
    int FindSection(const QString &mSection) const;
    int FindKey(int mSectionLine, const QString &mKey) const;

    QString fFileName;
    QStringList fLines;
};

/// `$XDG_CONFIG_HOME` (or `~/.config`) + "/Brenwick/Inkvale/", with the
/// trailing "/".
QString InkvaleConfigFolder();
/// The settings file: the configuration folder + "Inkvale.INI".
QString InkvaleSettingsFileName();
/// The print settings file beside the settings file.
QString InkvalePrinterSettingsFileName();

/// Points the settings file `mSettingsFile` at the working folders below
/// `mBase` (Map, Templates, ToSign, Signed, Incomplete), keeping every other
/// setting. Throws EInkvale naming the file when it cannot be written.
void StoreWorkingFolders(const QString &mSettingsFile, const QString &mBase);

/// Window placement kept with the settings; the keys are ours.
struct TWindowPlacement {
    bool fMaximized = false;
    int fWidth = 0; // 0: the window's own default
    int fHeight = 0;
    int fViewMode = 0; // index in the view list ("Auto Fit" first)
    int fZoom = 100;   // track bar position, 1 to 500
    TFontSpec fFont;   // default font of new fields
    int fPropertiesWidth = 212;
};

/// The ten program settings with their values after window creation.
struct TMainSettings {
    QString fMapFileFolder;
    QString fTemplateFolder;
    QString fToSignFolder;
    QString fIncompleteFolder; // empty until restored
    QString fSignedFolder;
    QString fStampFormat;
    bool fShowPrompt = true;
    bool fShowToSign = true;
    /// The to-sign monitor's sort, as the person last chose it.
    TListSort fToSignSort;
    bool fWantCancel = false;
    int fWizLineBreak = 25;
    /// [Seal] Certificate: the PKCS#12 file that seals signed PDFs; empty: no seal.
    QString fSealCertificate;
    /// [Seal] RecordUserName: the login name goes into the audit record.
    bool fRecordUserName = false;
    /// [Desk] Name, TakeOverMinutes, PollSeconds: this desk among others on
    /// shared folders.
    TDeskSettings fDesk;

    /// The values a fresh window starts with: the four folders below
    /// `mProgramFolder` (the folder of WorkingFoldersBase, with or without a
    /// trailing "/"), the
    /// locale's short date and time as stamp format.
    static TMainSettings Defaults(const QString &mProgramFolder);
};

/// The locale's short date format, a blank and its short time format.
QString DefaultStampFormat();

/// Where the default working folders go: beside the program when its folder
/// is writable (a build or a portable copy), else `$XDG_DATA_HOME/Inkvale`
/// (`~/.local/share/Inkvale`) for an installed program. Always ends in "/".
QString WorkingFoldersBase(const QString &mProgramFolder);

/// On a first start, when none of the default working folders below `mBase`
/// exists yet, creates those of `mSettings` that are still the defaults, and
/// the "backup" folders of ToSign and Incomplete, so dialogs and the to-sign
/// monitor point at real folders. A folder a user has set is never created.
/// The folders made, in order.
QStringList CreateDefaultFolders(const TMainSettings &mSettings, const QString &mBase);

/// Reads section "FormMain" (and "Seal") over `mSettings` (the current values are the
/// defaults), derives the Incomplete folder when none is stored and raises a
/// line break below 25 to 25. Nothing is reported for a missing file or key.
void RestoreMainSettings(const TIniFile &mIni, const QString &mProgramFolder, TMainSettings &mSettings,
                         TWindowPlacement &mPlacement);

/// Writes the ten keys and the placement into section "FormMain" of `mIni`
/// (not yet to disk: call `Save`).
void StoreMainSettings(TIniFile &mIni, const TMainSettings &mSettings, const TWindowPlacement &mPlacement);
