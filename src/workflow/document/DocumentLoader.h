#pragma once

#include "imaging/PageList.h"

#include <QString>

class IDocumentWindow;
class IUserInteraction;
class TSignDocument;

/// Brings a document and its map into the open document. A load is built
/// aside and replaces what is open only when it succeeded, so a wrong file
/// costs nothing: the open document, its title and its view stay as they were.
class TDocumentLoader {
public:
    /// None of the three is owned; all must outlive the loader.
    TDocumentLoader(TSignDocument &mDoc, IDocumentWindow &mWindow, IUserInteraction &mUi)
        : fDoc(mDoc), fWindow(mWindow), fUi(mUi) {}

    /// Loads the document `mFileName` (every page of a TIFF or PDF, one page
    /// of any other image) as the pages of the open document, under the wait
    /// window "Opening...". The map's name and its modified mark are dropped;
    /// fields, answers and history stay. True when loaded. Throws EInkvale
    /// ("Cannot Load PDF", or naming the file) when no page could be read;
    /// the open document is then unchanged. The wait window counts the pages
    /// and offers Cancel; a cancelled load returns false, changing nothing.
    bool LoadImage(const QString &mFileName);

    /// A load's progress shown on the wait window of `mUi`: `mText`, then
    /// "`mText` page 7 of 40" (the text kept when `mText` is empty), with a bar.
    /// `mCancelled` tells afterwards whether the person cancelled; both must
    /// outlive the load.
    static TLoadProgress WaitProgress(IUserInteraction &mUi, const QString &mText, bool &mCancelled);

    /// Loads the map `mMapFileName` into the item manager, the answers file
    /// beside it and the history file of its name in `mMapFileFolder`
    /// (a missing one empties its list), then shows the first page with its
    /// fields. False, changing nothing, when the map file does not exist.
    /// Throws EInkvale naming the file when a file is unreadable or damaged.
    bool LoadMapFile(const QString &mMapFileName, const QString &mMapFileFolder);

private:
    TSignDocument &fDoc;
    IDocumentWindow &fWindow;
    IUserInteraction &fUi;
};
