#include "imaging/PageWriter.h"
#include "imaging/PdfModule.h"

#include "imaging/ImageCodecs.h"
#include "imaging/ImageLoader.h"
#include "imaging/PdfEvidence.h"
#include "imaging/TiffSupport.h"
#include "util/AtomicFileWriter.h"
#include "util/FileUtils.h"
#include "util/InkvaleError.h"
#include "util/StringUtils.h"

#include <QFile>
#include <QImageWriter>
#include <QBuffer>
#include <QSizeF>

#include <qpdf/Buffer.hh>
#include <qpdf/Pipeline.hh>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFPageObjectHelper.hh>
#include <qpdf/QPDFWriter.hh>

#include <sys/stat.h>

#include <algorithm>
#include <condition_variable>
#include <cstdio>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

namespace {

enum TOutputKind { okTiff, okPdf, okSingle };

// What every page of one save becomes.
struct TOutputPlan {
    TOutputKind fKind = okSingle;
    bool fBilevel = false; // pages are cut to 1 bit
    bool fJpeg = false;    // the compression is JPEG: 1-bit pages go grey
    int fDpi = 0;          // output resolution; 0 keeps each page's own
    int fQuality = 75;
    TTiffCompression fTiffCompression = ioTIFF_LZW;
    TPdfCompression fPdfCompression = ioPDF_JPEG;
    TPdfPaperSize fPaper = iepLetter;
    const TOutputEvidence *fEvidence = nullptr; // what the output carries besides its pages
};

struct TRasterPage {
    QImage fRaster;
    TRasterKind fKind = rkRgb;
    int fDpiX = 300;
    int fDpiY = 300;
};

[[noreturn]] void FailWrite(const QString &mFileName, const QString &mReason) {
    throw EInkvale(QStringLiteral("Cannot write \"%1\": %2").arg(mFileName, mReason));
}

QString LowerExt(const QString &mFileName) {
    return ExtractFileExt(mFileName).toLower();
}

bool IsTiffExt(const QString &mExt) {
    static const QStringList exts{".tif", ".tiff", ".fax", ".g3f", ".g3n"};
    return exts.contains(mExt);
}

// Multi-page formats this program has no writer for.
bool IsUnsupportedMultiPageExt(const QString &mExt) {
    static const QStringList exts{".gif", ".ps", ".eps", ".dcx", ".ico", ".dcm", ".dicom", ".dic", ".v2", ".avi"};
    return exts.contains(mExt);
}

// Every extension a document can be saved with, for the message that
// refuses another one.
QString SupportedExts() {
    QStringList exts{QStringLiteral(".pdf"), QStringLiteral(".tif"), QStringLiteral(".tiff")};
    for (const QByteArray &format : QImageWriter::supportedImageFormats()) {
        const QString ext = u'.' + QString::fromLatin1(format).toLower();
        if (!exts.contains(ext) && !IsUnsupportedMultiPageExt(ext))
            exts << ext;
    }
    return exts.join(QStringLiteral(", "));
}

[[noreturn]] void FailFormat(const QString &mExt) {
    if (mExt.isEmpty() || mExt == QStringLiteral("."))
        throw EInkvale(
            QStringLiteral("A document cannot be saved without an extension. Supported: %1.").arg(SupportedExts()));
    throw EInkvale(
        QStringLiteral("Saving a document as \"%1\" is not supported. Supported: %2.").arg(mExt, SupportedExts()));
}

// The size of a page in the output, in pixels (doubles: a hostile resolution
// must not overflow before it is refused).
QSizeF OutputSize(const TPage &mPage, const TOutputPlan &mPlan) {
    if (mPlan.fDpi <= 0)
        return QSizeF(mPage.Width(), mPage.Height());
    // Each axis from its own resolution: a 204 x 98 DPI fax page keeps its proportions.
    return QSizeF(std::max(1.0, std::round(double(mPage.Width()) * mPlan.fDpi / UsableDpi(mPage.fDpiX))),
                  std::max(1.0, std::round(double(mPage.Height()) * mPlan.fDpi / UsableDpi(mPage.fDpiY))));
}

// Refuses, before anything is written, a page the output would make larger
// than any page may be.
void CheckOutputSizes(const TPageList &mPages, const QString &mFileName, const TOutputPlan &mPlan) {
    for (int i = 0; i < mPages.Count(); ++i) {
        const QSizeF size = OutputSize(mPages.Page(i), mPlan);
        if (size.width() * size.height() > double(cMaxPagePixels))
            FailWrite(mFileName,
                      QStringLiteral("page %1 would be %2 x %3 pixels, more than the %4 pixels a page may have.")
                          .arg(i + 1)
                          .arg(qint64(size.width()))
                          .arg(qint64(size.height()))
                          .arg(cMaxPagePixels));
    }
}

// The decoded-page budget one page's preparation takes: its pixels and, when
// resampled, the output's.
qint64 PageShare(const TPage &mPage, const TOutputPlan &mPlan) {
    qint64 bytes = DecodedBytes(mPage.Size(), mPage.BitsPerPixel());
    if (mPlan.fDpi > 0)
        bytes += DecodedBytes(OutputSize(mPage, mPlan).toSize(), mPage.BitsPerPixel());
    return bytes;
}

// The resampled page in the pixel form of the output; `mIndex` names the page
// in an error.
TRasterPage PreparePage(const TPage &mPage, const TOutputPlan &mPlan, int mIndex) {
    TRasterPage result;
    QImage image = mPage.TransientImage();
    if (image.isNull())
        throw std::runtime_error(QStringLiteral("page %1 cannot be decoded (its data is damaged, or there is not "
                                                "enough memory for it).")
                                     .arg(mIndex + 1)
                                     .toStdString());
    const int srcX = UsableDpi(mPage.fDpiX), srcY = UsableDpi(mPage.fDpiY);
    if (mPlan.fDpi > 0) {
        const QSizeF size = OutputSize(mPage, mPlan);
        image = ResampleNearest(image, int(size.width()), int(size.height()));
        result.fDpiX = result.fDpiY = mPlan.fDpi;
    } else {
        result.fDpiX = srcX;
        result.fDpiY = srcY;
    }
    if (mPlan.fBilevel)
        result.fKind = rkBilevel;
    else if (image.depth() == 1)
        result.fKind = mPlan.fJpeg ? rkGray : rkBilevel;
    else if (IsGreyImage(image))
        result.fKind = rkGray;
    else
        result.fKind = rkRgb;
    if (mPlan.fKind == okSingle && !mPlan.fBilevel)
        // Qt's writers take every pixel form; transparent parts go on white
        // paper rather than the black a JPEG writer would give them.
        result.fRaster = image.hasAlphaChannel() ? ToRgb888(image) : image;
    else
        result.fRaster = ToRasterKind(image, result.fKind);
    result.fRaster.setDotsPerMeterX(qRound(result.fDpiX / 0.0254));
    result.fRaster.setDotsPerMeterY(qRound(result.fDpiY / 0.0254));
    return result;
}

// Streams qpdf's output into the file being written.
class TWriterPipeline : public Pipeline {
public:
    explicit TWriterPipeline(TAtomicFileWriter &mWriter) : Pipeline("inkvale-output", nullptr), fWriter(mWriter) {}
    void write(unsigned char const *mData, size_t mLength) override {
        fWriter.Write(reinterpret_cast<const char *>(mData), qint64(mLength));
    }
    void finish() override {}

private:
    TAtomicFileWriter &fWriter;
};

int WorkerCount() {
    return std::max(1, int(std::thread::hardware_concurrency()));
}

// The pages of one save as the writers take them: straight from the list, or
// each made by the caller's finisher just before it is encoded.
struct TPageFeed {
    const TPageList &fPages;
    const TPageFinisher *fFinish = nullptr;

    int Count() const { return fPages.Count(); }
    // Page `mIndex`, made on this thread: a finisher may use objects that
    // are not thread-safe.
    TPage Make(int mIndex) const { return fFinish ? (*fFinish)(mIndex) : fPages.Page(mIndex); }
};

// How many pages of a save are made and not yet done with at once: as many
// as the workers, so the next page is made while the one before is encoded
// and memory holds no more finished pages than a batch per worker did.
int PagesInFlight() {
    return WorkerCount();
}

// Runs `mWork(index, page)` on every page on worker threads while this thread
// makes the pages, in page order, and follows each finished page with
// `mDone(index)`, in page order too. At most `PagesInFlight()` pages are made
// and not yet done, so only a few finished or decoded pages are in memory at
// once, and slot `index % PagesInFlight()` is free for page `index`. The first
// failure, on this thread or a worker, makes no further page and is rethrown
// once every worker has stopped.
template <class TWork, class TDone>
void ForEachPagePipelined(const TPageFeed &mFeed, const TOutputPlan &mPlan, TWork &&mWork, TDone &&mDone) {
    const int count = mFeed.Count();
    if (count <= 0)
        return;
    const int window = PagesInFlight();
    std::mutex lock;
    std::condition_variable changed;
    std::deque<std::pair<int, TPage>> waiting; // made, not yet taken by a worker
    std::vector<char> finished(size_t(count), 0);
    bool closing = false;
    std::exception_ptr failure;
    auto fail = [&](std::exception_ptr mError) {
        {
            std::lock_guard<std::mutex> guard(lock);
            if (!failure)
                failure = std::move(mError);
        }
        changed.notify_all();
    };
    auto worker = [&] {
        for (;;) {
            std::pair<int, TPage> item;
            {
                std::unique_lock<std::mutex> guard(lock);
                changed.wait(guard, [&] { return failure || closing || !waiting.empty(); });
                if (failure || waiting.empty())
                    return;
                item = std::move(waiting.front());
                waiting.pop_front();
            }
            try {
                // Each decoding takes its share of the page budget, so huge pages wait for each other.
                const TDecodeShare share(PageShare(item.second, mPlan));
                mWork(item.first, item.second);
            } catch (...) {
                fail(std::current_exception());
                return;
            }
            item.second = TPage(); // the page's pixels go before the next is made
            {
                std::lock_guard<std::mutex> guard(lock);
                finished[size_t(item.first)] = 1;
            }
            changed.notify_all();
        }
    };
    std::vector<std::thread> pool;
    auto stopWorkers = [&] {
        {
            std::lock_guard<std::mutex> guard(lock);
            closing = true;
        }
        changed.notify_all();
        for (std::thread &thread : pool)
            thread.join();
    };
    try {
        for (int t = 0; t < std::min(WorkerCount(), count); ++t)
            pool.emplace_back(worker);
        for (int made = 0, done = 0; done < count;) {
            bool report = false;
            {
                std::unique_lock<std::mutex> guard(lock);
                changed.wait(guard, [&] {
                    return failure || (done < made && finished[size_t(done)]) || (made < count && made - done < window);
                });
                if (failure)
                    break;
                report = done < made && finished[size_t(done)];
            }
            if (report) {
                mDone(done++);
                continue;
            }
            TPage page = mFeed.Make(made);
            {
                std::lock_guard<std::mutex> guard(lock);
                waiting.emplace_back(made++, std::move(page));
            }
            changed.notify_one();
        }
    } catch (...) {
        fail(std::current_exception());
    }
    stopWorkers();
    if (failure)
        std::rethrow_exception(failure);
}

// ---- TIFF --------------------------------------------------------------------

struct TTiffCodec {
    uint16_t fCompression;
    uint32_t fGroup3Options;
};

TTiffCodec TiffCodecOf(TTiffCompression mCompression) {
    switch (mCompression) {
    case ioTIFF_UNCOMPRESSED:
        return {COMPRESSION_NONE, 0};
    case ioTIFF_CCITT1D:
        return {COMPRESSION_CCITTRLE, 0};
    case ioTIFF_G3FAX1D:
        return {COMPRESSION_CCITTFAX3, 0};
    case ioTIFF_G3FAX2D:
        return {COMPRESSION_CCITTFAX3, GROUP3OPT_2DENCODING};
    case ioTIFF_G4FAX:
        return {COMPRESSION_CCITTFAX4, 0};
    case ioTIFF_OLDJPEG:
    case ioTIFF_JPEG:
        return {COMPRESSION_JPEG, 0};
    case ioTIFF_PACKBITS:
        return {COMPRESSION_PACKBITS, 0};
    case ioTIFF_ZIP:
        return {COMPRESSION_ADOBE_DEFLATE, 0};
    case ioTIFF_DEFLATE:
        return {COMPRESSION_DEFLATE, 0};
    case ioTIFF_LZW:
    case ioTIFF_UNKNOWN:
        break;
    }
    return {COMPRESSION_LZW, 0};
}

// `mXmp`, when not empty, is the page's XMP packet: libtiff takes it only
// before the page's data is written.
void SetTiffPageTags(TIFF *mTiff, const TRasterPage &mPage, const TTiffCodec &mCodec, uint32_t mRowsPerStrip,
                     const QByteArray &mXmp) {
    if (!mXmp.isEmpty())
        TIFFSetField(mTiff, TIFFTAG_XMLPACKET, uint32_t(mXmp.size()), mXmp.constData());
    TIFFSetField(mTiff, TIFFTAG_SUBFILETYPE, uint32_t(FILETYPE_PAGE));
    TIFFSetField(mTiff, TIFFTAG_IMAGEWIDTH, uint32_t(mPage.fRaster.width()));
    TIFFSetField(mTiff, TIFFTAG_IMAGELENGTH, uint32_t(mPage.fRaster.height()));
    TIFFSetField(mTiff, TIFFTAG_BITSPERSAMPLE, uint16_t(mPage.fKind == rkBilevel ? 1 : 8));
    TIFFSetField(mTiff, TIFFTAG_SAMPLESPERPIXEL, uint16_t(mPage.fKind == rkRgb ? 3 : 1));
    TIFFSetField(mTiff, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(mTiff, TIFFTAG_COMPRESSION, mCodec.fCompression);
    if (mCodec.fCompression == COMPRESSION_CCITTFAX3)
        TIFFSetField(mTiff, TIFFTAG_GROUP3OPTIONS, mCodec.fGroup3Options);
    TIFFSetField(mTiff, TIFFTAG_PHOTOMETRIC,
                 mPage.fKind == rkBilevel                  ? PHOTOMETRIC_MINISWHITE
                 : mPage.fKind == rkGray                   ? PHOTOMETRIC_MINISBLACK
                 : mCodec.fCompression == COMPRESSION_JPEG ? PHOTOMETRIC_YCBCR
                                                           : PHOTOMETRIC_RGB);
    TIFFSetField(mTiff, TIFFTAG_ROWSPERSTRIP, mRowsPerStrip);
    TIFFSetField(mTiff, TIFFTAG_XRESOLUTION, float(mPage.fDpiX));
    TIFFSetField(mTiff, TIFFTAG_YRESOLUTION, float(mPage.fDpiY));
    TIFFSetField(mTiff, TIFFTAG_RESOLUTIONUNIT, RESUNIT_INCH);
    TIFFSetField(mTiff, TIFFTAG_SOFTWARE, "Inkvale");
}

// JPEG pages are encoded by libtiff into the file itself, in strips of 64 rows
// (a multiple of the 16-row YCbCr block).
void WriteTiffJpegPage(TTiffFile &mOut, const TRasterPage &mPage, const TOutputPlan &mPlan, const QByteArray &mXmp) {
    TIFF *t = mOut.Handle();
    const uint32_t rowsPerStrip = 64;
    SetTiffPageTags(t, mPage, {COMPRESSION_JPEG, 0}, rowsPerStrip, mXmp);
    TIFFSetField(t, TIFFTAG_JPEGQUALITY, mPlan.fQuality);
    if (mPage.fKind == rkRgb)
        TIFFSetField(t, TIFFTAG_JPEGCOLORMODE, JPEGCOLORMODE_RGB);
    const QByteArray rows = PackedRows(mPage.fRaster, mPage.fKind);
    const qsizetype rowBytes = rows.size() / mPage.fRaster.height();
    const int height = mPage.fRaster.height();
    for (int first = 0, strip = 0; first < height; first += int(rowsPerStrip), ++strip) {
        const int count = std::min<int>(int(rowsPerStrip), height - first);
        if (TIFFWriteEncodedStrip(t, uint32_t(strip), const_cast<char *>(rows.constData()) + rowBytes * first,
                                  tmsize_t(rowBytes * count)) < 0) {
            mOut.CheckWrites();
            throw std::runtime_error(mOut.LastError().toStdString());
        }
    }
}

void WriteTiff(const TPageFeed &mFeed, const QString &mFileName, const TOutputPlan &mPlan) {
    TAtomicFileWriter target(mFileName);
    TTiffFile out;
    if (!out.OpenWriter(target)) {
        out.CheckWrites();
        FailWrite(mFileName, out.LastError());
    }
    const TTiffCodec codec = TiffCodecOf(mPlan.fTiffCompression);
    const bool jpeg = codec.fCompression == COMPRESSION_JPEG;
    // The first page carries the record.
    const QByteArray firstXmp = mPlan.fEvidence ? MakeXmpPacket(*mPlan.fEvidence, true) : QByteArray();
    const int slots = PagesInFlight();
    std::vector<TRasterPage> pages(static_cast<size_t>(slots));
    std::vector<QByteArray> strips(static_cast<size_t>(slots));
    try {
        // Prepared (and, but for JPEG, encoded) on the workers, written here in order.
        ForEachPagePipelined(
            mFeed, mPlan,
            [&](int mIndex, const TPage &mPage) {
                const size_t slot = size_t(mIndex % slots);
                pages[slot] = PreparePage(mPage, mPlan, mIndex);
                if (!jpeg)
                    strips[slot] = EncodeTiffStrip(pages[slot].fRaster, pages[slot].fKind, codec.fCompression,
                                                   codec.fGroup3Options);
            },
            [&](int mIndex) {
                const size_t slot = size_t(mIndex % slots);
                const TRasterPage &page = pages[slot];
                const QByteArray &xmp = mIndex == 0 ? firstXmp : QByteArray();
                if (jpeg) {
                    WriteTiffJpegPage(out, page, mPlan, xmp);
                } else {
                    SetTiffPageTags(out.Handle(), page, codec, uint32_t(page.fRaster.height()), xmp);
                    QByteArray &strip = strips[slot];
                    if (TIFFWriteRawStrip(out.Handle(), 0, strip.data(), tmsize_t(strip.size())) < 0)
                        throw std::runtime_error(out.LastError().toStdString());
                }
                if (!TIFFWriteDirectory(out.Handle()))
                    throw std::runtime_error(out.LastError().toStdString());
                pages[slot] = TRasterPage();
                strips[slot] = QByteArray();
            });
    } catch (const std::runtime_error &e) {
        out.CheckWrites(); // a full disk says so rather than what libtiff made of it
        FailWrite(mFileName, QString::fromUtf8(e.what()));
    }
    out.Close();
    out.CheckWrites();
    target.Commit();
}

// ---- PDF ---------------------------------------------------------------------

// One page image encoded for a PDF image XObject.
struct TPdfImage {
    QByteArray fData;
    std::string fFilter;      // "" for none
    std::string fDecodeParms; // "" for none
    TRasterKind fKind = rkRgb;
    bool fBlackIs1 = false; // 1-bit samples with 1 = black need /Decode [1 0]
    int fWidth = 0;
    int fHeight = 0;
    int fDpiX = 300;
    int fDpiY = 300;
};

TPdfImage EncodePdfImage(const TPage &mPage, const TOutputPlan &mPlan, int mIndex) {
    TRasterPage page = PreparePage(mPage, mPlan, mIndex);
    TPdfImage image;
    image.fWidth = page.fRaster.width();
    image.fHeight = page.fRaster.height();
    image.fDpiX = page.fDpiX;
    image.fDpiY = page.fDpiY;
    const QString size = QStringLiteral("/Columns %1 /Rows %2").arg(image.fWidth).arg(image.fHeight);
    switch (mPlan.fPdfCompression) {
    case ioPDF_UNCOMPRESSED:
        image.fData = PackedRows(page.fRaster, page.fKind);
        break;
    case ioPDF_RLE:
        // PackBits runs are RunLength runs; the filter wants its end marker.
        image.fData = EncodeTiffStrip(page.fRaster, page.fKind, COMPRESSION_PACKBITS);
        image.fData.append(char(128));
        image.fFilter = "/RunLengthDecode";
        break;
    case ioPDF_LZW:
        image.fData = EncodeTiffStrip(page.fRaster, page.fKind, COMPRESSION_LZW);
        image.fFilter = "/LZWDecode";
        break;
    case ioPDF_G4FAX:
        image.fData = EncodeTiffStrip(page.fRaster, rkBilevel, COMPRESSION_CCITTFAX4);
        image.fFilter = "/CCITTFaxDecode";
        image.fDecodeParms = ("<< /K -1 " + size + " >>").toStdString();
        image.fKind = rkBilevel;
        return image;
    case ioPDF_G3FAX2D:
        image.fData = EncodeTiffStrip(page.fRaster, rkBilevel, COMPRESSION_CCITTFAX3, GROUP3OPT_2DENCODING);
        image.fFilter = "/CCITTFaxDecode";
        image.fDecodeParms = ("<< /K 1 " + size + " >>").toStdString();
        image.fKind = rkBilevel;
        return image;
    case ioPDF_JPEG:
        if (page.fKind == rkBilevel) {
            page.fRaster = ToGray8(page.fRaster);
            page.fKind = rkGray;
        }
        image.fData = EncodeJpeg(page.fRaster, page.fKind, mPlan.fQuality, page.fDpiX, page.fDpiY);
        image.fFilter = "/DCTDecode";
        break;
    }
    image.fKind = page.fKind;
    image.fBlackIs1 = page.fKind == rkBilevel;
    return image;
}

QString PdfNumber(double mValue) {
    QString text = QString::number(mValue, 'f', 4); // always a period, whatever the locale
    while (text.contains(u'.') && (text.endsWith(u'0') || text.endsWith(u'.')))
        text.chop(1);
    return text;
}

void WritePdf(const TPageFeed &mFeed, const QString &mFileName, const TOutputPlan &mPlan) {
    // The pages are held encoded until the file is written.
    std::vector<TPdfImage> images(static_cast<size_t>(mFeed.Count()));
    try {
        ForEachPagePipelined(
            mFeed, mPlan,
            [&](int mIndex, const TPage &mPage) { images[size_t(mIndex)] = EncodePdfImage(mPage, mPlan, mIndex); },
            [](int) {});
    } catch (const std::runtime_error &e) {
        FailWrite(mFileName, QString::fromUtf8(e.what()));
    }

    TAtomicFileWriter target(mFileName);
    try {
        QPDF pdf;
        pdf.setSuppressWarnings(true);
        pdf.emptyPDF();
        QPDFPageDocumentHelper document(pdf);
        const QSizeF paper = PaperSizePoints(mPlan.fPaper);
        for (TPdfImage &image : images) {
            QPDFObjectHandle xobject = pdf.newStream();
            QPDFObjectHandle dict = xobject.getDict();
            dict.replaceKey("/Type", QPDFObjectHandle::newName("/XObject"));
            dict.replaceKey("/Subtype", QPDFObjectHandle::newName("/Image"));
            dict.replaceKey("/Width", QPDFObjectHandle::newInteger(image.fWidth));
            dict.replaceKey("/Height", QPDFObjectHandle::newInteger(image.fHeight));
            dict.replaceKey("/ColorSpace",
                            QPDFObjectHandle::newName(image.fKind == rkRgb ? "/DeviceRGB" : "/DeviceGray"));
            dict.replaceKey("/BitsPerComponent", QPDFObjectHandle::newInteger(image.fKind == rkBilevel ? 1 : 8));
            if (image.fBlackIs1)
                dict.replaceKey("/Decode", QPDFObjectHandle::parse("[1 0]"));
            // The encoded bytes stay in `images` until the file is written.
            auto data = std::make_shared<Buffer>(reinterpret_cast<unsigned char *>(image.fData.data()),
                                                 size_t(image.fData.size()));
            xobject.replaceStreamData(
                data, image.fFilter.empty() ? QPDFObjectHandle::newNull() : QPDFObjectHandle::newName(image.fFilter),
                image.fDecodeParms.empty() ? QPDFObjectHandle::newNull() : QPDFObjectHandle::parse(image.fDecodeParms));

            // The image keeps its size on paper when it fits and is scaled
            // down to fit otherwise, centred; "Auto" paper is the image's size.
            const double naturalW = image.fWidth * 72.0 / image.fDpiX;
            const double naturalH = image.fHeight * 72.0 / image.fDpiY;
            const double pageW = paper.isEmpty() ? naturalW : paper.width();
            const double pageH = paper.isEmpty() ? naturalH : paper.height();
            const double scale = std::min({1.0, pageW / naturalW, pageH / naturalH});
            const double drawW = naturalW * scale, drawH = naturalH * scale;
            const QString content = QStringLiteral("q %1 0 0 %2 %3 %4 cm /Im0 Do Q\n")
                                        .arg(PdfNumber(drawW), PdfNumber(drawH), PdfNumber((pageW - drawW) / 2),
                                             PdfNumber((pageH - drawH) / 2));
            QPDFObjectHandle page = pdf.makeIndirectObject(
                QPDFObjectHandle::parse(("<< /Type /Page /MediaBox [0 0 " + PdfNumber(pageW) + u' ' + PdfNumber(pageH) +
                                         "] /Resources << /XObject << >> >> >>")
                                            .toStdString()));
            page.getKey("/Resources").getKey("/XObject").replaceKey("/Im0", xobject);
            page.replaceKey("/Contents", pdf.newStream(content.toStdString()));
            document.addPage(QPDFPageObjectHelper(page), false);
        }
        QPDFObjectHandle seal = mPlan.fEvidence ? AddPdfEvidence(pdf, *mPlan.fEvidence) : QPDFObjectHandle::newNull();
        const bool sealed = !seal.isNull();
        TWriterPipeline toFile(target);
        QPDFWriter writer(pdf);
        writer.setOutputPipeline(&toFile);
        writer.setDecodeLevel(qpdf_dl_none);
        writer.setCompressStreams(false);
        if (mPlan.fEvidence) // associated files came with PDF 2.0
            writer.setMinimumPDFVersion("1.7");
        writer.write();
        if (sealed) {
            images.clear();
            const QPDFObjGen written = writer.getRenumberedObjGen(seal.getObjGen());
            const auto xref = writer.getWrittenXRefTable();
            const auto entry = xref.find(written);
            if (entry == xref.end())
                throw EInkvale(QStringLiteral("The document cannot be sealed."),
                               QStringLiteral("The place of the signature was not found."));
            FillPdfSeal(target, entry->second.getOffset(), *mPlan.fEvidence->fSeal);
        }
    } catch (const EInkvale &) {
        throw;
    } catch (const std::exception &e) {
        FailWrite(mFileName, QString::fromUtf8(e.what()));
    }
    target.Commit();
}

// ---- single-page formats ------------------------------------------------------

void WriteSinglePages(const TPageFeed &mFeed, const QString &mFileName, const TOutputPlan &mPlan) {
    const QString ext = ExtractFileExt(mFileName);
    const QByteArray format = ext.mid(1).toLower().toLatin1();
    if (format.isEmpty() || !QImageWriter::supportedImageFormats().contains(format))
        FailFormat(ext);
    const QString base = ExtractFilePath(mFileName) + ExtractFileName(mFileName);
    auto nameOf = [&](int k) { return k == 0 ? mFileName : base + QString::asprintf("_%.5d", k) + ext; };
    // Every page is encoded before the first file is written, so a page that
    // fails leaves all the files as they were.
    std::vector<QByteArray> files(size_t(mFeed.Count()));
    try {
        ForEachPagePipelined(
            mFeed, mPlan,
            [&](int k, const TPage &mPage) {
                const QString name = nameOf(k);
                TRasterPage page;
                try {
                    page = PreparePage(mPage, mPlan, k);
                } catch (const std::runtime_error &e) {
                    FailWrite(mFileName, QString::fromUtf8(e.what()));
                }
                QByteArray bytes;
                QBuffer buffer(&bytes);
                buffer.open(QIODevice::WriteOnly);
                QImageWriter writer(&buffer, format);
                writer.setQuality(mPlan.fQuality);
                if (!writer.write(page.fRaster))
                    throw std::runtime_error(("\"" + name + "\": " + writer.errorString()).toStdString());
                files[size_t(k)] = std::move(bytes);
            },
            [](int) {});
        for (size_t k = 0; k < files.size(); ++k) {
            SaveWholeFile(nameOf(int(k)), files[k]);
            files[k] = QByteArray();
        }
        if (mPlan.fEvidence)
            SaveWholeFile(AuditSidecarName(mFileName), mPlan.fEvidence->fRecord);
    } catch (const EInkvale &) {
        throw;
    } catch (const std::runtime_error &e) {
        throw EInkvale(QStringLiteral("Cannot write %1").arg(QString::fromUtf8(e.what())));
    }
}

} // namespace

QSizeF PaperSizePoints(TPdfPaperSize mPaper) {
    switch (mPaper) {
    case iepA0:
        return {2384, 3370};
    case iepA1:
        return {1684, 2384};
    case iepA2:
        return {1191, 1684};
    case iepA3:
        return {842, 1191};
    case iepA4:
        return {595, 842};
    case iepA5:
        return {420, 595};
    case iepA6:
        return {298, 420};
    case iepB5:
        return {499, 709};
    case iepLetter:
        return {612, 792};
    case iepLegal:
        return {612, 1008};
    case iepLedger:
        return {1224, 792};
    case iepTabloid:
        return {792, 1224};
    case iepAuto:
    case iepUnknown:
        break;
    }
    return {};
}

namespace {

bool SavePages(const TPageFeed &mFeed, const QString &mFileName, const TSaveSettings &mSettings,
               const TOutputEvidence *mEvidence) {
    if (mFeed.fPages.IsEmpty())
        return false;
    const QString ext = LowerExt(mFileName);
    if (IsUnsupportedMultiPageExt(ext))
        FailFormat(ext);

    TOutputPlan plan;
    plan.fKind = IsTiffExt(ext) ? okTiff : ext == QStringLiteral(".pdf") ? okPdf : okSingle;
    plan.fTiffCompression = mSettings.TiffCompression;
    plan.fPdfCompression = mSettings.PdfCompression;
    plan.fPaper = mSettings.PdfPaperSize;
    plan.fEvidence = mEvidence;
    plan.fQuality = std::clamp(mSettings.JpegQuality, 0, 100);
    plan.fDpi = mSettings.DPI >= 1 ? std::clamp(mSettings.DPI, 10, 4000) : 0;
    // A PDF follows its own compression only: a fax TIFF setting does not
    // cut a PDF's pages to 1 bit.
    plan.fBilevel = plan.fKind == okPdf ? IsBilevelCompression(mSettings.PdfCompression)
                                        : IsBilevelCompression(mSettings.TiffCompression);
    plan.fJpeg = plan.fKind == okTiff  ? TiffCodecOf(mSettings.TiffCompression).fCompression == COMPRESSION_JPEG
                 : plan.fKind == okPdf ? mSettings.PdfCompression == ioPDF_JPEG
                                       : false;

    CheckOutputSizes(mFeed.fPages, mFileName, plan);
    switch (plan.fKind) {
    case okTiff:
        WriteTiff(mFeed, mFileName, plan);
        break;
    case okPdf:
        WritePdf(mFeed, mFileName, plan);
        break;
    case okSingle:
        WriteSinglePages(mFeed, mFileName, plan);
        break;
    }
    return true;
}

} // namespace

bool pdfmodule::SaveDocumentPages(TPageList &mPages, const QString &mFileName, const TSaveSettings &mSettings,
                                  bool mClearSource) {
    if (!SavePages(TPageFeed{mPages}, mFileName, mSettings, nullptr))
        return false;
    if (mClearSource)
        mPages.Clear();
    return true;
}

bool pdfmodule::SaveDocumentPages(const TPageList &mPages, const QString &mFileName, const TSaveSettings &mSettings,
                                  const TPageFinisher &mFinish, const TOutputEvidence *mEvidence) {
    return SavePages(TPageFeed{mPages, mFinish ? &mFinish : nullptr}, mFileName, mSettings, mEvidence);
}
