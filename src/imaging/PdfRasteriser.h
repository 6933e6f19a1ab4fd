#pragma once

#include "imaging/PageList.h"

#include <QString>

// The PDF rasteriser: renders the pages of a PDF that are not taken from their
// scanned image, in parallel, one Poppler document per thread. A page without
// colour is rendered and kept in 8-bit grey (black and white content as
// 1-bit), any other in 24-bit RGB.

/// The resolution PDF pages are rendered at.
constexpr int cPdfRenderDpi = 300;

/// The resolution `LoadPdfPages` renders at (cPdfRenderDpi unless set).
int PdfRenderDpi();
/// Sets it; 0 or less restores cPdfRenderDpi. For runs that only need the
/// pages' structure (the fuzz target), not their look.
void SetPdfRenderDpi(int mDpi);

/// Appends the pages of a PDF to `mPages` in page order: scanned pages taken
/// from their images (TakeScannedPdfPages), the rest rendered at
/// `PdfRenderDpi` and kept as JPEG bytes (black and white as Group 4); every
/// page decodes on first use (TPage). False (and `mPages` unchanged) when the
/// PDF cannot be opened (missing, damaged, locked by a password), holds no
/// page, or a page fails to render; `mReason`, when given, then says why in a
/// sentence. Raises EInkvale naming the file when it has more pages than
/// MaxDocumentPages, or a page too large to render even at one dot per inch
/// (a page larger than fits is rendered at the resolution that fits), and
/// throws TParallelStopped (`mPages` unchanged) when `mProgress` stops it.
bool LoadPdfPages(const QString &mFileName, TPageList &mPages, QString *mReason = nullptr,
                  const TLoadProgress &mProgress = {});

/// Removes the scratch folders of our runs that were killed before they
/// could remove them (their process is gone). Called at start.
void RemoveStaleScratchFolders();
