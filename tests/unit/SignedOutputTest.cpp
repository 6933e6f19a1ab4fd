// The signed document without a window: field values drawn into each page as
// it is written (PDF and TIFF read back), the open document left as it was,
// failures that leave an earlier file in place, and the Save Signed Document
// command around it.

#include "ImagingTestSupport.h"
#include "RoadTestSupport.h"
#include "imaging/ImageCodecs.h"
#include "imaging/ImageLoader.h"
#include "util/InkvaleError.h"
#include "workflow/sample/SampleForm.h"
#include "workflow/road/SignedOutput.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

#include <sys/stat.h>

namespace {

struct TOutputFixture : TRoadFixture {
    const TFloatRect fName{0.2, 0.2, 3.5, 0.8};
    const TFloatRect fTick{0.2, 1.5, 0.6, 1.9};

    TOutputFixture() : TRoadFixture(2) {
        fWindow.SetUserMode(umSign);
        fDoc.fDefaultFont.fSize = 24; // large enough to count its ink at 100 DPI
        AddField(1, otText, "Tenant", fName);
        AddField(2, otCheckBox, "Pets", fTick);
        fDoc.fAnswerList.SetLines({"Tenant=MMMMMMMM", "Pets=1"});
        fWindow.SelectPage(1);
    }

    /// Dark pixels of page `mIndex` of the file `mFileName` inside `mRect`
    /// inches, however the file's resolution came out.
    static int DarkPixelsIn(const QString &mFileName, int mIndex, TFloatRect mRect) {
        TPageList pages;
        if (!LoadDocumentPages(mFileName, pages) || mIndex >= pages.Count())
            return -1;
        return ::DarkPixels(pages.Page(mIndex), mRect);
    }
};

} // namespace

// Overlay mode: the answers are drawn into the written pages, while the
// document's own pages stay clean and the view shows the page it showed.
TEST(SignedOutput, DrawsTheAnswersIntoEveryFormatAndLeavesTheDocument) {
    const struct {
        const char *fFile;
        TTiffCompression fTiff;
        TPdfCompression fPdf;
    } cases[] = {
        {"signed.pdf", ioTIFF_LZW, ioPDF_JPEG},
        {"signed-g4.pdf", ioTIFF_LZW, ioPDF_G4FAX},
        {"signed.tif", ioTIFF_G4FAX, ioPDF_JPEG},
        {"signed-lzw.tif", ioTIFF_LZW, ioPDF_JPEG},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.fFile);
        TOutputFixture f;
        const QImage before0 = f.fDoc.fPages.Page(0).Image(), before1 = f.fDoc.fPages.Page(1).Image();
        TSaveSettings settings;
        settings.TiffCompression = c.fTiff;
        settings.PdfCompression = c.fPdf;
        settings.PdfPaperSize = iepAuto;
        const QString out = f.fDir.File(c.fFile);
        ASSERT_TRUE(TSignedOutput::WriteSignedDocument(f.fDoc, f.fWindow, out, settings));

        EXPECT_GT(TOutputFixture::DarkPixelsIn(out, 0, f.fName), 200) << "the text answer";
        EXPECT_GT(TOutputFixture::DarkPixelsIn(out, 1, f.fTick), 20) << "the ticked box";
        EXPECT_EQ(TOutputFixture::DarkPixelsIn(out, 0, f.fTick), 0) << "nothing drawn where no field is";
        EXPECT_EQ(f.fDoc.fPages.Page(0).Image(), before0);
        EXPECT_EQ(f.fDoc.fPages.Page(1).Image(), before1);
        EXPECT_EQ(f.fWindow.ShownPage(), 1);
        EXPECT_EQ(f.ObjectTexts(), QStringList{"X"}) << "the view shows page 2 with its field again";
    }
}

// Direct mode: the values are in the pages already; the fields are not
// drawn a second time (an empty box would cover what was burned).
TEST(SignedOutput, DirectModeWritesThePagesAsTheyAre) {
    TOutputFixture f;
    f.fDoc.fDirectMode = true;
    const QString out = f.fDir.File("direct.tif");
    TSaveSettings settings;
    settings.TiffCompression = ioTIFF_G4FAX;
    ASSERT_TRUE(TSignedOutput::WriteSignedDocument(f.fDoc, f.fWindow, out, settings));
    EXPECT_EQ(TOutputFixture::DarkPixelsIn(out, 0, f.fName), 0);
    EXPECT_EQ(TOutputFixture::DarkPixelsIn(out, 1, f.fTick), 0);
}

// Pages loaded from a file stay held encoded through the write: the
// document is never decoded whole to be written.
TEST(SignedOutput, PagesOfALoadedDocumentStayEncoded) {
    TOutputFixture f;
    const QString doc = f.fDir.File("form.tif");
    WriteSampleForm(doc, 3);
    f.fDoc.fPages.Clear();
    const TBudgetScope noRoom(1); // the load keeps none of its pixels
    ASSERT_TRUE(LoadDocumentPages(doc, f.fDoc.fPages));
    for (const TPage &page : f.fDoc.fPages.Pages())
        ASSERT_TRUE(page.IsEncoded());
    TSaveSettings settings;
    settings.TiffCompression = ioTIFF_G4FAX;
    THeadlessWindow noPageShown(f.fDoc, umSign);
    ASSERT_TRUE(TSignedOutput::WriteSignedDocument(f.fDoc, noPageShown, f.fDir.File("out.tif"), settings));
    for (int i = 0; i < f.fDoc.fPages.Count(); ++i)
        EXPECT_TRUE(f.fDoc.fPages.Page(i).IsEncoded()) << "page " << i + 1;
    EXPECT_EQ(TOutputFixture::DarkPixelsIn(f.fDir.File("out.tif"), 0, f.fName) -
                      TOutputFixture::DarkPixelsIn(doc, 0, f.fName) >
                  200,
              true)
        << "the answer is drawn into the scanned page";
}

// An extension without a writer: a message naming the file, the earlier
// file untouched, nothing left beside it.
TEST(SignedOutput, FailuresKeepAnEarlierFile) {
    TOutputFixture f;
    const QString folder = f.fDir.File("out");
    QDir().mkpath(folder);
    WriteBytes(folder + "/out.gif", "old");
    const QString gif =
        MessageOf([&] { TSignedOutput::WriteSignedDocument(f.fDoc, f.fWindow, folder + "/out.gif", {}); });
    EXPECT_TRUE(gif.contains(".gif")) << gif.toStdString();
    EXPECT_EQ(ReadBytes(folder + "/out.gif"), "old");
    EXPECT_EQ(QDir(folder).entryList(QDir::Files | QDir::Hidden).size(), 1);
    EXPECT_EQ(f.fWindow.ShownPage(), 1) << "the view is back on its page after a failure";
    TSignDocument empty;
    THeadlessWindow emptyWindow(empty);
    EXPECT_FALSE(TSignedOutput::WriteSignedDocument(empty, emptyWindow, folder + "/none.pdf", {}));
    EXPECT_FALSE(QFile::exists(folder + "/none.pdf"));
}

// A folder that cannot be written: a message naming the file, the earlier
// file untouched, nothing left beside it.
TEST(SignedOutput, AFolderThatRefusesKeepsTheEarlierFile) {
    TOutputFixture f;
    const QString folder = f.fDir.File("locked");
    QDir().mkpath(folder);
    WriteBytes(folder + "/out.pdf", "old");
    chmod(QFile::encodeName(folder).constData(), 0555);
    // root writes anywhere: there the folder cannot be made to refuse.
    const bool refuses = !QFile(folder + "/probe").open(QIODevice::WriteOnly);
    if (!refuses) {
        chmod(QFile::encodeName(folder).constData(), 0755);
        GTEST_SKIP() << "a read-only folder does not refuse this user (root)";
    }
    const QString message =
        MessageOf([&] { TSignedOutput::WriteSignedDocument(f.fDoc, f.fWindow, folder + "/out.pdf", {}); });
    chmod(QFile::encodeName(folder).constData(), 0755);
    EXPECT_TRUE(message.contains("out.pdf")) << message.toStdString();
    EXPECT_EQ(ReadBytes(folder + "/out.pdf"), "old");
    EXPECT_EQ(QDir(folder).entryList(QDir::Files | QDir::Hidden).size(), 1);
    EXPECT_EQ(f.fWindow.ShownPage(), 1) << "the view is back on its page after a failure";
}

// A page whose bytes were damaged after loading (a page file cut short, its
// data corrupt) fails the write as the writer reaches it, in overlay mode
// (its fields drawn in) and direct mode: the message names the file and the
// page, the earlier file is untouched, nothing is left beside it.
TEST(SignedOutput, APageThatNoLongerDecodesFailsTheWriteNamingItsPage) {
    const QByteArray jpeg = EncodeJpeg(MakeFormImage(400, 300, 2), rkRgb, 90, 100, 100);
    QByteArray corrupt = jpeg;
    for (qsizetype i = corrupt.size() / 2; i < corrupt.size() / 2 + 64; ++i)
        corrupt[i] = char(i % 2 ? 0xd3 : 0xff); // markers where data should be
    for (const QByteArray &damaged : {jpeg.left(jpeg.size() * 2 / 3), corrupt})
        for (bool direct : {false, true})
            for (const char *name : {"out.pdf", "out.tif", "out.png"}) {
                SCOPED_TRACE(std::string(name) + (direct ? " direct" : " overlay"));
                TOutputFixture f;
                f.fDoc.fDirectMode = direct;
                TPage page;
                ASSERT_TRUE(TPage::FromJpeg(damaged, page));
                f.fDoc.fPages.Page(1) = page;
                const QString file = f.fDir.File(name);
                WriteBytes(file, "old");
                const QString message =
                    MessageOf([&] { TSignedOutput::WriteSignedDocument(f.fDoc, f.fWindow, file, {}); });
                EXPECT_TRUE(
                    message.startsWith(QStringLiteral("Cannot write \"%1\": page 2 cannot be decoded").arg(file)))
                    << message.toStdString();
                EXPECT_EQ(ReadBytes(file), "old");
                EXPECT_EQ(QDir(f.fDir.Path()).entryList(QDir::Files | QDir::Hidden), QStringList{name});
            }
}

TEST(SignedOutput, SuggestedName) {
    const struct {
        const char *fPackage;
        const char *fDocument;
        const char *fExpected;
    } cases[] = {
        {"/s/ToSign/Lease 12.stif", "/tmp/x/Lease 12~^~^OVERLAY.tif", "/s/Signed/Lease 12 - Signed"},
        {"", "/tmp/x/Lease 12~^~^OVERLAY.tif", "/s/Signed/Lease 12 - Signed"},
        {"", "/tmp/x/Lease.tif", "/s/Signed/Lease - Signed"},
        {"/s/ToSign/plain.TIF", "/s/ToSign/plain.TIF", "/s/Signed/plain - Signed"},
    };
    for (const auto &c : cases) {
        TSignDocument doc;
        doc.fToSignFileName = c.fPackage;
        doc.fImageName = c.fDocument;
        EXPECT_EQ(TSignedOutput::SuggestedFileName(doc, "/s/Signed"), c.fExpected) << c.fDocument;
    }
}
