/*
 * Resets the open document on close and derives the answers and history file names of a map.
 */
#include "workflow/document/SignDocument.h"

#include "util/StringUtils.h"

TSignDocument::~TSignDocument() {
    fItemManager.ClearPageObjects();
}

void TSignDocument::Close() {
    fPages.Clear();
    fItemManager.ClearPageObjects();
    fPageView.RemoveAllObjects();
    fPageView.ClearImage();
    fItemManager.ResetAll();
    fPageView.ClearUndo();
    fCacheSignList.clear();
    fImageName.clear();
    fMapFileName.clear();
    fToSignFileName.clear();
    fToSignIdentity = TFileIdentity();
    fSignDirty = false;
    fDirectMode = false;
    fAttachedFiles.clear();
    fSources.clear();
    fDocumentMember.clear();
    fSignatureEvents.clear();
}

// Searches in order and returns the first name that matches regardless of case; the pointer refers
// into fCacheSignList.
const QImage *TSignDocument::CachedSignature(const QString &mName) const {
    for (const TCachedSignature &s : fCacheSignList)
        if (SameText(s.fName, mName))
            return &s.fImage;
    return nullptr;
}

QString TSignDocument::AnswersFileName(const QString &mMapFileName) {
    const QString ext = ExtractFileExt(mMapFileName);
    // The extension is cut by its length: if ExtractFileExt gives ".map" for "forms/a.map", the
    // result is "forms/a.ans".
    return mMapFileName.left(mMapFileName.size() - ext.size()) + QStringLiteral(".ans");
}

QString TSignDocument::HistoryFileName(const QString &mMapFileName, const QString &mMapFileFolder) {
    // Only the map's base name is kept, so "x/a.map" with folder "maps" gives "maps", a path
    // delimiter, then "a.hst".
    return IncludeTrailingPathDelimiter(mMapFileFolder) + ExtractFileNameNoExt(mMapFileName) + QStringLiteral(".hst");
}
