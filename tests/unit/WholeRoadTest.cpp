// The whole counter road without a window, a scripted person at the desk:
// the sample form prepared with global answers, saved to-sign, seen by the
// to-sign folder's monitor, opened from it, page entry, signed (a field
// linked to a date field, two fields of one name, one passed over by its
// condition), saved signed as PDF and as G4 TIFF; then the pixels where the
// answers and signatures must be, the answers and history files, the
// backups and the temporary folders. The Save Signed Document command's
// other paths follow.

#include "RoadTestSupport.h"
#include "imaging/ImageLoader.h"
#include "package/FileCombineExtract.h"
#include "util/FileUtils.h"
#include "workflow/window/MainState.h"
#include "workflow/sample/SampleForm.h"
#include "workflow/road/Claims.h"
#include "workflow/road/ToSignFolder.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTimer>

#include <sys/stat.h>

namespace {

// Runs the event loop until `mDone` holds or `mTimeout` ms pass.
bool WaitFor(const std::function<bool()> &mDone, int mTimeout = 5000) {
    QEventLoop loop;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (mDone())
            loop.quit();
    });
    poll.start(5);
    QTimer::singleShot(mTimeout, &loop, &QEventLoop::quit);
    loop.exec();
    return mDone();
}

// A person who leaves every input of a form as it is shown (its "Value=")
// and types `mValues` into the inputs of those names; a history box keeps
// its entries with the new value on top.
std::function<bool(const TWizardRequest &, TWizardAnswers &)> Type(const std::map<QString, QString> &mValues) {
    return [mValues](const TWizardRequest &mRequest, TWizardAnswers &mAnswers) {
        ForEachInputLine(mRequest.fScript, [&](const QString &mName, const QString &mKey, const QString &mShown) {
            if (mKey != QStringLiteral("Value"))
                return;
            const auto it = mValues.find(mName);
            const QString value = it != mValues.end() ? it->second : mShown;
            mAnswers.SetValue(mName, value);
            mAnswers.SetSelection(mName, value + QStringLiteral("\r\nJ. Brenwick"));
        });
        return true;
    };
}

// A signature as the pad gives it: 1-bit, a thick stroke across.
QImage Signature() {
    QImage image(600, 200, QImage::Format_Mono);
    image.fill(1);
    for (int y = 80; y < 120; ++y)
        for (int x = 30; x < 570; ++x)
            image.setPixel(x, y, 0);
    return image;
}

// Fields the sample map gets for the road, on its page 2.
const TFloatRect kWitnessA{0.75, 7.9, 2.75, 8.4};
const TFloatRect kWitnessB{3.25, 7.9, 4.25, 8.4};
const TFloatRect kGuarantor{0.75, 10.0, 3.0, 10.5};
// Fields of the sample form.
const TFloatRect kLandlord{0.75, 1.95, 7.75, 2.17};
const TFloatRect kTenantName1{0.75, 2.55, 5.2, 2.77};
const TFloatRect kHeating{0.85, 6.3, 1.03, 6.48};
const TFloatRect kInitials{6.35, 9.3, 7.75, 9.85};
const TFloatRect kTenantSig{0.75, 3.0, 4.05, 3.65};
const TFloatRect kLandlordSig{4.45, 3.0, 7.75, 3.65};
const TFloatRect kTenantDate{0.75, 4.3, 4.05, 4.52};
const TFloatRect kTenantName3{0.75, 4.95, 4.05, 5.17};

int Ink(const TPageList &mPages, int mIndex, TFloatRect mRect) {
    return DarkPixels(mPages.Page(mIndex), mRect);
}

QString RunProgram(const QString &mProgram, const QStringList &mArgs, int *mExit = nullptr) {
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(mProgram, mArgs);
    p.waitForFinished(60000);
    if (mExit)
        *mExit = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    return QString::fromLocal8Bit(p.readAll());
}

struct TDesk {
    TPrivateTempFolder fTemp;
    TScratchDir fDir;
    TScriptedUi fUi;
    TMainState fState{fUi, fDir.Path(), fDir.File("cfg/Inkvale.INI")};
    QString fTemplate;

    TDesk() {
        MakeSampleFolders(fDir.Path());
        fState.fSettings.fIncompleteFolder = fDir.File("Incomplete/");
        fState.fSettings.fShowToSign = false;
        fTemplate = fDir.File("Templates/Lease Agreement.tif");
        // Two signature fields of one name and one required only when a
        // guarantor is named, on page 2 of the sample map.
        TVectorPage view;
        TFontSpec font;
        TSignatureItemsManager map(&view, &font);
        map.LoadFile(fDir.File("Map/Lease.smp"));
        auto add = [&](const QString &mName, TFloatRect mRect, const QString &mSelections) {
            auto o = std::make_unique<TSignObject>();
            o->fObjType = otSignature;
            o->fPage = 2;
            o->fName = mName;
            o->fRect = mRect;
            o->fSelections = mSelections;
            map.ObjList().push_back(std::move(o));
        };
        add("Witness", kWitnessA, {});
        add("WITNESS", kWitnessB, {});
        add("Guarantor", kGuarantor, "GuarantorName");
        map.SaveFile(fDir.File("Map/Lease.smp"));
    }

    QString Errors() const { return fUi.fErrors.join('\n'); }

    /// Opens `mPackage` for signing, enters page 1 and signs every field.
    void OpenEnterAndSign(const QString &mPackage) {
        fUi.fFileAnswers = {mPackage};
        ASSERT_TRUE(fState.Execute(cmOpenDocumenttoSign)) << Errors().toStdString();
        ASSERT_EQ(fState.fUserMode, umSign);
        fState.SelectPage(0);
        fUi.fWizardAnswers = {Type({{"TenantName", "Ada Lovelace"}, {"Heating", "1"}})};
        ASSERT_TRUE(fState.Execute(cmPageEntry)) << Errors().toStdString();
        fUi.fPads.clear();
        for (int i = 0; i < 4; ++i)
            fUi.fSignatures.push_back(Signature());
        ASSERT_TRUE(fState.Execute(cmSignDocument)) << Errors().toStdString();
    }

    /// The pages of `mFile` with the ink the template has already taken away
    /// where a rectangle is looked at: what the road added.
    int Added(const TPageList &mSigned, const TPageList &mTemplate, int mIndex, TFloatRect mRect) const {
        return Ink(mSigned, mIndex, mRect) - Ink(mTemplate, mIndex, mRect);
    }
};

} // namespace

TEST(WholeRoad, PrepareToSignMonitorOpenEnterSignAndSaveAsPdfAndG4Tiff) {
    TDesk d;
    TMainState &s = d.fState;
    TToSignFolderMonitor monitor;
    monitor.SetFolder(s.fSettings.fToSignFolder);

    // Preparer: the form finds its map; the global form is answered.
    d.fUi.fFileAnswers = {d.fTemplate};
    d.fUi.fWizardAnswers = {
        Type({{"Landlord", "Brenwick Homes Ltd"}, {"MonthlyRent", "950"}, {"AgentName", "Mo Agent"}})};
    ASSERT_TRUE(s.Execute(cmPrepareDocumenttoSign)) << d.Errors().toStdString();
    ASSERT_EQ(d.fUi.fWizards.size(), 1);
    EXPECT_EQ(s.fUserMode, umPrepare);
    EXPECT_EQ(s.fDoc.fMapFileName, d.fDir.File("Map/Lease.smp"));

    const QString package = d.fDir.File("ToSign/Lease 12.stif");
    d.fUi.fFileAnswers = {package};
    ASSERT_TRUE(s.Execute(cmSaveToSign)) << d.Errors().toStdString();
    EXPECT_EQ(s.fUserMode, umIdle);
    const QByteArray history = ReadBytes(d.fDir.File("Map/Lease.hst"));
    EXPECT_TRUE(history.contains("AgentName=Mo Agent`nl`J. Brenwick\r\n")) << history.toStdString();
    {
        TScratchDir out;
        QStringList members;
        ASSERT_TRUE(ExtractFiles(package, out.Path(), &members));
        ASSERT_EQ(members.size(), 3);
        EXPECT_TRUE(members[1].endsWith("Lease Agreement~^~^OVERLAY.tif"));
        const QByteArray answers = ReadBytes(members[0]);
        EXPECT_TRUE(answers.contains("Landlord=Brenwick Homes Ltd\r\n")) << answers.toStdString();
        EXPECT_TRUE(answers.contains("MonthlyRent=950\r\n"));
        EXPECT_TRUE(answers.contains("AgentName=Mo Agent\r\n"));
    }

    // Signer: the package shows in the watched folder and is opened from it.
    ASSERT_TRUE(WaitFor([&] { return monitor.Entries() == QStringList{"Lease 12.stif"}; }));
    d.fUi.fChosenPackages = {package};
    ASSERT_TRUE(s.Execute(cmMonitorDocumentstoSign)) << d.Errors().toStdString();
    EXPECT_EQ(s.fUserMode, umSign);
    EXPECT_FALSE(s.fDoc.fDirectMode);
    const QString tempDir = s.fDoc.fTempDir;
    EXPECT_TRUE(FolderExists(tempDir));
    s.fPackages.ClearTempFolders();
    s.ResetToIdle();

    TPageList blank;
    ASSERT_TRUE(LoadDocumentPages(d.fTemplate, blank));
    const struct {
        const char *fFile;
        TTiffCompression fTiff;
        const char *fBackup;
        int fTolerance; // JPEG pages are lossy around edges
    } rounds[] = {
        {"Signed/Lease 12 - Signed.pdf", ioTIFF_LZW, "ToSign/backup/Lease 12.stif", 40},
        {"Signed/Lease 12 - Signed.tif", ioTIFF_G4FAX, "ToSign/backup/Lease 12_0.stif", 0},
    };
    for (const auto &r : rounds) {
        SCOPED_TRACE(r.fFile);
        if (!QFileInfo::exists(package)) {
            ASSERT_TRUE(QFile::copy(d.fDir.File("ToSign/backup/Lease 12.stif"), package));
        }
        d.OpenEnterAndSign(package);
        ASSERT_EQ(d.fUi.fPads.size(), 4) << "one pad for the two witnesses, none for the guarantor";
        EXPECT_EQ(d.fUi.fPads[0].fPrompt, "Page 2 - TenantInitials");
        EXPECT_EQ(d.fUi.fPads[1].fPrompt, "Page 2 - Witness");
        EXPECT_EQ(d.fUi.fPads[3].fPrompt, "Page 3 - LandlordSignature");
        const QString opened = s.fDoc.fTempDir;

        s.fFileSaveSettings.TiffCompression = r.fTiff;
        const QString out = d.fDir.File(r.fFile);
        d.fUi.fFileAnswers = {out};
        ASSERT_TRUE(s.Execute(cmSaveSignedFile)) << d.Errors().toStdString();
        EXPECT_TRUE(d.fUi.fAsked.filter("Is the document signed?").isEmpty()) << "signed: no question";
        EXPECT_EQ(d.fUi.fDialogs.last().fFileName, d.fDir.File("Signed/Lease 12 - Signed"));
        EXPECT_EQ(d.fUi.fDialogs.last().fDefaultExt, ".pdf");
        EXPECT_EQ(d.fUi.fPrompts.last(), "Signed \"" + out + "\" is saved successfully.");
        EXPECT_EQ(s.fUserMode, umIdle);
        EXPECT_TRUE(s.fDoc.fToSignFileName.isEmpty());
        EXPECT_FALSE(s.fDoc.fSignDirty);
        EXPECT_FALSE(QFileInfo::exists(package));
        EXPECT_TRUE(QFileInfo::exists(d.fDir.File(r.fBackup)));
        EXPECT_FALSE(QFileInfo::exists(opened)) << "the package's temporary folder is removed";
        EXPECT_TRUE(d.fUi.fWarnings.isEmpty()) << d.fUi.fWarnings.join('\n').toStdString();

        TPageList pages;
        ASSERT_TRUE(LoadDocumentPages(out, pages));
        ASSERT_EQ(pages.Count(), 3);
        EXPECT_EQ(pages.Page(0).Size(), QSize(2550, 3300));
        EXPECT_GT(d.Added(pages, blank, 0, kLandlord), 300) << "global answer";
        EXPECT_GT(d.Added(pages, blank, 0, kTenantName1), 300) << "page entry";
        EXPECT_GT(d.Added(pages, blank, 0, kHeating), 40) << "ticked box";
        EXPECT_GT(d.Added(pages, blank, 2, kTenantName3), 300) << "the same name on another page";
        EXPECT_GT(d.Added(pages, blank, 1, kInitials), 3000);
        EXPECT_GT(d.Added(pages, blank, 1, kWitnessA), 3000);
        EXPECT_GT(d.Added(pages, blank, 1, kWitnessB), 1000) << "the second field of the name";
        EXPECT_LE(std::abs(d.Added(pages, blank, 1, kGuarantor)), r.fTolerance) << "passed over";
        EXPECT_GT(d.Added(pages, blank, 2, kTenantSig), 3000);
        EXPECT_GT(d.Added(pages, blank, 2, kLandlordSig), 3000);
        EXPECT_GT(d.Added(pages, blank, 2, kTenantDate), 200) << "stamped with the date of signing";
    }
    EXPECT_EQ(QDir(d.fTemp.Path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
              QStringList{QFileInfo(d.fDir.Path()).fileName()})
        << "no temporary folder left beside the desk's own";

    // Read by tools no one here wrote.
    const QString pdf = d.fDir.File("Signed/Lease 12 - Signed.pdf");
    const QString tif = d.fDir.File("Signed/Lease 12 - Signed.tif");
    int code = -1;
    if (!QStandardPaths::findExecutable("qpdf").isEmpty()) {
        const QString check = RunProgram("qpdf", {"--check", pdf}, &code);
        EXPECT_EQ(code, 0) << check.toStdString();
    }
    if (!QStandardPaths::findExecutable("pdfimages").isEmpty()) {
        const QStringList images = RunProgram("pdfimages", {"-list", pdf}, &code).split('\n').filter(" image ");
        ASSERT_EQ(images.size(), 3);
        for (const QString &line : images) {
            const QStringList cols = line.simplified().split(' ');
            EXPECT_EQ(cols.mid(3, 2), QStringList({"2550", "3300"})) << line.toStdString();
            EXPECT_EQ(cols[8], "jpeg") << line.toStdString();
            EXPECT_EQ(cols[12], "300") << line.toStdString();
        }
    }
    if (!QStandardPaths::findExecutable("tiffinfo").isEmpty()) {
        const QString info = RunProgram("tiffinfo", {tif}, &code);
        EXPECT_EQ(code, 0);
        EXPECT_EQ(info.count("Compression Scheme: CCITT Group 4"), 3) << info.toStdString();
        EXPECT_EQ(info.count("Bits/Sample: 1"), 3);
    }
}

// The Save Signed Document command's other paths: not signed and not
// confirmed, no file chosen, a writer that fails (the document stays open,
// unsaved, its package in place), and a run started to sign one document,
// which closes after the save instead of showing the monitor.
TEST(WholeRoad, SaveSignedDocumentStopsFailsOrExitsAsAsked) {
    enum TCase { tcNotConfirmed, tcNoFile, tcWriterFails, tcExitAfterSign, tcMonitorAfterSave };
    for (TCase c : {tcNotConfirmed, tcNoFile, tcWriterFails, tcExitAfterSign, tcMonitorAfterSave}) {
        SCOPED_TRACE(int(c));
        TDesk d;
        TMainState &s = d.fState;
        d.fUi.fFileAnswers = {d.fTemplate};
        d.fUi.fWizardAnswers = {Type({})};
        ASSERT_TRUE(s.Execute(cmPrepareDocumenttoSign)) << d.Errors().toStdString();
        const QString package = d.fDir.File("ToSign/Lease 3.stif");
        d.fUi.fFileAnswers = {package};
        ASSERT_TRUE(s.Execute(cmSaveToSign)) << d.Errors().toStdString();
        d.fUi.fFileAnswers = {package};
        ASSERT_TRUE(s.Execute(cmOpenDocumenttoSign)) << d.Errors().toStdString();
        const QString tempDir = s.fDoc.fTempDir;
        int closes = 0;
        QObject::connect(&s, &TMainState::CloseRequested, [&] { ++closes; });

        QString target = d.fDir.File("Signed/Lease 3 - Signed.pdf");
        switch (c) {
        case tcNotConfirmed:
            d.fUi.fConfirmAnswers = {daNo};
            break;
        case tcNoFile:
            d.fUi.fConfirmAnswers = {daYes};
            d.fUi.fFileAnswers = {QString()};
            break;
        case tcWriterFails:
            s.fDoc.fSignDirty = true;
            target = d.fDir.File("Signed/Lease 3 - Signed.gif"); // a format with no writer
            d.fUi.fFileAnswers = {target};
            break;
        case tcExitAfterSign:
            s.fExitAfterSign = true;
            s.fSettings.fShowToSign = true;
            d.fUi.fConfirmAnswers = {daYes};
            d.fUi.fFileAnswers = {target};
            break;
        case tcMonitorAfterSave:
            s.fSettings.fShowToSign = true;
            d.fUi.fConfirmAnswers = {daYes};
            d.fUi.fFileAnswers = {target};
            break;
        }
        s.Execute(cmSaveSignedFile);
        const bool saved = c == tcExitAfterSign || c == tcMonitorAfterSave;
        EXPECT_EQ(d.fUi.fAsked.contains("Is the document signed?"), c != tcWriterFails);
        EXPECT_EQ(QFileInfo::exists(target), saved);
        EXPECT_EQ(QFileInfo::exists(s.fDoc.fClaimFile), !saved) << "the package stays claimed until it is saved";
        EXPECT_EQ(QFileInfo::exists(tempDir), !saved);
        EXPECT_EQ(s.fUserMode, saved ? umIdle : umSign);
        EXPECT_EQ(s.fDoc.fToSignFileName, saved ? QString() : package);
        EXPECT_EQ(d.fUi.fErrors.size(), c == tcWriterFails ? 1 : 0) << d.Errors().toStdString();
        EXPECT_EQ(s.fDoc.fSignDirty, c == tcWriterFails) << "a failed write leaves the work unsaved";
        EXPECT_EQ(closes, c == tcExitAfterSign ? 1 : 0);
        EXPECT_EQ(d.fUi.fMonitoredFolders.size(), c == tcMonitorAfterSave ? 1 : 0);
        EXPECT_EQ(d.fUi.fPrompts.filter("is saved successfully.").size(), saved ? 1 : 0);
        s.fPackages.ClearTempFolders();
        EXPECT_EQ(QFileInfo::exists(package), !saved) << "the package goes to backup only once saved, else back";
    }
}

// A package put under the name of one that is open (another desk, a copy)
// is another package, since the open one is held under its claim: Save
// Signed and Save Incomplete move the claimed one to backup and leave the
// new one in the to-sign folder, without a warning.
TEST(WholeRoad, APackagePutUnderTheNameOfAClaimedOneStays) {
    for (const bool incomplete : {false, true}) {
        SCOPED_TRACE(incomplete ? "saved incomplete" : "saved signed");
        TDesk d;
        TMainState &s = d.fState;
        d.fUi.fFileAnswers = {d.fTemplate};
        d.fUi.fWizardAnswers = {Type({})};
        ASSERT_TRUE(s.Execute(cmPrepareDocumenttoSign)) << d.Errors().toStdString();
        const QString package = d.fDir.File("ToSign/Lease 3.stif");
        d.fUi.fFileAnswers = {package};
        ASSERT_TRUE(s.Execute(cmSaveToSign)) << d.Errors().toStdString();
        d.fUi.fFileAnswers = {package};
        ASSERT_TRUE(s.Execute(cmOpenDocumenttoSign)) << d.Errors().toStdString();

        // Another desk's package takes its name.
        const QByteArray other = ReadBytes(s.fDoc.fClaimFile) + "another desk";
        WriteBytes(package + ".part", other);
        ASSERT_EQ(::rename(QFile::encodeName(package + ".part").constData(), QFile::encodeName(package).constData()),
                  0);
        s.fDoc.fSignDirty = true;
        d.fUi.fFileAnswers = {incomplete ? d.fDir.File("Incomplete/Lease 3.stif")
                                         : d.fDir.File("Signed/Lease 3 - Signed.pdf")};
        ASSERT_TRUE(s.Execute(incomplete ? cmSaveIncomplete : cmSaveSignedFile)) << d.Errors().toStdString();
        EXPECT_EQ(ReadBytes(package), other);
        EXPECT_EQ(QDir(d.fDir.File("ToSign/backup")).entryList(QDir::Files), QStringList{"Lease 3.stif"});
        EXPECT_TRUE(ListClaims(d.fDir.File("ToSign")).isEmpty());
        EXPECT_TRUE(d.fUi.fWarnings.isEmpty()) << d.fUi.fWarnings.join('\n').toStdString();
        EXPECT_EQ(s.fUserMode, umIdle) << "the work itself is saved";
    }
}
