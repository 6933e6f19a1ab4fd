#pragma once

#include "imaging/PageCoords.h"
#include "imaging/VectorPage.h"
#include "workflow/editor/GlobalQuestions.h"
#include "model/SignTypes.h"

#include <QList>
#include <QObject>
#include <QPointF>
#include <QRect>
#include <QString>

#include <map>
#include <optional>

class QMimeData;
class TSignDocument;

/// The eight resize grips of a field, clockwise from the top-left corner.
enum TGrip : int { grNone = -1, grTopLeft, grTop, grTopRight, grRight, grBottomRight, grBottom, grBottomLeft, grLeft };

/// The pointer shape the page view shows.
enum TEditCursor : int { ecArrow, ecCross, ecSizeAll, ecSizeFDiag, ecSizeBDiag, ecSizeVer, ecSizeHor };

/// What lies under the pointer: a field (its handle) and, on a selected
/// field, the grip touched.
struct TEditHit {
    int fHandle = -1;
    TGrip fGrip = grNone;
    bool operator==(const TEditHit &) const = default;
};

/// The map editor's hands on the page in view: selection, hit-testing of
/// fields and their grips, drawing a new field, moving and resizing with the
/// mouse inside the page, the rubber band, arrow-key nudges, delete, copy
/// and paste, snapping and aligning, and the undo model.
///
/// Positions are in image pixels of the page in view (`TPageCoords` turns
/// screen points into them); the view reports the screen scale so that grips
/// and the drag threshold keep their size on the screen. The editor changes
/// the document's page view objects only; the window repaints when they
/// change.
///
/// Undo: every change made here records one snapshot of the page's objects
/// first (at most ten are kept). Each page keeps its own undo and redo lists
/// while another page is shown; opening a map empties them all. The map
/// counts as modified while any page's objects are in a state other than the
/// one saved, or after a change that undo does not cover (`MarkDirty`).
class TMapEditor : public QObject {
    Q_OBJECT
public:
    /// Snapping grid and the step of a Shift+arrow nudge, in inches.
    static constexpr double kGridInch = 0.05;
    static constexpr double kNudgeInch = 0.01;
    static constexpr double kBigNudgeInch = 0.1;
    /// How far a paste lies right of and below what was copied, in inches.
    static constexpr double kPasteOffsetInch = 0.2;
    /// The smallest field the mouse makes, in inches.
    static constexpr double kMinFieldInch = 0.05;
    /// Side of a drawn grip and how far from it the pointer still takes it,
    /// in screen pixels; a press moves this far before it becomes a drag.
    static constexpr double kGripSize = 7;
    static constexpr double kGripReach = 5;
    static constexpr double kDragThreshold = 3;
    /// The clipboard's own format: every field with its user data, in inches.
    static const QString kMimeType;

    explicit TMapEditor(TSignDocument &mDoc, QObject *mParent = nullptr);

    /// The map's global questions, edited in their own panel.
    TGlobalQuestions fGlobals;

    /// Screen pixels per image pixel of the view.
    void SetScreenScale(double mScale);
    double ScreenScale() const { return fScale; }

    // --- adding a field ----------------------------------------------------
    /// The next drag draws a field of kind `mKind` (the template must have
    /// been styled for it).
    void BeginAdd(TSignObjType mKind);
    /// Abandons a pending new field.
    void CancelAdd();
    bool Adding() const { return fAdding; }

    // --- the pointer ---------------------------------------------------------
    TEditHit HitTest(QPointF mPixel) const;
    void Press(QPointF mPixel, Qt::KeyboardModifiers mModifiers);
    void Move(QPointF mPixel);
    void Release(QPointF mPixel);
    /// Aborts a drag in progress: what it changed is taken back.
    void AbortDrag();
    bool Dragging() const { return fDrag != dkNone; }
    /// The shape for the pointer at `mPixel` (during a drag: the drag's).
    TEditCursor CursorAt(QPointF mPixel) const;
    /// The rubber band or the outline of a field being drawn, in image pixels.
    std::optional<QRect> DragOutline() const;
    /// True while fields are being moved or resized with snapping on (the
    /// view shows the grid then).
    bool ShowGrid() const { return fSnap && (fDrag == dkMove || fDrag == dkResize || fDrag == dkNew); }

    // --- the keyboard ----------------------------------------------------------
    /// Arrows move the selected fields by 0.01 inch (Shift: 0.1 inch),
    /// Delete removes them. False when the key was not used (no selection:
    /// the view scrolls).
    bool KeyPress(int mKey, Qt::KeyboardModifiers mModifiers);

    // --- commands ------------------------------------------------------------
    void SelectOnly(int mHandle);
    void SelectAll();
    void DeleteSelected();
    /// The selected fields for the clipboard: our own format and a text form.
    /// Null when nothing is selected.
    QMimeData *CopySelected() const;
    /// Pastes fields of our own format shifted by 0.2 inch (at the page's
    /// resolution); they become the selection. False when `mData` holds none.
    bool Paste(const QMimeData &mData);
    enum TAlign { alLeft, alTop, alWidth, alHeight };
    /// Gives every selected field the left edge, top edge, width or height
    /// of the first selected one. Needs two selected fields.
    void Align(TAlign mAlign);
    void SetSnapToGrid(bool mOn) { fSnap = mOn; }
    bool SnapToGrid() const { return fSnap; }

    // --- undo ------------------------------------------------------------------
    /// Records a snapshot before a change made elsewhere (the properties panel).
    void SaveUndo();
    /// Reports a change made elsewhere after `SaveUndo`.
    void NotifyEdited() { Q_EMIT ObjectsEdited(); }
    bool Undo();
    bool Redo();
    bool CanUndo() const;
    bool CanRedo() const;
    /// The page at `mIndex` (0-based) leaves the view: its history is kept.
    void PageLeaving(int mIndex);
    /// The page at `mIndex` came into view: its history comes back.
    void PageShown(int mIndex);
    /// Forgets every page's history (a map was opened or pages renumbered).
    void ClearHistory();
    /// The map was saved or opened: what is in view and in every kept
    /// history now counts as clean.
    void MarkSaved();
    /// A change outside the undo model (every page resized, a page removed).
    void MarkDirty() { fDirty = true; }
    /// True while the map differs from what was saved or opened.
    bool IsModified() const;

    /// The kept histories of the pages not in view with the saved marks: with
    /// the page view's own state, what puts the editor back as it was after a
    /// run borrowed the view (a preview).
    struct TSession {
        std::map<int, TVectorPage::TUndoHistory> fHistories;
        std::map<int, quint64> fSavedStates;
        int fShownIndex = -1;
        bool fDirty = false;
    };
    TSession SaveSession() const { return {fHistories, fSavedStates, fShownIndex, fDirty}; }
    void RestoreSession(TSession mSession);

Q_SIGNALS:
    /// The fields were changed by the person (not by a mere selection).
    void ObjectsEdited();
    /// The selection changed.
    void SelectionChanged();
    /// A new field was drawn; the view is back to selecting.
    void NewObject(int mHandle);

private:
    enum TDragKind { dkNone, dkPending, dkNew, dkBand, dkMove, dkResize };

    int InchPixels(double mInch) const;
    QRect PageRect() const;
    QRect SelectionBounds() const;
    int Snap(int mPixel) const;
    QRect ResizedRect(QPointF mPixel) const;
    void MoveSelectionBy(int mDx, int mDy);
    bool Nudge(int mKey, Qt::KeyboardModifiers mModifiers);
    bool Selected(int mHandle) const;

    TSignDocument &fDoc;
    double fScale = 1.0;
    bool fAdding = false;
    TSignObjType fAddKind = otText;
    bool fSnap = false;

    TDragKind fDrag = dkNone;
    TDragKind fPendingKind = dkNone;
    QPointF fPressAt;
    QPointF fLastAt;
    Qt::KeyboardModifiers fPressModifiers;
    TEditHit fPressHit;
    QRect fStartRect;   ///< the resized field's box at the press
    QPoint fMovedBy;    ///< how far the selection has moved
    QRect fStartBounds; ///< the moved selection's bounds at the press
    QRect fOutline;
    QList<int> fBandBase; ///< selection a Ctrl/Shift band adds to
    bool fToggleOnRelease = false;
    bool fUndoSaved = false;

    std::map<int, TVectorPage::TUndoHistory> fHistories;
    std::map<int, quint64> fSavedStates;
    int fShownIndex = -1;
    bool fDirty = false;
};
