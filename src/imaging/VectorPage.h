#pragma once

#include "imaging/PageList.h"

#include <QByteArray>
#include <QColor>
#include <QHash>
#include <QImage>
#include <QList>
#include <QObject>
#include <QRect>
#include <QString>

#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

class QPainter;

/// Fill of a field box: `bsSolid` hides the page image under it, `bsClear`
/// lets it show through. The ordinals are stored in map files.
enum TBrushStyle : uint8_t { bsSolid = 0, bsClear = 1 };

/// Line of an object's border: none or a one-pixel solid line.
enum TPenStyle : uint8_t { psClear = 0, psSolid = 1 };

/// Horizontal placement of an object's text inside its box.
enum TTextAlign : uint8_t { iejLeft = 0, iejCenter = 1, iejRight = 2 };

/// What an object draws: a text box or a picture scaled to its box.
enum TVectObjKind : uint8_t { iekMEMO = 0, iekBITMAP = 1 };

/// A font by face name, point size and styles. The size is in points: drawn
/// into a page image it follows that image's resolution.
struct TFontSpec {
    QString fName = QStringLiteral("Tahoma");
    int fSize = 10;
    bool fBold = false;
    bool fItalic = false;
    bool fUnderline = false;
    bool fStrikeOut = false;

    bool operator==(const TFontSpec &) const = default;
};

/// The record a field's vector object carries: what the item manager keeps of
/// a field beyond its kind, name and rectangle. Owned by its object and copied
/// with it.
struct TAnnoUserData {
    QString Link;
    QString Selections;
    TBrushStyle BrushStyle = bsSolid;
    int GroupID = 0;

    bool operator==(const TAnnoUserData &) const = default;
};

/// One vector object of a page: a box in image pixels with its look and text.
struct TVectObject {
    TVectObjKind fKind = iekMEMO;
    int fID = 0;                                      ///< the field kind's ordinal
    QByteArray fName;                                 ///< 8-bit text in the program's code page
    QString fText;                                    ///< the text drawn in the box
    int fLeft = 0, fTop = 0, fWidth = 0, fHeight = 0; ///< pixels of the page image
    TBrushStyle fBrushStyle = bsSolid;
    QColor fBrushColor = Qt::white;
    TFontSpec fFont;
    QColor fPenColor = Qt::black; ///< text colour
    TPenStyle fBorderStyle = psClear;
    QColor fBorderColor = Qt::black;
    TBrushStyle fCharsBrushStyle = bsClear; ///< background behind the characters
    TTextAlign fTextAlign = iejLeft;
    bool fTextEditable = false;
    bool fVisible = true;
    std::optional<TAnnoUserData> fUserData; ///< owned; gone with the object
    QImage fPicture;                        ///< the image of an `iekBITMAP` object

    /// The box with inclusive right and bottom edges (right = left + width - 1).
    QRect Rect() const { return QRect(fLeft, fTop, fWidth, fHeight); }
};

/// The page view's model: one page image with the fields of that page as
/// vector objects. The item manager turns fields into objects and back, data
/// entry writes their texts, signing turns them into pictures and the output
/// draws them into the image; a widget shows it and follows `Changed`.
///
/// Objects are addressed by handles that stay valid while the object lives
/// (also across undo); their index order is the order they were added in.
/// The handle -1 addresses the template from which `AddNewObject` copies the
/// next object. Every change bumps `Revision` and emits `Changed`, except
/// while updates are locked (one `Changed` follows the unlock).
class TVectorPage : public QObject {
    Q_OBJECT
public:
    static constexpr int kTemplate = -1;
    static constexpr int kUndoLimit = 10;

    explicit TVectorPage(QObject *mParent = nullptr);

    // --- the page image -------------------------------------------------
    /// Shows `mPage` (image and resolution). Objects are kept.
    void SetPage(const TPage &mPage);
    const TPage &Page() const { return fPage; }
    QImage Image() const { return fPage.Image(); }
    /// Empties the image; objects are kept.
    void ClearImage();
    /// Horizontal / vertical resolution of the image; 300 when the image
    /// carries none (never 0, so inch conversions never divide by zero).
    int DpiX() const;
    int DpiY() const;

    // --- objects --------------------------------------------------------
    int ObjectsCount() const { return int(fObjects.size()); }
    /// Handle of the object at `mIndex`; -1 when the index is out of range.
    int GetObjFromIndex(int mIndex) const;
    /// Index of the object `mHandle`; -1 when there is none.
    int IndexOfObj(int mHandle) const;
    bool HasObj(int mHandle) const { return mHandle == kTemplate || IndexOfObj(mHandle) >= 0; }
    /// The object (or the template for -1). Throws EInkvale for an unknown handle.
    const TVectObject &Obj(int mHandle) const;
    /// Changes the object (or the template) through `mChange(TVectObject &)`.
    /// Throws EInkvale for an unknown handle.
    template <class F> void ChangeObj(int mHandle, F &&mChange) {
        mChange(MutableObj(mHandle));
        Touch();
    }
    /// Adds a copy of the template at the end of the index order; returns its handle.
    int AddNewObject();
    /// Adds `mObject` at the end of the index order; returns its handle.
    int AddObject(const TVectObject &mObject);
    /// Removes one object with its user data; false when there is none.
    bool RemoveObject(int mHandle);
    void RemoveAllObjects();
    /// First object whose name equals `mName` (ignoring a-z case unless
    /// `mCaseSensitive`); -1 when there is none.
    int FindObjByName(const QByteArray &mName, bool mCaseSensitive = false) const;

    // --- selection ------------------------------------------------------
    void SelectObject(int mHandle);
    void UnSelObject(int mHandle);
    void UnSelAllObjects();
    bool IsSelected(int mHandle) const;
    /// Handles of the selected objects in index order.
    QList<int> SelectedObjects() const;

    // --- hide-all switch ------------------------------------------------
    /// While on, no object is shown whatever its own visible flag. Drawing
    /// into the image is not affected: that follows the objects' own flags.
    void SetAllObjectsHidden(bool mHidden);
    bool AllObjectsHidden() const { return fAllHidden; }

    // --- undo -------------------------------------------------------------
    /// While on, removing objects records an undo snapshot first.
    void SetObjAutoUndo(bool mOn) { fAutoUndo = mOn; }
    bool ObjAutoUndo() const { return fAutoUndo; }
    /// Records the objects as they are now, before a change: the change
    /// gives the objects a new state number and empties the redo list. The
    /// oldest of more than `kUndoLimit` snapshots is dropped.
    void SaveUndo();
    /// Forgets the last snapshot again (the change it was taken for changed
    /// nothing); the state number goes back with it.
    void DropUndo();
    /// Restores the last snapshot; the objects as they were go to the redo
    /// list. False when there is none.
    bool Undo();
    /// Takes back the last Undo; false when there is nothing to redo.
    bool Redo();
    int UndoCount() const { return int(fHistory.fUndo.size()); }
    int RedoCount() const { return int(fHistory.fRedo.size()); }
    /// Empties undo and redo; the objects count as in their first state (0).
    void ClearUndo() { fHistory = TUndoHistory{}; }
    /// Names the state of the objects: it changes with every recorded change
    /// and returns with Undo and Redo, so an editor can tell whether the
    /// objects are as they were saved.
    quint64 ObjectsState() const { return fHistory.fState; }

    struct TSlot {
        int fHandle;
        TVectObject fObject;
        bool fSelected = false;
    };
    struct TSnapshot {
        std::vector<TSlot> fObjects;
        quint64 fState = 0;
    };
    /// The undo and redo lists of one page with the state of its objects.
    struct TUndoHistory {
        std::vector<TSnapshot> fUndo;
        std::vector<TSnapshot> fRedo;
        quint64 fState = 0;
    };
    /// Hands out the history of the objects in view (for keeping it while
    /// another page is shown) and leaves an empty one.
    TUndoHistory TakeUndoHistory() { return std::exchange(fHistory, TUndoHistory{}); }
    /// Gives back a history taken from the same objects.
    void SetUndoHistory(TUndoHistory mHistory) { fHistory = std::move(mHistory); }

    /// Everything the view holds of the page in view: image, objects with
    /// their selection and handles, the template, the hide-all switch and the
    /// undo history. A run that borrows the view (a preview) takes it first
    /// and puts it back afterwards, so handles given out before stay valid.
    struct TViewState {
        TPage fPage;
        std::vector<TSlot> fObjects;
        TVectObject fTemplate;
        bool fAllHidden = false;
        TUndoHistory fHistory;
    };
    TViewState SaveViewState() const { return {fPage, fObjects, fTemplate, fAllHidden, fHistory}; }
    void RestoreViewState(TViewState mState);

    // --- drawing into the image ------------------------------------------
    /// Draws one object into the page image (nothing for an invisible one).
    /// The image keeps its format when what was drawn fits it (black and
    /// white on a 1-bit page, grey on a grey page); otherwise it becomes 32-bit,
    /// except for a 1-bit page while `KeepBilevel` is on.
    void DrawObjectToImage(int mHandle, bool mAntialias);
    /// Draws every visible object, in index order, into the page image.
    void DrawAllObjectsToImage(bool mAntialias);
    /// While on, ink drawn into a 1-bit page is cut to its two colours at
    /// mid-grey, as on a bitmap that keeps its depth, rather than turning the
    /// page into 32-bit colour.
    void SetKeepBilevel(bool mOn) { fKeepBilevel = mOn; }
    bool KeepBilevel() const { return fKeepBilevel; }

    // --- repaint lock -------------------------------------------------------
    void LockUpdate();
    void UnlockUpdate();
    /// Grows with every change of the image or the objects.
    quint64 Revision() const { return fRevision; }

Q_SIGNALS:
    void Changed();

private:
    TVectObject &MutableObj(int mHandle);
    void Touch();
    void DrawObjects(const QList<int> &mHandles, bool mAntialias);
    /// Draws one object into `mImage`; false when nothing of it was drawn.
    bool DrawObjectPatch(QImage &mImage, const TVectObject &mObject, bool mAntialias) const;

    TPage fPage;
    std::vector<TSlot> fObjects;
    // Where each handle's slot was last found: a page of many fields looks
    // objects up by handle at every step.
    mutable QHash<int, int> fIndexOfHandle;
    TVectObject fTemplate;
    int fNextHandle = 0;
    bool fAllHidden = false;
    bool fAutoUndo = false;
    TUndoHistory fHistory;
    quint64 fNextState = 0;
    bool fKeepBilevel = false;
    quint64 fRevision = 0;
    int fLockCount = 0;
    bool fChangedWhileLocked = false;
};

/// Holds the page's updates for one scope: a single `Changed` follows.
class TVectorPageUpdateLock {
public:
    explicit TVectorPageUpdateLock(TVectorPage &mPage) : fPage(mPage) { fPage.LockUpdate(); }
    ~TVectorPageUpdateLock() { fPage.UnlockUpdate(); }
    TVectorPageUpdateLock(const TVectorPageUpdateLock &) = delete;
    TVectorPageUpdateLock &operator=(const TVectorPageUpdateLock &) = delete;

private:
    TVectorPage &fPage;
};

/// Draws one object onto `mPainter` (in image pixels), as the page output
/// shows it. The painter's device sets what a point is.
void PaintVectObject(QPainter &mPainter, const TVectObject &mObject, bool mAntialias);

/// Makes the field fonts available: Tahoma from Wine's fonts, Liberation for
/// Arial, Times New Roman and Courier New. Needs a QGuiApplication; safe to
/// call more than once.
void EnsureFieldFonts();
