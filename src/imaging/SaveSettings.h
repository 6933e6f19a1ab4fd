#pragma once

#include <cstdint>

// The output settings of saved documents. They are never stored: every start
// of the program begins with the defaults below.

/// Compression of TIFF output. The four CCITT kinds are bilevel: pages are
/// written 1 bit per pixel.
enum TTiffCompression : std::uint8_t {
    ioTIFF_UNCOMPRESSED,
    ioTIFF_CCITT1D, // CCITT modified Huffman run length
    ioTIFF_G3FAX1D, // Group 3, one-dimensional
    ioTIFF_G3FAX2D, // Group 3, two-dimensional
    ioTIFF_G4FAX,   // Group 4
    ioTIFF_LZW,
    ioTIFF_OLDJPEG, // written as ioTIFF_JPEG: the old form is read-only
    ioTIFF_JPEG,
    ioTIFF_PACKBITS,
    ioTIFF_ZIP,     // Adobe Deflate (compression 8)
    ioTIFF_DEFLATE, // Deflate (compression 32946)
    ioTIFF_UNKNOWN  // written as ioTIFF_LZW
};

/// Compression of the page images inside PDF output. The fax kinds write
/// pages 1 bit per pixel.
enum TPdfCompression : std::uint8_t {
    ioPDF_UNCOMPRESSED,
    ioPDF_RLE,
    ioPDF_G4FAX,
    ioPDF_G3FAX2D,
    ioPDF_JPEG,
    ioPDF_LZW
};

/// Paper of PDF output. `iepAuto` (and `iepUnknown`) make each PDF page the
/// size of its image at the image's resolution.
enum TPdfPaperSize : std::uint8_t {
    iepA0,
    iepA1,
    iepA2,
    iepA3,
    iepA4,
    iepA5,
    iepA6,
    iepB5,
    iepLetter,
    iepLegal,
    iepLedger,
    iepTabloid,
    iepAuto,
    iepUnknown
};

struct TSaveSettings {
    int ImageType = -1; ///< kept with the settings; the file extension picks the format
    TTiffCompression TiffCompression = ioTIFF_LZW;
    TPdfCompression PdfCompression = ioPDF_JPEG;
    TPdfPaperSize PdfPaperSize = iepLetter;
    int JpegQuality = 75; ///< 0..100 (values outside are limited)
    int DPI = 300;        ///< output resolution; 0 or less keeps each page's own
};

/// True for the CCITT kinds, which write 1-bit pages.
inline bool IsBilevelCompression(TTiffCompression mCompression) {
    return mCompression == ioTIFF_CCITT1D || mCompression == ioTIFF_G3FAX1D || mCompression == ioTIFF_G3FAX2D ||
           mCompression == ioTIFF_G4FAX;
}

inline bool IsBilevelCompression(TPdfCompression mCompression) {
    return mCompression == ioPDF_G4FAX || mCompression == ioPDF_G3FAX2D;
}
