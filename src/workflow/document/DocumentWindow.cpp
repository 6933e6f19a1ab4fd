/*
 * Shows a page of the document in the windowless run and remembers its 0-based index in fShown.
 */
#include "workflow/document/DocumentWindow.h"

#include "model/OverlayOutput.h"
#include "util/StringUtils.h"
#include "workflow/document/SignDocument.h"

void THeadlessWindow::SelectPage(int mIndex) {
    if (fDoc.PageCount() == 0) {
        fDoc.fItemManager.ClearPageObjects();
        fDoc.fPageView.RemoveAllObjects();
        fDoc.fPageView.ClearImage();
        fShown = -1;
        return;
    }
    const int i = FitRange(mIndex, 0, fDoc.PageCount() - 1);
    // In edit mode, the leaving page's objects are stored under its 1-based number first;
    // reselecting the page in view stores nothing.
    if (fMode == umEdit && fShown >= 0 && fShown != i)
        fDoc.fItemManager.ObjectsToList(fShown + 1);
    ShowPageWithFields(fDoc.fPages, i, fDoc.fItemManager, fDoc.fAnswerList, fMode);
    fShown = i;
}
