#pragma once

#include "imaging/PageList.h"

#include <QList>
#include <QString>

// Bringing a scanned document in as page images.
//
// A PDF's scanned pages are taken from their images, its other pages are
// rendered at 300 DPI (PdfScanPages.h, PdfRasteriser.h); a TIFF is read with libtiff, every page, with its resolution
// (inches or centimetres) and its depth kept: 1-bit pages stay 1-bit
// (QImage::Format_Mono), grey pages stay grey (Format_Grayscale8), everything
// else becomes RGB. Other image formats are read with Qt as one page. A page
// without a usable resolution is taken as 300 DPI.
//
// Failures raise EInkvale: "Cannot Load PDF" for a PDF that cannot be turned
// into pages, otherwise a text naming the file (and the page, for a damaged
// or too large page: see cMaxPagePixels). TIFF pages are held as the file's
// bytes and decoded on use (TPage). The page list is then left as
// it was before the call for appending, and empty for loading.

/// The parameters of one page as loading would give them.
struct TPageInfo {
    int fWidth = 0;
    int fHeight = 0;
    int fDpiX = 300;
    int fDpiY = 300;
    int fBitsPerPixel = 0;
    TPdfOrigin fPdfOrigin = poNotPdf; ///< a PDF's page: taken from its image or rendered
};

/// The most pages a document may have when none is set.
constexpr int cDefaultMaxDocumentPages = 5000;
/// The most pages a loaded document may have; a TIFF or PDF with more is
/// refused with a message before its pages are read.
int MaxDocumentPages();
/// Sets that limit (the settings' value); below 1 restores the default.
void SetMaxDocumentPages(int mPages);
/// Raises EInkvale naming the file when mCount is above that limit.
void CheckDocumentPageCount(const QString &mFileName, qint64 mCount);

/// Replaces the pages of `mPages` by the pages of the document (".pdf" by
/// extension, any case; a TIFF, recognised by its content, with every page;
/// any other image as one page). True when at least one page was loaded.
/// A load stopped through `mProgress` returns false and leaves `mPages` as it
/// was; a failed one raises with `mPages` empty.
bool LoadDocumentPages(const QString &mFileName, TPageList &mPages, const TLoadProgress &mProgress = {});

/// Appends the pages of a further document after the existing ones: every page
/// of a ".pdf", ".tif" or ".tiff" file, one page of any other file.
/// True when at least one page was appended; a load stopped through
/// `mProgress` appends nothing and returns false.
bool AppendDocumentPages(const QString &mFileName, TPageList &mPages, const TLoadProgress &mProgress = {});

/// The parameters of the pages `LoadDocumentPages` would give, read without
/// keeping page images in memory where the format allows (TIFF).
QList<TPageInfo> ReadDocumentInfo(const QString &mFileName);

/// Every page of a TIFF file, in order, decoded in parallel. A stop asked
/// through `mProgress` throws TParallelStopped with `mPages` unchanged.
void LoadTiffPages(const QString &mFileName, TPageList &mPages, const TLoadProgress &mProgress = {});

/// One image read with Qt (a TIFF by content is read with libtiff, first page).
TPage LoadSingleImage(const QString &mFileName);
