#pragma once

#include <QImage>
#include <QPointF>
#include <QRect>
#include <QRectF>
#include <QSize>
#include <QString>

#include <algorithm>
#include <optional>
#include <vector>

class QPainter;
class TIniFile;

// The signature pad without its window: where a pointer lands on the signing
// area, how the ink follows it, what Accept, Clear and the keys do, and the
// 1-bit image handed out. The window (TformSignaturePad) feeds it pointer
// positions in window coordinates and repaints what each call reports, so the
// decisions are tested here without a screen.

/// How the pointer reaches the pad.
enum TSignWriteMode { smMouse, smDigitizer, smTouch };

/// The mode a desk uses when none is set: a pen tablet (mapped to the whole
/// screen) when one is connected, else the mouse, whose ink lands under the
/// pointer.
TSignWriteMode DefaultWriteMode(bool mPenDevicePresent);

/// Where an input event comes from. A pen tablet follows the write mode's
/// mapping; the mouse and a finger land where they point in every mode, so
/// they draw under the pointer and press Accept and Clear where those are
/// drawn.
enum TPointerKind { pkTablet, pkPointer };

/// "smMouse", "smDigitizer", "smTouch".
QString SignWriteModeName(TSignWriteMode mMode);
/// Reads a mode name as written by `SignWriteModeName`, or the short forms
/// "mouse", "digitizer", "touch", in any case; false for anything else.
bool ParseSignWriteMode(const QString &mText, TSignWriteMode &mMode);

/// The pad's design sizes in pixels.
namespace PadDesign {
constexpr QSize kClientSize{1274, 767};
constexpr QSize kMinClientSize{750, 360};
constexpr QRect kPanel{208, 64, 889, 545};          ///< in the window
constexpr QRect kPrompt{12, 16, 858, 25};           ///< in the panel
constexpr QRect kArea{13, 51, 860, 470};            ///< in the panel
constexpr QRect kAcceptPicture{722, 420, 150, 100}; ///< in the panel
constexpr QRect kClearPicture{14, 420, 150, 100};   ///< in the panel
constexpr int kPromptFontPixels = 16;
constexpr int kStripGap = 4;            ///< between a picture and the black strip
constexpr int kOutputMargin = 10;       ///< added to the copied part on each axis
constexpr int kDefaultPenSize = 5;      ///< `PenSize`, used by `Execute`
constexpr int kAreaPenWidth = 8;        ///< the ink width until `Execute` sets `PenSize`
constexpr int kConfineInset = 3;        ///< mouse mode keeps the pointer this far inside the area
constexpr QPointF kOffArea{-100, -100}; ///< where the marker starts: off the area
} // namespace PadDesign

/// The settings of the pad in the settings file, section "SignaturePad".
struct TSignaturePadSettings {
    /// Key "WriteMode", used by the signing run; unset (or unreadable) means
    /// the desk's default, `DefaultWriteMode`, chosen when the pad opens.
    std::optional<TSignWriteMode> fWriteMode;
    bool fPressureWidth = false; ///< key "PressureWidth": pen pressure thins or thickens the ink

    static TSignaturePadSettings Read(const TIniFile &mIni);
    void Write(TIniFile &mIni) const;
};

/// One sampled pen position in signing-area pixels, with the ink width there.
struct TInkPoint {
    QPointF fPos;
    double fWidth = PadDesign::kAreaPenWidth;
};
using TInkStroke = std::vector<TInkPoint>;

/// How a pad call ends the window, if it does.
enum TPadClose { pcNone, pcOk, pcCancel };

/// What a pad call changed: the part of the area to repaint (area pixels),
/// or all of it, and whether the window closes.
struct TPadChange {
    QRectF fRepaint;
    bool fAll = false;
    TPadClose fClose = pcNone;

    TPadChange &operator|=(const TPadChange &mOther);
};

/// The pad's state and decisions (see the top of this file).
class TSignaturePadModel {
public:
    TSignaturePadModel();

    // --- layout, in signing-area pixels -------------------------------------
    QSize AreaSize() const { return PadDesign::kArea.size(); }
    /// Strokes are drawn only above this line (369 with the design sizes).
    int ButtonRowTop() const { return PadDesign::kClearPicture.top() - PadDesign::kArea.top(); }
    QRect AcceptRect() const { return PadDesign::kAcceptPicture.translated(-PadDesign::kArea.topLeft()); }
    QRect ClearRect() const { return PadDesign::kClearPicture.translated(-PadDesign::kArea.topLeft()); }
    /// The black strip between the pictures, over the Accept picture's height.
    QRect StripRect() const;
    /// (area width + 10) by (button-row top + 10).
    QSize OutputSize() const;

    // --- properties ---------------------------------------------------------
    TSignWriteMode WriteMode() const { return fWriteMode; }
    void SetWriteMode(TSignWriteMode mMode);
    /// The marker's size is twice this; `Execute` makes it the ink width too.
    int PenSize() const { return fPenSize; }
    void SetPenSize(int mSize) { fPenSize = std::max(1, mSize); }
    double InkWidth() const { return fInkWidth; }
    void SetInkWidth(double mWidth) { fInkWidth = std::max(1.0, mWidth); }
    bool Required() const { return fRequired; }
    void SetRequired(bool mRequired) { fRequired = mRequired; }
    bool WantCancelButton() const { return fWantCancelButton; }
    void SetWantCancelButton(bool mWant) { fWantCancelButton = mWant; }
    bool PressureWidth() const { return fPressureWidth; }
    void SetPressureWidth(bool mOn) { fPressureWidth = mOn; }

    // --- where the pointer lands ----------------------------------------------
    /// The window's client size and the area's top-left corner in it. In
    /// digitizer mode the whole window maps onto the area; in the other modes
    /// the area shows the ink right under the pointer.
    void SetWindowGeometry(QSize mWindowSize, QPointF mAreaOrigin);
    double ScaleX() const { return fWriteMode == smDigitizer ? fScaleX : 1.0; }
    double ScaleY() const { return fWriteMode == smDigitizer ? fScaleY : 1.0; }
    /// A window position as a signing-area position, kept inside the area so
    /// nothing is drawn outside it however far the pointer goes.
    QPointF MapToArea(QPointF mWindowPos, TPointerKind mKind = pkTablet) const;

    // --- input (window coordinates) -------------------------------------------
    /// The pen touches or the left button goes down. `mPressure` is 0 to 1;
    /// sources without pressure pass 0.5, the nominal width.
    TPadChange PenDown(QPointF mWindowPos, double mPressure = kNominalPressure, TPointerKind mKind = pkTablet);
    /// The pointer moves: ink with the pen down, else the marker follows.
    TPadChange PenMove(QPointF mWindowPos, double mPressure = kNominalPressure, TPointerKind mKind = pkTablet);
    /// The pen lifts or the left button comes up: the stroke ends, and a
    /// press and release on the same picture is a click on it.
    TPadChange PenUp(QPointF mWindowPos, TPointerKind mKind = pkTablet);
    /// The pointer left the window or input was taken away: the stroke ends
    /// where it is, without a click.
    TPadChange PenCancel();
    /// The right button acts as Clear.
    TPadChange RightButtonUp() { return Clear(); }
    /// The eraser end clears the drawing; on an empty pad it does nothing.
    TPadChange EraserDown();
    /// Enter closes with OK (also on an empty pad).
    TPadChange EnterKey();
    /// Esc clears a drawing, or cancels on an empty pad.
    TPadChange EscapeKey() { return Clear(); }
    /// The Accept picture: ignored on an empty pad when `Required`.
    TPadChange Accept();
    /// The Clear picture: clears a drawing, cancels on an empty pad.
    TPadChange Clear();
    /// Empties the area without closing (the pad does so when it opens).
    void ClearArea();

    // --- state ----------------------------------------------------------------
    bool IsPenDown() const { return fPenDown; }
    bool Dirty() const { return fDirty; }
    /// The position marker's centre in area pixels; shown while the pen is up.
    QPointF Marker() const { return fMarker; }
    bool MarkerShown() const { return !fPenDown; }
    QRectF MarkerRect() const;
    const std::vector<TInkStroke> &Strokes() const { return fStrokes; }

    // --- drawing ------------------------------------------------------------
    /// The finished ink, white with black anti-aliased strokes, at
    /// `mDevicePixelRatio` screen pixels per area pixel.
    const QImage &InkImage() const { return fInk; }
    void SetDevicePixelRatio(double mRatio);
    /// The newest piece of the stroke in progress, drawn over the ink image
    /// until the next point fixes its shape.
    void PaintLiveTail(QPainter &mPainter) const;
    /// The accepted signature: the area above the button row stretched to
    /// `OutputSize`, the smooth strokes rendered then thresholded to 1 bit
    /// (Format_Mono, colour table {white, black}).
    QImage Signature() const;

    static constexpr double kNominalPressure = 0.5;

private:
    QPointF Unclamped(QPointF mWindowPos, TPointerKind mKind) const;
    double WidthFor(double mPressure) const;
    TPadChange AddPoint(QPointF mAreaPos, double mPressure);
    TPadChange EndStroke();
    TPadChange MoveMarker(QPointF mAreaPos);
    /// Paints segment `mIndex` (from point mIndex to mIndex + 1) of `mStroke`;
    /// the stroke's end is taken as final. False when it lies wholly in the
    /// button row and paints nothing.
    bool PaintSegment(QPainter &mPainter, const TInkStroke &mStroke, size_t mIndex) const;
    bool PaintDot(QPainter &mPainter, const TInkPoint &mPoint) const;
    QRectF SegmentBounds(const TInkStroke &mStroke, size_t mIndex) const;
    void PaintStroke(QPainter &mPainter, const TInkStroke &mStroke) const;
    void CommitSegment(size_t mIndex);
    QRectF LiveTailBounds() const;
    void BeginInkPainter(QPainter &mPainter, QPaintDevice *mDevice) const;

    TSignWriteMode fWriteMode = smDigitizer;
    int fPenSize = PadDesign::kDefaultPenSize;
    double fInkWidth = PadDesign::kAreaPenWidth;
    bool fRequired = true;
    bool fWantCancelButton = true;
    bool fPressureWidth = false;

    double fScaleX = 1.0;
    double fScaleY = 1.0;
    QPointF fAreaOrigin = PadDesign::kArea.topLeft() + PadDesign::kPanel.topLeft();

    bool fPenDown = false;
    bool fDirty = false;
    QPointF fMarker = PadDesign::kOffArea;
    QPointF fPressPos;                ///< where the pen went down, area pixels
    std::vector<TInkStroke> fStrokes; ///< the last one is live while the pen is down
    double fDevicePixelRatio = 1.0;
    QImage fInk;
};
