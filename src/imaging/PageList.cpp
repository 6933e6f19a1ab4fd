#include "imaging/PageList.h"

#include "imaging/ImageCodecs.h"

#include <algorithm>
#include <cmath>
#include <mutex>

int UsableDpi(double mDpi) {
    if (!std::isfinite(mDpi) || mDpi < 0.5 || mDpi > cMaxDpi)
        return 300;
    return int(std::lround(mDpi));
}

struct TPage::TEncoded {
    int fWidth = 0; // fixed once made, like the two below
    int fHeight = 0;
    int fBitsPerPixel = 24;
    std::mutex fLock;                           // guards the three below
    std::shared_ptr<const TPageSource> fSource; // dropped once decoded
    bool fTried = false;
    QImage fDecoded; // set once, never changed afterwards
};

namespace {

// A page file's JPEG bytes; pixels only of the size its header promised (a
// damaged stream, or no memory for the page, gives none).
class TJpegSource : public TPageSource {
public:
    TJpegSource(QByteArray mJpeg, QSize mSize) : fJpeg(std::move(mJpeg)), fSize(mSize) {}
    QImage Decode() const override {
        QImage decoded = DecodeJpeg(fJpeg, true);
        return decoded.size() == fSize ? decoded : QImage();
    }
    QImage DecodeReduced(int mDenominator) const override { return DecodeJpeg(fJpeg, true, mDenominator); }

private:
    QByteArray fJpeg;
    QSize fSize;
};

} // namespace

bool TPage::FromJpeg(const QByteArray &mJpeg, TPage &mPage) {
    TJpegHeader header;
    if (!ReadJpegHeader(mJpeg, header))
        return false;
    mPage = FromSource(std::make_shared<TJpegSource>(mJpeg, QSize(header.fWidth, header.fHeight)),
                       QSize(header.fWidth, header.fHeight), header.fGrey ? 8 : 24, UsableDpi(header.fDpiX),
                       UsableDpi(header.fDpiY));
    return true;
}

TPage TPage::FromSource(std::shared_ptr<const TPageSource> mSource, const QSize &mSize, int mBitsPerPixel, int mDpiX,
                        int mDpiY) {
    TPage page;
    auto encoded = std::make_shared<TEncoded>();
    encoded->fWidth = mSize.width();
    encoded->fHeight = mSize.height();
    encoded->fBitsPerPixel = mBitsPerPixel;
    encoded->fSource = std::move(mSource);
    page.fEncoded = std::move(encoded);
    page.fDpiX = mDpiX;
    page.fDpiY = mDpiY;
    return page;
}

const QImage &TPage::Image() const {
    if (!fEncoded)
        return fImage;
    TEncoded &encoded = *fEncoded;
    std::lock_guard<std::mutex> guard(encoded.fLock);
    if (!encoded.fTried) {
        encoded.fTried = true;
        encoded.fDecoded = encoded.fSource->Decode();
        if (!encoded.fDecoded.isNull())
            encoded.fSource.reset(); // the pixels are what counts from now on
    }
    return encoded.fDecoded;
}

QImage TPage::TransientImage() const {
    if (!fEncoded)
        return fImage;
    std::shared_ptr<const TPageSource> source;
    {
        std::lock_guard<std::mutex> guard(fEncoded->fLock);
        if (!fEncoded->fSource || fEncoded->fTried)
            return fEncoded->fDecoded;
        source = fEncoded->fSource;
    }
    return source->Decode();
}

void TPage::SetImage(const QImage &mImage) {
    fImage = mImage;
    fEncoded.reset();
}

int TPage::Width() const {
    return fEncoded ? fEncoded->fWidth : fImage.width();
}

int TPage::Height() const {
    return fEncoded ? fEncoded->fHeight : fImage.height();
}

bool TPage::IsEncoded() const {
    if (!fEncoded)
        return false;
    std::lock_guard<std::mutex> guard(fEncoded->fLock);
    return fEncoded->fSource != nullptr;
}

QImage TPage::Preview(const QSize &mSize) const {
    if (mSize.isEmpty() || IsNull())
        return QImage();
    std::shared_ptr<const TPageSource> source;
    if (fEncoded) {
        std::lock_guard<std::mutex> guard(fEncoded->fLock);
        source = fEncoded->fSource;
    }
    QImage image;
    if (source) {
        // The smallest of 1/8, 1/4, 1/2 that still covers the size.
        int denom = 8;
        while (denom > 1 && (Width() / denom < mSize.width() || Height() / denom < mSize.height()))
            denom /= 2;
        image = denom > 1 ? source->DecodeReduced(denom) : QImage();
        if (image.isNull())
            image = source->Decode(); // for this preview only: the page stays encoded
    }
    if (image.isNull())
        image = Image();
    if (image.isNull())
        return QImage();
    return image.scaled(mSize, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}

qint64 TPage::CacheKey() const {
    // Negative, so never equal to a QImage key.
    return fEncoded ? -qint64(quintptr(fEncoded.get()) >> 3) - 1 : fImage.cacheKey();
}

int TPage::BitsPerPixel() const {
    if (fEncoded)
        return fEncoded->fBitsPerPixel;
    switch (fImage.format()) {
    case QImage::Format_Mono:
    case QImage::Format_MonoLSB:
        return 1;
    case QImage::Format_Grayscale8:
    case QImage::Format_Indexed8:
    case QImage::Format_Alpha8:
        return 8;
    case QImage::Format_Grayscale16:
        return 16;
    case QImage::Format_RGB888:
    case QImage::Format_BGR888:
    case QImage::Format_RGB32:
        return 24;
    case QImage::Format_Invalid:
        return 0;
    default:
        return fImage.hasAlphaChannel() ? 32 : 24;
    }
}
