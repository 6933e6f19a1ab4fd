#include "imaging/PdfRasteriser.h"

#include "imaging/ImageCodecs.h"
#include "imaging/ImageLoader.h"
#include "imaging/ParallelFor.h"
#include "package/GetFileFromDirectory.h"
#include "util/AtomicFileWriter.h"
#include "util/FileUtils.h"
#include "util/InkvaleError.h"
#include "util/StringUtils.h"

#include <QDateTime>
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

// Quality of the page files: high enough that small print stays crisp.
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

// The resolution of the colour check: a page's colour shows at this
// resolution too, since anti-aliasing tints every pixel a coloured line, glyph
// or picture touches; rendering it costs a small part of the full page.
constexpr double cColourCheckDpi = 50;

// True when a 24-bit rendering holds a pixel that is not grey.
bool HasColour(const poppler::image &mImage) {
    const char *data = mImage.const_data();
    const int width = mImage.width(), height = mImage.height(), stride = mImage.bytes_per_row();
    for (int y = 0; y < height; ++y) {
        const auto *row = reinterpret_cast<const uchar *>(data + qsizetype(y) * stride);
        for (int x = 0; x < width; ++x, row += 3)
            if (row[0] != row[1] || row[1] != row[2])
                return true;
    }
    return false;
}

// Renders one page on white at `mDpi`: in 8-bit grey when a quick rendering
// at low resolution shows no colour (a third of the work and memory of colour,
// and the page file stays one channel), in 24-bit RGB otherwise. The image is
// valid only while `mRendered` lives.
QImage RenderPage(TRenderState &mState, const poppler::page &mPage, int mDpi, poppler::image &mRendered) {
    poppler::page_renderer &renderer = mState.fRenderer;
    renderer.set_image_format(poppler::image::format_rgb24);
    const double checkDpi = std::min<double>(cColourCheckDpi, mDpi);
    const poppler::image check = renderer.render_page(&mPage, checkDpi, checkDpi);
    if (!check.is_valid())
        return QImage();
    const bool grey = !HasColour(check);
    renderer.set_image_format(grey ? poppler::image::format_gray8 : poppler::image::format_rgb24);
    mRendered = renderer.render_page(&mPage, mDpi, mDpi);
    if (!mRendered.is_valid())
        return QImage();
    return QImage(reinterpret_cast<const uchar *>(mRendered.const_data()), mRendered.width(), mRendered.height(),
                  mRendered.bytes_per_row(), grey ? QImage::Format_Grayscale8 : QImage::Format_RGB888);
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

bool SetModificationTime(const QString &mFileName, qint64 mSecondsSinceEpoch) {
    timespec times[2];
    times[0].tv_sec = times[1].tv_sec = time_t(mSecondsSinceEpoch);
    times[0].tv_nsec = times[1].tv_nsec = 0;
    return utimensat(AT_FDCWD, QFile::encodeName(mFileName).constData(), times, 0) == 0;
}

// Scratch folders are "inkvale-temp-<pid>-<PDF name>": the "inkvale-temp-"
// prefix lets the TEMP rule of folder deletion remove them even where the
// temporary folder's path says nothing of TEMP, and the process id tells a
// later run that the folder's owner was killed before it could remove it.
const QString kScratchPrefix = QStringLiteral("inkvale-temp-");

} // namespace

void RemoveStaleScratchFolders() {
    const QString temp = GetTempFolder();
    const QByteArray native = QFile::encodeName(temp);
    DIR *dir = opendir(native.constData());
    if (!dir)
        return;
    const uid_t self = geteuid();
    QStringList stale;
    while (dirent *entry = readdir(dir)) {
        const QString name = QFile::decodeName(entry->d_name);
        if (!name.startsWith(kScratchPrefix))
            continue;
        const QString rest = name.mid(kScratchPrefix.size());
        const qsizetype dash = rest.indexOf(u'-');
        bool ok = false;
        const long pid = dash > 0 ? rest.left(dash).toLong(&ok) : 0;
        if (!ok || pid <= 0 || pid == long(getpid()))
            continue;
        struct stat st {};
        if (fstatat(dirfd(dir), entry->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISDIR(st.st_mode) ||
            st.st_uid != self)
            continue;
        if (kill(pid_t(pid), 0) != 0 && errno == ESRCH)
            stale << temp + name;
    }
    closedir(dir);
    for (const QString &folder : stale)
        DeleteFolder(folder, true);
}

namespace {

// Makes the scratch folder for the page files: below the temporary folder,
// named after the PDF (a random number added when that name is taken), owner
// only.
QString MakeScratchFolder(const QString &mPdfFile) {
    static std::once_flag once;
    std::call_once(once, RemoveStaleScratchFolders);
    const QString name = kScratchPrefix + QString::number(getpid()) + u'-' + ExtractFileName(mPdfFile);
    for (int attempt = 0; attempt < 20; ++attempt) {
        const QString candidate = UniqueFolderName(GetTempFolder(), name);
        if (mkdir(QFile::encodeName(candidate).constData(), 0700) == 0)
            return IncludeTrailingPathDelimiter(candidate);
        if (errno != EEXIST)
            break; // e.g. a name too long for the file system
    }
    return CreateTempFolder(GetTempFolder(), kScratchPrefix + QString::number(getpid()) + u'-');
}

// Renders the pages into their files; `mWritten`, when given, receives each
// page file's bytes as written (index = page number - 1).
int RasterisePages(const QString &mPdfFile, const QString &mOutputFolder, int mDpi, std::vector<QByteArray> *mWritten,
                   QString *mReason = nullptr, const TLoadProgress &mProgress = {}) {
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
    if (count > MaxDocumentPages())
        throw EInkvale(QStringLiteral("Cannot load \"%1\": it has %2 pages, more than the %3 a document may have")
                           .arg(mPdfFile)
                           .arg(count)
                           .arg(MaxDocumentPages()));
    const QString folder = IncludeTrailingPathDelimiter(mOutputFolder);
    // Even, so that a two-second time stamp resolution keeps every page apart.
    const qint64 baseTime = QDateTime::currentSecsSinceEpoch() / 2 * 2;
    std::mutex takeLock;
    if (mWritten)
        mWritten->assign(size_t(count), QByteArray());
    try {
        ParallelForWithState<std::unique_ptr<TRenderState>>(
            count,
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
                state->fRenderer.set_render_hint(poppler::page_renderer::antialiasing, true);
                state->fRenderer.set_render_hint(poppler::page_renderer::text_antialiasing, true);
                return state;
            },
            [&](std::unique_ptr<TRenderState> &mState, int mIndex) {
                const std::unique_ptr<poppler::page> page(mState->fDocument->create_page(mIndex));
                if (!page)
                    throw std::runtime_error("Page " + std::to_string(mIndex + 1) + " is missing.");
                const poppler::rectf box = page->page_rect();
                const QSizeF points(box.width(), box.height());
                const int dpi = PageDpi(points, mDpi);
                // Below one dot per inch a page would be an empty speck: the
                // page is too large to show, whatever its content.
                if (dpi < 1)
                    throw EInkvale(
                        QStringLiteral("Cannot load \"%1\": page %2 is %3 x %4 inches, too large to be shown")
                            .arg(mPdfFile)
                            .arg(mIndex + 1)
                            .arg(qint64(std::round(std::min(points.width() / 72, 1e15))))
                            .arg(qint64(std::round(std::min(points.height() / 72, 1e15)))));
                poppler::image rendered;
                const QImage raster = RenderPage(*mState, *page, dpi, rendered);
                if (raster.isNull())
                    throw std::runtime_error("Page " + std::to_string(mIndex + 1) + " cannot be drawn.");
                const bool grey = raster.format() == QImage::Format_Grayscale8;
                const QByteArray jpeg = EncodeJpeg(raster, grey ? rkGray : rkRgb, cPageFileQuality, dpi, dpi, true);
                const QString fileName = folder + QStringLiteral("Page_%1.jpg").arg(mIndex + 1);
                const QString failed = WriteScratchFile(fileName, jpeg);
                if (!failed.isEmpty())
                    throw std::runtime_error("A page file cannot be written: " + failed.toStdString() + ".");
                if (!SetModificationTime(fileName, baseTime + 2 * qint64(mIndex + 1)))
                    throw std::runtime_error("A page file's time cannot be set.");
                if (mWritten)
                    (*mWritten)[size_t(mIndex)] = jpeg;
            },
            ProgressOnCaller(mProgress, count));
    } catch (const EInkvale &) {
        throw;
    } catch (const std::exception &e) {
        if (mReason)
            *mReason = QString::fromStdString(e.what());
        return 0;
    }
    return count;
}

} // namespace

namespace {
std::atomic<int> gRenderDpi{cPdfRenderDpi};
}

int PdfRenderDpi() {
    return gRenderDpi;
}

void SetPdfRenderDpi(int mDpi) {
    gRenderDpi = mDpi > 0 ? mDpi : cPdfRenderDpi;
}

int RasterisePdfPages(const QString &mPdfFile, const QString &mOutputFolder, int mDpi) {
    return RasterisePages(mPdfFile, mOutputFolder, mDpi, nullptr);
}

bool LoadPdfPages(const QString &mFileName, TPageList &mPages, QString *mReason, const TLoadProgress &mProgress) {
    const QString folder = MakeScratchFolder(mFileName);
    if (folder.isEmpty()) {
        if (mReason)
            *mReason = QStringLiteral("No folder for its pages can be made in \"%1\".").arg(GetTempFolder());
        return false;
    }
    std::vector<QByteArray> written;
    int count = 0;
    try {
        count = RasterisePages(mFileName, folder, PdfRenderDpi(), &written, mReason, mProgress);
    } catch (...) {
        DeleteFolder(folder, true);
        throw;
    }
    bool ok = count > 0;
    if (ok) {
        // The dated listing orders by time stamp; the rasteriser's stamps grow
        // two seconds per page, so this is page order. A page file's bytes are
        // at hand from writing it (the folder is ours alone); anything else
        // listed there is read. Pages stay JPEG bytes until their pixels are needed.
        const QStringList names = GetFileNamesByDate(folder + QStringLiteral("*.jpg"));
        static const QRegularExpression pageFileName(QStringLiteral("^Page_([1-9][0-9]*)\\.jpg$"));
        TPageList pages;
        for (const QString &name : names) {
            QByteArray data;
            const QRegularExpressionMatch match = pageFileName.match(name);
            const int number = match.hasMatch() ? match.captured(1).toInt() : 0;
            if (number >= 1 && number <= count)
                data = written[size_t(number - 1)];
            else if (!ReadWholeFile(folder + name, data))
                data.clear();
            TPage page;
            if (!TPage::FromJpeg(data, page)) {
                if (mReason)
                    *mReason = QStringLiteral("A page file cannot be read back.");
                ok = false;
                break;
            }
            pages.Append(page);
        }
        if (ok)
            for (const TPage &page : pages.Pages())
                mPages.Append(page);
    }
    DeleteFolder(folder, true);
    return ok;
}
