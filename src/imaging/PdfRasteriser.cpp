#include "imaging/PdfRasteriser.h"

#include "imaging/ImageCodecs.h"
#include "imaging/ImageLoader.h"
#include "imaging/ParallelFor.h"
#include "package/GetFileFromDirectory.h"
#include "util/FileUtils.h"
#include "util/StringUtils.h"

#include <QDateTime>
#include <QFile>

#include <poppler-qt6.h>

#include <malloc.h>
#include <sys/stat.h>
#include <fcntl.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <mutex>

namespace {

// Quality of the page files: high enough that small print stays crisp.
constexpr int cPageFileQuality = 75;

// Once per process. glibc would hand each page buffer (about 33 MB at
// 300 DPI) back to the kernel and fault it in again for the next page: keeping
// big blocks in the heap halves the rendering time. Poppler's complaints about
// a damaged file are not for the user's terminal: the caller reports failure.
void PreparePoppler() {
    static std::once_flag once;
    std::call_once(once, [] {
        mallopt(M_MMAP_THRESHOLD, 256 << 20);
        mallopt(M_TRIM_THRESHOLD, 512 << 20);
        Poppler::setDebugErrorFunction([](const QString &, const QVariant &) {}, QVariant());
    });
}

std::unique_ptr<Poppler::Document> OpenPdf(const QString &mPdfFile) {
    std::unique_ptr<Poppler::Document> document = Poppler::Document::load(mPdfFile);
    if (!document || document->isLocked())
        return nullptr;
    document->setRenderHint(Poppler::Document::Antialiasing, true);
    document->setRenderHint(Poppler::Document::TextAntialiasing, true);
    return document;
}

// Page images in premultiplied ARGB (or opaque RGB32) put on white paper.
// A page whose every pixel is grey is stored as a one-channel JPEG: a third
// of the work to write and read, a quarter of the memory once loaded. Returns
// the grey page, or a null image as soon as a pixel has colour.
#if defined(__GNUC__) && !defined(__clang__)
#define INKVALE_VECTORISE __attribute__((optimize("tree-vectorize"))) // gcc -O2 leaves these loops scalar
#else
#define INKVALE_VECTORISE
#endif

INKVALE_VECTORISE QImage GreyOnWhiteIfGrey(const QImage &mImage) {
    const int width = mImage.width(), height = mImage.height();
    QImage grey(width, height, QImage::Format_Grayscale8);
    if (grey.isNull())
        return grey;
    for (int y = 0; y < height; ++y) {
        // Two simple passes per row (both vectorise) beat one with an early exit.
        const quint32 *src = reinterpret_cast<const quint32 *>(mImage.constScanLine(y));
        quint32 colour = 0;
        for (int x = 0; x < width; ++x) {
            const quint32 p = src[x];
            colour |= ((p >> 16) ^ p) & 0xff;
            colour |= ((p >> 8) ^ p) & 0xff;
        }
        if (colour)
            return QImage();
        uchar *dst = grey.scanLine(y);
        for (int x = 0; x < width; ++x)
            dst[x] = uchar((src[x] & 0xff) + 255 - (src[x] >> 24));
    }
    return grey;
}

QImage RgbOnWhite(const QImage &mImage) {
    const int width = mImage.width(), height = mImage.height();
    QImage rgb(width, height, QImage::Format_RGB888);
    if (rgb.isNull())
        return rgb;
    for (int y = 0; y < height; ++y) {
        const quint32 *src = reinterpret_cast<const quint32 *>(mImage.constScanLine(y));
        uchar *dst = rgb.scanLine(y);
        for (int x = 0; x < width; ++x, dst += 3) {
            const quint32 p = src[x], white = 255 - (p >> 24);
            dst[0] = uchar(((p >> 16) & 0xff) + white);
            dst[1] = uchar(((p >> 8) & 0xff) + white);
            dst[2] = uchar((p & 0xff) + white);
        }
    }
    return rgb;
}

// The resolution a page is rendered at: `mDpi`, unless the page is so large
// (a poster, or a damaged size) that its image would pass half a gigabyte or the
// JPEG side limit; then as much as fits. The page file states what was used.
int PageDpi(const QSizeF &mPoints, int mDpi) {
    constexpr double cMaxPixels = 1 << 27, cMaxSide = 65000;
    const double w = std::max(1.0, mPoints.width() / 72.0), h = std::max(1.0, mPoints.height() / 72.0);
    double dpi = mDpi;
    dpi = std::min(dpi, std::sqrt(cMaxPixels / (w * h)));
    dpi = std::min({dpi, cMaxSide / w, cMaxSide / h});
    return std::max(1, int(dpi));
}

bool SetModificationTime(const QString &mFileName, qint64 mSecondsSinceEpoch) {
    timespec times[2];
    times[0].tv_sec = times[1].tv_sec = time_t(mSecondsSinceEpoch);
    times[0].tv_nsec = times[1].tv_nsec = 0;
    return utimensat(AT_FDCWD, QFile::encodeName(mFileName).constData(), times, 0) == 0;
}

// Makes the scratch folder for the page files: below the temporary folder,
// named after the PDF (a random number added when that name is taken), owner
// only. The "inkvale-temp-" prefix lets the TEMP rule of folder deletion
// remove it even where the temporary folder's path says nothing of TEMP.
QString MakeScratchFolder(const QString &mPdfFile) {
    const QString name = QStringLiteral("inkvale-temp-") + ExtractFileName(mPdfFile);
    for (int attempt = 0; attempt < 20; ++attempt) {
        const QString candidate = UniqueFolderName(GetTempFolder(), name);
        if (mkdir(QFile::encodeName(candidate).constData(), 0700) == 0)
            return IncludeTrailingPathDelimiter(candidate);
        if (errno != EEXIST)
            break; // e.g. a name too long for the file system
    }
    return CreateTempFolder(GetTempFolder(), QStringLiteral("inkvale-temp-"));
}

} // namespace

int RasterisePdfPages(const QString &mPdfFile, const QString &mOutputFolder, int mDpi) {
    PreparePoppler();
    std::unique_ptr<Poppler::Document> first = OpenPdf(mPdfFile);
    if (!first)
        return 0;
    const int count = first->numPages();
    if (count <= 0)
        return 0;
    const QString folder = IncludeTrailingPathDelimiter(mOutputFolder);
    // Even, so that a two-second time stamp resolution keeps every page apart.
    const qint64 baseTime = QDateTime::currentSecsSinceEpoch() / 2 * 2;
    std::mutex takeLock;
    try {
        ParallelForWithState<std::unique_ptr<Poppler::Document>>(
            count,
            [&] {
                // Poppler documents are not shared between threads: the first
                // worker takes the one already open, the others open their own.
                {
                    std::lock_guard<std::mutex> guard(takeLock);
                    if (first)
                        return std::move(first);
                }
                std::unique_ptr<Poppler::Document> own = OpenPdf(mPdfFile);
                if (!own)
                    throw std::runtime_error("cannot open the PDF");
                return own;
            },
            [&](std::unique_ptr<Poppler::Document> &mDocument, int mIndex) {
                const std::unique_ptr<Poppler::Page> page = mDocument->page(mIndex);
                if (!page)
                    throw std::runtime_error("missing page");
                const int dpi = PageDpi(page->pageSizeF(), mDpi);
                QImage image = page->renderToImage(dpi, dpi);
                if (image.isNull())
                    throw std::runtime_error("page does not render");
                // RGB32 (alpha bits all set) and premultiplied ARGB read alike below.
                if (image.format() != QImage::Format_RGB32 && image.format() != QImage::Format_ARGB32_Premultiplied)
                    image = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
                QImage raster = GreyOnWhiteIfGrey(image);
                const bool grey = !raster.isNull();
                if (!grey)
                    raster = RgbOnWhite(image);
                image = QImage();
                if (raster.isNull())
                    throw std::runtime_error("not enough memory for the page");
                const QByteArray jpeg =
                    EncodeJpeg(raster, grey ? rkGray : rkRgb, cPageFileQuality, dpi, dpi, true);
                // Poppler marks its images 96 DPI; the file states the resolution rendered at.
                const QString fileName = folder + QStringLiteral("Page_%1.jpg").arg(mIndex + 1);
                QFile file(fileName);
                if (!file.open(QIODevice::WriteOnly) || file.write(jpeg) != jpeg.size() || !file.flush())
                    throw std::runtime_error("page file cannot be written");
                file.close();
                if (!SetModificationTime(fileName, baseTime + 2 * qint64(mIndex + 1)))
                    throw std::runtime_error("page file time cannot be set");
            });
    } catch (const std::exception &) {
        return 0;
    }
    return count;
}

bool LoadPdfPages(const QString &mFileName, TPageList &mPages) {
    const QString folder = MakeScratchFolder(mFileName);
    if (folder.isEmpty())
        return false;
    bool ok = RasterisePdfPages(mFileName, folder) > 0;
    if (ok) {
        // The dated listing orders by time stamp; the rasteriser's stamps grow
        // two seconds per page, so this is page order.
        const QStringList names = GetFileNamesByDate(folder + QStringLiteral("*.jpg"));
        std::vector<TPage> pages(static_cast<size_t>(names.size()));
        try {
            ParallelFor(int(names.size()), [&](int mIndex) {
                QByteArray data;
                QImage image;
                if (ReadWholeFile(folder + names[mIndex], data))
                    image = DecodeJpeg(data, true);
                if (image.isNull())
                    throw std::runtime_error("page file cannot be read");
                TPage &page = pages[size_t(mIndex)];
                page.fDpiX = UsableDpi(image.dotsPerMeterX() * 0.0254);
                page.fDpiY = UsableDpi(image.dotsPerMeterY() * 0.0254);
                page.fImage = image;
            });
            for (const TPage &page : pages)
                mPages.Append(page);
        } catch (const std::exception &) {
            ok = false;
        }
    }
    DeleteFolder(folder, true);
    return ok;
}
