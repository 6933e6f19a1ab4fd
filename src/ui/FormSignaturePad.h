#pragma once

#include "workflow/road/SignaturePad.h"

#include <QDialog>
#include <QImage>

class QLabel;
class QTabletEvent;
class QTouchEvent;
class TSignatureArea;

/// The signature pad: a modal window on which a person signs with a pen
/// tablet, a touch screen or the mouse. Set `Prompt`, `Required`,
/// `WantCancelButton` (and `WriteMode`), call `Execute` (standalone: the
/// screen behind as background, ink `PenSize` wide) or `ShowModal` (the
/// signing run: plain background, ink 8 pixels wide), and read `Signature`
/// after it returns true. The write mode starts as the desk's default
/// (`DefaultWriteMode`). The decisions live in `TSignaturePadModel`; this
/// window feeds it pointer positions and repaints what it reports.
class TformSignaturePad : public QDialog {
    Q_OBJECT
public:
    explicit TformSignaturePad(QWidget *mParent = nullptr);
    ~TformSignaturePad() override;

    QString Prompt() const;
    void SetPrompt(const QString &mText);
    TSignWriteMode WriteMode() const { return fModel.WriteMode(); }
    void SetWriteMode(TSignWriteMode mMode) { fModel.SetWriteMode(mMode); }
    int PenSize() const { return fModel.PenSize(); }
    void SetPenSize(int mSize) { fModel.SetPenSize(mSize); }
    bool Required() const { return fModel.Required(); }
    void SetRequired(bool mRequired) { fModel.SetRequired(mRequired); }
    bool WantCancelButton() const { return fModel.WantCancelButton(); }
    void SetWantCancelButton(bool mWant);
    /// Ink thinner or thicker with pen pressure (off unless set).
    void SetPressureWidth(bool mOn) { fModel.SetPressureWidth(mOn); }
    /// The ink width used by `ShowModal`, in signing-area pixels (8 at first).
    void SetInkWidth(double mWidth) { fModel.SetInkWidth(mWidth); }
    /// The accepted signature: 1 bit, black on white; null until accepted.
    const QImage &Signature() const { return fSignature; }

    /// Takes a copy of the screen as background, makes the ink `PenSize`
    /// wide and shows the pad modally; true when accepted.
    bool Execute();
    /// Shows the pad modally as it is; true when accepted.
    bool ShowModal();

    const TSignaturePadModel &Model() const { return fModel; }
    const QImage &Background() const { return fDibBackground; }

    QWidget *panlSignature;
    QLabel *lablPrompt;
    TSignatureArea *imagSignature;

public Q_SLOTS:
    void done(int mResult) override;

protected:
    bool event(QEvent *mEvent) override;
    void paintEvent(QPaintEvent *mEvent) override;
    void resizeEvent(QResizeEvent *mEvent) override;
    void showEvent(QShowEvent *mEvent) override;
    void keyPressEvent(QKeyEvent *mEvent) override;
    void mousePressEvent(QMouseEvent *mEvent) override;
    void mouseMoveEvent(QMouseEvent *mEvent) override;
    void mouseReleaseEvent(QMouseEvent *mEvent) override;
    void tabletEvent(QTabletEvent *mEvent) override;

private:
    void ApplyWriteMode();
    void Confine();
    void ReleaseConfinement();
    void KeepPointerInside(const QPointF &mGlobalPos);
    void HandleTouch(QTouchEvent *mEvent);
    void Apply(const TPadChange &mChange);
    void SuspendEventCompression();
    void RestoreEventCompression();

    TSignaturePadModel fModel;
    QImage fDibBackground;
    QImage fSignature;
    bool fConfined = false;
    bool fCompressionSuspended = false;
    bool fSavedCompressMouse = true;
    bool fSavedCompressTablet = true;
    int fTouchId = -1; ///< the finger that draws; others are ignored
    bool fTabletDrawing = false;
    bool fEraserDown = false;
};

/// The signing area: the ink, the stroke in progress, the button row with
/// the Accept and Clear pictures, and the position marker.
class TSignatureArea : public QWidget {
    Q_OBJECT
public:
    TSignatureArea(const TSignaturePadModel &mModel, QWidget *mParent);
    /// The button row is drawn again on the next paint.
    void InvalidateButtonRow() { fRow = QImage(); }

protected:
    void paintEvent(QPaintEvent *mEvent) override;

private:
    void PaintButtonRow(QPainter &mPainter, double mRatio);

    const TSignaturePadModel &fModel;
    QImage fRow;
};

/// True when Qt lists a pen tablet or stylus among the input devices.
bool PenDevicePresent();

/// Our pictures of the two buttons, drawn into `mRect` at any scale.
void PaintAcceptPicture(QPainter &mPainter, const QRectF &mRect);
void PaintClearPicture(QPainter &mPainter, const QRectF &mRect);
/// The pen-shaped pointer over the pad, its hot spot at the nib.
QCursor PenCursor(double mDevicePixelRatio);
