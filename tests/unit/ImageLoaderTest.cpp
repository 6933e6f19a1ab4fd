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
#include <tiffio.h>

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
        {0, 0, RESUNIT_INCH, 300, 300},     {-1, -1, RESUNIT_INCH, 300, 300}, {200, 200, RESUNIT_NONE, 300, 300},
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

// Page files carry the resolution and time stamps two seconds apart per page,
// so a dated listing at two-second resolution keeps page order.
TEST(ImageLoader, RasterisedPageFilesAreDatedInPageOrder) {
    TScratchDir dir;
    const QString pdf = dir.File(QStringLiteral("a.pdf"));
    WriteTestPdf(pdf, 3);
    const QString out = dir.File(QStringLiteral("out"));
    ASSERT_TRUE(QDir().mkpath(out));
    ASSERT_EQ(RasterisePdfPages(pdf, out), 3);
    qint64 previous = 0;
    for (int page = 1; page <= 3; ++page) {
        const QFileInfo info(out + QStringLiteral("/Page_%1.jpg").arg(page));
        ASSERT_TRUE(info.exists());
        const qint64 time = info.lastModified().toSecsSinceEpoch();
        if (page > 1) {
            EXPECT_EQ(time / 2 - previous / 2, 1);
        }
        previous = time;
        EXPECT_EQ(qRound(QImage(info.filePath()).dotsPerMeterX() * 0.0254), 300);
    }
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
    ASSERT_EQ(RunProgram(QStringLiteral("qpdf"), {QStringLiteral("--encrypt"), QStringLiteral("user"),
                                                  QStringLiteral("owner"), QStringLiteral("256"), QStringLiteral("--"),
                                                  pdf, dir.File(QStringLiteral("locked.pdf"))})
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
    for (const TStep &step : {TStep{"five.tif", 6}, TStep{"five.TIFF", 11}, TStep{"five.fax", 12},
                              TStep{"two.pdf", 14}, TStep{"plain.bmp", 15}}) {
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
