/*
 * Keeps every page's fields in inches in one list and moves them to and from the vector objects of
 * the page view. ObjectsToList reads the shown page's objects into the list and replaces that
 * page's fields. ListToObjects empties the view and rebuilds one page through the template object,
 * which PrepareSignatureObject styles and SetObjBrushStyle finishes. Pixel positions are converted
 * at fDPI, which ListToObjects refreshes from the view, so ObjectsToList converts at the
 * resolution the page was last shown at. SaveFieldsState and RestoreFieldsState copy the whole
 * list by value.
 */
#include "model/SignatureItemsManager.h"

#include "util/CodePage.h"
#include "util/InkvaleError.h"
#include "util/StringUtils.h"

#include <algorithm>

// Stores the three pointers without taking ownership; fDPI starts at 0, so conversions use
// UsableDpi's fallback until ListToObjects reads the view's resolution.
TSignatureItemsManager::TSignatureItemsManager(TVectorPage *mImageVect, TFontSpec *mDefaultText,
                                               const bool *mDirectMode)
    : fImageVect(mImageVect), fDefaultText(mDefaultText), fDirectMode(mDirectMode) {}

TSignatureItemsManager::~TSignatureItemsManager() = default;

// Shared guard for methods that need the page view; the message is read as Latin-1.
void TSignatureItemsManager::RequireImageVect(const char *mMessage) const {
    if (!fImageVect)
        throw EInkvale(QString::fromLatin1(mMessage));
}

// Delegates to Coords, so a zero fDPI falls back to UsableDpi's value; at 300 DPI, 1.5 in gives
// 450 pixels.
int TSignatureItemsManager::InchToPixel(double mInch) const {
    return Coords().InchToPixel(mInch);
}

double TSignatureItemsManager::PixelToInch(int mPixel) const {
    return Coords().PixelToInch(mPixel);
}

// Each edge is converted on its own: at 300 DPI, edges of 0.3333 and 0.6667 in become 100 and 200.
TPixelRect TSignatureItemsManager::InchToPixelRect(const TFloatRect &mRct) const {
    return {InchToPixel(mRct.Left), InchToPixel(mRct.Top), InchToPixel(mRct.Right), InchToPixel(mRct.Bottom)};
}

TFloatRect TSignatureItemsManager::PixelToInchRect(const TPixelRect &mRct) const {
    return {PixelToInch(mRct.Left), PixelToInch(mRct.Top), PixelToInch(mRct.Right), PixelToInch(mRct.Bottom)};
}

// Each field is copied by value, so later edits to the live list do not reach the saved state.
TSignatureItemsManager::TFieldsState TSignatureItemsManager::SaveFieldsState() const {
    TFieldsState state;
    state.fFields.reserve(fObjList.size());
    for (const auto &field : fObjList)
        state.fFields.push_back(*field);
    state.fPageCnt = fPageCnt;
    state.fDPI = fDPI;
    return state;
}

// Callers must not keep pointers from ObjList across this call, because clear destroys the old
// fields and new copies take their place.
void TSignatureItemsManager::RestoreFieldsState(const TFieldsState &mState) {
    fObjList.clear();
    for (const TSignObject &field : mState.fFields)
        fObjList.push_back(std::make_unique<TSignObject>(field));
    fPageCnt = mState.fPageCnt;
    fDPI = mState.fDPI;
}

// Page 0 makes RemovePageObjects clear every page.
void TSignatureItemsManager::ResetAll() {
    RemovePageObjects(0);
    fPageCnt = 1;
}

// A page of 0 or less means every page; otherwise only fields whose fPage matches are erased, and
// other pages keep their numbers.
void TSignatureItemsManager::RemovePageObjects(int mPage) {
    if (mPage <= 0) {
        fObjList.clear();
        return;
    }
    std::erase_if(fObjList, [&](const std::unique_ptr<TSignObject> &o) { return o->fPage == mPage; });
}

// Both pointers are required here, although only the view is read.
void TSignatureItemsManager::ObjectsToList(int mPage) {
    if (!fImageVect || !fDefaultText)
        throw EInkvale(QStringLiteral("ImageVect is not assigned"));
    if (mPage <= 0)
        throw EInkvale(QStringLiteral("Try page number greater than 0."));
    // The page's old fields go first, so calling this twice for one page does not duplicate them.
    RemovePageObjects(mPage);
    for (int i = 0; i < fImageVect->ObjectsCount(); ++i) {
        const int handle = fImageVect->GetObjFromIndex(i);
        // Handles below zero from GetObjFromIndex are skipped.
        if (handle < 0)
            continue;
        const TVectObject &object = fImageVect->Obj(handle);
        // The object's box has inclusive right and bottom edges; a field's
        // rectangle ends one pixel further.
        const QRect box = object.Rect();
        const TPixelRect pixels{box.left(), box.top(), box.right() + 1, box.bottom() + 1};
        auto field = std::make_unique<TSignObject>();
        field->fPage = mPage;
        field->fName = FromCodePage(object.fName);
        // The ID is kept as whatever byte it holds, and PrepareSignatureObject writes it back as
        // the object's ID, so unknown kinds are carried through.
        field->fObjType = TSignObjType(uint8_t(object.fID));
        field->fRect = PixelToInchRect(pixels);
        // Without user data, the field keeps a new TSignObject's link, fill, group and selections.
        if (object.fUserData) {
            field->fLink = object.fUserData->Link;
            field->fBStyle = object.fUserData->BrushStyle;
            field->fGroupID = object.fUserData->GroupID;
            field->fSelections = object.fUserData->Selections;
        }
        fObjList.push_back(std::move(field));
    }
    // The page count only grows: reading page 5 of a 3-page map makes it 5.
    if (mPage > fPageCnt)
        fPageCnt = mPage;
}

// The view ends up holding only this page's fields, one object per field, added in list order.
void TSignatureItemsManager::ListToObjects(int mPage, TSignUserMode mUserMode) {
    RequireImageVect("ImageVect is not assigned");
    if (mPage <= 0)
        throw EInkvale(QStringLiteral("Try page number greater than 0."));
    TVectorPageUpdateLock lock(*fImageVect);
    fImageVect->UnSelAllObjects();
    ClearPageObjects();
    // The resolution is read before any conversion below, so positions use the view now shown.
    fDPI = fImageVect->DpiX();
    for (const auto &field : fObjList) {
        if (field->fPage != mPage)
            continue;
        // The template object is restyled for each field and given the field's name, text and
        // geometry before AddNewObject is called.
        PrepareSignatureObject(field->fObjType, mUserMode, TVectorPage::kTemplate);
        fImageVect->ChangeObj(TVectorPage::kTemplate, [&](TVectObject &o) {
            o.fName = ToCodePage(field->fName);
            // Only edit mode shows a label (the caption, else the name); other modes start empty,
            // so RefreshObjBrushStyle keeps opaque fields transparent.
            if (mUserMode == umEdit)
                o.fText = field->fCaption.isEmpty() ? field->fName : field->fCaption;
            else
                o.fText.clear();
            o.fLeft = InchToPixel(field->fRect.Left);
            o.fTop = InchToPixel(field->fRect.Top);
            // The size comes from the inch width, converted once, not from the converted right
            // edge.
            o.fWidth = InchToPixel(field->fRect.Right - field->fRect.Left);
            o.fHeight = InchToPixel(field->fRect.Bottom - field->fRect.Top);
        });
        // A negative handle means no object was added; that field is then skipped without error.
        const int handle = fImageVect->AddNewObject();
        if (handle >= 0) {
            fImageVect->ChangeObj(handle, [&](TVectObject &o) {
                // The fill is first stored as solid and then replaced through SetObjBrushStyle,
                // which also applies it to the drawn fill.
                o.fUserData = TAnnoUserData{field->fLink, field->fSelections, bsSolid, field->fGroupID};
            });
            SetObjBrushStyle(handle, field->fBStyle);
        }
    }
}

void TSignatureItemsManager::PrepareSignatureObject(TSignObjType mType, TSignUserMode mUserMode, int mIEV_CODE) {
    RequireImageVect("ImageVect is not assigned");
    // Without a default font, a default-constructed TFontSpec is used.
    const TFontSpec font = fDefaultText ? *fDefaultText : TFontSpec();
    // The number is the count of objects already on the view plus one: with two objects, a new
    // text field is named text3.
    const int number = fImageVect->ObjectsCount() + 1;
    fImageVect->ChangeObj(mIEV_CODE, [&](TVectObject &o) {
        o.fKind = iekMEMO;
        o.fBorderStyle = psClear;
        o.fBrushStyle = bsSolid;
        o.fBrushColor = Qt::white;
        o.fFont = font;
        o.fTextEditable = false;
        o.fCharsBrushStyle = bsClear;
        o.fTextAlign = iejLeft;
        o.fPenColor = Qt::black;
        // The kind becomes the object's ID, which ObjectsToList reads back as fObjType.
        o.fID = mType;
        if (mType == otCheckBox) {
            o.fTextAlign = iejCenter;
            o.fFont.fBold = true;
        }
        if (mUserMode == umEdit) {
            o.fBorderStyle = psSolid;
            QString pattern;
            switch (mType) {
            case otSignature:
                o.fBorderColor = o.fPenColor = QColor(0, 128, 0);
                pattern = QStringLiteral("signature%1");
                break;
            case otText:
                o.fBorderColor = o.fPenColor = QColor(0, 0, 255);
                o.fTextAlign = iejLeft;
                pattern = QStringLiteral("text%1");
                break;
            case otCheckBox:
                o.fBorderColor = o.fPenColor = QColor(0, 255, 0);
                pattern = QStringLiteral("checkbox%1");
                break;
            case otMemo:
                o.fBorderColor = QColor(128, 0, 128);
                o.fPenColor = QColor(0, 0, 255);
                o.fTextAlign = iejLeft;
                pattern = QStringLiteral("Memo%1");
                break;
            case otHistory:
                o.fBorderColor = o.fPenColor = QColor(0, 0, 128);
                o.fTextAlign = iejLeft;
                pattern = QStringLiteral("History%1");
                break;
            // Other kinds, such as labels, breaks and unknown bytes, get an empty name and text in
            // edit mode.
            default:
                break;
            }
            o.fName = ToCodePage(pattern.isEmpty() ? QString() : pattern.arg(number));
            o.fText = FromCodePage(o.fName);
        } else if (mUserMode == umEditPreview) {
            o.fPenColor = QColor(0, 0, 255);
        }
    });
}

// The template, unknown handles and objects without user data are ignored without error.
void TSignatureItemsManager::SetObjBrushStyle(int mObjID, TBrushStyle mBrushStyle) {
    RequireImageVect("fImageVect is not assign");
    if (mObjID == TVectorPage::kTemplate || !fImageVect->HasObj(mObjID) || !fImageVect->Obj(mObjID).fUserData)
        return;
    fImageVect->ChangeObj(mObjID, [&](TVectObject &o) { o.fUserData->BrushStyle = mBrushStyle; });
    RefreshObjBrushStyle(mObjID);
}

// Copies the stored fill onto the drawn fill; in direct mode the stored fill is used as it is.
void TSignatureItemsManager::RefreshObjBrushStyle(int mObjID) {
    RequireImageVect("fImageVect is not assign");
    if (mObjID == TVectorPage::kTemplate || !fImageVect->HasObj(mObjID) || !fImageVect->Obj(mObjID).fUserData)
        return;
    fImageVect->ChangeObj(mObjID, [&](TVectObject &o) {
        o.fBrushStyle = o.fUserData->BrushStyle;
        // An opaque field covers the page only once it shows a value.
        if (!DirectMode() && o.fUserData->BrushStyle != bsClear && o.fText.isEmpty())
            o.fBrushStyle = bsClear;
    });
}

void TSignatureItemsManager::ClearPageObjects() {
    // Without a page view there is nothing to clear.
    if (!fImageVect)
        return;
    // Every object's user data is reset before the objects are removed.
    for (int i = 0; i < fImageVect->ObjectsCount(); ++i) {
        const int handle = fImageVect->GetObjFromIndex(i);
        if (handle >= 0 && fImageVect->Obj(handle).fUserData)
            fImageVect->ChangeObj(handle, [](TVectObject &o) { *o.fUserData = TAnnoUserData{}; });
    }
    // The previous undo setting is saved and put back, so the removal is not recorded and the
    // view's setting is unchanged.
    const bool autoUndo = fImageVect->ObjAutoUndo();
    fImageVect->SetObjAutoUndo(false);
    fImageVect->RemoveAllObjects();
    fImageVect->SetObjAutoUndo(autoUndo);
}

// Example: if A links to B on the same page, only A counts; the match uses SameText, and a field
// linking to its own name is not counted.
int TSignatureItemsManager::ObjectCount(TSignObjSet mTypes, int mPage) const {
    int count = 0;
    for (const auto &field : fObjList) {
        if (field->fPage != mPage || !mTypes.Contains(field->fObjType))
            continue;
        const bool isLinkTarget = std::any_of(fObjList.begin(), fObjList.end(), [&](const auto &other) {
            return other->fPage == mPage && SameText(other->fLink, field->fName);
        });
        if (!isLinkTarget)
            ++count;
    }
    return count;
}

// Applies to every page; a value above -1 sets the edge from Left or Top, so 0 gives a field of
// zero width.
void TSignatureItemsManager::ResizeAllObjects(TSignObjType mType, float mWidth, float mHeight) {
    for (auto &field : fObjList) {
        if (field->fObjType != mType)
            continue;
        if (mWidth > -1)
            field->fRect.Right = field->fRect.Left + mWidth;
        if (mHeight > -1)
            field->fRect.Bottom = field->fRect.Top + mHeight;
    }
}

// Example: deleting page 2 of 4 drops its fields and renumbers pages 3 and 4 to 2 and 3; PageCount
// is not changed.
void TSignatureItemsManager::DeletePage(int mPage) {
    RemovePageObjects(mPage);
    for (auto &field : fObjList)
        if (field->fPage > mPage && field->fPage > 1)
            field->fPage -= 1;
}
