#pragma once

#include <QByteArray>
#include <QImage>
#include <QList>

#include <functional>
#include <memory>

/// The highest resolution taken from a file as stated.
constexpr double cMaxDpi = 100000;

/// The most pixels one page may have, loaded or written: an A0 page at 600 DPI
/// (0.56 gigapixels) fits; a damaged or hostile size above it is refused
/// before memory is asked for it.
constexpr qint64 cMaxPagePixels = 600'000'000;

/// The bytes of decoded pages kept at most (pages held encoded, decoded on
/// use), unless the pages in view alone need more: about fifteen colour pages
/// of 300 DPI. The same figure bounds the pages decoded at once by a pass
/// over a document (loading, writing).
constexpr qint64 cDefaultDecodedPageBudget = 512ll * 1024 * 1024;

/// The budget in force; `SetDecodedPageBudget` changes it (tests, a setting),
/// dropping pages at once when they are over it. A value below 1 restores the
/// default.
qint64 DecodedPageBudget();
void SetDecodedPageBudget(qint64 mBytes);

/// The bytes of decoded pages held now by pages held encoded.
qint64 DecodedPageBytes();

/// A share of the decoded-page budget for one decoding in a pass over many
/// pages: waits while others hold so much that `mBytes` would go over the
/// budget, so a document of huge pages is decoded one page at a time, not one
/// per core. A share larger than the budget is granted when no other is held.
class TDecodeShare {
public:
    explicit TDecodeShare(qint64 mBytes);
    ~TDecodeShare();
    TDecodeShare(const TDecodeShare &) = delete;
    TDecodeShare &operator=(const TDecodeShare &) = delete;

private:
    qint64 fBytes;
};

/// The bytes of a page of `mSize` decoded at `mBitsPerPixel` (as Qt holds it:
/// rows of whole 32-bit words for colour).
qint64 DecodedBytes(const QSize &mSize, int mBitsPerPixel);

/// A resolution that can divide: `mDpi` rounded, or 300 when it is missing,
/// zero, negative, not a number or out of all reason.
int UsableDpi(double mDpi);

/// Where the pixels of a page held encoded come from (the bytes of a JPEG
/// page file, a page of a TIFF file kept in memory). Shared by copies of the
/// page and used from several threads at once: decoding must not change it.
class TPageSource {
public:
    virtual ~TPageSource() = default;
    /// The page's pixels; null when they cannot be decoded or do not fit in memory.
    virtual QImage Decode() const = 0;
    /// The pixels reduced by `mDenominator` (2, 4 or 8) where the format decodes
    /// so cheaply; null where it does not.
    virtual QImage DecodeReduced(int /*mDenominator*/) const { return QImage(); }
};

/// How a page of a PDF was made: taken from the scan's own image, or rendered.
enum TPdfOrigin { poNotPdf, poTaken, poRendered };

/// One page of a document: its image, kept in the format it was loaded in
/// (1-bit stays 1-bit, grey stays grey), and its resolution. QImage shares
/// its pixels implicitly, so copies cost nothing until a page changes.
///
/// A page rendered from a PDF arrives as a JPEG page file, a TIFF page as its
/// place in the file's bytes. It is kept so (a fraction of the memory of its
/// pixels) and decoded when its pixels are asked for; copies share that one
/// decoding. Decoded pages are kept to the decoded-page budget: the least
/// recently used are dropped first (and decoded again when asked for), except
/// the pages `TPageList::KeepAround` keeps. A page whose pixels were changed
/// (`SetChangedImage`) joins the budget too: when it is dropped, its pixels are
/// first held in a lossless encoded form. Passes over every page use
/// `TransientImage`, so memory follows the encoded size and a few decoded
/// pages, not the page count. Size, resolution and bits per pixel are known
/// without decoding.
class TPage {
public:
    int fDpiX = 300;
    int fDpiY = 300;
    TPdfOrigin fPdfOrigin = poNotPdf;

    TPage() = default;
    explicit TPage(const QImage &mImage, int mDpiX = 300, int mDpiY = 300)
        : fDpiX(mDpiX), fDpiY(mDpiY), fImage(mImage) {}

    /// A page held as the bytes of a JPEG file, with the resolution its header
    /// states (300 DPI when it states none). False, and `mPage` unchanged, when
    /// the bytes do not start with a JPEG header a decoder accepts.
    static bool FromJpeg(const QByteArray &mJpeg, TPage &mPage);
    /// A page held encoded in `mSource`, whose pixels are `mSize` at `mBitsPerPixel`.
    static TPage FromSource(std::shared_ptr<const TPageSource> mSource, const QSize &mSize, int mBitsPerPixel,
                            int mDpiX, int mDpiY);

    /// The page's pixels; decodes a page held encoded unless its pixels are
    /// kept (safe to call from several threads on copies of one page). Null
    /// for an empty page, and for an encoded page whose pixels cannot be
    /// decoded or do not fit in memory. The copy returned stays valid when the
    /// page's pixels are dropped from the budget.
    QImage Image() const;
    /// The pixels for one use, without keeping them: a JPEG page not decoded
    /// yet is decoded for the caller only and stays JPEG. For passes over
    /// every page (writing, printing), so a long document is never in memory
    /// decoded whole.
    QImage TransientImage() const;
    /// The pixels for a caller about to draw into them and put them back
    /// (`SetImage`): as `TransientImage`, but pixels kept decoded are handed
    /// over and no longer kept, so the caller's copy is their only one and
    /// drawing copies nothing. Copies of the page decode again when asked.
    QImage TakeImage() const;
    /// Keeps `mPixels`, the page's own decoding made by a pass that had to
    /// decode it anyway (the check of a load), when the decoded-page budget
    /// has room for them without dropping any other page. False, keeping
    /// nothing, otherwise.
    bool OfferDecoded(const QImage &mPixels) const;
    /// Replaces the pixels (the JPEG bytes, if any, are dropped).
    void SetImage(const QImage &mImage);
    /// Replaces the pixels of a page of the document with changed ones (a page
    /// signed, burned, entered): they are kept to the decoded-page budget like
    /// a decoded page's and, when the budget lets them go, held in a lossless
    /// encoded form first (what differs from the page as loaded, or the whole
    /// page deflated) and decoded again on use, exactly as they were.
    void SetChangedImage(const QImage &mImage);

    int Width() const;
    int Height() const;
    QSize Size() const { return QSize(Width(), Height()); }
    bool IsNull() const { return Width() <= 0 || Height() <= 0; }
    /// Bits per pixel as the document stores them: 1, 8 (grey or indexed), 24 or 32.
    int BitsPerPixel() const;
    /// True while a page held encoded has no decoded pixels kept.
    bool IsEncoded() const;

    /// The page scaled to `mSize` for a thumbnail or a preview; an encoded page
    /// whose pixels are not kept is decoded at a reduced size where the format
    /// allows, for the preview only (it stays encoded).
    QImage Preview(const QSize &mSize) const;
    /// Tells pages apart without decoding them: equal for copies of one page
    /// until either changes (QImage::cacheKey for decoded pages).
    qint64 CacheKey() const;

    struct TEncoded;

private:
    friend class TPageList;
    QImage fImage;
    std::shared_ptr<TEncoded> fEncoded; // set while the pixels come from encoded bytes, or were changed
};

/// Bits per pixel of an image as a document stores them (see `TPage::BitsPerPixel`).
int ImageBitsPerPixel(const QImage &mImage);

/// The pages of the open document, in order (indexes 0-based). Stands in for
/// the multi-page thumbnail list: the thumbnail column of the window shows one.
class TPageList {
public:
    int Count() const { return int(fPages.size()); }
    bool IsEmpty() const { return fPages.isEmpty(); }
    const TPage &Page(int mIndex) const { return fPages.at(mIndex); }
    TPage &Page(int mIndex) { return fPages[mIndex]; }

    void Append(const TPage &mPage) { fPages.append(mPage); }
    void Insert(int mIndex, const TPage &mPage) { fPages.insert(mIndex, mPage); }
    void Delete(int mIndex) { fPages.removeAt(mIndex); }
    void Clear() { fPages.clear(); }

    const QList<TPage> &Pages() const { return fPages; }

    /// Keeps the decoded pixels of the page at `mIndex` and of its neighbours
    /// out of reach of the decoded-page budget (the page in view, and the
    /// pages a step away), in place of the pages kept before.
    void KeepAround(int mIndex) const;

private:
    QList<TPage> fPages;
};

/// How a load reports its progress, on the calling thread: `mDone` of
/// `mTotal` pages finished (0 of the total first). Returning false stops the
/// load; it then ends as if it had never started.
using TLoadProgress = std::function<bool(int mDone, int mTotal)>;
