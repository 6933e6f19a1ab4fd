// The signing run without a window: pads asked per field, the cache shared by
// name, fields passed over by their condition, linked date stamps,
// transparency, direct mode and cancel restoring every page.

#include "ImagingTestSupport.h"
#include "RoadTestSupport.h"
#include "imaging/ImageCodecs.h"
#include "util/InkvaleError.h"
#include "workflow/road/SignedOutput.h"
#include "workflow/road/SigningRun.h"

#include <gtest/gtest.h>

#include <QPainter>

namespace {

// A pad's 1-bit image: white with a thick black stroke across the middle.
QImage PadSignature() {
    QImage image(300, 100, QImage::Format_Mono);
    image.fill(1);
    QPainter p(&image);
    p.fillRect(20, 40, 260, 20, Qt::black);
    return image;
}

struct TSignFixture : TRoadFixture {
    const TFloatRect fSig1{0.2, 0.2, 1.8, 0.8};
    const TFloatRect fDate1{2.0, 0.2, 3.8, 0.6};
    const TFloatRect fWitnessA{0.2, 0.2, 1.8, 0.8};
    const TFloatRect fWitnessB{2.0, 1.0, 2.8, 1.4};
    const TFloatRect fGuarantor{0.2, 1.8, 1.8, 2.4};
    const TFloatRect fFinal{0.2, 0.2, 1.8, 0.8};
    TSigningRun fRun{fDoc, fWindow, fUi, fSettings};
    QList<QImage> fBefore;

    TSignFixture() : TRoadFixture(3) {
        fWindow.SetUserMode(umSign);
        fSettings.fStampFormat = QStringLiteral("yyyy-MM-dd");
        fRun.fNow = [] { return QDateTime(QDate(2026, 12, 13), QTime(10, 0)); };
        AddField(1, otSignature, "Tenant_Sig", fSig1).fLink = "Date1";
        AddField(1, otText, "Date1", fDate1);
        AddField(2, otSignature, "Tenant_Sig", {2.0, 2.0, 3.0, 2.5});
        AddField(2, otSignature, "Witness", fWitnessA);
        AddField(2, otSignature, "witness", fWitnessB);
        AddField(2, otSignature, "Guarantor", fGuarantor).fSelections = "HasGuarantor";
        AddField(3, otSignature, "Final", fFinal);
        for (const TPage &page : fDoc.fPages.Pages())
            fBefore << page.Image();
    }
    void QueuePads(int mCount) {
        for (int i = 0; i < mCount; ++i)
            fUi.fSignatures.push_back(PadSignature());
    }
};

} // namespace

TEST(SigningRun, OnePadPerNameLinkedStampAndConditionInOverlayMode) {
    TSignFixture f;
    f.QueuePads(3);
    ASSERT_TRUE(f.fRun.ExecuteProcess());
    ASSERT_EQ(f.fUi.fPads.size(), 3);
    EXPECT_EQ(f.fUi.fPads[0].fPrompt, "Page 1 - Tenant Sig");
    EXPECT_EQ(f.fUi.fPads[1].fPrompt, "Page 2 - Witness");
    EXPECT_EQ(f.fUi.fPads[2].fPrompt, "Page 3 - Final");
    EXPECT_FALSE(f.fUi.fPads[0].fRequired);
    EXPECT_FALSE(f.fUi.fPads[0].fWantCancelButton);
    EXPECT_EQ(f.fUi.fPads[0].fPenSize, 8);

    EXPECT_GT(f.DarkPixels(0, f.fSig1), 500);
    EXPECT_GT(f.DarkPixels(0, f.fDate1), 20) << "the date stamp is drawn into the page";
    EXPECT_GT(f.DarkPixels(1, {2.0, 2.0, 3.0, 2.5}), 100) << "same name as page 1: no second pad";
    EXPECT_GT(f.DarkPixels(1, f.fWitnessA), 500);
    EXPECT_GT(f.DarkPixels(1, f.fWitnessB), 50) << "two fields of one name on a page share the pad";
    EXPECT_EQ(f.DarkPixels(1, f.fGuarantor), 0) << "passed over: its condition's answer is empty";
    EXPECT_GT(f.DarkPixels(2, f.fFinal), 500);
    EXPECT_EQ(f.fDoc.fMViewBuffer.Page(0).Image(), f.fBefore[0]) << "the buffer keeps the unsigned pages";
    EXPECT_FALSE(f.fDoc.fProcessingDataEntry);

    // With its condition answered the guarantor is asked for too.
    TSignFixture g;
    g.fDoc.fAnswerList.SetLines({"HasGuarantor=1"});
    g.QueuePads(4);
    ASSERT_TRUE(g.fRun.ExecuteProcess());
    ASSERT_EQ(g.fUi.fPads.size(), 4);
    EXPECT_EQ(g.fUi.fPads[2].fPrompt, "Page 2 - Guarantor");
    EXPECT_GT(g.DarkPixels(1, g.fGuarantor), 500);
}

TEST(SigningRun, StampedFieldKeepsNoText) {
    TSignFixture f;
    f.fDoc.fPages.Delete(2);
    f.fDoc.fPages.Delete(1);
    f.QueuePads(1);
    ASSERT_TRUE(f.fRun.ExecuteProcess());
    ASSERT_EQ(f.ObjectTexts().size(), 2);
    EXPECT_TRUE(f.ObjectTexts()[1].isEmpty()) << "only the drawn stamp remains";
    EXPECT_GT(f.DarkPixels(0, f.fDate1), 20);
}

TEST(SigningRun, TransparentFieldLeavesThePageVisibleAroundTheStrokes) {
    for (TBrushStyle style : {bsSolid, bsClear}) {
        TRoadFixture f(1);
        f.fWindow.SetUserMode(umSign);
        QImage page = f.fDoc.fPages.Page(0).Image();
        page.fill(QColor(128, 128, 128)); // a grey scan
        f.fDoc.fPages.Page(0).SetImage(page);
        f.AddField(1, otSignature, "Sig", {0.5, 0.5, 3.5, 1.5}).fBStyle = style;
        f.fUi.fSignatures.push_back(PadSignature());
        TSigningRun run(f.fDoc, f.fWindow, f.fUi, f.fSettings);
        ASSERT_TRUE(run.ExecuteProcess());
        const QImage out = f.fDoc.fPages.Page(0).Image().convertToFormat(QImage::Format_RGB32);
        // Field corner: away from the stroke.
        EXPECT_EQ(qGray(out.pixel(55, 55)), style == bsSolid ? 255 : 128) << int(style);
        EXPECT_LT(qGray(out.pixel(200, 100)), 64) << "the stroke";
    }
}

TEST(SigningRun, CancelOnTheThirdPageRestoresEveryPageInBothModes) {
    for (bool direct : {false, true}) {
        TSignFixture f;
        f.fDoc.fDirectMode = direct;
        f.fDoc.fPageView.SetAllObjectsHidden(direct);
        f.fSettings.fWantCancel = true;
        f.QueuePads(2);
        f.fUi.fSignatures.push_back(QImage()); // the person cancels
        f.fUi.fConfirmAnswers = {daYes};       // and means it
        EXPECT_FALSE(f.fRun.ExecuteProcess()) << direct;
        EXPECT_EQ(f.fUi.fAsked, QStringList({"Cancel signing? The signatures given so far are dropped."}));
        ASSERT_EQ(f.fUi.fPads.size(), 3) << direct;
        EXPECT_EQ(f.fUi.fPads[2].fPrompt, "Page 3 - Final") << direct;
        EXPECT_TRUE(f.fUi.fPads[2].fWantCancelButton);
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(f.fDoc.fPages.Page(i).Image(), f.fBefore[i]) << direct << " page " << i;
        EXPECT_EQ(f.fWindow.ShownPage(), 0);
        EXPECT_FALSE(f.fDoc.fProcessingDataEntry);
        EXPECT_EQ(f.fDoc.fPageView.AllObjectsHidden(), direct);
        EXPECT_TRUE(f.fDoc.fSignatureEvents.isEmpty()) << "the dropped signatures leave no record";
    }
}

// A pad cancelled after signatures were given asks first; No shows the pad
// again for the same field. Before any signature nothing is asked.
TEST(SigningRun, CancellingAfterSignaturesAsksAndNoSignsOn) {
    TSignFixture f;
    f.QueuePads(2);
    f.fUi.fSignatures.push_back(QImage());
    f.fUi.fSignatures.push_back(PadSignature());
    f.fUi.fConfirmAnswers = {daNo};
    ASSERT_TRUE(f.fRun.ExecuteProcess());
    EXPECT_EQ(f.fUi.fAsked, QStringList({"Cancel signing? The signatures given so far are dropped."}));
    ASSERT_EQ(f.fUi.fPads.size(), 4);
    EXPECT_EQ(f.fUi.fPads[3].fPrompt, "Page 3 - Final");
    EXPECT_GT(f.DarkPixels(2, f.fFinal), 500);
    EXPECT_GT(f.DarkPixels(0, f.fSig1), 500) << "the earlier signatures stay";

    TSignFixture first;
    first.fUi.fSignatures.push_back(QImage());
    EXPECT_FALSE(first.fRun.ExecuteProcess());
    EXPECT_TRUE(first.fUi.fAsked.isEmpty()) << "nothing to lose: the run ends at once";
    EXPECT_EQ(first.fUi.fPads.size(), 1);
}

// A lease whose page 2 holds only an optional co-signer: the page is passed
// over and page 3 is still signed; "Nothing to sign." only when no field of
// the whole document was signed, and then no page has changed.
TEST(SigningRun, APageWhoseFieldsAreAllPassedOverIsSkippedInBothModes) {
    for (bool direct : {false, true}) {
        TRoadFixture f(3);
        f.fWindow.SetUserMode(umSign);
        f.fDoc.fDirectMode = direct;
        f.fDoc.fPageView.SetAllObjectsHidden(direct);
        f.AddField(0, otCheckBox, "HasCoSigner");
        f.AddField(1, otSignature, "Tenant");
        f.AddField(2, otSignature, "CoSigner").fSelections = "HasCoSigner";
        f.AddField(3, otSignature, "Landlord");
        f.fDoc.fAnswerList.SetLines({"HasCoSigner=0"});
        f.fUi.fSignatures = {PadSignature(), PadSignature()};
        TSigningRun run(f.fDoc, f.fWindow, f.fUi, f.fSettings);
        ASSERT_TRUE(run.ExecuteProcess()) << direct;
        ASSERT_EQ(f.fUi.fPads.size(), 2);
        EXPECT_EQ(f.fUi.fPads[1].fPrompt, "Page 3 - Landlord") << direct;
        EXPECT_GT(f.DarkPixels(2, {0.1, 0.1, 2.5, 0.6}), 500) << direct;
        EXPECT_EQ(f.DarkPixels(1, {0.1, 0.1, 2.5, 0.6}), 0) << direct;
    }
    for (bool direct : {false, true}) {
        TRoadFixture f(2);
        f.fWindow.SetUserMode(umSign);
        f.fDoc.fDirectMode = direct;
        f.AddField(1, otSignature, "Guarantor").fSelections = "HasGuarantor";
        f.AddField(2, otSignature, "CoSigner").fSelections = "HasGuarantor";
        const QImage before = f.fDoc.fPages.Page(0).Image();
        TSigningRun run(f.fDoc, f.fWindow, f.fUi, f.fSettings);
        EXPECT_EQ(MessageOf([&] { run.ExecuteProcess(); }), "Nothing to sign.") << direct;
        EXPECT_TRUE(f.fUi.fPads.isEmpty());
        EXPECT_EQ(f.fDoc.fPages.Page(0).Image(), before);
        EXPECT_FALSE(f.fDoc.fProcessingDataEntry);
    }
    // A document without signature fields has nothing to refuse.
    TRoadFixture plain(1);
    plain.fWindow.SetUserMode(umSign);
    plain.AddField(1, otText, "Name");
    EXPECT_TRUE(TSigningRun(plain.fDoc, plain.fWindow, plain.fUi, plain.fSettings).ExecuteProcess());
}

// A condition naming a check box is met by a tick, not by the "0" of a box
// left unticked; naming any other field, by any answer.
TEST(SigningRun, ConditionsOnCheckBoxesAndOtherFieldsInBothModes) {
    const struct {
        TSignObjType fKind;
        const char *fAnswer;
        bool fAsked;
    } cases[] = {
        {otCheckBox, "", false}, {otCheckBox, "0", false}, {otCheckBox, " 0 ", false}, {otCheckBox, "1", true},
        {otText, "", false},     {otText, "0", true},      {otText, "Jane", true},
    };
    for (bool direct : {false, true})
        for (const auto &c : cases) {
            TRoadFixture f(1);
            f.fWindow.SetUserMode(umSign);
            f.fDoc.fDirectMode = direct;
            f.AddField(1, c.fKind, "Cond", {0.1, 2.0, 0.5, 2.4});
            f.AddField(1, otSignature, "Always", {2.6, 0.1, 3.9, 0.6});
            f.AddField(1, otSignature, "Optional").fSelections = "cond";
            f.fDoc.fAnswerList.SetValue("Cond", c.fAnswer);
            f.fUi.fSignatures = {PadSignature(), PadSignature()};
            TSigningRun run(f.fDoc, f.fWindow, f.fUi, f.fSettings);
            ASSERT_TRUE(run.ExecuteProcess());
            EXPECT_EQ(f.fUi.fPads.size(), c.fAsked ? 2 : 1)
                << direct << " kind " << int(c.fKind) << " answer '" << c.fAnswer << "'";
        }
}

TEST(SigningRun, DirectModeBurnsSignatureAndStampAndHidesTheFields) {
    TSignFixture f;
    f.fDoc.fDirectMode = true;
    f.fDoc.fPageView.SetAllObjectsHidden(true);
    f.QueuePads(3);
    ASSERT_TRUE(f.fRun.ExecuteProcess());
    // As in overlay mode: one pad per name, the condition heeded.
    ASSERT_EQ(f.fUi.fPads.size(), 3);
    EXPECT_EQ(f.fUi.fPads[1].fPrompt, "Page 2 - Witness");
    EXPECT_EQ(f.fUi.fPads[2].fPrompt, "Page 3 - Final");
    EXPECT_GT(f.DarkPixels(0, f.fSig1), 500);
    EXPECT_GT(f.DarkPixels(0, f.fDate1), 20);
    EXPECT_GT(f.DarkPixels(1, {2.0, 2.0, 3.0, 2.5}), 100) << "same name as page 1: no second pad";
    EXPECT_GT(f.DarkPixels(1, f.fWitnessB), 50);
    EXPECT_EQ(f.DarkPixels(1, f.fGuarantor), 0) << "passed over: its condition's answer is empty";
    EXPECT_GT(f.DarkPixels(2, f.fFinal), 500);
    EXPECT_TRUE(f.fDoc.fPageView.AllObjectsHidden());
}

// Each linked field is stamped once, with the time its own signature was
// given: signing a second field of the page leaves the first stamp alone
// (printed over by a later time it could not be read).
TEST(SigningRun, AStampIsPrintedOnceWhenMoreFieldsOfThePageAreSigned) {
    TRoadFixture f(1);
    f.fWindow.SetUserMode(umSign);
    f.AddField(1, otSignature, "Tenant", {0.2, 0.2, 1.8, 0.8}).fLink = "TenantDate";
    f.AddField(1, otSignature, "Landlord", {2.0, 0.2, 3.8, 0.8}).fLink = "LandlordDate";
    f.AddField(1, otText, "TenantDate", {0.2, 1.0, 1.8, 1.4});
    f.AddField(1, otText, "LandlordDate", {2.0, 1.0, 3.8, 1.4});
    f.fSettings.fStampFormat = QStringLiteral("hh:mm:ss");
    TSigningRun run(f.fDoc, f.fWindow, f.fUi, f.fSettings);
    QStringList stamped;
    int second = 0;
    run.fNow = [&] {
        const QDateTime t(QDate(2026, 12, 13), QTime(10, 0, second++));
        stamped << t.toString("ss");
        return t;
    };
    f.fUi.fSignatures = {PadSignature(), PadSignature()};
    ASSERT_TRUE(run.ExecuteProcess());
    EXPECT_EQ(stamped, QStringList({"00", "01"}));
    // The signed output's record holds each signature at the time stamped for it.
    const QList<TSignatureEvent> &events = f.fDoc.fSignatureEvents;
    ASSERT_EQ(events.size(), 2);
    EXPECT_EQ(events[0].fField, "Tenant");
    EXPECT_EQ(events[1].fField, "Landlord");
    EXPECT_EQ(events[1].fPage, 1);
    EXPECT_EQ(events[0].fTime, QDateTime(QDate(2026, 12, 13), QTime(10, 0, 0)));
    EXPECT_EQ(events[1].fTime, QDateTime(QDate(2026, 12, 13), QTime(10, 0, 1)));
}

// A 1-bit scan stays 1-bit when signed, in either mode, with the ink of the
// signature and of the anti-aliased stamp in it: a long document is not held
// 32 times its size in colour.
TEST(SigningRun, ASigned1BitPageStays1BitInBothModes) {
    for (bool direct : {false, true}) {
        TRoadFixture f(2, QImage::Format_Mono);
        f.fWindow.SetUserMode(umSign);
        f.fDoc.fDirectMode = direct;
        f.fSettings.fStampFormat = QStringLiteral("yyyy-MM-dd");
        const TFloatRect sig{0.2, 0.2, 1.8, 0.8}, date{2.0, 0.2, 3.8, 0.6};
        f.AddField(1, otSignature, "Tenant", sig).fLink = "Date";
        f.AddField(1, otText, "Date", date);
        f.AddField(2, otSignature, "Tenant", sig);
        TSigningRun run(f.fDoc, f.fWindow, f.fUi, f.fSettings);
        f.fUi.fSignatures = {PadSignature(), PadSignature()};
        ASSERT_TRUE(run.ExecuteProcess()) << direct;
        for (int i = 0; i < 2; ++i) {
            EXPECT_EQ(f.fDoc.fPages.Page(i).Image().format(), QImage::Format_Mono) << direct << i;
            EXPECT_GT(f.DarkPixels(i, sig), 500) << direct << i;
        }
        EXPECT_GT(f.DarkPixels(0, date), 20) << direct;
        EXPECT_FALSE(f.fDoc.fPageView.KeepBilevel()) << direct;
    }
}

// Signing more pages than the decoded-page budget holds: the signed pages
// beyond it are held encoded, the decoded pages stay within the budget, and
// the pages and the signed file are exactly those of a run with room for all
// (scans loaded as JPEG, pages loaded decoded; overlay and direct mode).
TEST(SigningRun, SigningMorePagesThanTheBudgetHoldsChangesNoPixel) {
    constexpr int cPages = 8;
    struct TResult {
        QList<QImage> fPages;
        QByteArray fFile;
        int fEncoded = 0;
    };
    auto sign = [&](bool mDirect, qint64 mBudget) {
        const TBudgetScope budget(mBudget);
        TRoadFixture f(cPages);
        for (int i = 0; i < cPages; i += 2) {
            TPage scan;
            EXPECT_TRUE(TPage::FromJpeg(EncodeJpeg(MakeFormImage(400, 300, i % 4 + 1), rkRgb, 90, 100, 100), scan));
            f.fDoc.fPages.Page(i) = scan;
        }
        f.fWindow.SetUserMode(umSign);
        f.fDoc.fDirectMode = mDirect;
        f.fSettings.fStampFormat = QStringLiteral("yyyy-MM-dd");
        for (int p = 1; p <= cPages; ++p) {
            f.AddField(p, otSignature, QStringLiteral("Tenant"), {0.2, 0.2, 1.8, 0.8}).fLink = "Date";
            f.AddField(p, otText, QStringLiteral("Date"), {2.0, 0.2, 3.8, 0.6});
            f.AddField(p, otText, QStringLiteral("Name"), {0.2, 1.2, 3.8, 1.6});
        }
        f.fDoc.fAnswerList.SetLines({"Name=Ada Lovelace"});
        TSigningRun run(f.fDoc, f.fWindow, f.fUi, f.fSettings);
        run.fNow = [] { return QDateTime(QDate(2026, 12, 13), QTime(10, 0)); };
        for (int i = 0; i < cPages; ++i)
            f.fUi.fSignatures.push_back(PadSignature());
        EXPECT_TRUE(run.ExecuteProcess());
        EXPECT_LE(DecodedPageBytes(), mBudget);
        TResult result;
        for (const TPage &page : f.fDoc.fPages.Pages())
            result.fEncoded += page.IsEncoded();
        const QString file = f.fDir.File(QStringLiteral("signed.tif"));
        TAuditOptions audit; // the record's time fixed, as the signatures' are
        audit.fTime = QDateTime(QDate(2026, 12, 13), QTime(10, 5));
        EXPECT_TRUE(TSignedOutput::WriteSignedDocument(f.fDoc, f.fWindow, file, TSaveSettings(), audit));
        result.fFile = ReadBytes(file);
        for (const TPage &page : f.fDoc.fPages.Pages()) {
            result.fPages << page.Image();
            EXPECT_LE(DecodedPageBytes(), mBudget);
        }
        return result;
    };
    const qint64 pageBytes = QImage(400, 300, QImage::Format_RGB888).sizeInBytes();
    for (bool direct : {false, true}) {
        SCOPED_TRACE(direct ? "direct" : "overlay");
        const TResult roomy = sign(direct, cDefaultDecodedPageBudget);
        const TResult tight = sign(direct, 2 * pageBytes);
        EXPECT_EQ(roomy.fEncoded, 0) << "with room for all, every signed page keeps its pixels";
        EXPECT_GE(tight.fEncoded, cPages - 3) << "room for two colour pages, or a colour and two grey";
        ASSERT_EQ(tight.fPages.size(), cPages);
        for (int i = 0; i < cPages; ++i) {
            EXPECT_EQ(tight.fPages[i].format(), roomy.fPages[i].format()) << "page " << i;
            EXPECT_TRUE(tight.fPages[i] == roomy.fPages[i]) << "page " << i;
        }
        EXPECT_FALSE(tight.fFile.isEmpty());
        EXPECT_TRUE(tight.fFile == roomy.fFile) << "the signed file";
    }
}

// Many fields that take one signature are drawn under the wait window with
// its progress and Cancel; a Cancel there leaves every page as it was.
TEST(SigningRun, ManyFieldsOfOneNameShowProgressAndCancelRestoresThePages) {
    constexpr int cColumns = 20, cRows = 20;
    for (const bool cancel : {false, true}) {
        SCOPED_TRACE(cancel ? "cancelled" : "signed");
        TRoadFixture f(1);
        f.fWindow.SetUserMode(umSign);
        for (int i = 0; i < cColumns * cRows; ++i) {
            const double left = (i % cColumns) * 0.2, top = (i / cColumns) * 0.15;
            f.AddField(1, otSignature, i % 2 ? "Tenant" : "TENANT", {left, top, left + 0.18, top + 0.12});
        }
        const QImage before = f.fDoc.fPages.Page(0).Image();
        TSigningRun run(f.fDoc, f.fWindow, f.fUi, f.fSettings);
        f.fUi.fSignatures.push_back(PadSignature());
        f.fUi.fCancelAtProgress = cancel ? 10 : 0;
        EXPECT_EQ(run.ExecuteProcess(), !cancel);
        EXPECT_EQ(f.fUi.fPads.size(), 1) << "one pad for the name";
        ASSERT_FALSE(f.fUi.fProgress.isEmpty());
        EXPECT_EQ(f.fUi.fProgress.size(), cancel ? 10 : cColumns * cRows - 1);
        EXPECT_TRUE(f.fUi.fProgress.last().endsWith(QStringLiteral("|%1").arg(cColumns * cRows - 1)));
        EXPECT_EQ(f.fUi.fWaitShown, f.fUi.fWaitHidden);
        if (cancel)
            EXPECT_EQ(f.fDoc.fPages.Page(0).Image(), before);
        else
            EXPECT_GT(DarkPixels(f.fDoc.fPages.Page(0), {3.8, 2.85, 3.98, 2.97}), 0) << "the last field is signed";
    }
}
