#pragma once

#include <QByteArray>
#include <QImage>
#include <QList>

#include <memory>

/// The highest resolution taken from a file as stated.
constexpr double cMaxDpi = 100000;

/// A resolution that can divide: `mDpi` rounded, or 300 when it is missing,
/// zero, negative, not a number or out of all reason.
int UsableDpi(double mDpi);

/// One page of a document: its image, kept in the format it was loaded in
/// (1-bit stays 1-bit, grey stays grey), and its resolution. QImage shares
/// its pixels implicitly, so copies cost nothing until a page changes.
///
/// A page rendered from a PDF arrives as a JPEG page file. It is kept as that
/// file's bytes (a sixth of the memory of its pixels, often less) and decoded
/// the first time its pixels are asked for; copies share that one decoding.
/// Size, resolution and bits per pixel are known from the file's header.
class TPage {
public:
    int fDpiX = 300;
    int fDpiY = 300;

    TPage() = default;
    explicit TPage(const QImage &mImage, int mDpiX = 300, int mDpiY = 300)
        : fDpiX(mDpiX), fDpiY(mDpiY), fImage(mImage) {}

    /// A page held as the bytes of a JPEG file, with the resolution its header
    /// states (300 DPI when it states none). False, and `mPage` unchanged, when
    /// the bytes do not start with a JPEG header a decoder accepts.
    static bool FromJpeg(const QByteArray &mJpeg, TPage &mPage);

    /// The page's pixels; decodes a page held as JPEG once (safe to call from
    /// several threads on copies of one page). Null for an empty page, and for
    /// a JPEG page whose pixels do not fit in memory.
    const QImage &Image() const;
    /// The pixels for one use, without keeping them: a JPEG page not decoded
    /// yet is decoded for the caller only and stays JPEG. For passes over
    /// every page (writing, printing), so a long document is never in memory
    /// decoded whole.
    QImage TransientImage() const;
    /// Replaces the pixels (the JPEG bytes, if any, are dropped).
    void SetImage(const QImage &mImage);

    int Width() const;
    int Height() const;
    QSize Size() const { return QSize(Width(), Height()); }
    bool IsNull() const { return Width() <= 0 || Height() <= 0; }
    /// Bits per pixel as the document stores them: 1, 8 (grey or indexed), 24 or 32.
    int BitsPerPixel() const;
    /// True while a JPEG page has not been decoded yet.
    bool IsEncoded() const;

    /// The page scaled to `mSize` for a thumbnail or a preview; a JPEG page not
    /// yet decoded is decoded at a reduced size only (and stays undecoded).
    QImage Preview(const QSize &mSize) const;
    /// Tells pages apart without decoding them: equal for copies of one page
    /// until either changes (QImage::cacheKey for decoded pages).
    qint64 CacheKey() const;

private:
    struct TEncoded;
    QImage fImage;
    std::shared_ptr<TEncoded> fEncoded; // set only while the pixels come from JPEG bytes
};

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

private:
    QList<TPage> fPages;
};
