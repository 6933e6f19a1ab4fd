#include "imaging/PageList.h"

#include "imaging/ImageCodecs.h"
#include "imaging/LosslessPage.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <condition_variable>
#include <list>
#include <mutex>
#include <unordered_map>
#include <vector>

int UsableDpi(double mDpi) {
    if (!std::isfinite(mDpi) || mDpi < 0.5 || mDpi > cMaxDpi)
        return 300;
    return int(std::lround(mDpi));
}

struct TPage::TEncoded {
    ~TEncoded();
    int fWidth = 0; // fixed once made, like the four below
    int fHeight = 0;
    int fBitsPerPixel = 24;
    bool fChanged = false; // pixels set by a change, not decoded from a file
    // What a changed page was before it was changed (null for others, and for
    // a page changed from one that was never encoded).
    std::shared_ptr<const TPageSource> fBase;
    std::mutex fLock; // guards the three below
    // Where the pixels are decoded from; null while a changed page has no
    // encoded form yet (its pixels are then only in `fDecoded`).
    std::shared_ptr<const TPageSource> fSource;
    bool fFailed = false; // decoding gave nothing: not tried again
    QImage fDecoded;      // the pixels while the budget keeps them
};

namespace {

std::atomic<qint64> gDecodedPageBudget{cDefaultDecodedPageBudget};

// The decoded pixels of every page held encoded, least recently used last;
// pages over the budget lose their pixels, except those kept in view.
//
// No lock is held while another is taken: a page's lock is let go before
// this one is asked for, and this one before a page's lock is taken or a page
// may be destroyed (which forgets itself here).
class TDecodedPages {
public:
    static TDecodedPages &Instance() {
        static TDecodedPages cache;
        return cache;
    }

    void Added(const std::shared_ptr<TPage::TEncoded> &mPage, qint64 mBytes) {
        {
            std::lock_guard<std::mutex> guard(fLock);
            if (fIndex.count(mPage.get()))
                return;
            fLru.push_front(TEntry{mPage, mPage.get(), mBytes});
            fIndex[mPage.get()] = fLru.begin();
            fBytes += mBytes;
        }
        Trim();
    }

    // Counts pixels a page took while they fit beside all others; false,
    // counting nothing, when they do not.
    bool AddedIfRoom(const std::shared_ptr<TPage::TEncoded> &mPage, qint64 mBytes) {
        std::lock_guard<std::mutex> guard(fLock);
        if (fIndex.count(mPage.get()))
            return true;
        if (fBytes + mBytes > gDecodedPageBudget)
            return false;
        fLru.push_front(TEntry{mPage, mPage.get(), mBytes});
        fIndex[mPage.get()] = fLru.begin();
        fBytes += mBytes;
        return true;
    }

    // A page's pixels handed over to a caller: no longer counted here.
    void Released(const TPage::TEncoded *mPage) {
        std::lock_guard<std::mutex> guard(fLock);
        Uncount(mPage);
    }

    void Touch(const TPage::TEncoded *mPage) {
        std::lock_guard<std::mutex> guard(fLock);
        const auto found = fIndex.find(mPage);
        if (found != fIndex.end())
            fLru.splice(fLru.begin(), fLru, found->second);
    }

    // A page destroyed: its pixels go with it.
    void Forget(const TPage::TEncoded *mPage) {
        std::lock_guard<std::mutex> guard(fLock);
        Uncount(mPage);
        std::erase(fKept, mPage);
    }

    void Keep(std::vector<const TPage::TEncoded *> mPages) {
        {
            std::lock_guard<std::mutex> guard(fLock);
            fKept = std::move(mPages);
        }
        Trim();
    }

    qint64 Bytes() {
        std::lock_guard<std::mutex> guard(fLock);
        return fBytes;
    }

    // Drops the least recently used pixels not kept until the rest fit.
    void Trim() {
        std::vector<std::shared_ptr<TPage::TEncoded>> dropped;
        {
            std::lock_guard<std::mutex> guard(fLock);
            const qint64 budget = gDecodedPageBudget;
            for (auto it = fLru.end(); fBytes > budget && it != fLru.begin();) {
                --it;
                if (std::find(fKept.begin(), fKept.end(), it->fKey) != fKept.end())
                    continue;
                // A page being destroyed forgets itself; its pixels go anyway.
                if (auto page = it->fPage.lock())
                    dropped.push_back(std::move(page));
                fBytes -= it->fBytes;
                fIndex.erase(it->fKey);
                it = fLru.erase(it);
            }
        }
        // Copies of the pixels handed out stay valid; the page decodes again when asked.
        for (const auto &page : dropped) {
            std::lock_guard<std::mutex> guard(page->fLock);
            if (page->fSource) {
                page->fDecoded = QImage();
                continue;
            }
            // A changed page: its pixels go only once they are held encoded,
            // losslessly. Held under the page's lock, so a use of the page
            // waits for its encoded form rather than finding no pixels. With
            // no memory to encode them they stay, not counted, as they were
            // before changed pages were counted.
            if (auto source = LosslessPageSource(page->fDecoded, page->fBase)) {
                page->fSource = std::move(source);
                page->fDecoded = QImage();
            }
        }
    }

    // A page that took the place of one kept in view is kept in its stead.
    void Replaced(const TPage::TEncoded *mOld, const TPage::TEncoded *mNew) {
        std::lock_guard<std::mutex> guard(fLock);
        std::replace(fKept.begin(), fKept.end(), mOld, mNew);
    }

private:
    // Takes the page's pixels off the count; called with `fLock` held.
    void Uncount(const TPage::TEncoded *mPage) {
        const auto found = fIndex.find(mPage);
        if (found != fIndex.end()) {
            fBytes -= found->second->fBytes;
            fLru.erase(found->second);
            fIndex.erase(found);
        }
    }

    struct TEntry {
        std::weak_ptr<TPage::TEncoded> fPage;
        const TPage::TEncoded *fKey;
        qint64 fBytes;
    };
    std::mutex fLock;
    std::list<TEntry> fLru; // most recently used first
    std::unordered_map<const TPage::TEncoded *, std::list<TEntry>::iterator> fIndex;
    std::vector<const TPage::TEncoded *> fKept;
    qint64 fBytes = 0;
};

std::mutex gShareLock;
std::condition_variable gShareFreed;
qint64 gSharesHeld = 0;

} // namespace

TPage::TEncoded::~TEncoded() {
    TDecodedPages::Instance().Forget(this);
}

qint64 DecodedPageBudget() {
    return gDecodedPageBudget;
}

void SetDecodedPageBudget(qint64 mBytes) {
    gDecodedPageBudget = mBytes >= 1 ? mBytes : cDefaultDecodedPageBudget;
    TDecodedPages::Instance().Trim();
    gShareFreed.notify_all();
}

qint64 DecodedPageBytes() {
    return TDecodedPages::Instance().Bytes();
}

TDecodeShare::TDecodeShare(qint64 mBytes) : fBytes(std::max<qint64>(mBytes, 0)) {
    std::unique_lock<std::mutex> guard(gShareLock);
    gShareFreed.wait(guard, [&] { return gSharesHeld == 0 || gSharesHeld + fBytes <= gDecodedPageBudget; });
    gSharesHeld += fBytes;
}

TDecodeShare::~TDecodeShare() {
    {
        std::lock_guard<std::mutex> guard(gShareLock);
        gSharesHeld -= fBytes;
    }
    gShareFreed.notify_all();
}

qint64 DecodedBytes(const QSize &mSize, int mBitsPerPixel) {
    constexpr int cBitsPerWord = 32;
    constexpr int cBytesPerWord = 4;
    const qint64 width = std::max(mSize.width(), 0);
    const qint64 height = std::max(mSize.height(), 0);
    const int bits = mBitsPerPixel <= 1 ? 1 : mBitsPerPixel <= 8 ? 8 : cBitsPerWord;
    return (width * bits + cBitsPerWord - 1) / cBitsPerWord * cBytesPerWord * height;
}

namespace {

// A page file's JPEG bytes; pixels only of the size its header promised (a
// damaged stream, or no memory for the page, gives none).
class TJpegSource : public TPageSource {
public:
    TJpegSource(QByteArray mJpeg, QSize mSize) : fJpeg(std::move(mJpeg)), fSize(mSize) {}
    QImage Decode() const override {
        // Our own page files: bytes libjpeg would have to make good are damaged.
        QImage decoded = DecodeJpeg(fJpeg, true, 1, true);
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

QImage TPage::Image() const {
    if (!fEncoded)
        return fImage;
    TEncoded &encoded = *fEncoded;
    QImage decoded;
    {
        std::lock_guard<std::mutex> guard(encoded.fLock);
        if (!encoded.fDecoded.isNull()) {
            decoded = encoded.fDecoded;
        } else if (!encoded.fFailed && encoded.fSource) {
            encoded.fDecoded = encoded.fSource->Decode();
            encoded.fFailed = encoded.fDecoded.isNull();
            if (encoded.fFailed)
                return QImage();
            // Counted outside the page's lock: the budget may drop other pages.
            decoded = encoded.fDecoded;
        } else {
            return QImage();
        }
    }
    TDecodedPages &cache = TDecodedPages::Instance();
    cache.Touch(fEncoded.get());
    cache.Added(fEncoded, decoded.sizeInBytes());
    return decoded;
}

QImage TPage::TransientImage() const {
    if (!fEncoded)
        return fImage;
    std::shared_ptr<const TPageSource> source;
    {
        std::lock_guard<std::mutex> guard(fEncoded->fLock);
        if (!fEncoded->fDecoded.isNull() || fEncoded->fFailed)
            return fEncoded->fDecoded;
        source = fEncoded->fSource;
    }
    return source ? source->Decode() : QImage();
}

QImage TPage::TakeImage() const {
    if (!fEncoded)
        return fImage;
    QImage taken;
    std::shared_ptr<const TPageSource> source;
    {
        std::lock_guard<std::mutex> guard(fEncoded->fLock);
        if (fEncoded->fFailed)
            return QImage();
        // A changed page not yet held encoded has no other copy of its
        // pixels: they stay, and the caller's drawing copies them.
        if (!fEncoded->fSource)
            return fEncoded->fDecoded;
        std::swap(taken, fEncoded->fDecoded);
        source = fEncoded->fSource;
    }
    if (taken.isNull())
        return source->Decode();
    TDecodedPages::Instance().Released(fEncoded.get());
    return taken;
}

bool TPage::OfferDecoded(const QImage &mPixels) const {
    if (!fEncoded || mPixels.isNull() || mPixels.size() != Size())
        return false;
    {
        std::lock_guard<std::mutex> guard(fEncoded->fLock);
        if (!fEncoded->fDecoded.isNull() || fEncoded->fFailed)
            return false;
        fEncoded->fDecoded = mPixels;
    }
    // Counted outside the page's lock, as `Image` does; pixels that do not fit go again.
    if (TDecodedPages::Instance().AddedIfRoom(fEncoded, mPixels.sizeInBytes()))
        return true;
    std::lock_guard<std::mutex> guard(fEncoded->fLock);
    fEncoded->fDecoded = QImage();
    return false;
}

void TPage::SetImage(const QImage &mImage) {
    fImage = mImage;
    fEncoded.reset();
}

void TPage::SetChangedImage(const QImage &mImage) {
    if (mImage.isNull()) {
        SetImage(mImage);
        return;
    }
    auto changed = std::make_shared<TEncoded>();
    changed->fWidth = mImage.width();
    changed->fHeight = mImage.height();
    changed->fBitsPerPixel = ImageBitsPerPixel(mImage);
    changed->fChanged = true;
    changed->fDecoded = mImage;
    TDecodedPages &cache = TDecodedPages::Instance();
    if (fEncoded) {
        // Before the page it replaces may go (and forget itself).
        cache.Replaced(fEncoded.get(), changed.get());
        // The page as first loaded stays the base through every change.
        if (fEncoded->fChanged) {
            changed->fBase = fEncoded->fBase;
        } else {
            std::lock_guard<std::mutex> guard(fEncoded->fLock);
            changed->fBase = fEncoded->fSource;
        }
    }
    fImage = QImage();
    fEncoded = changed;
    cache.Added(changed, mImage.sizeInBytes());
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
    return fEncoded->fDecoded.isNull();
}

QImage TPage::Preview(const QSize &mSize) const {
    if (mSize.isEmpty() || IsNull())
        return QImage();
    std::shared_ptr<const TPageSource> source;
    QImage image;
    if (fEncoded) {
        std::lock_guard<std::mutex> guard(fEncoded->fLock);
        image = fEncoded->fDecoded;
        if (image.isNull() && !fEncoded->fFailed)
            source = fEncoded->fSource;
    }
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
    return fEncoded ? fEncoded->fBitsPerPixel : ImageBitsPerPixel(fImage);
}

int ImageBitsPerPixel(const QImage &mImage) {
    switch (mImage.format()) {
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
        return mImage.hasAlphaChannel() ? 32 : 24;
    }
}

void TPageList::KeepAround(int mIndex) const {
    std::vector<const TPage::TEncoded *> kept;
    for (int i = mIndex - 1; i <= mIndex + 1; ++i)
        if (i >= 0 && i < Count() && fPages.at(i).fEncoded)
            kept.push_back(fPages.at(i).fEncoded.get());
    TDecodedPages::Instance().Keep(std::move(kept));
}
