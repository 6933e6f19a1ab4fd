#pragma once

#include "imaging/PageList.h"

#include <QImage>

#include <memory>

// The encoded form of a page whose pixels were changed (signed, burned,
// entered), made when the decoded-page budget lets go of its pixels. It must
// give back exactly the pixels it was made from, so it is never lossy:
//  - a page that came from encoded bytes keeps those as its base and only the
//    rows' spans that differ from the base's decoding, deflated (a signed page
//    is its scan and a few fields' boxes);
//  - any other page (no base, a base that no longer decodes to the same
//    layout) is deflated whole, row by row.
// Both check what they give back (the base's spans against a checksum of the
// whole page, the deflated rows by zlib's own), so a page that would come back
// different comes back as no page, which a write reports, never as other pixels.

/// The lossless form of `mPixels`; `mBase` (may be null) is what the page was
/// before it was changed. Null when there is no memory to make it (the caller
/// then keeps the pixels decoded).
std::shared_ptr<const TPageSource> LosslessPageSource(const QImage &mPixels,
                                                      const std::shared_ptr<const TPageSource> &mBase);
