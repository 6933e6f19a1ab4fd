/*
 * Loads a document's pages, or a map with its answers and history, into the open document and then
 * tells the window. LoadImage throws EInkvale instead of returning false, and LoadMapFile returns
 * false only when the map file is missing.
 */
#include "workflow/DocumentLoader.h"

#include "imaging/ImageLoader.h"
#include "util/FileUtils.h"
#include "util/InkvaleError.h"
#include "workflow/DocumentWindow.h"
#include "workflow/SignDocument.h"
#include "workflow/UserInteraction.h"

bool TDocumentLoader::LoadImage(const QString &mFileName) {
    TPageList pages;
    {
        TWaitScope wait(fUi, QStringLiteral("Opening..."));
        // Pages are read into a local list first, so a file with no readable page throws before
        // the open document is touched.
        if (!LoadDocumentPages(mFileName, pages))
            throw EInkvale(QStringLiteral("No page could be read from \"%1\".").arg(mFileName));
    }
    fDoc.fItemManager.ClearPageObjects();
    fDoc.fPageView.ClearImage();
    fDoc.fPages = std::move(pages);
    fDoc.fImageName = mFileName;
    // A new image starts without a map: the unsaved mark and map name are cleared.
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
    // A missing answers or history file empties its list, so nothing of the previous map stays.
    if (FileExists(answers))
        fDoc.fAnswerList.LoadFromFile(answers);
    else
        fDoc.fAnswerList.Clear();
    const QString history = TSignDocument::HistoryFileName(mMapFileName, mMapFileFolder);
    if (FileExists(history))
        fDoc.fHistoryList.LoadFromFile(history);
    else
        fDoc.fHistoryList.Clear();

    // Selecting page 0 again shows the first page with the fields just loaded.
    fWindow.SelectPage(0);
    return true;
}
