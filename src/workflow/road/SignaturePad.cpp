/*
 * Models a signature pad apart from any widget. Pointer events come in as window positions and go
 * out as a TPadChange telling the view what to repaint and whether to close with OK or cancel.
 * Each stroke is a list of points with widths. Its segments are painted into fInk as centripetal
 * Catmull-Rom curves once both neighbours of a segment are known, while the newest segment stays a
 * live tail drawn by PaintLiveTail. Only the zone above the button row takes ink, and Signature
 * re-renders every stroke into a 1-bit image.
 */
#include "workflow/road/SignaturePad.h"

#include "workflow/window/MainSettings.h"

#include <QPainter>
#include <QPainterPath>

#include <array>
#include <cmath>

namespace {

const QString kSettingsSection = QStringLiteral("SignaturePad");
const QString kWriteModeKey = QStringLiteral("WriteMode");
const QString kPressureWidthKey = QStringLiteral("PressureWidth");

// Samples closer than this to the last one add nothing but a degenerate curve.
constexpr double kMinStep = 0.25;
// Anti-aliased edges reach a little past the pen.
constexpr double kEdgePadding = 2.0;
// With pressure, the width runs from a quarter to 1.75 times the pen.
constexpr double kThinnestShare = 0.25;
constexpr double kPressureSpan = 1.5;
// A segment of varying width is drawn as pieces this long at most.
constexpr double kWidthPieceLength = 2.0;
// Centripetal Catmull-Rom: no loops or cusps when samples are unevenly spaced.
constexpr double kCurveAlpha = 0.5;
constexpr double kTinyDistance = 1e-6;
// Grey darker than this becomes black in the 1-bit signature.
constexpr int kThreshold = 128;

double Distance(QPointF a, QPointF b) {
    return std::hypot(a.x() - b.x(), a.y() - b.y());
}

} // namespace

TSignWriteMode DefaultWriteMode(bool mPenDevicePresent) {
    return mPenDevicePresent ? smDigitizer : smMouse;
}

// smDigitizer, and any value outside the three cases, reaches the final return.
QString SignWriteModeName(TSignWriteMode mMode) {
    switch (mMode) {
    case smMouse:
        return QStringLiteral("smMouse");
    case smTouch:
        return QStringLiteral("smTouch");
    case smDigitizer:
        break;
    }
    return QStringLiteral("smDigitizer");
}

bool ParseSignWriteMode(const QString &mText, TSignWriteMode &mMode) {
    // Case, surrounding blanks and an "sm" prefix are ignored: " SmTouch " and "touch" both give
    // smTouch; on false mMode is left as it was.
    QString t = mText.trimmed().toLower();
    if (t.startsWith(u"sm"))
        t = t.mid(2);
    if (t == u"mouse")
        mMode = smMouse;
    else if (t == u"digitizer")
        mMode = smDigitizer;
    else if (t == u"touch")
        mMode = smTouch;
    else
        return false;
    return true;
}

TSignaturePadSettings TSignaturePadSettings::Read(const TIniFile &mIni) {
    TSignaturePadSettings s;
    TSignWriteMode mode;
    // A missing or unknown mode leaves the setting unset, which Write saves as empty.
    if (ParseSignWriteMode(mIni.ReadString(kSettingsSection, kWriteModeKey, QString()), mode))
        s.fWriteMode = mode;
    else
        s.fWriteMode.reset();
    s.fPressureWidth = mIni.ReadBool(kSettingsSection, kPressureWidthKey, s.fPressureWidth);
    return s;
}

void TSignaturePadSettings::Write(TIniFile &mIni) const {
    // Empty: the desk's default.
    mIni.Write(kSettingsSection, kWriteModeKey, fWriteMode ? SignWriteModeName(*fWriteMode) : QString());
    mIni.WriteBool(kSettingsSection, kPressureWidthKey, fPressureWidth);
}

TPadChange &TPadChange::operator|=(const TPadChange &mOther) {
    // Repaint areas add up, a full repaint from either side stays, and a close request from mOther
    // replaces this one's.
    fRepaint = fRepaint.united(mOther.fRepaint);
    fAll = fAll || mOther.fAll;
    if (mOther.fClose != pcNone)
        fClose = mOther.fClose;
    return *this;
}

TSignaturePadModel::TSignaturePadModel() {
    // The ink image must exist before the first stroke is painted into it.
    ClearArea();
}

QRect TSignaturePadModel::StripRect() const {
    const QRect accept = AcceptRect();
    // The strip runs from past the clear button (or from 0 without one) to before the accept
    // button, keeping the gap on each side; its width never goes below 0.
    const int left = fWantCancelButton ? ClearRect().right() + 1 + PadDesign::kStripGap : 0;
    const int right = accept.left() - PadDesign::kStripGap; // exclusive
    return QRect(left, accept.top(), std::max(0, right - left), accept.height());
}

QSize TSignaturePadModel::OutputSize() const {
    // Only the drawing zone above the button row goes into the output, with the margin added in
    // each direction.
    return {AreaSize().width() + PadDesign::kOutputMargin, ButtonRowTop() + PadDesign::kOutputMargin};
}

void TSignaturePadModel::SetWriteMode(TSignWriteMode mMode) {
    fWriteMode = mMode;
}

void TSignaturePadModel::SetWindowGeometry(QSize mWindowSize, QPointF mAreaOrigin) {
    // The scales map the whole window onto the area for tablet input in digitizer mode: a window
    // 800 wide over an area 400 wide gives 2, so tablet x 300 lands at 150.
    fScaleX = double(mWindowSize.width()) / AreaSize().width();
    fScaleY = double(mWindowSize.height()) / AreaSize().height();
    fAreaOrigin = mAreaOrigin;
}

QPointF TSignaturePadModel::Unclamped(QPointF mWindowPos, TPointerKind mKind) const {
    // Not clamped, so a press or release outside the area keeps its true place for the button
    // tests in PenUp.
    if (fWriteMode == smDigitizer && mKind == pkTablet)
        return {mWindowPos.x() / fScaleX, mWindowPos.y() / fScaleY};
    return mWindowPos - fAreaOrigin;
}

QPointF TSignaturePadModel::MapToArea(QPointF mWindowPos, TPointerKind mKind) const {
    const QPointF p = Unclamped(mWindowPos, mKind);
    // Positions outside the area are pulled onto its edge: x = -5 becomes 0.
    return {std::clamp(p.x(), 0.0, double(AreaSize().width())), std::clamp(p.y(), 0.0, double(AreaSize().height()))};
}

double TSignaturePadModel::WidthFor(double mPressure) const {
    if (!fPressureWidth)
        return fInkWidth;
    // With pressure the width is fInkWidth times (0.25 + 1.5 * pressure): pressure 0 gives a
    // quarter, 0.5 gives the full width, 1 gives 1.75 times.
    return fInkWidth * (kThinnestShare + kPressureSpan * std::clamp(mPressure, 0.0, 1.0));
}

QRectF TSignaturePadModel::MarkerRect() const {
    const double r = fPenSize + 1.0;
    return {fMarker.x() - r, fMarker.y() - r, 2 * r, 2 * r};
}

TPadChange TSignaturePadModel::MoveMarker(QPointF mAreaPos) {
    TPadChange change;
    // The old and the new marker rectangles are both repainted, so the marker leaves no trail.
    change.fRepaint = MarkerRect();
    fMarker = mAreaPos;
    change.fRepaint = change.fRepaint.united(MarkerRect());
    return change;
}

TPadChange TSignaturePadModel::PenDown(QPointF mWindowPos, double mPressure, TPointerKind mKind) {
    TPadChange change;
    // A stroke still open from a missed release is finished into the ink before a new one starts.
    if (fPenDown)
        change |= EndStroke();
    change.fRepaint = change.fRepaint.united(MarkerRect()); // the marker goes while drawing
    fPenDown = true;
    fPressPos = Unclamped(mWindowPos, mKind);
    const QPointF pos = MapToArea(mWindowPos, mKind);
    fMarker = pos;
    fStrokes.push_back({TInkPoint{pos, WidthFor(mPressure)}});
    // A press on the button row starts a stroke but leaves the pad clean, so Accept and Clear
    // still treat it as empty.
    if (pos.y() < ButtonRowTop())
        fDirty = true;
    change.fRepaint = change.fRepaint.united(LiveTailBounds());
    return change;
}

TPadChange TSignaturePadModel::PenMove(QPointF mWindowPos, double mPressure, TPointerKind mKind) {
    const QPointF pos = MapToArea(mWindowPos, mKind);
    if (!fPenDown)
        return MoveMarker(pos);
    fMarker = pos;
    return AddPoint(pos, mPressure);
}

TPadChange TSignaturePadModel::AddPoint(QPointF mAreaPos, double mPressure) {
    TInkStroke &stroke = fStrokes.back();
    // Samples under 0.25 from the last point are dropped: a move from (10,10) to (10.1,10.1),
    // about 0.14 away, changes nothing.
    if (Distance(stroke.back().fPos, mAreaPos) < kMinStep)
        return {};
    TPadChange change;
    change.fRepaint = LiveTailBounds();
    stroke.push_back(TInkPoint{mAreaPos, WidthFor(mPressure)});
    if (mAreaPos.y() < ButtonRowTop())
        fDirty = true;
    // The segment before the newest one now knows both its neighbours: its
    // shape is final and goes into the ink.
    if (stroke.size() >= 3) {
        // With points 0, 1 and 2, segment 0 is committed, and the segment from 1 to 2 stays live
        // until point 3 arrives. Each segment therefore reaches fInk once, here or in EndStroke.
        CommitSegment(stroke.size() - 3);
        change.fRepaint = change.fRepaint.united(SegmentBounds(stroke, stroke.size() - 3));
    }
    change.fRepaint = change.fRepaint.united(LiveTailBounds());
    return change;
}

TPadChange TSignaturePadModel::EndStroke() {
    TPadChange change;
    if (!fPenDown)
        return change;
    const TInkStroke &stroke = fStrokes.back();
    // The live tail moves from the view's overlay into the ink: a one-point stroke becomes a dot,
    // otherwise the last segment is painted.
    change.fRepaint = LiveTailBounds();
    QPainter p;
    BeginInkPainter(p, &fInk);
    if (stroke.size() == 1)
        PaintDot(p, stroke.front());
    else
        PaintSegment(p, stroke, stroke.size() - 2);
    p.end();
    fPenDown = false;
    return change;
}

TPadChange TSignaturePadModel::PenUp(QPointF mWindowPos, TPointerKind mKind) {
    TPadChange change;
    if (!fPenDown)
        return MoveMarker(MapToArea(mWindowPos, mKind));
    change |= EndStroke();
    // A click is a press and a release on the same picture, so a stroke that
    // merely ends on a picture does not press it.
    const QPointF release = Unclamped(mWindowPos, mKind);
    auto onBoth = [&](const QRect &mRect) {
        const QRectF r(mRect);
        return r.contains(fPressPos) && r.contains(release);
    };
    if (onBoth(AcceptRect()))
        change |= Accept();
    else if (fWantCancelButton && onBoth(ClearRect()))
        change |= Clear();
    // The marker comes back under the pointer once the stroke is over.
    change |= MoveMarker(MapToArea(mWindowPos, mKind));
    return change;
}

TPadChange TSignaturePadModel::PenCancel() {
    // A cancelled pointer keeps the ink drawn so far.
    return EndStroke();
}

TPadChange TSignaturePadModel::EraserDown() {
    // The eraser only wipes a dirty pad; on a clean one it does nothing, where Clear would cancel.
    if (!fDirty)
        return {};
    return Clear();
}

TPadChange TSignaturePadModel::EnterKey() {
    // Enter closes with OK after finishing the stroke, without Accept's test of fRequired.
    TPadChange change = EndStroke();
    change.fClose = pcOk;
    return change;
}

TPadChange TSignaturePadModel::Accept() {
    TPadChange change;
    // An empty pad that must be signed ignores the accept button.
    if (!fDirty && fRequired)
        return change;
    change |= EndStroke();
    change.fClose = pcOk;
    return change;
}

TPadChange TSignaturePadModel::Clear() {
    TPadChange change;
    // On a clean pad the clear button cancels; on a dirty one it wipes the ink and asks for a full
    // repaint.
    if (!fDirty) {
        change.fClose = pcCancel;
        return change;
    }
    ClearArea();
    change.fAll = true;
    return change;
}

void TSignaturePadModel::ClearArea() {
    fStrokes.clear();
    fPenDown = false;
    fDirty = false;
    // The image is in device pixels and tagged with the ratio, so painting stays in area units: an
    // area of 400 by 200 at ratio 2 gives 800 by 400 pixels.
    const QSize size = (QSizeF(AreaSize()) * fDevicePixelRatio).toSize();
    fInk = QImage(size, QImage::Format_ARGB32_Premultiplied);
    fInk.setDevicePixelRatio(fDevicePixelRatio);
    fInk.fill(Qt::white);
}

void TSignaturePadModel::SetDevicePixelRatio(double mRatio) {
    // Zero, negative and unchanged ratios are ignored.
    if (mRatio <= 0 || mRatio == fDevicePixelRatio)
        return;
    fDevicePixelRatio = mRatio;
    // ClearArea drops the strokes and flags, so they are kept here and put back before the ink is
    // redrawn at the new resolution.
    const std::vector<TInkStroke> strokes = fStrokes;
    const bool penDown = fPenDown, dirty = fDirty;
    ClearArea();
    fStrokes = strokes;
    fPenDown = penDown;
    fDirty = dirty;
    QPainter p;
    BeginInkPainter(p, &fInk);
    for (size_t i = 0; i < fStrokes.size(); ++i) {
        const TInkStroke &s = fStrokes[i];
        if (i + 1 < fStrokes.size() || !fPenDown) {
            PaintStroke(p, s);
        } else {
            // The open stroke replays only its committed segments, 0 up to size minus 3, and
            // leaves the last one to PaintLiveTail as AddPoint does.
            for (size_t k = 0; k + 2 < s.size(); ++k)
                PaintSegment(p, s, k);
        }
    }
}

void TSignaturePadModel::BeginInkPainter(QPainter &mPainter, QPaintDevice *mDevice) const {
    mPainter.begin(mDevice);
    mPainter.setRenderHint(QPainter::Antialiasing, true);
    // Clipping to the zone above the button row keeps ink off the buttons whatever a stroke does.
    mPainter.setClipRect(QRectF(0, 0, AreaSize().width(), ButtonRowTop()));
}

namespace {

// The cubic Bezier of segment i of a centripetal Catmull-Rom spline through
// the stroke's points; the ends are mirrored so that the curve leaves and
// enters them straight.
std::array<QPointF, 4> SegmentCurve(const TInkStroke &mStroke, size_t mIndex) {
    const QPointF p1 = mStroke[mIndex].fPos;
    const QPointF p2 = mStroke[mIndex + 1].fPos;
    // An end segment mirrors its missing neighbour: for the first one p0 = 2*p1 - p2, so the curve
    // leaves p1 heading straight for p2.
    const QPointF p0 = mIndex > 0 ? mStroke[mIndex - 1].fPos : 2 * p1 - p2;
    const QPointF p3 = mIndex + 2 < mStroke.size() ? mStroke[mIndex + 2].fPos : 2 * p2 - p1;
    const double t01 = std::pow(Distance(p0, p1), kCurveAlpha);
    const double t12 = std::pow(Distance(p1, p2), kCurveAlpha);
    const double t23 = std::pow(Distance(p2, p3), kCurveAlpha);
    // Coinciding points skip the tangent formulas, which divide by t12.
    if (t12 < kTinyDistance)
        return {p1, p1, p2, p2};
    QPointF m1 = p2 - p1, m2 = p2 - p1;
    if (t01 > kTinyDistance)
        m1 = ((p1 - p0) / t01 - (p2 - p0) / (t01 + t12) + (p2 - p1) / t12) * t12;
    if (t23 > kTinyDistance)
        m2 = ((p2 - p1) / t12 - (p3 - p1) / (t12 + t23) + (p3 - p2) / t23) * t12;
    return {p1, p1 + m1 / 3.0, p2 - m2 / 3.0, p2};
}

QPointF BezierAt(const std::array<QPointF, 4> &c, double t) {
    const double u = 1 - t;
    return u * u * u * c[0] + 3 * u * u * t * c[1] + 3 * u * t * t * c[2] + t * t * t * c[3];
}

QPen InkPen(double mWidth) {
    // Round caps and joins let the short pieces of a varying-width segment meet without gaps.
    return QPen(Qt::black, mWidth, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
}

} // namespace

bool TSignaturePadModel::PaintDot(QPainter &mPainter, const TInkPoint &mPoint) const {
    // A dot on the button row leaves no ink; the bool tells whether anything was drawn.
    if (mPoint.fPos.y() >= ButtonRowTop())
        return false;
    mPainter.setPen(Qt::NoPen);
    mPainter.setBrush(Qt::black);
    const double r = mPoint.fWidth / 2;
    mPainter.drawEllipse(mPoint.fPos, r, r);
    return true;
}

bool TSignaturePadModel::PaintSegment(QPainter &mPainter, const TInkStroke &mStroke, size_t mIndex) const {
    const TInkPoint &a = mStroke[mIndex], &b = mStroke[mIndex + 1];
    // Wholly in the button row: a press on a picture leaves no ink.
    if (a.fPos.y() >= ButtonRowTop() && b.fPos.y() >= ButtonRowTop())
        return false;
    const auto c = SegmentCurve(mStroke, mIndex);
    mPainter.setBrush(Qt::NoBrush);
    // Equal widths draw the curve as one path; otherwise it is cut into pieces whose width moves
    // linearly from a's to b's.
    if (a.fWidth == b.fWidth) {
        QPainterPath path(c[0]);
        path.cubicTo(c[1], c[2], c[3]);
        mPainter.setPen(InkPen(a.fWidth));
        mPainter.drawPath(path);
        return true;
    }
    const double length = Distance(c[0], c[1]) + Distance(c[1], c[2]) + Distance(c[2], c[3]);
    // The piece count is the control polygon's length over 2, rounded up: a polygon 9 long gives 5
    // pieces, ending at t = 0.2, 0.4, 0.6, 0.8 and 1.
    const int pieces = std::max(1, int(std::ceil(length / kWidthPieceLength)));
    QPointF from = c[0];
    for (int k = 1; k <= pieces; ++k) {
        const double t = double(k) / pieces;
        const QPointF to = BezierAt(c, t);
        mPainter.setPen(InkPen(a.fWidth + (b.fWidth - a.fWidth) * t));
        mPainter.drawLine(from, to);
        from = to;
    }
    return true;
}

void TSignaturePadModel::PaintStroke(QPainter &mPainter, const TInkStroke &mStroke) const {
    // A one-point stroke has no segments, so it is drawn as a dot and the loop below does nothing.
    if (mStroke.size() == 1)
        PaintDot(mPainter, mStroke.front());
    for (size_t i = 0; i + 1 < mStroke.size(); ++i)
        PaintSegment(mPainter, mStroke, i);
}

QRectF TSignaturePadModel::SegmentBounds(const TInkStroke &mStroke, size_t mIndex) const {
    const auto c = SegmentCurve(mStroke, mIndex);
    double left = c[0].x(), right = left, top = c[0].y(), bottom = top;
    // A Bezier stays inside the hull of its four control points, so their box, padded by half the
    // wider width plus the edge padding, holds the painted segment.
    for (const QPointF &p : c) {
        left = std::min(left, p.x());
        right = std::max(right, p.x());
        top = std::min(top, p.y());
        bottom = std::max(bottom, p.y());
    }
    const double pad = std::max(mStroke[mIndex].fWidth, mStroke[mIndex + 1].fWidth) / 2 + kEdgePadding;
    return QRectF(left, top, right - left, bottom - top).adjusted(-pad, -pad, pad, pad);
}

void TSignaturePadModel::CommitSegment(size_t mIndex) {
    QPainter p;
    BeginInkPainter(p, &fInk);
    // The painter ends when it goes out of scope, finishing the paint into fInk.
    PaintSegment(p, fStrokes.back(), mIndex);
}

QRectF TSignaturePadModel::LiveTailBounds() const {
    // With nothing live the result is an empty rectangle, which adds nothing when united into a
    // repaint area.
    if (!fPenDown || fStrokes.empty())
        return {};
    const TInkStroke &stroke = fStrokes.back();
    if (stroke.size() == 1) {
        const double r = stroke.front().fWidth / 2 + kEdgePadding;
        return {stroke.front().fPos.x() - r, stroke.front().fPos.y() - r, 2 * r, 2 * r};
    }
    return SegmentBounds(stroke, stroke.size() - 2);
}

void TSignaturePadModel::PaintLiveTail(QPainter &mPainter) const {
    if (!fPenDown || fStrokes.empty())
        return;
    const TInkStroke &stroke = fStrokes.back();
    mPainter.save();
    mPainter.setRenderHint(QPainter::Antialiasing, true);
    // The clip is intersected with the caller's and the painter state is restored afterwards, so
    // the view's own painting is undisturbed.
    mPainter.setClipRect(QRectF(0, 0, AreaSize().width(), ButtonRowTop()), Qt::IntersectClip);
    if (stroke.size() == 1)
        PaintDot(mPainter, stroke.front());
    else
        PaintSegment(mPainter, stroke, stroke.size() - 2);
    mPainter.restore();
}

QImage TSignaturePadModel::Signature() const {
    const QSize out = OutputSize();
    QImage grey(out, QImage::Format_RGB32);
    grey.fill(Qt::white);
    {
        QPainter p(&grey);
        p.setRenderHint(QPainter::Antialiasing, true);
        // Strokes are replayed from their points rather than copied from fInk, scaled so the
        // drawing zone maps onto the output size.
        p.scale(double(out.width()) / AreaSize().width(), double(out.height()) / ButtonRowTop());
        p.setClipRect(QRectF(0, 0, AreaSize().width(), ButtonRowTop()));
        for (const TInkStroke &s : fStrokes)
            PaintStroke(p, s);
    }
    QImage mono(out, QImage::Format_Mono);
    // Index 0 is white and 1 black, so fill(0) sets every pixel white.
    mono.setColorTable({qRgb(255, 255, 255), qRgb(0, 0, 0)});
    mono.fill(0);
    for (int y = 0; y < out.height(); ++y) {
        const auto *src = reinterpret_cast<const QRgb *>(grey.constScanLine(y));
        uchar *dst = mono.scanLine(y);
        // Format_Mono keeps the leftmost pixel in the highest bit: x = 10 sets bit 0x20 of byte 1.
        for (int x = 0; x < out.width(); ++x)
            if (qGray(src[x]) < kThreshold)
                dst[x >> 3] |= uchar(0x80 >> (x & 7));
    }
    return mono;
}
