#include "imaging/PdfScanPages.h"

#include "imaging/ImageCodecs.h"
#include "imaging/ImageLoader.h"
#include "imaging/ParallelFor.h"
#include "imaging/PdfContentCheck.h"
#include "util/InkvaleError.h"

#include <QFile>

#include <qpdf/Buffer.hh>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFObjectHandle.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFPageObjectHelper.hh>

#include <algorithm>
#include <cmath>
#include <set>

namespace {

// A scan's resolution outside this range is no scan (a thumbnail stretched
// over a page, or a damaged size): such a page is rendered.
constexpr double cMinScanDpi = 10;
constexpr double cMaxScanDpi = 10000;
// Resolutions closer than this share are taken as equal (rounding of page sizes).
constexpr double cSameDpiShare = 0.01;

enum TScanKind { skFax, skJbig2, skJpeg, skRaw };
enum TColours { ckGray, ckRgb, ckIndexed };

// Everything needed to decode one page's image on use; fixed once made, so
// several threads may decode it at once.
struct TScanImage {
    TScanKind fKind = skRaw;
    QByteArray fData;    // the stream's bytes as stored
    QByteArray fGlobals; // JBIG2 global segments
    int fWidth = 0;
    int fHeight = 0;
    TFaxLayout fFax;
    bool fInvert = false; // grey samples mean the opposite (/Decode [1 0], BlackIs1)
    // Images whose filters qpdf undoes (Flate, LZW with predictors, ...).
    std::string fFilter; // /Filter and /DecodeParms, unparsed
    std::string fDecodeParms;
    TColours fColours = ckGray;
    int fBits = 8;
    QList<QRgb> fPalette;
    // How the image is shown: stretched to square pixels, then turned clockwise.
    int fQuarterTurns = 0;
    int fShownWidth = 0;
    int fShownHeight = 0;
    int fDpiX = 300;
    int fDpiY = 300;
};

const QRgb cWhite = qRgb(255, 255, 255);
const QRgb cBlack = qRgb(0, 0, 0);

// One sample of `mBits` (1, 2, 4 or 8) at sample index `mIndex` of a packed row.
inline int Sample(const uchar *mRow, qint64 mIndex, int mBits) {
    if (mBits == 8)
        return mRow[mIndex];
    const qint64 bit = mIndex * mBits;
    return (mRow[bit >> 3] >> (8 - mBits - int(bit & 7))) & ((1 << mBits) - 1);
}

bool IsGreyPalette(const QList<QRgb> &mPalette) {
    return std::all_of(mPalette.begin(), mPalette.end(),
                       [](QRgb c) { return qRed(c) == qGreen(c) && qGreen(c) == qBlue(c); });
}

bool IsBlackWhitePalette(const QList<QRgb> &mPalette) {
    return mPalette.size() == 2 &&
           ((mPalette[0] == cBlack && mPalette[1] == cWhite) || (mPalette[0] == cWhite && mPalette[1] == cBlack));
}

// Undoes the generic filters with qpdf and unpacks the samples: 1-bit grey
// (and black-and-white palettes) to Format_Mono, other grey to Grayscale8,
// colour to RGB888.
QImage DecodeRaw(const TScanImage &mImage) {
    QPDF pdf;
    pdf.setSuppressWarnings(true);
    pdf.emptyPDF();
    QPDFObjectHandle stream = QPDFObjectHandle::newStream(&pdf);
    stream.replaceStreamData(mImage.fData.toStdString(), QPDFObjectHandle::parse(mImage.fFilter),
                             QPDFObjectHandle::parse(mImage.fDecodeParms));
    const int width = mImage.fWidth, height = mImage.fHeight, bits = mImage.fBits;
    const int components = mImage.fColours == ckRgb ? 3 : 1;
    const qint64 rowBytes = (qint64(width) * components * bits + 7) / 8;
    // Only what the image's size needs is inflated: more is never drawn.
    std::string decoded;
    ReadStreamCapped(stream, size_t(rowBytes * height), &decoded);
    if (qint64(decoded.size()) < rowBytes * height)
        throw std::runtime_error("the image data is shorter than the image");
    const auto *data = reinterpret_cast<const uchar *>(decoded.data());
    auto row = [&](int mY) { return data + rowBytes * mY; };

    const bool monoPalette = mImage.fColours == ckIndexed && bits == 1 && IsBlackWhitePalette(mImage.fPalette);
    if ((mImage.fColours == ckGray && bits == 1) || monoPalette) {
        QImage mono(width, height, QImage::Format_Mono);
        if (mono.isNull())
            throw std::runtime_error("not enough memory for the page");
        mono.setColorTable({cWhite, cBlack});
        // Grey samples: 0 is black. A palette says so itself.
        const bool zeroIsBlack = monoPalette ? mImage.fPalette[0] == cBlack : !mImage.fInvert;
        const uchar flip = zeroIsBlack ? 0xff : 0x00;
        for (int y = 0; y < height; ++y) {
            uchar *dst = mono.scanLine(y);
            const uchar *src = row(y);
            for (qint64 i = 0; i < rowBytes; ++i)
                dst[i] = src[i] ^ flip;
        }
        return mono;
    }
    const bool grey = mImage.fColours == ckGray || (mImage.fColours == ckIndexed && IsGreyPalette(mImage.fPalette));
    QImage image(width, height, grey ? QImage::Format_Grayscale8 : QImage::Format_RGB888);
    if (image.isNull())
        throw std::runtime_error("not enough memory for the page");
    const int maxSample = (1 << bits) - 1;
    for (int y = 0; y < height; ++y) {
        const uchar *src = row(y);
        uchar *dst = image.scanLine(y);
        switch (mImage.fColours) {
        case ckGray:
            for (int x = 0; x < width; ++x) {
                const int v = Sample(src, x, bits) * 255 / maxSample;
                dst[x] = uchar(mImage.fInvert ? 255 - v : v);
            }
            break;
        case ckRgb:
            if (bits == 8)
                memcpy(dst, src, size_t(width) * 3);
            else
                for (qint64 i = 0; i < qint64(width) * 3; ++i)
                    dst[i] = uchar(Sample(src, i, bits) * 255 / maxSample);
            break;
        case ckIndexed: {
            const int last = int(mImage.fPalette.size()) - 1;
            for (int x = 0; x < width; ++x) {
                const QRgb c = mImage.fPalette[std::min(Sample(src, x, bits), last)];
                if (grey) {
                    dst[x] = uchar(qRed(c));
                } else {
                    dst[3 * x] = uchar(qRed(c));
                    dst[3 * x + 1] = uchar(qGreen(c));
                    dst[3 * x + 2] = uchar(qBlue(c));
                }
            }
            break;
        }
        }
    }
    return image;
}

// The image's pixels as stored, before turning and squaring.
QImage DecodeStored(const TScanImage &mImage) {
    QImage image;
    switch (mImage.fKind) {
    case skFax:
        image = DecodeFax(mImage.fData, mImage.fWidth, mImage.fHeight, mImage.fFax);
        break;
    case skJbig2:
        image = DecodeJbig2(mImage.fData, mImage.fGlobals, mImage.fWidth, mImage.fHeight);
        break;
    case skJpeg:
        // The accurate transform: the pixels match what other decoders give.
        image = DecodeJpeg(mImage.fData);
        if (image.size() != QSize(mImage.fWidth, mImage.fHeight))
            throw std::runtime_error("the JPEG data does not match the image");
        return image;
    case skRaw:
        return DecodeRaw(mImage);
    }
    if (mImage.fInvert)
        image.invertPixels();
    return image;
}

QImage Turned(const QImage &mImage, int mQuarterTurns) {
    if (mQuarterTurns == 0)
        return mImage;
    if (mQuarterTurns == 2)
        return mImage.mirrored(true, true);
    // Qt turns 8-bit images exactly; 1-bit ones go through grey and back.
    const bool mono = mImage.format() == QImage::Format_Mono;
    const QImage source = mono ? mImage.convertToFormat(QImage::Format_Grayscale8) : mImage;
    const QImage turned = source.transformed(QTransform().rotate(90.0 * mQuarterTurns));
    return mono ? ToBilevel(turned) : turned;
}

// The page as shown: turned, squared, with its resolution.
QImage Shown(const TScanImage &mImage, QImage mStored) {
    // Squared along the scan's own rows and columns, then turned.
    const bool across = mImage.fQuarterTurns % 2 == 1;
    const QSize squared =
        across ? QSize(mImage.fShownHeight, mImage.fShownWidth) : QSize(mImage.fShownWidth, mImage.fShownHeight);
    QImage image = mStored;
    if (image.size() != squared)
        image = ResampleNearest(image, squared.width(), squared.height());
    image = Turned(image, mImage.fQuarterTurns);
    if (image.isNull())
        return QImage();
    image.setDotsPerMeterX(qRound(mImage.fDpiX / 0.0254));
    image.setDotsPerMeterY(qRound(mImage.fDpiY / 0.0254));
    return image;
}

class TScanSource : public TPageSource {
public:
    explicit TScanSource(std::shared_ptr<const TScanImage> mImage) : fImage(std::move(mImage)) {}
    QImage Decode() const override {
        try {
            return Shown(*fImage, DecodeStored(*fImage));
        } catch (const std::exception &) {
            return QImage();
        }
    }
    QImage DecodeReduced(int mDenominator) const override {
        const TScanImage &image = *fImage;
        if (image.fKind != skJpeg || image.fQuarterTurns != 0 || image.fShownHeight != image.fHeight)
            return QImage();
        return DecodeJpeg(image.fData, true, mDenominator);
    }
    /// True when the stored image decodes. A JPEG is only started (its header
    /// was checked already): decoding its pixels would cost what taking the
    /// page saves, and damage past its tables decodes as grey.
    bool Decodes() const {
        if (fImage->fKind == skJpeg)
            return JpegStartsDecoding(fImage->fData);
        try {
            return !DecodeStored(*fImage).isNull();
        } catch (const std::exception &) {
            return false;
        }
    }

private:
    std::shared_ptr<const TScanImage> fImage;
};

// ---- the image ---------------------------------------------------------------

std::string BufferText(const std::shared_ptr<Buffer> &mBuffer) {
    if (!mBuffer || mBuffer->getSize() == 0)
        return std::string();
    return std::string(reinterpret_cast<const char *>(mBuffer->getBuffer()), mBuffer->getSize());
}

std::vector<double> NumberArray(QPDFObjectHandle mArray) {
    std::vector<double> values;
    if (!mArray.isArray())
        return values;
    for (int i = 0; i < mArray.getArrayNItems(); ++i) {
        QPDFObjectHandle item = mArray.getArrayItem(i);
        if (!item.isNumber())
            return {};
        values.push_back(NumberOf(item));
    }
    return values;
}

// Grey or RGB from a colour space that is one of them (device, calibrated,
// ICC with 1 or 3 components); false for anything else.
bool PlainColours(QPDFObjectHandle mSpace, TColours &mColours) {
    if (mSpace.isName()) {
        if (mSpace.getName() == "/DeviceGray")
            mColours = ckGray;
        else if (mSpace.getName() == "/DeviceRGB")
            mColours = ckRgb;
        else
            return false;
        return true;
    }
    if (!mSpace.isArray() || mSpace.getArrayNItems() < 2 || !mSpace.getArrayItem(0).isName())
        return false;
    const std::string family = mSpace.getArrayItem(0).getName();
    if (family == "/CalGray" || family == "/CalRGB") {
        mColours = family == "/CalGray" ? ckGray : ckRgb;
        return true;
    }
    if (family == "/ICCBased") {
        QPDFObjectHandle profile = mSpace.getArrayItem(1);
        if (!profile.isStream())
            return false;
        QPDFObjectHandle n = profile.getDict().getKey("/N");
        if (!n.isInteger() || (n.getIntValue() != 1 && n.getIntValue() != 3))
            return false;
        mColours = n.getIntValue() == 1 ? ckGray : ckRgb;
        return true;
    }
    return false;
}

// The colours of the image: plain grey or RGB, or a palette of them.
bool ReadColours(QPDFObjectHandle mSpace, TScanImage &mImage) {
    if (PlainColours(mSpace, mImage.fColours))
        return true;
    if (!mSpace.isArray() || mSpace.getArrayNItems() != 4 || !mSpace.getArrayItem(0).isNameAndEquals("/Indexed"))
        return false;
    TColours base;
    QPDFObjectHandle hival = mSpace.getArrayItem(2);
    if (!PlainColours(mSpace.getArrayItem(1), base) || !hival.isInteger() || hival.getIntValue() < 0 ||
        hival.getIntValue() > 255)
        return false;
    QPDFObjectHandle lookup = mSpace.getArrayItem(3);
    const int entries = int(hival.getIntValue()) + 1, components = base == ckRgb ? 3 : 1;
    std::string table;
    if (lookup.isString())
        table = lookup.getStringValue();
    else if (lookup.isStream())
        ReadStreamCapped(lookup, size_t(entries) * size_t(components), &table);
    if (qint64(table.size()) < qint64(entries) * components)
        return false;
    for (int i = 0; i < entries; ++i) {
        const auto *c = reinterpret_cast<const uchar *>(table.data()) + i * components;
        mImage.fPalette << (components == 3 ? qRgb(c[0], c[1], c[2]) : qRgb(c[0], c[0], c[0]));
    }
    mImage.fColours = ckIndexed;
    return true;
}

// Reads the image's dictionary and bytes; false when it is not an opaque
// image this loader can take.
bool ReadImage(QPDFObjectHandle mStream, TScanImage &mImage) {
    QPDFObjectHandle dict = mStream.getDict();
    if (dict.getKey("/ImageMask").isBool() && dict.getKey("/ImageMask").getBoolValue())
        return false;
    if (!dict.getKey("/SMask").isNull() || !dict.getKey("/Mask").isNull() || !dict.getKey("/SMaskInData").isNull())
        return false;
    QPDFObjectHandle width = dict.getKey("/Width"), height = dict.getKey("/Height");
    if (!width.isInteger() || !height.isInteger() || width.getIntValue() <= 0 || height.getIntValue() <= 0 ||
        width.getIntValue() * height.getIntValue() > cMaxPagePixels)
        return false;
    mImage.fWidth = int(width.getIntValue());
    mImage.fHeight = int(height.getIntValue());

    // One special filter alone, or any number of generic ones.
    QPDFObjectHandle filter = dict.getKey("/Filter"), parms = dict.getKey("/DecodeParms");
    std::vector<std::string> filters;
    if (filter.isName()) {
        filters.push_back(filter.getName());
    } else if (filter.isArray()) {
        for (int i = 0; i < filter.getArrayNItems(); ++i) {
            if (!filter.getArrayItem(i).isName())
                return false;
            filters.push_back(filter.getArrayItem(i).getName());
        }
        if (filters.size() == 1 && parms.isArray())
            parms = parms.getArrayNItems() == 1 ? parms.getArrayItem(0) : QPDFObjectHandle::newNull();
    } else if (!filter.isNull()) {
        return false;
    }
    static const std::set<std::string> generic = {"/FlateDecode", "/LZWDecode", "/RunLengthDecode", "/ASCIIHexDecode",
                                                  "/ASCII85Decode"};
    const std::string special = filters.size() == 1 && !generic.count(filters[0]) ? filters[0] : std::string();
    if (special.empty() &&
        !std::all_of(filters.begin(), filters.end(), [](const std::string &f) { return generic.count(f) > 0; }))
        return false;

    QPDFObjectHandle bitsObject = dict.getKey("/BitsPerComponent");
    mImage.fBits = bitsObject.isInteger() ? int(bitsObject.getIntValue()) : special == "/JBIG2Decode" ? 1 : 0;
    if (!ReadColours(dict.getKey("/ColorSpace"), mImage))
        return false;
    const int components = mImage.fColours == ckRgb ? 3 : 1;
    // /Decode: grey may be turned round; anything else must be the default.
    const std::vector<double> decode = NumberArray(dict.getKey("/Decode"));
    if (!decode.empty()) {
        const double top = mImage.fColours == ckIndexed ? double((1 << mImage.fBits) - 1) : 1.0;
        bool plain = decode.size() == size_t(2 * components), inverted = plain && mImage.fColours == ckGray;
        for (int c = 0; c < components && decode.size() == size_t(2 * components); ++c) {
            plain = plain && decode[2 * c] == 0 && decode[2 * c + 1] == top;
            inverted = inverted && decode[2 * c] == 1 && decode[2 * c + 1] == 0;
        }
        if (!plain && !inverted)
            return false;
        mImage.fInvert = inverted;
    }

    const std::string raw = BufferText(mStream.getRawStreamData());
    mImage.fData = QByteArray(raw.data(), qsizetype(raw.size()));
    if (special == "/CCITTFaxDecode" || special == "/JBIG2Decode") {
        if (mImage.fBits != 1 || mImage.fColours != ckGray)
            return false;
        if (special == "/JBIG2Decode") {
            mImage.fKind = skJbig2;
            QPDFObjectHandle globals = DictItem(parms, "/JBIG2Globals");
            if (globals.isStream()) {
                std::string g;
                if (ReadStreamCapped(globals, cMaxContentBytes, &g) != srWhole)
                    return false;
                mImage.fGlobals = QByteArray(g.data(), qsizetype(g.size()));
            }
            return true;
        }
        mImage.fKind = skFax;
        auto integer = [&](const char *mKey, long long mDefault) {
            QPDFObjectHandle v = DictItem(parms, mKey);
            return v.isInteger() ? v.getIntValue() : mDefault;
        };
        auto flag = [&](const char *mKey, bool mDefault) {
            QPDFObjectHandle v = DictItem(parms, mKey);
            return v.isBool() ? v.getBoolValue() : mDefault;
        };
        constexpr long long cDefaultColumns = 1728;
        const long long rows = integer("/Rows", 0);
        if (integer("/Columns", cDefaultColumns) != mImage.fWidth || (rows > 0 && rows < mImage.fHeight))
            return false;
        mImage.fFax.fK = int(std::clamp<long long>(integer("/K", 0), -1, 1));
        mImage.fFax.fEncodedByteAlign = flag("/EncodedByteAlign", false);
        mImage.fFax.fEndOfLine = flag("/EndOfLine", false);
        // The fax decoder gives black runs as 1; BlackIs1 makes the filter
        // give them as 1 too, which grey reads as white.
        mImage.fInvert = mImage.fInvert != flag("/BlackIs1", false);
        return true;
    }
    if (special == "/DCTDecode") {
        TJpegHeader header;
        QPDFObjectHandle transform = DictItem(parms, "/ColorTransform");
        if (mImage.fColours == ckIndexed || mImage.fInvert || mImage.fBits != 8 ||
            !ReadJpegHeader(mImage.fData, header) || header.fWidth != mImage.fWidth ||
            header.fHeight != mImage.fHeight || header.fGrey != (mImage.fColours == ckGray) ||
            (transform.isInteger() && transform.getIntValue() == 0 && !header.fGrey))
            return false;
        mImage.fKind = skJpeg;
        return true;
    }
    if (!special.empty())
        return false;
    if (mImage.fBits != 1 && mImage.fBits != 2 && mImage.fBits != 4 && mImage.fBits != 8)
        return false;
    mImage.fKind = skRaw;
    mImage.fFilter = filter.unparseResolved();
    mImage.fDecodeParms = dict.getKey("/DecodeParms").unparseResolved();
    return true;
}

// True when an annotation of the page shows something.
bool HasVisibleAnnotation(QPDFPageObjectHelper &mPage) {
    constexpr long long cHidden = 2, cNoView = 32;
    QPDFObjectHandle annots = mPage.getObjectHandle().getKey("/Annots");
    if (!annots.isArray())
        return false;
    for (int i = 0; i < annots.getArrayNItems(); ++i) {
        QPDFObjectHandle annot = annots.getArrayItem(i);
        if (!annot.isDictionary() || annot.getKey("/AP").isNull())
            continue;
        QPDFObjectHandle flags = annot.getKey("/F");
        if (flags.isInteger() && (flags.getIntValue() & (cHidden | cNoView)))
            continue;
        return true;
    }
    return false;
}

// The page taken from its image, or null when it must be rendered.
std::shared_ptr<TScanImage> PlanPage(QPDFPageObjectHelper &mPage) {
    if (HasVisibleAnnotation(mPage))
        return nullptr;
    QPDFObjectHandle media = mPage.getMediaBox(), crop = mPage.getCropBox();
    if (!media.isRectangle())
        return nullptr;
    // What shows is the crop box within the media box.
    TBox box = BoxOf(media);
    if (crop.isRectangle()) {
        const TBox c = BoxOf(crop);
        box = {std::max(box.fLeft, c.fLeft), std::max(box.fBottom, c.fBottom), std::min(box.fRight, c.fRight),
               std::min(box.fTop, c.fTop)};
    }
    if (box.Width() <= 0 || box.Height() <= 0)
        return nullptr;

    TContentCheck check(mPage.getAttribute("/Resources", false), box);
    if (!ParseContentCapped(mPage.getObjectHandle().getKey("/Contents"), cMaxScanContentBytes, &check))
        return nullptr;
    TBox drawn;
    if (!check.fFits || !check.fImage.isInitialized() || !MapsToBox(check.fImageMatrix, 0, 0, 1, 1, drawn) ||
        !SameBox(drawn, box))
        return nullptr;

    auto image = std::make_shared<TScanImage>();
    if (!ReadImage(check.fImage, *image))
        return nullptr;

    QPDFObjectHandle rotate = mPage.getAttribute("/Rotate", false);
    const long long degrees = rotate.isInteger() ? rotate.getIntValue() : 0;
    if (degrees % 90 != 0)
        return nullptr;
    image->fQuarterTurns = int(((degrees / 90) % 4 + 4) % 4);
    // The resolutions as scanned, along the image's own rows and columns.
    const double dpiX = image->fWidth * 72.0 / box.Width(), dpiY = image->fHeight * 72.0 / box.Height();
    for (double dpi : {dpiX, dpiY})
        if (!std::isfinite(dpi) || dpi < cMinScanDpi || dpi > cMaxScanDpi)
            return nullptr;
    int width = image->fWidth, height = image->fHeight;
    int dpi = int(std::lround(dpiX)), otherDpi = int(std::lround(dpiY));
    if (std::abs(dpiX - dpiY) > cSameDpiShare * dpiX) {
        // Square pixels at the scan's horizontal resolution (a fax's finer
        // one), before any turn: a turned fax keeps all its columns.
        height = int(std::lround(height * dpiX / dpiY));
        otherDpi = dpi;
        if (height < 1 || qint64(width) * height > cMaxPagePixels)
            return nullptr;
    }
    const bool across = image->fQuarterTurns % 2 == 1;
    image->fShownWidth = across ? height : width;
    image->fShownHeight = across ? width : height;
    image->fDpiX = across ? otherDpi : dpi;
    image->fDpiY = across ? dpi : otherDpi;
    return image;
}

// The depth of the page tree, counted no further than one level past
// cMaxPageTreeDepth, walked without recursion (qpdf's own walk recurses once
// a level and runs out of stack on a hostile tree).
int PageTreeDepth(QPDF &mPdf) {
    std::vector<std::pair<QPDFObjectHandle, int>> open;
    std::set<QPDFObjGen> seen;
    open.emplace_back(mPdf.getRoot().getKey("/Pages"), 1);
    int deepest = 0;
    while (!open.empty()) {
        QPDFObjectHandle node = open.back().first;
        const int depth = open.back().second;
        open.pop_back();
        if (!node.isDictionary())
            continue;
        deepest = std::max(deepest, depth);
        if (deepest > cMaxPageTreeDepth)
            break;
        QPDFObjectHandle kids = node.getKey("/Kids");
        if (!kids.isArray())
            continue;
        for (int i = 0; i < kids.getArrayNItems(); ++i) {
            QPDFObjectHandle kid = kids.getArrayItem(i);
            // A kid met twice (a loop, or a page listed twice) is walked once.
            if (kid.isIndirect() && !seen.insert(kid.getObjGen()).second)
                continue;
            open.emplace_back(kid, depth + 1);
        }
    }
    return deepest;
}

// Why the file must not be read, or the empty text: a page tree too deep to
// walk, or a stream that inflates past every reasonable size. An image's
// stream is read only as far as its size needs (here and by the renderer),
// so only the others are measured, by inflating them once without keeping
// a byte. Streams are never inside object streams: the file's own objects
// are all of them.
QString Refusal(QPDF &mPdf) {
    // Streams first: the objects the page tree reads may sit in an object
    // stream, which qpdf inflates whole to read one.
    for (const auto &entry : mPdf.getXRefTable()) {
        if (entry.second.getType() != 1)
            continue;
        QPDFObjectHandle object = mPdf.getObjectByObjGen(entry.first);
        if (!object.isStream() || object.getDict().getKey("/Subtype").isNameAndEquals("/Image"))
            continue;
        if (ReadStreamCapped(object, cMaxContentBytes, nullptr) == srOverCap)
            return QStringLiteral("Its stream in object %1 inflates to more than %2 MB, more than any page needs.")
                .arg(entry.first.getObj())
                .arg(qulonglong(cMaxContentBytes >> 20));
    }
    if (PageTreeDepth(mPdf) > cMaxPageTreeDepth)
        return QStringLiteral("Its page tree is nested more than %1 levels deep.").arg(cMaxPageTreeDepth);
    return QString();
}

int BitsPerPixel(const TScanImage &mImage) {
    switch (mImage.fKind) {
    case skFax:
    case skJbig2:
        return 1;
    case skJpeg:
        return mImage.fColours == ckGray ? 8 : 24;
    case skRaw:
        break;
    }
    if (mImage.fColours == ckGray)
        return mImage.fBits == 1 ? 1 : 8;
    if (mImage.fColours == ckIndexed)
        return mImage.fBits == 1 && IsBlackWhitePalette(mImage.fPalette) ? 1 : IsGreyPalette(mImage.fPalette) ? 8 : 24;
    return 24;
}

} // namespace

TScannedPdf TakeScannedPdfPages(const QString &mPdfFile, const TLoadProgress &mProgress) {
    TScannedPdf result;
    std::vector<std::shared_ptr<TScanSource>> sources;
    {
        QPDF pdf;
        std::vector<QPDFPageObjectHelper> pages;
        try {
            pdf.setSuppressWarnings(true);
            pdf.processFile(QFile::encodeName(mPdfFile).constData());
            result.fRefusal = Refusal(pdf);
            if (!result.fRefusal.isEmpty())
                return result;
            pages = QPDFPageDocumentHelper(pdf).getAllPages();
        } catch (const std::exception &) {
            return result; // the renderer says what is wrong with the file
        }
        const int count = int(pages.size());
        CheckDocumentPageCount(mPdfFile, count);
        result.fPageCount = count;
        result.fPages.assign(size_t(count), TPage());
        sources.assign(size_t(count), nullptr);
        for (int i = 0; i < count; ++i) {
            if (mProgress && !mProgress(0, count))
                throw TParallelStopped();
            std::shared_ptr<TScanImage> plan;
            try {
                plan = PlanPage(pages[size_t(i)]);
            } catch (const std::exception &) {
                plan = nullptr; // a damaged page object: the renderer copes or says so
            }
            if (plan) {
                sources[size_t(i)] = std::make_shared<TScanSource>(plan);
                TPage page = TPage::FromSource(sources[size_t(i)], QSize(plan->fShownWidth, plan->fShownHeight),
                                               BitsPerPixel(*plan), plan->fDpiX, plan->fDpiY);
                page.fPdfOrigin = poTaken;
                result.fPages[size_t(i)] = page;
            }
        }
    }
    // Each taken page decodes once here, so a damaged image goes to the renderer.
    std::vector<int> taken;
    for (int i = 0; i < result.fPageCount; ++i)
        if (sources[size_t(i)])
            taken.push_back(i);
    ParallelForWithState<int>(
        int(taken.size()), [] { return 0; },
        [&](int &, int mIndex) {
            const size_t page = size_t(taken[size_t(mIndex)]);
            if (!sources[page]->Decodes())
                result.fPages[page] = TPage();
        },
        ProgressOnCaller(mProgress, result.fPageCount));
    return result;
}
