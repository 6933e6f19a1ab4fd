// What a signed output proves: the audit record in every format (read back by
// `verify` and by tools no one here wrote), its hashes against the package
// used, the seal of a PDF checked by pdfsig, and tampered copies refused.

#include "ScriptedUi.h"
#include "TestCertificate.h"
#include "TestSupport.h"
#include "imaging/OutputEvidence.h"
#include "util/SealCertificate.h"
#include "util/UpdateSignature.h"
#include "workflow/sample/SampleForm.h"
#include "workflow/window/MainState.h"

#include <gtest/gtest.h>

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStandardPaths>

namespace {

// The pages, the map's first line and every sign command share this resolution, so field positions
// given in inches land on the same pixels.
constexpr int kDpi = 100;
// The seal certificates and the good password file both use it; the password file adds one
// trailing line break.
const QByteArray kTestPassword = "test-only password";

// A one-page form with a signature field that stamps its time into a date
// field, packed as a to-sign package; a signature image; a seal certificate
// made for the test.
struct TEvidenceFixture {
    // All paths below lie in this scratch directory, and the two environment scopes point the
    // config and runtime directories inside it for the tool runs.
    TScratchDir fDir;
    // Checked empty after each failing seal run in ACertificateThatCannotSealWritesNothing.
    TPrivateTempFolder fTemp;
    TEnvScope fConfig{"XDG_CONFIG_HOME", fDir.File("config")};
    TEnvScope fRuntime{"XDG_RUNTIME_DIR", fDir.File("runtime")};
    QString fPackage = fDir.File("small.stif");
    QString fSignature = fDir.File("signature.png");
    QString fCertificate = fDir.File("seal.p12");
    QString fPasswordFile = fDir.File("seal.pass");

    TEvidenceFixture() {
        QDir().mkpath(fDir.File("runtime"));
        // The runtime directory is made owner-only, the access the XDG base directory spec asks of
        // XDG_RUNTIME_DIR.
        QFile::setPermissions(fDir.File("runtime"), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        // Two identical pages, 8.5 by 11 inches at 100 dpi.
        QImage page(850, 1100, QImage::Format_Mono);
        page.fill(1);
        page.setDotsPerMeterX(qRound(kDpi / 0.0254));
        page.setDotsPerMeterY(qRound(kDpi / 0.0254));
        WriteMultiPageTiff(fDir.File("Small form.tif"), {page, page});
        // City sits in the first section; Tenant appears in two later sections, only the first
        // naming TenantDate, and the record later lists Tenant on pages 1 and 2.
        WriteBytes(fDir.File("Small.smp"), "[DPI]=100,10,Tahoma\r\n[0]\r\nCity=1,0.50,0.20,3.00,0.30,0,,,,0\r\n[1]\r\n"
                                           "Tenant=0,0.50,1.00,3.00,0.60,0,,TenantDate,,0\r\n"
                                           "TenantDate=1,0.50,1.80,2.50,0.30,0,,,,0\r\n[2]\r\n"
                                           "Tenant=0,0.50,1.00,3.00,0.60,0,,,,0\r\n");
        WriteBytes(fDir.File("city.ans"), "City=Portsmouth\r\n");
        // prepare packs the document, map and answers into the package the sign runs read; EXPECT
        // is used because gtest's ASSERT cannot be used in a constructor.
        const TToolResult r = RunTool({"prepare", fDir.File("Small form.tif"), fPackage, "--map",
                                       fDir.File("Small.smp"), "--answers", fDir.File("city.ans")});
        EXPECT_EQ(r.exitCode, 0) << r.err.constData();
        // A black bar 280 by 20 on white, so the signature image carries clear ink.
        QImage signature(300, 60, QImage::Format_RGB32);
        signature.fill(Qt::white);
        for (int y = 20; y < 40; ++y)
            for (int x = 10; x < 290; ++x)
                signature.setPixel(x, y, qRgb(0, 0, 0));
        signature.save(fSignature);
        // A self-signed PKCS#12 locked with the test password; its name is the signer the seal
        // test expects.
        WriteBytes(fCertificate, MakeSelfSignedPkcs12("Inkvale Test Seal", kTestPassword));
        WriteBytes(fPasswordFile, kTestPassword + '\n');
    }

    // Stamps the one image into every signature field at 100 dpi; extra options come after the
    // fixed ones.
    TToolResult Sign(const QString &mOut, const QStringList &mMore = {}) const {
        return RunTool(QStringList{"sign", fPackage, mOut, "--signature-all", fSignature, "--dpi", "100"} + mMore);
    }
    // Adds the certificate and the password file, the pair the sign command requires together.
    TToolResult SignSealed(const QString &mOut) const {
        return Sign(mOut, {"--seal", fCertificate, "--seal-password-file", fPasswordFile});
    }
};

struct TVerified {
    int fExit = -1;
    QJsonObject fJson;
};

TVerified Verify(const QString &mFile) {
    // Parses verify's standard output as JSON; a parse failure is reported but still returns the
    // exit code with an empty object, so the caller's field checks fail rather than crash.
    const TToolResult r = RunTool({"verify", mFile});
    QJsonParseError error{};
    TVerified v{r.exitCode, QJsonDocument::fromJson(r.out, &error).object()};
    EXPECT_EQ(error.error, QJsonParseError::NoError) << r.out.constData() << r.err.constData();
    return v;
}

struct TRun {
    int fExit = -1;
    QString fOut;
};

// Runs an outside tool; exit -1 when it is not installed.
TRun Outside(const QString &mProgram, const QStringList &mArgs) {
    // A missing program returns the default TRun, whose fExit of -1 tells the caller to skip its
    // checks; stdout and stderr are merged so either may carry the text a test looks for.
    if (QStandardPaths::findExecutable(mProgram).isEmpty())
        return {};
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(mProgram, mArgs);
    p.waitForFinished(60000);
    return {p.exitCode(), QString::fromUtf8(p.readAll())};
}

QString Hex(const QByteArray &mBytes) {
    // Lower-case hex, the form in which the record's sha256 fields and the XMP text are compared.
    return QString::fromLatin1(mBytes.toHex());
}

// Changes one byte of the first page's content stream ("q 612 0 0 ...").
void TamperPageContent(const QString &mFile) {
    // Flips the digit just before " cm" of the image-drawing operator between 1 and 2, keeping the
    // file length, so byte offsets still hold and only the page content differs.
    QByteArray bytes = ReadBytes(mFile);
    const qsizetype at = bytes.indexOf(" cm /Im0 Do");
    // ASSERT in a void helper returns only from the helper; the caller carries on with an
    // untouched copy.
    ASSERT_GT(at, 0);
    const qsizetype digit = at - 1;
    bytes[digit] = bytes[digit] == '1' ? '2' : '1';
    WriteBytes(mFile, bytes);
}

} // namespace

// The record in a PDF, a G4 TIFF and JPEG pages: present, JSON, and its hash is
// the package's; each signature with its field, page and a time of the run.
TEST(SignedEvidence, EveryOutputCarriesTheRecordOfWhatWasSigned) {
    TEvidenceFixture f;
    const QString packageHash = Hex(Sha256OfFile(f.fPackage));
    // Each format keeps the record in its own place: an embedded file in the PDF, XMP in the TIFF,
    // and a sidecar JSON beside the JPEG.
    const struct {
        const char *fFile;
        QStringList fOptions;
        const char *fPlace;
    } cases[] = {
        {"signed.pdf", {}, "embedded file"},
        {"signed.tif", {"--tiff-compression", "G4FAX"}, "XMP"},
        {"signed.jpg", {}, "signed.jpg.audit.json"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.fFile);
        const QString out = f.fDir.File(c.fFile);
        // A second of slack on each side lets a signing time written to whole seconds fall inside
        // the window.
        const QDateTime before = QDateTime::currentDateTime().addSecs(-1);
        const TToolResult r = f.Sign(out, c.fOptions);
        ASSERT_EQ(r.exitCode, 0) << r.err.constData();
        const QDateTime after = QDateTime::currentDateTime().addSecs(1);

        const TVerified v = Verify(out);
        EXPECT_EQ(v.fExit, 0);
        EXPECT_EQ(v.fJson["recordPlace"].toString(), c.fPlace);
        EXPECT_FALSE(v.fJson["seal"][u"present"].toBool());
        const QJsonObject record = v.fJson["record"].toObject();
        ASSERT_FALSE(record.isEmpty());
        const QJsonObject what = record["signed"].toObject();
        const QJsonArray files = what["files"].toArray();
        ASSERT_EQ(files.size(), 1);
        EXPECT_EQ(files[0][u"role"].toString(), "package");
        EXPECT_EQ(files[0][u"name"].toString(), "small.stif");
        EXPECT_EQ(files[0][u"sha256"].toString(), packageHash);
        // The member name is the package's internal name for the document, compared as it stands.
        EXPECT_EQ(what["documentMember"].toString(), "Small form~^~^OVERLAY.tif");
        EXPECT_EQ(what["mapFile"].toString(), "Small.smp");
        EXPECT_EQ(what["pageCount"].toInt(), 2);

        // The same signature given on two pages: two entries, one time each.
        const QJsonArray signatures = record["signatures"].toArray();
        // Tenant is one field given on two pages, so the record has one entry for each page.
        ASSERT_EQ(signatures.size(), 2);
        for (int i = 0; i < 2; ++i) {
            EXPECT_EQ(signatures[i][u"field"].toString(), "Tenant");
            EXPECT_EQ(signatures[i][u"page"].toInt(), i + 1);
            const QDateTime time = QDateTime::fromString(signatures[i][u"time"].toString(), Qt::ISODate);
            EXPECT_TRUE(time >= before && time <= after) << signatures[i][u"time"].toString().toStdString();
        }
        EXPECT_EQ(record["answers"].toArray(), QJsonArray({QJsonObject{{"name", "City"}, {"value", "Portsmouth"}}}));
        EXPECT_EQ(record["output"][u"file"].toString(), c.fFile);
        EXPECT_EQ(record["output"][u"dpi"].toInt(), 100);
        EXPECT_FALSE(record["program"][u"version"].toString().isEmpty());
        EXPECT_FALSE(record["computer"][u"hostName"].toString().isEmpty());
        EXPECT_FALSE(record["computer"].toObject().contains("userName")); // only when the setting asks
        // No pictures or pen data: the record of two signatures stays small.
        EXPECT_LT(QJsonDocument(record).toJson().size(), 4000);
    }

    // Outside readers find the record where the format keeps it.
    const TRun qpdf = Outside("qpdf", {"--check", f.fDir.File("signed.pdf")});
    if (qpdf.fExit >= 0) {
        EXPECT_EQ(qpdf.fExit, 0) << qpdf.fOut.toStdString();
    }
    const TRun attachments = Outside("qpdf", {"--list-attachments", f.fDir.File("signed.pdf")});
    if (attachments.fExit >= 0) {
        EXPECT_TRUE(attachments.fOut.contains("inkvale-audit.json")) << attachments.fOut.toStdString();
    }
    const TRun detach = Outside("pdfdetach", {"-list", f.fDir.File("signed.pdf")});
    if (detach.fExit >= 0) {
        EXPECT_TRUE(detach.fOut.contains("inkvale-audit.json")) << detach.fOut.toStdString();
    }
    const TRun meta = Outside("pdfinfo", {"-meta", f.fDir.File("signed.pdf")});
    if (meta.fExit >= 0) {
        // pdfinfo -meta prints the XMP, which must carry the package hash inside the SourceSha256
        // element.
        EXPECT_TRUE(meta.fOut.contains("<inkvale:SourceSha256>" + packageHash)) << meta.fOut.toStdString();
    }
    const TRun tiff = Outside("tiffinfo", {f.fDir.File("signed.tif")});
    if (tiff.fExit >= 0) {
        // tiffinfo must show the XMP packet tag, and the same hash inside it.
        EXPECT_TRUE(tiff.fOut.contains("XMLPacket") && tiff.fOut.contains(packageHash)) << tiff.fOut.toStdString();
    }
}

// A document burnt with its map and answers names all three files.
TEST(SignedEvidence, APlainDocumentIsRecordedByItsFiles) {
    // burn takes the document, map and answers directly, so the record lists three files in that
    // order, each hashed from its file on disk.
    TEvidenceFixture f;
    const QString out = f.fDir.File("burnt.pdf");
    const TToolResult r = RunTool({"burn", f.fDir.File("Small form.tif"), f.fDir.File("Small.smp"),
                                   f.fDir.File("city.ans"), out, "--dpi", "100"});
    ASSERT_EQ(r.exitCode, 0) << r.err.constData();
    const QJsonArray files = Verify(out).fJson["record"][u"signed"]["files"].toArray();
    ASSERT_EQ(files.size(), 3);
    const char *names[] = {"Small form.tif", "Small.smp", "city.ans"};
    const char *roles[] = {"document", "map", "answers"};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(files[i][u"role"].toString(), roles[i]);
        EXPECT_EQ(files[i][u"name"].toString(), names[i]);
        EXPECT_EQ(files[i][u"sha256"].toString(), Hex(Sha256OfFile(f.fDir.File(names[i]))));
    }
}

// The seal: pdfsig finds one valid signature over the whole file, verify
// agrees; one changed byte of page content or bytes appended after sealing
// fail both.
TEST(SignedEvidence, ASealedPdfIsValidUntilOneByteChanges) {
    TEvidenceFixture f;
    const QString out = f.fDir.File("sealed.pdf");
    const TToolResult r = f.SignSealed(out);
    ASSERT_EQ(r.exitCode, 0) << r.err.constData();

    // A sealed PDF must pass on every count: overall validity, seal present and valid, the whole
    // file covered, the signer's name, and the record still there.
    TVerified v = Verify(out);
    EXPECT_EQ(v.fExit, 0);
    EXPECT_TRUE(v.fJson["valid"].toBool());
    EXPECT_TRUE(v.fJson["seal"][u"present"].toBool());
    EXPECT_TRUE(v.fJson["seal"][u"valid"].toBool());
    EXPECT_TRUE(v.fJson["seal"][u"coversWholeFile"].toBool());
    EXPECT_EQ(v.fJson["seal"][u"signer"].toString(), "Inkvale Test Seal");
    EXPECT_FALSE(v.fJson["record"].toObject().isEmpty());

    const TRun qpdf = Outside("qpdf", {"--check", out});
    if (qpdf.fExit >= 0) {
        EXPECT_EQ(qpdf.fExit, 0) << qpdf.fOut.toStdString();
    }
    const TRun sig = Outside("pdfsig", {out});
    if (sig.fExit >= 0) {
        // Exactly one signature, valid and spanning the whole document, in pdfsig's wording.
        EXPECT_TRUE(sig.fOut.contains("Signature #1")) << sig.fOut.toStdString();
        EXPECT_FALSE(sig.fOut.contains("Signature #2")) << sig.fOut.toStdString();
        EXPECT_TRUE(sig.fOut.contains("Signature is Valid.")) << sig.fOut.toStdString();
        EXPECT_TRUE(sig.fOut.contains("Total document signed")) << sig.fOut.toStdString();
    }

    const QString tampered = f.fDir.File("tampered.pdf");
    ASSERT_TRUE(QFile::copy(out, tampered));
    // The copy differs from the sealed file by one page-content byte, so the seal's digest no
    // longer matches and verify exits 1.
    TamperPageContent(tampered);
    v = Verify(tampered);
    EXPECT_EQ(v.fExit, 1);
    EXPECT_FALSE(v.fJson["valid"].toBool());
    EXPECT_FALSE(v.fJson["seal"][u"valid"].toBool());
    const TRun tamperedSig = Outside("pdfsig", {tampered});
    if (tamperedSig.fExit >= 0) {
        EXPECT_FALSE(tamperedSig.fOut.contains("Signature is Valid.")) << tamperedSig.fOut.toStdString();
    }

    // An update appended after sealing: the seal still matches what it
    // covers, but no longer the whole file.
    const QString appended = f.fDir.File("appended.pdf");
    // Appended bytes fall outside the signed byte range: the signature itself still checks, but it
    // no longer spans the file, and verify exits 1 on that alone.
    WriteBytes(appended, ReadBytes(out) + "\n% appended after sealing\n");
    v = Verify(appended);
    EXPECT_EQ(v.fExit, 1);
    EXPECT_TRUE(v.fJson["seal"][u"valid"].toBool());
    EXPECT_FALSE(v.fJson["seal"][u"coversWholeFile"].toBool());
    const TRun appendedSig = Outside("pdfsig", {appended});
    if (appendedSig.fExit >= 0) {
        EXPECT_FALSE(appendedSig.fOut.contains("Total document signed")) << appendedSig.fOut.toStdString();
    }
}

// A certificate that cannot seal stops the command before anything is
// written; wrong usage is told as usage.
TEST(SignedEvidence, ACertificateThatCannotSealWritesNothing) {
    TEvidenceFixture f;
    WriteBytes(f.fDir.File("wrong.pass"), "not the password\n");
    // A certificate whose validity begins 400 days ago, expected to be reported as expired.
    WriteBytes(f.fDir.File("expired.p12"),
               MakeSelfSignedPkcs12("Old Seal", kTestPassword, QDateTime::currentDateTimeUtc().addDays(-400), 30));
    WriteBytes(f.fDir.File("junk.p12"), "not a certificate");
    // A CRLF-terminated copy of the right password, expected to seal successfully.
    WriteBytes(f.fDir.File("crlf.pass"), kTestPassword + "\r\n");
    const QString out = f.fDir.File("out.pdf");
    const struct {
        QStringList fOptions;
        QString fOut;
        int fExit;
        QString fMessage;
    } cases[] = {
        {{"--seal", f.fCertificate, "--seal-password-file", f.fDir.File("wrong.pass")},
         out,
         1,
         "The password of the seal certificate"},
        {{"--seal", f.fDir.File("expired.p12"), "--seal-password-file", f.fPasswordFile}, out, 1, "expired on"},
        {{"--seal", f.fDir.File("junk.p12"), "--seal-password-file", f.fPasswordFile},
         out,
         1,
         "Cannot read the seal certificate"},
        {{"--seal", f.fDir.File("gone.p12"), "--seal-password-file", f.fPasswordFile},
         out,
         1,
         "Cannot read the seal certificate"},
        {{"--seal", f.fCertificate, "--seal-password-file", f.fDir.File("gone.pass")}, out, 1, "gone.pass"},
        {{"--seal", f.fCertificate}, out, 2, "--seal and --seal-password-file go together"},
        {{"--seal", f.fCertificate, "--seal-password-file", f.fPasswordFile},
         f.fDir.File("out.tif"),
         2,
         "--seal needs a .pdf output"},
        // One trailing line break, of either kind, is not part of the password.
        {{"--seal", f.fCertificate, "--seal-password-file", f.fDir.File("crlf.pass")}, out, 0, ""},
    };
    for (const auto &c : cases) {
        // Exit 1 stands for a certificate or password that cannot be used, 2 for a usage error; in
        // each case the output exists only on success and the private temp folder stays empty.
        const std::string what = c.fOptions.join(' ').toStdString();
        const TToolResult r = f.Sign(c.fOut, c.fOptions);
        EXPECT_EQ(r.exitCode, c.fExit) << what << r.err.constData();
        EXPECT_TRUE(QString::fromUtf8(r.err).contains(c.fMessage)) << what << r.err.constData();
        EXPECT_EQ(QFile::exists(c.fOut), c.fExit == 0) << what;
        EXPECT_EQ(ListTree(f.fTemp.Path()), QStringList()) << what;
        // Removing the output lets the next case start without it, so the exists check stays
        // meaningful.
        QFile::remove(c.fOut);
    }
    // verify with no file is a usage error (2); with a missing file it is a failed check (1).
    EXPECT_EQ(RunTool({"verify"}).exitCode, 2);
    EXPECT_EQ(RunTool({"verify", f.fDir.File("gone.pdf")}).exitCode, 1);
}

// In the window: the password is asked at the first sealed save only; a
// wrong one stops the save with the document still open and nothing written.
TEST(SignedEvidence, TheWindowAsksThePasswordOnceAndAWrongOneKeepsTheDocument) {
    TEvidenceFixture f;
    TScriptedUi ui;
    TMainState window(ui, f.fDir.Path(), f.fDir.File("cfg/Inkvale.INI"));
    // With the to-sign view and the prompt off, the scripted run needs only the file, signature
    // and password answers it is given.
    window.fSettings.fShowToSign = false;
    window.fSettings.fShowPrompt = false;
    window.fSettings.fSealCertificate = f.fCertificate;
    // Asks for the user name in the record, which the final loop checks on both files.
    window.fSettings.fRecordUserName = true;
    QImage signature(f.fSignature);

    const QString pristine = f.fDir.File("pristine.stif");
    ASSERT_TRUE(QFile::copy(f.fPackage, pristine));
    auto openAndSign = [&] {
        // A signed package goes to backup: the next desk gets a fresh copy.
        if (!QFile::exists(f.fPackage)) {
            ASSERT_TRUE(QFile::copy(pristine, f.fPackage));
        }
        ui.fFileAnswers = {f.fPackage};
        // Each Execute uses up the scripted answers set just before it.
        ASSERT_TRUE(window.Execute(cmOpenDocumenttoSign)) << ui.fErrors.join('\n').toStdString();
        ui.fSignatures = {signature};
        ASSERT_TRUE(window.Execute(cmSignDocument)) << ui.fErrors.join('\n').toStdString();
    };
    const QString first = f.fDir.File("first.pdf"), second = f.fDir.File("second.pdf");
    openAndSign();
    ui.fFileAnswers = {first};
    ui.fPasswords = {"wrong"};
    // A wrong password gives one error, no file, and the document still open with two pages and
    // signatures not yet saved.
    window.Execute(cmSaveSignedFile);
    ASSERT_EQ(ui.fErrors.size(), 1);
    EXPECT_TRUE(ui.fErrors[0].startsWith("The password of the seal certificate")) << ui.fErrors[0].toStdString();
    EXPECT_FALSE(QFile::exists(first));
    EXPECT_EQ(window.fDoc.PageCount(), 2);
    EXPECT_TRUE(window.fDoc.fSignDirty);

    ui.fErrors.clear();
    ui.fAsked.clear();
    ui.fFileAnswers = {first};
    ui.fPasswords = {kTestPassword};
    ASSERT_TRUE(window.Execute(cmSaveSignedFile)) << ui.fErrors.join('\n').toStdString();
    // The successful save asks the password exactly once.
    EXPECT_EQ(ui.fAsked.filter("Password").size(), 1);
    // The next document of the run is sealed without asking again.
    ui.fAsked.clear();
    openAndSign();
    ui.fFileAnswers = {second};
    ASSERT_TRUE(window.Execute(cmSaveSignedFile)) << ui.fErrors.join('\n').toStdString();
    // The second document of the run is sealed with no password question.
    EXPECT_TRUE(ui.fAsked.filter("Password").isEmpty());
    for (const QString &file : {first, second}) {
        const TVerified v = Verify(file);
        EXPECT_EQ(v.fExit, 0) << file.toStdString();
        EXPECT_TRUE(v.fJson["seal"][u"valid"].toBool());
        EXPECT_FALSE(v.fJson["record"][u"computer"]["userName"].toString().isEmpty());
    }
}
