// Settings of the main window: defaults, derived folders, value parsing,
// round trips through the INI file, and the print settings record.

#include "TestSupport.h"
#include "workflow/window/MainSettings.h"
#include "workflow/window/PrintSettings.h"

#include <QRegularExpression>

#include <gtest/gtest.h>

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace {

// Settings and window placement as filled by one restore.
struct TRestored {
    TMainSettings fSettings;
    TWindowPlacement fPlacement;
};

// Starts from the defaults for the program folder and lets the file's values overlay them, as the
// program does.
TRestored RestoreFrom(const QString &mIniFile, const QString &mProgramFolder = QStringLiteral("/opt/inkvale")) {
    TRestored r{TMainSettings::Defaults(mProgramFolder), {}};
    RestoreMainSettings(TIniFile(mIniFile), mProgramFolder, r.fSettings, r.fPlacement);
    return r;
}

} // namespace

TEST(MainSettings, FirstStartWithoutSettingsFileGivesFoldersBesideTheProgram) {
    TScratchDir dir;
    const TRestored r = RestoreFrom(dir.File("missing.INI"));
    EXPECT_EQ(r.fSettings.fMapFileFolder, "/opt/inkvale/Map");
    EXPECT_EQ(r.fSettings.fTemplateFolder, "/opt/inkvale/Templates");
    EXPECT_EQ(r.fSettings.fToSignFolder, "/opt/inkvale/ToSign");
    EXPECT_EQ(r.fSettings.fSignedFolder, "/opt/inkvale/Signed");
    // Only the Incomplete folder ends with a delimiter.
    EXPECT_EQ(r.fSettings.fIncompleteFolder, "/opt/inkvale/Incomplete/");
    EXPECT_TRUE(r.fSettings.fShowPrompt);
    EXPECT_TRUE(r.fSettings.fShowToSign);
    EXPECT_FALSE(r.fSettings.fWantCancel);
    EXPECT_EQ(r.fSettings.fWizLineBreak, 25);
    // The monitor lists the oldest package first until the person sorts otherwise.
    EXPECT_EQ(r.fSettings.fToSignSort, (TListSort{1, false}));
    EXPECT_EQ(r.fSettings.fStampFormat, DefaultStampFormat());
    EXPECT_FALSE(r.fSettings.fStampFormat.trimmed().isEmpty());
}

// A program folder this user can write to is used with a trailing slash added; otherwise a folder
// below XDG_DATA_HOME is.
TEST(MainSettings, WorkingFoldersGoBesideAWritableProgramElseBelowTheUsersDataFolder) {
    TScratchDir dir;
    EXPECT_EQ(WorkingFoldersBase(dir.Path()), dir.Path() + "/");
    const QByteArray saved = qgetenv("XDG_DATA_HOME");
    // Redirected so the fallback path is predictable; the old value is put back below with the
    // same unset-or-empty distinction.
    qputenv("XDG_DATA_HOME", dir.File("data").toUtf8());
    // An installed program: its folder is not one this user may write to.
    EXPECT_EQ(WorkingFoldersBase(dir.File("no-such-program-folder")), dir.File("data/Inkvale/"));
    // Installed by the package manager: the data folder, even for root, who
    // could write into /usr/bin.
    EXPECT_EQ(WorkingFoldersBase(QStringLiteral("/usr/bin")), dir.File("data/Inkvale/"));
    if (saved.isNull())
        qunsetenv("XDG_DATA_HOME");
    else
        qputenv("XDG_DATA_HOME", saved);
}

// CreateDefaultFolders makes the default folders that lie below the base together with backup
// folders for ToSign and Incomplete, and returns what it made, in order.
TEST(MainSettings, DefaultFoldersAreMadeOnAFirstStartOnly) {
    TScratchDir dir;
    const QString base = dir.File("work/");
    TMainSettings s = TMainSettings::Defaults(base);
    s.fIncompleteFolder = base + "Incomplete/";
    s.fSignedFolder = dir.File("mine/Signed"); // set by the user
    // Signed is missing because the user moved it out of the base, and neither the user's folder
    // nor the base's Signed folder is made.
    const QStringList made = CreateDefaultFolders(s, base);
    EXPECT_EQ(made, QStringList({base + "Map", base + "Templates", base + "ToSign", base + "ToSign/backup",
                                 base + "Incomplete", base + "Incomplete/backup"}));
    EXPECT_FALSE(QFileInfo::exists(s.fSignedFolder));
    EXPECT_FALSE(QFileInfo::exists(base + "Signed"));

    // Once one of them exists, nothing more is made (a user may have removed one).
    QDir(base + "Templates").removeRecursively();
    // An empty list means nothing was made.
    EXPECT_TRUE(CreateDefaultFolders(s, base).isEmpty());
    EXPECT_FALSE(QFileInfo::exists(base + "Templates"));
}

// Without a stored Incomplete folder it becomes the sibling of the Signed folder: a trailing
// delimiter is dropped, the last part replaced by Incomplete, and a forward slash appended, even
// after a backslash path.
TEST(MainSettings, IncompleteFolderIsDerivedFromTheSignedFolder) {
    struct TCase {
        const char *fSigned;
        const char *fIncomplete;
    } cases[] = {
        {"/data/Out/Signed", "/data/Out/Incomplete/"},
        {"/data/Out/Signed/", "/data/Out/Incomplete/"},
        {"D:\\Out\\Signed", "D:\\Out\\Incomplete/"},
    };
    for (const TCase &c : cases) {
        TScratchDir dir;
        WriteBytes(dir.File("s.INI"), QByteArray("[FormMain]\nSignedFolder=") + c.fSigned + "\n");
        const TRestored r = RestoreFrom(dir.File("s.INI"));
        EXPECT_EQ(r.fSettings.fIncompleteFolder, c.fIncomplete) << c.fSigned;
        EXPECT_EQ(r.fSettings.fSignedFolder, c.fSigned);
        // The map folder is not in the file, so it keeps its default.
        EXPECT_EQ(r.fSettings.fMapFileFolder, "/opt/inkvale/Map");
    }
    // A stored Incomplete folder is kept, with a trailing delimiter added.
    TScratchDir dir;
    WriteBytes(dir.File("s.INI"), "[FormMain]\nSignedFolder=/a/Signed\nIncompleteFolder=/b/Open\n");
    // A stored value wins over the derived one.
    EXPECT_EQ(RestoreFrom(dir.File("s.INI")).fSettings.fIncompleteFolder, "/b/Open/");
}

TEST(MainSettings, ValuesAreReadAsStoredWithBooleanWordsAndLineBreakFloor) {
    struct TCase {
        const char *fText;
        bool fExpected; // default is true for ShowPrompt
    } bools[] = {{"TRUE", true}, {"yes", true}, {"y", true},    {"FALSE", false}, {"No", false},
                 {"n", false},   {"0", false},  {"1", true},    {"0 ", false},    {"", true},
                 {"2", true},    {"-1", true},  {"maybe", true}};
    // TRUE, yes, y and 1 read as true and FALSE, No, n and 0 as false, in any case and with
    // trailing blanks trimmed; any other text, empty included, keeps the default true.
    for (const auto &c : bools) {
        TScratchDir dir;
        // A lower-case section and key and blanks around '=' still match.
        WriteBytes(dir.File("s.INI"), QByteArray("[formmain]\nshowprompt = ") + c.fText + "\n");
        EXPECT_EQ(RestoreFrom(dir.File("s.INI")).fSettings.fShowPrompt, c.fExpected) << c.fText;
    }
    struct TLine {
        const char *fText;
        int fExpected;
    } lines[] = {{"10", 25}, {"25", 25}, {"40", 40}, {"-3", 25}, {"abc", 25}};
    for (const auto &c : lines) {
        TScratchDir dir;
        WriteBytes(dir.File("s.INI"), QByteArray("[FormMain]\r\nLineBreak=") + c.fText + "\r\n");
        EXPECT_EQ(RestoreFrom(dir.File("s.INI")).fSettings.fWizLineBreak, c.fExpected) << c.fText;
    }
    // [Desk]: defaults, then values kept within their bounds.
    const TDeskSettings before = CurrentDesk();
    TScratchDir dir;
    WriteBytes(dir.File("s.INI"), "[FormMain]\r\n");
    TDeskSettings desk = RestoreFrom(dir.File("s.INI")).fSettings.fDesk;
    EXPECT_EQ(desk.fName, QString());
    EXPECT_EQ(desk.fTakeOverMinutes, 30);
    EXPECT_EQ(desk.fPollSeconds, 2);
    // The name is trimmed; TakeOverMinutes 0 is raised to 1 and PollSeconds 99999 lowered to 600.
    WriteBytes(dir.File("s.INI"), "[Desk]\r\nName= Counter 3 \r\nTakeOverMinutes=0\r\nPollSeconds=99999\r\n");
    desk = RestoreFrom(dir.File("s.INI")).fSettings.fDesk;
    EXPECT_EQ(desk.fName, QStringLiteral("Counter 3"));
    EXPECT_EQ(desk.fTakeOverMinutes, 1);
    EXPECT_EQ(desk.fPollSeconds, 600);
    EXPECT_EQ(CurrentDesk().fName, QStringLiteral("Counter 3")) << "the desk's claims carry it";
    SetCurrentDesk(before);
}

// Lines ended by a lone CR are lines, so what is read is what a save keeps.
TEST(MainSettings, LoneCarriageReturnsEndLines) {
    TScratchDir dir;
    const QString file = dir.File("s.INI");
    // "/b" falls on a line of its own with no '=', so SignedFolder reads "/a" rather than holding
    // a CR.
    WriteBytes(file, "[FormMain]\rSignedFolder=/a\r/b\rLineBreak=30\r");
    TRestored r = RestoreFrom(file);
    EXPECT_EQ(r.fSettings.fSignedFolder, "/a");
    EXPECT_EQ(r.fSettings.fWizLineBreak, 30);
    TIniFile ini(file);
    StoreMainSettings(ini, r.fSettings, r.fPlacement);
    ASSERT_TRUE(ini.Save());
    // After a save the value reads back unchanged.
    EXPECT_EQ(RestoreFrom(file).fSettings.fSignedFolder, "/a");
}

// Each quit saves the settings: a file that already holds them is not
// rewritten, and a changed value still is.
TEST(MainSettings, SaveLeavesAFileThatHoldsTheSameSettingsAlone) {
    TScratchDir dir;
    const QString file = dir.File("s.INI");
    WriteBytes(file, "[FormMain]\nLineBreak=30\n");
    // Dated a day back so a rewrite would show as a changed modification time.
    const QDateTime old = QDateTime::currentDateTimeUtc().addDays(-1);
    {
        QFile f(file);
        // setFileTime needs an open file.
        ASSERT_TRUE(f.open(QIODevice::ReadWrite) && f.setFileTime(old, QFileDevice::FileModificationTime));
    }
    TIniFile same(file);
    same.WriteInteger(QStringLiteral("FormMain"), QStringLiteral("LineBreak"), 30);
    ASSERT_TRUE(same.Save());
    // Writing the value already stored leaves the modification time untouched.
    EXPECT_EQ(QFileInfo(file).lastModified().toSecsSinceEpoch(), old.toSecsSinceEpoch());

    TIniFile changed(file);
    changed.WriteInteger(QStringLiteral("FormMain"), QStringLiteral("LineBreak"), 40);
    ASSERT_TRUE(changed.Save());
    // A changed value rewrites the file with the same layout and line endings.
    EXPECT_EQ(ReadBytes(file), QByteArray("[FormMain]\nLineBreak=40\n"));
}

TEST(MainSettings, SaveWritesTheTenKeysAndKeepsTheRestOfTheFile) {
    TScratchDir dir;
    const QString file = dir.File("sub/Inkvale.INI");
    QDir().mkpath(dir.File("sub"));
    // An unrelated section and an unknown key must survive, and ShowPrompt must be replaced, not
    // duplicated.
    WriteBytes(file, "[Other]\nKeep=1\n\n[FormMain]\nUnknown=x\nShowPrompt=TRUE\n");

    // Defaults for "/p" give the folders "/p/Templates", "/p/ToSign" and "/p/Signed" checked
    // below.
    TMainSettings s = TMainSettings::Defaults(QStringLiteral("/p"));
    s.fIncompleteFolder = QStringLiteral("/p/Incomplete/");
    s.fMapFileFolder = QStringLiteral("/maps with space/Map");
    s.fStampFormat = QStringLiteral("yyyy-MM-dd HH:mm");
    s.fShowPrompt = false;
    s.fWantCancel = true;
    s.fWizLineBreak = 30;
    s.fToSignSort = {2, true};
    TWindowPlacement p;
    p.fMaximized = true;
    p.fWidth = 1024;
    p.fHeight = 700;
    p.fViewMode = 2;
    p.fZoom = 37;
    p.fFont.fName = QStringLiteral("Arial");
    p.fFont.fSize = 14;
    p.fFont.fBold = true;
    p.fPropertiesWidth = 260;
    TIniFile ini(file);
    StoreMainSettings(ini, s, p);
    ASSERT_TRUE(ini.Save());

    const QString text = QString::fromUtf8(ReadBytes(file));
    // Whole lines: "Folder=/p/Signed" must not pass for "SignedFolder=/p/Signed".
    const QStringList lines = text.split(QRegularExpression(QStringLiteral("\r?\n")));
    for (const char *line :
         {"[FormMain]", "MapFolder=/maps with space/Map", "TemplateFolder=/p/Templates", "ToSignFolder=/p/ToSign",
          "IncompleteFolder=/p/Incomplete/", "SignedFolder=/p/Signed", "StampFormat=yyyy-MM-dd HH:mm",
          "ShowPrompt=FALSE", "ShowToSign=TRUE", "WantCancel=TRUE", "LineBreak=30", "[Other]", "Keep=1", "Unknown=x"})
        EXPECT_TRUE(lines.contains(QString::fromLatin1(line))) << line << "\n" << text.toStdString();
    EXPECT_EQ(text.count(QStringLiteral("ShowPrompt=")), 1);

    // Restoring with another program folder shows the folders come from the file, not from the
    // defaults.
    const TRestored r = RestoreFrom(file, QStringLiteral("/elsewhere"));
    EXPECT_EQ(r.fSettings.fMapFileFolder, s.fMapFileFolder);
    EXPECT_EQ(r.fSettings.fTemplateFolder, s.fTemplateFolder);
    EXPECT_EQ(r.fSettings.fIncompleteFolder, s.fIncompleteFolder);
    EXPECT_EQ(r.fSettings.fStampFormat, s.fStampFormat);
    EXPECT_FALSE(r.fSettings.fShowPrompt);
    EXPECT_TRUE(r.fSettings.fWantCancel);
    EXPECT_EQ(r.fSettings.fWizLineBreak, 30);
    EXPECT_EQ(r.fSettings.fToSignSort, (TListSort{2, true}));
    EXPECT_TRUE(r.fPlacement.fMaximized);
    EXPECT_EQ(r.fPlacement.fWidth, 1024);
    EXPECT_EQ(r.fPlacement.fHeight, 700);
    EXPECT_EQ(r.fPlacement.fViewMode, 2);
    EXPECT_EQ(r.fPlacement.fZoom, 37);
    EXPECT_EQ(r.fPlacement.fFont, p.fFont);
    EXPECT_EQ(r.fPlacement.fPropertiesWidth, 260);
}

TEST(MainSettings, SettingsFilesLiveBelowTheUsersConfigurationFolder) {
    const QByteArray old = qgetenv("XDG_CONFIG_HOME");
    qputenv("XDG_CONFIG_HOME", "/tmp/cfg");
    EXPECT_EQ(InkvaleSettingsFileName(), "/tmp/cfg/Brenwick/Inkvale/Inkvale.INI");
    EXPECT_EQ(InkvalePrinterSettingsFileName(), "/tmp/cfg/Brenwick/Inkvale/Inkvale_Printer.ini");
    // Unset so the fallback below the home folder is checked; the old value is put back only if
    // there was one.
    qunsetenv("XDG_CONFIG_HOME");
    EXPECT_EQ(InkvaleSettingsFileName(), QDir::homePath() + "/.config/Brenwick/Inkvale/Inkvale.INI");
    if (!old.isNull())
        qputenv("XDG_CONFIG_HOME", old);
}

TEST(PrintSettings, RecordIs86LittleEndianBytesAndRoundTrips) {
    const TPrintSettings fresh;
    const QByteArray record = fresh.ToRecord();
    ASSERT_EQ(record.size(), TPrintSettings::kRecordSize);
    // MarginTop 1.0 as a little-endian double, Position 4 and Size 1 after the margins.
    EXPECT_EQ(record.left(8).toHex(), "000000000000f03f");
    // Offset 32 follows four 8-byte margin doubles.
    EXPECT_EQ(int(record[32]), 4);
    EXPECT_EQ(int(record[33]), 1);

    // Window defaults differ from a fresh record in the left margin and the size.
    const TPrintSettings window = TPrintSettings::WindowDefaults();
    EXPECT_EQ(window.fMarginLeft, 0.5);
    EXPECT_EQ(window.fSize, 0);

    TScratchDir dir;
    TPrintSettings changed = window;
    changed.fMarginTop = 0.75;
    changed.fPosition = 8;
    changed.fThumbnailColumns = 7;
    changed.fPrintSelected = true;
    // The cfg folder does not exist beforehand, so SaveToFile has to make it.
    ASSERT_TRUE(changed.SaveToFile(dir.File("cfg/Inkvale_Printer.ini")));
    TPrintSettings read;
    ASSERT_TRUE(read.LoadFromFile(dir.File("cfg/Inkvale_Printer.ini")));
    EXPECT_EQ(read, changed);

    // A damaged record changes nothing.
    WriteBytes(dir.File("bad.ini"), QByteArray(85, '\0'));
    TPrintSettings kept = window;
    EXPECT_FALSE(kept.LoadFromFile(dir.File("bad.ini")));
    EXPECT_FALSE(kept.LoadFromFile(dir.File("none.ini")));
    EXPECT_EQ(kept, window);
}
