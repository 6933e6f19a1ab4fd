/*
 * Fills the page view's field objects with answers and draws them into page images.
 * ShowPageWithFields loads one page into the view, rebuilds its objects from the manager's list
 * and may fill in answers. BurnCurrentPage then draws the objects into the view's image and stores
 * it back. BurnAllPages repeats that pair for each page that both the map and the document have,
 * under one update lock.
 */
#include "model/OverlayOutput.h"

#include "util/CodePage.h"
#include "util/InkvaleError.h"

#include <algorithm>

void ShowAnswersInFields(TSignatureItemsManager &mManager, const TNameValueList &mAnswers) {
    TVectorPage *view = mManager.ImageVect();
    if (!view)
        throw EInkvale(QStringLiteral("ImageVect is not assigned"));
    TVectorPageUpdateLock lock(*view);
    for (int i = 0; i < view->ObjectsCount(); ++i) {
        const int handle = view->GetObjFromIndex(i);
        if (handle < 0)
            continue;
        // The object keeps its name in code-page form, so it is decoded before the answers are
        // searched.
        const QString value = mAnswers.Value(FromCodePage(view->Obj(handle).fName));
        view->ChangeObj(handle, [&](TVectObject &o) {
            if (o.fID == otCheckBox)
                o.fText = value == QStringLiteral("1") ? QStringLiteral("X") : QString();
            else
                o.fText = value;
        });
        // The fill is refreshed after the text changes, so it follows whether the field now shows
        // anything.
        mManager.RefreshObjBrushStyle(handle);
    }
}

void ShowPageWithFields(const TPageList &mPages, int mIndex, TSignatureItemsManager &mManager,
                        const TNameValueList &mAnswers, TSignUserMode mUserMode) {
    TVectorPage *view = mManager.ImageVect();
    if (!view)
        throw EInkvale(QStringLiteral("ImageVect is not assigned"));
    TVectorPageUpdateLock lock(*view);
    view->SetPage(mPages.Page(mIndex));
    view->ClearUndo();
    // The manager counts pages from 1 and the page list from 0, so index 0 shows the fields of map
    // page 1.
    mManager.ListToObjects(mIndex + 1, mUserMode);
    // In edit mode or direct mode the answers are left out.
    if (!mManager.DirectMode() && mUserMode != umEdit)
        ShowAnswersInFields(mManager, mAnswers);
}

void BurnCurrentPage(TVectorPage &mView, TPageList &mPages, int mIndex) {
    // An index outside the list draws nothing and returns quietly.
    if (mIndex < 0 || mIndex >= mPages.Count())
        return;
    mView.DrawAllObjectsToImage(false);
    TPage &page = mPages.Page(mIndex);
    page.SetChangedImage(mView.Image());
    page.fDpiX = mView.DpiX();
    page.fDpiY = mView.DpiY();
}

void BurnAllPages(TPageList &mPages, TSignatureItemsManager &mManager, const TNameValueList &mAnswers,
                  TSignUserMode mUserMode) {
    TVectorPage *view = mManager.ImageVect();
    if (!view)
        throw EInkvale(QStringLiteral("ImageVect is not assigned"));
    TVectorPageUpdateLock lock(*view);
    // A map with 3 pages over a 2-page document burns pages 0 and 1 only.
    const int pages = std::min(mManager.PageCount(), mPages.Count());
    for (int i = 0; i < pages; ++i) {
        ShowPageWithFields(mPages, i, mManager, mAnswers, mUserMode);
        BurnCurrentPage(*view, mPages, i);
    }
}

bool CopyPages(const TPageList &mSource, TPageList &mDest, int mIndex) {
    if (mSource.IsEmpty())
        return false;
    if (mIndex < 0) {
        // A negative index replaces the whole destination, whatever its page count was.
        mDest = mSource;
        return true;
    }
    // Both lists must have the page, or nothing is copied.
    if (mIndex >= mSource.Count() || mIndex >= mDest.Count())
        return false;
    mDest.Page(mIndex) = mSource.Page(mIndex);
    return true;
}
