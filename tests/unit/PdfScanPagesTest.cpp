// Scanned PDFs made here from known images with each filter: pages that are
// one image over the page are taken bit for bit (or byte for byte), every
// other page is rendered and looks as a reference renderer draws it.

#include "ImagingTestSupport.h"
#include "TestSupport.h"
#include "imaging/ImageCodecs.h"
#include "imaging/ImageLoader.h"
#include "imaging/PageWriter.h"
#include "imaging/PdfContentCheck.h"
#include "imaging/PdfScanPages.h"
#include "util/InkvaleError.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QPainter>
#include <QtEndian>

#include <qpdf/QPDF.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFPageObjectHelper.hh>
#include <qpdf/QPDFWriter.hh>

#include <tiffio.h>

#include <cstdio>
#include <string>
#include <vector>
#include <jpeglib.h>
#include <zlib.h>

// The cases below name only the fields of a page they set.
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"

namespace {

// One page of a scanned PDF: an image stream as given, drawn by `fContent`
// (by default over the whole page).
struct TScanPage {
    // The stream's bytes exactly as stored in the file, already encoded for fFilter; nothing here
    // encodes them.
    QByteArray fData;
    int fWidth = 0;
    int fHeight = 0;
    // Parsed as PDF objects, so "null" leaves the image without a filter or without decode
    // parameters; fParms must parse to a dictionary whenever fGlobals is set, since the globals
    // stream is added to it as a key.
    std::string fFilter = "null";
    std::string fParms = "null";
    std::string fColours = "/DeviceGray";
    int fBits = 1;
    std::string fExtra; // more keys of the image, e.g. "/Decode [1 0]"
    // A zero size makes the page fWidth × 0.72 by fHeight × 0.72 points, 72 points to the inch
    // over 100 pixels to the inch: 408 pixels give 293.76 points, 4.08 inches, so the image lands
    // at exactly 100 DPI.
    double fPageW = 0;  // points; 0: the image at 100 DPI
    double fPageH = 0;
    std::string fContent; // empty: "q W 0 0 H 0 0 cm /Im0 Do Q"
    int fRotate = 0;
    QByteArray fGlobals;  // JBIG2 global segments
    std::string fForm;    // the content of a form /Fx0 the page may draw
    int fAnnotFlags = -1; // a square annotation with an appearance and these /F flags; -1: none
};

// Fixed notation with four decimals, since PDF numbers take no exponent: 408 × 0.72 is written
// "293.7600".
std::string Num(double mValue) {
    return QString::number(mValue, 'f', 4).toStdString();
}

// Writes one page per entry in the order given, each with its own image stream under the name /Im0
// and one shared font under /F1, so the loader's page i comes from mPages[i].
void WriteScanPdf(const QString &mFileName, const std::vector<TScanPage> &mPages) {
    QPDF pdf;
    pdf.emptyPDF();
    QPDFPageDocumentHelper document(pdf);
    // One indirect font object, referred to by every page and every form.
    QPDFObjectHandle font =
        pdf.makeIndirectObject(QPDFObjectHandle::parse("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"));
    for (const TScanPage &p : mPages) {
        const double w = p.fPageW > 0 ? p.fPageW : p.fWidth * 0.72, h = p.fPageH > 0 ? p.fPageH : p.fHeight * 0.72;
        QPDFObjectHandle image = pdf.newStream();
        // The image dictionary is built as text; fExtra goes in verbatim, so a case can add any
        // key such as /Decode or /SMask.
        image.replaceDict(QPDFObjectHandle::parse("<< /Type /XObject /Subtype /Image /Width " +
                                                  std::to_string(p.fWidth) + " /Height " + std::to_string(p.fHeight) +
                                                  " /ColorSpace " + p.fColours + " /BitsPerComponent " +
                                                  std::to_string(p.fBits) + ' ' + p.fExtra + " >>"));
        QPDFObjectHandle parms = QPDFObjectHandle::parse(p.fParms);
        // The global segments go in a stream of their own, referred to from the decode parameters
        // under /JBIG2Globals.
        if (!p.fGlobals.isEmpty())
            parms.replaceKey("/JBIG2Globals", pdf.newStream(p.fGlobals.toStdString()));
        // The data is given together with its filter and parameters, so qpdf stores the bytes as
        // already encoded under that filter.
        image.replaceStreamData(p.fData.toStdString(), QPDFObjectHandle::parse(p.fFilter), parms);
        // The default content scales the image's unit square to w × h points from the origin, so
        // the image covers the page exactly.
        const std::string content =
            p.fContent.empty() ? "q " + Num(w) + " 0 0 " + Num(h) + " 0 0 cm /Im0 Do Q" : p.fContent;
        // The resource dictionaries start empty and are filled just below with /Im0, /F1 and, if
        // asked, /Fx0.
        QPDFObjectHandle page = pdf.makeIndirectObject(
            QPDFObjectHandle::parse("<< /Type /Page /MediaBox [0 0 " + Num(w) + ' ' + Num(h) + "] /Rotate " +
                                    std::to_string(p.fRotate) + " /Resources << /XObject << >> /Font << >> >> >>"));
        page.getKey("/Resources").getKey("/XObject").replaceKey("/Im0", image);
        page.getKey("/Resources").getKey("/Font").replaceKey("/F1", font);
        // The form takes the page's size as its bounding box and gets its own /F1, so content can
        // draw it with "/Fx0 Do" and text inside it uses the shared font.
        if (!p.fForm.empty()) {
            QPDFObjectHandle form = pdf.newStream(p.fForm);
            form.replaceDict(QPDFObjectHandle::parse("<< /Type /XObject /Subtype /Form /BBox [0 0 " + Num(w) + ' ' +
                                                     Num(h) + "] /Resources << /Font << >> >> >>"));
            form.getDict().getKey("/Resources").getKey("/Font").replaceKey("/F1", font);
            page.getKey("/Resources").getKey("/XObject").replaceKey("/Fx0", form);
        }
        page.replaceKey("/Contents", pdf.newStream(content));
        // The appearance strokes a 6-point black rectangle inside its 100 × 60 box, and the
        // annotation's rectangle is also 100 × 60 points, so it draws unscaled with its corner at
        // 40, 40.
        if (p.fAnnotFlags >= 0) {
            QPDFObjectHandle appearance = pdf.newStream("0 0 0 RG 6 w 3 3 94 54 re S");
            appearance.replaceDict(QPDFObjectHandle::parse("<< /Type /XObject /Subtype /Form /BBox [0 0 100 60] >>"));
            QPDFObjectHandle annot = pdf.makeIndirectObject(
                QPDFObjectHandle::parse("<< /Type /Annot /Subtype /Square /Rect [40 40 140 100] /C [0 0 0] /F " +
                                        std::to_string(p.fAnnotFlags) + " >>"));
            annot.replaceKey("/AP", QPDFObjectHandle::parse("<< >>"));
            annot.getKey("/AP").replaceKey("/N", appearance);
            page.replaceKey("/Annots", QPDFObjectHandle::newArray({annot}));
        }
        // false appends the page at the end, keeping the order of mPages.
        document.addPage(QPDFPageObjectHelper(page), false);
    }
    // The writer keeps the name's pointer until write(): the bytes must outlive it.
    const QByteArray name = QFile::encodeName(mFileName);
    QPDFWriter writer(pdf, name.constData());
    // With no decoding and no compression the writer copies each stream's bytes unchanged, so the
    // loader meets the filter under test and not one the writer chose.
    writer.setDecodeLevel(qpdf_dl_none);
    writer.setCompressStreams(false);
    writer.write();
}

// The scan every case starts from: a form in black and white, 1 bit = black.
QImage ScanImage(int mWidth = 408, int mHeight = 520) {
    // At the default size and 0.72 points per pixel, a page of this image is 4.08 × 5.2 inches.
    return ToBilevel(MakeFormImage(mWidth, mHeight, 2, false));
}

// A 1-bit image's rows as a PDF's grey samples (0 = black), packed.
QByteArray GreySamples(const QImage &mMono) {
    // PackedRows with rkBilevel gives 1 for black, while 1-bit /DeviceGray samples read 0 as
    // black, so every byte is flipped, row padding included.
    QByteArray rows = PackedRows(mMono, rkBilevel);
    for (char &c : rows)
        c = char(~c);
    return rows;
}

QByteArray Deflate(const QByteArray &mData) {
    // What is left is a bare zlib stream, the form /FlateDecode reads.
    return qCompress(mData).mid(4); // qCompress leads with the length
}

// JBIG2's segment headers and size fields are big-endian.
QByteArray BigEndian32(quint32 mValue) {
    QByteArray bytes(4, '\0');
    qToBigEndian(mValue, bytes.data());
    return bytes;
}

// An embedded JBIG2 stream: page information, one generic region in MMR mode
// carrying Group 4 bytes (the same code), end of page.
QByteArray Jbig2OfG4(const QImage &mMono) {
    // A segment header: its number (4 bytes), its type as the flags byte, a zero count of
    // referred-to segments, page association 1 and the data length (4 bytes), then the data
    // itself.
    auto segment = [](quint32 mNumber, char mType, const QByteArray &mData) {
        return BigEndian32(mNumber) + mType + char(0) + char(1) + BigEndian32(quint32(mData.size())) + mData;
    };
    const QByteArray size = BigEndian32(quint32(mMono.width())) + BigEndian32(quint32(mMono.height()));
    // Page information: width and height, both resolutions 0, then three zero bytes for the flags
    // and the two bytes of striping.
    const QByteArray pageInfo = size + BigEndian32(0) + BigEndian32(0) + char(0) + char(0) + char(0);
    // The region: width, height, x and y at 0, a zero combination-operator byte, then
    // generic-region flags of 1, the MMR bit, so the rest is read as the same two-dimensional code
    // Group 4 writes.
    const QByteArray region = size + BigEndian32(0) + BigEndian32(0) + char(0) + char(1) +
                              EncodeTiffStrip(mMono, rkBilevel, COMPRESSION_CCITTFAX4);
    constexpr char cPageInfo = 48, cImmediateGeneric = 38, cEndOfPage = 49;
    // Segments 0, 1 and 2 in order, all on page 1; the end of page carries no data.
    return segment(0, cPageInfo, pageInfo) + segment(1, cImmediateGeneric, region) + segment(2, cEndOfPage, {});
}

// A CMYK JPEG (no other encoder here writes one).
QByteArray CmykJpeg(int mWidth, int mHeight) {
    jpeg_compress_struct info;
    jpeg_error_mgr error;
    info.err = jpeg_std_error(&error);
    jpeg_create_compress(&info);
    unsigned char *out = nullptr;
    unsigned long size = 0;
    // jpeg_mem_dest allocates the output buffer and sets out and size as compression finishes; the
    // buffer is copied into a QByteArray and then released with free.
    jpeg_mem_dest(&info, &out, &size);
    info.image_width = JDIMENSION(mWidth);
    info.image_height = JDIMENSION(mHeight);
    info.input_components = 4;
    info.in_color_space = JCS_CMYK;
    jpeg_set_defaults(&info);
    jpeg_start_compress(&info, TRUE);
    // Four samples per pixel, C, M, Y and K.
    std::vector<unsigned char> row(size_t(mWidth) * 4);
    while (info.next_scanline < info.image_height) {
        for (int x = 0; x < mWidth; ++x) {
            // Channel values by quadrant: left pixels get C 200, top rows M 180 and the rest 20,
            // and only the top-left quadrant has K 60. The case using it is rendered, so no exact
            // values are compared.
            const bool left = x < mWidth / 2, top = info.next_scanline < info.image_height / 2;
            row[4 * size_t(x)] = left ? 200 : 0;
            row[4 * size_t(x) + 1] = top ? 180 : 20;
            row[4 * size_t(x) + 2] = 0;
            row[4 * size_t(x) + 3] = left && top ? 60 : 0;
        }
        JSAMPROW r = row.data();
        // Each call writes one scanline and advances next_scanline, which ends the loop.
        jpeg_write_scanlines(&info, &r, 1);
    }
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    QByteArray jpeg(reinterpret_cast<const char *>(out), qsizetype(size));
    free(out);
    return jpeg;
}

// A JPEG whose first Huffman table claims more one-bit codes than there can
// be: its header reads, its decoding cannot start.
QByteArray WithImpossibleHuffmanTable(QByteArray mJpeg) {
    // The first DHT marker; without one there is nothing to change and an empty array comes back.
    const qsizetype table = mJpeg.indexOf(QByteArray("\xFF\xC4", 2));
    if (table < 0)
        return {};
    // counts[0] is the number of one-bit codes and counts[n - 1] that of n-bit ones, for n up to
    // 16.
    const qsizetype counts = table + 5; // marker, length, class and id
    // Two codes move from the first length of 2 bits or more that has at least two, onto the
    // one-bit count, so the total of symbols and the segment's length still agree and the header
    // parses: counts 0, 2, ... become 2, 0, .... If no length has two codes the result is empty.
    for (int bits = 2; bits <= 16; ++bits) {
        char &count = mJpeg[counts + bits - 1];
        if (uchar(count) >= 2) {
            count = char(uchar(count) - 2); // as many symbols in all
            mJpeg[counts] = char(uchar(mJpeg[counts]) + 2);
            return mJpeg;
        }
    }
    return {};
}

// Rows with a PNG "Up" predictor byte in front of each (Flate /Predictor 12).
QByteArray PngUpRows(const QImage &mRgb) {
    // Each row gets filter byte 2, PNG's Up, then each byte minus the one above it modulo 256, the
    // first row minus zero. Only width × 3 bytes of each scanline are read, so RGB888's row
    // padding stays out.
    QByteArray out;
    const int bytes = mRgb.width() * 3;
    for (int y = 0; y < mRgb.height(); ++y) {
        out += char(2);
        const uchar *row = mRgb.constScanLine(y), *above = y > 0 ? mRgb.constScanLine(y - 1) : nullptr;
        for (int i = 0; i < bytes; ++i)
            out += char(row[i] - (above ? above[i] : 0));
    }
    return out;
}

// Rows as differences from the left neighbour (/Predictor 2, TIFF's).
QByteArray TiffPredictedRows(const QImage &mGray) {
    // The first sample of each row is kept and each later one becomes its difference from its left
    // neighbour modulo 256; with /Colors 1 and 8 bits this is what /Predictor 2 undoes.
    QByteArray out;
    for (int y = 0; y < mGray.height(); ++y) {
        const uchar *row = mGray.constScanLine(y);
        for (int x = 0; x < mGray.width(); ++x)
            out += char(row[x] - (x > 0 ? row[x - 1] : 0));
    }
    return out;
}

QImage Gray(const QImage &mImage) {
    return mImage.convertToFormat(QImage::Format_Grayscale8);
}

// Under PDF's CCITTFax parameters /K -1 means pure Group 4, 0 one-dimensional Group 3 and a
// positive value mixed 2-D Group 3; mMore adds keys such as /BlackIs1.
std::string ParmsOf(int mK, int mWidth, const std::string &mMore = {}) {
    return "<< /K " + std::to_string(mK) + " /Columns " + std::to_string(mWidth) + ' ' + mMore + " >>";
}

} // namespace

// Each filter and each kind of content, one page apiece in one document:
// taken pages equal their source image, rendered ones the reference renderer.
TEST(PdfScanPages, EachPageTakenFromItsImageOrRendered) {
    TScratchDir dir;
    const QImage scan = ScanImage();
    const int w = scan.width(), h = scan.height();
    // The inverted scan feeds the BlackIs1 and Decode [1 0] cases, each of which must turn it back
    // into scan.
    const QImage inverted = [&] {
        QImage i = scan;
        i.invertPixels();
        return i;
    }();
    const QImage form = MakeFormImage(w, h, 3, true);
    const QImage gray = Gray(form), rgb = form.convertToFormat(QImage::Format_RGB888);
    QList<QRgb> sixteen; // a palette for 4-bit samples
    // k × 17 runs from 0 to 255 in 16 steps, giving sixteen distinct entries for the indexed
    // image.
    for (int k = 0; k < 16; ++k)
        sixteen << qRgb(k * 17, 255 - k * 17, (k * 53) % 256);
    const QImage indexed = form.convertToFormat(QImage::Format_Indexed8, sixteen, Qt::ThresholdDither);
    // Taken DCT pages are compared with DecodeJpeg of these same bytes, so the loader must keep
    // the decoder's pixels as they are.
    const QByteArray jpegGray = EncodeJpeg(gray, rkGray, 80, 100, 100);
    const QByteArray jpegRgb = EncodeJpeg(rgb, rkRgb, 80, 100, 100);
    // " W H" in points, put after "0 0" to make a rectangle of the whole page.
    const std::string size = " " + Num(w * 0.72) + ' ' + Num(h * 0.72);
    const std::string overPage = "q " + Num(w * 0.72) + " 0 0 " + Num(h * 0.72) + " 0 0 cm /Im0 Do Q";
    const std::string g4Parms = ParmsOf(-1, w);

    // One page's input with what the loader must report for it; fExpected and fBits are checked
    // only for taken pages.
    struct TCase {
        const char *fName;
        TScanPage fPage;
        TPdfOrigin fOrigin;
        QImage fExpected; // taken pages: exactly these pixels
        int fBits;
    };
    // The list's order is the page order: case i is page i. Pages are written positionally, so the
    // fields of TScanPage must keep their order. Rotate -90 expects the same image as 270, a
    // quarter turn back being three quarters forward.
    std::vector<TCase> cases = {
        {"G4",
         {EncodeTiffStrip(scan, rkBilevel, COMPRESSION_CCITTFAX4), w, h, "/CCITTFaxDecode", g4Parms},
         poTaken,
         scan,
         1},
        {"G3 1-D",
         {EncodeTiffStrip(scan, rkBilevel, COMPRESSION_CCITTFAX3), w, h, "/CCITTFaxDecode", ParmsOf(0, w)},
         poTaken,
         scan,
         1},
        {"G3 2-D",
         {EncodeTiffStrip(scan, rkBilevel, COMPRESSION_CCITTFAX3, GROUP3OPT_2DENCODING), w, h, "/CCITTFaxDecode",
          ParmsOf(1, w)},
         poTaken,
         scan,
         1},
        {"CCITT RLE",
         {EncodeTiffStrip(scan, rkBilevel, COMPRESSION_CCITTRLE), w, h, "/CCITTFaxDecode",
          ParmsOf(0, w, "/EncodedByteAlign true")},
         poTaken,
         scan,
         1},
        {"BlackIs1",
         {EncodeTiffStrip(inverted, rkBilevel, COMPRESSION_CCITTFAX4), w, h, "/CCITTFaxDecode",
          ParmsOf(-1, w, "/BlackIs1 true")},
         poTaken,
         scan,
         1},
        {"Decode 1 0",
         {EncodeTiffStrip(inverted, rkBilevel, COMPRESSION_CCITTFAX4), w, h, "/CCITTFaxDecode", g4Parms, "/DeviceGray",
          1, "/Decode [1 0]"},
         poTaken,
         scan,
         1},
        {"JBIG2", {Jbig2OfG4(scan), w, h, "/JBIG2Decode"}, poTaken, scan, 1},
        {"DCT grey", {jpegGray, w, h, "/DCTDecode", "null", "/DeviceGray", 8}, poTaken, DecodeJpeg(jpegGray), 8},
        {"DCT RGB", {jpegRgb, w, h, "/DCTDecode", "null", "/DeviceRGB", 8}, poTaken, DecodeJpeg(jpegRgb), 24},
        {"DCT CMYK", {CmykJpeg(w, h), w, h, "/DCTDecode", "null", "/DeviceCMYK", 8}, poRendered, {}, 24},
        {"Flate grey",
         {Deflate(PackedRows(gray, rkGray)), w, h, "/FlateDecode", "null", "/DeviceGray", 8},
         poTaken,
         gray,
         8},
        {"Flate grey, TIFF predictor",
         {Deflate(TiffPredictedRows(gray)), w, h, "/FlateDecode",
          "<< /Predictor 2 /Colors 1 /BitsPerComponent 8 /Columns " + std::to_string(w) + " >>", "/DeviceGray", 8},
         poTaken,
         gray,
         8},
        {"Flate RGB, PNG predictor",
         {Deflate(PngUpRows(rgb)), w, h, "/FlateDecode",
          "<< /Predictor 12 /Colors 3 /BitsPerComponent 8 /Columns " + std::to_string(w) + " >>", "/DeviceRGB", 8},
         poTaken,
         rgb,
         24},
        {"Flate 1-bit", {Deflate(GreySamples(scan)), w, h, "/FlateDecode"}, poTaken, scan, 1},
        {"LZW grey",
         {EncodeTiffStrip(gray, rkGray, COMPRESSION_LZW), w, h, "/LZWDecode", "null", "/DeviceGray", 8},
         poTaken,
         gray,
         8},
        {"Rotate 90",
         {EncodeTiffStrip(scan, rkBilevel, COMPRESSION_CCITTFAX4), w, h, "/CCITTFaxDecode", g4Parms, "/DeviceGray", 1,
          "", 0, 0, "", 90},
         poTaken,
         scan.transformed(QTransform().rotate(90)),
         1},
        // Every turn, bit for bit: the page as a viewer shows it.
        {"Rotate 180",
         {EncodeTiffStrip(scan, rkBilevel, COMPRESSION_CCITTFAX4), w, h, "/CCITTFaxDecode", g4Parms, "/DeviceGray", 1,
          "", 0, 0, "", 180},
         poTaken,
         scan.transformed(QTransform().rotate(180)),
         1},
        {"Rotate 270",
         {EncodeTiffStrip(scan, rkBilevel, COMPRESSION_CCITTFAX4), w, h, "/CCITTFaxDecode", g4Parms, "/DeviceGray", 1,
          "", 0, 0, "", 270},
         poTaken,
         scan.transformed(QTransform().rotate(270)),
         1},
        {"Rotate -90",
         {EncodeTiffStrip(scan, rkBilevel, COMPRESSION_CCITTFAX4), w, h, "/CCITTFaxDecode", g4Parms, "/DeviceGray", 1,
          "", 0, 0, "", -90},
         poTaken,
         scan.transformed(QTransform().rotate(270)),
         1},
        // An annotation that shows is drawn over the scan: the page is
        // rendered. A hidden one changes nothing: the page is its image.
        {"Visible annotation",
         {EncodeTiffStrip(scan, rkBilevel, COMPRESSION_CCITTFAX4),
          w,
          h,
          "/CCITTFaxDecode",
          g4Parms,
          "/DeviceGray",
          1,
          "",
          0,
          0,
          "",
          0,
          {},
          "",
          4},
         poRendered,
         {},
         1},
        {"Hidden annotation",
         {EncodeTiffStrip(scan, rkBilevel, COMPRESSION_CCITTFAX4),
          w,
          h,
          "/CCITTFaxDecode",
          g4Parms,
          "/DeviceGray",
          1,
          "",
          0,
          0,
          "",
          0,
          {},
          "",
          2},
         poTaken,
         scan,
         1},
        {"OCR text layer",
         {EncodeTiffStrip(scan, rkBilevel, COMPRESSION_CCITTFAX4), w, h, "/CCITTFaxDecode", g4Parms, "/DeviceGray", 1,
          "", 0, 0, overPage + " BT 3 Tr /F1 12 Tf 20 20 Td (Invisible words) Tj ET"},
         poTaken,
         scan,
         1},
        {"OCR text layer in a form",
         {EncodeTiffStrip(scan, rkBilevel, COMPRESSION_CCITTFAX4),
          w,
          h,
          "/CCITTFaxDecode",
          g4Parms,
          "/DeviceGray",
          1,
          "",
          0,
          0,
          overPage + " q 1 0 0 1 0 0 cm /Fx0 Do Q",
          0,
          {},
          "BT 3 Tr /F1 12 Tf 20 20 Td (Invisible) Tj ET"},
         poTaken,
         scan,
         1},
        {"Visible text in a form",
         {EncodeTiffStrip(scan, rkBilevel, COMPRESSION_CCITTFAX4),
          w,
          h,
          "/CCITTFaxDecode",
          g4Parms,
          "/DeviceGray",
          1,
          "",
          0,
          0,
          overPage + " /Fx0 Do",
          0,
          {},
          "BT /F1 12 Tf 20 20 Td (Visible) Tj ET"},
         poRendered,
         {},
         1},
        {"Clipped to the page",
         {EncodeTiffStrip(scan, rkBilevel, COMPRESSION_CCITTFAX4), w, h, "/CCITTFaxDecode", g4Parms, "/DeviceGray", 1,
          "", 0, 0, "q 0 0" + size + " re W n " + overPage + " Q"},
         poTaken,
         scan,
         1},
        {"A matrix of four numbers",
         {EncodeTiffStrip(scan, rkBilevel, COMPRESSION_CCITTFAX4), w, h, "/CCITTFaxDecode", g4Parms, "/DeviceGray", 1,
          "", 0, 0, "q 0 0" + size + " re W n q" + size + " 0 0 cm /Im0 Do Q Q"},
         poRendered,
         {},
         1},
        {"Image not covering the page",
         {EncodeTiffStrip(scan, rkBilevel, COMPRESSION_CCITTFAX4), w, h, "/CCITTFaxDecode", g4Parms, "/DeviceGray", 1,
          "", 0, 0, "q " + Num(w * 0.36) + " 0 0 " + Num(h * 0.36) + " 20 20 cm /Im0 Do Q"},
         poRendered,
         {},
         1},
        {"One text line",
         {EncodeTiffStrip(scan, rkBilevel, COMPRESSION_CCITTFAX4), w, h, "/CCITTFaxDecode", g4Parms, "/DeviceGray", 1,
          "", 0, 0, overPage + " BT /F1 12 Tf 20 20 Td (Visible words) Tj ET"},
         poRendered,
         {},
         1},
        {"Damaged G4", {QByteArray(500, '\x55'), w, h, "/CCITTFaxDecode", g4Parms}, poRendered, {}, 1},
        {"Damaged JPEG table",
         {WithImpossibleHuffmanTable(jpegGray), w, h, "/DCTDecode", "null", "/DeviceGray", 8},
         poRendered,
         {},
         8},
        {"Soft mask",
         {EncodeTiffStrip(scan, rkBilevel, COMPRESSION_CCITTFAX4), w, h, "/CCITTFaxDecode", g4Parms, "/DeviceGray", 1,
          "/SMask << /Type /XObject /Subtype /Image /Width 1 /Height 1 /ColorSpace /DeviceGray /BitsPerComponent 8 "
          "/Length 1 >>"},
         poRendered,
         {},
         1},
    };
    {
        // 4-bit indexed samples.
        QByteArray samples;
        // The Indexed colour space's lookup: R, G, B for each colour-table entry in order, written
        // as a hex string, with hival one less than the count.
        QByteArray palette;
        for (QRgb c : indexed.colorTable()) {
            palette += char(qRed(c));
            palette += char(qGreen(c));
            palette += char(qBlue(c));
        }
        // Two 4-bit indices per byte, the left pixel in the high nibble; with an odd width the
        // last low nibble is 0, so every row starts on a new byte. At w 408 each row is 204 bytes.
        for (int y = 0; y < h; ++y) {
            const uchar *row = indexed.constScanLine(y);
            for (int x = 0; x < w; x += 2)
                samples += char((row[x] << 4) | (x + 1 < w ? row[x + 1] : 0));
        }
        // Pushed after the list, this case becomes the last page.
        cases.push_back({"Flate indexed 4-bit",
                         {Deflate(samples), w, h, "/FlateDecode", "null",
                          "[/Indexed /DeviceRGB " + std::to_string(indexed.colorCount() - 1) + " <" +
                              palette.toHex().toStdString() + ">]",
                          4},
                         poTaken,
                         indexed.convertToFormat(QImage::Format_RGB888),
                         24});
    }
    std::vector<TScanPage> pages;
    for (const TCase &c : cases)
        pages.push_back(c.fPage);
    const QString pdf = dir.File(QStringLiteral("scans.pdf"));
    WriteScanPdf(pdf, pages);

    TPageList loaded;
    // Loading the pages and reading only the document information must agree on each page's
    // origin.
    ASSERT_TRUE(LoadDocumentPages(pdf, loaded));
    ASSERT_EQ(loaded.Count(), int(cases.size()));
    const QList<TPageInfo> infos = ReadDocumentInfo(pdf);
    for (size_t i = 0; i < cases.size(); ++i) {
        const TCase &c = cases[i];
        SCOPED_TRACE(c.fName);
        const TPage &page = loaded.Page(int(i));
        EXPECT_EQ(page.fPdfOrigin, c.fOrigin);
        EXPECT_EQ(infos.value(int(i)).fPdfOrigin, c.fOrigin);
        // A taken page must report being encoded and 100 DPI, the page having been written at 0.72
        // points per pixel; a tolerance of 0 means not one pixel may differ.
        if (c.fOrigin == poTaken) {
            EXPECT_TRUE(page.IsEncoded());
            EXPECT_EQ(page.BitsPerPixel(), c.fBits);
            EXPECT_EQ(page.fDpiX, 100);
            EXPECT_EQ(page.fDpiY, 100);
            ASSERT_EQ(page.Image().size(), c.fExpected.size());
            EXPECT_EQ(page.Image().depth(), c.fBits == 24 ? 24 : c.fBits);
            EXPECT_EQ(DiffFraction(page.Image(), c.fExpected, 0), 0.0);
            // For colour the RGB888 bytes must also match, not only the fraction of differing
            // pixels.
            if (c.fBits == 24) {
                EXPECT_EQ(page.Image().convertToFormat(QImage::Format_RGB888),
                          c.fExpected.convertToFormat(QImage::Format_RGB888));
            }
        } else {
            // Rendered pages come out at 300 DPI and are compared with the reference renderer at
            // the same resolution, allowing at most 1% of pixels to differ.
            EXPECT_EQ(page.fDpiX, 300);
            const QImage reference = RenderPdfPage(pdf, int(i) + 1, 300);
            EXPECT_LE(DiffFraction(page.Image(), reference, 48, 1), 0.01);
        }
    }
}

// A fax of unequal resolutions becomes square at its horizontal resolution,
// the one along its rows, also when the page is turned.
TEST(PdfScanPages, UnequalResolutionsAreSquaredAtTheHorizontalOne) {
    TScratchDir dir;
    // The page is 144 × 72 points, 2 × 1 inches: 408 / 2 = 204 DPI across and 98 / 1 = 98 down.
    // Squared at 204, the height becomes 98 × 204 / 98 = 204 rows, so the image is 408 × 204.
    const QImage scan = ScanImage(408, 98); // 2 x 1 inches at 204 x 98 DPI
    const QString pdf = dir.File(QStringLiteral("fax.pdf"));
    const QByteArray g4 = EncodeTiffStrip(scan, rkBilevel, COMPRESSION_CCITTFAX4);
    WriteScanPdf(pdf, {{g4, 408, 98, "/CCITTFaxDecode", ParmsOf(-1, 408), "/DeviceGray", 1, "", 144, 72},
                       {g4, 408, 98, "/CCITTFaxDecode", ParmsOf(-1, 408), "/DeviceGray", 1, "", 144, 72, "", 90}});
    TPageList pages;
    ASSERT_TRUE(LoadDocumentPages(pdf, pages));
    ASSERT_EQ(pages.Count(), 2);
    const QImage squared = ResampleNearest(scan, 408, 204);
    for (int i = 0; i < 2; ++i) {
        SCOPED_TRACE(i);
        const TPage &page = pages.Page(i);
        EXPECT_EQ(page.fPdfOrigin, poTaken);
        // The second page is turned 90 degrees, so its size swaps to 204 × 408 while both
        // resolutions stay 204.
        EXPECT_EQ(page.Size(), i == 0 ? QSize(408, 204) : QSize(204, 408));
        EXPECT_EQ(page.fDpiX, 204);
        EXPECT_EQ(page.fDpiY, 204);
        const QImage expected = i == 0 ? squared : squared.transformed(QTransform().rotate(90));
        EXPECT_EQ(DiffFraction(page.Image(), expected, 0), 0.0);
    }
}

// Written as G4 at the scan's resolution, a taken 1-bit page keeps exactly
// its bits; written at another, it is only resampled, never re-dithered.
TEST(PdfScanPages, G4OutputHoldsTheScansBits) {
    TScratchDir dir;
    // Written at the default 0.72 points per pixel, hence 100 DPI, the same resolution the output
    // is asked for below.
    const QImage scan = ScanImage(850, 1100);
    const QString pdf = dir.File(QStringLiteral("scan.pdf"));
    // The same bits once as JBIG2 and once as G4; both must come back identical to scan.
    WriteScanPdf(pdf, {{Jbig2OfG4(scan), 850, 1100, "/JBIG2Decode"},
                       {EncodeTiffStrip(scan, rkBilevel, COMPRESSION_CCITTFAX4), 850, 1100, "/CCITTFaxDecode",
                        ParmsOf(-1, 850)}});
    TPageList pages;
    ASSERT_TRUE(LoadDocumentPages(pdf, pages));
    TSaveSettings settings;
    settings.TiffCompression = ioTIFF_G4FAX;
    settings.DPI = 100;
    const QString tif = dir.File(QStringLiteral("out.tif"));
    ASSERT_TRUE(SaveDocumentPages(pages, tif, settings, false));
    TPageList back;
    ASSERT_TRUE(LoadDocumentPages(tif, back));
    ASSERT_EQ(back.Count(), 2);
    for (int i = 0; i < 2; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(back.Page(i).fDpiX, 100);
        EXPECT_EQ(back.Page(i).BitsPerPixel(), 1);
        EXPECT_EQ(DiffFraction(back.Page(i).Image(), scan, 0), 0.0);
    }
}

namespace {

// Pages of small print and a rule, as a text PDF holds them; each page's
// entries after its contents (a media box, a crop box, a turn) from `mBoxes`.
void WriteTextPdf(const QString &mFileName, const std::vector<std::string> &mBoxes = {"/MediaBox [0 0 612 792]"}) {
    // Every page gets the same content: a heading, 54 lines of 14 words from y 720 down by 11
    // points, and a thin rule at y 100. Stepping by 7 through 9 words visits all nine, as 7 and 9
    // share no factor.
    QPDF pdf;
    pdf.emptyPDF();
    std::string content = "BT /F1 14 Tf 54 750 Td (Residential lease agreement) Tj ET\n";
    const char *words[] = {"lessee", "lessor", "premises", "rent", "deposit", "term", "notice", "landlord", "tenant"};
    int n = 0;
    for (int y = 720; y > 130; y -= 11) {
        std::string line;
        for (int k = 0; k < 14; ++k)
            line += std::string(words[(n++ * 7) % 9]) + ' ';
        content += "BT /F1 9 Tf 54 " + std::to_string(y) + " Td (" + line + ") Tj ET\n";
    }
    content += "0.5 w 54 100 m 300 100 l S\n";
    for (const std::string &box : mBoxes) {
        // Each entry of mBoxes makes one page in order; the font is a direct dictionary inside the
        // page's resources.
        QPDFObjectHandle page = pdf.makeIndirectObject(QPDFObjectHandle::parse(
            "<< /Type /Page " + box +
            " /Resources << /Font << /F1 << /Type /Font /Subtype /Type1 /BaseFont /Times-Roman >> >> >> >>"));
        page.replaceKey("/Contents", pdf.newStream(content));
        QPDFPageDocumentHelper(pdf).addPage(QPDFPageObjectHelper(page), false);
    }
    // The writer keeps the name's pointer until write(): the bytes must outlive it.
    const QByteArray name = QFile::encodeName(mFileName);
    // Unlike WriteScanPdf, the writer keeps its default settings here.
    QPDFWriter writer(pdf, name.constData());
    writer.write();
}

// Black pixels with no other black pixel within two pixels: specks.
int CountSpecks(const QImage &mImage) {
    // A pixel counts as black below grey 128. A two-pixel border is skipped so the 5 × 5 window
    // around each pixel stays inside the image; the window stops at its first black neighbour.
    const QImage gray = Gray(mImage);
    int specks = 0;
    for (int y = 2; y < gray.height() - 2; ++y)
        for (int x = 2; x < gray.width() - 2; ++x) {
            if (gray.constScanLine(y)[x] >= 128)
                continue;
            bool alone = true;
            for (int dy = -2; dy <= 2 && alone; ++dy)
                for (int dx = -2; dx <= 2 && alone; ++dx)
                    alone = (dx == 0 && dy == 0) || gray.constScanLine(y + dy)[x + dx] >= 128;
            specks += alone ? 1 : 0;
        }
    return specks;
}

} // namespace

// A text PDF written as a G4 TIFF looks as a reference renderer's 1-bit
// output: hardly a pixel apart, and no specks around the glyphs.
TEST(PdfScanPages, TextPdfAsG4MatchesAReferenceOneBitRendering) {
    TScratchDir dir;
    const QString pdf = dir.File(QStringLiteral("text.pdf"));
    WriteTextPdf(pdf);
    TPageList pages;
    ASSERT_TRUE(LoadDocumentPages(pdf, pages));
    EXPECT_EQ(pages.Page(0).fPdfOrigin, poRendered);
    // The page has no image, so it is rendered, and still expected as 1 bit.
    EXPECT_EQ(pages.Page(0).BitsPerPixel(), 1) << "black-and-white content is kept losslessly as 1 bit";
    TSaveSettings settings;
    settings.TiffCompression = ioTIFF_G4FAX;
    const QString tif = dir.File(QStringLiteral("text.tif"));
    ASSERT_TRUE(SaveDocumentPages(pages, tif, settings, false));
    TPageList written;
    ASSERT_TRUE(LoadDocumentPages(tif, written));
    const QImage ours = written.Page(0).Image();

    // pdftoppm's 1-bit output at 300 DPI; with -singlefile it writes the root name plus ".pbm",
    // which is read back below.
    const TProcessResult run =
        RunProgram(QStringLiteral("pdftoppm"), {QStringLiteral("-mono"), QStringLiteral("-r"), QStringLiteral("300"),
                                                QStringLiteral("-singlefile"), pdf, dir.File(QStringLiteral("ref"))});
    ASSERT_EQ(run.fExitCode, 0) << run.fErr.toStdString();
    const QImage reference(dir.File(QStringLiteral("ref.pbm")));
    ASSERT_EQ(ours.size(), reference.size());
    // With tolerance 0 at most 1% of pixels may differ, and the speck count must not exceed the
    // reference's.
    EXPECT_LE(DiffFraction(ours, reference, 0), 0.01);
    EXPECT_LE(CountSpecks(ours), CountSpecks(reference));
}

// A black-and-white page is rendered straight into bits: the very pixels an
// unsmoothed grey rendering of the same renderer gives, whatever the width of
// its rows (whole 32-pixel words or not), its crop box and its turn.
TEST(PdfScanPages, BlackAndWhitePagesHoldTheUnsmoothedRenderingsPixels) {
    TScratchDir dir;
    const QString pdf = dir.File(QStringLiteral("pages.pdf"));
    // Five pages: letter; A4 turned 90; a crop box with fractional corners; a double-width sheet
    // turned 270; and 614.4 points wide, which at 300 DPI is 2560 pixels, exactly 80 words of 32,
    // where 612 points give 2550.
    WriteTextPdf(pdf, {"/MediaBox [0 0 612 792]", "/MediaBox [0 0 595 842] /Rotate 90",
                       "/MediaBox [0 0 612 792] /CropBox [10.3 20.7 600.1 700.9]",
                       "/MediaBox [0 0 1224 792] /Rotate 270", "/MediaBox [0 0 614.4 792]"});
    TPageList pages;
    ASSERT_TRUE(LoadDocumentPages(pdf, pages));
    ASSERT_EQ(pages.Count(), 5);
    for (int i = 0; i < pages.Count(); ++i) {
        SCOPED_TRACE(i + 1);
        const QImage ours = pages.Page(i).Image();
        EXPECT_EQ(ours.format(), QImage::Format_Mono);
        const QString base = dir.File(QStringLiteral("ref%1").arg(i + 1));
        // -aa no and -aaVector no turn off smoothing of text and vector art, so the grey output
        // holds only black and white; -cropbox makes the crop box the page; -f and -l pick page i
        // + 1 alone.
        const TProcessResult run =
            RunProgram(QStringLiteral("pdftoppm"),
                       {QStringLiteral("-cropbox"), QStringLiteral("-gray"), QStringLiteral("-aa"),
                        QStringLiteral("no"), QStringLiteral("-aaVector"), QStringLiteral("no"), QStringLiteral("-r"),
                        QStringLiteral("300"), QStringLiteral("-f"), QString::number(i + 1), QStringLiteral("-l"),
                        QString::number(i + 1), QStringLiteral("-singlefile"), pdf, base});
        ASSERT_EQ(run.fExitCode, 0) << run.fErr.toStdString();
        // The outside renderer rounds a page's size in pixels up, the library down.
        QImage reference(base + QStringLiteral(".pgm"));
        ASSERT_LE(std::abs(reference.width() - ours.width()), 1);
        ASSERT_LE(std::abs(reference.height() - ours.height()), 1);
        reference = reference.copy(QRect(QPoint(0, 0), ours.size()));
        EXPECT_EQ(DiffFraction(ours, reference, 0), 0.0);
    }
}

// ---- hostile structure -------------------------------------------------------------

namespace {

// A PDF written by hand from its objects' text (object i + 1 is mObjects[i];
// a stream's bytes follow its dictionary in `fStream`), object 1 the catalog.
struct TRawObject {
    // The object's text; for a stream, its dictionary.
    QByteArray fText;
    QByteArray fStream; // with fText the dictionary, "stream" ... "endstream"
};

void WriteRawPdf(const QString &mFileName, const std::vector<TRawObject> &mObjects) {
    QFile file(mFileName);
    // On failure ASSERT_TRUE returns from this function only; the caller carries on.
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write("%PDF-1.4\n");
    // The byte offset of each object, for the cross-reference table.
    std::vector<qint64> offsets;
    for (size_t i = 0; i < mObjects.size(); ++i) {
        offsets.push_back(file.pos());
        file.write(QByteArray::number(qulonglong(i + 1)) + " 0 obj\n" + mObjects[i].fText);
        // A default-constructed fStream is null and writes no stream; an empty but non-null one
        // writes an empty stream.
        if (!mObjects[i].fStream.isNull()) {
            file.write("\nstream\n");
            file.write(mObjects[i].fStream);
            file.write("\nendstream");
        }
        file.write("\nendobj\n");
    }
    const qint64 xref = file.pos();
    // Entry 0 heads the free list; each entry is 20 bytes: ten digits of offset, five of
    // generation, the type letter, a space and a newline.
    file.write("xref\n0 " + QByteArray::number(qulonglong(mObjects.size() + 1)) + "\n0000000000 65535 f \n");
    for (qint64 offset : offsets)
        file.write(QByteArray::number(offset).rightJustified(10, '0') + " 00000 n \n");
    file.write("trailer\n<< /Size " + QByteArray::number(qulonglong(mObjects.size() + 1)) +
               " /Root 1 0 R >>\nstartxref\n" + QByteArray::number(xref) + "\n%%EOF\n");
}

// /Length counts only the data, not the line breaks and keywords WriteRawPdf puts around it.
QByteArray StreamDict(const QByteArray &mKeys, const QByteArray &mData) {
    return "<< " + mKeys + " /Length " + QByteArray::number(mData.size()) + " >>";
}

// `mBytes` blanks deflated piece by piece, so the test never holds them.
QByteArray DeflatedBlanks(qint64 mBytes) {
    z_stream zs{};
    deflateInit(&zs, Z_BEST_COMPRESSION);
    const QByteArray blanks(1 << 20, ' ');
    QByteArray out;
    QByteArray chunk(1 << 16, '\0');
    // The same 1 MiB of blanks goes in again and again, and only the last piece flushes with
    // Z_FINISH: 2.5 MiB goes in as 1, 1 and 0.5 MiB.
    for (qint64 left = mBytes;;) {
        const qint64 now = std::min<qint64>(left, blanks.size());
        left -= now;
        zs.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(blanks.constData()));
        zs.avail_in = uInt(now);
        const int flush = left == 0 ? Z_FINISH : Z_NO_FLUSH;
        // Output is drained 64 KiB at a time until deflate leaves room in the chunk, that is until
        // it has nothing more to give for this input.
        do {
            zs.next_out = reinterpret_cast<Bytef *>(chunk.data());
            zs.avail_out = uInt(chunk.size());
            deflate(&zs, flush);
            out.append(chunk.constData(), chunk.size() - qsizetype(zs.avail_out));
        } while (zs.avail_out == 0);
        if (flush == Z_FINISH)
            break;
    }
    deflateEnd(&zs);
    return out;
}

// A page of 1 x 1 inch that draws the grey image object 5 and, after it,
// `mContentTail`; the content deflated.
std::vector<TRawObject> ImagePagePdf(const QByteArray &mContentTail, const QByteArray &mImageKeys,
                                     const QByteArray &mImageData) {
    // 72 × 72 points at the origin: the image fills the 1-inch page, and the tail follows on a new
    // line.
    const QByteArray content = Deflate("q 72 0 0 72 0 0 cm /Im0 Do Q\n" + mContentTail);
    // Object numbers follow the list: 1 catalog, 2 page tree, 3 page, 4 content, 5 image.
    return {{"<< /Type /Catalog /Pages 2 0 R >>"},
            {"<< /Type /Pages /Kids [3 0 R] /Count 1 >>"},
            {"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 72 72] /Contents 4 0 R "
             "/Resources << /XObject << /Im0 5 0 R >> >> >>"},
            {StreamDict("/Filter /FlateDecode", content), content},
            {StreamDict(mImageKeys, mImageData), mImageData}};
}

} // namespace

// A page tree deeper than any real document is refused with the reason; one
// as deep as the limit still loads. (qpdf's walk used to run out of stack.)
TEST(PdfScanPages, PageTreeDepthIsBounded) {
    TScratchDir dir;
    // Depths one below and one above the limit bracket it; 25000 is far past it.
    const struct {
        int fDepth; // levels of page-tree nodes above the page
        bool fLoads;
    } cases[] = {{1, true}, {cMaxPageTreeDepth - 1, true}, {cMaxPageTreeDepth + 1, false}, {25000, false}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.fDepth);
        std::vector<TRawObject> objects{{"<< /Type /Catalog /Pages 2 0 R >>"}};
        for (int level = 0; level < c.fDepth; ++level) {
            // A node at level sits at object level + 2: its kid is the next object and its parent
            // the one before, and the top node, object 2, has none. The page is object fDepth + 2
            // with parent fDepth + 1: depth 1 gives node 2 and page 3.
            const int self = level + 2;
            objects.push_back({"<< /Type /Pages /Count 1 /Kids [" + QByteArray::number(self + 1) + " 0 R]" +
                               (level > 0 ? " /Parent " + QByteArray::number(self - 1) + " 0 R" : QByteArray()) +
                               " >>"});
        }
        objects.push_back(
            {"<< /Type /Page /Parent " + QByteArray::number(c.fDepth + 1) + " 0 R /MediaBox [0 0 72 72] >>"});
        const QString pdf = dir.File(QStringLiteral("deep.pdf"));
        WriteRawPdf(pdf, objects);
        TPageList pages;
        if (c.fLoads) {
            EXPECT_TRUE(LoadDocumentPages(pdf, pages));
            EXPECT_EQ(pages.Count(), 1);
            continue;
        }
        // Loading must throw; if it returns, whatever it returns, the case fails, and the list
        // must stay empty.
        try {
            LoadDocumentPages(pdf, pages);
            ADD_FAILURE() << "loaded";
        } catch (const EInkvale &e) {
            EXPECT_EQ(e.Message(), QStringLiteral("Cannot Load PDF"));
            EXPECT_TRUE(e.Details().contains(QStringLiteral("page tree is nested more than")))
                << e.Details().toStdString();
        }
        EXPECT_TRUE(pages.IsEmpty());
    }
}

// Streams are inflated only as far as a page can need: a content stream past
// every reasonable size refuses the document; a scan's image is read to its
// declared size however much more its stream holds; a content too long for a
// scan leaves the page to the renderer.
TEST(PdfScanPages, InflatingStreamsAreCapped) {
    TScratchDir dir;
    const QByteArray grey(100 * 100, char(0x80));
    const QByteArray greyKeys = "/Type /XObject /Subtype /Image /Width 100 /Height 100 /ColorSpace /DeviceGray "
                                "/BitsPerComponent 8 /Filter /FlateDecode";
    // The image's samples, then far more than the image needs.
    z_stream zs{};
    // 16 MiB of one grey, deflated in a single call into a buffer sized by deflateBound, so
    // Z_FINISH completes at once. The image needs only 100 × 100 = 10000 bytes of it.
    deflateInit(&zs, Z_BEST_COMPRESSION);
    QByteArray longImage(16 << 20, char(0x80));
    QByteArray packed(int(deflateBound(&zs, uLong(longImage.size()))), '\0');
    zs.next_in = reinterpret_cast<Bytef *>(longImage.data());
    zs.avail_in = uInt(longImage.size());
    zs.next_out = reinterpret_cast<Bytef *>(packed.data());
    zs.avail_out = uInt(packed.size());
    deflate(&zs, Z_FINISH);
    packed.truncate(packed.size() - qsizetype(zs.avail_out));
    deflateEnd(&zs);
    // Freed before the cases run.
    longImage.clear();

    // 1 MiB more blanks than cMaxContentBytes.
    const QByteArray blanks = DeflatedBlanks(qint64(cMaxContentBytes) + (1 << 20));
    // The third case draws the scan and then cMaxScanContentBytes + 16 blanks; the fourth page has
    // no resources and only its content of blanks.
    const struct {
        const char *fWhat;
        std::vector<TRawObject> fObjects;
        bool fLoads;
        TPdfOrigin fOrigin;
    } cases[] = {
        {"a scan", ImagePagePdf(QByteArray(), greyKeys, Deflate(grey)), true, poTaken},
        {"an image stream far longer than its image", ImagePagePdf(QByteArray(), greyKeys, packed), true, poTaken},
        {"a content longer than a scan's",
         ImagePagePdf(QByteArray(cMaxScanContentBytes + 16, ' '), greyKeys, Deflate(grey)), true, poRendered},
        {"a content stream of blanks past every page's need",
         {{"<< /Type /Catalog /Pages 2 0 R >>"},
          {"<< /Type /Pages /Kids [3 0 R] /Count 1 >>"},
          {"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 72 72] /Contents 4 0 R >>"},
          {StreamDict("/Filter /FlateDecode", blanks), blanks}},
         false,
         poRendered},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.fWhat);
        const QString pdf = dir.File(QStringLiteral("inflating.pdf"));
        WriteRawPdf(pdf, c.fObjects);
        TPageList pages;
        // A refused document must throw with the cap named in the details.
        if (!c.fLoads) {
            try {
                LoadDocumentPages(pdf, pages);
                ADD_FAILURE() << "loaded";
            } catch (const EInkvale &e) {
                EXPECT_EQ(e.Message(), QStringLiteral("Cannot Load PDF"));
                EXPECT_TRUE(e.Details().contains(QStringLiteral("inflates to more than"))) << e.Details().toStdString();
            }
            continue;
        }
        ASSERT_TRUE(LoadDocumentPages(pdf, pages));
        ASSERT_EQ(pages.Count(), 1);
        EXPECT_EQ(pages.Page(0).fPdfOrigin, c.fOrigin);
        // Whatever the origin, the middle pixel must be within 2 of the 0x80 grey of every sample.
        const QImage image = pages.Page(0).Image().convertToFormat(QImage::Format_Grayscale8);
        ASSERT_FALSE(image.isNull());
        EXPECT_NEAR(qGray(image.pixel(image.width() / 2, image.height() / 2)), 0x80, 2);
    }
}
