/*
 * Builds synthetic page images and test files for the imaging tests, and measures results against
 * them. MakeFormImage draws a form whose row of bars, placed by BarRect, tells which page it is.
 * WriteTestTiff and WriteTestPdf store such images through libtiff and QPdfWriter rather than
 * through the program's own writers. CountBars reads the bar row back with the same BarRect
 * geometry, so drawing and counting must change together. RenderPdfPage rasterises a PDF by
 * running an outside tool through RunProgram, and DiffFraction compares two images with a grey
 * tolerance and a pixel reach.
 */
#include "ImagingTestSupport.h"

#include <QFile>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <tiffio.h>

namespace {

// Bars: 40 px wide at 850 px page width, 40 px apart, starting 60 px in,
// 40 px high from a tenth of the page height down (scaled with the page).
QRect BarRect(int mIndex, int mWidth, int mHeight) {
    // Horizontal sizes are laid out for an 850 px wide page and scaled by width: at 1700 px wide,
    // s = 2 and bar 1 starts at (60 + 80) * 2 = 280 px and is 80 px wide.
    const double s = mWidth / 850.0;
    // The top edge follows the height alone while size follows the width, so on 850x1100 bar 0 is
    // the square at (60, 110), 40x40.
    return QRect(qRound((60 + 80 * mIndex) * s), qRound(mHeight * 0.1), qRound(40 * s), qRound(40 * s));
}

} // namespace

QImage MakeFormImage(int mWidth, int mHeight, int mBars, bool mColour) {
    // Three bytes per pixel with no alpha, the layout WriteTestTiff writes as PHOTOMETRIC_RGB.
    QImage image(mWidth, mHeight, QImage::Format_RGB888);
    image.fill(Qt::white);
    QPainter painter(&image);
    const double s = mWidth / 850.0;
    painter.setPen(QPen(Qt::black, 3 * s));
    // The frame is inset 30*s on every side; the bars start at 60*s, inside it.
    painter.drawRect(QRectF(30 * s, 30 * s, mWidth - 60 * s, mHeight - 60 * s));
    for (int i = 0; i < mBars; ++i)
        painter.fillRect(BarRect(i, mWidth, mHeight), Qt::black);
    // Five boxes, each 50*s high and 70*s apart, starting at 30% of the height, well below the bar
    // row that CountBars scans.
    for (int row = 0; row < 5; ++row)
        painter.drawRect(QRectF(100 * s, mHeight * 0.3 + row * 70 * s, 600 * s, 50 * s));
    QFont font(QStringLiteral("DejaVu Sans"));
    // Floored at 8 px: at 200 px wide, 28 * 200 / 850 rounds to 7, which is raised to 8.
    font.setPixelSize(qMax(8, qRound(28 * s)));
    painter.setFont(font);
    painter.drawText(QPointF(100 * s, mHeight * 0.25), QStringLiteral("Name and address of the lessee"));
    if (mColour) {
        painter.fillRect(QRectF(500 * s, mHeight * 0.75, 120 * s, 80 * s), QColor(200, 30, 30));
        painter.fillRect(QRectF(650 * s, mHeight * 0.75, 120 * s, 80 * s), QColor(40, 60, 210));
    }
    return image;
}

// Thresholds pixel by pixel after a grey conversion, so colour blocks end up black or white by
// their grey level alone.
QImage ToTestMono(const QImage &mImage) {
    const QImage gray = mImage.convertToFormat(QImage::Format_Grayscale8);
    QImage mono(gray.size(), QImage::Format_Mono);
    // Index 0 is white and index 1 black, the bit-1-is-black layout that WriteTestTiff stores as
    // MINISWHITE unchanged.
    mono.setColorTable({qRgb(255, 255, 255), qRgb(0, 0, 0)});
    for (int y = 0; y < gray.height(); ++y)
        for (int x = 0; x < gray.width(); ++x)
            mono.setPixel(x, y, gray.constScanLine(y)[x] < 128 ? 1 : 0);
    return mono;
}

// Each page becomes one TIFF directory, written in list order.
void WriteTestTiff(const QString &mFileName, const QList<TTestTiffPage> &mPages) {
    TIFF *tiff = TIFFOpen(QFile::encodeName(mFileName).constData(), "w");
    // ASSERT_* returns from this void function at once on failure.
    ASSERT_NE(tiff, nullptr);
    for (const TTestTiffPage &page : mPages) {
        // A copy, so the inversion below leaves the caller's image as it was.
        QImage image = page.fImage;
        const bool mono = image.format() == QImage::Format_Mono;
        const bool gray = image.format() == QImage::Format_Grayscale8;
        if (mono) {
            // Our images keep bit 1 = black; MINISBLACK files store the opposite.
            if (!page.fMinIsWhite)
                image.invertPixels();
        } else if (!gray) {
            // Any other format, such as ARGB32, is flattened to RGB888, dropping alpha.
            image = image.convertToFormat(QImage::Format_RGB888);
        }
        TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, uint32_t(image.width()));
        TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, uint32_t(image.height()));
        TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, uint16_t(mono ? 1 : 8));
        TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, uint16_t(mono || gray ? 1 : 3));
        TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC,
                     mono   ? (page.fMinIsWhite ? PHOTOMETRIC_MINISWHITE : PHOTOMETRIC_MINISBLACK)
                     : gray ? PHOTOMETRIC_MINISBLACK
                            : PHOTOMETRIC_RGB);
        TIFFSetField(tiff, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
        TIFFSetField(tiff, TIFFTAG_COMPRESSION, page.fCompression);
        // Fixed strips of 16 rows: a 1100-row page is stored in 69 strips.
        TIFFSetField(tiff, TIFFTAG_ROWSPERSTRIP, uint32_t(16));
        // A resolution of 0 or less omits the tag, to make files that lack it.
        if (page.fResX > 0)
            TIFFSetField(tiff, TIFFTAG_XRESOLUTION, page.fResX);
        if (page.fResY > 0)
            TIFFSetField(tiff, TIFFTAG_YRESOLUTION, page.fResY);
        TIFFSetField(tiff, TIFFTAG_RESOLUTIONUNIT, page.fUnit);
        TIFFSetField(tiff, TIFFTAG_SUBFILETYPE, uint32_t(FILETYPE_PAGE));
        for (int y = 0; y < image.height(); ++y)
            ASSERT_GE(TIFFWriteScanline(tiff, image.scanLine(y), uint32_t(y), 0), 0);
        // Closes this page's directory so the next page's fields start a new one.
        ASSERT_TRUE(TIFFWriteDirectory(tiff));
    }
    TIFFClose(tiff);
}

void WriteTestPdf(const QString &mFileName, int mPages) {
    QPdfWriter writer(mFileName);
    writer.setPageSize(QPageSize(QPageSize::Letter));
    writer.setPageMargins(QMarginsF(0, 0, 0, 0));
    // At 100 dpi a Letter page (8.5 x 11 in) is 850 x 1100 units, exactly the image drawn below.
    writer.setResolution(100);
    QPainter painter(&writer);
    for (int page = 1; page <= mPages; ++page) {
        // The writer already starts on a page, so only later pages need newPage.
        if (page > 1)
            writer.newPage();
        // Page k is drawn with k bars, so CountBars on its rendering returns k.
        painter.drawImage(QRect(0, 0, 850, 1100), MakeFormImage(850, 1100, page, false));
        // A drawn mark beside the picture: the page is more than a scan, so it is rendered.
        painter.drawLine(QPointF(10, 1090), QPointF(20, 1090));
    }
}

int CountBars(const QImage &mImage) {
    const QImage gray = mImage.convertToFormat(QImage::Format_Grayscale8);
    // Geometry from the image's own size, so a rendering at any dpi is measured at the right
    // place.
    const QRect first = BarRect(0, gray.width(), gray.height());
    const int y = first.center().y();
    int bars = 0;
    bool inBar = false;
    // Only the bar row between the frame lines.
    for (int x = first.left() - first.width() / 2; x < gray.width() * 0.9; ++x) {
        const bool dark = gray.constScanLine(y)[x] < 128;
        // Each change from light to dark counts one bar; three bars give dark runs at 60-100,
        // 140-180 and 220-260, hence 3.
        if (dark && !inBar)
            ++bars;
        inBar = dark;
    }
    return bars;
}

double DiffFraction(const QImage &mA, const QImage &mB, int mTolerance, int mReach) {
    // Different sizes count as every pixel differing.
    if (mA.size() != mB.size())
        return 1;
    const QImage a = mA.convertToFormat(QImage::Format_Grayscale8);
    const QImage b = mB.convertToFormat(QImage::Format_Grayscale8);
    qint64 differ = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) {
            const int value = a.constScanLine(y)[x];
            bool matched = false;
            // Searches a (2r+1) x (2r+1) window of mB around the pixel and stops at the first
            // match; reach 1 tests up to 9 pixels.
            for (int dy = -mReach; dy <= mReach && !matched; ++dy)
                for (int dx = -mReach; dx <= mReach && !matched; ++dx) {
                    const int bx = x + dx, by = y + dy;
                    // Neighbours outside mB are skipped, so edge pixels have smaller windows.
                    if (bx >= 0 && by >= 0 && bx < b.width() && by < b.height())
                        matched = std::abs(value - int(b.constScanLine(by)[bx])) <= mTolerance;
                }
            if (!matched)
                ++differ;
        }
    // The product is widened to qint64 before dividing by the pixel count of mA.
    return double(differ) / (qint64(a.width()) * a.height());
}

TProcessResult RunProgram(const QString &mProgram, const QStringList &mArguments) {
    QProcess process;
    process.start(mProgram, mArguments);
    TProcessResult result;
    // Waits up to 120000 ms; a program that never started also lands here, since waitForFinished
    // then returns false.
    if (!process.waitForFinished(120000)) {
        process.kill();
        // Killing and waiting ensures the process has ended before QProcess is destroyed; the
        // default result carries exit code -1.
        process.waitForFinished();
        ADD_FAILURE() << mProgram.toStdString() << " did not finish";
        return result;
    }
    // A crash reports -1 instead of QProcess's exit code.
    result.fExitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    result.fOut = QString::fromUtf8(process.readAllStandardOutput());
    result.fErr = QString::fromUtf8(process.readAllStandardError());
    return result;
}

QImage RenderPdfPage(const QString &mPdf, int mPage, int mDpi, bool mGhostscript) {
    QTemporaryDir dir;
    // pdftoppm with -gray and -singlefile writes the given prefix plus .pgm, so both tools produce
    // this same path.
    const QString out = dir.filePath(QStringLiteral("page.pgm"));
    TProcessResult run;
    if (mGhostscript)
        run = RunProgram(QStringLiteral("gs"),
                         {QStringLiteral("-q"), QStringLiteral("-dSAFER"), QStringLiteral("-dBATCH"),
                          QStringLiteral("-dNOPAUSE"), QStringLiteral("-sDEVICE=pgmraw"),
                          QStringLiteral("-r%1").arg(mDpi), QStringLiteral("-dFirstPage=%1").arg(mPage),
                          QStringLiteral("-dLastPage=%1").arg(mPage), QStringLiteral("-sOutputFile=") + out, mPdf});
    else
        run = RunProgram(QStringLiteral("pdftoppm"),
                         {QStringLiteral("-gray"), QStringLiteral("-r"), QString::number(mDpi), QStringLiteral("-f"),
                          QString::number(mPage), QStringLiteral("-l"), QString::number(mPage),
                          QStringLiteral("-singlefile"), mPdf, dir.filePath(QStringLiteral("page"))});
    // EXPECT rather than ASSERT lets the function still return; a missing output then loads as a
    // null QImage.
    EXPECT_EQ(run.fExitCode, 0) << run.fErr.toStdString();
    return QImage(out);
}

TPage BlankPage(int mWidth, int mHeight, QImage::Format mFormat, int mDpi) {
    TPage page;
    QImage image(mWidth, mHeight, mFormat);
    // fill(0) picks colour index 0, which the table makes white.
    if (mFormat == QImage::Format_Mono) {
        image.setColorTable({qRgb(255, 255, 255), qRgb(0, 0, 0)});
        image.fill(0);
    } else {
        image.fill(Qt::white);
    }
    page.SetImage(image);
    page.fDpiX = page.fDpiY = mDpi;
    return page;
}

TPage GreyPage(int mWidth, int mHeight, int mGrey, int mDpi) {
    QImage image(mWidth, mHeight, QImage::Format_Grayscale8);
    // On Grayscale8 the number is the byte stored in each pixel, so mGrey should lie within 0-255.
    image.fill(uint(mGrey));
    return TPage(image, mDpi, mDpi);
}
