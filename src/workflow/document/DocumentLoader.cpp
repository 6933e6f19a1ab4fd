/*
 * Loads a document's pages, or a map with its answers and history, into the shared TSignDocument.
 * LoadImage reads every page into a local list under a cancellable wait window whose callback
 * comes from WaitProgress. Only after a read succeeds does it clear the page objects and the view,
 * swap the pages in and tell the window. LoadMapFile shows page 0, clears the page objects and
 * reads the map into the item manager. It then reads the answers and history files named after the
 * map and shows page 0 again with the new fields.
 */
#include "workflow/document/DocumentLoader.h"

#include "imaging/ImageLoader.h"
#include "util/FileUtils.h"
#include "util/InkvaleError.h"
#include "workflow/document/DocumentWindow.h"
#include "workflow/document/SignDocument.h"
#include "workflow/interaction/UserInteraction.h"

#include <algorithm>

TLoadProgress TDocumentLoader::WaitProgress(IUserInteraction &mUi, const QString &mText, bool &mCancelled) {
    // The callback captures mUi and mCancelled by reference and mText by copy, and returns false
    // to stop the load once the wait window reports Cancel. Example: mDone 6 of mTotal 40 shows
    // "page 7 of 40"; std::min keeps the last call (40 of 40) from saying page 41.
    return [&mUi, mText, &mCancelled](int mDone, int mTotal) {
        // The page being worked on, once there is more than one.
        const QString text =
            mTotal > 1 && !mText.isEmpty()
                ? QStringLiteral("%1 page %2 of %3").arg(mText).arg(std::min(mDone + 1, mTotal)).arg(mTotal)
                : mText;
        mCancelled = !mUi.WaitProgress(text, mDone, mTotal);
        return !mCancelled;
    };
}

bool TDocumentLoader::LoadImage(const QString &mFileName) {
    TPageList pages;
    {
        const QString opening = QStringLiteral("Opening...");
        TWaitScope wait(fUi, opening, true);
        bool cancelled = false;
        // The callback sets cancelled, which tells the two failures apart. A cancel returns false
        // and any other failure throws, both before the document is touched.
        if (!LoadDocumentPages(mFileName, pages, WaitProgress(fUi, opening, cancelled))) {
            if (cancelled)
                return false;
            throw EInkvale(QStringLiteral("No page could be read from \"%1\".").arg(mFileName));
        }
    }
    // The old page's objects and image go before the new pages arrive; DocumentLoaded then brings
    // page 0 of the new list into view.
    fDoc.fItemManager.ClearPageObjects();
    fDoc.fPageView.ClearImage();
    fDoc.fPages = std::move(pages);
    fDoc.fImageName = mFileName;
    fDoc.fMapModified = false;
    fDoc.fMapFileName.clear();
    fWindow.DocumentLoaded();
    return true;
}

bool TDocumentLoader::LoadMapFile(const QString &mMapFileName, const QString &mMapFileFolder) {
    if (!FileExists(mMapFileName))
        return false;
    // The first page is put into view before the fields go, so an edited
    // page is stored under the old map and not into the new one.
    fWindow.SelectPage(0);
    fDoc.fItemManager.ClearPageObjects();
    fDoc.fMapFileName = mMapFileName;
    fDoc.fItemManager.LoadFile(mMapFileName);

    const QString answers = TSignDocument::AnswersFileName(mMapFileName);
    if (FileExists(answers))
        fDoc.fAnswerList.LoadFromFile(answers, TNameValueList::TMarker::LineBreak);
    else
        fDoc.fAnswerList.Clear();
    const QString history = TSignDocument::HistoryFileName(mMapFileName, mMapFileFolder);
    if (FileExists(history))
        fDoc.fHistoryList.LoadFromFile(history, TNameValueList::TMarker::Kept);
    else
        fDoc.fHistoryList.Clear();
    fDoc.fHistoryBaseline = fDoc.fHistoryList;

    fWindow.SelectPage(0);
    return true;
}
