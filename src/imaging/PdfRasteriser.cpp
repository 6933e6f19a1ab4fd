#include "imaging/PdfRasteriser.h"
#include "imaging/PdfModule.h"

#include "imaging/ImageCodecs.h"
#include "imaging/ImageLoader.h"
#include "imaging/LosslessPage.h"
#include "imaging/ParallelFor.h"
#include "imaging/PdfScanPages.h"
#include "package/GetFileFromDirectory.h"
#include "util/FileUtils.h"
#include "util/RunFolders.h"
#include "util/InkvaleError.h"

#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <poppler-document.h>
#include <poppler-global.h>
#include <poppler-page-renderer.h>
#include <poppler-page.h>

#include <dirent.h>
#include <malloc.h>
#include <csignal>
#include <cstring>
#include <sys/mman.h>
#include <unistd.h>
#include <sys/stat.h>
#include <fcntl.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cmath>
#include <mutex>

namespace {

// Quality of pages kept as JPEG: high enough that small print stays crisp.
constexpr int cPageFileQuality = 75;

// Once per process: the heap made ready for page buffers (each rendered page
// is tens of megabytes, allocated and freed per page on every worker).
// - glibc would hand each buffer back to the kernel and fault it in again for
//   the next page: big blocks stay in the heap instead.
// - One heap for all threads, of which the next 192 MB are backed by huge
//   pages where the system allows them (transparent huge pages "madvise"):
//   a 2 MB page costs one fault where 4 KB pages cost 512, which takes about
//   a sixth off loading a PDF. Only address space is reserved here.
// Poppler's complaints about a damaged file are not for the user's terminal:
// the caller reports failure.
void PreparePoppler() {
    static std::once_flag once;
    std::call_once(once, [] {
        mallopt(M_MMAP_THRESHOLD, 256 << 20);
        mallopt(M_TRIM_THRESHOLD, 512 << 20);
        mallopt(M_ARENA_MAX, 1);
        constexpr size_t cReserve = 192u << 20, cHugePage = 2u << 20;
        void *block = malloc(cReserve);
        // Only when the block came from the program break, as it does in glibc
        // below the mmap threshold (not under a sanitiser's allocator).
        const quintptr start = (quintptr(block) + cHugePage - 1) & ~quintptr(cHugePage - 1);
        const quintptr end = quintptr(sbrk(0)) & ~quintptr(cHugePage - 1);
        if (block && quintptr(block) < end && end - quintptr(block) <= 2 * cReserve && end > start)
            madvise(reinterpret_cast<void *>(start), end - start, MADV_HUGEPAGE);
        free(block);
        poppler::set_debug_error_function([](const std::string &, void *) {}, nullptr);
    });
}

std::unique_ptr<poppler::document> OpenPdf(const QString &mPdfFile, QString *mReason = nullptr) {
    std::unique_ptr<poppler::document> document(
        poppler::document::load_from_file(QFile::encodeName(mPdfFile).toStdString()));
    if (mReason && !document)
        *mReason = !QFileInfo::exists(mPdfFile)        ? QStringLiteral("The file does not exist.")
                   : !QFileInfo(mPdfFile).isReadable() ? QStringLiteral("The file cannot be read.")
                                                       : QStringLiteral("It is not a PDF, or it is damaged.");
    else if (mReason && document->is_locked())
        *mReason = QStringLiteral("It is locked by a password.");
    if (!document || document->is_locked())
        return nullptr;
    return document;
}

// What each worker keeps between pages: its own document (Poppler documents
// are not shared between threads) and renderer.
struct TRenderState {
    std::unique_ptr<poppler::document> fDocument;
    poppler::page_renderer fRenderer;
};

// The resolution of the content check: colour and grey show at this
// resolution too, and rendering it costs a small part of the full page.
constexpr double cContentCheckDpi = 50;

// What a page's content needs to be kept without loss of what shows.
enum TPageContent { pcBlackAndWhite, pcGrey, pcColour };

// The content of a 24-bit rendering made without smoothing: unsmoothed, black
// text and lines give only black and white pixels, so anything grey (a photo,
// a grey fill) or coloured shows already at the check's resolution.
TPageContent ContentOf(const poppler::image &mImage) {
    const char *data = mImage.const_data();
    const int width = mImage.width(), height = mImage.height(), stride = mImage.bytes_per_row();
    TPageContent content = pcBlackAndWhite;
    for (int y = 0; y < height; ++y) {
        const auto *row = reinterpret_cast<const uchar *>(data + qsizetype(y) * stride);
        for (int x = 0; x < width; ++x, row += 3) {
            if (row[0] != row[1] || row[1] != row[2])
                return pcColour;
            if (row[0] != 0 && row[0] != 255)
                content = pcGrey;
        }
    }
    return content;
}

// A page whose content is black and white, rendered straight into one bit per
// pixel (Format_Mono, bit 1 = black): the same pixels as an unsmoothed grey
// rendering would give, at a sixth of its time and an eighth of its memory.
// Null when the renderer does not give what was asked for.
QImage RenderBlackAndWhite(poppler::page_renderer &mRenderer, const poppler::page &mPage, int mDpi) {
    // The renderer's page size in pixels: the crop box, turned with the page.
    const poppler::rectf box = mPage.page_rect();
    const bool turned =
        mPage.orientation() == poppler::page::landscape || mPage.orientation() == poppler::page::seascape;
    const double width = (turned ? box.height() : box.width()) * mDpi / 72.0;
    const double height = (turned ? box.width() : box.height()) * mDpi / 72.0;
    if (!(width >= 1 && height >= 1 && width < 65536 && height < 65536))
        return QImage();
    const int w = int(width + 0.5), h = int(height + 0.5);
    // Rows of bits are padded to four bytes in the renderer but handed over
    // as if they were not: asking for whole 32-pixel words makes the two agree.
    const int padded = (w + 31) / 32 * 32;
    mRenderer.set_image_format(poppler::image::format_mono);
    const poppler::image bits = mRenderer.render_page(&mPage, mDpi, mDpi, 0, 0, padded, h);
    if (!bits.is_valid() || bits.width() != padded || bits.height() != h || bits.bytes_per_row() != padded / 8)
        return QImage();
    QImage mono(w, h, QImage::Format_Mono);
    if (mono.isNull())
        return mono;
    mono.setColorTable({qRgb(255, 255, 255), qRgb(0, 0, 0)});
    const int bytes = (w + 7) / 8;
    // The renderer's bit 1 is white; bits past the page's edge stay white.
    const uchar lastMask = uchar(0xFF << ((8 - w % 8) % 8));
    for (int y = 0; y < h; ++y) {
        const auto *src = reinterpret_cast<const uchar *>(bits.const_data() + qsizetype(y) * bits.bytes_per_row());
        uchar *dst = mono.scanLine(y);
        int x = 0;
        for (; x + 8 <= bytes; x += 8) {
            quint64 word;
            memcpy(&word, src + x, 8);
            word = ~word;
            memcpy(dst + x, &word, 8);
        }
        for (; x < bytes; ++x)
            dst[x] = uchar(~src[x]);
        dst[bytes - 1] &= lastMask;
    }
    return mono;
}

void SetAntialiasing(poppler::page_renderer &mRenderer, bool mOn) {
    mRenderer.set_render_hint(poppler::page_renderer::antialiasing, mOn);
    mRenderer.set_render_hint(poppler::page_renderer::text_antialiasing, mOn);
}

// Renders one page on white at `mDpi`, after a quick rendering at low
// resolution has shown what the page holds:
//  - black and white only (text and lines in black, 1-bit pictures): without
//    smoothing, straight into one bit per pixel, as Format_Mono. Such a page is
//    kept losslessly, so a 1-bit output of it has no grey edges and no JPEG
//    ringing to turn into specks;
//  - grey: in 8-bit grey, smoothed (a third of the work and memory of colour,
//    and the page file stays one channel);
//  - colour: in 24-bit RGB, smoothed.
// The image is valid only while `mRendered` lives.
QImage RenderPage(TRenderState &mState, const poppler::page &mPage, int mDpi, poppler::image &mRendered) {
    poppler::page_renderer &renderer = mState.fRenderer;
    SetAntialiasing(renderer, false);
    renderer.set_image_format(poppler::image::format_rgb24);
    const double checkDpi = std::min<double>(cContentCheckDpi, mDpi);
    const poppler::image check = renderer.render_page(&mPage, checkDpi, checkDpi);
    if (!check.is_valid())
        return QImage();
    const TPageContent content = ContentOf(check);
    if (content == pcBlackAndWhite) {
        QImage mono = RenderBlackAndWhite(renderer, mPage, mDpi);
        if (!mono.isNull())
            return mono;
    }
    SetAntialiasing(renderer, true);
    const bool colour = content == pcColour;
    renderer.set_image_format(colour ? poppler::image::format_rgb24 : poppler::image::format_gray8);
    mRendered = renderer.render_page(&mPage, mDpi, mDpi);
    if (!mRendered.is_valid())
        return QImage();
    return QImage(reinterpret_cast<const uchar *>(mRendered.const_data()), mRendered.width(), mRendered.height(),
                  mRendered.bytes_per_row(), colour ? QImage::Format_RGB888 : QImage::Format_Grayscale8);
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
    return std::isfinite(dpi) ? int(dpi) : 0;
}

// Renders the pages `mIndexes` (0-based; all pages when empty) on all cores
// and hands each rendering to `mTake(index, raster, dpi)` on the worker that
// made it (the raster is valid during the call only). Returns the PDF's page
// count; 0, with `mReason` set, when it cannot be opened, holds no page, or a
// page fails. Raises EInkvale naming the file when it has more pages than
// MaxDocumentPages, or a page too large to render even at one dot per inch
// (a page larger than fits at `mDpi` is rendered at the resolution that
// fits), and TParallelStopped when `mProgress` stops it.
using TTakeRendering = std::function<void(int mIndex, const QImage &mRaster, int mDpi)>;
/// Pages rendered of pages to render, on the calling thread; false stops.
using TRenderProgress = std::function<bool(int mRendered, int mToRender)>;
int RenderPdfPages(const QString &mPdfFile, std::vector<int> mIndexes, int mDpi, const TTakeRendering &mTake,
                   QString *mReason, const TRenderProgress &mProgress) {
    PreparePoppler();
    std::unique_ptr<poppler::document> first = OpenPdf(mPdfFile, mReason);
    if (!first)
        return 0;
    const int count = first->pages();
    if (count <= 0) {
        if (mReason)
            *mReason = QStringLiteral("It has no pages.");
        return 0;
    }
    CheckDocumentPageCount(mPdfFile, count);
    if (mIndexes.empty())
        for (int i = 0; i < count; ++i)
            mIndexes.push_back(i);
    std::mutex takeLock;
    try {
        ParallelForWithState<std::unique_ptr<TRenderState>>(
            int(mIndexes.size()),
            [&] {
                // The first worker takes the document already open, the others open their own.
                auto state = std::make_unique<TRenderState>();
                {
                    std::lock_guard<std::mutex> guard(takeLock);
                    state->fDocument = std::move(first);
                }
                if (!state->fDocument)
                    state->fDocument = OpenPdf(mPdfFile);
                if (!state->fDocument)
                    throw std::runtime_error("It cannot be opened a second time.");
                return state;
            },
            [&](std::unique_ptr<TRenderState> &mState, int mItem) {
                const int index = mIndexes[size_t(mItem)];
                const std::unique_ptr<poppler::page> page(index < count ? mState->fDocument->create_page(index)
                                                                        : nullptr);
                if (!page)
                    throw std::runtime_error("Page " + std::to_string(index + 1) + " is missing.");
                const poppler::rectf box = page->page_rect();
                const QSizeF points(box.width(), box.height());
                const int dpi = PageDpi(points, mDpi);
                // Below one dot per inch a page would be an empty speck: the
                // page is too large to show, whatever its content.
                if (dpi < 1)
                    throw EInkvale(
                        QStringLiteral("Cannot load \"%1\": page %2 is %3 x %4 inches, too large to be shown")
                            .arg(mPdfFile)
                            .arg(index + 1)
                            .arg(qint64(std::round(std::min(points.width() / 72, 1e15))))
                            .arg(qint64(std::round(std::min(points.height() / 72, 1e15)))));
                poppler::image rendered;
                const QImage raster = RenderPage(*mState, *page, dpi, rendered);
                if (raster.isNull())
                    throw std::runtime_error("Page " + std::to_string(index + 1) + " cannot be drawn.");
                mTake(index, raster, dpi);
            },
            ProgressOnCaller(mProgress, int(mIndexes.size())));
    } catch (const EInkvale &) {
        throw;
    } catch (const std::exception &e) {
        if (mReason)
            *mReason = QString::fromStdString(e.what());
        return 0;
    }
    return count;
}

// What a rendering is kept as: black and white deflated (lossless, about the
// size of its Group 4 bytes for half the time to make), the rest as JPEG.
TPage RenderedPage(const QImage &mRaster, int mDpi) {
    TPage page;
    if (mRaster.format() == QImage::Format_Mono) {
        QImage bits = mRaster;
        bits.setDotsPerMeterX(qRound(mDpi / 0.0254));
        bits.setDotsPerMeterY(qRound(mDpi / 0.0254));
        std::shared_ptr<const TPageSource> source = LosslessPageSource(bits, nullptr);
        if (!source)
            throw std::runtime_error("A page cannot be kept.");
        page = TPage::FromSource(std::move(source), bits.size(), 1, mDpi, mDpi);
    } else {
        const bool grey = mRaster.format() == QImage::Format_Grayscale8;
        if (!TPage::FromJpeg(EncodeJpeg(mRaster, grey ? rkGray : rkRgb, cPageFileQuality, mDpi, mDpi, true), page))
            throw std::runtime_error("A page cannot be kept.");
    }
    page.fPdfOrigin = poRendered;
    return page;
}

} // namespace

bool pdfmodule::LoadPdfPages(const QString &mFileName, TPageList &mPages, QString *mReason,
                             const TLoadProgress &mProgress) {
    // Scans are taken from their images; the rest is rendered.
    TScannedPdf scanned = TakeScannedPdfPages(mFileName, mProgress);
    if (!scanned.fRefusal.isEmpty()) {
        if (mReason)
            *mReason = scanned.fRefusal;
        return false;
    }
    std::vector<TPage> &pages = scanned.fPages;
    std::mutex keepLock;
    // Renders the pages `mIndexes` (all when empty) into `pages`; after
    // `mDone` pages already done. The PDF's page count, 0 on failure.
    auto render = [&](const std::vector<int> &mIndexes, int mDone) {
        return RenderPdfPages(
            mFileName, mIndexes, PdfRenderDpi(),
            [&](int mIndex, const QImage &mRaster, int mDpi) {
                TPage page = RenderedPage(mRaster, mDpi);
                std::lock_guard<std::mutex> guard(keepLock);
                if (pages.size() <= size_t(mIndex))
                    pages.resize(size_t(mIndex) + 1);
                pages[size_t(mIndex)] = page;
            },
            mReason,
            mProgress ? TRenderProgress([&](int mRendered, int mToRender) {
                return mProgress(mDone + mRendered, mDone + mToRender);
            })
                      : TRenderProgress());
    };
    std::vector<int> toRender;
    for (int i = 0; i < scanned.fPageCount; ++i)
        if (pages[size_t(i)].IsNull())
            toRender.push_back(i);
    if (scanned.fPageCount == 0 || !toRender.empty()) {
        const int count = render(toRender, scanned.fPageCount - int(toRender.size()));
        if (count <= 0)
            return false;
        if (count != scanned.fPageCount) {
            // The two readers disagree on the pages of a damaged file: the
            // renderer's reading is the one shown, so every page is rendered.
            pages.assign(size_t(count), TPage());
            if (render({}, 0) != count)
                return false;
        }
    }
    if (std::any_of(pages.begin(), pages.end(), [](const TPage &mPage) { return mPage.IsNull(); })) {
        if (mReason)
            *mReason = QStringLiteral("A page cannot be read.");
        return false;
    }
    for (const TPage &page : pages)
        mPages.Append(page);
    return true;
}
