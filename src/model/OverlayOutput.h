#pragma once

#include "imaging/PageList.h"
#include "model/NameValueList.h"
#include "model/SignatureItemsManager.h"

// Putting a document's answers into its fields and drawing the fields into
// the page images: what the signed output of an overlay document is made of.
// All of these work on the item manager's page view.

/// Gives every field object of the page view its answer as text: a check box
/// shows "X" when its answer is exactly "1" and nothing otherwise, any other
/// field shows its answer. Each object's fill is then refreshed, so an opaque
/// field covers the page only where it shows something.
void ShowAnswersInFields(TSignatureItemsManager &mManager, const TNameValueList &mAnswers);

/// Puts page `mIndex` (0-based) of `mPages` into the page view with its
/// fields as `mUserMode` shows them; outside edit mode and direct mode the
/// fields show their answers. Throws EInkvale as `ListToObjects` does.
void ShowPageWithFields(const TPageList &mPages, int mIndex, TSignatureItemsManager &mManager,
                        const TNameValueList &mAnswers, TSignUserMode mUserMode);

/// Draws all field objects of the page view into its image without
/// anti-aliasing and puts the image back as page `mIndex` of `mPages`, with
/// the view's resolution.
void BurnCurrentPage(TVectorPage &mView, TPageList &mPages, int mIndex);

/// Burns the fields of every page that has fields into the page images: each
/// page is shown with its answers and drawn as `BurnCurrentPage` does. Pages
/// beyond the page list (a map with more pages than the document) are
/// skipped.
void BurnAllPages(TPageList &mPages, TSignatureItemsManager &mManager, const TNameValueList &mAnswers,
                  TSignUserMode mUserMode = umSign);

/// Copies pages with their resolution: for `mIndex` below 0 `mDest` becomes a
/// copy of the whole `mSource`, else page `mIndex` of the source replaces the
/// same page of the destination. False when nothing was copied (an empty
/// source, or a page that one of the lists does not have).
bool CopyPages(const TPageList &mSource, TPageList &mDest, int mIndex);
