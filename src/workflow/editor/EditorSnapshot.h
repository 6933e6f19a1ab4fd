#pragma once

#include "imaging/PageList.h"
#include "imaging/VectorPage.h"
#include "model/SignatureItemsManager.h"
#include "workflow/editor/MapEditor.h"

class TSignDocument;

/// The map in work as the editor holds it, kept while a preview runs data
/// entry or signing on it: the pages, every field, the page in view with its
/// objects, selection and undo, the histories of the other pages with their
/// saved marks, and the modified mark. Putting it back
/// leaves the editor as the preview found it, whatever the run typed into
/// the fields or drew into the pages. The answers and the history list are
/// not part of it: they are the document's, not the map's.
struct TEditorSnapshot {
    /// Takes what the editor holds now; the window's page indexes go with it.
    static TEditorSnapshot Take(const TSignDocument &mDoc, const TMapEditor &mEditor, int mSelectedPage,
                                int mShownPage);
    /// Puts the document and the editor back as they were taken.
    void Restore(TSignDocument &mDoc, TMapEditor &mEditor) const;

    int fSelectedPage = -1;
    int fShownPage = -1;
    TPageList fPages;
    TVectorPage::TViewState fView;
    TSignatureItemsManager::TFieldsState fFields;
    TMapEditor::TSession fSession;
    bool fMapModified = false;
};
