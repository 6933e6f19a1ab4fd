#include "imaging/PageMemory.h"

#include <sys/mman.h>

#include <cstdlib>
#include <cstring>

namespace {

// Buffers from this size on are mapped on their own: a few huge pages each.
constexpr size_t cMappedFrom = size_t(8) << 20;
constexpr size_t cHugePage = size_t(2) << 20;

struct TMapping {
    void *fBase = nullptr;
    size_t fSize = 0;
};

// `mBytes` of memory starting on a huge-page boundary, so every whole 2 MB of
// it can be one huge page; the mapping is `mMapping` (nothing on failure).
char *MapPageMemory(size_t mBytes, TMapping &mMapping) {
    const size_t size = mBytes + cHugePage;
    void *base = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    if (base == MAP_FAILED)
        return nullptr;
    const quintptr aligned = (quintptr(base) + cHugePage - 1) & ~quintptr(cHugePage - 1);
    // Only advice: without huge pages the memory works the same.
    madvise(reinterpret_cast<void *>(aligned), mBytes, MADV_HUGEPAGE);
    mMapping = {base, size};
    return reinterpret_cast<char *>(aligned);
}

void UnmapImage(void *mInfo) {
    auto *mapping = static_cast<TMapping *>(mInfo);
    munmap(mapping->fBase, mapping->fSize);
    delete mapping;
}

} // namespace

QImage NewPageImage(int mWidth, int mHeight, QImage::Format mFormat) {
    if (mWidth <= 0 || mHeight <= 0)
        return QImage();
    constexpr int cRowAlign = 32; // bits: Qt's rows are whole 32-bit words
    const qint64 bitsPerRow = qint64(mWidth) * QImage::toPixelFormat(mFormat).bitsPerPixel();
    const qint64 bytesPerLine = (bitsPerRow + cRowAlign - 1) / cRowAlign * (cRowAlign / 8);
    const qint64 bytes = bytesPerLine * mHeight;
    if (size_t(bytes) < cMappedFrom)
        return QImage(mWidth, mHeight, mFormat);
    auto *mapping = new TMapping;
    uchar *data = reinterpret_cast<uchar *>(MapPageMemory(size_t(bytes), *mapping));
    if (!data) {
        delete mapping;
        return QImage();
    }
    QImage image(data, mWidth, mHeight, bytesPerLine, mFormat, UnmapImage, mapping);
    if (image.isNull())
        UnmapImage(mapping);
    return image;
}

QImage PageImageCopy(const QImage &mImage) {
    QImage copy = NewPageImage(mImage.width(), mImage.height(), mImage.format());
    if (copy.isNull() || copy.bytesPerLine() != mImage.bytesPerLine())
        return mImage.copy();
    std::memcpy(copy.bits(), mImage.constBits(), size_t(mImage.sizeInBytes()));
    copy.setColorTable(mImage.colorTable());
    copy.setDotsPerMeterX(mImage.dotsPerMeterX());
    copy.setDotsPerMeterY(mImage.dotsPerMeterY());
    copy.setOffset(mImage.offset());
    return copy;
}

TPageBytes::TPageBytes(qint64 mSize) : fSize(std::max<qint64>(mSize, 0)) {
    if (size_t(fSize) >= cMappedFrom) {
        TMapping mapping;
        fData = MapPageMemory(size_t(fSize), mapping);
        fMapping = mapping.fBase;
        fMappingSize = mapping.fSize;
    } else {
        fData = static_cast<char *>(std::malloc(size_t(std::max<qint64>(fSize, 1))));
    }
    if (!fData)
        fSize = 0;
}

TPageBytes::~TPageBytes() {
    if (fMapping)
        munmap(fMapping, fMappingSize);
    else
        std::free(fData);
}
