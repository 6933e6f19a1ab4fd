/*
 * Keeps a changed page's pixels in a form that decodes back to exactly those pixels.
 * LosslessPageSource first tries TPatchedPage, which stores only the byte spans of rows that
 * differ from the base's decoding, and falls back to TDeflatedPage, which deflates every row. Both
 * write only each row's pixel bytes through TDeflater and read them back in the same order through
 * TInflater. TPixelLayout carries the format, colour table, resolution and offset that the bytes
 * lack, and restores them after the pixels are filled.
 */
#include "imaging/LosslessPage.h"

#include "imaging/PageMemory.h"

#include <zlib.h>

#include <cstring>
#include <vector>

namespace {

// What a page's pixels are beside their bytes: restored on the decoding.
struct TPixelLayout {
    QSize fSize;
    QImage::Format fFormat = QImage::Format_Invalid;
    QList<QRgb> fColours;
    int fDpmX = 0;
    int fDpmY = 0;
    QPoint fOffset;

    explicit TPixelLayout(const QImage &mImage)
        : fSize(mImage.size()), fFormat(mImage.format()), fColours(mImage.colorTable()), fDpmX(mImage.dotsPerMeterX()),
          fDpmY(mImage.dotsPerMeterY()), fOffset(mImage.offset()) {}

    // Run on a decoded image; an empty colour table is left unset.
    void Apply(QImage &mImage) const {
        if (!fColours.isEmpty())
            mImage.setColorTable(fColours);
        mImage.setDotsPerMeterX(fDpmX);
        mImage.setDotsPerMeterY(fDpmY);
        mImage.setOffset(fOffset);
    }
};

// The bytes of a row that hold pixels (the padding to a whole word is not the page's).
qsizetype RowBytes(const QImage &mImage) {
    // Rounds bits up to whole bytes: a 1-bit page 1001 pixels wide gives (1001 + 7) / 8 = 126
    // bytes, and a 32-bit page 10 wide gives 40.
    return (qsizetype(mImage.width()) * mImage.depth() + 7) / 8;
}

// CRC-32 over the pixel bytes of every row, leaving out the row padding, so two images with equal
// pixels match whatever their padding holds.
uLong PixelChecksum(const QImage &mImage) {
    const qsizetype rowBytes = RowBytes(mImage);
    uLong sum = crc32(0, nullptr, 0);
    for (int y = 0; y < mImage.height(); ++y)
        sum = crc32_z(sum, mImage.constScanLine(y), size_t(rowBytes));
    return sum;
}

// Deflates what `mFeed` gives, piece by piece, at the fastest level: a spill
// happens while the user works, and the pieces are pixels, not text.
class TDeflater {
public:
    // On a failed init fOk stays false, so every Add and Finish returns failure.
    TDeflater() { fOk = deflateInit(&fStream, Z_BEST_SPEED) == Z_OK; }
    ~TDeflater() { deflateEnd(&fStream); }
    TDeflater(const TDeflater &) = delete;
    TDeflater &operator=(const TDeflater &) = delete;

    bool Add(const uchar *mData, qsizetype mSize) { return Run(mData, mSize, Z_NO_FLUSH); }
    // The whole stream; null when zlib or memory failed.
    QByteArray Finish() {
        if (!Run(nullptr, 0, Z_FINISH))
            return QByteArray();
        // total_out is what deflate wrote; the rest of the last grown chunk is cut off and its
        // capacity released.
        fOut.resize(qsizetype(fStream.total_out));
        fOut.squeeze();
        return fOut;
    }

private:
    // Makes deflate consume all of mData, growing fOut as needed; any failure sets fOk false for
    // good.
    bool Run(const uchar *mData, qsizetype mSize, int mFlush) {
        if (!fOk)
            return false;
        fStream.next_in = const_cast<Bytef *>(mData);
        fStream.avail_in = uInt(mSize);
        for (;;) {
            // The output is full: grow by 1 MiB, or by a quarter once it passes 4 MiB (at 8 MiB it
            // grows by 2 MiB), so large pages take few reallocations.
            if (qsizetype(fStream.total_out) == fOut.size()) {
                constexpr qsizetype cChunk = 1 << 20;
                try {
                    fOut.resize(fOut.size() + std::max(cChunk, fOut.size() / 4));
                } catch (const std::bad_alloc &) {
                    return fOk = false;
                }
            }
            fStream.next_out = reinterpret_cast<Bytef *>(fOut.data()) + fStream.total_out;
            fStream.avail_out = uInt(fOut.size() - qsizetype(fStream.total_out));
            const int result = deflate(&fStream, mFlush);
            if (result == Z_STREAM_ERROR)
                return fOk = false;
            // Without finishing, the piece is done once all input is taken and deflate still had
            // room, so it held nothing back; finishing needs Z_STREAM_END.
            if (mFlush == Z_FINISH ? result == Z_STREAM_END : fStream.avail_in == 0 && fStream.avail_out > 0)
                return true;
        }
    }

    z_stream fStream{};
    QByteArray fOut;
    bool fOk = false;
};

// Inflates a stream into pieces the caller names in order.
class TInflater {
public:
    explicit TInflater(const QByteArray &mData) {
        fOk = inflateInit(&fStream) == Z_OK;
        fStream.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(mData.constData()));
        fStream.avail_in = uInt(mData.size());
    }
    ~TInflater() { inflateEnd(&fStream); }
    TInflater(const TInflater &) = delete;
    TInflater &operator=(const TInflater &) = delete;

    // Fills exactly mSize bytes. The stream may end only as the last of them is written: an
    // earlier end or any other result fails and sets fOk false.
    bool Take(uchar *mOut, qsizetype mSize) {
        if (!fOk)
            return false;
        fStream.next_out = mOut;
        fStream.avail_out = uInt(mSize);
        while (fStream.avail_out > 0) {
            const int result = inflate(&fStream, Z_NO_FLUSH);
            if (result == Z_STREAM_END && fStream.avail_out == 0)
                break;
            if (result != Z_OK)
                return fOk = false;
        }
        return true;
    }
    // True when the stream ended, checked, right after the last piece.
    bool Ended() {
        if (!fOk)
            return false;
        uchar spare = 0;
        fStream.next_out = &spare;
        fStream.avail_out = 1;
        // One more byte is offered; the stream must end, passing zlib's own check, without writing
        // it, so inflated bytes left beyond the named pieces fail the decode.
        return inflate(&fStream, Z_FINISH) == Z_STREAM_END && fStream.avail_out == 1;
    }

private:
    z_stream fStream{};
    bool fOk = false;
};

// A changed page deflated whole, row by row.
class TDeflatedPage : public TPageSource {
public:
    TDeflatedPage(const TPixelLayout &mLayout, QByteArray mRows) : fLayout(mLayout), fRows(std::move(mRows)) {}

    // Null when deflate fails, including running out of memory while growing its output.
    static std::shared_ptr<const TPageSource> Make(const QImage &mPixels) {
        TDeflater out;
        const qsizetype rowBytes = RowBytes(mPixels);
        for (int y = 0; y < mPixels.height(); ++y)
            if (!out.Add(mPixels.constScanLine(y), rowBytes))
                return nullptr;
        QByteArray rows = out.Finish();
        if (rows.isNull())
            return nullptr;
        return std::make_shared<TDeflatedPage>(TPixelLayout(mPixels), std::move(rows));
    }

    QImage Decode() const override {
        // A null image from NewPageImage makes the decode give no page.
        QImage image = NewPageImage(fLayout.fSize.width(), fLayout.fSize.height(), fLayout.fFormat);
        if (image.isNull())
            return QImage();
        TInflater in(fRows);
        const qsizetype rowBytes = RowBytes(image);
        for (int y = 0; y < image.height(); ++y)
            if (!in.Take(image.scanLine(y), rowBytes))
                return QImage();
        if (!in.Ended())
            return QImage();
        fLayout.Apply(image);
        return image;
    }

private:
    TPixelLayout fLayout;
    QByteArray fRows;
};

// A changed page as the page it was changed from and the spans of rows that
// differ from it.
class TPatchedPage : public TPageSource {
public:
    struct TSpan {
        int fRow;
        qsizetype fFrom; // byte in the row
        qsizetype fBytes;
    };

    TPatchedPage(std::shared_ptr<const TPageSource> mBase, const TPixelLayout &mLayout, std::vector<TSpan> mSpans,
                 QByteArray mBytes, uLong mChecksum)
        : fBase(std::move(mBase)), fLayout(mLayout), fSpans(std::move(mSpans)), fBytes(std::move(mBytes)),
          fChecksum(mChecksum) {}

    // Null when the base does not decode to the layout of the pixels.
    static std::shared_ptr<const TPageSource> Make(const QImage &mPixels, std::shared_ptr<const TPageSource> mBase) {
        // The base is decoded in full to compare rows; a size or format that does not match sends
        // the caller to a whole deflate.
        const QImage base = mBase->Decode();
        if (base.isNull() || base.size() != mPixels.size() || base.format() != mPixels.format())
            return nullptr;
        const qsizetype rowBytes = RowBytes(mPixels);
        std::vector<TSpan> spans;
        TDeflater out;
        for (int y = 0; y < mPixels.height(); ++y) {
            const uchar *now = mPixels.constScanLine(y);
            const uchar *was = base.constScanLine(y);
            if (std::memcmp(now, was, size_t(rowBytes)) == 0)
                continue;
            qsizetype from = 0, to = rowBytes;
            // memcmp found a difference in this row, so both scans stop inside it. A 100-byte row
            // differing only at bytes 10 and 40 gives from 10 and to 41, a span of 31 bytes.
            while (now[from] == was[from])
                ++from;
            while (now[to - 1] == was[to - 1])
                --to;
            if (!out.Add(now + from, to - from))
                return nullptr;
            // The spans go into one stream in row order; Decode takes them back in the same order.
            spans.push_back({y, from, to - from});
        }
        QByteArray bytes = out.Finish();
        if (bytes.isNull())
            return nullptr;
        return std::make_shared<TPatchedPage>(std::move(mBase), TPixelLayout(mPixels), std::move(spans),
                                              std::move(bytes), PixelChecksum(mPixels));
    }

    QImage Decode() const override {
        QImage image = fBase->Decode();
        if (image.isNull() || image.size() != fLayout.fSize || image.format() != fLayout.fFormat)
            return QImage();
        TInflater in(fBytes);
        for (const TSpan &span : fSpans)
            if (!in.Take(image.scanLine(span.fRow) + span.fFrom, span.fBytes))
                return QImage();
        // The checksum covers the whole page, so a base that now decodes to other pixels outside
        // the spans is caught too.
        if (!in.Ended() || PixelChecksum(image) != fChecksum)
            return QImage();
        fLayout.Apply(image);
        return image;
    }

private:
    std::shared_ptr<const TPageSource> fBase;
    TPixelLayout fLayout;
    std::vector<TSpan> fSpans;
    QByteArray fBytes;
    uLong fChecksum;
};

} // namespace

std::shared_ptr<const TPageSource> LosslessPageSource(const QImage &mPixels,
                                                      const std::shared_ptr<const TPageSource> &mBase) {
    if (mPixels.isNull())
        return nullptr;
    // A patch that cannot be made, through a mismatched base or a failed deflate, falls back to
    // deflating the page whole; any bad_alloc gives null, and the caller keeps the pixels decoded.
    try {
        if (mBase)
            if (auto patched = TPatchedPage::Make(mPixels, mBase))
                return patched;
        return TDeflatedPage::Make(mPixels);
    } catch (const std::bad_alloc &) {
        return nullptr;
    }
}
