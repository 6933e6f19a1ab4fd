/*
 * Reads, edits and writes the program's INI settings file, and maps the main window's settings to
 * and from its keys. TIniFile keeps the file as a list of text lines. Reads look up a section line
 * and then a key line below it. Writes replace that key's line or insert a new one, so comments
 * and unknown keys survive. Save rewrites the file only when its text differs from what is on
 * disk. The free functions work out the configuration and working folders and create the default
 * folders on a first start. RestoreMainSettings and StoreMainSettings each go through one
 * TIniFile: read over the defaults, or write and then Save.
 */
#include "workflow/window/MainSettings.h"

#include "imaging/ImageLoader.h"

#include "util/FileUtils.h"
#include "util/InkvaleError.h"
#include "util/StringUtils.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>
#include <QLocale>

namespace {

const QString kSection = QStringLiteral("FormMain");
const QString kSealSection = QStringLiteral("Seal");
const QString kDeskSection = QStringLiteral("Desk");
// Upper bound for [Desk] PollSeconds on restore; the lower bound there is 1.
constexpr int kMaxPollSeconds = 600;

// "[ Desk ]" gives the name "Desk". "[]" passes with an empty name, and a lone "[" fails the size
// test. mName may be null when only the test is wanted.
bool IsSectionLine(const QString &mLine, QString *mName = nullptr) {
    const QString t = mLine.trimmed();
    if (t.size() < 2 || !t.startsWith(u'[') || !t.endsWith(u']'))
        return false;
    if (mName)
        *mName = t.mid(1, t.size() - 2).trimmed();
    return true;
}

// Splits "key=value"; false for comments and lines without "=".
bool SplitEntry(const QString &mLine, QString &mKey, QString &mValue) {
    const QString t = mLine.trimmed();
    if (t.isEmpty() || t.startsWith(u';') || t.startsWith(u'#'))
        return false;
    // Only the first "=" splits, so "a=b=c" gives key "a" and value "b=c". eq == 0 rejects
    // "=value", which has no key, as well as a line without "=".
    const qsizetype eq = t.indexOf(u'=');
    if (eq <= 0)
        return false;
    mKey = t.left(eq).trimmed();
    mValue = t.mid(eq + 1).trimmed();
    return true;
}

// Keeps at least one character, so "/" stays "/" while "Signed//" becomes "Signed". Callers use it
// to compare folders whether or not they end in a delimiter.
QString StripTrailingDelimiter(QString mFolder) {
    while (mFolder.size() > 1 && (mFolder.endsWith(u'/') || mFolder.endsWith(u'\\')))
        mFolder.chop(1);
    return mFolder;
}

} // namespace

// When the read fails, fLines stays empty and Write builds the file from scratch.
TIniFile::TIniFile(const QString &mFileName) : fFileName(mFileName) {
    QByteArray data;
    if (!ReadWholeFile(mFileName, data))
        return;
    QString text = QString::fromUtf8(data);
    // A lone CR ends a line too: kept inside a value it would become a space
    // when the value is written back, and the setting would change.
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n")).replace(u'\r', u'\n');
    fLines = text.split(u'\n');
    // Trailing empty lines are dropped because Save adds one final "\n". Text "a\n" splits into
    // "a" and "", and after the drop it saves back as "a\n" again, not "a\n\n".
    while (!fLines.isEmpty() && fLines.last().isEmpty())
        fLines.removeLast();
}

// Returns the first matching section, so keys in a later duplicate of the same section are never
// read or written.
int TIniFile::FindSection(const QString &mSection) const {
    QString name;
    for (int i = 0; i < fLines.size(); ++i)
        if (IsSectionLine(fLines[i], &name) && SameText(name, mSection))
            return i;
    return -1;
}

int TIniFile::FindKey(int mSectionLine, const QString &mKey) const {
    QString key, value;
    // The scan ends at the next section line, so a key is only found inside its own section; the
    // first matching line wins.
    for (int i = mSectionLine + 1; i < fLines.size() && !IsSectionLine(fLines[i]); ++i)
        if (SplitEntry(fLines[i], key, value) && SameText(key, mKey))
            return i;
    return -1;
}

std::optional<QString> TIniFile::Read(const QString &mSection, const QString &mKey) const {
    const int s = FindSection(mSection);
    if (s < 0)
        return std::nullopt;
    const int k = FindKey(s, mKey);
    if (k < 0)
        return std::nullopt;
    QString key, value;
    // FindKey already proved this line splits, so the result is not checked again.
    SplitEntry(fLines[k], key, value);
    return value;
}

QString TIniFile::ReadString(const QString &mSection, const QString &mKey, const QString &mDefault) const {
    return Read(mSection, mKey).value_or(mDefault);
}

bool TIniFile::ReadBool(const QString &mSection, const QString &mKey, bool mDefault) const {
    const auto v = Read(mSection, mKey);
    if (!v)
        return mDefault;
    // Blanks around the value are a hand edit's, not part of it; "1" and "0"
    // are how other programs (and people) write a switch.
    const QString u = AsciiUpper(Trim(*v));
    if (u == u"TRUE" || u == u"YES" || u == u"Y" || u == u"1")
        return true;
    if (u == u"FALSE" || u == u"NO" || u == u"N" || u == u"0")
        return false;
    return mDefault;
}

int TIniFile::ReadInteger(const QString &mSection, const QString &mKey, int mDefault) const {
    const auto v = Read(mSection, mKey);
    if (!v)
        return mDefault;
    bool ok = false;
    // A value that overflows int or carries other text fails the conversion and gives mDefault.
    const int n = v->toInt(&ok); // C locale: digits and a sign only
    return ok ? n : mDefault;
}

void TIniFile::Write(const QString &mSection, const QString &mKey, const QString &mValue) {
    // A value is one line: a line break in it would start a new entry.
    QString value = mValue;
    value.replace(u'\r', u' ').replace(u'\n', u' ');
    const QString line = mKey + u'=' + value;
    int s = FindSection(mSection);
    // A new section goes at the end of the file, after one blank line unless the last line is
    // already blank. A file ending in "x=1" gets "", "[Desk]", "Name=…".
    if (s < 0) {
        if (!fLines.isEmpty() && !fLines.last().trimmed().isEmpty())
            fLines << QString();
        fLines << u'[' + mSection + u']' << line;
        return;
    }
    const int k = FindKey(s, mKey);
    if (k >= 0) {
        fLines[k] = line;
        return;
    }
    // After the section's last entry, before any blank lines that end it.
    int at = s + 1;
    for (int i = s + 1; i < fLines.size() && !IsSectionLine(fLines[i]); ++i)
        if (!fLines[i].trimmed().isEmpty())
            at = i + 1;
    fLines.insert(at, line);
}

void TIniFile::WriteBool(const QString &mSection, const QString &mKey, bool mValue) {
    Write(mSection, mKey, mValue ? QStringLiteral("TRUE") : QStringLiteral("FALSE"));
}

void TIniFile::WriteInteger(const QString &mSection, const QString &mKey, int mValue) {
    Write(mSection, mKey, QString::number(mValue));
}

// Only a failed folder creation or a failed write returns false. mReason is set only when it is
// non-null.
bool TIniFile::Save(QString *mReason) const {
    const QString folder = ExtractFilePath(fFileName);
    if (!folder.isEmpty() && !QDir().mkpath(folder)) {
        if (mReason)
            *mReason = QStringLiteral("The folder %1 cannot be made.").arg(folder);
        return false;
    }
    const QByteArray data = (fLines.join(u'\n') + u'\n').toUtf8();
    // The program saves its settings each time it ends, mostly unchanged: a
    // file that already holds them is left as it is, without the synced
    // rewrite that would slow down every quit.
    QByteArray current;
    if (ReadWholeFile(fFileName, current) && current == data)
        return true;
    return WriteWholeFile(fFileName, data, mReason);
}

QString InkvaleConfigFolder() {
    QString base = qEnvironmentVariable("XDG_CONFIG_HOME");
    if (base.isEmpty() || !QDir::isAbsolutePath(base))
        base = QDir::homePath() + QStringLiteral("/.config");
    return IncludeTrailingPathDelimiter(base) + QStringLiteral("Brenwick/Inkvale/");
}

QString InkvaleSettingsFileName() {
    return InkvaleConfigFolder() + QStringLiteral("Inkvale.INI");
}

QString InkvalePrinterSettingsFileName() {
    return InkvaleConfigFolder() + QStringLiteral("Inkvale_Printer.ini");
}

// Built from the default QLocale, so the stamp format follows the user's locale when no
// StampFormat is stored.
QString DefaultStampFormat() {
    const QLocale locale;
    return locale.dateFormat(QLocale::ShortFormat) + u' ' + locale.timeFormat(QLocale::ShortFormat);
}

// The delimiter is stripped so QFileInfo checks the folder itself. mProgramFolder must name an
// existing, writable folder to be used as the base.
QString WorkingFoldersBase(const QString &mProgramFolder) {
    const QFileInfo program(StripTrailingDelimiter(mProgramFolder));
    // An installed program keeps its working folders in the user's data
    // folder, also when root starts it and could write beside it.
    if (program.isDir() && program.isWritable() && !IsPackageManagedFolder(mProgramFolder))
        return IncludeTrailingPathDelimiter(mProgramFolder);
    return IncludeTrailingPathDelimiter(QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation)) +
           QStringLiteral("Inkvale/");
}

// The list of folders fixes the creation order and which ones get a "backup" subfolder (ToSign and
// Incomplete).
QStringList CreateDefaultFolders(const TMainSettings &mSettings, const QString &mBase) {
    const QString base = IncludeTrailingPathDelimiter(mBase);
    const struct {
        QString current;
        const char *name;
        bool backup;
    } folders[] = {{mSettings.fMapFileFolder, "Map", false},
                   {mSettings.fTemplateFolder, "Templates", false},
                   {mSettings.fToSignFolder, "ToSign", true},
                   {mSettings.fSignedFolder, "Signed", false},
                   {mSettings.fIncompleteFolder, "Incomplete", true}};
    // If any one default folder already exists, this is not a first start: nothing is created and
    // the list is empty.
    for (const auto &f : folders)
        if (QFileInfo::exists(base + QLatin1String(f.name)))
            return {};
    QStringList made;
    for (const auto &f : folders) {
        const QString folder = base + QLatin1String(f.name);
        // Restored settings have Incomplete ending in "/". Stripping makes ".../Incomplete/" equal
        // base + "Incomplete", so a default folder still counts as a default.
        if (StripTrailingDelimiter(f.current) != folder)
            continue; // set by the user
        // The folder comes first and its backup second, so a full first start lists Map,
        // Templates, ToSign, ToSign/backup, Signed, Incomplete, Incomplete/backup.
        for (const QString &path : {folder, folder + QStringLiteral("/backup")}) {
            if (path != folder && !f.backup)
                continue;
            // A folder mkpath cannot create is left out of the result without any report.
            if (QDir().mkpath(path))
                made << path;
        }
    }
    return made;
}

void StoreWorkingFolders(const QString &mSettingsFile, const QString &mBase) {
    // absoluteFilePath makes a relative base absolute before it is stored.
    const QString base = IncludeTrailingPathDelimiter(QFileInfo(mBase).absoluteFilePath());
    // Loading the existing file first keeps every other key when Save rewrites it.
    TIniFile ini(mSettingsFile);
    // Incomplete gets its trailing "/" here, the form RestoreMainSettings gives it; the other
    // folders are stored without one.
    for (const auto &[key, folder] : {std::pair{"MapFolder", "Map"},
                                      {"TemplateFolder", "Templates"},
                                      {"ToSignFolder", "ToSign"},
                                      {"SignedFolder", "Signed"},
                                      {"IncompleteFolder", "Incomplete/"}})
        ini.Write(kSection, QString::fromLatin1(key), base + QString::fromLatin1(folder));
    QString reason;
    if (!ini.Save(&reason))
        throw EInkvale(QStringLiteral("Cannot write the settings file %1\n%2").arg(mSettingsFile, reason));
}

// fIncompleteFolder stays empty here; RestoreMainSettings derives it.
TMainSettings TMainSettings::Defaults(const QString &mProgramFolder) {
    const QString base = IncludeTrailingPathDelimiter(mProgramFolder);
    TMainSettings s;
    s.fMapFileFolder = base + QStringLiteral("Map");
    s.fTemplateFolder = base + QStringLiteral("Templates");
    s.fToSignFolder = base + QStringLiteral("ToSign");
    s.fSignedFolder = base + QStringLiteral("Signed");
    s.fStampFormat = DefaultStampFormat();
    return s;
}

// Each key missing from mIni keeps the value already in mSettings or mPlacement, except
// IncompleteFolder, whose fallback is empty so that it is always derived.
void RestoreMainSettings(const TIniFile &mIni, const QString &mProgramFolder, TMainSettings &mSettings,
                         TWindowPlacement &mPlacement) {
    TMainSettings &s = mSettings;
    s.fMapFileFolder = mIni.ReadString(kSection, QStringLiteral("MapFolder"), s.fMapFileFolder);
    s.fTemplateFolder = mIni.ReadString(kSection, QStringLiteral("TemplateFolder"), s.fTemplateFolder);
    s.fToSignFolder = mIni.ReadString(kSection, QStringLiteral("ToSignFolder"), s.fToSignFolder);
    s.fIncompleteFolder = mIni.ReadString(kSection, QStringLiteral("IncompleteFolder"), QString());
    s.fSignedFolder = mIni.ReadString(kSection, QStringLiteral("SignedFolder"), s.fSignedFolder);

    // Without a stored Incomplete folder it sits beside the Signed folder.
    if (s.fIncompleteFolder.isEmpty()) {
        // Example: Signed "/data/Signed/" is stripped to "/data/Signed"; its parent plus
        // "Incomplete" becomes "/data/Incomplete/" after the next line.
        if (!s.fSignedFolder.isEmpty())
            s.fIncompleteFolder =
                ExtractFilePath(StripTrailingDelimiter(s.fSignedFolder)) + QStringLiteral("Incomplete");
        else
            s.fIncompleteFolder = IncludeTrailingPathDelimiter(mProgramFolder) + QStringLiteral("Incomplete");
    }
    // Every path out of this function leaves Incomplete ending in a delimiter.
    s.fIncompleteFolder = IncludeTrailingPathDelimiter(s.fIncompleteFolder);

    s.fStampFormat = mIni.ReadString(kSection, QStringLiteral("StampFormat"), DefaultStampFormat());
    s.fShowPrompt = mIni.ReadBool(kSection, QStringLiteral("ShowPrompt"), s.fShowPrompt);
    s.fShowToSign = mIni.ReadBool(kSection, QStringLiteral("ShowToSign"), s.fShowToSign);
    s.fWantCancel = mIni.ReadBool(kSection, QStringLiteral("WantCancel"), s.fWantCancel);
    // A stored LineBreak below 25 is raised to 25; larger values pass unchanged.
    s.fWizLineBreak = std::max(25, mIni.ReadInteger(kSection, QStringLiteral("LineBreak"), s.fWizLineBreak));
    // The sort column is kept within 0 to 2.
    s.fToSignSort.fColumn =
        FitRange(mIni.ReadInteger(kSection, QStringLiteral("ToSignSortColumn"), s.fToSignSort.fColumn), 0, 2);
    s.fToSignSort.fDescending =
        mIni.ReadBool(kSection, QStringLiteral("ToSignSortDescending"), s.fToSignSort.fDescending);
    s.fSealCertificate = mIni.ReadString(kSealSection, QStringLiteral("Certificate"), s.fSealCertificate);
    s.fRecordUserName = mIni.ReadBool(kSealSection, QStringLiteral("RecordUserName"), s.fRecordUserName);
    // Blanks around the desk name are dropped, so a hand-edited " Desk1 " reads as "Desk1".
    s.fDesk.fName = Trim(mIni.ReadString(kDeskSection, QStringLiteral("Name"), s.fDesk.fName));
    s.fDesk.fTakeOverMinutes =
        FitRange(mIni.ReadInteger(kDeskSection, QStringLiteral("TakeOverMinutes"), s.fDesk.fTakeOverMinutes), 1,
                 kMaxTakeOverMinutes);
    s.fDesk.fPollSeconds = FitRange(mIni.ReadInteger(kDeskSection, QStringLiteral("PollSeconds"), s.fDesk.fPollSeconds),
                                    1, kMaxPollSeconds);
    // The desk is passed on only after its minutes and seconds are kept within range, so it never
    // sees an out-of-range value.
    SetCurrentDesk(s.fDesk);
    // Read only: the file holds it when an administrator has set it.
    SetMaxDocumentPages(mIni.ReadInteger(kSection, QStringLiteral("MaxPages"), cDefaultMaxDocumentPages));

    TWindowPlacement &p = mPlacement;
    p.fMaximized = mIni.ReadBool(kSection, QStringLiteral("Maximized"), p.fMaximized);
    // A negative stored width or height becomes 0.
    p.fWidth = std::max(0, mIni.ReadInteger(kSection, QStringLiteral("Width"), p.fWidth));
    p.fHeight = std::max(0, mIni.ReadInteger(kSection, QStringLiteral("Height"), p.fHeight));
    // ViewMode is kept within 0 to 4 and Zoom within 1 to 500, the track bar's range.
    p.fViewMode = FitRange(mIni.ReadInteger(kSection, QStringLiteral("ViewMode"), p.fViewMode), 0, 4);
    p.fZoom = FitRange(mIni.ReadInteger(kSection, QStringLiteral("Zoom"), p.fZoom), 1, 500);
    p.fFont.fName = mIni.ReadString(kSection, QStringLiteral("DefaultFontName"), p.fFont.fName);
    // An empty font name or a size outside 1 to 500 falls back to a default-constructed
    // TFontSpec's value, not to the value held before.
    if (p.fFont.fName.isEmpty())
        p.fFont.fName = TFontSpec().fName;
    p.fFont.fSize = mIni.ReadInteger(kSection, QStringLiteral("DefaultFontSize"), p.fFont.fSize);
    if (p.fFont.fSize <= 0 || p.fFont.fSize > 500)
        p.fFont.fSize = TFontSpec().fSize;
    p.fFont.fBold = mIni.ReadBool(kSection, QStringLiteral("DefaultFontBold"), p.fFont.fBold);
    p.fFont.fItalic = mIni.ReadBool(kSection, QStringLiteral("DefaultFontItalic"), p.fFont.fItalic);
    p.fFont.fUnderline = mIni.ReadBool(kSection, QStringLiteral("DefaultFontUnderline"), p.fFont.fUnderline);
    p.fFont.fStrikeOut = mIni.ReadBool(kSection, QStringLiteral("DefaultFontStrikeOut"), p.fFont.fStrikeOut);
    // PropertiesWidth is raised to at least 50.
    p.fPropertiesWidth =
        std::max(50, mIni.ReadInteger(kSection, QStringLiteral("PropertiesWidth"), p.fPropertiesWidth));
}

// Values are written as held, without the range checks RestoreMainSettings applies. MaxPages is
// never written, so an administrator's value stays. An existing key keeps its place in the file.
void StoreMainSettings(TIniFile &mIni, const TMainSettings &mSettings, const TWindowPlacement &mPlacement) {
    const TMainSettings &s = mSettings;
    mIni.Write(kSection, QStringLiteral("MapFolder"), s.fMapFileFolder);
    mIni.Write(kSection, QStringLiteral("TemplateFolder"), s.fTemplateFolder);
    mIni.Write(kSection, QStringLiteral("ToSignFolder"), s.fToSignFolder);
    mIni.Write(kSection, QStringLiteral("IncompleteFolder"), s.fIncompleteFolder);
    mIni.Write(kSection, QStringLiteral("SignedFolder"), s.fSignedFolder);
    mIni.Write(kSection, QStringLiteral("StampFormat"), s.fStampFormat);
    mIni.WriteBool(kSection, QStringLiteral("ShowPrompt"), s.fShowPrompt);
    mIni.WriteBool(kSection, QStringLiteral("ShowToSign"), s.fShowToSign);
    mIni.WriteBool(kSection, QStringLiteral("WantCancel"), s.fWantCancel);
    mIni.WriteInteger(kSection, QStringLiteral("LineBreak"), s.fWizLineBreak);
    mIni.WriteInteger(kSection, QStringLiteral("ToSignSortColumn"), s.fToSignSort.fColumn);
    mIni.WriteBool(kSection, QStringLiteral("ToSignSortDescending"), s.fToSignSort.fDescending);
    mIni.Write(kSealSection, QStringLiteral("Certificate"), s.fSealCertificate);
    mIni.WriteBool(kSealSection, QStringLiteral("RecordUserName"), s.fRecordUserName);
    mIni.Write(kDeskSection, QStringLiteral("Name"), s.fDesk.fName);
    mIni.WriteInteger(kDeskSection, QStringLiteral("TakeOverMinutes"), s.fDesk.fTakeOverMinutes);
    mIni.WriteInteger(kDeskSection, QStringLiteral("PollSeconds"), s.fDesk.fPollSeconds);

    const TWindowPlacement &p = mPlacement;
    mIni.WriteBool(kSection, QStringLiteral("Maximized"), p.fMaximized);
    mIni.WriteInteger(kSection, QStringLiteral("Width"), p.fWidth);
    mIni.WriteInteger(kSection, QStringLiteral("Height"), p.fHeight);
    mIni.WriteInteger(kSection, QStringLiteral("ViewMode"), p.fViewMode);
    mIni.WriteInteger(kSection, QStringLiteral("Zoom"), p.fZoom);
    mIni.Write(kSection, QStringLiteral("DefaultFontName"), p.fFont.fName);
    mIni.WriteInteger(kSection, QStringLiteral("DefaultFontSize"), p.fFont.fSize);
    mIni.WriteBool(kSection, QStringLiteral("DefaultFontBold"), p.fFont.fBold);
    mIni.WriteBool(kSection, QStringLiteral("DefaultFontItalic"), p.fFont.fItalic);
    mIni.WriteBool(kSection, QStringLiteral("DefaultFontUnderline"), p.fFont.fUnderline);
    mIni.WriteBool(kSection, QStringLiteral("DefaultFontStrikeOut"), p.fFont.fStrikeOut);
    mIni.WriteInteger(kSection, QStringLiteral("PropertiesWidth"), p.fPropertiesWidth);
}
