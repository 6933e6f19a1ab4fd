// inkvale-tool prepare, package-info and sign against the window's own road,
// and the person who answers question forms from a file.

#include "ScriptedUi.h"
#include "TestSupport.h"
#include "workflow/window/MainState.h"
#include "workflow/sample/SampleForm.h"
#include "workflow/road/ScriptGenerator.h"
#include "workflow/road/UnattendedInteraction.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace {

// The sample working folders, a settings folder of the test's own and a
// temporary folder that must be empty again after every command.
struct TToolRoadFixture {
    TScratchDir fDir;
    TPrivateTempFolder fTemp;
    // Both variables point into the scratch folder, so settings and runtime files of processes
    // started by the test land there and not in the user's folders.
    TEnvScope fConfig{"XDG_CONFIG_HOME", fDir.File("config")};
    TEnvScope fRuntime{"XDG_RUNTIME_DIR", fDir.File("runtime")};

    TToolRoadFixture() {
        MakeSampleFolders(fDir.Path());
        QDir().mkpath(fDir.File("runtime"));
        // Qt expects the runtime folder to be accessible only by its owner, so the permissions are
        // set to read, write and execute for the owner alone.
        QFile::setPermissions(fDir.File("runtime"), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }

    QString Document() const { return fDir.File("Templates/Lease Agreement.tif"); }
    QString MapFolder() const { return fDir.File("Map"); }
    QStringList LeftInTemp() const { return ListTree(fTemp.Path()); }
    /// An answers file in the answers code page.
    QString Answers(const QByteArray &mBytes) const {
        WriteBytes(fDir.File("typed.ans"), mBytes);
        return fDir.File("typed.ans");
    }
};

// Runs package-info and expects exit 0 and valid JSON. On failure, the expectations record it and
// an empty or partial object is returned.
QJsonObject PackageInfo(const QString &mPackage) {
    const TToolResult r = RunTool({"package-info", mPackage});
    EXPECT_EQ(r.exitCode, 0) << r.err.constData();
    QJsonParseError error;
    const QJsonDocument json = QJsonDocument::fromJson(r.out, &error);
    EXPECT_EQ(error.error, QJsonParseError::NoError) << r.out.constData();
    return json.object();
}

} // namespace

TEST(RoadTool, PrepareWritesTheBytesTheWindowWritesAndPackageInfoShowsThem) {
    TToolRoadFixture f;
    // TenantName is no global field: like the window, prepare drops it.
    const QString typed = f.Answers("MonthlyRent=950\r\nAgentName=Zo\xEB M\xFCller\r\nTenantName=Kim\r\n");

    TScriptedUi ui;
    TMainState window(ui, f.fDir.Path(), f.fDir.File("cfg/Inkvale.INI"));
    window.fSettings.fShowToSign = false;
    TNameValueList typedList;
    // The same typed answers feed the window through FillQuestionForm, so both roads receive
    // identical input.
    typedList.LoadFromFile(typed, TNameValueList::TMarker::LineBreak);
    ui.fWizardAnswers.push_back([&](const TWizardRequest &mRequest, TWizardAnswers &mAnswers) {
        return FillQuestionForm(mRequest, typedList, mAnswers);
    });
    const QString byWindow = f.fDir.File("ToSign/window.stif");
    // The scripted file dialogs answer in order: first the document to prepare, then where to save
    // the package.
    ui.fFileAnswers = {f.Document(), byWindow};
    ASSERT_TRUE(window.Execute(cmPrepareDocumenttoSign)) << ui.fErrors.join('\n').toStdString();
    ASSERT_TRUE(window.Execute(cmSaveToSign)) << ui.fErrors.join('\n').toStdString();

    const QString byTool = f.fDir.File("ToSign/tool.stif");
    const TToolResult r = RunTool({"prepare", f.Document(), byTool, "--map-folder", f.MapFolder(), "--answers", typed});
    ASSERT_EQ(r.exitCode, 0) << r.err.constData();
    // The tool must produce a package byte for byte equal to the window's, and leave the temporary
    // folder empty.
    EXPECT_EQ(ReadBytes(byTool), ReadBytes(byWindow));
    EXPECT_EQ(f.LeftInTemp(), QStringList());

    // Both open for signing in the window.
    for (const QString &package : {byWindow, byTool}) {
        ui.fFileAnswers = {package};
        ASSERT_TRUE(window.Execute(cmOpenDocumenttoSign)) << ui.fErrors.join('\n').toStdString();
        EXPECT_EQ(window.fDoc.PageCount(), 3);
        EXPECT_FALSE(window.fDoc.fDirectMode);
        EXPECT_EQ(window.fDoc.fAnswerList.Value("AgentName"), "Zoë Müller");
        ASSERT_TRUE(window.Execute(cmCancel));
    }

    const QJsonObject info = PackageInfo(byTool);
    const QJsonArray members = info["members"].toArray();
    ASSERT_EQ(members.size(), 3);
    QStringList names;
    for (const QJsonValue &m : members) {
        names << m["name"].toString();
        EXPECT_GT(m["size"].toInt(), 0);
    }
    EXPECT_EQ(names, QStringList({"Lease.ans", "Lease Agreement~^~^OVERLAY.tif", "Lease.smp"}));
    EXPECT_TRUE(info["overlay"].toBool());
    const QJsonArray pages = info["document"]["pages"].toArray();
    ASSERT_EQ(pages.size(), 3);
    // 2550 x 3300 pixels at 300 DPI is an 8.5 x 11 inch page at one bit per pixel.
    EXPECT_EQ(pages[0].toObject(),
              QJsonObject({{"width", 2550}, {"height", 3300}, {"dpiX", 300}, {"dpiY", 300}, {"bitsPerPixel", 1}}));
    EXPECT_EQ(info["map"]["name"].toString(), "Lease.smp");
    const QJsonArray fields = info["map"]["fields"].toArray();
    ASSERT_FALSE(fields.isEmpty());
    EXPECT_EQ(fields[0]["name"].toString(), "Landlord");
    EXPECT_EQ(fields[0]["page"].toInt(), 0);
    // The map's own answer stays where the file said nothing.
    EXPECT_EQ(
        info["answers"].toObject(),
        QJsonObject({{"Landlord", "Brenwick Property Services"}, {"MonthlyRent", "950"}, {"AgentName", "Zoë Müller"}}));
    EXPECT_EQ(f.LeftInTemp(), QStringList());
}

// With --map given, the document's name need not match any map. The overlay member is named after
// the scan, and only the map's own answer is kept.
TEST(RoadTool, PrepareWithANamedMapTakesAnyDocument) {
    TToolRoadFixture f;
    const QString scan = f.fDir.File("Scan 0042.tif");
    ASSERT_TRUE(QFile::copy(f.Document(), scan));
    const QString out = f.fDir.File("out.stif");
    TToolResult r = RunTool({"prepare", scan, out, "--map", f.fDir.File("Map/Lease.smp")});
    ASSERT_EQ(r.exitCode, 0) << r.err.constData();
    const QJsonObject info = PackageInfo(out);
    EXPECT_EQ(info["document"]["name"].toString(), "Scan 0042~^~^OVERLAY.tif");
    EXPECT_EQ(info["answers"].toObject(), QJsonObject({{"Landlord", "Brenwick Property Services"}}));
}

// Usage errors must exit with 2 and refusals with 1. Every case must leave stdout empty, the
// scratch tree unchanged and the temporary folder empty.
TEST(RoadTool, WrongUsageAndRefusalsWriteNothing) {
    TToolRoadFixture f;
    const QString out = f.fDir.File("out.stif");
    const QString scan = f.fDir.File("Scan 0042.tif");
    ASSERT_TRUE(QFile::copy(f.Document(), scan));

    // Packages the signer's open refuses.
    const QString good = f.fDir.File("good.stif");
    ASSERT_EQ(RunTool({"prepare", f.Document(), good, "--map-folder", f.MapFolder()}).exitCode, 0);
    const QByteArray bytes = ReadBytes(good);
    // Writes a crafted package into the scratch folder and returns its path. These files are
    // written before the tree snapshot, so they are part of the baseline.
    auto package = [&](const char *mName, const QByteArray &mBytes) {
        WriteBytes(f.fDir.File(mName), mBytes);
        return f.fDir.File(mName);
    };
    // Hand-built packages: one lists no map member, and one names a member path that climbs out of
    // the folder.
    const QByteArray noMap = RawPackage("Lease.ans=0\r\nLease~^~^OVERLAY.tif=4", QByteArray("II*\0", 4));
    const QByteArray escape = RawPackage("../../evil.tif=4", QByteArray("II*\0", 4));

    const struct {
        QStringList fArgs;
        int fExit;
        QString fMessage;
    } cases[] = {
        {{"prepare", f.Document()}, 2, "usage: inkvale-tool prepare"},
        {{"prepare", f.Document(), out, "--bogus"}, 2, "unknown option --bogus"},
        {{"prepare", scan, out, "--map-folder", f.MapFolder()},
         1,
         "Cannot find a matching map file for: \"Scan 0042.tif\""},
        {{"prepare", f.Document(), out, "--map", f.fDir.File("none.smp")}, 1, "Overlay File not found!"},
        {{"prepare", f.fDir.File("Lease gone.tif"), out, "--map-folder", f.MapFolder()}, 1, "Lease gone.tif"},
        {{"prepare", f.Document(), out, "--map-folder", f.MapFolder(), "--answers", f.fDir.File("gone.ans")},
         1,
         "gone.ans"},
        {{"package-info"}, 2, "usage: inkvale-tool package-info"},
        {{"package-info", f.fDir.File("gone.stif")}, 1, "gone.stif"},
        {{"package-info", package("half.stif", bytes.left(bytes.size() / 2))}, 1, "This is not a valid file!"},
        {{"package-info", package("empty.stif", QByteArray())}, 1, "This is not a valid file!"},
        {{"package-info", package("magic.stif", "PK\3\4" + bytes.mid(4))}, 1, "This is not a valid file!"},
        {{"package-info", package("escape.stif", escape)}, 1, "This is not a valid file!"},
        {{"package-info", package("no-map.stif", noMap)}, 1, "Sorry, cannot find file."},
    };
    // Each run is compared against this listing, so any file left behind, even one outside the
    // output path, fails the case.
    const QStringList before = ListTree(f.fDir.Path());
    for (const auto &c : cases) {
        const TToolResult r = RunTool(c.fArgs);
        const std::string what = c.fArgs.join(' ').toStdString();
        EXPECT_EQ(r.exitCode, c.fExit) << what << r.err.constData();
        EXPECT_TRUE(QString::fromUtf8(r.err).contains(c.fMessage)) << what << r.err.constData();
        EXPECT_TRUE(r.out.isEmpty()) << what;
        EXPECT_EQ(ListTree(f.fDir.Path()), before) << what;
        EXPECT_EQ(f.LeftInTemp(), QStringList()) << what;
    }
}

// Typed values replace current ones, and a field not typed keeps its current value ("Kept"). A box
// typed empty or given nowhere becomes "0". A memo's `nl` becomes CR LF. A history field's list
// merges the typed value with its history.
TEST(UnattendedDesk, FillsAFormAsAPersonTypingTheGivenAnswers) {
    TNameValueList current, history, typed;
    current.SetValue("Kept", "as it was");
    current.SetValue("Agree", "1");
    history.SetValue("Agent", "Zed`nl`Adam");
    typed.SetLines({"e-mail=kim@example.org", "Water=1", "Agree=", "Agent=mia", "Notes=two`nl`lines"});
    auto field = [](TSignObjType mType, const QString &mName) {
        TEntryField f;
        f.fType = mType;
        f.fName = mName;
        return f;
    };
    QList<TEntryField> fields = {field(otText, "e-mail"),    field(otText, "Kept"),    field(otCheckBox, "Water"),
                                 field(otCheckBox, "Agree"), field(otCheckBox, "Gas"), field(otHistory, "Agent")};
    // More lines than one form page holds: the last field is on page two.
    for (int i = 0; i < 30; ++i)
        fields << field(otLabel, QStringLiteral("Label%1").arg(i));
    fields << field(otMemo, "Notes");
    TNamesUsed names;
    TScriptGenerator gen(current, history, 25, 0);
    const TWizardRequest request{gen.Generate(fields, names).split("\r\n"), "Form", 746, gen.StandInFields()};

    TWizardAnswers answers;
    ASSERT_TRUE(FillQuestionForm(request, typed, answers));
    const struct {
        const char *fField;
        const char *fValue;
    } expected[] = {
        {"e-mail", "kim@example.org"},
        {"Kept", "as it was"},
        {"Water", "1"},
        {"Agree", "0"},
        {"Gas", "0"},
        {"Agent", "mia"},
        {"Notes", "two\r\nlines"},
    };
    // Answers are keyed by control name. "e-mail" gets a generated name that differs from the
    // field name, so the lookup goes through ControlName.
    for (const auto &e : expected)
        EXPECT_EQ(answers.GetValue(gen.ControlName(e.fField)), e.fValue) << e.fField;
    EXPECT_NE(gen.ControlName("e-mail"), "e-mail");
    // The merged history list comes back as "Adam", "mia", "Zed", each followed by CR LF.
    EXPECT_EQ(answers.GetSelection("Agent"), "Adam\r\nmia\r\nZed\r\n");
}

namespace {

// A one-page form at 100 DPI: a check box, a signature linked to a date
// field, a second signature field of the same name, and a witness signature
// asked for only when the box is ticked.
struct TSmallFormFixture : TToolRoadFixture {
    static constexpr int kDpi = 100;
    QString fPackage = fDir.File("small.stif");

    TSmallFormFixture() {
        QImage page(850, 1100, QImage::Format_Mono);
        page.fill(1);
        // 100 / 0.0254 rounds to 3937 dots per meter, so the TIFF records 100 DPI and the
        // fixture's inch rects match pixels at 100 per inch.
        page.setDotsPerMeterX(qRound(kDpi / 0.0254));
        page.setDotsPerMeterY(qRound(kDpi / 0.0254));
        WriteMultiPageTiff(fDir.File("Small form.tif"), {page});
        WriteBytes(fDir.File("Small.smp"), "[DPI]=100,10,Tahoma\r\n[0]\r\n[1]\r\n"
                                           "Agree=2,0.50,0.50,0.20,0.20,0,,,,0\r\n"
                                           "Tenant=0,0.50,1.00,3.00,0.60,0,,TenantDate,,0\r\n"
                                           "Witness=0,0.50,3.00,3.00,0.60,0,,,Agree,0\r\n"
                                           "Tenant=0,4.00,1.00,3.00,0.60,0,,,,0\r\n"
                                           "TenantDate=1,0.50,1.80,2.50,0.30,0,,,,0\r\n");
        // The package is prepared once here through the tool, so every sign test starts from the
        // same package.
        const TToolResult r =
            RunTool({"prepare", fDir.File("Small form.tif"), fPackage, "--map", fDir.File("Small.smp")});
        EXPECT_EQ(r.exitCode, 0) << r.err.constData();
        // A signature: a black bar on white.
        QImage signature(300, 60, QImage::Format_RGB32);
        // A 280 x 20 black bar on white, 5600 dark pixels before it is scaled into a field.
        signature.fill(Qt::white);
        for (int y = 20; y < 40; ++y)
            for (int x = 10; x < 290; ++x)
                signature.setPixel(x, y, qRgb(0, 0, 0));
        signature.save(fDir.File("signature.png"));
    }

    /// Dark pixels of the first page of `mFile` inside `mRect` inches.
    static int Dark(const QString &mFile, QRectF mRect) {
        const QImage page = QImage(mFile).convertToFormat(QImage::Format_Grayscale8);
        int dark = 0;
        for (int y = int(mRect.top() * kDpi); y < int(mRect.bottom() * kDpi); ++y)
            for (int x = int(mRect.left() * kDpi); x < int(mRect.right() * kDpi); ++x)
                dark += qGray(page.pixel(x, y)) < 128;
        return dark;
    }
};

// Left, top, width and height in inches, matching the fields written to Small.smp.
const QRectF kTenant(0.5, 1.0, 3.0, 0.6), kTenantAgain(4.0, 1.0, 3.0, 0.6), kWitness(0.5, 3.0, 3.0, 0.6),
    kTenantDate(0.5, 1.8, 2.5, 0.3);

} // namespace

// The signature name "tenant" is given in lower case and still reaches both Tenant fields. Their
// dark counts must be equal. The unticked box leaves the witness blank, and the date field beside
// the first signature gets text.
TEST(RoadTool, SignPlacesTheImagesAsThePadWouldAndWritesTheSignedDocument) {
    TSmallFormFixture f;
    const QString out = f.fDir.File("signed.tif");
    const TToolResult r = RunTool({"sign", f.fPackage, out, "--signature", "tenant=" + f.fDir.File("signature.png"),
                                   "--dpi", "100", "--tiff-compression", "G4FAX"});
    ASSERT_EQ(r.exitCode, 0) << r.err.constData();
    // One image for both Tenant fields; the witness was passed over with
    // the box unticked; the date stamped beside the first signature.
    EXPECT_GT(TSmallFormFixture::Dark(out, kTenant), 2000);
    EXPECT_EQ(TSmallFormFixture::Dark(out, kTenantAgain), TSmallFormFixture::Dark(out, kTenant));
    EXPECT_EQ(TSmallFormFixture::Dark(out, kWitness), 0);
    EXPECT_GT(TSmallFormFixture::Dark(out, kTenantDate), 50);
    EXPECT_EQ(f.LeftInTemp(), QStringList());
    // The package stays where it was for the desk that will sign it.
    EXPECT_TRUE(QFile::exists(f.fPackage));

    // A PDF with the output options of convert.
    const QString pdf = f.fDir.File("signed.pdf");
    // --signature-all covers every pad. doc-info must then report the PDF's single page.
    ASSERT_EQ(
        RunTool({"sign", f.fPackage, pdf, "--signature-all", f.fDir.File("signature.png"), "--paper", "A4"}).exitCode,
        0);
    const QJsonDocument info = QJsonDocument::fromJson(RunTool({"doc-info", pdf}).out);
    EXPECT_EQ(info["pages"].toArray().size(), 1);
}

// Each case either fails with the named field or option and writes no output, or succeeds and
// writes it. Ticking Agree through the answers makes the witness pad required, and --signature-all
// covers it.
TEST(RoadTool, SignNeedsAnImageForEveryPadTheRunWouldShow) {
    TSmallFormFixture f;
    const QString out = f.fDir.File("signed.tif");
    const QString image = f.fDir.File("signature.png");
    WriteBytes(f.fDir.File("agree.ans"), "Agree=1\r\n");
    const struct {
        QStringList fOptions;
        int fExit;
        QString fMessage;
    } cases[] = {
        {{}, 1, "No signature given for field \"Tenant\" on page 1.\n"},
        // Ticked in the signer's page entry, the box asks for the witness.
        {{"--signature", "Tenant=" + image, "--answers", f.fDir.File("agree.ans")},
         1,
         "No signature given for field \"Witness\" on page 1.\n"},
        {{"--signature-all", image, "--answers", f.fDir.File("agree.ans")}, 0, ""},
        {{"--signature", "Tenant"}, 2, "--signature needs NAME=IMAGE"},
        {{"--signature", "Tenant=" + f.fDir.File("none.png")}, 1, "none.png"},
    };
    for (const auto &c : cases) {
        const TToolResult r = RunTool(QStringList{"sign", f.fPackage, out} + c.fOptions);
        const std::string what = c.fOptions.join(' ').toStdString();
        EXPECT_EQ(r.exitCode, c.fExit) << what << r.err.constData();
        EXPECT_TRUE(QString::fromUtf8(r.err).contains(c.fMessage)) << what << r.err.constData();
        // The output must exist exactly when the run succeeds. It is removed after each case so
        // the next case starts without it.
        EXPECT_EQ(QFile::exists(out), c.fExit == 0) << what;
        EXPECT_EQ(f.LeftInTemp(), QStringList()) << what;
        QFile::remove(out);
    }
    // Too few arguments is a usage error, exit 2.
    const TToolResult r = RunTool({"sign", f.fPackage});
    EXPECT_EQ(r.exitCode, 2);
    // A package the signer's open refuses.
    WriteBytes(f.fDir.File("half.stif"), ReadBytes(f.fPackage).left(40));
    const TToolResult refused = RunTool({"sign", f.fDir.File("half.stif"), out, "--signature-all", image});
    EXPECT_EQ(refused.exitCode, 1);
    EXPECT_TRUE(refused.err.endsWith("This is not a valid file!\n")) << refused.err.constData();
    EXPECT_FALSE(QFile::exists(out));
    EXPECT_EQ(f.LeftInTemp(), QStringList());
}
