#pragma once

#include "imaging/PageCoords.h"
#include "imaging/VectorPage.h"
#include "model/SignObject.h"
#include "model/SignTypes.h"

#include <QString>

#include <memory>
#include <vector>

/// Owner of every field of the open document. Fields live here in inches for
/// all pages (`ObjList`); the fields of the page shown live as vector objects
/// on the page view. `ListToObjects` turns a page's fields into objects when
/// the page is shown, `ObjectsToList` writes the objects back when it is left
/// (and before anything reads `ObjList` for that page). `LoadFile` and
/// `SaveFile` read and write the signature map file.
///
/// Neither the page view, the default field font nor the direct-mode flag
/// is owned; each must outlive the manager. Inches and pixels are converted with `OverlayDPI`, the
/// horizontal resolution of the page in the view when it was last read; a
/// view without a resolution counts as 300 DPI.
class TSignatureItemsManager {
public:
    using TObjList = std::vector<std::unique_ptr<TSignObject>>;

    /// `mImageVect`: the page view; `mDefaultText`: the default font of fields
    /// (a map file may change it). Either may be null; operations that need
    /// them then refuse. `mDirectMode`: the document's direct-mode flag (its
    /// values are drawn into the page images at once); null reads as false.
    TSignatureItemsManager(TVectorPage *mImageVect, TFontSpec *mDefaultText, const bool *mDirectMode = nullptr);
    ~TSignatureItemsManager();
    TSignatureItemsManager(const TSignatureItemsManager &) = delete;
    TSignatureItemsManager &operator=(const TSignatureItemsManager &) = delete;

    TVectorPage *ImageVect() const { return fImageVect; }
    /// True while the document is in direct mode.
    bool DirectMode() const { return fDirectMode && *fDirectMode; }
    int OverlayDPI() const { return fDPI; }
    /// The inch/pixel conversion at `OverlayDPI` (no screen placement).
    TPageCoords Coords() const { return TPageCoords{UsableDpi(fDPI), 1.0, QPointF()}; }
    int PageCount() const { return fPageCnt; }
    TObjList &ObjList() { return fObjList; }
    const TObjList &ObjList() const { return fObjList; }
    /// The "[MAP]" name of the last map read.
    const QString &MapName() const { return fMapName; }

    /// Inches to pixels at `OverlayDPI`, to the nearest pixel (ties to even).
    int InchToPixel(double mInch) const;
    /// Pixels to inches at `OverlayDPI`.
    double PixelToInch(int mPixel) const;
    TPixelRect InchToPixelRect(const TFloatRect &mRct) const;
    TFloatRect PixelToInchRect(const TPixelRect &mRct) const;

    /// A copy of every field with the page count and resolution, for putting
    /// the map back as it was after a run borrowed it (a preview).
    struct TFieldsState {
        std::vector<TSignObject> fFields;
        int fPageCnt = 1;
        int fDPI = 0;
    };
    TFieldsState SaveFieldsState() const;
    void RestoreFieldsState(const TFieldsState &mState);

    /// Removes every field of every page; `PageCount` becomes 1.
    void ResetAll();
    /// True when no page holds a field.
    bool IsEmpty() const { return fObjList.empty(); }

    /// Replaces all fields with those of the map file `mFileName`; may change
    /// the default font. Throws EInkvale "Overlay File not found!" when the file
    /// does not exist (nothing changed), or naming the file when it cannot be
    /// read or is damaged beyond use.
    void LoadFile(const QString &mFileName);
    /// Writes all fields as a map file (through a temporary file and a rename).
    /// `mMapName`, when not empty, is stored as the map's name. Throws EInkvale
    /// "ImageVect is not assigned", "Nothing To Save." or naming the file when
    /// it cannot be written; nothing is written then.
    void SaveFile(const QString &mFileName, const QString &mMapName = QString());

    /// The page view's objects become the fields of page `mPage` (1-based).
    void ObjectsToList(int mPage);
    /// The fields of page `mPage` become the page view's objects, looking as
    /// `mUserMode` shows them.
    void ListToObjects(int mPage, TSignUserMode mUserMode);
    /// Removes the fields of page `mPage` and moves later pages up by one;
    /// `PageCount` stays.
    void DeletePage(int mPage);
    /// Gives the object `mIEV_CODE` (the template for -1) the look of a field
    /// of kind `mType` in `mUserMode`.
    void PrepareSignatureObject(TSignObjType mType, TSignUserMode mUserMode, int mIEV_CODE);
    /// Fields of the kinds `mTypes` on page `mPage`, not counting link targets.
    int ObjectCount(TSignObjSet mTypes, int mPage) const;
    /// Removes every object from the page view without recording undo.
    void ClearPageObjects();
    /// Sets the width and/or height (inches; -1 or less keeps it) of every
    /// field of kind `mType` on all pages.
    void ResizeAllObjects(TSignObjType mType, float mWidth, float mHeight);
    /// Stores the opaque/transparent choice of an object and applies it.
    void SetObjBrushStyle(int mObjID, TBrushStyle mBrushStyle);
    /// Applies an object's stored fill: an opaque field stays transparent
    /// until it shows a text, unless in direct mode.
    void RefreshObjBrushStyle(int mObjID);

private:
    void RemovePageObjects(int mPage);
    void RequireImageVect(const char *mMessage) const;

    TObjList fDataEntryList;
    TObjList fObjList;
    TVectorPage *fImageVect;
    TFontSpec *fDefaultText;
    const bool *fDirectMode;
    int fDPI = 0;
    int fPageCnt = 1;
    QString fMapName;
};
