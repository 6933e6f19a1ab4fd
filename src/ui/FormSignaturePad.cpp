/*
 * Runs a signature capture dialog over a snapshot of the screen and turns mouse, tablet, touch and
 * key input into calls on the window's pad model. Each model call returns a change that Apply
 * turns into a repaint of the signing area and, when asked, an accept or reject. Execute grabs the
 * backdrop and calls ShowModal, which resets the per-signing state and suspends event compression
 * before exec; showEvent then confines the pointer, and done takes the signature, releases the
 * pointer and restores compression. The signing area paints the model's ink, live tail, a cached
 * button row and the marker.
 */
#include "ui/FormSignaturePad.h"

#include <QApplication>
#include <QCursor>
#include <QInputDevice>
#include <QPointingDevice>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QScreen>
#include <QTimer>
#include <QWindow>

namespace {

// Light blue: F8E3D1 in blue-green-red order.
const QColor kPanelColour(0xD1, 0xE3, 0xF8);
const QColor kAcceptColour(0x2E, 0x7D, 0x32);
const QColor kClearColour(0xC6, 0x28, 0x28);
// Corner radius as a share of the face's height: a face 50 pixels high gets corners of 6.
constexpr double kPictureCornerShare = 0.12;
constexpr double kPictureCaptionShare = 0.22; // caption height against the picture's
// Side of the pen cursor in logical pixels; PenCursor scales its pixmap by the pixel ratio.
constexpr int kCursorSize = 32;

} // namespace

TformSignaturePad::TformSignaturePad(QWidget *mParent) : QDialog(mParent) {
    setObjectName(QStringLiteral("formSignaturePad"));
    setWindowTitle(QStringLiteral("Signature Pad"));
    setMinimumSize(PadDesign::kMinClientSize);
    resize(PadDesign::kClientSize);
    // Mouse and tablet tracking deliver moves with no button held, so the model and the pointer
    // keeper also see hovering.
    setMouseTracking(true);
    setAttribute(Qt::WA_AcceptTouchEvents, true);
    setAttribute(Qt::WA_TabletTracking, true);
    setFocusPolicy(Qt::StrongFocus);

    // The panel and its children let every pointer event through to the
    // window, which maps it onto the signing area.
    panlSignature = new QWidget(this);
    panlSignature->setObjectName(QStringLiteral("panlSignature"));
    panlSignature->setGeometry(PadDesign::kPanel);
    panlSignature->setAutoFillBackground(true);
    QPalette palette = panlSignature->palette();
    palette.setColor(QPalette::Window, kPanelColour);
    panlSignature->setPalette(palette);
    panlSignature->setAttribute(Qt::WA_TransparentForMouseEvents, true);

    lablPrompt = new QLabel(QStringLiteral("Please Sign Below"), panlSignature);
    lablPrompt->setObjectName(QStringLiteral("lablPrompt"));
    lablPrompt->setGeometry(PadDesign::kPrompt);
    QFont font = lablPrompt->font();
    font.setBold(true);
    font.setPixelSize(PadDesign::kPromptFontPixels);
    lablPrompt->setFont(font);
    lablPrompt->setAttribute(Qt::WA_TransparentForMouseEvents, true);

    // The area gets read-only access to the same model the window feeds, and paints from it.
    imagSignature = new TSignatureArea(fModel, panlSignature);
    imagSignature->setObjectName(QStringLiteral("imagSignature"));
    imagSignature->setGeometry(PadDesign::kArea);
    imagSignature->setAttribute(Qt::WA_TransparentForMouseEvents, true);

    setCursor(PenCursor(devicePixelRatioF()));
    // The first write mode follows whether a pen-like device is attached; ApplyWriteMode turns it
    // into window flags at each showing.
    fModel.SetWriteMode(DefaultWriteMode(PenDevicePresent()));

    // Another program took the pointer away: take it back on return.
    connect(qApp, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState mState) {
        // Confine itself does nothing outside mouse mode.
        if (mState == Qt::ApplicationActive && isVisible())
            Confine();
    });
}

TformSignaturePad::~TformSignaturePad() {
    // Both steps are guarded, so they do nothing when done has already undone them.
    ReleaseConfinement();
    RestoreEventCompression();
}

QString TformSignaturePad::Prompt() const {
    return lablPrompt->text();
}

void TformSignaturePad::SetPrompt(const QString &mText) {
    lablPrompt->setText(mText);
}

void TformSignaturePad::SetWantCancelButton(bool mWant) {
    fModel.SetWantCancelButton(mWant);
    imagSignature->InvalidateButtonRow();
    imagSignature->update();
}

bool TformSignaturePad::Execute() {
    // The screen as it is before the pad covers it.
    QCoreApplication::processEvents();
    // The monitor holding the main window, else the primary one.
    QScreen *screen = QGuiApplication::primaryScreen();
    if (parentWidget() && parentWidget()->screen())
        screen = parentWidget()->screen();
    // Cleared first so a failed grab paints the palette colour rather than an older snapshot.
    fDibBackground = QImage();
    if (screen) {
        // grabWindow(0, ...) takes coordinates relative to the screen while availableGeometry is
        // global: with the screen at (1920, 0) and its work area at (1920, 40), the grab starts at
        // (0, 40); the -1 sizes reach the screen's right and bottom edges.
        const QRect work = screen->availableGeometry().translated(-screen->geometry().topLeft());
        // Null where the platform does not let a program read the screen.
        const QPixmap shot = screen->grabWindow(0, work.x(), work.y(), -1, -1);
        if (!shot.isNull())
            fDibBackground = shot.toImage();
    }
    fModel.SetInkWidth(fModel.PenSize());
    return ShowModal();
}

bool TformSignaturePad::ShowModal() {
    // A null signature stays the result of any dialog not accepted. The backdrop is set only in
    // Execute, so a direct ShowModal keeps the previous one.
    fSignature = QImage();
    fTouchId = -1;
    fTabletDrawing = fEraserDown = false;
    ApplyWriteMode();
    // Suspended before exec and restored in done, so the change lasts only while the pad is open.
    SuspendEventCompression();
    fModel.ClearArea();
    imagSignature->InvalidateButtonRow();
    return exec() == QDialog::Accepted;
}

void TformSignaturePad::ApplyWriteMode() {
    // Changing window flags hides a shown widget, so this runs before exec shows the pad.
    const Qt::WindowFlags dialogFlags =
        Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint | Qt::WindowStaysOnTopHint;
    QScreen *screen = QGuiApplication::primaryScreen();
    if (fModel.WriteMode() == smDigitizer) {
        // Borderless over the whole monitor; the tablet maps onto the window,
        // the window onto the signing area, and no system pointer shows.
        setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
        // The full monitor, taskbar included, rather than its available area.
        if (screen)
            setGeometry(screen->geometry());
        setWindowState(Qt::WindowFullScreen);
        setCursor(Qt::BlankCursor);
        return;
    }
    setWindowFlags(dialogFlags);
    setWindowState(Qt::WindowNoState);
    resize(PadDesign::kClientSize);
    setCursor(PenCursor(devicePixelRatioF()));
    // Centred on the main window, or on the primary monitor.
    QRect around = screen ? screen->availableGeometry() : QRect(QPoint(0, 0), PadDesign::kClientSize);
    if (parentWidget() && parentWidget()->window()->isVisible())
        around = parentWidget()->window()->frameGeometry();
    QRect placed(QPoint(0, 0), PadDesign::kClientSize);
    placed.moveCenter(around.center());
    if (screen) {
        const QRect avail = screen->availableGeometry();
        // Keeps the pad on the available area: with its left at 0 and right at 1919, a pad 600
        // wide keeps its left within 0..1319. std::max keeps the upper bound at least the lower
        // one when the pad is wider than the screen, as std::clamp requires.
        placed.moveLeft(
            std::clamp(placed.left(), avail.left(), std::max(avail.left(), avail.right() - placed.width())));
        placed.moveTop(std::clamp(placed.top(), avail.top(), std::max(avail.top(), avail.bottom() - placed.height())));
    }
    move(placed.topLeft());
}

void TformSignaturePad::showEvent(QShowEvent *mEvent) {
    QDialog::showEvent(mEvent);
    // The pixel ratio is read once the window is on its screen, and the button row is then asked
    // to be redrawn.
    fModel.SetDevicePixelRatio(devicePixelRatioF());
    imagSignature->InvalidateButtonRow();
    // The grab needs the window mapped; after this event it is.
    QTimer::singleShot(0, this, [this] {
        // The dialog may have closed before the timer fired.
        if (!isVisible())
            return;
        activateWindow();
        setFocus();
        Confine();
    });
}

void TformSignaturePad::Confine() {
    if (fModel.WriteMode() != smMouse || !isVisible())
        return;
    // Windows without a screen cannot hold the pointer.
    if (QGuiApplication::platformName() == u"offscreen" || QGuiApplication::platformName() == u"minimal")
        return;
    // All pointer events come here even when the pointer strays; the pointer
    // itself is brought back into the area where the platform allows it.
    grabMouse();
    fConfined = true;
    // Pulls a pointer that is already outside the area back in at once.
    KeepPointerInside(QCursor::pos());
}

void TformSignaturePad::ReleaseConfinement() {
    if (fConfined) {
        releaseMouse();
        fConfined = false;
    }
}

void TformSignaturePad::KeepPointerInside(const QPointF &mGlobalPos) {
    if (!fConfined)
        return;
    // The signing area in global coordinates, shrunk by the inset on every side: at global (100,
    // 200) and 400 by 150, x is held to 100+inset..499-inset and y to 200+inset..349-inset. The
    // pointer is moved only when it was outside.
    const QRect area(imagSignature->mapToGlobal(QPoint(0, 0)), imagSignature->size());
    const QRect inside = area.adjusted(PadDesign::kConfineInset, PadDesign::kConfineInset, -PadDesign::kConfineInset,
                                       -PadDesign::kConfineInset);
    const QPoint pos = mGlobalPos.toPoint();
    const QPoint kept(std::clamp(pos.x(), inside.left(), inside.right()),
                      std::clamp(pos.y(), inside.top(), inside.bottom()));
    if (kept != pos)
        QCursor::setPos(screen(), kept);
}

void TformSignaturePad::SuspendEventCompression() {
    // Without this guard a second call would save the already-cleared attributes, and done would
    // restore them as off.
    if (fCompressionSuspended)
        return;
    // Every sample must reach the stroke, or fast strokes lose their shape.
    fSavedCompressMouse = QCoreApplication::testAttribute(Qt::AA_CompressHighFrequencyEvents);
    fSavedCompressTablet = QCoreApplication::testAttribute(Qt::AA_CompressTabletEvents);
    QCoreApplication::setAttribute(Qt::AA_CompressHighFrequencyEvents, false);
    QCoreApplication::setAttribute(Qt::AA_CompressTabletEvents, false);
    fCompressionSuspended = true;
}

void TformSignaturePad::RestoreEventCompression() {
    if (!fCompressionSuspended)
        return;
    QCoreApplication::setAttribute(Qt::AA_CompressHighFrequencyEvents, fSavedCompressMouse);
    QCoreApplication::setAttribute(Qt::AA_CompressTabletEvents, fSavedCompressTablet);
    fCompressionSuspended = false;
}

void TformSignaturePad::done(int mResult) {
    // Every way of closing ends here: a stroke in progress is ended before the signature is taken,
    // and it is taken only on accept.
    fModel.PenCancel();
    if (mResult == QDialog::Accepted)
        fSignature = fModel.Signature();
    ReleaseConfinement();
    RestoreEventCompression();
    unsetCursor();
    QDialog::done(mResult);
}

void TformSignaturePad::Apply(const TPadChange &mChange) {
    // fAll repaints the whole area; otherwise only the changed rectangle, rounded outward to whole
    // pixels.
    if (mChange.fAll)
        imagSignature->update();
    else if (!mChange.fRepaint.isEmpty())
        imagSignature->update(mChange.fRepaint.toAlignedRect());
    // Closing comes after the repaint is asked for; accept and reject both reach done above.
    if (mChange.fClose == pcOk)
        accept();
    else if (mChange.fClose == pcCancel)
        reject();
}

void TformSignaturePad::resizeEvent(QResizeEvent *mEvent) {
    QDialog::resizeEvent(mEvent);
    // The panel keeps its design place at the design size and stays centred
    // in a larger (full-screen) window.
    const QSize extra = size() - PadDesign::kClientSize;
    // If the design size were 640 by 480 with the panel at (20, 20), a 1920 by 1080 window gives
    // extra 1280 by 600 and the panel moves to (660, 320); the clamp keeps the panel inside a
    // window smaller than the design.
    const int x =
        std::clamp(PadDesign::kPanel.x() + extra.width() / 2, 0, std::max(0, width() - PadDesign::kPanel.width()));
    const int y =
        std::clamp(PadDesign::kPanel.y() + extra.height() / 2, 0, std::max(0, height() - PadDesign::kPanel.height()));
    panlSignature->move(x, y);
    // The model learns the window size and the area's origin in window coordinates, which is how
    // window positions map onto the signing area.
    fModel.SetWindowGeometry(size(), QPointF(panlSignature->pos() + imagSignature->pos()));
}

void TformSignaturePad::paintEvent(QPaintEvent *) {
    QPainter p(this);
    // The snapshot is stretched to the window's rectangle; without one, the palette's window
    // colour fills it.
    if (fDibBackground.isNull())
        p.fillRect(rect(), palette().window());
    else
        p.drawImage(rect(), fDibBackground);
}

void TformSignaturePad::keyPressEvent(QKeyEvent *mEvent) {
    // Return, Enter and Escape go to the model, which decides what they do. Other keys go to
    // QWidget, skipping QDialog's own Enter and Escape handling.
    switch (mEvent->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        Apply(fModel.EnterKey());
        break;
    case Qt::Key_Escape:
        Apply(fModel.EscapeKey());
        break;
    default:
        QWidget::keyPressEvent(mEvent);
        return;
    }
    mEvent->accept();
}

void TformSignaturePad::mousePressEvent(QMouseEvent *mEvent) {
    mEvent->accept();
    // Pen and touch come through their own events.
    if (mEvent->source() != Qt::MouseEventNotSynthesized)
        return;
    if (mEvent->button() == Qt::LeftButton)
        Apply(fModel.PenDown(mEvent->position(), TSignaturePadModel::kNominalPressure, pkPointer));
}

void TformSignaturePad::mouseMoveEvent(QMouseEvent *mEvent) {
    mEvent->accept();
    if (mEvent->source() != Qt::MouseEventNotSynthesized)
        return;
    KeepPointerInside(mEvent->globalPosition());
    // The pen is down but the left button is no longer held, so its release never arrived here;
    // the stroke is cancelled rather than continued.
    if (fModel.IsPenDown() && !(mEvent->buttons() & Qt::LeftButton)) {
        Apply(fModel.PenCancel());
        return;
    }
    Apply(fModel.PenMove(mEvent->position(), TSignaturePadModel::kNominalPressure, pkPointer));
}

void TformSignaturePad::mouseReleaseEvent(QMouseEvent *mEvent) {
    mEvent->accept();
    if (mEvent->source() != Qt::MouseEventNotSynthesized)
        return;
    if (mEvent->button() == Qt::LeftButton)
        Apply(fModel.PenUp(mEvent->position(), pkPointer));
    else if (mEvent->button() == Qt::RightButton)
        Apply(fModel.RightButtonUp());
}

void TformSignaturePad::tabletEvent(QTabletEvent *mEvent) {
    mEvent->accept();
    // The eraser end neither draws nor sends moves; the model hears only EraserDown.
    const bool eraser = mEvent->pointerType() == QPointingDevice::PointerType::Eraser;
    switch (mEvent->type()) {
    case QEvent::TabletPress:
        if (eraser) {
            fEraserDown = true;
            Apply(fModel.EraserDown());
        } else if (mEvent->button() == Qt::LeftButton) {
            fTabletDrawing = true;
            Apply(fModel.PenDown(mEvent->position(), mEvent->pressure()));
        }
        break;
    case QEvent::TabletMove:
        // Hover moves reach the model too, through tablet tracking.
        if (!eraser && !fEraserDown)
            Apply(fModel.PenMove(mEvent->position(), mEvent->pressure()));
        break;
    case QEvent::TabletRelease:
        if (eraser || fEraserDown) {
            fEraserDown = false;
        } else if (mEvent->button() == Qt::LeftButton && fTabletDrawing) {
            fTabletDrawing = false;
            Apply(fModel.PenUp(mEvent->position()));
        } else if (mEvent->button() == Qt::RightButton) {
            Apply(fModel.RightButtonUp()); // the barrel button acts as the right button
        }
        break;
    default:
        break;
    }
}

bool TformSignaturePad::event(QEvent *mEvent) {
    switch (mEvent->type()) {
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TouchEnd:
    case QEvent::TouchCancel:
        // Touch is handled before QDialog sees it; accepting TouchBegin is what makes Qt send the
        // later touch events.
        HandleTouch(static_cast<QTouchEvent *>(mEvent));
        mEvent->accept();
        return true;
    default:
        return QDialog::event(mEvent);
    }
}

void TformSignaturePad::HandleTouch(QTouchEvent *mEvent) {
    // A cancelled touch drops any stroke it was drawing.
    if (mEvent->type() == QEvent::TouchCancel) {
        if (fTouchId >= 0)
            Apply(fModel.PenCancel());
        fTouchId = -1;
        return;
    }
    for (const QEventPoint &point : mEvent->points()) {
        // If two fingers land in one TouchBegin, the first pressed point takes the stroke and the
        // second is skipped as another id. A finger landing in a TouchUpdate beside another point
        // starts nothing, and neither does any finger while another stroke is down.
        if (fTouchId < 0 && point.state() == QEventPoint::Pressed && !fModel.IsPenDown()) {
            // Only a finger that lands while no other draws starts a stroke.
            if (mEvent->points().size() == 1 || mEvent->type() == QEvent::TouchBegin) {
                fTouchId = point.id();
                Apply(fModel.PenDown(point.position(), TSignaturePadModel::kNominalPressure, pkPointer));
            }
            continue;
        }
        if (point.id() != fTouchId)
            continue;
        if (point.state() == QEventPoint::Released) {
            fTouchId = -1;
            Apply(fModel.PenUp(point.position(), pkPointer));
            // PenUp may close the dialog; the remaining points are then left alone.
            if (!isVisible())
                return;
        } else if (point.state() == QEventPoint::Updated) {
            Apply(fModel.PenMove(point.position(), TSignaturePadModel::kNominalPressure, pkPointer));
        }
    }
}

bool PenDevicePresent() {
    // True at the first stylus, airbrush or puck device, or pointing device with a pen or eraser
    // pointer; false for an empty list.
    for (const QInputDevice *device : QInputDevice::devices()) {
        const QInputDevice::DeviceType type = device->type();
        if (type == QInputDevice::DeviceType::Stylus || type == QInputDevice::DeviceType::Airbrush ||
            type == QInputDevice::DeviceType::Puck)
            return true;
        if (const auto *pointing = qobject_cast<const QPointingDevice *>(device))
            if (pointing->pointerType() == QPointingDevice::PointerType::Pen ||
                pointing->pointerType() == QPointingDevice::PointerType::Eraser)
                return true;
    }
    return false;
}

// --- the signing area ----------------------------------------------------------

TSignatureArea::TSignatureArea(const TSignaturePadModel &mModel, QWidget *mParent) : QWidget(mParent), fModel(mModel) {
    // Everything is painted here: nothing beneath needs repainting.
    setAttribute(Qt::WA_OpaquePaintEvent, true);
    setAttribute(Qt::WA_NoSystemBackground, true);
}

void TSignatureArea::paintEvent(QPaintEvent *mEvent) {
    QPainter p(this);
    const QRect r = mEvent->rect();
    // The ink image is in device pixels, so the dirty rectangle is scaled by its ratio: at ratio
    // 2, (10, 20, 30, 40) reads (20, 40, 60, 80) from the ink.
    const QImage &ink = fModel.InkImage();
    const double ratio = ink.devicePixelRatio();
    p.drawImage(QRectF(r), ink, QRectF(r.x() * ratio, r.y() * ratio, r.width() * ratio, r.height() * ratio));
    // Order sets the stacking: ink, the live tail, the button row when the dirty rectangle touches
    // it, then the marker on top.
    fModel.PaintLiveTail(p);
    const QRect row(0, fModel.ButtonRowTop(), width(), height() - fModel.ButtonRowTop());
    if (r.intersects(row))
        PaintButtonRow(p, devicePixelRatioF());
    if (fModel.MarkerShown() && r.intersects(fModel.MarkerRect().toAlignedRect())) {
        // Inverted, as a not-xor dot: visible on ink and on paper alike.
        p.setRenderHint(QPainter::Antialiasing, true);
        p.setCompositionMode(QPainter::CompositionMode_Difference);
        p.setPen(Qt::NoPen);
        p.setBrush(Qt::white);
        p.drawEllipse(fModel.Marker(), fModel.PenSize(), fModel.PenSize());
    }
}

void TSignatureArea::PaintButtonRow(QPainter &mPainter, double mRatio) {
    const QRect row(0, fModel.ButtonRowTop(), width(), height() - fModel.ButtonRowTop());
    // The row image is cached and rebuilt only when missing or when the pixel ratio changed;
    // Accept is always drawn, Clear only while a cancel button is wanted.
    if (fRow.isNull() || fRow.devicePixelRatio() != mRatio) {
        // Sized in device pixels: a row 400 by 60 at ratio 1.5 is 600 by 90.
        fRow = QImage((QSizeF(row.size()) * mRatio).toSize(), QImage::Format_ARGB32_Premultiplied);
        fRow.setDevicePixelRatio(mRatio);
        fRow.fill(Qt::white);
        QPainter p(&fRow);
        // Translated so the model's rectangles, given in area coordinates, land inside the row
        // image.
        p.translate(-row.topLeft());
        p.setRenderHint(QPainter::Antialiasing, true);
        p.setRenderHint(QPainter::TextAntialiasing, true);
        PaintAcceptPicture(p, fModel.AcceptRect());
        if (fModel.WantCancelButton())
            PaintClearPicture(p, fModel.ClearRect());
        p.fillRect(fModel.StripRect(), Qt::black);
    }
    mPainter.drawImage(row.topLeft(), fRow);
}

namespace {

// A rounded button face with a symbol above its caption.
void PaintPicture(QPainter &mPainter, const QRectF &mRect, const QColor &mColour, const QString &mCaption,
                  const QPainterPath &mSymbol) {
    mPainter.save();
    // For a face 100 high: corners of 12, a caption 22 high whose top is 32 above the face's
    // bottom, and a symbol box 56 high starting 10 below the top.
    const QRectF face = mRect.adjusted(2, 2, -2, -2);
    const double corner = face.height() * kPictureCornerShare;
    mPainter.setPen(QPen(mColour.darker(140), 2));
    mPainter.setBrush(mColour);
    mPainter.drawRoundedRect(face, corner, corner);
    const double captionHeight = face.height() * kPictureCaptionShare;
    const QRectF symbolBox = face.adjusted(0, face.height() * 0.1, 0, -captionHeight - face.height() * 0.12);
    const double side = std::min(symbolBox.width(), symbolBox.height());
    // The unit-square symbol is scaled to the largest square that fits the box and centred in it,
    // so the 0.14 pen is 14% of that side.
    mPainter.translate(symbolBox.center() - QPointF(side / 2, side / 2));
    mPainter.scale(side, side);
    mPainter.setPen(QPen(Qt::white, 0.14, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    mPainter.setBrush(Qt::NoBrush);
    mPainter.drawPath(mSymbol);
    mPainter.resetTransform();
    mPainter.restore();
    mPainter.save();
    QFont font = mPainter.font();
    font.setBold(true);
    // At least 1 pixel, so a very small face still gets a valid font size.
    font.setPixelSize(std::max(1, int(captionHeight)));
    mPainter.setFont(font);
    mPainter.setPen(Qt::white);
    mPainter.drawText(
        QRectF(face.left(), face.bottom() - captionHeight - face.height() * 0.1, face.width(), captionHeight),
        Qt::AlignCenter, mCaption);
    mPainter.restore();
}

} // namespace

void PaintAcceptPicture(QPainter &mPainter, const QRectF &mRect) {
    QPainterPath tick; // in a unit square
    tick.moveTo(0.15, 0.55);
    tick.lineTo(0.4, 0.8);
    tick.lineTo(0.88, 0.22);
    PaintPicture(mPainter, mRect, kAcceptColour, QStringLiteral("Accept"), tick);
}

void PaintClearPicture(QPainter &mPainter, const QRectF &mRect) {
    QPainterPath cross;
    cross.moveTo(0.2, 0.2);
    cross.lineTo(0.8, 0.8);
    cross.moveTo(0.8, 0.2);
    cross.lineTo(0.2, 0.8);
    PaintPicture(mPainter, mRect, kClearColour, QStringLiteral("Clear"), cross);
}

QCursor PenCursor(double mDevicePixelRatio) {
    // Drawn at the device pixel ratio so the cursor stays sharp on dense screens; the coordinates
    // below are in logical pixels.
    QPixmap pixmap(QSize(kCursorSize, kCursorSize) * mDevicePixelRatio);
    pixmap.setDevicePixelRatio(mDevicePixelRatio);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing, true);
    // A pen lying from the upper right down to its nib at the lower left.
    QPainterPath body;
    body.moveTo(1, kCursorSize - 1); // nib
    body.lineTo(5, kCursorSize - 11);
    body.lineTo(23, 3);
    body.lineTo(29, 9);
    body.lineTo(11, kCursorSize - 5);
    body.closeSubpath();
    // A wide white stroke first, then the narrower dark outline and fill over it, leaves a white
    // rim that shows on dark backgrounds.
    p.setPen(QPen(Qt::white, 2.5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.drawPath(body);
    p.setPen(QPen(Qt::black, 1.2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(QColor(0x30, 0x30, 0x30));
    p.drawPath(body);
    p.setPen(QPen(Qt::white, 1.2));
    p.drawLine(QPointF(5, kCursorSize - 11), QPointF(11, kCursorSize - 5));
    p.end();
    // Hot spot at the nib, the lower-left corner.
    return QCursor(pixmap, 1, kCursorSize - 1);
}
