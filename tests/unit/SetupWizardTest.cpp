// The setup form: the script with the current values, and the rules by
// which its answers come back into the settings and the save format.

#include "ScriptedUi.h"
#include "TestSupport.h"
#include "workflow/window/MainSettings.h"
#include "workflow/window/MainState.h"
#include "workflow/window/SetupWizard.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

namespace {

// Finds the "  Name=" line of a control and reads the line two below it, where the Caption line is
// skipped. It returns "<missing>" when the name is absent or too near the end, and "<no value>"
// when that line is not a Value line.
QString ValueOf(const QStringList &mScript, const QString &mName) {
    const int at = mScript.indexOf(QStringLiteral("  Name=") + mName);
    if (at < 0 || at + 2 >= mScript.size())
        return QStringLiteral("<missing>");
    const QString line = mScript[at + 2];
    // mid(8) drops the eight characters of "  Value=", the two spaces and the six letters.
    return line.startsWith(QStringLiteral("  Value=")) ? line.mid(8) : QStringLiteral("<no value>");
}

} // namespace

TEST(SetupWizard, FirstStartShowsTheDefaults) {
    TScratchDir dir;
    const TMainSettings settings = TMainSettings::Defaults(dir.Path());
    // A default TSaveSettings shows up in the script as 300 DPI, LZW TIFF, JPEG PDF and Letter
    // paper; the table below checks those values along with the settings' defaults.
    const QStringList script = TSetupWizard::Script(settings, TSaveSettings{});
    EXPECT_EQ(script.first(), QStringLiteral("*FORM"));
    EXPECT_EQ(script.last(), QStringLiteral("*END"));
    EXPECT_EQ(ValueOf(script, QStringLiteral("edtMapFolder")), settings.fMapFileFolder);
    const std::pair<const char *, const char *> expected[] = {
        {"chkShowPrompt", "1"},     {"chkShowToSign", "1"},   {"chkWantCancel", "0"},
        {"edtLineBreak", "25"},     {"edtDPI", "300"},        {"cmbTiffCompress", "LZW"},
        {"cmbPDFCompress", "JPEG"}, {"cmbPDFSize", "Letter"}, {"cmbPadMode", "Automatic"}};
    for (const auto &[name, value] : expected)
        EXPECT_EQ(ValueOf(script, QLatin1String(name)), QLatin1String(value)) << name;
    EXPECT_TRUE(script.contains(QStringLiteral("  Caption=Show \"Monitor Documents To-Sign\" dialog on startup")));
    const int form2 = script.indexOf(QStringLiteral("  Name=form2"));
    // Checked to be above zero so that form2 - 1, the "*FORM" line just before the name, is a
    // valid start for the five-line slice.
    ASSERT_GT(form2, 0);
    EXPECT_EQ(script.mid(form2 - 1, 5),
              (QStringList{"*FORM", "  Name=form2", "  Caption=Save Format",
                           "  Desc=Specify the settings when Inkvale save the document", "  Required=0"}));

    // A JPEG TIFF is shown by its name; values without one show the defaults.
    TSaveSettings save;
    // ioTIFF_JPEG has no entry in the TIFF selections but is still shown by name. Uncompressed PDF
    // shows LZW and A4 shows Letter, the first entry of each selection list.
    save.TiffCompression = ioTIFF_JPEG;
    save.PdfCompression = ioPDF_UNCOMPRESSED;
    save.PdfPaperSize = iepA4;
    const QStringList other = TSetupWizard::Script(settings, save);
    EXPECT_EQ(ValueOf(other, QStringLiteral("cmbTiffCompress")), QStringLiteral("JPEG"));
    EXPECT_EQ(ValueOf(other, QStringLiteral("cmbPDFCompress")), QStringLiteral("LZW"));
    EXPECT_EQ(ValueOf(other, QStringLiteral("cmbPDFSize")), QStringLiteral("Letter"));
}

// Pins every line of the three forms in order. A default-constructed TMainSettings gives the Desk
// form an empty desk name and 30 minutes, and smDigitizer as the third argument selects "Pen
// tablet".
TEST(SetupWizard, TheWholeScriptLineByLine) {
    TMainSettings settings;
    settings.fMapFileFolder = QStringLiteral("/m/");
    settings.fTemplateFolder = QStringLiteral("/t/");
    settings.fToSignFolder = QStringLiteral("/s/");
    settings.fIncompleteFolder = QStringLiteral("/i/");
    settings.fSignedFolder = QStringLiteral("/d/");
    settings.fStampFormat = QStringLiteral("yyyy-MM-dd");
    // Booleans are written as 0 and 1, so this false shows as "  Value=0" under chkShowToSign.
    settings.fShowToSign = false;
    settings.fShowPrompt = true;
    settings.fWantCancel = true;
    settings.fWizLineBreak = 40;
    TSaveSettings save;
    save.DPI = 200;
    save.TiffCompression = ioTIFF_G3FAX2D;
    save.PdfCompression = ioPDF_RLE;
    save.PdfPaperSize = iepLedger;
    const QStringList expected{
        "*FORM",
        "  Name=Setup",
        "  Caption=Setup Wizard",
        "  Required=0",
        "*DIR",
        "  Name=edtMapFolder",
        "  Caption=Map Folder",
        "  Value=/m/",
        "*DIR",
        "  Name=edtTemplateFolder",
        "  Caption=Template Folder",
        "  Value=/t/",
        "*DIR",
        "  Name=edtToSignFolder",
        "  Caption=To-Sign Folder",
        "  Value=/s/",
        "*DIR",
        "  Name=edtIncompleteFolder",
        "  Caption=Incomplete Folder",
        "  Value=/i/",
        "*DIR",
        "  Name=edtSignedFolder",
        "  Caption=Signed Folder",
        "  Value=/d/",
        "*EDIT",
        "  Name=edtStampFormat",
        "  Caption=Date/Time Stamp Format (Blank for default)",
        "  Value=yyyy-MM-dd",
        "*EDIT",
        "  Name=edtLineBreak",
        "  Caption=Text Entry Line Break",
        "  Value=40",
        "*CHECK",
        "  Name=chkShowToSign",
        "  Caption=Show \"Monitor Documents To-Sign\" dialog on startup",
        "  Value=0",
        "*CHECK",
        "  Name=chkShowPrompt",
        "  Caption=Show Help Prompts",
        "  Value=1",
        "*CHECK",
        "  Name=chkWantCancel",
        "  Caption=Show Cancel Button on Signature Pad",
        "  Value=1",
        "*FORM",
        "  Name=form2",
        "  Caption=Save Format",
        "  Desc=Specify the settings when Inkvale save the document",
        "  Required=0",
        "*EDIT",
        "  Name=edtDPI",
        "  Caption=DPI (usually 300)",
        "  Value=200",
        "*COMBO",
        "  Name=cmbTiffCompress",
        "  Caption=Tiff Compression Type",
        "  Value=G3FAX2D",
        "  Selections=LZW`nl`CCITT1D`nl`G3FAX1D`nl`G3FAX2D`nl`G4FAX",
        "  Editable=0",
        "*COMBO",
        "  Name=cmbPDFCompress",
        "  Caption=PDF Compression Type",
        "  Value=RLE",
        "  Selections=LZW`nl`RLE`nl`G4FAX`nl`G3FAX2D`nl`JPEG",
        "  Editable=0",
        "*COMBO",
        "  Name=cmbPDFSize",
        "  Caption=PDF Paper Size",
        "  Value=Ledger",
        "  Selections=Letter`nl`Legal`nl`Ledger",
        "  Editable=0",
        "*FORM",
        "  Name=formDesk",
        "  Caption=Desk",
        "  Desc=How this desk works",
        "  Required=0",
        "*EDIT",
        "  Name=edtDeskName",
        "  Caption=Desk Name (blank for this computer's name)",
        "  Value=",
        "*EDIT",
        "  Name=edtTakeOverMinutes",
        "  Caption=Take Over Another Desk's Claim After (minutes)",
        "  Value=30",
        "*COMBO",
        "  Name=cmbPadMode",
        "  Caption=Signature Pad",
        "  Value=Pen tablet",
        "  Selections=Automatic`nl`Mouse`nl`Pen tablet`nl`Touch screen",
        "  Editable=0",
        "*LABEL",
        "  Name=lblPadAutomatic",
        "  Caption=Automatic: a pen tablet when one is connected, else the mouse.",
        "*LABEL",
        "  Name=lblPadMouse",
        "  Caption=Mouse: the ink lands under the pointer; click Accept or Clear where they are drawn.",
        "*LABEL",
        "  Name=lblPadTablet",
        "  Caption=Pen tablet: for a signature tablet mapped to the whole screen; the pad fills the screen and "
        "the whole tablet maps onto the signing area.",
        "*LABEL",
        "  Name=lblPadTouch",
        "  Caption=Touch screen: sign with a finger or a stylus on the screen; tap Accept or Clear.",
        "*END",
    };
    // Combo choices are joined with the `nl` separator inside a single Selections line, and every
    // combo is marked not editable.
    EXPECT_EQ(TSetupWizard::Script(settings, save, smDigitizer), expected);
}

TEST(SetupWizard, AnswersComeBackByTheirRules) {
    TScratchDir dir;
    // The maps folder is created so its answer is accepted, and it comes back with a trailing
    // slash. The template answer names a folder that does not exist, so the old template folder is
    // kept.
    QDir().mkpath(dir.File(QStringLiteral("maps")));
    TMainSettings settings = TMainSettings::Defaults(dir.Path());
    const QString templates = settings.fTemplateFolder;
    TSaveSettings save;
    save.PdfPaperSize = iepLegal;
    TWizardAnswers a;
    a.SetValue(QStringLiteral("edtMapFolder"), dir.File(QStringLiteral("maps")));
    a.SetValue(QStringLiteral("edtTemplateFolder"), dir.File(QStringLiteral("no such folder")));
    // A stamp format of only spaces falls back to DefaultStampFormat(); later " yyyy-MM-dd " is
    // kept with its spaces trimmed.
    a.SetValue(QStringLiteral("edtStampFormat"), QStringLiteral("   "));
    // A line break of 10 is not taken and the setting becomes 25, while 40 in the second round is
    // kept.
    a.SetValue(QStringLiteral("edtLineBreak"), QStringLiteral("10"));
    a.SetValue(QStringLiteral("chkShowPrompt"), QStringLiteral("0"));
    a.SetValue(QStringLiteral("chkShowToSign"), QStringLiteral("1"));
    a.SetValue(QStringLiteral("chkWantCancel"), QStringLiteral("1"));
    // A DPI that is not a number becomes 300.
    a.SetValue(QStringLiteral("edtDPI"), QStringLiteral("two hundred"));
    a.SetValue(QStringLiteral("cmbTiffCompress"), QStringLiteral("G4FAX"));
    a.SetValue(QStringLiteral("cmbPDFCompress"), QStringLiteral("rle")); // names are exact
    // A4 is not one of Letter, Legal or Ledger, so the Legal set before the call stays.
    a.SetValue(QStringLiteral("cmbPDFSize"), QStringLiteral("A4"));
    TSetupWizard::ReadAnswers(a, settings, save);
    EXPECT_EQ(settings.fMapFileFolder, dir.File(QStringLiteral("maps/")));
    EXPECT_EQ(settings.fTemplateFolder, templates);
    EXPECT_EQ(settings.fStampFormat, DefaultStampFormat());
    EXPECT_EQ(settings.fWizLineBreak, 25);
    EXPECT_FALSE(settings.fShowPrompt);
    EXPECT_TRUE(settings.fShowToSign);
    EXPECT_TRUE(settings.fWantCancel);
    EXPECT_EQ(save.DPI, 300);
    EXPECT_EQ(save.TiffCompression, ioTIFF_G4FAX);
    EXPECT_EQ(save.PdfCompression, ioPDF_LZW);
    EXPECT_EQ(save.PdfPaperSize, iepLegal); // an unknown paper keeps the old one

    // JPEG is shown for a TIFF but read back as LZW.
    a.SetValue(QStringLiteral("cmbTiffCompress"), QStringLiteral("JPEG"));
    a.SetValue(QStringLiteral("edtLineBreak"), QStringLiteral("40"));
    a.SetValue(QStringLiteral("edtStampFormat"), QStringLiteral(" yyyy-MM-dd "));
    // The pad mode goes in as smTouch; with no cmbPadMode answer, ReadAnswers empties the
    // optional, which stands for Automatic.
    std::optional<TSignWriteMode> pad = smTouch;
    TSetupWizard::ReadAnswers(a, settings, save, &pad);
    EXPECT_FALSE(pad) << "no answer: automatic";
    EXPECT_EQ(save.TiffCompression, ioTIFF_LZW);
    EXPECT_EQ(settings.fWizLineBreak, 40);
    EXPECT_EQ(settings.fStampFormat, QStringLiteral("yyyy-MM-dd"));

    // The Desk page: the name this desk's claims carry and the take-over age.
    const TDeskSettings before = CurrentDesk();
    a.SetValue(QStringLiteral("edtDeskName"), QStringLiteral(" Counter 2 "));
    // Zero minutes is raised to 1; afterwards "soon" is not a number and leaves that 1 in place.
    a.SetValue(QStringLiteral("edtTakeOverMinutes"), QStringLiteral("0"));
    TSetupWizard::ReadAnswers(a, settings, save);
    EXPECT_EQ(settings.fDesk.fName, QStringLiteral("Counter 2"));
    EXPECT_EQ(settings.fDesk.fTakeOverMinutes, 1);
    EXPECT_EQ(CurrentDeskName(), QStringLiteral("Counter 2"));
    a.SetValue(QStringLiteral("edtTakeOverMinutes"), QStringLiteral("soon"));
    TSetupWizard::ReadAnswers(a, settings, save);
    EXPECT_EQ(settings.fDesk.fTakeOverMinutes, 1) << "not a number: kept";
    // The desk name given a moment ago appears again as the edtDeskName value when the script is
    // built, here with no pad mode passed.
    EXPECT_TRUE(TSetupWizard::Script(settings, save, std::nullopt).contains(QStringLiteral("  Value=Counter 2")));
    SetCurrentDesk(before);
}

TEST(SetupWizard, TheCommandStoresTheSettingsOnlyWhenConfirmed) {
    TScratchDir dir;
    TScriptedUi ui;
    const QString ini = dir.File(QStringLiteral("cfg/Inkvale.INI"));
    // The ini sits in a cfg folder that does not exist yet, so its absence after the first run
    // shows that nothing was written.
    TMainState state(ui, dir.Path(), ini);
    // No wizard answer is queued, so the scripted RunWizard records the request and returns false,
    // which cancels the command.
    state.Execute(cmSetup);
    EXPECT_FALSE(QFile::exists(ini)); // cancelled: nothing written
    EXPECT_EQ(ui.fWizards.last().fCaption, QStringLiteral("Inkvale Setup"));
    EXPECT_EQ(ui.fWizards.last().fHeight, TSetupWizard::kHeight);

    // The second run gets an answer that fills three controls and returns true, which confirms the
    // form and writes the file.
    ui.fWizardAnswers.push_back([](const TWizardRequest &, TWizardAnswers &mAnswers) {
        mAnswers.SetValue(QStringLiteral("edtLineBreak"), QStringLiteral("60"));
        mAnswers.SetValue(QStringLiteral("cmbTiffCompress"), QStringLiteral("G4FAX"));
        mAnswers.SetValue(QStringLiteral("cmbPDFSize"), QStringLiteral("Legal"));
        return true;
    });
    ASSERT_TRUE(state.Execute(cmSetup));
    EXPECT_EQ(state.fFileSaveSettings.TiffCompression, ioTIFF_G4FAX);
    EXPECT_EQ(state.fFileSaveSettings.PdfPaperSize, iepLegal);
    EXPECT_TRUE(ReadBytes(ini).contains("LineBreak=60"));
    EXPECT_FALSE(ReadBytes(ini).contains("WriteMode")) << "left on Automatic: nothing written for the pad";

    // The Desk page shows the pad's mode set by hand and writes the one chosen.
    TIniFile hand(ini);
    hand.Write(QStringLiteral("SignaturePad"), QStringLiteral("WriteMode"), QStringLiteral("smTouch"));
    ASSERT_TRUE(hand.Save());
    // Each choice maps to the text stored under SignaturePad/WriteMode; for Automatic an empty
    // string is expected back, not the "?" default.
    for (const auto &[chosen, stored] :
         {std::pair{"Mouse", "smMouse"}, std::pair{"Pen tablet", "smDigitizer"}, std::pair{"Automatic", ""}}) {
        ui.fWizardAnswers.push_back([chosen](const TWizardRequest &, TWizardAnswers &mAnswers) {
            mAnswers.SetValue(QStringLiteral("cmbPadMode"), QLatin1String(chosen));
            return true;
        });
        ASSERT_TRUE(state.Execute(cmSetup));
        EXPECT_EQ(TIniFile(ini).ReadString(QStringLiteral("SignaturePad"), QStringLiteral("WriteMode"), "?"),
                  QLatin1String(stored))
            << chosen;
        EXPECT_TRUE(ReadBytes(ini).contains("LineBreak=25")) << "the rest of the settings are kept";
    }
    // fWizards[0] was the cancelled run and [1] the first confirmed one. [2] read the hand-written
    // smTouch, and [3] shows the Mouse stored by the run before it.
    EXPECT_EQ(ValueOf(ui.fWizards[2].fScript, QStringLiteral("cmbPadMode")), QStringLiteral("Touch screen"));
    EXPECT_EQ(ValueOf(ui.fWizards[3].fScript, QStringLiteral("cmbPadMode")), QStringLiteral("Mouse"));
}
