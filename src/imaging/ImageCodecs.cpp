/*
 * Turns Qt images into the three raster kinds (1-bit, 8-bit grey, 24-bit RGB), packs or compresses
 * them into a single TIFF strip or a JPEG stream, and decodes JPEG, CCITT fax and JBIG2 data back
 * into images. Every 1-bit image made here uses the table white at index 0 and black at index 1,
 * which matches the min-is-white TIFF writing and the fax and JBIG2 decoders. libtiff work goes
 * through an in-memory TIFF that is written, then reopened and read. Failures are thrown as
 * std::runtime_error, except in DecodeJpeg, which returns a null image.
 */
#include "imaging/ImageCodecs.h"

#include "imaging/PageList.h"
#include "imaging/TiffSupport.h"

#include <sys/mman.h>

#include <array>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <stdexcept>

#include <jpeglib.h>

#include <cstdint>
extern "C" {
#include <jbig2.h>
}

namespace {

// Index 0 and index 1 of every 1-bit colour table built here.
const QRgb cWhite = qRgb(255, 255, 255);
const QRgb cBlack = qRgb(0, 0, 0);

// A copy in a 32-bit form with the white of the paper behind transparent parts.
QImage OpaqueRgb32(const QImage &mImage) {
    // An image already in RGB32 comes back as it is, with no pixel copy made here.
    if (mImage.format() == QImage::Format_RGB32)
        return mImage;
    if (!mImage.hasAlphaChannel())
        return mImage.convertToFormat(QImage::Format_RGB32);
    const QImage argb = mImage.convertToFormat(QImage::Format_ARGB32);
    QImage rgb(argb.size(), QImage::Format_RGB32);
    for (int y = 0; y < argb.height(); ++y) {
        const QRgb *src = reinterpret_cast<const QRgb *>(argb.constScanLine(y));
        QRgb *dst = reinterpret_cast<QRgb *>(rgb.scanLine(y));
        for (int x = 0; x < argb.width(); ++x) {
            const int a = qAlpha(src[x]);
            // Blends each channel over white with rounding: alpha 255 keeps the channel, alpha 0
            // gives 255, and alpha 128 on black gives (0 + 255*127 + 127) / 255 = 127.
            auto mix = [a](int c) { return (c * a + 255 * (255 - a) + 127) / 255; };
            dst[x] = qRgb(mix(qRed(src[x])), mix(qGreen(src[x])), mix(qBlue(src[x])));
        }
    }
    return rgb;
}

// Qt gives a null image when it cannot allocate the pixels; this turns that into an exception so
// callers never carry on with an empty page.
void CheckImage(const QImage &mImage) {
    if (mImage.isNull())
        throw std::runtime_error("not enough memory for the page");
}

} // namespace

// True for the grey formats, and for palette formats only when every table entry has equal red,
// green and blue at full opacity; an empty table counts as grey. Any other format is false,
// whatever its pixels hold.
bool IsGreyImage(const QImage &mImage) {
    switch (mImage.format()) {
    case QImage::Format_Grayscale8:
    case QImage::Format_Grayscale16:
        return true;
    case QImage::Format_Mono:
    case QImage::Format_MonoLSB:
    case QImage::Format_Indexed8:
        for (QRgb c : mImage.colorTable())
            if (qRed(c) != qGreen(c) || qGreen(c) != qBlue(c) || qAlpha(c) != 255)
                return false;
        return true;
    default:
        return false;
    }
}

namespace {

constexpr int kGreyLevels = 256;
constexpr int kMidGrey = 128;

} // namespace

// Takes an 8-bit grey image and returns the level below which a pixel counts as ink; an image with
// no pixels gives 128.
int BilevelCut(const QImage &mGray) {
    const int width = mGray.width(), height = mGray.height();
    std::array<quint64, kGreyLevels> histogram{};
    for (int y = 0; y < height; ++y) {
        const uchar *row = mGray.constScanLine(y);
        for (int x = 0; x < width; ++x)
            ++histogram[row[x]];
    }
    const quint64 total = quint64(width) * quint64(height);
    if (total == 0)
        return kMidGrey;
    quint64 sum = 0;
    for (int level = 0; level < kGreyLevels; ++level)
        sum += quint64(level) * histogram[level];
    // Otsu's method: the cut between the two classes of grey (ink and paper)
    // whose means lie furthest apart, weighted by their sizes. A cut at the
    // mean grey falls inside a grey scan's paper noise and turns half the
    // paper into speckle.
    double best = 0;
    int firstBest = -1, lastBest = -1;
    quint64 below = 0, sumBelow = 0;
    // The last level is not tried, since a cut there would leave the upper class with level 255
    // only, already covered by the cut at 254.
    for (int t = 0; t < kGreyLevels - 1; ++t) {
        below += histogram[t];
        sumBelow += quint64(t) * histogram[t];
        const quint64 above = total - below;
        if (below == 0 || above == 0)
            continue;
        const double meanBelow = double(sumBelow) / double(below);
        const double meanAbove = double(sum - sumBelow) / double(above);
        // Between-class variance times the squared pixel count, so no division by the total is
        // needed to compare cuts.
        const double spread = double(below) * double(above) * (meanAbove - meanBelow) * (meanAbove - meanBelow);
        if (spread > best) {
            best = spread;
            firstBest = lastBest = t;
        } else if (spread == best && firstBest >= 0) {
            lastBest = t;
        }
    }
    if (firstBest >= 0)
        // Levels no pixel has between the classes: cut in their middle.
        return (firstBest + lastBest) / 2 + 1;
    // One grey only: at the mean, white on a light page, black on a dark one.
    const int mean = int((sum + total / 2) / total);
    // Every cut left one class empty, so all pixels share one level g: g below 128 returns g + 1
    // (all ink), otherwise g (no ink); for example all at 200 gives 200, all at 30 gives 31.
    return mean < kMidGrey ? mean + 1 : mean;
}

QImage ToBilevel(const QImage &mImage) {
    // A 1-bit source keeps its pixels; only the bit meaning is brought to 0 white, 1 black. A
    // table with fewer than two entries is taken as already in that order.
    if (mImage.depth() == 1) {
        QImage mono = mImage.convertToFormat(QImage::Format_Mono);
        CheckImage(mono);
        const QList<QRgb> table = mono.colorTable();
        const bool zeroIsBlack = table.size() >= 2 && qGray(table[0]) < qGray(table[1]);
        if (zeroIsBlack)
            mono.invertPixels();
        mono.setColorTable({cWhite, cBlack});
        return mono;
    }
    const QImage gray = ToGray8(mImage);
    const int width = gray.width(), height = gray.height();
    const int blackBelow = BilevelCut(gray);
    QImage mono(width, height, QImage::Format_Mono);
    CheckImage(mono);
    mono.setColorTable({cWhite, cBlack});
    for (int y = 0; y < height; ++y) {
        const uchar *src = gray.constScanLine(y);
        uchar *dst = mono.scanLine(y);
        // Clears the whole row, padding included, because only black bits are set below.
        memset(dst, 0, size_t(mono.bytesPerLine()));
        for (int x = 0; x < width; ++x)
            if (src[x] < blackBelow)
                dst[x >> 3] |= uchar(0x80 >> (x & 7));
    }
    mono.setDotsPerMeterX(mImage.dotsPerMeterX());
    mono.setDotsPerMeterY(mImage.dotsPerMeterY());
    return mono;
}

// Palette images that are grey take each entry's grey; all others, 16-bit grey included, go
// through opaque RGB32 and Qt's weighted qGray.
QImage ToGray8(const QImage &mImage) {
    if (mImage.format() == QImage::Format_Grayscale8)
        return mImage;
    QImage gray(mImage.size(), QImage::Format_Grayscale8);
    CheckImage(gray);
    if (IsGreyImage(mImage) && mImage.format() != QImage::Format_Grayscale16) {
        // Palette images: the grey of each entry.
        const QImage indexed = mImage.convertToFormat(QImage::Format_Indexed8);
        const QList<QRgb> table = indexed.colorTable();
        for (int y = 0; y < indexed.height(); ++y) {
            const uchar *src = indexed.constScanLine(y);
            uchar *dst = gray.scanLine(y);
            for (int x = 0; x < indexed.width(); ++x)
                dst[x] = src[x] < table.size() ? uchar(qBlue(table[src[x]])) : 0;
        }
    } else {
        const QImage rgb = OpaqueRgb32(mImage);
        CheckImage(rgb);
        for (int y = 0; y < rgb.height(); ++y) {
            const QRgb *src = reinterpret_cast<const QRgb *>(rgb.constScanLine(y));
            uchar *dst = gray.scanLine(y);
            for (int x = 0; x < rgb.width(); ++x)
                dst[x] = uchar(qGray(src[x]));
        }
    }
    gray.setDotsPerMeterX(mImage.dotsPerMeterX());
    gray.setDotsPerMeterY(mImage.dotsPerMeterY());
    return gray;
}

// Transparent parts become white paper before the alpha is dropped, as in OpaqueRgb32.
QImage ToRgb888(const QImage &mImage) {
    if (mImage.format() == QImage::Format_RGB888)
        return mImage;
    QImage rgb = mImage.hasAlphaChannel() ? OpaqueRgb32(mImage).convertToFormat(QImage::Format_RGB888)
                                          : mImage.convertToFormat(QImage::Format_RGB888);
    CheckImage(rgb);
    return rgb;
}

QImage ToRasterKind(const QImage &mImage, TRasterKind mKind) {
    // rkRgb, and any value the switch does not name, ends in the RGB conversion after it.
    switch (mKind) {
    case rkBilevel:
        return ToBilevel(mImage);
    case rkGray:
        return ToGray8(mImage);
    case rkRgb:
        break;
    }
    return ToRgb888(mImage);
}

QImage ResampleNearest(const QImage &mImage, int mWidth, int mHeight) {
    if (mImage.width() == mWidth && mImage.height() == mHeight)
        return mImage;
    QImage scaled = mImage.scaled(mWidth, mHeight, Qt::IgnoreAspectRatio, Qt::FastTransformation);
    CheckImage(scaled);
    // Qt may widen a 1-bit image while scaling; a plain threshold brings it back to 1 bit with the
    // source's own table.
    if (mImage.depth() == 1 && scaled.depth() != 1)
        scaled = scaled.convertToFormat(QImage::Format_Mono, mImage.colorTable(), Qt::ThresholdDither);
    return scaled;
}

namespace {

// The bits after the last pixel of a 1-bit row hold whatever the image's
// history left there; cleared with this mask, the same page always encodes
// to the same bytes.
uchar BilevelLastByteMask(int mWidth) {
    // Width 10 leaves 2 bits used in the last byte, giving 0xC0; a width that is a multiple of 8
    // gives 0xFF.
    const int usedBits = mWidth % 8;
    return usedBits == 0 ? uchar(0xFF) : uchar(0xFF << (8 - usedBits));
}

} // namespace

// The raster must already be in the kind's format (Mono, Grayscale8 or RGB888). Rows are copied
// without QImage's padding to 4 bytes: width 10 gives 2 bytes a row for 1-bit, 10 for grey and 30
// for RGB, whose QImage row is 32 bytes.
QByteArray PackedRows(const QImage &mRaster, TRasterKind mKind) {
    const qsizetype rowBytes = mKind == rkBilevel ? (qsizetype(mRaster.width()) + 7) / 8
                               : mKind == rkGray  ? qsizetype(mRaster.width())
                                                  : qsizetype(mRaster.width()) * 3;
    QByteArray packed(rowBytes * mRaster.height(), Qt::Uninitialized);
    const uchar lastByteMask = BilevelLastByteMask(mRaster.width());
    for (int y = 0; y < mRaster.height(); ++y) {
        uchar *row = reinterpret_cast<uchar *>(packed.data()) + rowBytes * y;
        memcpy(row, mRaster.constScanLine(y), size_t(rowBytes));
        if (mKind == rkBilevel && rowBytes > 0)
            row[rowBytes - 1] &= lastByteMask;
    }
    return packed;
}

// Returns only the compressed bytes of the page, with no TIFF header, by writing a one-strip TIFF
// into memory and reading its raw strip back.
QByteArray EncodeTiffStrip(const QImage &mRaster, TRasterKind mKind, uint16_t mCompression, uint32_t mGroup3Options) {
    if (mCompression == COMPRESSION_NONE)
        return PackedRows(mRaster, mKind);
    QByteArray file;
    {
        TTiffFile tiff;
        if (!tiff.OpenMemory(&file, "w"))
            throw std::runtime_error("cannot start the encoder");
        TIFF *t = tiff.Handle();
        TIFFSetField(t, TIFFTAG_IMAGEWIDTH, uint32_t(mRaster.width()));
        TIFFSetField(t, TIFFTAG_IMAGELENGTH, uint32_t(mRaster.height()));
        TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, uint16_t(mKind == rkBilevel ? 1 : 8));
        TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, uint16_t(mKind == rkRgb ? 3 : 1));
        // Min-is-white for 1-bit matches the 0 white, 1 black tables used throughout.
        TIFFSetField(t, TIFFTAG_PHOTOMETRIC,
                     mKind == rkBilevel ? PHOTOMETRIC_MINISWHITE
                     : mKind == rkGray  ? PHOTOMETRIC_MINISBLACK
                                        : PHOTOMETRIC_RGB);
        TIFFSetField(t, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
        TIFFSetField(t, TIFFTAG_COMPRESSION, mCompression);
        if (mCompression == COMPRESSION_CCITTFAX3)
            TIFFSetField(t, TIFFTAG_GROUP3OPTIONS, mGroup3Options);
        // One strip holding every row, so strip 0 read back below is the whole page.
        TIFFSetField(t, TIFFTAG_ROWSPERSTRIP, uint32_t(mRaster.height()));
        const qsizetype bilevelBytes = (qsizetype(mRaster.width()) + 7) / 8;
        const uchar lastByteMask = BilevelLastByteMask(mRaster.width());
        QByteArray row(mKind == rkBilevel ? bilevelBytes : 0, Qt::Uninitialized);
        for (int y = 0; y < mRaster.height(); ++y) {
            // libtiff takes a writable row; 1-bit rows are copied and masked in a buffer, so the
            // image itself is never written to.
            uchar *line = const_cast<uchar *>(mRaster.constScanLine(y));
            if (mKind == rkBilevel && bilevelBytes > 0) {
                memcpy(row.data(), line, size_t(bilevelBytes));
                row[bilevelBytes - 1] = char(uchar(row[bilevelBytes - 1]) & lastByteMask);
                line = reinterpret_cast<uchar *>(row.data());
            }
            if (TIFFWriteScanline(t, line, uint32_t(y), 0) < 0)
                throw std::runtime_error(("cannot encode the page: " + tiff.LastError()).toStdString());
        }
        if (!TIFFWriteDirectory(t))
            throw std::runtime_error(("cannot encode the page: " + tiff.LastError()).toStdString());
    }
    TTiffFile reader;
    if (!reader.OpenMemory(&file, "rc")) // "c": the strip as written, not cut into pieces
        throw std::runtime_error("cannot read the encoded page back");
    const tmsize_t size = TIFFRawStripSize(reader.Handle(), 0);
    if (size < 0)
        throw std::runtime_error("cannot read the encoded page back");
    QByteArray strip(size, Qt::Uninitialized);
    if (TIFFReadRawStrip(reader.Handle(), 0, strip.data(), size) != size)
        throw std::runtime_error("cannot read the encoded page back");
    return strip;
}

namespace {

// fManager must stay first: libjpeg hands back a pointer to it, and JpegFail casts that to the
// whole struct.
struct TJpegError {
    jpeg_error_mgr fManager;
    jmp_buf fJump;
    char fText[JMSG_LENGTH_MAX];
};

// libjpeg's error exit must not return; this keeps the message and jumps back to the setjmp in the
// calling function.
[[noreturn]] void JpegFail(j_common_ptr mInfo) {
    auto *error = reinterpret_cast<TJpegError *>(mInfo->err);
    (*mInfo->err->format_message)(mInfo, error->fText);
    longjmp(error->fJump, 1);
}

} // namespace

namespace {

// A libjpeg destination that writes straight into a QByteArray, sized for a
// typical page up front and doubled when full (libjpeg's own memory
// destination starts at 4 KB and copies into a new buffer on every doubling).
struct TByteArrayDestination {
    // fManager must stay first so mInfo->dest casts back to the whole struct.
    jpeg_destination_mgr fManager;
    QByteArray *fOut;
    qsizetype fInitialSize;
};

void InitDestination(j_compress_ptr mInfo) {
    auto *dest = reinterpret_cast<TByteArrayDestination *>(mInfo->dest);
    dest->fOut->resize(dest->fInitialSize);
    dest->fManager.next_output_byte = reinterpret_cast<JOCTET *>(dest->fOut->data());
    dest->fManager.free_in_buffer = size_t(dest->fOut->size());
}

// A buffer of 65536 bytes that fills grows to 131072, with writing resumed at byte 65536 and 65536
// bytes free.
boolean GrowDestination(j_compress_ptr mInfo) {
    // Called with the whole buffer full.
    auto *dest = reinterpret_cast<TByteArrayDestination *>(mInfo->dest);
    const qsizetype used = dest->fOut->size();
    dest->fOut->resize(used * 2);
    dest->fManager.next_output_byte = reinterpret_cast<JOCTET *>(dest->fOut->data() + used);
    dest->fManager.free_in_buffer = size_t(dest->fOut->size() - used);
    return TRUE;
}

// Drops the unwritten tail, then squeeze gives back the spare capacity left by doubling.
void TermDestination(j_compress_ptr mInfo) {
    auto *dest = reinterpret_cast<TByteArrayDestination *>(mInfo->dest);
    dest->fOut->resize(dest->fOut->size() - qsizetype(dest->fManager.free_in_buffer));
    dest->fOut->squeeze();
}

} // namespace

QByteArray EncodeJpeg(const QImage &mRaster, TRasterKind mKind, int mQuality, int mDpiX, int mDpiY, bool mFastDct) {
    if (mKind == rkBilevel)
        throw std::runtime_error("a 1-bit raster cannot be written as JPEG");
    jpeg_compress_struct info;
    TJpegError error;
    info.err = jpeg_std_error(&error.fManager);
    error.fManager.error_exit = JpegFail;
    QByteArray result;
    // Any libjpeg error lands here, destroys the compressor and becomes an exception carrying
    // libjpeg's message.
    if (setjmp(error.fJump)) {
        jpeg_destroy_compress(&info);
        throw std::runtime_error(std::string("JPEG encoding failed: ") + error.fText);
    }
    jpeg_create_compress(&info);
    const int components = mKind == rkGray ? 1 : 3;
    // A dense page of print compresses to about a seventh of its pixels at
    // middle qualities: a quarter leaves room without growing.
    TByteArrayDestination destination{
        {}, &result, std::max<qsizetype>(65536, qsizetype(mRaster.width()) * mRaster.height() * components / 4)};
    destination.fManager.init_destination = InitDestination;
    destination.fManager.empty_output_buffer = GrowDestination;
    destination.fManager.term_destination = TermDestination;
    info.dest = &destination.fManager;
    info.image_width = JDIMENSION(mRaster.width());
    info.image_height = JDIMENSION(mRaster.height());
    info.input_components = components;
    info.in_color_space = mKind == rkGray ? JCS_GRAYSCALE : JCS_RGB;
    jpeg_set_defaults(&info);
    // TRUE keeps the quantisation tables within baseline limits.
    jpeg_set_quality(&info, std::clamp(mQuality, 0, 100), TRUE);
    info.dct_method = mFastDct ? JDCT_IFAST : JDCT_ISLOW;
    info.density_unit = 1; // dots per inch
    // The header holds 16-bit densities, so values are clamped into 1 to 65535.
    info.X_density = UINT16(std::clamp(mDpiX, 1, 65535));
    info.Y_density = UINT16(std::clamp(mDpiY, 1, 65535));
    jpeg_start_compress(&info, TRUE);
    while (info.next_scanline < info.image_height) {
        // Rows go in as stored, so the raster must be Grayscale8 for grey or RGB888 for colour.
        JSAMPROW row = const_cast<JSAMPROW>(mRaster.constScanLine(int(info.next_scanline)));
        jpeg_write_scanlines(&info, &row, 1);
    }
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    return result;
}

namespace {

// Densities in pixels per inch; 0 when the header gives only an aspect ratio.
double JpegDensity(const jpeg_decompress_struct &mInfo, UINT16 mDensity) {
    // Unit 2 is dots per centimetre: 118 gives 299.72 per inch; unit 0 gives 0.
    const double perInch = mInfo.density_unit == 1 ? 1.0 : mInfo.density_unit == 2 ? 2.54 : 0.0;
    return mDensity * perInch;
}

} // namespace

namespace {

// Reads the header of `mData` and hands the decompressor to `mRead`; false
// when libjpeg fails on the way, or when `mRead` says so.
template <typename TRead> bool ReadJpegWith(const QByteArray &mData, TRead &&mRead) {
    jpeg_decompress_struct info;
    TJpegError error;
    info.err = jpeg_std_error(&error.fManager);
    error.fManager.error_exit = JpegFail;
    // Warnings are not printed; libjpeg still counts them.
    error.fManager.output_message = [](j_common_ptr) {};
    if (setjmp(error.fJump)) {
        jpeg_destroy_decompress(&info);
        return false;
    }
    jpeg_create_decompress(&info);
    jpeg_mem_src(&info, reinterpret_cast<const unsigned char *>(mData.constData()), (unsigned long)mData.size());
    jpeg_read_header(&info, TRUE);
    // The callback runs between the header and the destroy, and may start decoding; a libjpeg
    // error inside it also ends in false.
    const bool ok = mRead(info);
    jpeg_destroy_decompress(&info);
    return ok;
}

} // namespace

// Fills the header even when it returns false; true only for one or three components and a
// non-zero size.
bool ReadJpegHeader(const QByteArray &mData, TJpegHeader &mHeader) {
    return ReadJpegWith(mData, [&](jpeg_decompress_struct &mInfo) {
        mHeader.fWidth = int(mInfo.image_width);
        mHeader.fHeight = int(mInfo.image_height);
        mHeader.fGrey = mInfo.num_components == 1;
        mHeader.fDpiX = JpegDensity(mInfo, mInfo.X_density);
        mHeader.fDpiY = JpegDensity(mInfo, mInfo.Y_density);
        return (mInfo.num_components == 1 || mInfo.num_components == 3) && mInfo.image_width > 0 &&
               mInfo.image_height > 0;
    });
}

// Begins decoding at an eighth of the size and aborts at once, so a stream that libjpeg rejects
// only after its header is caught without decoding the rows.
bool JpegStartsDecoding(const QByteArray &mData) {
    return ReadJpegWith(mData, [](jpeg_decompress_struct &mInfo) {
        mInfo.out_color_space = mInfo.num_components == 1 ? JCS_GRAYSCALE : JCS_RGB;
        mInfo.scale_num = 1;
        mInfo.scale_denom = 8;
        jpeg_start_decompress(&mInfo);
        jpeg_abort_decompress(&mInfo);
        return true;
    });
}

// Returns a null image on any libjpeg error, a failed allocation, or, when mStrict, a stream
// libjpeg had to repair; a scale other than 2, 4 or 8 decodes at full size.
QImage DecodeJpeg(const QByteArray &mData, bool mFastDct, int mScaleDenom, bool mStrict) {
    jpeg_decompress_struct info;
    TJpegError error;
    info.err = jpeg_std_error(&error.fManager);
    error.fManager.error_exit = JpegFail;
    error.fManager.output_message = [](j_common_ptr) {}; // warnings stay quiet
    QImage image;
    if (setjmp(error.fJump)) {
        jpeg_destroy_decompress(&info);
        return QImage();
    }
    jpeg_create_decompress(&info);
    jpeg_mem_src(&info, reinterpret_cast<const unsigned char *>(mData.constData()), (unsigned long)mData.size());
    jpeg_read_header(&info, TRUE);
    const bool grey = info.num_components == 1;
    info.out_color_space = grey ? JCS_GRAYSCALE : JCS_RGB;
    info.dct_method = mFastDct ? JDCT_IFAST : JDCT_ISLOW;
    info.scale_num = 1;
    info.scale_denom = (mScaleDenom == 2 || mScaleDenom == 4 || mScaleDenom == 8) ? unsigned(mScaleDenom) : 1u;
    jpeg_start_decompress(&info);
    image = QImage(int(info.output_width), int(info.output_height),
                   grey ? QImage::Format_Grayscale8 : QImage::Format_RGB888);
    if (image.isNull() || int(info.output_components) != (grey ? 1 : 3)) {
        jpeg_destroy_decompress(&info);
        return QImage();
    }
    {
        // Decoded pages are large and kept: asking for huge pages saves the
        // kernel hundreds of faults per page.
        const quintptr start = (quintptr(image.bits()) + (2u << 20) - 1) & ~quintptr((2u << 20) - 1);
        const quintptr end = (quintptr(image.bits()) + quintptr(image.sizeInBytes())) & ~quintptr((2u << 20) - 1);
        if (end > start)
            madvise(reinterpret_cast<void *>(start), end - start, MADV_HUGEPAGE);
    }
    while (info.output_scanline < info.output_height) {
        JSAMPROW row = image.scanLine(int(info.output_scanline));
        // libjpeg writes output_width times the components bytes, within the QImage's padded row.
        jpeg_read_scanlines(&info, &row, 1);
    }
    // Pixels per inch become pixels per metre: 300 gives 11811; an aspect-only header gives 0.
    image.setDotsPerMeterX(qRound(JpegDensity(info, info.X_density) / 0.0254));
    image.setDotsPerMeterY(qRound(JpegDensity(info, info.Y_density) / 0.0254));
    jpeg_finish_decompress(&info);
    const bool damaged = error.fManager.num_warnings > 0; // data cut short or corrupt, made good by libjpeg
    jpeg_destroy_decompress(&info);
    return mStrict && damaged ? QImage() : image;
}

namespace {

// Writes the fax stream as the one strip of a TIFF in memory and reads its
// rows back through libtiff's decoder in `mMode` (FAXMODE_* bits).
QImage DecodeFaxAs(const QByteArray &mData, int mWidth, int mHeight, const TFaxLayout &mLayout, int mMode) {
    QByteArray file;
    // fK below 0 is Group 4; fK 0, byte-aligned and without end-of-line codes is the modified
    // Huffman run-length kind; other fK from 0 up is Group 3, two-dimensional when fK is above 0.
    uint16_t compression = COMPRESSION_CCITTFAX4;
    if (mLayout.fK == 0 && mLayout.fEncodedByteAlign && !mLayout.fEndOfLine)
        compression = COMPRESSION_CCITTRLE;
    else if (mLayout.fK >= 0)
        compression = COMPRESSION_CCITTFAX3;
    {
        TTiffFile tiff;
        if (!tiff.OpenMemory(&file, "w"))
            throw std::runtime_error("cannot start the fax decoder");
        TIFF *t = tiff.Handle();
        TIFFSetField(t, TIFFTAG_IMAGEWIDTH, uint32_t(mWidth));
        TIFFSetField(t, TIFFTAG_IMAGELENGTH, uint32_t(mHeight));
        TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, uint16_t(1));
        TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, uint16_t(1));
        TIFFSetField(t, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISWHITE);
        TIFFSetField(t, TIFFTAG_COMPRESSION, compression);
        if (compression == COMPRESSION_CCITTFAX3)
            TIFFSetField(t, TIFFTAG_GROUP3OPTIONS, uint32_t(mLayout.fK > 0 ? GROUP3OPT_2DENCODING : 0));
        TIFFSetField(t, TIFFTAG_ROWSPERSTRIP, uint32_t(mHeight));
        // The stream is stored as it is, never recoded, so libtiff's decoder alone reads it.
        if (TIFFWriteRawStrip(t, 0, const_cast<char *>(mData.constData()), tmsize_t(mData.size())) < 0 ||
            !TIFFWriteDirectory(t))
            throw std::runtime_error("cannot start the fax decoder");
    }
    TTiffFile reader;
    if (!reader.OpenMemory(&file, "r"))
        throw std::runtime_error("cannot start the fax decoder");
    // The run-length kind gets no fax mode here; only Group 3 and Group 4 take mMode.
    if (compression != COMPRESSION_CCITTRLE)
        TIFFSetField(reader.Handle(), TIFFTAG_FAXMODE, mMode);
    QImage image(mWidth, mHeight, QImage::Format_Mono);
    CheckImage(image);
    image.setColorTable({cWhite, cBlack});
    // Any error text libtiff recorded fails the page, even when the row read itself reports
    // success.
    for (int y = 0; y < mHeight; ++y)
        if (TIFFReadScanline(reader.Handle(), image.scanLine(y), uint32_t(y), 0) < 0 || !reader.LastError().isEmpty())
            throw std::runtime_error(("the fax data is damaged: " + reader.LastError()).toStdString());
    return image;
}

} // namespace

// Throws for a size that is zero, negative or over cMaxPagePixels before any decoding starts.
QImage DecodeFax(const QByteArray &mData, int mWidth, int mHeight, const TFaxLayout &mLayout) {
    if (mWidth <= 0 || mHeight <= 0 || qint64(mWidth) * mHeight > cMaxPagePixels)
        throw std::runtime_error("the fax image has no usable size");
    int mode = FAXMODE_CLASSIC;
    if (mLayout.fEncodedByteAlign)
        mode |= FAXMODE_BYTEALIGN;
    // End-of-line codes may be there even where the stream does not promise
    // them, and missing where it does: the other reading is tried as well.
    const int declared = mLayout.fEndOfLine ? mode : mode | FAXMODE_NOEOL;
    try {
        return DecodeFaxAs(mData, mWidth, mHeight, mLayout, declared);
    } catch (const std::runtime_error &) {
        if (mLayout.fK < 0)
            throw; // Group 4 has no end-of-line codes to disagree about
        // The XOR flips only the end-of-line bit; an exception from this second try goes to the
        // caller.
        return DecodeFaxAs(mData, mWidth, mHeight, mLayout, declared ^ FAXMODE_NOEOL);
    }
}

namespace {

// jbig2dec's memory, capped so a damaged stream cannot ask for gigabytes.
struct TJbig2Allocator {
    // fBase must stay first so jbig2dec's allocator pointer casts back; fUsed is the sum of live
    // block sizes.
    Jbig2Allocator fBase;
    size_t fUsed = 0;
};

constexpr size_t cJbig2MaxMemory = size_t(1) << 30;

void *Jbig2Alloc(Jbig2Allocator *mAllocator, size_t mSize) {
    auto *a = reinterpret_cast<TJbig2Allocator *>(mAllocator);
    // The first test keeps the sum from wrapping, since both parts are then at most 1 GiB.
    if (mSize > cJbig2MaxMemory || a->fUsed + mSize > cJbig2MaxMemory)
        return nullptr;
    auto *block = static_cast<size_t *>(malloc(mSize + sizeof(size_t) * 2));
    if (!block)
        return nullptr;
    // The first of the two header words records the block's size for Jbig2Free and Jbig2Realloc.
    block[0] = mSize;
    a->fUsed += mSize;
    return block + 2; // two words keep the block's alignment
}

void Jbig2Free(Jbig2Allocator *mAllocator, void *mBlock) {
    if (!mBlock)
        return;
    auto *a = reinterpret_cast<TJbig2Allocator *>(mAllocator);
    size_t *block = static_cast<size_t *>(mBlock) - 2;
    a->fUsed -= block[0];
    free(block);
}

void *Jbig2Realloc(Jbig2Allocator *mAllocator, void *mBlock, size_t mSize) {
    if (!mBlock)
        return Jbig2Alloc(mAllocator, mSize);
    auto *a = reinterpret_cast<TJbig2Allocator *>(mAllocator);
    size_t *block = static_cast<size_t *>(mBlock) - 2;
    const size_t old = block[0];
    // old is counted in fUsed, so the subtraction cannot wrap: with 900 MiB in use, growing a 100
    // MiB block to 300 MiB would make 1100 MiB and is refused.
    if (mSize > cJbig2MaxMemory || a->fUsed - old + mSize > cJbig2MaxMemory)
        return nullptr;
    // On failure realloc leaves the old block in place, and fUsed is left unchanged with it.
    auto *grown = static_cast<size_t *>(realloc(block, mSize + sizeof(size_t) * 2));
    if (!grown)
        return nullptr;
    grown[0] = mSize;
    a->fUsed = a->fUsed - old + mSize;
    return grown + 2;
}

// Only fatal messages count; warnings and information leave the flag alone.
void Jbig2Error(void *mFailed, const char *, Jbig2Severity mSeverity, uint32_t) {
    if (mSeverity == JBIG2_SEVERITY_FATAL)
        *static_cast<bool *>(mFailed) = true;
}

// Frees a jbig2dec context however the decoding ends.
struct TJbig2Context {
    Jbig2Ctx *fCtx = nullptr;
    // Frees the page context if the function leaves before the explicit free below.
    ~TJbig2Context() {
        if (fCtx)
            jbig2_ctx_free(fCtx);
    }
};

} // namespace

// Returns a 1-bit image of exactly mWidth × mHeight, or throws when the data fails, the decoded
// page has another size, or no image can be allocated.
QImage DecodeJbig2(const QByteArray &mData, const QByteArray &mGlobals, int mWidth, int mHeight) {
    if (mWidth <= 0 || mHeight <= 0 || qint64(mWidth) * mHeight > cMaxPagePixels)
        throw std::runtime_error("the JBIG2 image has no usable size");
    TJbig2Allocator allocator{{Jbig2Alloc, Jbig2Free, Jbig2Realloc}};
    bool failed = false;
    Jbig2GlobalCtx *globals = nullptr;
    if (!mGlobals.isEmpty()) {
        // The globals context reports into the same flag as the page, so a fatal error in the
        // globals also fails the page.
        Jbig2Ctx *g = jbig2_ctx_new(&allocator.fBase, JBIG2_OPTIONS_EMBEDDED, nullptr, Jbig2Error, &failed);
        if (!g)
            throw std::runtime_error("cannot start the JBIG2 decoder");
        jbig2_data_in(g, reinterpret_cast<const unsigned char *>(mGlobals.constData()), size_t(mGlobals.size()));
        globals = jbig2_make_global_ctx(g);
    }
    TJbig2Context page;
    page.fCtx = jbig2_ctx_new(&allocator.fBase, JBIG2_OPTIONS_EMBEDDED, globals, Jbig2Error, &failed);
    if (!page.fCtx) {
        if (globals)
            jbig2_global_ctx_free(globals);
        throw std::runtime_error("cannot start the JBIG2 decoder");
    }
    QImage image;
    // All three must hold: every byte accepted, the page completed, and no fatal message.
    if (jbig2_data_in(page.fCtx, reinterpret_cast<const unsigned char *>(mData.constData()), size_t(mData.size())) >=
            0 &&
        jbig2_complete_page(page.fCtx) >= 0 && !failed) {
        if (Jbig2Image *decoded = jbig2_page_out(page.fCtx)) {
            // A page of another size leaves the image null, which ends in the exception below.
            if (int(decoded->width) == mWidth && int(decoded->height) == mHeight) {
                image = QImage(mWidth, mHeight, QImage::Format_Mono);
                if (!image.isNull()) {
                    image.setColorTable({cWhite, cBlack});
                    // Copies no more than the shorter of the two row lengths; jbig2dec's 1 for
                    // black matches the table.
                    const int bytes = std::min<int>(image.bytesPerLine(), int(decoded->stride));
                    for (int y = 0; y < mHeight; ++y)
                        memcpy(image.scanLine(y), decoded->data + size_t(y) * decoded->stride, size_t(bytes));
                }
            }
            jbig2_release_page(page.fCtx, decoded);
        }
    }
    jbig2_ctx_free(page.fCtx);
    // Cleared so the destructor does not free the context a second time.
    page.fCtx = nullptr;
    // The page context no longer uses the globals once freed.
    if (globals)
        jbig2_global_ctx_free(globals);
    if (image.isNull())
        throw std::runtime_error("the JBIG2 data is damaged");
    return image;
}
