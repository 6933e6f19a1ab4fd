// Loading documents: TIFF pages with their depth and resolution, PDFs through
// the rasteriser, other images, appending, and damaged input.

#include "ImagingTestSupport.h"
#include "TestSupport.h"

#include "imaging/ImageLoader.h"
#include "imaging/PageWriter.h"
#include "imaging/PdfRasteriser.h"
#include "util/InkvaleError.h"

#include <QDir>
#include <QFileInfo>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>

#include <gtest/gtest.h>

#include <algorithm>
#include <sys/wait.h>
#include <tiffio.h>
#include <unistd.h>

namespace {

// Points TMPDIR at a folder of the test while it lives.
class TTempDirOverride {
public:
    explicit TTempDirOverride(const QString &mPath) : fOld(qgetenv("TMPDIR")) { qputenv("TMPDIR", mPath.toUtf8()); }
    ~TTempDirOverride() {
        if (fOld.isNull())
            qunsetenv("TMPDIR");
        else
            qputenv("TMPDIR", fOld);
    }

private:
    QByteArray fOld;
};

// Four Letter pages of the grey form (100 units per inch); on pages 2 to 4 one
// small coloured mark: a quarter-point red hairline, a line of 5-point blue
// text, a red square one point wide.
void WriteMarkedPdf(const QString &mFileName) {
    QPdfWriter writer(mFileName);
    writer.setPageSize(QPageSize(QPageSize::Letter));
    writer.setPageMargins(QMarginsF(0, 0, 0, 0));
    writer.setResolution(100);
    QPainter painter(&writer);
    for (int page = 1; page <= 4; ++page) {
        if (page > 1)
            writer.newPage();
        painter.drawImage(QRect(0, 0, 850, 1100), MakeFormImage(850, 1100, page, false));
        // A drawn mark beside the picture: the page is more than a scan, so it is rendered.
        painter.drawLine(QPointF(10, 1090), QPointF(20, 1090));
        if (page == 2) {
            painter.setPen(QPen(QColor(220, 0, 0), 100 * 0.25 / 72));
            painter.drawLine(QPointF(100, 600), QPointF(700, 600));
        } else if (page == 3) {
            QFont font(QStringLiteral("DejaVu Sans"));
            font.setPointSizeF(5);
            painter.setFont(font);
            painter.setPen(QColor(0, 0, 230));
            painter.drawText(QPointF(100, 1000), QStringLiteral("signed"));
        } else if (page == 4) {
            painter.fillRect(QRectF(400, 600, 100.0 / 72, 100.0 / 72), QColor(230, 0, 0));
        }
    }
}

QString LoadError(const QString &mFileName, QString *mDetails = nullptr) {
    TPageList pages;
    try {
        LoadDocumentPages(mFileName, pages);
    } catch (const EInkvale &e) {
        if (mDetails)
            *mDetails = e.Details();
        return e.Message();
    }
    return QString();
}

} // namespace

// Every page of a multi-page TIFF, each in its own depth, pixels and resolution as stored.
TEST(ImageLoader, TiffPagesKeepDepthPixelsAndResolution) {
    TScratchDir dir;
    const QImage form = MakeFormImage(425, 550, 2);
    const QImage mono = ToTestMono(form);
    const QImage gray = form.convertToFormat(QImage::Format_Grayscale8);
    const QImage rgb = form;
    QList<TTestTiffPage> pages;
    pages << TTestTiffPage{mono, COMPRESSION_CCITTFAX4, true, 200, 200, RESUNIT_INCH};
    pages << TTestTiffPage{mono, COMPRESSION_PACKBITS, false, 204, 98, RESUNIT_INCH};
    pages << TTestTiffPage{gray, COMPRESSION_LZW, true, 118.11f, 118.11f, RESUNIT_CENTIMETER};
    pages << TTestTiffPage{rgb, COMPRESSION_NONE, true, 150, 150, RESUNIT_INCH};
    const QString file = dir.File(QStringLiteral("scan.tif"));
    WriteTestTiff(file, pages);

    TPageList list;
    ASSERT_TRUE(LoadDocumentPages(file, list));
    ASSERT_EQ(list.Count(), 4);
    const int bits[] = {1, 1, 8, 24};
    const int dpiX[] = {200, 204, 300, 150}, dpiY[] = {200, 98, 300, 150};
    const QImage *sources[] = {&mono, &mono, &gray, &rgb};
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        const TPage &page = list.Page(i);
        EXPECT_EQ(page.BitsPerPixel(), bits[i]);
        EXPECT_EQ(page.fDpiX, dpiX[i]);
        EXPECT_EQ(page.fDpiY, dpiY[i]);
        EXPECT_EQ(DiffFraction(page.Image(), *sources[i], 0), 0.0);
    }
    EXPECT_EQ(list.Page(0).Image().format(), QImage::Format_Mono);
    EXPECT_EQ(list.Page(2).Image().format(), QImage::Format_Grayscale8);
}

// A resolution that is missing, unitless, zero or absurd gives 300 DPI; one
// usable axis lends its value to the other.
TEST(ImageLoader, UnusableTiffResolutionGives300) {
    struct TCase {
        float fResX, fResY;
        uint16_t fUnit;
        int fDpiX, fDpiY;
    };
    const TCase cases[] = {
        {0, 0, RESUNIT_INCH, 300, 300},         {-1, -1, RESUNIT_INCH, 300, 300}, {200, 200, RESUNIT_NONE, 300, 300},
        {1e30f, 1e30f, RESUNIT_INCH, 300, 300}, {200, 0, RESUNIT_INCH, 200, 200}, {0, 80, RESUNIT_CENTIMETER, 203, 203},
    };
    TScratchDir dir;
    const QImage gray = MakeFormImage(100, 130, 1).convertToFormat(QImage::Format_Grayscale8);
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.fResX);
        const QString file = dir.File(QStringLiteral("res.tif"));
        WriteTestTiff(file, {TTestTiffPage{gray, COMPRESSION_NONE, true, c.fResX, c.fResY, c.fUnit}});
        TPageList list;
        ASSERT_TRUE(LoadDocumentPages(file, list));
        EXPECT_EQ(list.Page(0).fDpiX, c.fDpiX);
        EXPECT_EQ(list.Page(0).fDpiY, c.fDpiY);
    }
}

// A PDF's pages come back in page order at 300 DPI, and the scratch folder is
// gone afterwards, even beside a folder that already has the PDF's name.
TEST(ImageLoader, PdfPagesInOrderAndScratchFolderRemoved) {
    TScratchDir dir, temp;
    const TTempDirOverride tempOverride(temp.Path());
    const QString pdf = dir.File(QStringLiteral("Lease.PDF"));
    WriteTestPdf(pdf, 3);
    const QString taken = temp.File(QStringLiteral("inkvale-temp-Lease.PDF"));
    ASSERT_TRUE(QDir().mkpath(taken));
    WriteBytes(taken + QStringLiteral("/keep.txt"), "mine");

    TPageList pages;
    ASSERT_TRUE(LoadDocumentPages(pdf, pages));
    ASSERT_EQ(pages.Count(), 3);
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(pages.Page(i).Image().size(), QSize(2550, 3300));
        EXPECT_EQ(pages.Page(i).fDpiX, 300);
        EXPECT_EQ(pages.Page(i).fDpiY, 300);
        EXPECT_EQ(CountBars(pages.Page(i).Image()), i + 1);
    }
    EXPECT_EQ(ListTree(temp.Path()), QStringList({"inkvale-temp-Lease.PDF", "inkvale-temp-Lease.PDF/keep.txt"}));
}

// Damaged, encrypted and missing input ends in a message, never a crash; the
// page list is left empty by loading.
TEST(ImageLoader, DamagedInputGivesClearErrors) {
    TScratchDir dir;
    const QString pdf = dir.File(QStringLiteral("good.pdf"));
    WriteTestPdf(pdf, 1);
    const QByteArray pdfBytes = ReadBytes(pdf);
    WriteBytes(dir.File(QStringLiteral("cut.pdf")), pdfBytes.left(pdfBytes.size() / 3));
    WriteBytes(dir.File(QStringLiteral("text.pdf")), "not a PDF at all");
    ASSERT_EQ(RunProgram(QStringLiteral("qpdf"),
                         {QStringLiteral("--encrypt"), QStringLiteral("user"), QStringLiteral("owner"),
                          QStringLiteral("256"), QStringLiteral("--"), pdf, dir.File(QStringLiteral("locked.pdf"))})
                  .fExitCode,
              0);
    // The message stays; the details beneath it name the file and the reason.
    const struct {
        const char *name, *reason;
    } pdfs[] = {{"cut.pdf", "not a PDF, or it is damaged"},
                {"text.pdf", "not a PDF, or it is damaged"},
                {"locked.pdf", "locked by a password"},
                {"missing.pdf", "does not exist"}};
    for (const auto &c : pdfs) {
        QString details;
        EXPECT_EQ(LoadError(dir.File(QLatin1String(c.name)), &details), QStringLiteral("Cannot Load PDF")) << c.name;
        EXPECT_TRUE(details.startsWith("\"" + dir.File(QLatin1String(c.name)) + "\": ")) << details.toStdString();
        EXPECT_TRUE(details.contains(QLatin1String(c.reason))) << details.toStdString();
    }

    const QString tif = dir.File(QStringLiteral("good.tif"));
    const QImage gray = MakeFormImage(200, 260, 1).convertToFormat(QImage::Format_Grayscale8);
    WriteTestTiff(tif, {TTestTiffPage{gray, COMPRESSION_LZW}, TTestTiffPage{gray, COMPRESSION_LZW}});
    const QByteArray tifBytes = ReadBytes(tif);
    QByteArray scrambled = tifBytes;
    for (qsizetype i = 16; i < scrambled.size() - 400; i += 7)
        scrambled[i] = char(scrambled[i] ^ 0x5a);
    const QList<QPair<QString, QByteArray>> tiffs{{QStringLiteral("cut.tif"), tifBytes.left(tifBytes.size() / 2)},
                                                  {QStringLiteral("head.tif"), tifBytes.left(6)},
                                                  {QStringLiteral("scrambled.tif"), scrambled},
                                                  {QStringLiteral("empty.png"), QByteArray()}};
    for (const auto &[name, bytes] : tiffs) {
        const QString file = dir.File(name);
        WriteBytes(file, bytes);
        const QString message = LoadError(file);
        EXPECT_TRUE(message.startsWith(QStringLiteral("Cannot load \"") + file + u'"')) << message.toStdString();
    }
    TPageList pages;
    pages.Append(TPage{gray, 300, 300});
    EXPECT_THROW(LoadDocumentPages(dir.File(QStringLiteral("cut.tif")), pages), EInkvale);
    EXPECT_TRUE(pages.IsEmpty());
}

// Appending: every page of ".tif", ".tiff" and ".pdf", one page of any other
// file (a multi-page TIFF under another name gives its first page); a failed
// append leaves the list as it was.
TEST(ImageLoader, AppendingAddsPagesAfterTheExistingOnes) {
    TScratchDir dir;
    const QImage gray = MakeFormImage(200, 260, 1).convertToFormat(QImage::Format_Grayscale8);
    QList<TTestTiffPage> five;
    for (int i = 0; i < 5; ++i)
        five << TTestTiffPage{gray, COMPRESSION_LZW, true, 200, 200};
    WriteTestTiff(dir.File(QStringLiteral("five.tif")), five);
    QFile::copy(dir.File(QStringLiteral("five.tif")), dir.File(QStringLiteral("five.TIFF")));
    QFile::copy(dir.File(QStringLiteral("five.tif")), dir.File(QStringLiteral("five.fax")));
    WriteTestPdf(dir.File(QStringLiteral("two.pdf")), 2);
    QImage png = MakeFormImage(170, 220, 3);
    png.setDotsPerMeterX(qRound(150 / 0.0254));
    png.setDotsPerMeterY(qRound(150 / 0.0254));
    ASSERT_TRUE(png.save(dir.File(QStringLiteral("one.png"))));
    ASSERT_TRUE(MakeFormImage(170, 220, 3).save(dir.File(QStringLiteral("plain.bmp"))));

    TPageList pages;
    ASSERT_TRUE(LoadDocumentPages(dir.File(QStringLiteral("one.png")), pages));
    struct TStep {
        const char *fName;
        int fCount;
    };
    for (const TStep &step : {TStep{"five.tif", 6}, TStep{"five.TIFF", 11}, TStep{"five.fax", 12}, TStep{"two.pdf", 14},
                              TStep{"plain.bmp", 15}}) {
        ASSERT_TRUE(AppendDocumentPages(dir.File(QLatin1String(step.fName)), pages));
        EXPECT_EQ(pages.Count(), step.fCount) << step.fName;
    }
    EXPECT_EQ(pages.Page(0).fDpiX, 150);
    EXPECT_EQ(pages.Page(1).fDpiX, 200);
    EXPECT_EQ(CountBars(pages.Page(12).Image()), 1);
    EXPECT_EQ(CountBars(pages.Page(13).Image()), 2);
    EXPECT_EQ(pages.Page(14).fDpiX, 300); // the BMP stores no resolution of its own

    WriteBytes(dir.File(QStringLiteral("bad.pdf")), "%PDF-1.4 nothing");
    EXPECT_THROW(AppendDocumentPages(dir.File(QStringLiteral("bad.pdf")), pages), EInkvale);
    EXPECT_EQ(pages.Count(), 15);
}

// doc-info's reader gives what loading gives, page by page.
TEST(ImageLoader, DocumentInfoMatchesLoadedPages) {
    TScratchDir dir;
    const QImage form = MakeFormImage(300, 390, 2);
    const QString file = dir.File(QStringLiteral("mixed.tif"));
    WriteTestTiff(file, {TTestTiffPage{ToTestMono(form), COMPRESSION_CCITTFAX4, true, 200, 100},
                         TTestTiffPage{form, COMPRESSION_LZW, true, 0, 0}});
    const QList<TPageInfo> infos = ReadDocumentInfo(file);
    ASSERT_EQ(infos.size(), 2);
    EXPECT_EQ(infos[0].fBitsPerPixel, 1);
    EXPECT_EQ(infos[0].fDpiX, 200);
    EXPECT_EQ(infos[0].fDpiY, 100);
    EXPECT_EQ(infos[1].fBitsPerPixel, 24);
    EXPECT_EQ(infos[1].fDpiX, 300);
    EXPECT_EQ(infos[1].fWidth, 300);
    EXPECT_EQ(infos[1].fHeight, 390);
}

// A page without colour comes back as 8-bit grey, matching a reference
// rendering; a page with the smallest coloured mark comes back in colour.
TEST(ImageLoader, PdfPagesAreGreyUnlessTheyHoldColour) {
    TScratchDir dir;
    const QString pdf = dir.File(QStringLiteral("marked.pdf"));
    WriteMarkedPdf(pdf);
    TPageList pages;
    ASSERT_TRUE(LoadDocumentPages(pdf, pages));
    ASSERT_EQ(pages.Count(), 4);
    const int expectedBits[] = {8, 24, 24, 24};
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(i + 1);
        EXPECT_EQ(pages.Page(i).BitsPerPixel(), expectedBits[i]);
        EXPECT_EQ(pages.Page(i).Image().format(), i == 0 ? QImage::Format_Grayscale8 : QImage::Format_RGB888);
        const QImage reference = RenderPdfPage(pdf, i + 1, 300);
        EXPECT_LE(DiffFraction(pages.Page(i).Image().convertToFormat(QImage::Format_Grayscale8), reference, 48), 0.002);
    }
    // The hairline is still red after the round trip through the page file.
    const QImage hairline = pages.Page(1).Image();
    int red = 0;
    for (int y = 1780; y < 1820; ++y) {
        const QRgb pixel = hairline.pixel(1200, y);
        red += qRed(pixel) - qGreen(pixel) > 60 ? 1 : 0;
    }
    EXPECT_GE(red, 1);
}

// Pages of a PDF stay JPEG until their pixels are asked for: size, depth and
// resolution are known without decoding, and writing the document decodes
// each page for the writer only.
TEST(ImageLoader, PdfPagesDecodeOnFirstUse) {
    TScratchDir dir;
    const QString pdf = dir.File(QStringLiteral("two.pdf"));
    WriteTestPdf(pdf, 2);
    TPageList pages;
    ASSERT_TRUE(LoadDocumentPages(pdf, pages));
    ASSERT_EQ(pages.Count(), 2);
    const QList<TPageInfo> infos = ReadDocumentInfo(pdf);
    ASSERT_EQ(infos.size(), 2);
    for (int i = 0; i < 2; ++i) {
        EXPECT_TRUE(pages.Page(i).IsEncoded());
        EXPECT_EQ(pages.Page(i).Size(), QSize(2550, 3300));
        EXPECT_EQ(pages.Page(i).BitsPerPixel(), 8);
        EXPECT_EQ(infos[i].fWidth, 2550);
        EXPECT_EQ(infos[i].fBitsPerPixel, 8);
        EXPECT_EQ(infos[i].fDpiX, 300);
    }
    const QString tif = dir.File(QStringLiteral("two.tif"));
    ASSERT_TRUE(SaveDocumentPages(pages, tif, TSaveSettings(), false));
    EXPECT_TRUE(pages.Page(0).IsEncoded());
    EXPECT_TRUE(pages.Page(1).IsEncoded());
    TPageList back;
    ASSERT_TRUE(LoadDocumentPages(tif, back));
    ASSERT_EQ(back.Count(), 2);
    EXPECT_EQ(CountBars(back.Page(1).Image()), 2);

    EXPECT_EQ(CountBars(pages.Page(1).Image()), 2);
    EXPECT_FALSE(pages.Page(1).IsEncoded());
    EXPECT_TRUE(pages.Page(0).IsEncoded());
}

namespace {

// A one-page PDF whose page is `mPoints` points square, drawn by hand.
QByteArray PdfOfPageSize(const QByteArray &mPoints) {
    QByteArray pdf = "%PDF-1.4\n";
    QList<qsizetype> offsets;
    const QByteArrayList objects = {"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
                                    "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 " + mPoints + ' ' + mPoints + "] >>"};
    for (qsizetype i = 0; i < objects.size(); ++i) {
        offsets << pdf.size();
        pdf += QByteArray::number(i + 1) + " 0 obj\n" + objects[i] + "\nendobj\n";
    }
    const qsizetype xref = pdf.size();
    pdf += "xref\n0 4\n0000000000 65535 f \n";
    for (qsizetype offset : offsets)
        pdf += QByteArray::number(offset).rightJustified(10, '0') + " 00000 n \n";
    pdf += "trailer\n<< /Size 4 /Root 1 0 R >>\nstartxref\n" + QByteArray::number(xref) + "\n%%EOF\n";
    return pdf;
}

// A TIFF whose only page claims `mWidth` x `mHeight` pixels over a few bytes of data.
void WriteClaimedSizeTiff(const QString &mFileName, uint32_t mWidth, uint32_t mHeight) {
    TIFF *tiff = TIFFOpen(QFile::encodeName(mFileName).constData(), "w");
    ASSERT_NE(tiff, nullptr);
    TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, mWidth);
    TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, mHeight);
    TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, uint16_t(8));
    TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, uint16_t(3));
    TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
    TIFFSetField(tiff, TIFFTAG_PLANARCONFIG, PLANARCONFIG_SEPARATE);
    TIFFSetField(tiff, TIFFTAG_COMPRESSION, COMPRESSION_ADOBE_DEFLATE);
    TIFFSetField(tiff, TIFFTAG_ROWSPERSTRIP, mHeight);
    char data[16] = {};
    for (uint32_t strip = 0; strip < 3; ++strip)
        TIFFWriteRawStrip(tiff, strip, data, sizeof data);
    TIFFWriteDirectory(tiff);
    TIFFClose(tiff);
}

class TMaxPagesOverride {
public:
    explicit TMaxPagesOverride(int mPages) { SetMaxDocumentPages(mPages); }
    ~TMaxPagesOverride() { SetMaxDocumentPages(cDefaultMaxDocumentPages); }
};

} // namespace

// A multi-page TIFF cut short fails naming the page where it breaks off,
// instead of loading the pages before it.
TEST(ImageLoader, TiffCutShortFailsNamingThePage) {
    TScratchDir dir;
    const QString tif = dir.File(QStringLiteral("long.tif"));
    const QImage gray = MakeFormImage(200, 260, 1).convertToFormat(QImage::Format_Grayscale8);
    QList<TTestTiffPage> pages;
    for (int i = 0; i < 10; ++i)
        pages << TTestTiffPage{gray, COMPRESSION_LZW};
    WriteTestTiff(tif, pages);
    const QByteArray bytes = ReadBytes(tif);
    const QString cut = dir.File(QStringLiteral("cut.tif"));
    WriteBytes(cut, bytes.left(bytes.size() * 7 / 10));
    const QString message = LoadError(cut);
    EXPECT_TRUE(message.startsWith(QStringLiteral("Cannot load \"%1\": page ").arg(cut))) << message.toStdString();
    EXPECT_THROW(ReadDocumentInfo(cut), EInkvale);
    EXPECT_EQ(LoadError(tif), QString());
}

// A page above the pixel limit is refused with its size before any memory is
// asked for it; the limit admits an A0 page at 600 DPI.
TEST(ImageLoader, PagesAboveThePixelLimitAreRefusedWithTheirSize) {
    EXPECT_GE(cMaxPagePixels, qint64(19866) * 28087);
    TScratchDir dir;
    const QString tif = dir.File(QStringLiteral("giga.tif"));
    WriteClaimedSizeTiff(tif, 40000, 30000);
    EXPECT_EQ(LoadError(tif), QStringLiteral("Cannot load \"%1\": page 1: the page is 40000 x 30000 pixels, more "
                                             "than the 600000000 pixels a page may have")
                                  .arg(tif));
    // A PDF page too large to render at all is refused, not shown as a speck.
    const QString pdf = dir.File(QStringLiteral("huge.pdf"));
    WriteBytes(pdf, PdfOfPageSize("1000000000"));
    const QString message = LoadError(pdf);
    EXPECT_TRUE(message.startsWith(QStringLiteral("Cannot load \"%1\": page 1 is").arg(pdf))) << message.toStdString();
    // A poster page is rendered at the resolution that fits.
    const QString poster = dir.File(QStringLiteral("poster.pdf"));
    WriteBytes(poster, PdfOfPageSize("14400"));
    TPageList pages;
    ASSERT_TRUE(LoadDocumentPages(poster, pages));
    EXPECT_LT(pages.Page(0).fDpiX, 300);
    EXPECT_GT(pages.Page(0).Width(), 5000);
}

TEST(ImageLoader, DocumentsAboveThePageLimitAreRefused) {
    TScratchDir dir;
    const QString pdf = dir.File(QStringLiteral("three.pdf"));
    WriteTestPdf(pdf, 3);
    const QString tif = dir.File(QStringLiteral("three.tif"));
    const QImage gray = MakeFormImage(100, 130, 1).convertToFormat(QImage::Format_Grayscale8);
    WriteTestTiff(tif, {TTestTiffPage{gray}, TTestTiffPage{gray}, TTestTiffPage{gray}});
    TMaxPagesOverride limit(2);
    for (const QString &file : {pdf, tif})
        EXPECT_EQ(LoadError(file),
                  QStringLiteral("Cannot load \"%1\": it has 3 pages, more than the 2 a document may have").arg(file));
}

// TIFF pages are held encoded; the pixels the load's check decoded are kept
// only while the decoded-page budget has room for them beside the others, so
// a long document is not held decoded whole. Writing keeps no pixels.
TEST(ImageLoader, TiffPagesAreHeldEncodedBeyondTheBudget) {
    TScratchDir dir;
    const QString tif = dir.File(QStringLiteral("three.tif"));
    WriteTestTiff(tif, {TTestTiffPage{MakeFormImage(300, 400, 1), COMPRESSION_LZW},
                        TTestTiffPage{MakeFormImage(300, 400, 2), COMPRESSION_LZW},
                        TTestTiffPage{MakeFormImage(300, 400, 3), COMPRESSION_LZW}});
    auto encodedPages = [](const TPageList &mPages) {
        return std::count_if(mPages.Pages().begin(), mPages.Pages().end(),
                             [](const TPage &mPage) { return mPage.IsEncoded(); });
    };
    qint64 pageBytes = 0;
    {
        TPageList pages;
        ASSERT_TRUE(LoadDocumentPages(tif, pages));
        ASSERT_EQ(pages.Count(), 3);
        EXPECT_EQ(encodedPages(pages), 0) << "room for all: the check's pixels are kept";
        pageBytes = pages.Page(0).Image().sizeInBytes();
    }
    const TBudgetScope budget(pageBytes * 3 / 2);
    TPageList pages;
    ASSERT_TRUE(LoadDocumentPages(tif, pages));
    EXPECT_EQ(encodedPages(pages), 2) << "room for one page";
    EXPECT_EQ(pages.Page(1).Size(), QSize(300, 400));
    EXPECT_EQ(pages.Page(1).BitsPerPixel(), 24);
    ASSERT_TRUE(SaveDocumentPages(pages, dir.File(QStringLiteral("copy.pdf")), TSaveSettings(), false));
    EXPECT_EQ(encodedPages(pages), 2);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(CountBars(pages.Page(i).Image()), i + 1);
    EXPECT_FALSE(pages.Page(2).IsEncoded());
    EXPECT_LE(DecodedPageBytes(), pageBytes * 3 / 2);
}

// Scratch folders of runs that were killed go at the next start; those of a
// running process stay.
TEST(ImageLoader, StaleScratchFoldersAreRemoved) {
    TScratchDir dir;
    TTempDirOverride temp(dir.Path());
    const pid_t gone = fork();
    if (gone == 0)
        _exit(0);
    waitpid(gone, nullptr, 0);
    const QString stale = QStringLiteral("inkvale-temp-%1-scan.pdf").arg(gone);
    const QString live = QStringLiteral("inkvale-temp-%1-scan.pdf").arg(getppid());
    for (const QString &name : {stale, live, QStringLiteral("other")}) {
        QDir().mkpath(dir.File(name));
        WriteBytes(dir.File(name + QStringLiteral("/Page_1.jpg")), "x");
    }
    RemoveStaleScratchFolders();
    EXPECT_FALSE(QFileInfo::exists(dir.File(stale)));
    EXPECT_TRUE(QFileInfo::exists(dir.File(live)));
    EXPECT_TRUE(QFileInfo::exists(dir.File(QStringLiteral("other"))));
}
