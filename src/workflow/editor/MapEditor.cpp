/*
 * Lets the person edit the fields on the document's page in view, in image pixels, by changing the
 * page view's objects and emitting signals when the fields or the selection change. A pointer
 * gesture runs Press, then Move any number of times, then Release. Press only records a pending
 * kind. The first Move past the drag threshold turns it into a new-field outline, a rubber band, a
 * move or a resize. Move and resize snapshot the page's objects for undo when the drag starts.
 * Each page's undo history is parked in fHistories while the page is away, and saved-state numbers
 * in fSavedStates decide IsModified.
 */
#include "workflow/editor/MapEditor.h"

#include "util/CodePage.h"
#include "workflow/document/SignDocument.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLineF>
#include <QMimeData>

#include <algorithm>
#include <cmath>
#include <limits>

const QString TMapEditor::kMimeType = QStringLiteral("application/x-inkvale-fields");

namespace {

// The clipboard format's version; a reader refuses any other.
constexpr int kClipboardVersion = 1;
// Pasted text from elsewhere is not trusted to be small or sane.
constexpr int kMaxPastedFields = 2000;
constexpr double kMaxPastedInch = 1000;

// Inches as the map file writes them.
QString FormatInch(double mInch) {
    // Two decimals, so 1.234 inches becomes "1.23".
    return QString::number(mInch, 'f', 2);
}

// Either Ctrl or Shift makes a press toggle the field's selection instead of replacing the
// selection.
bool HasToggleModifier(Qt::KeyboardModifiers mModifiers) {
    return mModifiers.testAnyFlags(Qt::ControlModifier | Qt::ShiftModifier);
}

// A box with exclusive right and bottom edges as a QRect.
QRect Box(int mLeft, int mTop, int mRight, int mBottom) {
    // Box(10, 20, 30, 50) gives a QRect at (10, 20) sized 20 by 30. Callers pass left + width as
    // the right edge, not QRect::right(), which is one less.
    return QRect(mLeft, mTop, mRight - mLeft, mBottom - mTop);
}

// Corner and edge grips sit on the exclusive right and bottom edges (left + width, top + height).
// grNone and any other value fall back to the box's centre.
QPointF GripCentre(const QRect &mBox, TGrip mGrip) {
    const double l = mBox.left(), t = mBox.top();
    const double r = l + mBox.width(), b = t + mBox.height();
    const double cx = (l + r) / 2, cy = (t + b) / 2;
    switch (mGrip) {
    case grTopLeft:
        return {l, t};
    case grTop:
        return {cx, t};
    case grTopRight:
        return {r, t};
    case grRight:
        return {r, cy};
    case grBottomRight:
        return {r, b};
    case grBottom:
        return {cx, b};
    case grBottomLeft:
        return {l, b};
    case grLeft:
        return {l, cy};
    default:
        return {cx, cy};
    }
}

// Opposite corners share a diagonal cursor and opposite edges share a straight one. grNone gives
// the arrow.
TEditCursor GripCursor(TGrip mGrip) {
    switch (mGrip) {
    case grTopLeft:
    case grBottomRight:
        return ecSizeFDiag;
    case grTopRight:
    case grBottomLeft:
        return ecSizeBDiag;
    case grTop:
    case grBottom:
        return ecSizeVer;
    case grLeft:
    case grRight:
        return ecSizeHor;
    default:
        return ecArrow;
    }
}

// The shift that keeps [mLow, mHigh) + shift inside [0, mLimit), nearest to
// `mWanted`; a span wider than the page is not moved beyond its edges.
int ClampShift(int mWanted, int mLow, int mHigh, int mLimit) {
    // lo is the shift that puts the low edge on 0, and hi the one that puts the high edge on
    // mLimit. With low 10, high 50 and limit 100 the range is [-10, 50], so a wanted 70 becomes
    // 50.
    const int lo = -mLow;
    const int hi = mLimit - mHigh;
    // Only a span wider than the page gives lo > hi. For low 10, high 150 and limit 100, lo is -10
    // and hi is -50, so a wanted 0 is clamped into [-50, -10] and becomes -10.
    if (lo > hi)
        return std::clamp(mWanted, std::min(lo, hi), std::max(lo, hi));
    return std::clamp(mWanted, lo, hi);
}

} // namespace

// fGlobals is built from the same document the editor edits.
TMapEditor::TMapEditor(TSignDocument &mDoc, QObject *mParent) : QObject(mParent), fGlobals(mDoc), fDoc(mDoc) {}

void TMapEditor::SetScreenScale(double mScale) {
    // A zero, negative, infinite or NaN scale falls back to 1.0, so HitTest and the drag threshold
    // never divide by or multiply with a useless value.
    fScale = std::isfinite(mScale) && mScale > 0 ? mScale : 1.0;
}

int TMapEditor::InchPixels(double mInch) const {
    return fDoc.fItemManager.InchToPixel(mInch);
}

QRect TMapEditor::PageRect() const {
    return fDoc.fPageView.Image().rect();
}

bool TMapEditor::Selected(int mHandle) const {
    return fDoc.fPageView.IsSelected(mHandle);
}

QRect TMapEditor::SelectionBounds() const {
    QRect bounds;
    for (int handle : fDoc.fPageView.SelectedObjects())
        bounds |= fDoc.fPageView.Obj(handle).Rect();
    return bounds;
}

int TMapEditor::Snap(int mPixel) const {
    if (!fSnap)
        return mPixel;
    // Snapping happens in inches, so the grid follows the page's resolution. With snap off, pixels
    // pass through unchanged.
    const TPageCoords coords = fDoc.fItemManager.Coords();
    const double inch = coords.PixelToInch(mPixel);
    // If the pixel reads as 1.23 inches, 1.23 / 0.05 = 24.6 rounds to 25, so the pixel for 1.25
    // inches is returned.
    return coords.InchToPixel(std::round(inch / kGridInch) * kGridInch);
}

// --- adding ------------------------------------------------------------------

void TMapEditor::BeginAdd(TSignObjType mKind) {
    // A drag in progress is taken back first, so its undo snapshot and outline do not leak into
    // the new-field gesture. mKind is only stored.
    AbortDrag();
    fAdding = true;
    fAddKind = mKind;
}

void TMapEditor::CancelAdd() {
    // Only a gesture that is or would become a new field is dropped. A move or band already under
    // way keeps running.
    if (fDrag == dkNew || (fDrag == dkPending && fPendingKind == dkNew))
        fDrag = dkNone;
    fOutline = QRect();
    fAdding = false;
}

// --- the pointer -----------------------------------------------------------------

TEditHit TMapEditor::HitTest(QPointF mPixel) const {
    const TVectorPage &view = fDoc.fPageView;
    // Grip reach is fixed in screen pixels. At screen scale 2, a 5-pixel reach covers 2.5 image
    // pixels on each side of a grip centre.
    const double reach = kGripReach / fScale;
    // Grips first: they sit on the edges, where a neighbour may begin.
    for (int i = view.ObjectsCount() - 1; i >= 0; --i) {
        const int handle = view.GetObjFromIndex(i);
        if (!view.IsSelected(handle))
            continue;
        const QRect box = view.Obj(handle).Rect();
        for (int g = grTopLeft; g <= grLeft; ++g) {
            const QPointF c = GripCentre(box, TGrip(g));
            // The test is a square around the grip centre, not a circle.
            if (std::abs(mPixel.x() - c.x()) <= reach && std::abs(mPixel.y() - c.y()) <= reach)
                return {handle, TGrip(g)};
        }
    }
    // Body hits skip invisible objects, but the grip pass above does not check visibility.
    for (int i = view.ObjectsCount() - 1; i >= 0; --i) {
        const int handle = view.GetObjFromIndex(i);
        const TVectObject &o = view.Obj(handle);
        if (!o.fVisible)
            continue;
        // Right and bottom edges are exclusive, matching Box and GripCentre.
        if (mPixel.x() >= o.fLeft && mPixel.x() < o.fLeft + o.fWidth && mPixel.y() >= o.fTop &&
            mPixel.y() < o.fTop + o.fHeight)
            return {handle, grNone};
    }
    return {};
}

void TMapEditor::Press(QPointF mPixel, Qt::KeyboardModifiers mModifiers) {
    TVectorPage &view = fDoc.fPageView;
    // Every press starts fresh. Toggle-on-release, the undo flag and any outline from the last
    // gesture are reset before deciding what the press may become.
    fPressAt = fLastAt = mPixel;
    fPressModifiers = mModifiers;
    fToggleOnRelease = false;
    fUndoSaved = false;
    fOutline = QRect();
    // In add mode the press ignores what lies under it: any drag draws a new field, even over
    // existing ones.
    if (fAdding) {
        fDrag = dkPending;
        fPendingKind = dkNew;
        return;
    }
    const TEditHit hit = HitTest(mPixel);
    fPressHit = hit;
    const bool toggle = HasToggleModifier(mModifiers);
    fDrag = dkPending;
    // A Ctrl or Shift press on a grip falls through to toggling the grip's field instead of
    // resizing it.
    if (hit.fGrip != grNone && !toggle) {
        fPendingKind = dkResize;
        fStartRect = view.Obj(hit.fHandle).Rect();
        return;
    }
    // A toggle press that deselects a field leaves pending kind dkNone, so the following moves
    // never start a drag.
    if (hit.fHandle >= 0) {
        if (toggle) {
            if (Selected(hit.fHandle)) {
                view.UnSelObject(hit.fHandle);
                fPendingKind = dkNone;
            } else {
                view.SelectObject(hit.fHandle);
                fPendingKind = dkMove;
            }
            Q_EMIT SelectionChanged();
        } else if (Selected(hit.fHandle)) {
            // A click on a field of a larger selection selects it alone,
            // unless the press becomes a drag of them all.
            fToggleOnRelease = view.SelectedObjects().size() > 1;
            fPendingKind = dkMove;
        } else {
            SelectOnly(hit.fHandle);
            fPendingKind = dkMove;
        }
        return;
    }
    // A Ctrl or Shift band adds to the current selection; a plain band starts from an empty one.
    fBandBase = toggle ? view.SelectedObjects() : QList<int>();
    if (!toggle && !view.SelectedObjects().isEmpty()) {
        view.UnSelAllObjects();
        Q_EMIT SelectionChanged();
    }
    fPendingKind = dkBand;
}

void TMapEditor::Move(QPointF mPixel) {
    if (fDrag == dkNone)
        return;
    TVectorPage &view = fDoc.fPageView;
    fLastAt = mPixel;
    if (fDrag == dkPending) {
        // The distance is measured in image pixels and multiplied by the scale, so the threshold
        // is 3 screen pixels at any zoom.
        if (QLineF(fPressAt, mPixel).length() * fScale < kDragThreshold || fPendingKind == dkNone)
            return;
        fDrag = fPendingKind;
        fToggleOnRelease = false;
        // Only move and resize change fields during the drag, so only they snapshot for undo now.
        // A new field snapshots at release, and a band never does. fStartBounds is the reference
        // for all later move deltas.
        if (fDrag == dkMove || fDrag == dkResize) {
            view.SaveUndo();
            fUndoSaved = true;
            fStartBounds = SelectionBounds();
            fMovedBy = QPoint();
        }
    }
    const QRect page = PageRect();
    switch (fDrag) {
    case dkNew: {
        // Each corner is rounded and then snapped on its own. Right and bottom are upper bounds,
        // so an outline may collapse to zero width at one grid cell.
        int l = Snap(int(std::lround(std::min(fPressAt.x(), mPixel.x()))));
        int t = Snap(int(std::lround(std::min(fPressAt.y(), mPixel.y()))));
        int r = Snap(int(std::lround(std::max(fPressAt.x(), mPixel.x()))));
        int b = Snap(int(std::lround(std::max(fPressAt.y(), mPixel.y()))));
        // An empty page image means no page limits.
        if (!page.isEmpty()) {
            l = std::clamp(l, 0, page.width());
            r = std::clamp(r, 0, page.width());
            t = std::clamp(t, 0, page.height());
            b = std::clamp(b, 0, page.height());
        }
        fOutline = Box(l, t, r, b);
        break;
    }
    case dkBand: {
        // The band is the press-to-pointer rectangle in either drag direction, widened to whole
        // pixels.
        fOutline = QRectF(fPressAt, mPixel).normalized().toAlignedRect();
        // The wanted set is rebuilt from the base on every move, so fields the band leaves again
        // drop out of the selection.
        QList<int> wanted = fBandBase;
        for (int i = 0; i < view.ObjectsCount(); ++i) {
            const int handle = view.GetObjFromIndex(i);
            if (view.Obj(handle).fVisible && view.Obj(handle).Rect().intersects(fOutline) && !wanted.contains(handle))
                wanted << handle;
        }
        bool changed = false;
        // The selection is changed only where it differs, and the signal is emitted once and only
        // on a real change.
        for (int i = 0; i < view.ObjectsCount(); ++i) {
            const int handle = view.GetObjFromIndex(i);
            const bool want = wanted.contains(handle);
            if (want != view.IsSelected(handle)) {
                changed = true;
                want ? view.SelectObject(handle) : view.UnSelObject(handle);
            }
        }
        if (changed)
            Q_EMIT SelectionChanged();
        break;
    }
    case dkMove: {
        // The delta is always measured from the press, not from the last move, so rounding does
        // not accumulate.
        int dx = int(std::lround(mPixel.x() - fPressAt.x()));
        int dy = int(std::lround(mPixel.y() - fPressAt.y()));
        if (fSnap) {
            // Snapping applies to the selection's top-left corner, not to the pointer: the bounds
            // land on the grid and the delta is whatever gets them there.
            dx = Snap(fStartBounds.left() + dx) - fStartBounds.left();
            dy = Snap(fStartBounds.top() + dy) - fStartBounds.top();
        }
        if (!page.isEmpty()) {
            dx = ClampShift(dx, fStartBounds.left(), fStartBounds.left() + fStartBounds.width(), page.width());
            dy = ClampShift(dy, fStartBounds.top(), fStartBounds.top() + fStartBounds.height(), page.height());
        }
        // Only the difference from what was already applied is moved. If the selection has moved 5
        // and the new delta is 8, it moves by 3.
        MoveSelectionBy(dx - fMovedBy.x(), dy - fMovedBy.y());
        fMovedBy = QPoint(dx, dy);
        break;
    }
    case dkResize: {
        const QRect r = ResizedRect(mPixel);
        if (r != view.Obj(fPressHit.fHandle).Rect())
            view.ChangeObj(fPressHit.fHandle, [&](TVectObject &o) {
                o.fLeft = r.left();
                o.fTop = r.top();
                o.fWidth = r.width();
                o.fHeight = r.height();
            });
        break;
    }
    default:
        break;
    }
}

QRect TMapEditor::ResizedRect(QPointF mPixel) const {
    const QRect page = PageRect();
    // At least 1 pixel, even if 0.05 inch rounds to 0 at a low resolution.
    const int minSize = std::max(1, InchPixels(kMinFieldInch));
    const int dx = int(std::lround(mPixel.x() - fPressAt.x()));
    const int dy = int(std::lround(mPixel.y() - fPressAt.y()));
    int l = fStartRect.left(), t = fStartRect.top();
    int r = l + fStartRect.width(), b = t + fStartRect.height();
    const TGrip g = fPressHit.fGrip;
    const bool left = g == grTopLeft || g == grLeft || g == grBottomLeft;
    const bool right = g == grTopRight || g == grRight || g == grBottomRight;
    const bool top = g == grTopLeft || g == grTop || g == grTopRight;
    const bool bottom = g == grBottomLeft || g == grBottom || g == grBottomRight;
    // Without a page image the limits are half the int range, which leaves edges effectively
    // unbounded.
    const int pageRight = page.isEmpty() ? std::numeric_limits<int>::max() / 2 : page.width();
    const int pageBottom = page.isEmpty() ? std::numeric_limits<int>::max() / 2 : page.height();
    const int pageLeft = page.isEmpty() ? std::numeric_limits<int>::min() / 2 : 0;
    const int pageTop = pageLeft;
    // An edge stops at the page and a minimum size short of the opposite one.
    if (left)
        l = std::clamp(Snap(l + dx), std::min(pageLeft, l), std::max(l, r - minSize));
    if (right)
        r = std::clamp(Snap(r + dx), std::min(r, l + minSize), std::max(pageRight, r));
    if (top)
        t = std::clamp(Snap(t + dy), std::min(pageTop, t), std::max(t, b - minSize));
    if (bottom)
        b = std::clamp(Snap(b + dy), std::min(b, t + minSize), std::max(pageBottom, b));
    return Box(l, t, r, b);
}

// Relative shifts of every selected field, with no clamping here. Callers clamp first.
void TMapEditor::MoveSelectionBy(int mDx, int mDy) {
    if (mDx == 0 && mDy == 0)
        return;
    TVectorPage &view = fDoc.fPageView;
    TVectorPageUpdateLock lock(view);
    for (int handle : view.SelectedObjects())
        view.ChangeObj(handle, [&](TVectObject &o) {
            o.fLeft += mDx;
            o.fTop += mDy;
        });
}

void TMapEditor::Release(QPointF mPixel) {
    if (fDrag == dkNone)
        return;
    // The release point is applied as a last move, so a fast release still lands where the pointer
    // ended.
    Move(mPixel);
    TVectorPage &view = fDoc.fPageView;
    const TDragKind kind = fDrag;
    // fDrag is cleared before the switch, so signals emitted below see the gesture as finished.
    fDrag = dkNone;
    switch (kind) {
    case dkPending:
        // Still pending means the pointer never passed the threshold: a plain click, which may
        // narrow a multi-selection to the clicked field.
        if (fToggleOnRelease) {
            SelectOnly(fPressHit.fHandle);
        }
        break;
    case dkNew: {
        const int minSize = std::max(1, InchPixels(kMinFieldInch));
        // A tiny outline leaves fAdding set, so the next press draws again.
        if (fOutline.width() < minSize || fOutline.height() < minSize)
            break; // too small to be meant: still adding
        view.SaveUndo();
        TVectorPageUpdateLock lock(view);
        // The outline is written into the kTemplate object before AddNewObject is called, and the
        // user data is reset on the new handle afterwards.
        view.ChangeObj(TVectorPage::kTemplate, [&](TVectObject &o) {
            o.fLeft = fOutline.left();
            o.fTop = fOutline.top();
            o.fWidth = fOutline.width();
            o.fHeight = fOutline.height();
        });
        const int handle = view.AddNewObject();
        view.ChangeObj(handle, [](TVectObject &o) { o.fUserData = TAnnoUserData{}; });
        view.UnSelAllObjects();
        view.SelectObject(handle);
        fAdding = false;
        fOutline = QRect();
        Q_EMIT ObjectsEdited();
        Q_EMIT NewObject(handle);
        Q_EMIT SelectionChanged();
        break;
    }
    case dkMove:
    case dkResize: {
        // A move counts as a change if any shift was applied; a resize compares the field's box
        // with its box at the press.
        const bool changed = kind == dkMove ? !fMovedBy.isNull() : view.Obj(fPressHit.fHandle).Rect() != fStartRect;
        if (!changed)
            view.DropUndo();
        else
            Q_EMIT ObjectsEdited();
        break;
    }
    default:
        break;
    }
    fOutline = QRect();
    fUndoSaved = false;
}

void TMapEditor::AbortDrag() {
    TVectorPage &view = fDoc.fPageView;
    if ((fDrag == dkMove || fDrag == dkResize) && fUndoSaved) {
        // Back to the snapshot taken when the drag began, and no redo of it.
        view.Undo();
        TVectorPage::TUndoHistory history = view.TakeUndoHistory();
        if (!history.fRedo.empty())
            history.fRedo.pop_back();
        view.SetUndoHistory(std::move(history));
    }
    fDrag = dkNone;
    fOutline = QRect();
    fUndoSaved = false;
}

TEditCursor TMapEditor::CursorAt(QPointF mPixel) const {
    switch (fDrag) {
    case dkNew:
        return ecCross;
    case dkMove:
        return ecSizeAll;
    case dkResize:
        return GripCursor(fPressHit.fGrip);
    case dkBand:
        return ecArrow;
    default:
        break;
    }
    // Outside a drag, add mode always shows the cross, whatever lies under the pointer.
    if (fAdding)
        return ecCross;
    const TEditHit hit = HitTest(mPixel);
    if (hit.fGrip != grNone)
        return GripCursor(hit.fGrip);
    return hit.fHandle >= 0 ? ecSizeAll : ecArrow;
}

std::optional<QRect> TMapEditor::DragOutline() const {
    // The outline stays null until the first move past the threshold, so nothing is drawn for a
    // press alone.
    if ((fDrag == dkNew || fDrag == dkBand) && !fOutline.isNull())
        return fOutline;
    return std::nullopt;
}

// --- the keyboard -------------------------------------------------------------------

bool TMapEditor::KeyPress(int mKey, Qt::KeyboardModifiers mModifiers) {
    // Escape is taken only during a drag; otherwise it is left for the caller.
    if (mKey == Qt::Key_Escape && fDrag != dkNone) {
        AbortDrag();
        return true;
    }
    if (mKey == Qt::Key_A && (mModifiers & Qt::ControlModifier) && fDrag == dkNone) {
        SelectAll();
        return true;
    }
    // Arrows and Delete need a selection and no drag; returning false lets the view scroll
    // instead.
    if (fDoc.fPageView.SelectedObjects().isEmpty() || fDrag != dkNone)
        return false;
    switch (mKey) {
    case Qt::Key_Left:
    case Qt::Key_Right:
    case Qt::Key_Up:
    case Qt::Key_Down:
        // The key counts as used even when Nudge moves nothing because the selection is already at
        // the page edge.
        Nudge(mKey, mModifiers);
        return true;
    case Qt::Key_Delete:
        DeleteSelected();
        return true;
    default:
        return false;
    }
}

bool TMapEditor::Nudge(int mKey, Qt::KeyboardModifiers mModifiers) {
    TVectorPage &view = fDoc.fPageView;
    const QList<int> selected = view.SelectedObjects();
    const TPageCoords coords = fDoc.fItemManager.Coords();
    // Plain arrows step by 0.01 inch and Shift by 0.1 inch.
    const double step = (mModifiers & Qt::ShiftModifier) ? kBigNudgeInch : kNudgeInch;
    const bool horizontal = mKey == Qt::Key_Left || mKey == Qt::Key_Right;
    const int sign = (mKey == Qt::Key_Left || mKey == Qt::Key_Up) ? -1 : 1;
    // The first field lands on the map's 0.01-inch grid, so the position
    // shown is the one saved; the others keep their distance to it.
    const TVectObject &first = view.Obj(selected.first());
    const int from = horizontal ? first.fLeft : first.fTop;
    // The first selected field's position is rounded to hundredths of an inch before stepping, so
    // 1.234 inches plus a 0.01 step aims at 1.24.
    const double start = std::round(coords.PixelToInch(from) * 100) / 100;
    int to = from;
    // When a step is smaller than a pixel, InchToPixel can return `from` again, so the step is
    // multiplied until the pixel changes, for at most 100 steps.
    for (int n = 1; to == from && n <= 100; ++n)
        to = coords.InchToPixel(start + sign * n * step);
    const QRect bounds = SelectionBounds();
    const QRect page = PageRect();
    // The shift is clamped for the whole selection's bounds, so no selected field leaves the page.
    int shift = to - from;
    if (!page.isEmpty())
        shift = horizontal ? ClampShift(shift, bounds.left(), bounds.left() + bounds.width(), page.width())
                           : ClampShift(shift, bounds.top(), bounds.top() + bounds.height(), page.height());
    // Nothing moves and no undo step is recorded when the selection already touches the edge in
    // that direction.
    if (shift == 0)
        return false;
    view.SaveUndo();
    MoveSelectionBy(horizontal ? shift : 0, horizontal ? 0 : shift);
    Q_EMIT ObjectsEdited();
    return true;
}

// --- commands ---------------------------------------------------------------------------

void TMapEditor::SelectOnly(int mHandle) {
    TVectorPage &view = fDoc.fPageView;
    // The selection is cleared and refilled as one step, with one signal emitted.
    TVectorPageUpdateLock lock(view);
    view.UnSelAllObjects();
    view.SelectObject(mHandle);
    Q_EMIT SelectionChanged();
}

void TMapEditor::SelectAll() {
    TVectorPage &view = fDoc.fPageView;
    TVectorPageUpdateLock lock(view);
    for (int i = 0; i < view.ObjectsCount(); ++i)
        view.SelectObject(view.GetObjFromIndex(i));
    Q_EMIT SelectionChanged();
}

void TMapEditor::DeleteSelected() {
    TVectorPage &view = fDoc.fPageView;
    const QList<int> selected = view.SelectedObjects();
    if (selected.isEmpty())
        return;
    // One snapshot covers the whole deletion. Object auto-undo is switched off during the removals
    // and then set back to its previous value.
    view.SaveUndo();
    {
        TVectorPageUpdateLock lock(view);
        const bool autoUndo = view.ObjAutoUndo();
        view.SetObjAutoUndo(false);
        for (int handle : selected)
            view.RemoveObject(handle);
        view.SetObjAutoUndo(autoUndo);
    }
    Q_EMIT ObjectsEdited();
    Q_EMIT SelectionChanged();
}

QMimeData *TMapEditor::CopySelected() const {
    const TVectorPage &view = fDoc.fPageView;
    const QList<int> selected = view.SelectedObjects();
    if (selected.isEmpty())
        return nullptr;
    // The clipboard stores inches, so a paste into a page of another resolution keeps the physical
    // size.
    const TPageCoords coords = fDoc.fItemManager.Coords();
    QJsonArray fields;
    QStringList lines;
    for (int handle : selected) {
        const TVectObject &o = view.Obj(handle);
        // A field without user data is copied with default user data.
        const TAnnoUserData data = o.fUserData.value_or(TAnnoUserData{});
        const QString name = FromCodePage(o.fName);
        QJsonObject f;
        f[u"kind"] = o.fID;
        f[u"name"] = name;
        f[u"text"] = o.fText;
        f[u"left"] = coords.PixelToInch(o.fLeft);
        f[u"top"] = coords.PixelToInch(o.fTop);
        f[u"width"] = coords.PixelToInch(o.fWidth);
        f[u"height"] = coords.PixelToInch(o.fHeight);
        f[u"transparent"] = data.BrushStyle == bsClear;
        f[u"link"] = data.Link;
        f[u"selections"] = data.Selections;
        f[u"group"] = data.GroupID;
        fields.append(f);
        // The text form reads like a map file's field line.
        lines << name + u'=' +
                     QStringList{QString::number(o.fID),
                                 FormatInch(coords.PixelToInch(o.fLeft)),
                                 FormatInch(coords.PixelToInch(o.fTop)),
                                 FormatInch(coords.PixelToInch(o.fWidth)),
                                 FormatInch(coords.PixelToInch(o.fHeight)),
                                 QString::number(data.BrushStyle == bsClear ? 1 : 0),
                                 QString(),
                                 data.Link,
                                 data.Selections,
                                 QString::number(data.GroupID)}
                         .join(u',');
    }
    QJsonObject root;
    root[u"version"] = kClipboardVersion;
    root[u"fields"] = fields;
    auto *mime = new QMimeData;
    // The caller takes ownership of the returned object, which holds both the JSON form and the
    // text form.
    mime->setData(kMimeType, QJsonDocument(root).toJson(QJsonDocument::Compact));
    // Each text line ends in CR LF, the last one included.
    mime->setText(lines.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n"));
    return mime;
}

bool TMapEditor::Paste(const QMimeData &mData) {
    // Only the editor's own format is accepted. The text form is never read back.
    if (!mData.hasFormat(kMimeType))
        return false;
    const QJsonDocument doc = QJsonDocument::fromJson(mData.data(kMimeType));
    if (!doc.isObject() || doc.object().value(u"version").toInt() != kClipboardVersion)
        return false;
    const QJsonArray fields = doc.object().value(u"fields").toArray();
    // Every field is checked before anything changes, so a rejected paste leaves the page and the
    // undo list untouched.
    if (fields.isEmpty() || fields.size() > kMaxPastedFields)
        return false;
    // NAN is the default for a missing or non-numeric coordinate, so a field without one fails
    // this test.
    auto sane = [](double v) { return std::isfinite(v) && std::abs(v) <= kMaxPastedInch; };
    for (const QJsonValue &v : fields) {
        const QJsonObject f = v.toObject();
        const int kind = f.value(u"kind").toInt(-1);
        // A missing or non-integer kind reads as -1 and is refused.
        if (kind < 0 || kind > 255)
            return false;
        for (const char16_t *key : {u"left", u"top", u"width", u"height"})
            if (!sane(f.value(QStringView(key)).toDouble(NAN)))
                return false;
    }

    TVectorPage &view = fDoc.fPageView;
    // The same offset is added to every pasted field, so pasting twice in a row puts the copies at
    // the same place.
    const int offset = InchPixels(kPasteOffsetInch);
    // One snapshot covers the whole paste.
    view.SaveUndo();
    {
        TVectorPageUpdateLock lock(view);
        view.UnSelAllObjects();
        for (const QJsonValue &v : fields) {
            const QJsonObject f = v.toObject();
            const auto kind = TSignObjType(f.value(u"kind").toInt());
            // The template is styled for each field's kind first, then given that field's name,
            // text and box, before AddNewObject is called.
            fDoc.fItemManager.PrepareSignatureObject(kind, umEdit, TVectorPage::kTemplate);
            const double left = f.value(u"left").toDouble(), top = f.value(u"top").toDouble();
            view.ChangeObj(TVectorPage::kTemplate, [&](TVectObject &o) {
                o.fName = ToCodePage(f.value(u"name").toString());
                o.fText = f.value(u"text").toString();
                o.fLeft = InchPixels(left) + offset;
                o.fTop = InchPixels(top) + offset;
                // Width and height are at least 1 pixel. Pasted positions are not clamped to the
                // page.
                o.fWidth = std::max(1, InchPixels(f.value(u"width").toDouble()));
                o.fHeight = std::max(1, InchPixels(f.value(u"height").toDouble()));
            });
            const int handle = view.AddNewObject();
            view.ChangeObj(handle, [&](TVectObject &o) {
                o.fUserData = TAnnoUserData{f.value(u"link").toString(), f.value(u"selections").toString(), bsSolid,
                                            f.value(u"group").toInt()};
            });
            // The user data is first built with a solid brush, and then the brush style goes
            // through the item manager.
            fDoc.fItemManager.SetObjBrushStyle(handle, f.value(u"transparent").toBool() ? bsClear : bsSolid);
            view.SelectObject(handle);
        }
    }
    Q_EMIT ObjectsEdited();
    Q_EMIT SelectionChanged();
    return true;
}

void TMapEditor::Align(TAlign mAlign) {
    TVectorPage &view = fDoc.fPageView;
    const QList<int> selected = view.SelectedObjects();
    if (selected.size() < 2)
        return;
    // A copy of the first selected field, so its values stay fixed while the others are changed.
    const TVectObject reference = view.Obj(selected.first());
    view.SaveUndo();
    bool changed = false;
    {
        TVectorPageUpdateLock lock(view);
        for (int handle : selected.mid(1)) {
            TVectObject o = view.Obj(handle);
            switch (mAlign) {
            case alLeft:
                o.fLeft = reference.fLeft;
                break;
            case alTop:
                o.fTop = reference.fTop;
                break;
            case alWidth:
                o.fWidth = reference.fWidth;
                break;
            case alHeight:
                o.fHeight = reference.fHeight;
                break;
            }
            // Only the left, top, width or height is copied over, and a field that already matches
            // is skipped.
            if (o.Rect() == view.Obj(handle).Rect())
                continue;
            changed = true;
            view.ChangeObj(handle, [&](TVectObject &target) { target = o; });
        }
    }
    // If every field already matched, the snapshot is dropped, so Align leaves no empty undo step.
    if (!changed)
        view.DropUndo();
    else
        Q_EMIT ObjectsEdited();
}

// --- undo ------------------------------------------------------------------------------------

void TMapEditor::SaveUndo() {
    fDoc.fPageView.SaveUndo();
}

bool TMapEditor::CanUndo() const {
    return fDoc.fPageView.UndoCount() > 0;
}

bool TMapEditor::CanRedo() const {
    return fDoc.fPageView.RedoCount() > 0;
}

bool TMapEditor::Undo() {
    TVectorPage &view = fDoc.fPageView;
    // Refused during a drag, whose own snapshot is still in play.
    if (!CanUndo() || fDrag != dkNone)
        return false;
    TVectorPageUpdateLock lock(view);
    // The selection is cleared before and after restoring, so no selection carries over into the
    // restored snapshot.
    view.UnSelAllObjects();
    view.Undo();
    view.UnSelAllObjects();
    Q_EMIT ObjectsEdited();
    Q_EMIT SelectionChanged();
    return true;
}

bool TMapEditor::Redo() {
    TVectorPage &view = fDoc.fPageView;
    if (!CanRedo() || fDrag != dkNone)
        return false;
    TVectorPageUpdateLock lock(view);
    view.UnSelAllObjects();
    view.Redo();
    view.UnSelAllObjects();
    Q_EMIT ObjectsEdited();
    Q_EMIT SelectionChanged();
    return true;
}

void TMapEditor::PageLeaving(int mIndex) {
    AbortDrag();
    fAdding = false;
    // Index -1 means no page was in view, and nothing is kept for it.
    if (mIndex >= 0)
        fHistories[mIndex] = fDoc.fPageView.TakeUndoHistory();
    fShownIndex = -1;
}

void TMapEditor::PageShown(int mIndex) {
    fShownIndex = mIndex;
    // The history is moved out of the map, so each kept history comes back once.
    const auto kept = fHistories.find(mIndex);
    if (kept == fHistories.end())
        return;
    fDoc.fPageView.SetUndoHistory(std::move(kept->second));
    fHistories.erase(kept);
}

void TMapEditor::ClearHistory() {
    // Forgetting how to get back does not make unsaved work saved.
    if (IsModified())
        fDirty = true;
    fHistories.clear();
    fSavedStates.clear();
    fDoc.fPageView.ClearUndo();
    fGlobals.ClearHistory();
}

void TMapEditor::MarkSaved() {
    fDirty = false;
    fGlobals.MarkSaved();
    fSavedStates.clear();
    // A kept page is clean while its history state equals the number recorded here.
    for (const auto &[index, history] : fHistories)
        fSavedStates[index] = history.fState;
    // The page in view has no kept history, so its state is read from the page view.
    if (fShownIndex >= 0)
        fSavedStates[fShownIndex] = fDoc.fPageView.ObjectsState();
}

void TMapEditor::RestoreSession(TSession mSession) {
    // Only editor state is reset here: the page view and its objects are left as they are.
    fDrag = dkNone;
    fOutline = QRect();
    fUndoSaved = false;
    fAdding = false;
    fHistories = std::move(mSession.fHistories);
    fSavedStates = std::move(mSession.fSavedStates);
    fShownIndex = mSession.fShownIndex;
    fDirty = mSession.fDirty;
}

bool TMapEditor::IsModified() const {
    if (fDirty || fGlobals.IsModified())
        return true;
    // A page with no recorded saved state compares against 0.
    auto saved = [&](int mIndex) {
        const auto it = fSavedStates.find(mIndex);
        return it == fSavedStates.end() ? quint64(0) : it->second;
    };
    for (const auto &[index, history] : fHistories)
        if (history.fState != saved(index))
            return true;
    // Only pages with a kept history or the page in view are compared; any other page counts as
    // unchanged.
    return fShownIndex >= 0 && fDoc.fPageView.ObjectsState() != saved(fShownIndex);
}
