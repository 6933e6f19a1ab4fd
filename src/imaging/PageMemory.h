#pragma once

#include <QImage>

#include <memory>

// Memory for page-sized buffers. A 300-DPI colour page is 25 MB: faulted in
// 4 KB at a time it costs over six thousand page faults, each dear on a
// virtual machine, more than decoding the page. Buffers this large are mapped
// on their own and offered to the kernel for huge pages (2 MB a fault), which
// it grants where transparent huge pages are enabled or left to "madvise".
// Smaller buffers come from the heap as usual.

/// A new image of the size and format, its rows uninitialised, in page
/// memory; null when there is no memory for it. Copies share it as QImage
/// copies do; it is let go with the last of them.
QImage NewPageImage(int mWidth, int mHeight, QImage::Format mFormat);

/// A copy of `mImage` (pixels, colour table, resolution) in page memory, for
/// a caller about to change a page whose pixels are shared; Qt's own copy
/// when there is no page memory for it.
QImage PageImageCopy(const QImage &mImage);

/// A read-only block of bytes (a whole file) in page memory.
class TPageBytes {
public:
    /// `mSize` bytes, uninitialised, to be filled through `Data` before the
    /// block is shared; null `Data` when there is no memory for them.
    explicit TPageBytes(qint64 mSize);
    ~TPageBytes();
    TPageBytes(const TPageBytes &) = delete;
    TPageBytes &operator=(const TPageBytes &) = delete;

    char *Data() { return fData; }
    const char *Data() const { return fData; }
    qint64 Size() const { return fSize; }

private:
    char *fData = nullptr;
    qint64 fSize = 0;
    void *fMapping = nullptr; // null when the bytes came from the heap
    size_t fMappingSize = 0;
};
