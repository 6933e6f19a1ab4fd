/*
 * Loads the pages of a PDF, TIFF or other image file into page lists, with each page's resolution
 * settled. A TIFF is read whole into memory. Each of its directories is planned from its tags
 * (size, pixel kind, resolution) and decoded either row by row straight into the page format or
 * through libtiff's RGBA reader. It then becomes a page that can decode itself again from the
 * shared bytes. TIFF pages are checked in parallel, one handle per worker. Other images go through
 * QImageReader, PDFs through LoadPdfPages, and every page count is held to a process-wide limit.
 */
#include "imaging/ImageLoader.h"

#include "imaging/PageMemory.h"
#include "imaging/ParallelFor.h"
#include "imaging/PdfRasteriser.h"
#include "imaging/TiffSupport.h"
#include "util/FileUtils.h"
#include "util/InkvaleError.h"
#include "util/StringUtils.h"

#include <QFile>
#include <QImageReader>

#include <atomic>
#include <cmath>
#include <cstring>
#include <mutex>

namespace {

// Every load failure becomes one EInkvale message that names the file and the reason.
[[noreturn]] void FailLoad(const QString &mFileName, const QString &mReason) {
    throw EInkvale(QStringLiteral("Cannot load \"%1\": %2").arg(mFileName, mReason));
}

// Decides by the first four bytes, not the extension: the byte-order mark and version of classic
// TIFF or BigTIFF, in either byte order. A file that cannot be opened, or is shorter than four
// bytes, counts as not TIFF.
bool IsTiffContent(const QString &mFileName) {
    QFile file(mFileName);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    const QByteArray head = file.read(4);
    return head == QByteArray("II*\0", 4) || head == QByteArray("MM\0*", 4) || // classic
           head == QByteArray("II+\0", 4) || head == QByteArray("MM\0+", 4);   // BigTIFF
}

// PDF is recognised by extension only, compared case-insensitively.
bool IsPdfName(const QString &mFileName) {
    return SameText(ExtractFileExt(mFileName), QStringLiteral(".pdf"));
}

// ---- TIFF --------------------------------------------------------------------

// What one TIFF directory becomes in memory, and how it is decoded.
enum TTiffKind { tkMono, tkGray, tkRgb };

// The plan holds the photometric value because the scanline path needs it later to read stored
// bits. fByScanline picks the fast path; otherwise the RGBA reader is used.
struct TTiffPlan {
    TPageInfo fInfo;
    TTiffKind fKind = tkRgb;
    uint16_t fPhotometric = PHOTOMETRIC_MINISWHITE;
    bool fByScanline = false; // rows decode straight into the page format
    bool fJpegYCbCr = false;  // libtiff converts YCbCr JPEG data to RGB for us
};

// Prefers libtiff's last recorded error text over the generic fallback.
QString TiffError(const TTiffFile &mTiff, const QString &mFallback) {
    return mTiff.LastError().isEmpty() ? mFallback : mTiff.LastError();
}

// Reads only tags of the current directory, no pixel data, and throws std::runtime_error for a
// page with no size or too many pixels.
TTiffPlan PlanTiffPage(TIFF *mTiff) {
    TTiffPlan plan;
    uint32_t width = 0, height = 0;
    if (!TIFFGetField(mTiff, TIFFTAG_IMAGEWIDTH, &width) || !TIFFGetField(mTiff, TIFFTAG_IMAGELENGTH, &height) ||
        width == 0 || height == 0)
        throw std::runtime_error("the page has no size");
    // The product is taken in 64 bits: 70000 x 70000 = 4.9e9 would wrap in 32-bit unsigned
    // arithmetic and slip past the limit.
    if (qint64(width) * height > cMaxPagePixels)
        throw std::runtime_error(QStringLiteral("the page is %1 x %2 pixels, more than the %3 pixels a page may have")
                                     .arg(width)
                                     .arg(height)
                                     .arg(cMaxPagePixels)
                                     .toStdString());
    plan.fInfo.fWidth = int(width);
    plan.fInfo.fHeight = int(height);

    uint16_t bits = 1, samples = 1, planar = PLANARCONFIG_CONTIG, compression = COMPRESSION_NONE;
    uint16_t orientation = ORIENTATION_TOPLEFT;
    TIFFGetFieldDefaulted(mTiff, TIFFTAG_BITSPERSAMPLE, &bits);
    TIFFGetFieldDefaulted(mTiff, TIFFTAG_SAMPLESPERPIXEL, &samples);
    TIFFGetFieldDefaulted(mTiff, TIFFTAG_PLANARCONFIG, &planar);
    TIFFGetFieldDefaulted(mTiff, TIFFTAG_COMPRESSION, &compression);
    TIFFGetFieldDefaulted(mTiff, TIFFTAG_ORIENTATION, &orientation);
    // With no photometric tag, three or more samples are taken as RGB and fewer as white-is-zero
    // grey.
    if (!TIFFGetField(mTiff, TIFFTAG_PHOTOMETRIC, &plan.fPhotometric))
        plan.fPhotometric = samples >= 3 ? PHOTOMETRIC_RGB : PHOTOMETRIC_MINISWHITE;

    const bool greyPhotometric =
        plan.fPhotometric == PHOTOMETRIC_MINISWHITE || plan.fPhotometric == PHOTOMETRIC_MINISBLACK;
    uint16_t extraSamples = 0;
    uint16_t *extraTypes = nullptr;
    // The extra-sample count lets grey with alpha (2 samples, 1 extra) still plan as tkGray;
    // without the tag it stays 0.
    TIFFGetField(mTiff, TIFFTAG_EXTRASAMPLES, &extraSamples, &extraTypes);
    // Direct row reads need strips stored top-left first; tiles and other orientations need the
    // RGBA reader, which reorients.
    const bool plainStrips = !TIFFIsTiled(mTiff) && orientation == ORIENTATION_TOPLEFT;
    if (greyPhotometric && samples == 1 && bits == 1) {
        plan.fKind = tkMono;
        plan.fByScanline = plainStrips;
    } else if (greyPhotometric && samples - extraSamples <= 1) {
        plan.fKind = tkGray;
        // Only 8-bit single-sample grey matches Format_Grayscale8 byte for byte; 4-bit, 16-bit or
        // grey with alpha goes through RGBA.
        plan.fByScanline = plainStrips && bits == 8 && samples == 1;
    } else {
        plan.fKind = tkRgb;
        // YCbCr JPEG data can take the direct path because DecodeTiffPage makes libtiff deliver
        // RGB for it.
        plan.fJpegYCbCr = plan.fPhotometric == PHOTOMETRIC_YCBCR && compression == COMPRESSION_JPEG;
        const bool rgbSamples = plan.fPhotometric == PHOTOMETRIC_RGB || plan.fJpegYCbCr;
        // RGB888 rows need exactly three contiguous 8-bit samples; palettes, CMYK, alpha and
        // planar data fall back to RGBA.
        plan.fByScanline = plainStrips && rgbSamples && bits == 8 && samples == 3 && planar == PLANARCONFIG_CONTIG;
    }
    plan.fInfo.fBitsPerPixel = plan.fKind == tkMono ? 1 : plan.fKind == tkGray ? 8 : 24;

    float xres = 0, yres = 0;
    uint16_t unit = RESUNIT_INCH;
    const bool hasX = TIFFGetField(mTiff, TIFFTAG_XRESOLUTION, &xres);
    const bool hasY = TIFFGetField(mTiff, TIFFTAG_YRESOLUTION, &yres);
    TIFFGetFieldDefaulted(mTiff, TIFFTAG_RESOLUTIONUNIT, &unit);
    // Centimetres convert to inches by 2.54, so 118.11 pixels per cm gives 300 DPI. A unit of none
    // gives scale 0, and so a raw 0 that is not usable.
    const double scale = unit == RESUNIT_CENTIMETER ? 2.54 : unit == RESUNIT_INCH ? 1.0 : 0.0;
    auto usable = [](double mDpi) { return std::isfinite(mDpi) && mDpi >= 0.5 && mDpi <= cMaxDpi; };
    const double rawX = hasX ? xres * scale : 0, rawY = hasY ? yres * scale : 0;
    // One unusable axis takes the other one's value rather than a guess.
    plan.fInfo.fDpiX = UsableDpi(usable(rawX) ? rawX : rawY);
    plan.fInfo.fDpiY = UsableDpi(usable(rawY) ? rawY : rawX);
    return plan;
}

// Decodes the current directory into the pixel form the plan chose. Problems throw
// std::runtime_error.
QImage DecodeTiffPage(TIFF *mTiff, const TTiffPlan &mPlan) {
    const int width = mPlan.fInfo.fWidth, height = mPlan.fInfo.fHeight;
    if (mPlan.fByScanline) {
        const QImage::Format format = mPlan.fKind == tkMono   ? QImage::Format_Mono
                                      : mPlan.fKind == tkGray ? QImage::Format_Grayscale8
                                                              : QImage::Format_RGB888;
        QImage image = NewPageImage(width, height, format);
        if (image.isNull())
            throw std::runtime_error("not enough memory for the page");
        // Must be set before the first scanline read so that libtiff converts YCbCr to RGB.
        if (mPlan.fJpegYCbCr)
            TIFFSetField(mTiff, TIFFTAG_JPEGCOLORMODE, JPEGCOLORMODE_RGB);
        // A libtiff row longer than the image row would overrun it, so such a page is refused
        // before any read.
        if (qint64(TIFFScanlineSize64(mTiff)) > image.bytesPerLine())
            throw std::runtime_error("the page's rows do not match its size");
        for (int y = 0; y < height; ++y)
            if (TIFFReadScanline(mTiff, image.scanLine(y), uint32_t(y), 0) < 0)
                throw std::runtime_error("the page data is damaged");
        // MINISWHITE stores 0 as white, so its table is {white, black}; MINISBLACK gets {black,
        // white}. Such a page can therefore have bit 1 = white.
        if (mPlan.fKind == tkMono) {
            // Keep the bits as stored; the colour table says which value is black.
            const QRgb white = qRgb(255, 255, 255), black = qRgb(0, 0, 0);
            image.setColorTable(mPlan.fPhotometric == PHOTOMETRIC_MINISWHITE ? QList<QRgb>{white, black}
                                                                             : QList<QRgb>{black, white});
        } else if (mPlan.fKind == tkGray && mPlan.fPhotometric == PHOTOMETRIC_MINISWHITE) {
            // Format_Grayscale8 has 0 = black, the reverse of MINISWHITE, so the levels are
            // flipped.
            image.invertPixels();
        }
        return image;
    }

    // Everything else (tiles, palettes, 16-bit, CMYK, other orientations)
    // through libtiff's RGBA reader: bytes R, G, B, A in memory order.
    QImage rgba(width, height, QImage::Format_RGBA8888);
    if (rgba.isNull())
        throw std::runtime_error("not enough memory for the page");
    // The RGBA8888 rows are width*4 bytes with no padding, so the buffer holds exactly
    // width*height 32-bit words. The final 1 stops the read at the first error.
    static_assert(sizeof(uint32_t) == 4);
    if (!TIFFReadRGBAImageOriented(mTiff, uint32_t(width), uint32_t(height), reinterpret_cast<uint32_t *>(rgba.bits()),
                                   ORIENTATION_TOPLEFT, 1))
        throw std::runtime_error("the page data is damaged");
    switch (mPlan.fKind) {
    case tkMono: {
        // Grey sources give R = G = B, so red alone decides. Premultiplied red + 255 - alpha is
        // the pixel on white paper. Opaque black (R 0, A 255) gives 0 and is black; fully
        // transparent (A 0) gives 255 and is white.
        QImage mono(width, height, QImage::Format_Mono);
        mono.setColorTable({qRgb(255, 255, 255), qRgb(0, 0, 0)});
        // Clearing every bit first, padding included, means only pixels set below are black.
        mono.fill(0);
        for (int y = 0; y < height; ++y) {
            const uchar *src = rgba.constScanLine(y);
            uchar *dst = mono.scanLine(y);
            for (int x = 0; x < width; ++x)
                if (src[4 * x] + 255 - src[4 * x + 3] < 128)
                    dst[x >> 3] |= uchar(0x80 >> (x & 7));
        }
        return mono;
    }
    case tkGray: {
        QImage gray(width, height, QImage::Format_Grayscale8);
        for (int y = 0; y < height; ++y) {
            const uchar *src = rgba.constScanLine(y);
            uchar *dst = gray.scanLine(y);
            for (int x = 0; x < width; ++x, src += 4)
                dst[x] = uchar(std::min(255, src[0] + 255 - src[3]));
        }
        return gray;
    }
    case tkRgb:
        break;
    }
    // Transparent parts show the white of the paper (libtiff's samples come
    // premultiplied by alpha).
    QImage rgb(width, height, QImage::Format_RGB888);
    for (int y = 0; y < height; ++y) {
        const uchar *src = rgba.constScanLine(y);
        uchar *dst = rgb.scanLine(y);
        for (int x = 0; x < width; ++x, src += 4, dst += 3)
            for (int c = 0; c < 3; ++c)
                dst[c] = uchar(std::min(255, src[c] + 255 - src[3]));
    }
    return rgb;
}

// Counts the pages of a TIFF open in `mTiff`. A chain of pages that breaks off
// (a file cut short) is damage, not the end of the document.
int CountOpenTiffPages(const QString &mFileName, TTiffFile &mTiff) {
    // A break in the directory chain leaves libtiff's error set while the count holds the pages
    // read before it. The page after them, count + 1, is named as damaged.
    const tdir_t count = TIFFNumberOfDirectories(mTiff.Handle());
    if (count == 0)
        FailLoad(mFileName, QStringLiteral("the TIFF file holds no page"));
    if (!mTiff.LastError().isEmpty())
        FailLoad(mFileName, QStringLiteral("page %1 is damaged or missing (%2)").arg(count + 1).arg(mTiff.LastError()));
    CheckDocumentPageCount(mFileName, count);
    return int(count);
}

// Opens the file by name and counts its pages; a file libtiff cannot open fails the load.
int CountTiffPages(const QString &mFileName, TTiffFile &mTiff) {
    if (!mTiff.Open(mFileName, "r"))
        FailLoad(mFileName, TiffError(mTiff, QStringLiteral("the file is not a readable TIFF image")));
    return CountOpenTiffPages(mFileName, mTiff);
}

// Qt stores dots per metre: 300 DPI / 0.0254 gives 11811.
QImage WithResolution(QImage mImage, const TPageInfo &mInfo) {
    mImage.setDotsPerMeterX(qRound(mInfo.fDpiX / 0.0254));
    mImage.setDotsPerMeterY(qRound(mInfo.fDpiY / 0.0254));
    return mImage;
}

// A page of a TIFF file whose bytes are kept in memory, decoded on use from
// its directory's offset.
class TTiffPageSource : public TPageSource {
public:
    // Keeps the shared file bytes alive with the page and reuses the plan made at load time, so
    // decoding does not plan again.
    TTiffPageSource(std::shared_ptr<const TPageBytes> mFile, toff_t mOffset, TTiffPlan mPlan)
        : fFile(std::move(mFile)), fOffset(mOffset), fPlan(mPlan) {}
    // Each call opens its own handle on the read-only bytes and jumps straight to the stored
    // directory offset, so concurrent decodes share nothing writable. Any failure yields a null
    // image instead of an exception.
    QImage Decode() const override {
        TTiffFile tiff;
        if (!tiff.OpenBytes(fFile->Data(), fFile->Size()) || !TIFFSetSubDirectory(tiff.Handle(), fOffset))
            return QImage();
        try {
            return WithResolution(DecodeTiffPage(tiff.Handle(), fPlan), fPlan.fInfo);
        } catch (const std::exception &) {
            return QImage();
        }
    }

private:
    std::shared_ptr<const TPageBytes> fFile;
    toff_t fOffset;
    TTiffPlan fPlan;
};

// The whole file in page memory, where its pages are decoded from.
std::shared_ptr<const TPageBytes> ReadFileBytes(const QString &mFileName) {
    QFile in(mFileName);
    if (!in.open(QIODevice::ReadOnly))
        FailLoad(mFileName, QStringLiteral("the file cannot be read"));
    // A null Data() is taken as the allocation having failed.
    auto bytes = std::make_shared<TPageBytes>(in.size());
    if (!bytes->Data())
        FailLoad(mFileName, QStringLiteral("there is not enough memory for the file"));
    // Reads in a loop because read may return fewer bytes than asked. A return of 0 or less fails
    // the load rather than leaving the tail unfilled.
    for (qint64 done = 0; done < bytes->Size();) {
        const qint64 n = in.read(bytes->Data() + done, bytes->Size() - done);
        if (n <= 0)
            FailLoad(mFileName, QStringLiteral("the file cannot be read"));
        done += n;
    }
    return bytes;
}

// Selects a directory by its 0-based index; the error message numbers pages from 1.
void SelectTiffPage(const QString &mFileName, TTiffFile &mTiff, int mIndex) {
    if (!TIFFSetDirectory(mTiff.Handle(), tdir_t(mIndex)))
        FailLoad(mFileName, QStringLiteral("page %1 cannot be found (%2)")
                                .arg(mIndex + 1)
                                .arg(TiffError(mTiff, QStringLiteral("damaged file"))));
}

// Joins the exception text with libtiff's last error, when there is one.
[[noreturn]] void FailPage(const QString &mFileName, const TTiffFile &mTiff, int mIndex, const std::exception &mError) {
    QString reason = QString::fromUtf8(mError.what());
    if (!mTiff.LastError().isEmpty())
        reason += QStringLiteral(" (") + mTiff.LastError() + u')';
    FailLoad(mFileName, QStringLiteral("page %1: %2").arg(mIndex + 1).arg(reason));
}

// Decodes the page at once, unlike LoadTiffPages. Only std::runtime_error is turned into a load
// failure; other exceptions pass through.
TPage ReadTiffPage(const QString &mFileName, TTiffFile &mTiff, int mIndex) {
    SelectTiffPage(mFileName, mTiff, mIndex);
    try {
        const TTiffPlan plan = PlanTiffPage(mTiff.Handle());
        TPage page;
        QImage image = DecodeTiffPage(mTiff.Handle(), plan);
        page.fDpiX = plan.fInfo.fDpiX;
        page.fDpiY = plan.fInfo.fDpiY;
        image.setDotsPerMeterX(qRound(page.fDpiX / 0.0254));
        image.setDotsPerMeterY(qRound(page.fDpiY / 0.0254));
        page.SetImage(image);
        return page;
    } catch (const std::runtime_error &e) {
        FailPage(mFileName, mTiff, mIndex, e);
    }
}

// Qt gives an image without a stored resolution this value.
int QtDefaultDotsPerMeter() {
    // Measured once per process from a fresh image, under the language's thread-safe static
    // initialisation.
    static const int value = QImage(1, 1, QImage::Format_Mono).dotsPerMeterX();
    return value;
}

TPage ReadQtImage(const QString &mFileName) {
    QImageReader reader(mFileName);
    // The content, not the extension, picks the format, and auto-transform applies stored
    // orientation. The size comes from the header, so an oversized image is refused before
    // decoding.
    reader.setDecideFormatFromContent(true);
    reader.setAutoTransform(true);
    const QSize size = reader.size();
    if (qint64(size.width()) * size.height() > cMaxPagePixels)
        FailLoad(mFileName, QStringLiteral("page 1 is %1 x %2 pixels, more than the %3 pixels a page may have")
                                .arg(size.width())
                                .arg(size.height())
                                .arg(cMaxPagePixels));
    QImage image = reader.read();
    if (image.isNull())
        FailLoad(mFileName, reader.errorString());
    TPage page;
    // A file that stores no resolution shows Qt's screen default; it is no
    // statement about the paper, so such a page counts as 300 DPI.
    auto dpiOf = [](int mDotsPerMeter) {
        // Any other value goes through UsableDpi: 11811 dots per metre is 299.9994 DPI. A file
        // that really states Qt's default is also taken as 300.
        return mDotsPerMeter == QtDefaultDotsPerMeter() ? 300 : UsableDpi(mDotsPerMeter * 0.0254);
    };
    page.fDpiX = dpiOf(image.dotsPerMeterX());
    page.fDpiY = dpiOf(image.dotsPerMeterY());
    // Writes the settled resolution back so the image and the page agree.
    image.setDotsPerMeterX(qRound(page.fDpiX / 0.0254));
    image.setDotsPerMeterY(qRound(page.fDpiY / 0.0254));
    page.SetImage(image);
    return page;
}

// Loads into a local list first, so a failed PDF leaves mPages as it was.
void AppendPdf(const QString &mFileName, TPageList &mPages, const TLoadProgress &mProgress) {
    TPageList pages;
    QString reason;
    if (!LoadPdfPages(mFileName, pages, &reason, mProgress))
        throw EInkvale(QStringLiteral("Cannot Load PDF"), QStringLiteral("\"%1\": %2").arg(mFileName, reason));
    for (const TPage &page : pages.Pages())
        mPages.Append(page);
}

} // namespace

namespace {
// Atomic so one thread can set the limit while load workers read it.
std::atomic<int> gMaxDocumentPages{cDefaultMaxDocumentPages};
}

int MaxDocumentPages() {
    return gMaxDocumentPages;
}

void CheckDocumentPageCount(const QString &mFileName, qint64 mCount) {
    if (mCount > MaxDocumentPages())
        FailLoad(mFileName, QStringLiteral("it has %1 pages, more than the %2 a document may have")
                                .arg(mCount)
                                .arg(MaxDocumentPages()));
}

void SetMaxDocumentPages(int mPages) {
    // Zero or a negative value restores the default limit.
    gMaxDocumentPages = mPages >= 1 ? mPages : cDefaultMaxDocumentPages;
}

void LoadTiffPages(const QString &mFileName, TPageList &mPages, const TLoadProgress &mProgress) {
    // The file's bytes stay in memory and each page is decoded when used: a
    // long document costs its file size, not its pixels. Every page is decoded
    // once here all the same, so a damaged page fails the load and names itself.
    const std::shared_ptr<const TPageBytes> file = ReadFileBytes(mFileName);
    // Every handle reads `file` and none writes it, so they share it across threads.
    TTiffFile first;
    if (!first.OpenBytes(file->Data(), file->Size()))
        FailLoad(mFileName, TiffError(first, QStringLiteral("the file is not a readable TIFF image")));
    const int count = CountOpenTiffPages(mFileName, first);
    // Pre-sized so each worker writes only its own slot, which keeps file order whichever page
    // finishes first.
    std::vector<TPage> pages(static_cast<size_t>(count));
    bool firstTaken = false;
    std::mutex takeLock;
    ParallelForWithState<TTiffFile>(
        count,
        [&] {
            // The handle that counted the pages serves one worker; others open their own.
            TTiffFile tiff;
            // The lock makes sure exactly one worker receives the moved `first` handle. Every
            // other worker opens its own handle on the same bytes.
            std::lock_guard<std::mutex> guard(takeLock);
            if (!firstTaken) {
                firstTaken = true;
                return std::move(first);
            }
            if (!tiff.OpenBytes(file->Data(), file->Size()))
                FailLoad(mFileName, TiffError(tiff, QStringLiteral("the file cannot be read")));
            return tiff;
        },
        [&](TTiffFile &mTiff, int mIndex) {
            SelectTiffPage(mFileName, mTiff, mIndex);
            // The offset is taken after selecting, so the page source can later jump straight back
            // to this directory.
            const toff_t offset = TIFFCurrentDirOffset(mTiff.Handle());
            try {
                const TTiffPlan plan = PlanTiffPage(mTiff.Handle());
                // The page is built from its source before decoding; its size, depth and
                // resolution come from the plan alone.
                TPage page = TPage::FromSource(std::make_shared<TTiffPageSource>(file, offset, plan),
                                               QSize(plan.fInfo.fWidth, plan.fInfo.fHeight), plan.fInfo.fBitsPerPixel,
                                               plan.fInfo.fDpiX, plan.fInfo.fDpiY);
                {
                    // Pages of a huge size are decoded one at a time, not one per core.
                    const TDecodeShare share(
                        DecodedBytes(QSize(plan.fInfo.fWidth, plan.fInfo.fHeight), plan.fInfo.fBitsPerPixel));
                    // The check's pixels are kept while the budget has room,
                    // so the first use of the page does not decode it again.
                    page.OfferDecoded(WithResolution(DecodeTiffPage(mTiff.Handle(), plan), plan.fInfo));
                }
                // Distinct indices need no lock.
                pages[size_t(mIndex)] = page;
            } catch (const std::runtime_error &e) {
                FailPage(mFileName, mTiff, mIndex, e);
            }
        },
        ProgressOnCaller(mProgress, count));
    // Pages are appended only after the parallel loop returns, in file order.
    for (const TPage &page : pages)
        mPages.Append(page);
}

// The existence check comes first for a plainer message. A TIFF yields only its first page,
// counted first so that a broken chain or too many pages still fails.
TPage LoadSingleImage(const QString &mFileName) {
    if (!QFile::exists(mFileName))
        FailLoad(mFileName, QStringLiteral("the file does not exist"));
    if (IsTiffContent(mFileName)) {
        TTiffFile tiff;
        CountTiffPages(mFileName, tiff);
        return ReadTiffPage(mFileName, tiff, 0);
    }
    return ReadQtImage(mFileName);
}

// PDF is chosen by name and TIFF by content. A stop (TParallelStopped) returns false with mPages
// untouched. Any other failure clears mPages and rethrows. Success replaces mPages and returns
// false only when no page was loaded.
bool LoadDocumentPages(const QString &mFileName, TPageList &mPages, const TLoadProgress &mProgress) {
    TPageList pages;
    try {
        if (IsPdfName(mFileName))
            AppendPdf(mFileName, pages, mProgress);
        else if (IsTiffContent(mFileName))
            LoadTiffPages(mFileName, pages, mProgress);
        else
            pages.Append(LoadSingleImage(mFileName));
    } catch (const TParallelStopped &) {
        return false;
    } catch (...) {
        mPages.Clear();
        throw;
    }
    mPages = pages;
    return !mPages.IsEmpty();
}

// Unlike LoadDocumentPages, TIFF here needs both a .tif/.tiff extension and TIFF content. Other
// TIFFs go through LoadSingleImage and give only their first page. Pages are appended after
// loading, so a failure adds nothing.
bool AppendDocumentPages(const QString &mFileName, TPageList &mPages, const TLoadProgress &mProgress) {
    const QString ext = ExtractFileExt(mFileName);
    TPageList pages;
    try {
        if (IsPdfName(mFileName))
            AppendPdf(mFileName, pages, mProgress);
        else if ((SameText(ext, QStringLiteral(".tif")) || SameText(ext, QStringLiteral(".tiff"))) &&
                 IsTiffContent(mFileName))
            LoadTiffPages(mFileName, pages, mProgress);
        else
            pages.Append(LoadSingleImage(mFileName));
    } catch (const TParallelStopped &) {
        return false;
    }
    for (const TPage &page : pages.Pages())
        mPages.Append(page);
    return !pages.IsEmpty();
}

QList<TPageInfo> ReadDocumentInfo(const QString &mFileName) {
    QList<TPageInfo> infos;
    // Each TIFF page is fully decoded through ReadTiffPage, then dropped once its facts are kept.
    // fPdfOrigin is left at its default on this path.
    if (!IsPdfName(mFileName) && IsTiffContent(mFileName)) {
        // One page at a time: a long document never sits in memory whole.
        TTiffFile tiff;
        const int count = CountTiffPages(mFileName, tiff);
        for (int i = 0; i < count; ++i) {
            const TPage page = ReadTiffPage(mFileName, tiff, i);
            infos << TPageInfo{page.Width(), page.Height(), page.fDpiX, page.fDpiY, page.BitsPerPixel()};
        }
        return infos;
    }
    TPageList pages;
    // A stop makes LoadDocumentPages return false with the list empty, so the result is then an
    // empty list.
    LoadDocumentPages(mFileName, pages);
    for (const TPage &page : pages.Pages())
        infos << TPageInfo{page.Width(), page.Height(), page.fDpiX, page.fDpiY, page.BitsPerPixel(), page.fPdfOrigin};
    return infos;
}
