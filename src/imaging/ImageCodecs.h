#pragma once

#include <QByteArray>
#include <QImage>

#include <cstdint>

// Page rasters in the three forms the writers encode, the conversions that
// make them, and the encoders (libtiff's codecs through a one-strip TIFF in
// memory, libjpeg-turbo). Everything here is safe to call from several
// threads at once on different images. Failures throw std::runtime_error.

/// The three pixel forms of output pages.
enum TRasterKind {
    rkBilevel, ///< QImage::Format_Mono, bit 1 = black, colour table {white, black}
    rkGray,    ///< QImage::Format_Grayscale8
    rkRgb      ///< QImage::Format_RGB888
};

/// True when every colour the image can hold is grey (grey formats, grey palettes).
bool IsGreyImage(const QImage &mImage);

/// A 1-bit copy with bit 1 = black. A 1-bit image keeps its pixels; any other
/// is cut where `BilevelCut` of its grey says.
QImage ToBilevel(const QImage &mImage);
/// The grey level below which pixels of the 8-bit grey `mGray` become black:
/// the cut that best separates ink from paper (Otsu's method on the grey
/// histogram, in the middle of the empty levels between the two classes). A
/// page of one grey keeps its colour: white when light, black when dark.
int BilevelCut(const QImage &mGray);
/// An 8-bit grey copy (transparent parts on white).
QImage ToGray8(const QImage &mImage);
/// A 24-bit RGB copy (transparent parts on white).
QImage ToRgb888(const QImage &mImage);
/// The image in the form of `mKind`.
QImage ToRasterKind(const QImage &mImage, TRasterKind mKind);

/// Resamples to the given size by taking the nearest pixel (no filtering);
/// 1-bit images stay 1-bit.
QImage ResampleNearest(const QImage &mImage, int mWidth, int mHeight);

/// The rows of a raster packed without padding (1-bit rows as whole bytes).
QByteArray PackedRows(const QImage &mRaster, TRasterKind mKind);

/// The bytes of one strip holding the whole raster, compressed by libtiff
/// with `mCompression` (a TIFF COMPRESSION_* value; `mGroup3Options` for
/// CCITT Group 3). Bilevel rasters are written as MINISWHITE (1 = black).
QByteArray EncodeTiffStrip(const QImage &mRaster, TRasterKind mKind, uint16_t mCompression,
                           uint32_t mGroup3Options = 0);

/// A baseline JPEG of a grey or RGB raster at `mQuality` (0..100) with the
/// resolution stored in its header. `mFastDct` trades a little precision for
/// speed (libjpeg's fast integer transform).
QByteArray EncodeJpeg(const QImage &mRaster, TRasterKind mKind, int mQuality, int mDpiX, int mDpiY,
                      bool mFastDct = false);

/// Decodes a JPEG into Format_Grayscale8 (one channel) or Format_RGB888, with
/// the resolution of its header in the image (0 when it states none). A null
/// image when the data is not a readable JPEG. `mScaleDenom` (1, 2, 4 or 8)
/// decodes at that fraction of the size, far faster (for previews).
/// `mStrict` also gives a null image for data that libjpeg can only make good
/// (cut short, corrupt), for bytes that should be whole: those we wrote.
QImage DecodeJpeg(const QByteArray &mData, bool mFastDct = false, int mScaleDenom = 1, bool mStrict = false);

/// What the header of a JPEG states, read without decoding the pixels.
struct TJpegHeader {
    int fWidth = 0;
    int fHeight = 0;
    bool fGrey = false;
    double fDpiX = 0; ///< 0 when the header states no resolution
    double fDpiY = 0;
};

/// Reads the header of a JPEG; false when the data does not start with one
/// that a decoder accepts (one or three components).
bool ReadJpegHeader(const QByteArray &mData, TJpegHeader &mHeader);

/// True when decoding the JPEG can start: its header and also the tables that
/// are only checked when decoding starts (a damaged Huffman table passes
/// ReadJpegHeader and then fails every decode). Decodes no pixels of a
/// baseline JPEG; a progressive one has its scans read.
bool JpegStartsDecoding(const QByteArray &mData);

/// How a CCITT fax stream is laid out, as a PDF's CCITTFaxDecode parameters
/// state it.
struct TFaxLayout {
    int fK = 0;                     ///< < 0 Group 4, 0 Group 3 1-D, > 0 Group 3 2-D
    bool fEncodedByteAlign = false; ///< each coded row starts on a byte
    bool fEndOfLine = false;        ///< rows are led by end-of-line codes
};

/// Decodes a CCITT fax stream of `mWidth` x `mHeight` pixels with libtiff's
/// fax decoder into Format_Mono with bit 1 = black (the colour table
/// {white, black}). Throws std::runtime_error when the stream does not decode
/// to that many rows.
QImage DecodeFax(const QByteArray &mData, int mWidth, int mHeight, const TFaxLayout &mLayout);

/// Decodes an embedded JBIG2 stream (a PDF's JBIG2Decode data, with the
/// global segments of /JBIG2Globals when given) with jbig2dec into
/// Format_Mono with bit 1 = black. Throws std::runtime_error when it holds no
/// page of `mWidth` x `mHeight` pixels or is damaged.
QImage DecodeJbig2(const QByteArray &mData, const QByteArray &mGlobals, int mWidth, int mHeight);
