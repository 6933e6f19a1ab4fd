#pragma once

#include <QImage>
#include <QList>

/// One page of a document: its image, kept in the format it was loaded in
/// (1-bit stays 1-bit, grey stays grey), and its resolution. QImage shares
/// its pixels implicitly, so copies cost nothing until a page changes.
struct TPage {
    QImage fImage;
    int fDpiX = 300;
    int fDpiY = 300;

    /// Bits per pixel as the document stores them: 1, 8 (grey or indexed), 24 or 32.
    int BitsPerPixel() const;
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
