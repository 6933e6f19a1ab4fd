#pragma once

#include "imaging/PageList.h"

#include <QString>

#include <vector>

// Scanned PDFs taken as they were scanned. Most PDFs that reach a signing
// counter are scans: every page one image drawn over the whole page. Such a
// page is taken from its image through qpdf, without rendering: 1-bit CCITT
// and JBIG2 images stay 1-bit and bit for bit, JPEG images keep their bytes,
// Flate/LZW images are decoded with their predictors.
//
// A page qualifies when its content only saves and restores the state, sets
// a matrix that maps one image onto the page box (possibly after a clip to
// that box), draws it, and otherwise at most shows invisible text (render
// mode 3, an OCR layer) or sets colours and marks; and when it has no
// annotation with an appearance. The image must be opaque (no soft mask, no
// mask, no stencil) in grey, RGB or an indexed palette of them. Everything
// else (other content, CMYK, a damaged stream, a resolution out of reason) is
// left to the renderer, page by page.
//
// A taken page is held as its image's bytes and decoded on use; its
// resolution is the image's pixels over the page box in inches. /Rotate turns
// it, and a scan with unequal resolutions (a 204 x 98 DPI fax) is brought to
// square pixels at its horizontal resolution.

/// What became of a PDF's pages: for each page in order, the page taken from
/// its image, or a null page where it must be rendered.
struct TScannedPdf {
    int fPageCount = 0; ///< 0 when qpdf cannot read the file (the renderer then decides)
    std::vector<TPage> fPages;
    /// Why the file must not be read at all (no page is looked at, nor
    /// rendered), in a sentence; empty when it may.
    QString fRefusal;
};

/// Page trees deeper than this are refused: real documents nest a handful
/// of levels, and walking a tree deep enough costs the stack.
constexpr int cMaxPageTreeDepth = 1000;

/// Looks at every page of `mPdfFile` and takes those that qualify. Each taken
/// page but a JPEG is decoded once (in parallel) to make sure it decodes; one
/// that does not is left to the renderer. `mProgress` is told the pages
/// taken of all pages; a stop asked through it throws TParallelStopped.
/// Raises EInkvale naming the file when it has more than MaxDocumentPages
/// pages. Refuses (`fRefusal`), before any page is looked at, a page tree
/// deeper than cMaxPageTreeDepth and a stream other than an image's that
/// inflates to more than cMaxContentBytes. Any other trouble only leaves
/// pages to the renderer.
TScannedPdf TakeScannedPdfPages(const QString &mPdfFile, const TLoadProgress &mProgress = {});
