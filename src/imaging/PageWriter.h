#pragma once

#include "imaging/OutputEvidence.h"
#include "imaging/PageList.h"
#include "imaging/SaveSettings.h"

#include <QString>

#include <functional>

// Writing the pages of a document: one multi-page TIFF or PDF, or numbered
// single-page files for the single-page formats, with the output settings.
//
// Every file is written to a temporary file beside it and renamed into place,
// so a failed write leaves an earlier file of that name as it was. Pages are
// prepared and encoded in parallel inside the call.

/// Writes all pages of `mPages` into `mFileName`, in the format its extension
/// names (".tif", ".tiff", ".fax", ".g3f", ".g3n": TIFF; ".pdf": PDF; any
/// other: one file per page through Qt's writers, page k > 0 going to
/// "<mFileName>_<k, 5 digits><extension>" beside it). Pages are resampled
/// without filtering to `mSettings.DPI` (each page from its own resolution),
/// cut to 1 bit where a bilevel compression asks for it, and marked with the
/// output resolution. `mPages` is emptied when `mClearSource` is set.
/// Returns false, writing nothing, when `mPages` holds no page. Throws EInkvale
/// naming the file or extension when the format cannot be written or writing fails.
bool SaveDocumentPages(TPageList &mPages, const QString &mFileName, const TSaveSettings &mSettings, bool mClearSource);

/// Makes page `mIndex` of a save into the page that is written (for
/// instance with its fields drawn in). Called on the caller's thread, in page
/// order, once per page, just before the page is encoded.
using TPageFinisher = std::function<TPage(int mIndex)>;

/// `SaveDocumentPages` with each page made by `mFinish` as the writer reaches
/// it, so only a few finished pages are in memory at once however long the
/// document is. `mPages` gives the page count and, for the checks made before
/// anything is written, each page's size and resolution: a finished page
/// keeps the size and resolution of its page in `mPages`. `mPages` is left
/// as it is. An exception from `mFinish` ends the save with nothing written.
/// With `mEvidence`, the output carries its audit record (and a PDF its seal)
/// as `TOutputEvidence` says; a seal that fails ends the save with nothing written.
bool SaveDocumentPages(const TPageList &mPages, const QString &mFileName, const TSaveSettings &mSettings,
                       const TPageFinisher &mFinish, const TOutputEvidence *mEvidence = nullptr);

/// PDF page size in points for a paper; (0, 0) for `iepAuto`/`iepUnknown`.
QSizeF PaperSizePoints(TPdfPaperSize mPaper);
