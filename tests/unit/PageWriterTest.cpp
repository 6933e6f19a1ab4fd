// Writing documents: every TIFF and PDF compression, paper sizes, resampling,
// bilevel pages, numbered single-page files, and failures that keep old files.
// Our files are checked with tiffinfo, qpdf, pdfimages, pdfinfo, pdftoppm and
// Ghostscript.

#include "ImagingTestSupport.h"
#include "TestSupport.h"

#include "imaging/ImageCodecs.h"
#include "imaging/ImageLoader.h"
#include "imaging/PageWriter.h"
#include "util/InkvaleError.h"

#include <QRegularExpression>

#include <gtest/gtest.h>

namespace {

// A colour form and a 1-bit form, both 850 x 1100 at 100 DPI (Letter).
TPageList TwoPageDocument() {
    TPageList pages;
    pages.Append(TPage{MakeFormImage(850, 1100, 1), 100, 100});
    pages.Append(TPage{ToTestMono(MakeFormImage(850, 1100, 2, false)), 100, 100});
    return pages;
}

// What a page should look like after writing at `mDpi` from 100 DPI.
QImage Expected(const TPage &mPage, int mDpi, bool mBilevel) {
    const int factor = mDpi / 100;
    const QImage scaled =
        ResampleNearest(mPage.Image(), mPage.Image().width() * factor, mPage.Image().height() * factor);
    return mBilevel ? ToBilevel(scaled) : scaled;
}

QStringList TiffInfoLines(const QString &mFile, const QString &mKey) {
    const TProcessResult run = RunProgram(QStringLiteral("tiffinfo"), {mFile});
    EXPECT_EQ(run.fExitCode, 0) << run.fErr.toStdString();
    QStringList values;
    for (const QString &line : run.fOut.split(u'\n'))
        if (line.trimmed().startsWith(mKey))
            values << line.trimmed();
    return values;
}

// Rows of `pdfimages -list` as "width height color bpc enc x-ppi y-ppi".
QStringList PdfImages(const QString &mFile) {
    const TProcessResult run = RunProgram(QStringLiteral("pdfimages"), {QStringLiteral("-list"), mFile});
    EXPECT_EQ(run.fExitCode, 0) << run.fErr.toStdString();
    QStringList rows;
    for (const QString &line : run.fOut.split(u'\n').mid(2)) {
        const QStringList f = line.split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts);
        if (f.size() >= 14)
            rows << QStringList{f[3], f[4], f[5], f[7], f[8], f[12], f[13]}.join(u' ');
    }
    return rows;
}

QString PageSize(const QString &mFile) {
    const TProcessResult run = RunProgram(QStringLiteral("pdfinfo"), {mFile});
    EXPECT_EQ(run.fExitCode, 0) << run.fErr.toStdString();
    const QRegularExpressionMatch m =
        QRegularExpression(QStringLiteral("Page size:\\s+([0-9.]+ x [0-9.]+) pts")).match(run.fOut);
    return m.captured(1);
}

QString SaveError(TPageList &mPages, const QString &mFile, const TSaveSettings &mSettings) {
    try {
        SaveDocumentPages(mPages, mFile, mSettings, false);
    } catch (const EInkvale &e) {
        return e.Message();
    }
    return QString();
}

} // namespace

// Every TIFF compression: the scheme, depth and resolution tiffinfo reports,
// and the pixels read back (exact for lossless schemes).
TEST(PageWriter, TiffCompressions) {
    struct TCase {
        TTiffCompression fCompression;
        const char *fScheme;
        bool fBilevel;
        bool fLossy;
    };
    const TCase cases[] = {
        {ioTIFF_UNCOMPRESSED, "None", false, false},
        {ioTIFF_CCITT1D, "CCITT RLE", true, false},
        {ioTIFF_G3FAX1D, "CCITT Group 3", true, false},
        {ioTIFF_G3FAX2D, "CCITT Group 3", true, false},
        {ioTIFF_G4FAX, "CCITT Group 4", true, false},
        {ioTIFF_LZW, "LZW", false, false},
        {ioTIFF_JPEG, "JPEG", false, true},
        {ioTIFF_PACKBITS, "PackBits", false, false},
        {ioTIFF_ZIP, "AdobeDeflate", false, false},
        {ioTIFF_DEFLATE, "Deflate", false, false},
    };
    TScratchDir dir;
    const TPageList source = TwoPageDocument();
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.fScheme);
        TPageList pages = source;
        TSaveSettings settings;
        settings.TiffCompression = c.fCompression;
        settings.DPI = 200;
        const QString file = dir.File(QStringLiteral("out%1.tif").arg(int(c.fCompression)));
        ASSERT_TRUE(SaveDocumentPages(pages, file, settings, false));

        const QString scheme = QStringLiteral("Compression Scheme: ") + QLatin1String(c.fScheme);
        EXPECT_EQ(TiffInfoLines(file, QStringLiteral("Compression Scheme")), QStringList({scheme, scheme}));
        EXPECT_EQ(TiffInfoLines(file, QStringLiteral("Resolution")).value(1),
                  QStringLiteral("Resolution: 200, 200 pixels/inch"));
        const QString colourBits = c.fBilevel ? QStringLiteral("Bits/Sample: 1") : QStringLiteral("Bits/Sample: 8");
        const QString monoBits = c.fLossy ? QStringLiteral("Bits/Sample: 8") : QStringLiteral("Bits/Sample: 1");
        EXPECT_EQ(TiffInfoLines(file, QStringLiteral("Bits/Sample")), QStringList({colourBits, monoBits}));
        EXPECT_EQ(TiffInfoLines(file, QStringLiteral("Group 3 Options")).join(u' ').contains(QStringLiteral("2-d")),
                  c.fCompression == ioTIFF_G3FAX2D);

        TPageList back;
        ASSERT_TRUE(LoadDocumentPages(file, back));
        ASSERT_EQ(back.Count(), 2);
        for (int i = 0; i < 2; ++i) {
            const QImage expected = Expected(source.Page(i), 200, c.fBilevel);
            EXPECT_EQ(back.Page(i).fDpiX, 200);
            EXPECT_LE(DiffFraction(back.Page(i).Image(), expected, c.fLossy ? 48 : 0), c.fLossy ? 0.002 : 0.0)
                << "page " << i;
        }
    }
}

// Every PDF compression: a sound file, the filter in the file, what
// pdfimages reports, and pdftoppm's (and for the fax kinds Ghostscript's)
// rendering against the source pages.
TEST(PageWriter, PdfCompressions) {
    struct TCase {
        TPdfCompression fCompression;
        const char *fFilter;
        const char *fEnc;
        bool fBilevel;
        bool fLossy;
    };
    const TCase cases[] = {
        {ioPDF_UNCOMPRESSED, "", "image", false, false},
        {ioPDF_RLE, "/RunLengthDecode", "image", false, false},
        {ioPDF_G4FAX, "/CCITTFaxDecode", "ccitt", true, false},
        {ioPDF_G3FAX2D, "/CCITTFaxDecode", "ccitt", true, false},
        {ioPDF_JPEG, "/DCTDecode", "jpeg", false, true},
        {ioPDF_LZW, "/LZWDecode", "image", false, false},
    };
    TScratchDir dir;
    const TPageList source = TwoPageDocument();
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.fEnc + std::string(" ") + c.fFilter);
        TPageList pages = source;
        TSaveSettings settings;
        settings.PdfCompression = c.fCompression;
        settings.TiffCompression = ioTIFF_G4FAX; // a fax TIFF setting leaves the PDF's own kind in charge
        settings.DPI = 200;
        const QString file = dir.File(QStringLiteral("out%1.pdf").arg(int(c.fCompression)));
        ASSERT_TRUE(SaveDocumentPages(pages, file, settings, false));

        const TProcessResult check = RunProgram(QStringLiteral("qpdf"), {QStringLiteral("--check"), file});
        EXPECT_EQ(check.fExitCode, 0) << check.fOut.toStdString();
        if (*c.fFilter) {
            EXPECT_TRUE(ReadBytes(file).contains(QByteArray("/Filter ") + c.fFilter));
        } else {
            EXPECT_FALSE(ReadBytes(file).contains("/Filter"));
        }
        const QString colour = c.fBilevel ? QStringLiteral("gray 1") : QStringLiteral("rgb 8");
        const QString mono = c.fLossy ? QStringLiteral("gray 8") : QStringLiteral("gray 1");
        EXPECT_EQ(PdfImages(file),
                  QStringList({QStringLiteral("1700 2200 %1 %2 200 200").arg(colour, QLatin1String(c.fEnc)),
                               QStringLiteral("1700 2200 %1 %2 200 200").arg(mono, QLatin1String(c.fEnc))}));
        EXPECT_EQ(PageSize(file), QStringLiteral("612 x 792"));

        for (int i = 0; i < 2; ++i) {
            const QImage expected = Expected(source.Page(i), 200, c.fBilevel);
            // pdftoppm smooths image edges (a sub-pixel shift); Ghostscript
            // draws the samples as they are.
            EXPECT_LE(DiffFraction(RenderPdfPage(file, i + 1, 200), expected, 128, 1), c.fLossy ? 0.0005 : 0.0)
                << "pdftoppm page " << i;
            if (c.fBilevel) {
                EXPECT_EQ(DiffFraction(RenderPdfPage(file, i + 1, 200, true), expected, 0), 0.0)
                    << "Ghostscript page " << i;
            }
        }
    }
}

// Paper sizes as pdfinfo reads them; "Auto" is the image's own size.
TEST(PageWriter, PdfPaperSizes) {
    const QPair<TPdfPaperSize, const char *> cases[] = {
        {iepA0, "2384 x 3370"},   {iepA1, "1684 x 2384"},   {iepA2, "1191 x 1684"},    {iepA3, "842 x 1191"},
        {iepA4, "595 x 842"},     {iepA5, "420 x 595"},     {iepA6, "298 x 420"},      {iepB5, "499 x 709"},
        {iepLetter, "612 x 792"}, {iepLegal, "612 x 1008"}, {iepLedger, "1224 x 792"}, {iepTabloid, "792 x 1224"},
        {iepAuto, "612 x 720"},
    };
    TScratchDir dir;
    for (const auto &[paper, size] : cases) {
        SCOPED_TRACE(size);
        TPageList pages;
        pages.Append(TPage{MakeFormImage(850, 1000, 1), 100, 100});
        TSaveSettings settings;
        settings.PdfPaperSize = paper;
        settings.DPI = 0;
        const QString file = dir.File(QStringLiteral("paper.pdf"));
        ASSERT_TRUE(SaveDocumentPages(pages, file, settings, false));
        EXPECT_EQ(PageSize(file), QLatin1String(size));
    }
}

// Default settings: a 200-DPI page becomes a 300-DPI JPEG image on Letter.
TEST(PageWriter, DefaultSettingsGive300DpiJpegOnLetter) {
    TScratchDir dir;
    TPageList pages;
    pages.Append(TPage{MakeFormImage(1700, 2200, 1), 200, 200});
    const QString file = dir.File(QStringLiteral("signed.pdf"));
    ASSERT_TRUE(SaveDocumentPages(pages, file, TSaveSettings(), true));
    EXPECT_TRUE(pages.IsEmpty());
    EXPECT_EQ(PdfImages(file), QStringList({QStringLiteral("2550 3300 rgb 8 jpeg 300 300")}));
    EXPECT_EQ(PageSize(file), QStringLiteral("612 x 792"));
}

// Each page is resampled from its own resolution (x and y apart); DPI 0 keeps
// every page's resolution.
TEST(PageWriter, ResamplingFollowsEachPagesResolution) {
    TScratchDir dir;
    TPageList pages;
    pages.Append(TPage{MakeFormImage(850, 1100, 1), 100, 100});
    pages.Append(TPage{ToTestMono(MakeFormImage(1734, 1078, 2)), 204, 98});
    const QString file = dir.File(QStringLiteral("out.tif"));
    TSaveSettings settings;
    ASSERT_TRUE(SaveDocumentPages(pages, file, settings, false));
    TPageList back;
    ASSERT_TRUE(LoadDocumentPages(file, back));
    EXPECT_EQ(back.Page(0).Image().size(), QSize(2550, 3300));
    EXPECT_EQ(back.Page(1).Image().size(), QSize(2550, 3300));
    EXPECT_EQ(back.Page(1).BitsPerPixel(), 1);

    settings.DPI = 0;
    ASSERT_TRUE(SaveDocumentPages(pages, file, settings, false));
    ASSERT_TRUE(LoadDocumentPages(file, back));
    EXPECT_EQ(back.Page(0).Image().size(), QSize(850, 1100));
    EXPECT_EQ(back.Page(1).fDpiX, 204);
    EXPECT_EQ(back.Page(1).fDpiY, 98);
}

// The bilevel cut: between ink and paper, a 1-bit page left as it is
// (whichever value its table calls black), even pages kept.
TEST(PageWriter, BilevelConversion) {
    QImage colour(4, 1, QImage::Format_RGB888);
    const QRgb row[] = {qRgb(0, 0, 0), qRgb(90, 90, 90), qRgb(200, 200, 200), qRgb(255, 255, 255)};
    for (int x = 0; x < 4; ++x)
        colour.setPixel(x, 0, row[x]);
    // Dark 0 and 90 against light 200 and 255.
    QImage mono = ToBilevel(colour);
    EXPECT_EQ(mono.format(), QImage::Format_Mono);
    EXPECT_EQ(QList<int>({mono.pixelIndex(0, 0), mono.pixelIndex(1, 0), mono.pixelIndex(2, 0), mono.pixelIndex(3, 0)}),
              QList<int>({1, 1, 0, 0}));

    QImage black(8, 8, QImage::Format_RGB32), white(8, 8, QImage::Format_RGB32);
    black.fill(Qt::black);
    white.fill(Qt::white);
    EXPECT_EQ(ToBilevel(black).pixelColor(3, 3), QColor(Qt::black));
    EXPECT_EQ(ToBilevel(white).pixelColor(3, 3), QColor(Qt::white));

    // A grey scan: paper of grey 215 with noise of +-25 and a few lines of
    // ink at 40. The paper stays white (a cut at the mean grey, inside the
    // noise, turned half of it into speckle) and the ink black.
    QImage scan(400, 300, QImage::Format_Grayscale8);
    quint32 seed = 12345;
    for (int y = 0; y < scan.height(); ++y) {
        uchar *row = scan.scanLine(y);
        for (int x = 0; x < scan.width(); ++x) {
            seed = seed * 1664525u + 1013904223u;
            row[x] = uchar(190 + int(seed >> 24) % 51);
        }
    }
    for (int y : {50, 150, 250})
        memset(scan.scanLine(y), 40, size_t(scan.width()));
    const QImage cut = ToBilevel(scan);
    int speckle = 0, ink = 0;
    for (int y = 0; y < scan.height(); ++y)
        for (int x = 0; x < scan.width(); ++x)
            (scan.constScanLine(y)[x] == 40 ? ink : speckle) += cut.pixelIndex(x, y);
    EXPECT_EQ(speckle, 0);
    EXPECT_EQ(ink, 3 * scan.width());

    // A mostly black 1-bit page stored with 0 = black keeps every pixel.
    QImage dark(16, 4, QImage::Format_Mono);
    dark.setColorTable({qRgb(0, 0, 0), qRgb(255, 255, 255)});
    dark.fill(0);
    dark.setPixel(5, 2, 1);
    const QImage kept = ToBilevel(dark);
    EXPECT_EQ(DiffFraction(kept, dark, 0), 0.0);
}

// Single-page formats: the first page under the name given, page k beside it
// as the whole name, "_" and k in five digits, and the extension again.
TEST(PageWriter, NumberedSinglePageFiles) {
    TScratchDir dir;
    TPageList pages;
    for (int bars = 1; bars <= 3; ++bars)
        pages.Append(TPage{MakeFormImage(850, 1100, bars), 100, 100});
    TSaveSettings settings;
    settings.DPI = 150;
    ASSERT_TRUE(SaveDocumentPages(pages, dir.File(QStringLiteral("Lease - Signed.jpg")), settings, false));
    EXPECT_EQ(ListTree(dir.Path()),
              QStringList({"Lease - Signed.jpg", "Lease - Signed.jpg_00001.jpg", "Lease - Signed.jpg_00002.jpg"}));
    const QImage third(dir.File(QStringLiteral("Lease - Signed.jpg_00002.jpg")));
    EXPECT_EQ(third.size(), QSize(1275, 1650));
    EXPECT_EQ(qRound(third.dotsPerMeterX() * 0.0254), 150);
    EXPECT_EQ(CountBars(third), 3);
}

// Formats without a writer end with a message naming the extension; nothing
// is written, and an empty page list writes nothing either.
TEST(PageWriter, UnsupportedFormatsAndEmptyDocuments) {
    TScratchDir dir;
    TPageList pages = TwoPageDocument();
    for (const char *ext : {".gif", ".PS", ".dcx", ".ico", ".dcm", ".avi", ".xyz"}) {
        const QString message = SaveError(pages, dir.File(QStringLiteral("out") + QLatin1String(ext)), TSaveSettings());
        EXPECT_TRUE(message.contains(QLatin1String(ext), Qt::CaseInsensitive)) << message.toStdString();
        EXPECT_TRUE(message.contains("Supported: .pdf, .tif, .tiff, ")) << message.toStdString();
    }
    // A name typed without an extension says so, and what would do.
    const QString bare = SaveError(pages, dir.File("out"), TSaveSettings());
    EXPECT_TRUE(bare.startsWith("A document cannot be saved without an extension. Supported: .pdf, .tif"))
        << bare.toStdString();
    EXPECT_TRUE(bare.contains(".png")) << bare.toStdString();
    TPageList none;
    EXPECT_FALSE(SaveDocumentPages(none, dir.File(QStringLiteral("none.pdf")), TSaveSettings(), false));
    EXPECT_TRUE(ListTree(dir.Path()).isEmpty());
}

// A writer that fails half way leaves the earlier file of that name as it
// was, and no temporary file behind.
TEST(PageWriter, FailedWriteKeepsTheEarlierFile) {
    TScratchDir dir;
    for (const char *name : {"kept.tif", "kept.pdf"}) {
        const QString file = dir.File(QLatin1String(name));
        WriteBytes(file, "the earlier document");
        TPageList pages;
        pages.Append(TPage{MakeFormImage(100, 100, 1), 300, 300});
        pages.Append(TPage{MakeFormImage(3000, 3000, 1), 10, 10}); // 4000 DPI: far too large to hold
        TSaveSettings settings;
        settings.DPI = 4000;
        EXPECT_TRUE(SaveError(pages, file, settings).startsWith(QStringLiteral("Cannot write \"") + file));
        EXPECT_EQ(ReadBytes(file), QByteArray("the earlier document"));
    }
    EXPECT_EQ(ListTree(dir.Path()), QStringList({"kept.pdf", "kept.tif"}));
}

// Pages are made on this thread while the ones before are encoded on others:
// a page that cannot be decoded on a worker, or a finisher failing part way,
// ends the whole save with the earlier file kept and nothing beside it, and
// no page is made after the failure.
TEST(PageWriter, AFailureOnAnyPageEndsTheWholeSave) {
    class TUndecodable : public TPageSource {
    public:
        QImage Decode() const override { return QImage(); }
    };
    constexpr int cPages = 8, cBad = 5;
    TPageList pages, good;
    for (int i = 0; i < cPages; ++i) {
        good.Append(TPage{MakeFormImage(100, 130, i % 4 + 1), 100, 100});
        pages.Append(i == cBad ? TPage::FromSource(std::make_shared<TUndecodable>(), QSize(100, 130), 24, 100, 100)
                               : good.Page(i));
    }
    TScratchDir dir;
    for (const char *name : {"out.tif", "out.pdf"}) {
        SCOPED_TRACE(name);
        const QString file = dir.File(QLatin1String(name));
        WriteBytes(file, "the earlier document");
        EXPECT_EQ(SaveError(pages, file, TSaveSettings()),
                  QStringLiteral("Cannot write \"%1\": page 6 cannot be decoded (its data is damaged, or there is "
                                 "not enough memory for it).")
                      .arg(file));

        int made = 0;
        const TPageFinisher finish = [&](int mIndex) {
            ++made;
            if (mIndex == cBad)
                throw EInkvale(QStringLiteral("The answers cannot be drawn."));
            return good.Page(mIndex);
        };
        try {
            SaveDocumentPages(good, file, TSaveSettings(), finish);
            ADD_FAILURE() << "the save went on";
        } catch (const EInkvale &e) {
            EXPECT_EQ(e.Message(), QStringLiteral("The answers cannot be drawn."));
        }
        EXPECT_EQ(made, cBad + 1);
        EXPECT_EQ(ReadBytes(file), QByteArray("the earlier document"));
    }
    EXPECT_EQ(ListTree(dir.Path()), QStringList({"out.pdf", "out.tif"}));
}

// An output whose resampling would make a page above the pixel limit is
// refused before anything is written, naming the page and its size.
TEST(PageWriter, OversizedOutputIsRefusedBeforeWriting) {
    TScratchDir dir;
    TPageList pages;
    pages.Append(TPage{MakeFormImage(100, 100, 1), 300, 300});
    pages.Append(TPage{MakeFormImage(2000, 2000, 1), 20, 20}); // 100 inches square
    TSaveSettings settings;
    settings.DPI = 600;
    for (const char *name : {"big.pdf", "big.tif", "big.png"}) {
        const QString file = dir.File(QLatin1String(name));
        EXPECT_EQ(SaveError(pages, file, settings),
                  QStringLiteral("Cannot write \"%1\": page 2 would be 60000 x 60000 pixels, more than the "
                                 "600000000 pixels a page may have.")
                      .arg(file));
    }
    EXPECT_TRUE(ListTree(dir.Path()).isEmpty());
}
