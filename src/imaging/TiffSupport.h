#pragma once

#include <QByteArray>
#include <QString>

#include <exception>
#include <memory>

class TAtomicFileWriter;

#include <tiffio.h>

// libtiff plumbing shared by the TIFF reader and the writers: a handle that
// keeps the library's last error text instead of printing it, and in-memory
// TIFF files for encoding one strip with libtiff's codecs.

/// An open TIFF file. The library's error and warning texts are collected
/// here (never printed), and single allocations are capped so that a damaged
/// file cannot ask for gigabytes.
class TTiffFile {
public:
    TTiffFile() = default;
    ~TTiffFile() { Close(); }
    TTiffFile(const TTiffFile &) = delete;
    TTiffFile &operator=(const TTiffFile &) = delete;
    TTiffFile(TTiffFile &&mOther) noexcept { *this = std::move(mOther); }
    TTiffFile &operator=(TTiffFile &&mOther) noexcept;

    /// Opens a file; `mMode` as TIFFOpen ("r", "w"). False when it cannot be opened.
    bool Open(const QString &mFileName, const char *mMode);
    /// Opens a TIFF held in `mBuffer` (read, or write when `mMode` is "w").
    /// The buffer must outlive the handle.
    bool OpenMemory(QByteArray *mBuffer, const char *mMode);
    /// Opens for reading the TIFF in the `mSize` bytes at `mData`, which must
    /// stay unchanged while the handle lives. The library reads strips in
    /// place rather than copying them, so several handles may read the same
    /// bytes on several threads at once.
    bool OpenBytes(const char *mData, qint64 mSize);
    /// Opens a new TIFF written through `mWriter`, which must outlive the
    /// handle. A failed write (a full disk) fails the library call at hand and
    /// is raised again by `CheckWrites`.
    bool OpenWriter(TAtomicFileWriter &mWriter);
    void Close();
    /// Raises the first write failure of a handle from `OpenWriter`, if any.
    void CheckWrites() const;

    TIFF *Handle() const { return fTiff; }
    explicit operator bool() const { return fTiff != nullptr; }
    /// The last error text of the library ("" when none).
    const QString &LastError() const { return *fError; }

private:
    struct TMemory {
        QByteArray *fData = nullptr;
        qint64 fPos = 0;
    };
    TIFF *fTiff = nullptr;
    std::unique_ptr<QString> fError = std::make_unique<QString>();
    std::unique_ptr<TMemory> fMemory;
    struct TBytes {
        const char *fData = nullptr;
        qint64 fSize = 0;
        qint64 fPos = 0;
    };
    std::unique_ptr<TBytes> fBytes;
    struct TWriterState {
        TAtomicFileWriter *fWriter = nullptr;
        qint64 fPos = 0;
        std::exception_ptr fFailure;
    };
    std::unique_ptr<TWriterState> fWriterState;
};

/// Largest single allocation libtiff may make while reading outside files.
constexpr tmsize_t cTiffMaxSingleAlloc = tmsize_t(1) << 30;
