// Pages held as JPEG bytes: what is known before decoding, decoding once for
// all copies (also from several threads), previews that leave the page
// undecoded, the budget of decoded pages, and the JPEG writer's growing
// output buffer.

#include "ImagingTestSupport.h"

#include "imaging/ImageCodecs.h"
#include "imaging/LosslessPage.h"
#include "imaging/PageList.h"

#include <QRandomGenerator>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

namespace {

TPage JpegPage(const QImage &mImage, TRasterKind mKind, int mDpi = 300) {
    TPage page;
    EXPECT_TRUE(TPage::FromJpeg(EncodeJpeg(mImage, mKind, 90, mDpi, mDpi), page));
    return page;
}

} // namespace

TEST(PageList, JpegPageIsKnownBeforeDecodingAndDecodesOnceForAllCopies) {
    const QImage form = MakeFormImage(425, 550, 3);
    struct TCase {
        TRasterKind fKind;
        QImage fRaster;
        int fBits;
        QImage::Format fFormat;
    } cases[] = {{rkGray, form.convertToFormat(QImage::Format_Grayscale8), 8, QImage::Format_Grayscale8},
                 {rkRgb, form, 24, QImage::Format_RGB888}};
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.fBits);
        TPage page = JpegPage(c.fRaster, c.fKind, 150);
        const TPage copy = page;
        EXPECT_TRUE(page.IsEncoded());
        EXPECT_EQ(page.Size(), QSize(425, 550));
        EXPECT_EQ(page.BitsPerPixel(), c.fBits);
        EXPECT_EQ(page.fDpiX, 150);
        const qint64 keyBefore = page.CacheKey();

        const QImage &pixels = page.Image();
        EXPECT_FALSE(page.IsEncoded());
        EXPECT_FALSE(copy.IsEncoded()) << "copies share the decoding";
        EXPECT_EQ(pixels.format(), c.fFormat);
        EXPECT_EQ(pixels.size(), QSize(425, 550));
        EXPECT_EQ(qRound(pixels.dotsPerMeterX() * 0.0254), 150);
        EXPECT_EQ(copy.Image().constBits(), pixels.constBits());
        EXPECT_EQ(page.CacheKey(), keyBefore) << "decoding is no change";
        EXPECT_EQ(CountBars(pixels), 3);
        EXPECT_LE(DiffFraction(pixels.convertToFormat(QImage::Format_Grayscale8),
                               c.fRaster.convertToFormat(QImage::Format_Grayscale8), 40),
                  0.002);

        // Setting pixels leaves the JPEG behind, for this page only.
        page.SetImage(QImage(10, 20, QImage::Format_Grayscale8));
        EXPECT_EQ(page.Size(), QSize(10, 20));
        EXPECT_NE(page.CacheKey(), keyBefore);
        EXPECT_EQ(copy.Size(), QSize(425, 550));
    }
}

TEST(PageList, CopiesDecodeOnceFromManyThreads) {
    const TPage page = JpegPage(MakeFormImage(850, 1100, 2).convertToFormat(QImage::Format_Grayscale8), rkGray);
    std::vector<const uchar *> bits(8, nullptr);
    std::vector<std::thread> threads;
    for (size_t i = 0; i < bits.size(); ++i)
        threads.emplace_back([&bits, i, copy = page] { bits[i] = copy.Image().constBits(); });
    for (std::thread &thread : threads)
        thread.join();
    ASSERT_NE(bits[0], nullptr);
    for (const uchar *b : bits)
        EXPECT_EQ(b, bits[0]);
}

TEST(PageList, PreviewOfAJpegPageLeavesItUndecoded) {
    const QImage form = MakeFormImage(850, 1100, 4);
    const TPage page = JpegPage(form, rkRgb);
    const QImage preview = page.Preview(QSize(116, 150));
    EXPECT_TRUE(page.IsEncoded());
    ASSERT_EQ(preview.size(), QSize(116, 150));
    EXPECT_LE(DiffFraction(preview.convertToFormat(QImage::Format_Grayscale8),
                           form.scaled(116, 150, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                               .convertToFormat(QImage::Format_Grayscale8),
                           48),
              0.02);
    // A decoded page previews from its pixels.
    TPage plain(form.convertToFormat(QImage::Format_Grayscale8));
    EXPECT_EQ(plain.Preview(QSize(85, 110)).size(), QSize(85, 110));
    EXPECT_TRUE(TPage().Preview(QSize(10, 10)).isNull());
}

// Paging through a long document keeps the least recently used pages
// encoded, the pages around the one in view decoded, and pixels already
// handed out valid.
TEST(PageList, DecodedPagesStayWithinTheBudget) {
    constexpr int cPages = 8;
    TPageList pages;
    for (int i = 0; i < cPages; ++i)
        pages.Append(JpegPage(MakeFormImage(200, 260, i % 4 + 1), rkRgb));
    const qint64 pageBytes = pages.Page(0).TransientImage().sizeInBytes();
    const TBudgetScope budget(3 * pageBytes);
    pages.KeepAround(0);
    const QImage handedOut = pages.Page(2).Image();
    for (int i = 0; i < cPages; ++i) {
        pages.Page(i).Image();
        EXPECT_LE(DecodedPageBytes(), 3 * pageBytes) << "page " << i;
    }
    for (int i = 0; i < cPages; ++i)
        EXPECT_EQ(pages.Page(i).IsEncoded(), i >= 2 && i < cPages - 1) << "page " << i;
    EXPECT_EQ(pages.Page(2).Image(), handedOut) << "decoded again, the same";
    EXPECT_TRUE(pages.Page(cPages - 1).IsEncoded()) << "the least recently used page not kept";

    // Moving on lets the pages left behind go when others need the room.
    pages.KeepAround(5);
    for (int i : {4, 5, 6})
        pages.Page(i).Image();
    for (int i = 0; i < cPages; ++i)
        EXPECT_EQ(pages.Page(i).IsEncoded(), i < 4 || i > 6) << "page " << i;

    // A smaller budget drops at once what it no longer holds, never the pages in view.
    SetDecodedPageBudget(1);
    EXPECT_FALSE(pages.Page(5).IsEncoded());
    EXPECT_EQ(DecodedPageBytes(), 3 * pageBytes);
    pages.Clear();
    EXPECT_EQ(DecodedPageBytes(), 0) << "pages gone take their pixels along";
}

// Pixels a pass decoded anyway are kept only where the budget has room
// beside the others; a drawing takes them over, so it copies nothing, and the
// page decodes again when asked.
TEST(PageList, OfferedPixelsAreKeptWithinTheBudgetAndTakenByADrawing) {
    const QImage form = MakeFormImage(200, 260, 2);
    TPage first = JpegPage(form, rkRgb), second = JpegPage(form, rkRgb);
    const qint64 pageBytes = first.TransientImage().sizeInBytes();
    const TBudgetScope budget(pageBytes * 3 / 2);
    EXPECT_TRUE(first.OfferDecoded(first.TransientImage()));
    EXPECT_FALSE(first.IsEncoded());
    EXPECT_FALSE(second.OfferDecoded(second.TransientImage())) << "no room without dropping the first";
    EXPECT_TRUE(second.IsEncoded());
    EXPECT_FALSE(first.OfferDecoded(QImage(10, 10, QImage::Format_RGB888))) << "pixels of another size";
    EXPECT_EQ(DecodedPageBytes(), pageBytes);

    const TPage copy = first;
    QImage taken = first.TakeImage();
    EXPECT_TRUE(taken.isDetached()) << "the caller holds the only copy";
    EXPECT_TRUE(copy.IsEncoded());
    EXPECT_EQ(DecodedPageBytes(), 0);
    EXPECT_EQ(CountBars(copy.Image()), 2) << "decoded again";
    EXPECT_FALSE(second.TakeImage().isNull()) << "a page without kept pixels decodes for the caller";
    EXPECT_TRUE(second.IsEncoded());
}

// Decodings in a pass over many pages take shares of the budget: those that
// together go over it wait their turn, one larger than the budget goes alone.
TEST(PageList, DecodeSharesOverTheBudgetWaitTheirTurn) {
    const TBudgetScope budget(1000);
    std::atomic<int> inside{0}, most{0};
    std::vector<std::thread> threads;
    for (qint64 bytes : {600, 600, 5000, 700})
        threads.emplace_back([&, bytes] {
            const TDecodeShare share(bytes);
            const int now = ++inside;
            most = std::max(most.load(), now);
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            --inside;
        });
    for (std::thread &thread : threads)
        thread.join();
    EXPECT_EQ(most, 1);
    const TDecodeShare a(400), b(400); // within the budget together: no wait
    EXPECT_EQ(DecodedBytes(QSize(33, 2), 1), 16);
    EXPECT_EQ(DecodedBytes(QSize(5, 2), 8), 16);
    EXPECT_EQ(DecodedBytes(QSize(5, 2), 24), 40);
}

namespace {

// Pixels decoded from a fixed image: the page as it was loaded, for formats
// no page file holds (a 1-bit page with its own colour table).
class TFixedSource : public TPageSource {
public:
    explicit TFixedSource(QImage mImage) : fImage(std::move(mImage)) {}
    QImage Decode() const override { return fImage.copy(); }

private:
    QImage fImage;
};

// A signature, an answer, a stamp: a few boxes of the page's bytes set to
// other values (whatever the format, the bytes are what must come back).
QImage Changed(QImage mImage, int mSeed) {
    mImage.detach();
    QRandomGenerator random{quint32(mSeed)};
    const int rowBytes = (mImage.width() * mImage.depth() + 7) / 8;
    for (int box = 0; box < 3; ++box) {
        const int top = random.bounded(mImage.height() - 20), left = random.bounded(rowBytes - 10);
        for (int y = top; y < top + 20; ++y)
            for (int x = left; x < std::min(rowBytes, left + 40); ++x)
                mImage.scanLine(y)[x] = uchar(random.bounded(mImage.format() == QImage::Format_Indexed8 ? 4 : 256));
    }
    mImage.setDotsPerMeterX(7874); // 200 DPI: the resolution comes back too
    return mImage;
}

// Decodes to other pixels every time after the first (a file changed under
// the page, a decoder that is not repeatable).
class TShiftingSource : public TPageSource {
public:
    explicit TShiftingSource(QImage mImage) : fImage(std::move(mImage)) {}
    QImage Decode() const override {
        QImage image = fImage.copy();
        if (const int n = fDecodes++; n > 0)
            image.scanLine(0)[0] ^= uchar(n);
        return image;
    }

private:
    QImage fImage;
    mutable std::atomic<int> fDecodes{0};
};

// Pixel for pixel, the bits beyond the last column left out.
bool SamePixels(const QImage &mA, const QImage &mB) {
    if (mA.size() != mB.size() || mA.format() != mB.format())
        return false;
    for (int y = 0; y < mA.height(); ++y)
        for (int x = 0; x < mA.width(); ++x)
            if (mA.pixelIndex(x, y) != mB.pixelIndex(x, y))
                return false;
    return true;
}

QImage WhiteMono(int mWidth, int mHeight) {
    QImage mono(mWidth, mHeight, QImage::Format_Mono);
    mono.setColorTable({qRgb(255, 255, 255), qRgb(0, 0, 0)});
    mono.fill(0);
    return mono;
}

} // namespace

// A 1-bit page whose width leaves its last byte part-used, changed only in
// its last column: the change comes back, held as a patch of its page as
// loaded and held whole.
TEST(LosslessPage, ALastColumnChangeOfAnOddWidthOneBitPageComesBack) {
    for (int width : {241, 247, 249}) {
        SCOPED_TRACE(width);
        const QImage loaded = WhiteMono(width, 40);
        QImage changed = loaded.copy();
        changed.setPixel(width - 1, 10, 1);
        changed.setPixel(width - 1, 39, 1);
        for (const auto &base : {std::shared_ptr<const TPageSource>(std::make_shared<TFixedSource>(loaded)),
                                 std::shared_ptr<const TPageSource>()}) {
            const auto held = LosslessPageSource(changed, base);
            ASSERT_TRUE(held);
            const QImage back = held->Decode();
            EXPECT_TRUE(SamePixels(back, changed)) << (base ? "patched" : "whole");
            EXPECT_EQ(back.pixelIndex(width - 1, 10), 1);
        }
    }
}

// A page whose base decodes to other pixels the second time comes back as no
// page (which a write reports), never as other pixels.
TEST(LosslessPage, ABaseThatDecodesDifferentlyGivesNoPage) {
    const QImage loaded = WhiteMono(120, 40);
    QImage changed = loaded.copy();
    changed.setPixel(60, 20, 1);
    const auto held = LosslessPageSource(changed, std::make_shared<TShiftingSource>(loaded));
    ASSERT_TRUE(held);
    EXPECT_TRUE(held->Decode().isNull());
}

// Changed pages (signed, burned) join the decoded-page budget: beyond it
// their pixels are held losslessly encoded, as what differs from the page as
// loaded or deflated whole, and come back byte for byte, colour table and
// resolution with them; the page in view keeps its pixels.
TEST(PageList, ChangedPagesBeyondTheBudgetAreHeldLosslesslyAndComeBackExactly) {
    const QImage form = MakeFormImage(240, 180, 2);
    QImage mono = ToTestMono(form);
    mono.setColorTable({qRgb(0, 0, 0), qRgb(255, 255, 255)}); // bit 1 = white: a table of its own
    QImage indexed = form.convertToFormat(QImage::Format_Indexed8,
                                          {qRgb(255, 255, 255), qRgb(0, 0, 0), qRgb(200, 0, 0), qRgb(0, 0, 200)});
    struct TCase {
        const char *fName;
        std::function<TPage()> fLoaded; // the page as loaded
        QImage::Format fChangedAs;      // Invalid: the format it decodes in
    } cases[] = {
        {"colour JPEG", [&] { return JpegPage(form, rkRgb); }, QImage::Format_Invalid},
        {"grey JPEG", [&] { return JpegPage(form.convertToFormat(QImage::Format_Grayscale8), rkGray); },
         QImage::Format_Invalid},
        {"1-bit with its own table",
         [&] { return TPage::FromSource(std::make_shared<TFixedSource>(mono), mono.size(), 1, 300, 300); },
         QImage::Format_Invalid},
        {"JPEG changed into another format", [&] { return JpegPage(form, rkRgb); }, QImage::Format_ARGB32},
        {"decoded indexed", [&] { return TPage(indexed); }, QImage::Format_Invalid},
        {"decoded colour", [&] { return TPage(form.convertToFormat(QImage::Format_RGB32)); }, QImage::Format_Invalid},
    };
    constexpr int cPages = 6;
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.fName);
        TPageList pages;
        for (int i = 0; i < cPages; ++i)
            pages.Append(c.fLoaded());
        auto changedPixels = [&](int mIndex, int mSeed) {
            QImage pixels = pages.Page(mIndex).TransientImage();
            if (c.fChangedAs != QImage::Format_Invalid)
                pixels = pixels.convertToFormat(c.fChangedAs);
            return Changed(pixels, mSeed);
        };
        const qint64 pageBytes = changedPixels(0, 0).sizeInBytes();
        const TBudgetScope budget(3 * pageBytes + pageBytes / 2);
        pages.KeepAround(0); // the page in view: page 0 and page 1 beside it
        std::vector<QImage> expected;
        for (int i = 0; i < cPages; ++i) {
            expected.push_back(changedPixels(i, i + 1));
            pages.Page(i).SetChangedImage(expected.back());
            EXPECT_LE(DecodedPageBytes(), 3 * pageBytes + pageBytes / 2) << "page " << i;
        }
        // Room for the two pages in view and one more; pages loaded decoded
        // were not kept in view, so the three changed last keep their pixels.
        const bool loadedEncoded = c.fLoaded().IsEncoded();
        for (int i = 0; i < cPages; ++i)
            EXPECT_EQ(pages.Page(i).IsEncoded(), loadedEncoded ? i >= 2 && i < cPages - 1 : i < cPages - 3)
                << "page " << i;
        // Changed again once held encoded: still exact.
        expected[2] = Changed(pages.Page(2).Image(), 99);
        pages.Page(2).SetChangedImage(expected[2]);

        // A drawing takes a copy of a changed page's pixels, never the only ones.
        const TPage view = pages.Page(cPages - 1);
        QImage drawn = view.TakeImage();
        drawn.fill(0);
        for (int round = 0; round < 2; ++round)
            for (int i = cPages - 1; i >= 0; --i) {
                const QImage back = round == 0 ? pages.Page(i).TransientImage() : pages.Page(i).Image();
                EXPECT_EQ(back.format(), expected[size_t(i)].format()) << "page " << i;
                EXPECT_TRUE(back == expected[size_t(i)]) << "page " << i << ", round " << round;
                EXPECT_EQ(back.colorTable(), expected[size_t(i)].colorTable()) << "page " << i;
                EXPECT_EQ(back.dotsPerMeterX(), 7874) << "page " << i;
                EXPECT_LE(DecodedPageBytes(), 3 * pageBytes + pageBytes / 2) << "page " << i;
            }
        EXPECT_EQ(pages.Page(0).Size(), expected[0].size());
        EXPECT_EQ(pages.Page(0).BitsPerPixel(), ImageBitsPerPixel(expected[0]));
        pages.Clear();
        EXPECT_EQ(DecodedPageBytes(), 0);
    }
}

TEST(PageList, NotAJpegIsRefused) {
    TPage page(QImage(5, 5, QImage::Format_Grayscale8));
    for (const QByteArray &bytes :
         {QByteArray(), QByteArray("\xff\xd8\xff\xe0 not really", 16), QByteArray(4096, 'x')}) {
        EXPECT_FALSE(TPage::FromJpeg(bytes, page));
        EXPECT_EQ(page.Size(), QSize(5, 5)) << "a refused page keeps what it had";
    }
}

// Noise hardly compresses: its JPEG outgrows the buffer sized for a page of
// print and must still come out whole.
TEST(PageList, JpegOfNoiseOutgrowsTheFirstBuffer) {
    QImage noise(640, 480, QImage::Format_RGB888);
    QRandomGenerator random(7);
    for (int y = 0; y < noise.height(); ++y) {
        uchar *row = noise.scanLine(y);
        for (int x = 0; x < noise.width() * 3; ++x)
            row[x] = uchar(random.bounded(256));
    }
    const QByteArray jpeg = EncodeJpeg(noise, rkRgb, 100, 300, 300);
    EXPECT_GT(jpeg.size(), qsizetype(noise.width()) * noise.height() * 3 / 4);
    const QImage back = DecodeJpeg(jpeg);
    ASSERT_EQ(back.size(), noise.size());
    EXPECT_LE(DiffFraction(back, noise, 24), 0.01);
}
