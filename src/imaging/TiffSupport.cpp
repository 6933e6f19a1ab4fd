/*
 * Opens TIFFs through libtiff from four sources: a named file, a growable QByteArray, a fixed
 * read-only byte range, or an atomic file writer. Every open uses the same options: a cap on
 * single allocations, errors collected into the handle's error string, and warnings dropped. Each
 * client-open variant owns a small state struct that libtiff gets back as its client handle. Its
 * callbacks are capture-less lambdas, so they convert to plain C function pointers, and they keep
 * their own position. Each Open first closes any TIFF still open and clears the error text, and a
 * writer's failures are stored and raised later by CheckWrites.
 */
#include "imaging/TiffSupport.h"

#include "util/AtomicFileWriter.h"

#include <QFile>

#include <cstring>

namespace {

// Formats into a 512-byte buffer, so vsnprintf truncates longer messages. It overwrites the target
// string, so only the last error is kept, prefixed with the module name when one is given.
int CollectError(TIFF *, void *mUserData, const char *mModule, const char *mFormat, va_list mArgs) {
    char text[512];
    vsnprintf(text, sizeof text, mFormat, mArgs);
    auto *target = static_cast<QString *>(mUserData);
    *target = mModule && *mModule
                  ? QString::fromLocal8Bit(mModule) + QStringLiteral(": ") + QString::fromLocal8Bit(text)
                  : QString::fromLocal8Bit(text);
    return 1; // handled: keep libtiff from printing
}

// Returning 1 marks the warning as handled, which drops it silently.
int IgnoreWarning(TIFF *, void *, const char *, const char *, va_list) {
    return 1;
}

// The handler keeps a pointer to the QString itself. That is why fError lives on the heap: a move
// swaps the pointer and the text stays at its address.
TIFFOpenOptions *MakeOptions(QString *mError) {
    TIFFOpenOptions *options = TIFFOpenOptionsAlloc();
    TIFFOpenOptionsSetMaxSingleMemAlloc(options, cTiffMaxSingleAlloc);
    TIFFOpenOptionsSetErrorHandlerExtR(options, CollectError, mError);
    TIFFOpenOptionsSetWarningHandlerExtR(options, IgnoreWarning, nullptr);
    return options;
}

// Moves `mPos` as a seek of the client functions does over `mSize` bytes;
// -1 for a place before the start.
toff_t SeekWithin(qint64 &mPos, qint64 mSize, toff_t mOff, int mWhence) {
    // The offset arrives unsigned and is read back as signed. For example, SEEK_END over 100 bytes
    // with an offset of -10 lands at 90, and seeking past the end is allowed.
    const qint64 base = mWhence == SEEK_CUR ? mPos : mWhence == SEEK_END ? mSize : 0;
    const qint64 target = base + qint64(mOff);
    // On failure the position is left unchanged.
    if (target < 0)
        return toff_t(-1);
    mPos = target;
    return toff_t(target);
}

} // namespace

// Frees this TIFF first, then takes the other's handle. The state structs and error string are
// swapped, so the moved-from object releases the old ones when it is destroyed.
TTiffFile &TTiffFile::operator=(TTiffFile &&mOther) noexcept {
    if (this != &mOther) {
        Close();
        fTiff = mOther.fTiff;
        mOther.fTiff = nullptr;
        std::swap(fError, mOther.fError);
        std::swap(fMemory, mOther.fMemory);
        std::swap(fBytes, mOther.fBytes);
        std::swap(fWriterState, mOther.fWriterState);
    }
    return *this;
}

bool TTiffFile::Open(const QString &mFileName, const char *mMode) {
    Close();
    fError->clear();
    TIFFOpenOptions *options = MakeOptions(fError.get());
    fTiff = TIFFOpenExt(QFile::encodeName(mFileName).constData(), mMode, options);
    TIFFOpenOptionsFree(options);
    return fTiff != nullptr;
}

bool TTiffFile::OpenMemory(QByteArray *mBuffer, const char *mMode) {
    Close();
    fError->clear();
    fMemory = std::make_unique<TMemory>();
    fMemory->fData = mBuffer;
    auto read = [](thandle_t h, void *buf, tmsize_t size) -> tmsize_t {
        auto *m = static_cast<TMemory *>(h);
        // Clamps to the bytes left, so a read at or beyond the end returns 0.
        const qint64 n = std::max<qint64>(0, std::min<qint64>(size, m->fData->size() - m->fPos));
        memcpy(buf, m->fData->constData() + m->fPos, size_t(n));
        m->fPos += n;
        return tmsize_t(n);
    };
    auto write = [](thandle_t h, void *buf, tmsize_t size) -> tmsize_t {
        auto *m = static_cast<TMemory *>(h);
        const qint64 end = m->fPos + size;
        // A write past the end grows the buffer to the new end.
        if (end > m->fData->size())
            m->fData->resize(end);
        memcpy(m->fData->data() + m->fPos, buf, size_t(size));
        m->fPos = end;
        return size;
    };
    auto seek = [](thandle_t h, toff_t off, int whence) -> toff_t {
        auto *m = static_cast<TMemory *>(h);
        return SeekWithin(m->fPos, m->fData->size(), off, whence);
    };
    // Nothing to release, because the buffer belongs to the caller.
    auto close = [](thandle_t) -> int { return 0; };
    auto size = [](thandle_t h) -> toff_t { return toff_t(static_cast<TMemory *>(h)->fData->size()); };
    // Returning 0 refuses mapping, so libtiff reads through the read callback instead.
    auto map = [](thandle_t, void **, toff_t *) -> int { return 0; };
    auto unmap = [](thandle_t, void *, toff_t) {};
    TIFFOpenOptions *options = MakeOptions(fError.get());
    fTiff = TIFFClientOpenExt("memory", mMode, fMemory.get(), read, write, seek, close, size, map, unmap, options);
    TIFFOpenOptionsFree(options);
    return fTiff != nullptr;
}

bool TTiffFile::OpenBytes(const char *mData, qint64 mSize) {
    Close();
    fError->clear();
    // A negative size is treated as an empty range.
    fBytes = std::make_unique<TBytes>(TBytes{mData, std::max<qint64>(mSize, 0), 0});
    auto read = [](thandle_t h, void *buf, tmsize_t size) -> tmsize_t {
        auto *b = static_cast<TBytes *>(h);
        const qint64 n = std::max<qint64>(0, std::min<qint64>(size, b->fSize - b->fPos));
        memcpy(buf, b->fData + b->fPos, size_t(n));
        b->fPos += n;
        return tmsize_t(n);
    };
    // This handle is read-only, so any write fails.
    auto write = [](thandle_t, void *, tmsize_t) -> tmsize_t { return -1; };
    auto seek = [](thandle_t h, toff_t off, int whence) -> toff_t {
        auto *b = static_cast<TBytes *>(h);
        return SeekWithin(b->fPos, b->fSize, off, whence);
    };
    auto close = [](thandle_t) -> int { return 0; };
    auto size = [](thandle_t h) -> toff_t { return toff_t(static_cast<TBytes *>(h)->fSize); };
    // The bytes are in memory already: the library takes strips straight from them.
    auto map = [](thandle_t h, void **base, toff_t *length) -> int {
        auto *b = static_cast<TBytes *>(h);
        *base = const_cast<char *>(b->fData);
        *length = toff_t(b->fSize);
        return 1;
    };
    auto unmap = [](thandle_t, void *, toff_t) {};
    TIFFOpenOptions *options = MakeOptions(fError.get());
    fTiff = TIFFClientOpenExt("memory", "r", fBytes.get(), read, write, seek, close, size, map, unmap, options);
    TIFFOpenOptionsFree(options);
    return fTiff != nullptr;
}

bool TTiffFile::OpenWriter(TAtomicFileWriter &mWriter) {
    Close();
    fError->clear();
    fWriterState = std::make_unique<TWriterState>();
    fWriterState->fWriter = &mWriter;
    // libtiff is C: a failure is kept and reported as a short transfer.
    auto read = [](thandle_t h, void *buf, tmsize_t size) -> tmsize_t {
        auto *w = static_cast<TWriterState *>(h);
        const qint64 n = w->fWriter->ReadAt(w->fPos, static_cast<char *>(buf), qint64(size));
        // The writer's read failure is passed on as a failed transfer.
        if (n < 0)
            return -1;
        w->fPos += n;
        return tmsize_t(n);
    };
    auto write = [](thandle_t h, void *buf, tmsize_t size) -> tmsize_t {
        auto *w = static_cast<TWriterState *>(h);
        // Once a write has failed, every later write fails at once, so fFailure keeps the first
        // exception.
        if (w->fFailure)
            return -1;
        try {
            w->fWriter->WriteAt(w->fPos, static_cast<const char *>(buf), qint64(size));
        } catch (...) {
            w->fFailure = std::current_exception();
            return -1;
        }
        w->fPos += size;
        return size;
    };
    auto seek = [](thandle_t h, toff_t off, int whence) -> toff_t {
        auto *w = static_cast<TWriterState *>(h);
        // The end is taken from the writer's current size, which grows as the file is written.
        const qint64 base = whence == SEEK_CUR ? w->fPos : whence == SEEK_END ? w->fWriter->Size() : 0;
        const qint64 target = base + qint64(off);
        if (target < 0)
            return toff_t(-1);
        w->fPos = target;
        return toff_t(target);
    };
    auto close = [](thandle_t) -> int { return 0; };
    auto size = [](thandle_t h) -> toff_t { return toff_t(static_cast<TWriterState *>(h)->fWriter->Size()); };
    auto map = [](thandle_t, void **, toff_t *) -> int { return 0; };
    auto unmap = [](thandle_t, void *, toff_t) {};
    TIFFOpenOptions *options = MakeOptions(fError.get());
    // libtiff uses the name only in its messages.
    fTiff = TIFFClientOpenExt(QFile::encodeName(mWriter.Target()).constData(), "w", fWriterState.get(), read, write,
                              seek, close, size, map, unmap, options);
    TIFFOpenOptionsFree(options);
    return fTiff != nullptr;
}

void TTiffFile::CheckWrites() const {
    // Does nothing unless an OpenWriter state holds a failure.
    if (fWriterState && fWriterState->fFailure)
        std::rethrow_exception(fWriterState->fFailure);
}

void TTiffFile::Close() {
    // For a writer, TIFFClose flushes what is still pending. A failure there lands in fFailure, so
    // CheckWrites belongs after Close as well.
    if (fTiff) {
        TIFFClose(fTiff);
        fTiff = nullptr;
    }
}
