// The signature pad's decisions without a window: layout, where a pointer
// lands, ink, the pictures, keys and buttons, and the 1-bit signature.
#include "TestSupport.h"
#include "workflow/window/MainSettings.h"
#include "workflow/road/SignaturePad.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

namespace {

// A mouse-mode pad whose window coordinates are area coordinates.
struct TPad : TSignaturePadModel {
    // Mouse mode is chosen because its scale is 1 in both directions, and the origin at zero means
    // no offset is subtracted, so every test below can pass area points straight to PenDown,
    // PenMove and PenUp.
    TPad() {
        SetWriteMode(smMouse);
        SetWindowGeometry(PadDesign::kClientSize, QPointF(0, 0));
    }
    // Sends the first point as pen-down, every later point as a move and the last point again as
    // pen-up, OR-ing the changes so a close request or full repaint raised at any step survives in
    // the result; a one-point list gives down and up at the same place, and the list must not be
    // empty because front() is read.
    TPadChange Stroke(const std::vector<QPointF> &mPoints) {
        TPadChange change = PenDown(mPoints.front());
        for (size_t i = 1; i < mPoints.size(); ++i)
            change |= PenMove(mPoints[i]);
        change |= PenUp(mPoints.back());
        return change;
    }
    // A press and release at one point with no move between them, which is how the tests press a
    // picture; the two changes are merged the same way as in Stroke.
    TPadChange Click(QPointF mAt) {
        TPadChange change = PenDown(mAt);
        change |= PenUp(mAt);
        return change;
    }
};

// An area point in the output image, which is stretched by 10 pixels.
QPoint ToOutput(const TSignaturePadModel &mPad, QPointF mArea) {
    // Scales x by output width over area width, and y by output height over the button-row top,
    // because the signature holds only the area above the row; with the design figures the y
    // factor is 379/369, so area y 110 becomes 112.98 and rounds to 113.
    const QSize out = mPad.OutputSize();
    return QPointF(mArea.x() * out.width() / mPad.AreaSize().width(), mArea.y() * out.height() / mPad.ButtonRowTop())
        .toPoint();
}

bool BlackAt(const QImage &mImage, QPoint mAt) {
    // The rect test comes first so a point that maps outside the image reads as not black instead
    // of reaching pixelIndex; index 1 is black in the colour table the first test checks.
    return mImage.rect().contains(mAt) && mImage.pixelIndex(mAt) == 1;
}

int BlackCount(const QImage &mImage, const QRect &mRect = QRect()) {
    // A null rect means the whole image; any other rect is clipped to the image, so callers may
    // pass a band wider than the output. Summing pixelIndex counts black pixels because the mono
    // table puts black at index 1.
    const QRect r = mRect.isNull() ? mImage.rect() : mRect.intersected(mImage.rect());
    int n = 0;
    for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x)
            n += mImage.pixelIndex(x, y);
    return n;
}

int DarkCount(const QImage &mImage, const QRect &mRect) {
    // Reads the on-screen ink image, not the mono signature, and counts pixels with a grey level
    // below 128; unlike BlackCount it does not clip, so the rect has to lie inside the image.
    int n = 0;
    for (int y = mRect.top(); y <= mRect.bottom(); ++y)
        for (int x = mRect.left(); x <= mRect.right(); ++x)
            n += qGray(mImage.pixel(x, y)) < 128;
    return n;
}

} // namespace

TEST(SignaturePad, DesignLayoutAndOutputSize) {
    TPad pad;
    // Clear sits at the left and Accept at the right, each 150 by 100 from the row top at 369, and
    // the strip fills the gap between them.
    EXPECT_EQ(pad.ButtonRowTop(), 369);
    EXPECT_EQ(pad.AcceptRect(), QRect(709, 369, 150, 100));
    EXPECT_EQ(pad.ClearRect(), QRect(1, 369, 150, 100));
    EXPECT_EQ(pad.StripRect(), QRect(155, 369, 550, 100)); // 4 pixels off each picture
    pad.SetWantCancelButton(false);
    // Without the cancel button the strip starts at x 0 and runs to 705, which is the Accept
    // picture's left edge at 709 less the same 4-pixel gap.
    EXPECT_EQ(pad.StripRect(), QRect(0, 369, 705, 100));
    // 379 is the 369 rows above the button row plus 10.
    EXPECT_EQ(pad.OutputSize(), QSize(870, 379));

    pad.Stroke({{100, 100}, {300, 120}});
    const QImage out = pad.Signature();
    EXPECT_EQ(out.size(), QSize(870, 379));
    EXPECT_EQ(out.format(), QImage::Format_Mono);
    EXPECT_EQ(out.colorTable(), QList<QRgb>({qRgb(255, 255, 255), qRgb(0, 0, 0)}));
    // The stroke from (100,100) to (300,120) passes (200,110), so that point is black in the
    // output, while (200,200) lies well clear of it.
    EXPECT_TRUE(BlackAt(out, ToOutput(pad, {200, 110})));
    EXPECT_FALSE(BlackAt(out, ToOutput(pad, {200, 200})));
}

TEST(SignaturePad, WindowPositionsMapOntoTheArea) {
    struct TCase {
        TSignWriteMode mode;
        QPointF window, area;
        TPointerKind kind = pkTablet;
    };
    // Window 1720 by 940 with the area at (221, 115): the digitizer maps the
    // whole window onto the area (scale 2) for a tablet's pen; mouse and
    // touch put ink under the pointer in every mode; nothing lands outside
    // the area.
    const TCase cases[] = {
        {smDigitizer, {860, 470}, {430, 235}},
        {smDigitizer, {1.5, 3}, {0.75, 1.5}},
        {smDigitizer, {5000, -20}, {860, 0}},
        {smDigitizer, {321, 215}, {100, 100}, pkPointer},
        {smMouse, {321, 215}, {100, 100}},
        {smMouse, {221.25, 115.5}, {0.25, 0.5}},
        {smMouse, {0, 2000}, {0, 470}},
        {smTouch, {321, 215}, {100, 100}},
        {smTouch, {321, 215}, {100, 100}, pkPointer},
    };
    // Each case gets a fresh pad so one case's mode cannot leak into the next; the 1720 by 940
    // window is twice an 860 by 470 area, which is why the digitizer's scale is 2 and the other
    // modes' is 1.
    for (const TCase &c : cases) {
        TSignaturePadModel pad;
        pad.SetWriteMode(c.mode);
        pad.SetWindowGeometry(QSize(1720, 940), QPointF(221, 115));
        // Digitizer with a tablet pen halves the point: (860,470) gives (430,235), and (5000,-20)
        // gives (2500,-10), clamped to (860,0). Mouse subtracts the origin: (321,215) gives
        // (100,100), and (0,2000) gives (-221,1885), clamped to (0,470).
        EXPECT_EQ(pad.MapToArea(c.window, c.kind), c.area)
            << c.mode << " " << c.kind << " " << c.window.x() << "," << c.window.y();
        EXPECT_DOUBLE_EQ(pad.ScaleX(), c.mode == smDigitizer ? 2.0 : 1.0);
        EXPECT_DOUBLE_EQ(pad.ScaleY(), c.mode == smDigitizer ? 2.0 : 1.0);
    }
}

// A mouse click or a tap on a picture where it is drawn presses it in every
// mode, the digitizer's full-screen mapping included, and draws nothing.
TEST(SignaturePad, MouseAndTouchPressThePicturesWhereTheyAreDrawnInEveryMode) {
    for (TSignWriteMode mode : {smDigitizer, smMouse, smTouch}) {
        TSignaturePadModel pad;
        pad.SetWriteMode(mode);
        // Accept is pressed with nothing drawn, so only an optional pad may close with pcOk here.
        pad.SetRequired(false);
        const QPointF origin(221, 115);
        pad.SetWindowGeometry(QSize(1720, 940), origin);
        // The window point over the picture is its area centre plus the area's origin, since
        // pkPointer puts the press under the pointer in every mode.
        const QPointF onAccept = origin + QPointF(pad.AcceptRect().center());
        pad.PenDown(onAccept, TSignaturePadModel::kNominalPressure, pkPointer);
        EXPECT_EQ(pad.PenUp(onAccept, pkPointer).fClose, pcOk) << mode;
        EXPECT_FALSE(pad.Dirty()) << mode;

        TSignaturePadModel drawn;
        drawn.SetWriteMode(mode);
        drawn.SetWindowGeometry(QSize(1720, 940), origin);
        // Ink is drawn first so that Clear has something to remove; on an empty pad Clear may
        // cancel instead, as the table in PicturesButtonsAndKeys shows.
        drawn.PenDown(origin + QPointF(100, 100), TSignaturePadModel::kNominalPressure, pkPointer);
        drawn.PenMove(origin + QPointF(200, 120), TSignaturePadModel::kNominalPressure, pkPointer);
        drawn.PenUp(origin + QPointF(200, 120), pkPointer);
        ASSERT_TRUE(drawn.Dirty());
        const QPointF onClear = origin + QPointF(drawn.ClearRect().center());
        drawn.PenDown(onClear, TSignaturePadModel::kNominalPressure, pkPointer);
        // Removing ink asks for a full repaint rather than a small rect, and leaves the pad clean.
        EXPECT_TRUE(drawn.PenUp(onClear, pkPointer).fAll) << mode;
        EXPECT_FALSE(drawn.Dirty()) << "cleared: " << mode;
    }
}

TEST(SignaturePad, StrokeIntoTheButtonRowIsCutThere) {
    TPad pad;
    // The stroke runs straight down x 100 from y 300, crosses the row top at 369 and ends at 460
    // inside the row.
    pad.Stroke({{100, 300}, {100, 340}, {100, 380}, {100, 460}});
    EXPECT_TRUE(pad.Dirty());
    // On screen: ink up to the row, none in it.
    const QImage &ink = pad.InkImage();
    // The 9 by 9 box at (96,360) covers rows 360 to 368, just above the row top, around x 100.
    EXPECT_GT(DarkCount(ink, QRect(96, 360, 9, 9)), 0);
    EXPECT_EQ(DarkCount(ink, QRect(0, 369, 860, 101)), 0);
    // In the signature: the stroke reaches the bottom edge.
    const QImage out = pad.Signature();
    // The output has no button row, so ink cut at the row top ends on the output's last line, at
    // height minus 1.
    EXPECT_TRUE(BlackAt(out, {ToOutput(pad, {100, 0}).x(), out.height() - 1}));

    // A stroke wholly in the row leaves nothing and draws nothing.
    TPad row;
    // Every point lies at y 380 or below, inside the row, so the whole stroke is dropped.
    row.Stroke({{300, 380}, {400, 420}, {500, 400}});
    EXPECT_FALSE(row.Dirty());
    EXPECT_EQ(BlackCount(row.Signature()), 0);
}

TEST(SignaturePad, PicturesButtonsAndKeys) {
    enum TAction { aAcceptClick, aClearClick, aRightButton, aEscape, aEnter, aEraser, aStrokeEndingOnAccept };
    struct TCase {
        const char *name;
        bool required, wantCancel, drawn;
        TAction action;
        TPadClose close;
        bool dirtyAfter;
    };
    const TCase cases[] = {
        {"accept empty, required", true, true, false, aAcceptClick, pcNone, false},
        {"accept empty, optional", false, true, false, aAcceptClick, pcOk, false},
        {"accept drawn", true, true, true, aAcceptClick, pcOk, true},
        {"clear drawn", true, true, true, aClearClick, pcNone, false},
        {"clear empty cancels", true, true, false, aClearClick, pcCancel, false},
        {"no clear button: drawn", true, false, true, aClearClick, pcNone, true},
        {"no clear button: empty", true, false, false, aClearClick, pcNone, false},
        {"right button clears", true, false, true, aRightButton, pcNone, false},
        {"right button on empty cancels", true, false, false, aRightButton, pcCancel, false},
        {"esc clears", true, false, true, aEscape, pcNone, false},
        {"esc on empty cancels", true, true, false, aEscape, pcCancel, false},
        {"enter on empty accepts", true, true, false, aEnter, pcOk, false},
        {"eraser clears", true, true, true, aEraser, pcNone, false},
        {"eraser on empty never cancels", true, true, false, aEraser, pcNone, false},
        {"a stroke ending on Accept does not press it", true, true, true, aStrokeEndingOnAccept, pcNone, true},
    };
    // Each case starts from a fresh mouse pad; the drawn cases stroke in the open area first and
    // check that drawing alone never closes the pad.
    for (const TCase &c : cases) {
        TPad pad;
        pad.SetRequired(c.required);
        pad.SetWantCancelButton(c.wantCancel);
        if (c.drawn) {
            EXPECT_EQ(pad.Stroke({{200, 100}, {260, 140}, {330, 90}}).fClose, pcNone) << c.name;
        }
        // Taking the centres in QRectF gives exact halves: (784,419) for Accept and (76,419) for
        // Clear.
        const QPointF accept = QRectF(pad.AcceptRect()).center();
        const QPointF clear = QRectF(pad.ClearRect()).center();
        TPadChange change;
        switch (c.action) {
        case aAcceptClick:
            change = pad.Click(accept);
            break;
        case aClearClick:
            change = pad.Click(clear);
            break;
        case aRightButton:
            change = pad.RightButtonUp();
            break;
        case aEscape:
            change = pad.EscapeKey();
            break;
        case aEnter:
            change = pad.EnterKey();
            break;
        case aEraser:
            change = pad.EraserDown();
            break;
        case aStrokeEndingOnAccept:
            // Only the last point, where the pen lifts, lies on Accept, so a release that ends a
            // stroke must not count as a press.
            change = pad.Stroke({{600, 200}, {700, 300}, accept});
            break;
        }
        EXPECT_EQ(change.fClose, c.close) << c.name;
        EXPECT_EQ(pad.Dirty(), c.dirtyAfter) << c.name;
        // A case that began with ink and ended clean must have erased all of it: a full repaint,
        // no strokes kept and not one black pixel in the signature.
        if (c.drawn && !c.dirtyAfter) {
            EXPECT_TRUE(change.fAll && pad.Strokes().empty() && BlackCount(pad.Signature()) == 0) << c.name;
        }
    }
}

TEST(SignaturePad, MarkerNeverReachesTheSignature) {
    TPad pad;
    pad.SetRequired(false);
    pad.PenMove({400, 200}); // hovering shows the marker
    EXPECT_TRUE(pad.MarkerShown());
    EXPECT_EQ(pad.Marker(), QPointF(400, 200));
    // Enter closes with pcOk because the pad is optional, and the signature taken afterwards is
    // still blank although the marker was showing.
    EXPECT_EQ(pad.EnterKey().fClose, pcOk);
    EXPECT_EQ(BlackCount(pad.Signature()), 0);
}

TEST(SignaturePad, FastStrokeAtALowSamplingRateComesOutCurved) {
    // A circle of radius 100 given by 8 samples: straight segments would pass
    // 7.6 pixels inside it halfway between samples, more than half the pen.
    TPad pad;
    const QPointF centre(430, 180);
    const double radius = 100;
    std::vector<QPointF> points;
    // Nine points, the last equal to the first, step round the circle by pi/4, giving 8 segments.
    for (int i = 0; i <= 8; ++i) {
        const double a = i * std::numbers::pi / 4;
        points.push_back(centre + radius * QPointF(std::cos(a), std::sin(a)));
    }
    pad.Stroke(points);
    const QImage out = pad.Signature();
    // The end segments have one neighbour only; every segment between them bends.
    for (int i = 1; i < 7; ++i) {
        // Each inner segment is checked at its middle angle, one pixel inside the radius; a chord
        // there lies 100(1 - cos(pi/8)), about 7.6, inside, so only a bent path puts ink at radius
        // 99.
        const double a = (i + 0.5) * std::numbers::pi / 4;
        const QPointF onCircle = centre + (radius - 1) * QPointF(std::cos(a), std::sin(a));
        EXPECT_TRUE(BlackAt(out, ToOutput(pad, onCircle))) << "between samples " << i << " and " << i + 1;
    }
    // The screen shows the same curve.
    const QPointF mid =
        centre + radius * QPointF(std::cos(2.5 * std::numbers::pi / 4), std::sin(2.5 * std::numbers::pi / 4));
    // The point halfway between samples 2 and 3 on the circle must have ink on screen within a 3
    // by 3 box.
    EXPECT_GT(DarkCount(pad.InkImage(), QRect(mid.toPoint() - QPoint(1, 1), QSize(3, 3))), 0);
}

TEST(SignaturePad, EachMoveRepaintsOnlyWhatItTouches) {
    TPad pad;
    const QSizeF window = PadDesign::kClientSize;
    pad.PenDown({100, 100});
    double largest = 0;
    // 59 moves, 6 pixels apart in x, with y swinging up to 40 pixels; each must report a bounded
    // rect rather than a full repaint.
    for (int i = 1; i < 60; ++i) {
        const TPadChange change = pad.PenMove({100.0 + 6 * i, 100 + 40 * std::sin(i / 5.0)});
        EXPECT_FALSE(change.fAll);
        largest = std::max(largest, change.fRepaint.width() * change.fRepaint.height());
    }
    EXPECT_GT(largest, 0);
    // The largest rect stays under 1% of the client area, so a move repaints around its own
    // segment rather than the whole stroke.
    EXPECT_LT(largest / (window.width() * window.height()), 0.01);
}

TEST(SignaturePad, PenWidthAndPressure) {
    // Thickness of a vertical stroke measured across it in the signature.
    auto thickness = [](TSignaturePadModel &mPad, double mPressure) {
        // Draws a vertical line at x 400 from y 50 to 250 at one pressure, then counts black
        // pixels in a one-pixel band 200 wide at the output row for area y 150, which is the
        // stroke's width there.
        mPad.PenDown({400, 50}, mPressure);
        for (int y = 60; y <= 250; y += 10)
            mPad.PenMove({400, double(y)}, mPressure);
        mPad.PenUp({400, 250});
        const QImage out = mPad.Signature();
        const int row = ToOutput(mPad, {400, 150}).y();
        return BlackCount(out, QRect(300, row, 200, 1));
    };
    TPad plain;
    // Pressure 0.1 gives about 8 pixels here, the width the pressure cases are measured against.
    const int nominal = thickness(plain, 0.1);
    EXPECT_NEAR(nominal, 8, 1); // pressure is ignored unless switched on
    TPad wide;
    wide.SetInkWidth(16);
    EXPECT_NEAR(thickness(wide, 1.0), 16, 1);

    TPad light, firm;
    // With pressure width on, light pressure has to thin the line by more than 2 pixels and full
    // pressure thicken it by more than 2.
    light.SetPressureWidth(true);
    firm.SetPressureWidth(true);
    EXPECT_LT(thickness(light, 0.1), nominal - 2);
    EXPECT_GT(thickness(firm, 1.0), nominal + 2);
}

TEST(SignaturePad, SettingsKeysAndDefaults) {
    TScratchDir dir;
    TIniFile missing(dir.File("none.INI"));
    const TSignaturePadSettings defaults = TSignaturePadSettings::Read(missing);
    EXPECT_FALSE(defaults.fWriteMode) << "unset: the desk's default";
    EXPECT_FALSE(defaults.fPressureWidth);
    EXPECT_EQ(DefaultWriteMode(false), smMouse);
    EXPECT_EQ(DefaultWriteMode(true), smDigitizer);

    // The mode and the flag are given in upper case, and both must still be read.
    WriteBytes(dir.File("a.INI"), "[SignaturePad]\nWriteMode=SMTOUCH\nPressureWidth=TRUE\n");
    const TSignaturePadSettings read = TSignaturePadSettings::Read(TIniFile(dir.File("a.INI")));
    EXPECT_EQ(read.fWriteMode, smTouch);
    EXPECT_TRUE(read.fPressureWidth);

    WriteBytes(dir.File("b.INI"), "[SignaturePad]\nWriteMode=trackball\n");
    // An unknown mode name is read as unset, not as an error or as some other mode.
    EXPECT_FALSE(TSignaturePadSettings::Read(TIniFile(dir.File("b.INI"))).fWriteMode);

    TIniFile ini(dir.File("c.INI"));
    TSignaturePadSettings s;
    s.fWriteMode = smMouse;
    s.Write(ini);
    ASSERT_TRUE(ini.Save());
    // Write stores the mode under its enum name as spelt in the code.
    EXPECT_EQ(ini.ReadString("SignaturePad", "WriteMode", ""), "smMouse");
    EXPECT_EQ(TSignaturePadSettings::Read(TIniFile(dir.File("c.INI"))).fWriteMode, smMouse);
    // Writing after the mode is reset must leave the key absent or empty, since the file read back
    // gives no mode.
    s.fWriteMode.reset();
    s.Write(ini);
    ASSERT_TRUE(ini.Save());
    EXPECT_FALSE(TSignaturePadSettings::Read(TIniFile(dir.File("c.INI"))).fWriteMode);
}
