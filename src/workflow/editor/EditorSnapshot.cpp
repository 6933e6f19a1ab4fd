/*
 * Copies the map editor's pages, view state, fields, editor session and modified mark into a
 * snapshot, and writes them back into the document and editor later.
 */
#include "workflow/editor/EditorSnapshot.h"

#include "workflow/document/SignDocument.h"

TEditorSnapshot TEditorSnapshot::Take(const TSignDocument &mDoc, const TMapEditor &mEditor, int mSelectedPage,
                                      int mShownPage) {
    TEditorSnapshot s;
    s.fSelectedPage = mSelectedPage;
    s.fShownPage = mShownPage;
    // Pages share their images until one is drawn on: this costs no copy.
    s.fPages = mDoc.fPages;
    s.fView = mDoc.fPageView.SaveViewState();
    s.fFields = mDoc.fItemManager.SaveFieldsState();
    s.fSession = mEditor.SaveSession();
    s.fMapModified = mDoc.fMapModified;
    return s;
}

void TEditorSnapshot::Restore(TSignDocument &mDoc, TMapEditor &mEditor) const {
    mDoc.fPages = fPages;
    mDoc.fItemManager.RestoreFieldsState(fFields);
    mDoc.fPageView.RestoreViewState(fView);
    mEditor.RestoreSession(fSession);
    // fMapModified is put back too, so field edits a preview made leave the map's modified mark as
    // it was when the snapshot was taken.
    mDoc.fMapModified = fMapModified;
}
