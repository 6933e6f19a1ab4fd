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
    TJpegHeader fHeader;   // fixed once made
    std::mutex fLock;      // guards the three below
    QByteArray fJpeg;      // dropped once decoded
    bool fTried = false;
    QImage fDecoded;       // set once, never changed afterwards
};

namespace {

// The pixels of a page's JPEG bytes; null unless they are the size its header
// promised (a damaged stream, or no memory for the page).
QImage DecodePage(const QByteArray &mJpeg, const TJpegHeader &mHeader) {
    QImage decoded = DecodeJpeg(mJpeg, true);
    return decoded.size() == QSize(mHeader.fWidth, mHeader.fHeight) ? decoded : QImage();
}

} // namespace

bool TPage::FromJpeg(const QByteArray &mJpeg, TPage &mPage) {
    auto encoded = std::make_shared<TEncoded>();
    if (!ReadJpegHeader(mJpeg, encoded->fHeader))
        return false;
    encoded->fJpeg = mJpeg;
    mPage.fImage = QImage();
    mPage.fEncoded = std::move(encoded);
    mPage.fDpiX = UsableDpi(mPage.fEncoded->fHeader.fDpiX);
    mPage.fDpiY = UsableDpi(mPage.fEncoded->fHeader.fDpiY);
    return true;
}

const QImage &TPage::Image() const {
    if (!fEncoded)
        return fImage;
    TEncoded &encoded = *fEncoded;
    std::lock_guard<std::mutex> guard(encoded.fLock);
    if (!encoded.fTried) {
        encoded.fTried = true;
        encoded.fDecoded = DecodePage(encoded.fJpeg, encoded.fHeader);
        if (!encoded.fDecoded.isNull())
            encoded.fJpeg = QByteArray(); // the pixels are what counts from now on
    }
    return encoded.fDecoded;
}

QImage TPage::TransientImage() const {
    if (!fEncoded)
        return fImage;
    QByteArray jpeg;
    {
        std::lock_guard<std::mutex> guard(fEncoded->fLock);
        if (fEncoded->fJpeg.isEmpty() || fEncoded->fTried)
            return fEncoded->fDecoded;
        jpeg = fEncoded->fJpeg; // shared, not copied
    }
    return DecodePage(jpeg, fEncoded->fHeader);
}

void TPage::SetImage(const QImage &mImage) {
    fImage = mImage;
    fEncoded.reset();
}

int TPage::Width() const { return fEncoded ? fEncoded->fHeader.fWidth : fImage.width(); }

int TPage::Height() const { return fEncoded ? fEncoded->fHeader.fHeight : fImage.height(); }

bool TPage::IsEncoded() const {
    if (!fEncoded)
        return false;
    std::lock_guard<std::mutex> guard(fEncoded->fLock);
    return !fEncoded->fJpeg.isEmpty();
}

QImage TPage::Preview(const QSize &mSize) const {
    if (mSize.isEmpty() || IsNull())
        return QImage();
    QByteArray jpeg;
    if (fEncoded) {
        std::lock_guard<std::mutex> guard(fEncoded->fLock);
        jpeg = fEncoded->fJpeg; // shared, not copied
    }
    QImage source;
    if (!jpeg.isEmpty()) {
        // The smallest of 1/8, 1/4, 1/2 that still covers the size.
        int denom = 8;
        while (denom > 1 && (Width() / denom < mSize.width() || Height() / denom < mSize.height()))
            denom /= 2;
        source = DecodeJpeg(jpeg, true, denom);
    }
    if (source.isNull())
        source = Image();
    if (source.isNull())
        return QImage();
    return source.scaled(mSize, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}

qint64 TPage::CacheKey() const {
    // Negative, so never equal to a QImage key.
    return fEncoded ? -qint64(quintptr(fEncoded.get()) >> 3) - 1 : fImage.cacheKey();
}

int TPage::BitsPerPixel() const {
    if (fEncoded)
        return fEncoded->fHeader.fGrey ? 8 : 24;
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
