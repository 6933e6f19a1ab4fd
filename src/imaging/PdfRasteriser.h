#pragma once

#include "imaging/PageList.h"

#include <QString>

// The PDF rasteriser: turns every page of a PDF into a JPEG page file, the way
// document loading expects (files "Page_<n>.jpg", n counting from 1, the
// resolution stored in each file). Pages are rendered in parallel, one
// Poppler document per thread; the call returns when every file is complete.
// A page without colour is rendered and stored in 8-bit grey, any other in
// 24-bit RGB.

/// The resolution PDF pages are rendered at.
constexpr int cPdfRenderDpi = 300;

/// Renders every page of `mPdfFile` into `mOutputFolder` as "Page_<n>.jpg" at
/// `mDpi`. Each file's modification time is a common base plus two seconds per
/// page number, so a listing ordered by time (even at two-second resolution)
/// gives page order. Returns the number of pages written; 0 when the PDF cannot
/// be opened (missing, damaged, locked by a password), holds no page, or a page
/// fails to render or to be written. Raises EInkvale naming the file when it
/// has more pages than MaxDocumentPages, or a page too large to render even
/// at one dot per inch (a page larger than fits at `mDpi` is rendered at the
/// resolution that fits).
int RasterisePdfPages(const QString &mPdfFile, const QString &mOutputFolder, int mDpi = cPdfRenderDpi);

/// The resolution `LoadPdfPages` renders at (cPdfRenderDpi unless set).
int PdfRenderDpi();
/// Sets it; 0 or less restores cPdfRenderDpi. For runs that only need the
/// pages' structure (the fuzz target), not their look.
void SetPdfRenderDpi(int mDpi);

/// Appends the pages of a PDF to `mPages`: renders them into a scratch folder
/// below the temporary folder, lists the page files by date, appends them in
/// that order and removes the folder. The pages keep their files' JPEG bytes
/// and decode on first use (TPage). False (and `mPages` unchanged) when the
/// rasteriser reports failure or a listed page file is no readable JPEG;
/// `mReason`, when given, then says why in a sentence. Raises as
/// `RasterisePdfPages` does, and throws TParallelStopped (`mPages` unchanged,
/// the folder removed) when `mProgress` stops it. The first call of a process
/// removes the scratch folders that runs killed meanwhile left behind.
bool LoadPdfPages(const QString &mFileName, TPageList &mPages, QString *mReason = nullptr,
                  const TLoadProgress &mProgress = {});

/// Removes the scratch folders of our runs that were killed before they
/// could remove them (their process is gone). Called at start.
void RemoveStaleScratchFolders();
