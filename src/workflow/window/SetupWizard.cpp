/*
 * Builds the Setup wizard's script from the current settings, runs it through the UI, and reads
 * the answers back into the settings, the save format and the signature-pad mode. Script walks
 * kObjects to emit one block of keys per form object, then fills each "|name|" placeholder from a
 * table of current values. ReadAnswers applies each answer by its own rule: keep the old value,
 * fall back to a default, or clamp. Run ties these steps together and writes the pad mode to the
 * settings file only when it changed.
 */
#include "workflow/window/SetupWizard.h"

#include "imaging/SaveSettingNames.h"
#include "util/InkvaleError.h"
#include "util/StringUtils.h"
#include "workflow/window/MainSettings.h"
#include "workflow/interaction/UserInteraction.h"
#include "workflow/road/SignaturePad.h"

#include <QFileInfo>

#include <algorithm>

namespace {

// The form, object by object: kind, name, caption, whether it has a Value
// (a placeholder of its own name) and its other keys in order.
struct TSetupObject {
    // The object's type keyword, emitted after "*".
    const char *fKind;
    // The object's name; it is also the placeholder and answer key.
    const char *fName;
    const char *fCaption;
    // When set, the object gets a "Value=" line holding its own placeholder.
    bool fHasValue;
    // This holds up to two extra key lines; unspecified elements are null, and Script skips them.
    const char *fOther[2];
};

// Objects are emitted in this order, and each FORM entry starts a new page of the wizard.
constexpr TSetupObject kObjects[] = {
    {"FORM", "Setup", "Setup Wizard", false, {"Required=0"}},
    {"DIR", "edtMapFolder", "Map Folder", true, {}},
    {"DIR", "edtTemplateFolder", "Template Folder", true, {}},
    {"DIR", "edtToSignFolder", "To-Sign Folder", true, {}},
    {"DIR", "edtIncompleteFolder", "Incomplete Folder", true, {}},
    {"DIR", "edtSignedFolder", "Signed Folder", true, {}},
    {"EDIT", "edtStampFormat", "Date/Time Stamp Format (Blank for default)", true, {}},
    {"EDIT", "edtLineBreak", "Text Entry Line Break", true, {}},
    {"CHECK", "chkShowToSign", "Show \"Monitor Documents To-Sign\" dialog on startup", true, {}},
    {"CHECK", "chkShowPrompt", "Show Help Prompts", true, {}},
    {"CHECK", "chkWantCancel", "Show Cancel Button on Signature Pad", true, {}},
    {"FORM", "form2", "Save Format", false, {"Desc=Specify the settings when Inkvale save the document", "Required=0"}},
    {"EDIT", "edtDPI", "DPI (usually 300)", true, {}},
    {"COMBO",
     "cmbTiffCompress",
     "Tiff Compression Type",
     true,
     {"Selections=LZW`nl`CCITT1D`nl`G3FAX1D`nl`G3FAX2D`nl`G4FAX", "Editable=0"}},
    {"COMBO",
     "cmbPDFCompress",
     "PDF Compression Type",
     true,
     {"Selections=LZW`nl`RLE`nl`G4FAX`nl`G3FAX2D`nl`JPEG", "Editable=0"}},
    {"COMBO", "cmbPDFSize", "PDF Paper Size", true, {"Selections=Letter`nl`Legal`nl`Ledger", "Editable=0"}},
    {"FORM", "formDesk", "Desk", false, {"Desc=How this desk works", "Required=0"}},
    {"EDIT", "edtDeskName", "Desk Name (blank for this computer's name)", true, {}},
    {"EDIT", "edtTakeOverMinutes", "Take Over Another Desk's Claim After (minutes)", true, {}},
    {"COMBO",
     "cmbPadMode",
     "Signature Pad",
     true,
     {"Selections=Automatic`nl`Mouse`nl`Pen tablet`nl`Touch screen", "Editable=0"}},
    {"LABEL", "lblPadAutomatic", "Automatic: a pen tablet when one is connected, else the mouse.", false, {}},
    {"LABEL",
     "lblPadMouse",
     "Mouse: the ink lands under the pointer; click Accept or Clear where they are drawn.",
     false,
     {}},
    {"LABEL",
     "lblPadTablet",
     "Pen tablet: for a signature tablet mapped to the whole screen; the pad fills the screen and the whole "
     "tablet maps onto the signing area.",
     false,
     {}},
    {"LABEL",
     "lblPadTouch",
     "Touch screen: sign with a finger or a stylus on the screen; tap Accept or Clear.",
     false,
     {}},
};

// The pad's write modes as the Desk page names them; unset is "Automatic".
const QString kPadAutomatic = QStringLiteral("Automatic");
// "Automatic" has no entry here, so it maps to an unset mode both when writing and when reading.
const std::pair<TSignWriteMode, const char *> kPadModeNames[] = {
    {smMouse, "Mouse"}, {smDigitizer, "Pen tablet"}, {smTouch, "Touch screen"}};

// An unset optional compares unequal to every mode, so it falls through to "Automatic".
QString PadModeName(std::optional<TSignWriteMode> mMode) {
    for (const auto &[mode, name] : kPadModeNames)
        if (mMode == mode)
            return QLatin1String(name);
    return kPadAutomatic;
}

QString Flag(bool mOn) {
    return mOn ? QStringLiteral("1") : QStringLiteral("0");
}

QString Placeholder(const char *mName) {
    // For example, "edtDPI" becomes "|edtDPI|".
    return u'|' + QLatin1String(mName) + u'|';
}

// An answer naming an existing folder replaces the setting; anything else keeps it.
void ReadFolder(const TWizardAnswers &mAnswers, const char *mName, QString &mFolder) {
    const QString answer = mAnswers.GetValue(QLatin1String(mName));
    // The answer is kept only if it names an existing folder. It is stored with a trailing
    // delimiter, so every folder setting ends in a separator.
    if (!answer.isEmpty() && QFileInfo(answer).isDir())
        mFolder = IncludeTrailingPathDelimiter(answer);
}

int ReadInt(const QString &mText, bool &mOk) {
    // Spaces are trimmed first, so " 300 " reads as 300 with mOk true, and "abc" reads as 0 with
    // mOk false.
    return mText.trimmed().toInt(&mOk);
}

} // namespace

QStringList TSetupWizard::Script(const TMainSettings &mSettings, const TSaveSettings &mSave,
                                 std::optional<TSignWriteMode> mPadMode) {
    QStringList lines;
    for (const TSetupObject &o : kObjects) {
        // Each object becomes a "*KIND" line followed by indented key lines, and the script ends
        // with "*END".
        lines << u'*' + QLatin1String(o.fKind);
        lines << QStringLiteral("  Name=") + QLatin1String(o.fName);
        lines << QStringLiteral("  Caption=") + QLatin1String(o.fCaption);
        if (o.fHasValue)
            lines << QStringLiteral("  Value=") + Placeholder(o.fName);
        for (const char *other : o.fOther)
            if (other)
                lines << QStringLiteral("  ") + QLatin1String(other);
    }
    lines << QStringLiteral("*END");

    // An empty name falls back to the first selection offered by each combo, so the combo never
    // shows a blank value.
    const QString tiff = TiffCompressionName(mSave.TiffCompression);
    const QString pdf = PdfCompressionName(mSave.PdfCompression);
    const QString paper = PaperSizeName(mSave.PdfPaperSize);
    const std::pair<const char *, QString> values[] = {
        {"edtMapFolder", mSettings.fMapFileFolder},
        {"edtTemplateFolder", mSettings.fTemplateFolder},
        {"edtToSignFolder", mSettings.fToSignFolder},
        {"edtIncompleteFolder", mSettings.fIncompleteFolder},
        {"edtSignedFolder", mSettings.fSignedFolder},
        {"edtStampFormat", mSettings.fStampFormat},
        {"edtLineBreak", QString::number(mSettings.fWizLineBreak)},
        {"chkShowToSign", Flag(mSettings.fShowToSign)},
        {"chkShowPrompt", Flag(mSettings.fShowPrompt)},
        {"chkWantCancel", Flag(mSettings.fWantCancel)},
        {"edtDPI", QString::number(mSave.DPI)},
        {"cmbTiffCompress", tiff.isEmpty() ? QStringLiteral("LZW") : tiff},
        {"cmbPDFCompress", pdf.isEmpty() ? QStringLiteral("LZW") : pdf},
        {"cmbPDFSize", paper.isEmpty() ? QStringLiteral("Letter") : paper},
        {"cmbPadMode", PadModeName(mPadMode)},
        {"edtDeskName", mSettings.fDesk.fName},
        {"edtTakeOverMinutes", QString::number(mSettings.fDesk.fTakeOverMinutes)},
    };
    // Placeholders are replaced one after the other over the whole text, as
    // the form is built: a value is never searched for the next placeholder
    // (each line holds one placeholder at most).
    for (QString &line : lines)
        for (const auto &[name, value] : values)
            if (line.contains(Placeholder(name), Qt::CaseInsensitive)) {
                // The search stops at the first placeholder found in a line, which relies on each
                // line holding at most one.
                line = ReplaceTextAll(line, Placeholder(name), value);
                break;
            }
    return lines;
}

void TSetupWizard::ReadAnswers(const TWizardAnswers &mAnswers, TMainSettings &mSettings, TSaveSettings &mSave,
                               std::optional<TSignWriteMode> *mPadMode) {
    ReadFolder(mAnswers, "edtMapFolder", mSettings.fMapFileFolder);
    ReadFolder(mAnswers, "edtTemplateFolder", mSettings.fTemplateFolder);
    ReadFolder(mAnswers, "edtToSignFolder", mSettings.fToSignFolder);
    ReadFolder(mAnswers, "edtIncompleteFolder", mSettings.fIncompleteFolder);
    ReadFolder(mAnswers, "edtSignedFolder", mSettings.fSignedFolder);

    const QString stamp = Trim(mAnswers.GetValue(QStringLiteral("edtStampFormat")));
    // A blank or space-only answer restores the default stamp format instead of storing an empty
    // one.
    mSettings.fStampFormat = stamp.isEmpty() ? DefaultStampFormat() : stamp;

    bool ok = false;
    // The ok flag is not checked for the switches: a non-numeric answer reads as 0 and turns the
    // switch off.
    mSettings.fShowPrompt = ReadInt(mAnswers.GetValue(QStringLiteral("chkShowPrompt")), ok) != 0;
    mSettings.fShowToSign = ReadInt(mAnswers.GetValue(QStringLiteral("chkShowToSign")), ok) != 0;
    mSettings.fWantCancel = ReadInt(mAnswers.GetValue(QStringLiteral("chkWantCancel")), ok) != 0;

    int lineBreak = ReadInt(mAnswers.GetValue(QStringLiteral("edtLineBreak")), ok);
    // Line breaks never go below kMinLineBreak: "10" gives 25, "abc" gives 25, and "40" gives 40.
    mSettings.fWizLineBreak = ok ? std::max(lineBreak, kMinLineBreak) : kMinLineBreak;

    // An unrecognised compression name falls back to LZW, while an unrecognised paper size leaves
    // the old one in place.
    mSave.TiffCompression =
        TiffCompressionNamed(mAnswers.GetValue(QStringLiteral("cmbTiffCompress"))).value_or(ioTIFF_LZW);
    mSave.PdfCompression = PdfCompressionNamed(mAnswers.GetValue(QStringLiteral("cmbPDFCompress"))).value_or(ioPDF_LZW);
    if (const auto paper = PaperSizeNamed(mAnswers.GetValue(QStringLiteral("cmbPDFSize"))))
        mSave.PdfPaperSize = *paper;

    const int dpi = ReadInt(mAnswers.GetValue(QStringLiteral("edtDPI")), ok);
    // A non-numeric DPI resets to kDefaultDpi; a numeric one is taken as given.
    mSave.DPI = ok ? dpi : kDefaultDpi;

    // A desk's name goes into the names of the packages it claims.
    mSettings.fDesk.fName = Trim(mAnswers.GetValue(QStringLiteral("edtDeskName")));
    const int minutes = ReadInt(mAnswers.GetValue(QStringLiteral("edtTakeOverMinutes")), ok);
    // A non-numeric answer keeps the old minutes. A number is clamped, so 0 becomes 1.
    if (ok)
        mSettings.fDesk.fTakeOverMinutes = std::clamp(minutes, 1, kMaxTakeOverMinutes);
    // This is called after both desk fields are updated, so it receives the new name and minutes.
    SetCurrentDesk(mSettings.fDesk);

    if (mPadMode) {
        const QString pad = mAnswers.GetValue(QStringLiteral("cmbPadMode"));
        // Resetting first means an answer that matches no name, such as "Automatic", leaves the
        // mode unset.
        mPadMode->reset();
        for (const auto &[mode, name] : kPadModeNames)
            if (pad == QLatin1String(name))
                *mPadMode = mode;
    }
}

bool TSetupWizard::Run(IUserInteraction &mUi, TMainSettings &mSettings, TSaveSettings &mSave,
                       const QString &mSettingsFile) {
    TIniFile ini(mSettingsFile);
    // The pad's current mode is read from the same file so the form can show it and the answer can
    // be compared with it.
    TSignaturePadSettings pad = TSignaturePadSettings::Read(ini);
    TWizardRequest request;
    request.fScript = Script(mSettings, mSave, pad.fWriteMode);
    request.fCaption = QStringLiteral("Inkvale Setup");
    request.fHeight = kHeight;
    TWizardAnswers answers;
    // On cancel this returns before ReadAnswers, so no setting is touched.
    if (!mUi.RunWizard(request, answers))
        return false;
    std::optional<TSignWriteMode> padMode;
    ReadAnswers(answers, mSettings, mSave, &padMode);
    // Written only when changed: a desk left on Automatic keeps following
    // the devices it has.
    if (padMode != pad.fWriteMode) {
        pad.fWriteMode = padMode;
        pad.Write(ini);
        QString reason;
        // Only the pad section changed here, but the whole file is saved, and a failure throws
        // with the file name and the reason.
        if (!ini.Save(&reason))
            throw EInkvale(QStringLiteral("Cannot write the settings file %1\n%2").arg(mSettingsFile, reason));
    }
    return true;
}
