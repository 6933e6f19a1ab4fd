// The signature pad window driven with synthetic mouse, tablet and touch
// input (offscreen), checked through the signature it hands out.
#include "TestSupport.h"
#include "ui/DialogInteraction.h"
#include "ui/FormSignaturePad.h"
#include "workflow/window/MainSettings.h"

#include <QApplication>
#include <QDir>
#include <QKeyEvent>
#include <QLabel>
#include <QScreen>
#include <QTimer>
#include <QtTest/QTest>

#include <gtest/gtest.h>

#include <functional>

namespace {

using TPadScript = std::function<void(TformSignaturePad &)>;

// Shows the pad modally and plays `mScript` once it is up. A pad the script
// leaves open is cancelled, so a wrong path cannot hang the test.
struct TPadRun {
    // The value Execute or ShowModal returned once the pad's modal loop ended.
    bool accepted = false;
    // Set when the script returned with the pad still shown and the runner had to cancel it; cases
    // where an action should do nothing expect this to be true.
    bool leftOpen = false;
};

TPadRun RunPad(TformSignaturePad &mPad, const TPadScript &mScript, bool mExecute = false) {
    TPadRun run;
    // The timer is started before the modal call blocks, so its lambda runs about 20 ms later from
    // inside the pad's own event loop; giving `&mPad` as the context ties the callback to the
    // pad's lifetime.
    QTimer::singleShot(20, &mPad, [&] {
        // The script's input expects the pad to be the active window, so it is made active only
        // when it is not already.
        if (QApplication::activeWindow() != &mPad)
            QApplication::setActiveWindow(&mPad);
        mScript(mPad);
        // A pad still shown here was not closed by the script; rejecting it ends the modal loop so
        // the call below returns instead of waiting for input that never comes.
        if (mPad.isVisible()) {
            run.leftOpen = true;
            mPad.reject();
        }
    });
    // `mExecute` picks which of the pad's two entry points is run; both block until the pad
    // closes.
    run.accepted = mExecute ? mPad.Execute() : mPad.ShowModal();
    return run;
}

// A window position for an area point: a tablet's pen in digitizer mode maps
// the whole window onto the area; the mouse and a finger land where they point.
QPointF ToWindow(const TformSignaturePad &mPad, QPointF mArea, bool mTablet = false) {
    // In digitizer mode the area point is multiplied by the model's scales: with ScaleX equal to
    // the window width over 860, area x 430 lands at half the window's width.
    if (mTablet && mPad.WriteMode() == smDigitizer)
        return {mArea.x() * mPad.Model().ScaleX(), mArea.y() * mPad.Model().ScaleY()};
    // Otherwise the area point is shifted by the panel's position plus the picture's position
    // inside it. With the geometry asserted in the mouse test, that is (208,64)+(13,51) =
    // (221,115), so area (100,100) becomes window (321,215).
    return mArea + QPointF(mPad.panlSignature->pos() + mPad.imagSignature->pos());
}

void SendMouse(TformSignaturePad &mPad, QEvent::Type mType, QPointF mArea, Qt::MouseButton mButton,
               Qt::MouseButtons mButtons) {
    const QPointF at = ToWindow(mPad, mArea);
    // Events go to the pad itself, not to a child, and carry a global position mapped from the
    // same window point.
    QMouseEvent event(mType, at, mPad.mapToGlobal(at), mButton, mButtons, Qt::NoModifier);
    QApplication::sendEvent(&mPad, &event);
}

void MouseStroke(TformSignaturePad &mPad, const std::vector<QPointF> &mPoints) {
    // A press at the first point, a move to every point including the first, then a release at the
    // last; the held-button mask on the moves makes them drags.
    SendMouse(mPad, QEvent::MouseButtonPress, mPoints.front(), Qt::LeftButton, Qt::LeftButton);
    for (const QPointF &p : mPoints)
        SendMouse(mPad, QEvent::MouseMove, p, Qt::NoButton, Qt::LeftButton);
    SendMouse(mPad, QEvent::MouseButtonRelease, mPoints.back(), Qt::LeftButton, Qt::NoButton);
}

void Click(TformSignaturePad &mPad, QPointF mArea, Qt::MouseButton mButton = Qt::LeftButton) {
    // The press alone may close the pad (Accept, or a right click that cancels), so the release
    // goes only to a pad that is still shown.
    SendMouse(mPad, QEvent::MouseButtonPress, mArea, mButton, mButton);
    if (mPad.isVisible())
        SendMouse(mPad, QEvent::MouseButtonRelease, mArea, mButton, Qt::NoButton);
}

void Key(TformSignaturePad &mPad, int mKey) {
    // Delivered straight to the pad, so the key does not depend on which widget has keyboard
    // focus.
    QKeyEvent event(QEvent::KeyPress, mKey, Qt::NoModifier);
    QApplication::sendEvent(&mPad, &event);
}

// The model's rectangles are used as area coordinates: Click passes this centre through ToWindow
// like any other area point.
QPointF AcceptCentre(const TformSignaturePad &mPad) {
    return QRectF(mPad.Model().AcceptRect()).center();
}
QPointF ClearCentre(const TformSignaturePad &mPad) {
    return QRectF(mPad.Model().ClearRect()).center();
}

// Scales an area point by 870/860 across and 379/369 down, then rounds: area (300,200) gives
// (303.49, 205.42), which becomes (303,205).
QPoint ToOutput(QPointF mArea) {
    return QPointF(mArea.x() * 870 / 860, mArea.y() * 379 / 369).toPoint();
}

// Sums pixelIndex over the rectangle; on the Format_Mono signature each index is 0 or 1, so this
// counts the pixels of index 1, which the tests read as ink.
int BlackCount(const QImage &mImage, const QRect &mRect) {
    // Clipping to the image keeps boxes near an edge from reading outside it.
    const QRect r = mRect.intersected(mImage.rect());
    int n = 0;
    // Bounds are inclusive because QRect's right and bottom are the last pixels inside.
    for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x)
            n += mImage.pixelIndex(x, y);
    return n;
}

// Black pixels in a small box around an area point of the signature.
int InkNear(const QImage &mSignature, QPointF mArea, int mRadius = 2) {
    const QPoint at = ToOutput(mArea);
    // A box of side 2 × radius + 1 centred on the output point: 5 by 5 with the default radius.
    return BlackCount(mSignature, QRect(at - QPoint(mRadius, mRadius), QSize(2 * mRadius + 1, 2 * mRadius + 1)));
}

// Owned by the application, so they go before it does.
const QPointingDevice *Stylus(QPointingDevice::PointerType mType) {
    const auto caps = QInputDevice::Capability::Position | QInputDevice::Capability::Pressure;
    // Built on the first call and reused after that, so every tablet event in the run names the
    // same pen or eraser device.
    static auto *pen =
        new QPointingDevice("pen", 7001, QInputDevice::DeviceType::Stylus, QPointingDevice::PointerType::Pen, caps, 1,
                            3, QString(), QPointingDeviceUniqueId(), qApp);
    static auto *eraser =
        new QPointingDevice("eraser", 7002, QInputDevice::DeviceType::Stylus, QPointingDevice::PointerType::Eraser,
                            caps, 1, 3, QString(), QPointingDeviceUniqueId(), qApp);
    // Any pointer type other than Eraser gets the pen.
    return mType == QPointingDevice::PointerType::Eraser ? eraser : pen;
}

void SendTablet(TformSignaturePad &mPad, QEvent::Type mType, QPointF mArea, double mPressure,
                QPointingDevice::PointerType mKind = QPointingDevice::PointerType::Pen) {
    // Tablet positions take the digitizer mapping when the pad is in that mode; in the other modes
    // they land under the pointer, as mouse positions do.
    const QPointF at = ToWindow(mPad, mArea, true);
    // Moves carry no button of their own, and only a release clears the held mask.
    const Qt::MouseButton button = mType == QEvent::TabletMove ? Qt::NoButton : Qt::LeftButton;
    const Qt::MouseButtons buttons = mType == QEvent::TabletRelease ? Qt::NoButton : Qt::LeftButton;
    // Only the position and pressure vary; the other axes are left at zero.
    QTabletEvent event(mType, Stylus(mKind), at, mPad.mapToGlobal(at), mPressure, 0, 0, 0, 0, 0, Qt::NoModifier, button,
                       buttons);
    QApplication::sendEvent(&mPad, &event);
}

void TabletStroke(TformSignaturePad &mPad, const std::vector<QPointF> &mPoints, double mPressure) {
    SendTablet(mPad, QEvent::TabletPress, mPoints.front(), mPressure);
    for (const QPointF &p : mPoints)
        SendTablet(mPad, QEvent::TabletMove, p, mPressure);
    // The release is sent with zero pressure, which ends the stroke.
    SendTablet(mPad, QEvent::TabletRelease, mPoints.back(), 0);
}

} // namespace

TEST(SignaturePadWindow, MouseStrokeAcceptedByThePicture) {
    // The attributes are recorded before the pad exists; the pad is expected to turn them off
    // while it is shown and to restore them once it closes.
    const bool compressMouse = QCoreApplication::testAttribute(Qt::AA_CompressHighFrequencyEvents);
    const bool compressTablet = QCoreApplication::testAttribute(Qt::AA_CompressTabletEvents);
    TformSignaturePad pad;
    pad.SetWriteMode(smMouse);
    EXPECT_EQ(pad.windowTitle(), "Signature Pad");
    EXPECT_EQ(pad.Prompt(), "Please Sign Below");
    EXPECT_TRUE(pad.Required());
    EXPECT_TRUE(pad.WantCancelButton());
    EXPECT_EQ(pad.PenSize(), 5);
    QImage screenInk;
    const TPadRun run = RunPad(pad, [&](TformSignaturePad &p) {
        // Exact geometry is asserted because ToWindow's offset is built from these two positions.
        EXPECT_EQ(p.size(), QSize(1274, 767));
        EXPECT_EQ(p.panlSignature->geometry(), QRect(208, 64, 889, 545));
        EXPECT_EQ(p.imagSignature->geometry(), QRect(13, 51, 860, 470));
        EXPECT_TRUE(p.windowFlags() & Qt::WindowStaysOnTopHint);
        EXPECT_EQ(p.childAt(ToWindow(p, {300, 200}).toPoint()), nullptr); // every event reaches the window
        EXPECT_FALSE(QCoreApplication::testAttribute(Qt::AA_CompressHighFrequencyEvents));
        EXPECT_FALSE(QCoreApplication::testAttribute(Qt::AA_CompressTabletEvents));
        // A four-point drag in area coordinates, then a click on Accept.
        MouseStroke(p, {{100, 100}, {150, 130}, {200, 110}, {300, 200}});
        Click(p, AcceptCentre(p));
        if (p.isVisible())
            screenInk = p.imagSignature->grab().toImage();
    });
    EXPECT_TRUE(run.accepted);
    EXPECT_FALSE(run.leftOpen);
    const QImage out = pad.Signature();
    ASSERT_EQ(out.size(), QSize(870, 379));
    EXPECT_EQ(out.format(), QImage::Format_Mono);
    // There is ink at both ends of the stroke, while a box of radius 20 around (500,300), away
    // from the stroke, stays empty.
    EXPECT_GT(InkNear(out, {100, 100}), 0);
    EXPECT_GT(InkNear(out, {300, 200}), 0);
    EXPECT_EQ(InkNear(out, {500, 300}, 20), 0);
    // After the modal loop the attributes are back to their earlier values.
    EXPECT_EQ(QCoreApplication::testAttribute(Qt::AA_CompressHighFrequencyEvents), compressMouse);
    EXPECT_EQ(QCoreApplication::testAttribute(Qt::AA_CompressTabletEvents), compressTablet);
}

TEST(SignaturePadWindow, ClearAndCancelByPictureKeyAndRightButton) {
    enum TStep { sStroke, sAcceptPicture, sClearPicture, sRightClick, sEscape, sEnter };
    struct TCase {
        const char *name;
        bool required, wantCancel;
        std::vector<TStep> steps;
        bool accepted, leftOpen, inked;
    };
    // Each case lists its steps and the expected accepted, left-open and inked results. For
    // instance, the first clear click wipes the stroke and the second, on an empty pad, cancels,
    // so the pad is neither accepted nor left open.
    const TCase cases[] = {
        {"clear picture clears, then cancels",
         true,
         true,
         {sStroke, sClearPicture, sClearPicture},
         false,
         false,
         false},
        {"clear then sign again", true, true, {sStroke, sClearPicture, sStroke, sAcceptPicture}, true, false, true},
        {"right click clears, then cancels", true, true, {sStroke, sRightClick, sRightClick}, false, false, false},
        {"esc clears, then cancels", true, true, {sStroke, sEscape, sEscape}, false, false, false},
        {"no clear picture: its place does nothing", true, false, {sStroke, sClearPicture}, false, true, true},
        {"no clear picture: esc still clears", true, false, {sStroke, sEscape, sEscape}, false, false, false},
        {"no clear picture: right click still cancels", true, false, {sRightClick}, false, false, false},
        {"required: empty accept does nothing", true, true, {sAcceptPicture}, false, true, false},
        {"optional: empty accept", false, true, {sAcceptPicture}, true, false, false},
        {"enter accepts", true, true, {sStroke, sEnter}, true, false, true},
    };
    for (const TCase &c : cases) {
        TformSignaturePad pad;
        pad.SetWriteMode(smMouse);
        pad.SetRequired(c.required);
        pad.SetWantCancelButton(c.wantCancel);
        const TPadRun run = RunPad(pad, [&](TformSignaturePad &p) {
            for (TStep step : c.steps) {
                // Once a step has closed the pad, the remaining steps are skipped, so no events
                // reach a hidden pad.
                if (!p.isVisible())
                    break;
                switch (step) {
                case sStroke:
                    MouseStroke(p, {{400, 150}, {450, 170}, {520, 140}});
                    break;
                case sAcceptPicture:
                    Click(p, AcceptCentre(p));
                    break;
                case sClearPicture:
                    Click(p, ClearCentre(p));
                    break;
                case sRightClick:
                    Click(p, {300, 300}, Qt::RightButton);
                    break;
                case sEscape:
                    Key(p, Qt::Key_Escape);
                    break;
                case sEnter:
                    Key(p, Qt::Key_Return);
                    break;
                }
            }
        });
        EXPECT_EQ(run.accepted, c.accepted) << c.name;
        EXPECT_EQ(run.leftOpen, c.leftOpen) << c.name;
        // Ink is checked only for accepted runs; (450,170) is a point on the stroke.
        if (run.accepted) {
            EXPECT_EQ(InkNear(pad.Signature(), {450, 170}) > 0, c.inked) << c.name;
        }
    }
}

TEST(SignaturePadWindow, ClearPictureShownOnlyWhenWanted) {
    for (bool want : {true, false}) {
        TformSignaturePad pad;
        pad.SetWriteMode(smMouse);
        pad.SetWantCancelButton(want);
        QImage area;
        // The script only grabs the picture, and the runner then cancels the pad.
        RunPad(pad, [&](TformSignaturePad &p) { area = p.imagSignature->grab().toImage(); });
        ASSERT_FALSE(area.isNull());
        // The picture's colours, not the paper or the strip (the grab is in
        // device pixels: HiDPI screens give more of them).
        const double ratio = area.devicePixelRatio();
        auto at = [&](int mX, int mY) { return area.pixel(int(mX * ratio), int(mY * ratio)); };
        int coloured = 0;
        const QRect clear = pad.Model().ClearRect();
        // Every second pixel inside ClearRect is sampled, and a pixel counts as coloured when its
        // red differs from its blue, so black, white and grey pixels never count.
        for (int y = clear.top(); y < clear.bottom(); y += 2)
            for (int x = clear.left(); x < clear.right(); x += 2)
                coloured += qRed(at(x, y)) != qBlue(at(x, y));
        EXPECT_EQ(coloured > 0, want) << want;
        // The black strip runs from the Clear picture (or the left edge) to Accept.
        const QRect strip = pad.Model().StripRect();
        // One pixel in from each end of the strip, at mid-height, must be black.
        EXPECT_EQ(at(strip.left() + 1, strip.center().y()), qRgb(0, 0, 0));
        EXPECT_EQ(at(strip.right() - 1, strip.center().y()), qRgb(0, 0, 0));
    }
}

// A desk without a tablet starts in mouse mode. In digitizer mode a pen
// tablet maps the whole window onto the area, while the mouse still draws
// under the pointer and presses Accept where it is drawn.
TEST(SignaturePadWindow, DigitizerMapsTheTabletOntoTheAreaAndTheMouseWhereItPoints) {
    // The default mode follows pen presence; with no tablet listed offscreen it is mouse mode.
    EXPECT_EQ(TformSignaturePad().WriteMode(), DefaultWriteMode(PenDevicePresent()));
    EXPECT_FALSE(PenDevicePresent()) << "offscreen lists no tablet";
    EXPECT_EQ(TformSignaturePad().WriteMode(), smMouse);

    TformSignaturePad pad;
    pad.SetWriteMode(smDigitizer);
    QSize windowSize;
    const TPadRun run = RunPad(pad, [&](TformSignaturePad &p) {
        windowSize = p.size();
        EXPECT_EQ(windowSize, p.screen()->geometry().size());
        EXPECT_TRUE(p.windowFlags() & Qt::FramelessWindowHint);
        EXPECT_EQ(p.cursor().shape(), Qt::BlankCursor);
        // The scales stretch the 860 by 470 area over the whole window.
        EXPECT_DOUBLE_EQ(p.Model().ScaleX(), double(windowSize.width()) / 860);
        EXPECT_DOUBLE_EQ(p.Model().ScaleY(), double(windowSize.height()) / 470);
        // Window positions, not area positions: the middle of the window's
        // upper half is the middle of the area's upper half.
        const QPointF a(windowSize.width() / 2.0, windowSize.height() / 4.0);
        const QPointF b(windowSize.width() * 0.75, windowSize.height() / 4.0);
        // Area positions from the scales: a = (W/2, H/4) divided by (W/860, H/470) gives (430,
        // 117.5), and b gives (645, 117.5), the points checked below.
        QTabletEvent down(QEvent::TabletPress, Stylus(QPointingDevice::PointerType::Pen), a, p.mapToGlobal(a), 0.5, 0,
                          0, 0, 0, 0, Qt::NoModifier, Qt::LeftButton, Qt::LeftButton);
        QApplication::sendEvent(&p, &down);
        QTabletEvent move(QEvent::TabletMove, Stylus(QPointingDevice::PointerType::Pen), b, p.mapToGlobal(b), 0.5, 0, 0,
                          0, 0, 0, Qt::NoModifier, Qt::NoButton, Qt::LeftButton);
        QApplication::sendEvent(&p, &move);
        QTabletEvent up(QEvent::TabletRelease, Stylus(QPointingDevice::PointerType::Pen), b, p.mapToGlobal(b), 0, 0, 0,
                        0, 0, 0, Qt::NoModifier, Qt::LeftButton, Qt::NoButton);
        QApplication::sendEvent(&p, &up);
        // The mouse: ink under the pointer, and Accept where it is drawn.
        MouseStroke(p, {{100, 300}, {200, 300}});
        Click(p, AcceptCentre(p));
    });
    ASSERT_TRUE(run.accepted);
    EXPECT_FALSE(run.leftOpen);
    EXPECT_GT(InkNear(pad.Signature(), {430, 117.5}), 0);
    EXPECT_GT(InkNear(pad.Signature(), {645, 117.5}), 0);
    EXPECT_GT(InkNear(pad.Signature(), {150, 300}), 0) << "the mouse draws where it points";
}

TEST(SignaturePadWindow, TabletPressureAndEraser) {
    // Thickness across a vertical stroke drawn with the given pressure.
    auto thickness = [](bool mPressureWidth, double mPressure) {
        TformSignaturePad pad;
        pad.SetWriteMode(smMouse);
        pad.SetPressureWidth(mPressureWidth);
        const TPadRun run = RunPad(pad, [&](TformSignaturePad &p) {
            std::vector<QPointF> points;
            // Eleven points at x 400.25, from y 50 to 250 in steps of 20.
            for (int y = 50; y <= 250; y += 20)
                points.push_back({400.25, double(y)});
            TabletStroke(p, points, mPressure);
            Click(p, AcceptCentre(p));
        });
        EXPECT_TRUE(run.accepted);
        // Counts a row 200 pixels wide across the stroke at the output row for area y 150: 150 ×
        // 379/369 = 154.07, rounded to 154.
        return BlackCount(pad.Signature(), QRect(300, ToOutput({0, 150}).y(), 200, 1));
    };
    const int nominal = thickness(false, 0.9);
    EXPECT_NEAR(nominal, 8, 1);
    // Without pressure width the pressure does not change the thickness; with it, light pressure
    // draws more than two pixels thinner and full pressure more than two pixels thicker.
    EXPECT_EQ(thickness(false, 0.1), nominal);
    EXPECT_LT(thickness(true, 0.1), nominal - 2);
    EXPECT_GT(thickness(true, 1.0), nominal + 2);

    // The eraser end clears a drawing, and on an empty pad leaves it open.
    TformSignaturePad pad;
    pad.SetWriteMode(smMouse);
    const TPadRun run = RunPad(pad, [&](TformSignaturePad &p) {
        TabletStroke(p, {{100, 100}, {200, 150}}, 0.5);
        EXPECT_TRUE(p.Model().Dirty());
        // A press and release with the eraser end clears the ink; a second one on the clean pad
        // leaves it shown, so the runner cancels it.
        SendTablet(p, QEvent::TabletPress, {150, 120}, 0.5, QPointingDevice::PointerType::Eraser);
        SendTablet(p, QEvent::TabletRelease, {150, 120}, 0, QPointingDevice::PointerType::Eraser);
        EXPECT_FALSE(p.Model().Dirty());
        SendTablet(p, QEvent::TabletPress, {150, 120}, 0.5, QPointingDevice::PointerType::Eraser);
        SendTablet(p, QEvent::TabletRelease, {150, 120}, 0, QPointingDevice::PointerType::Eraser);
        EXPECT_TRUE(p.isVisible());
    });
    EXPECT_TRUE(run.leftOpen);
}

TEST(SignaturePadWindow, OneFingerDrawsASecondDoesNot) {
    QPointingDevice *screen = QTest::createTouchDevice();
    TformSignaturePad pad;
    pad.SetWriteMode(smTouch);
    const TPadRun run = RunPad(pad, [&](TformSignaturePad &p) {
        auto at = [&](QPointF mArea) { return ToWindow(p, mArea).toPoint(); };
        QTest::touchEvent(&p, screen).press(0, at({100, 100}), &p);
        QTest::touchEvent(&p, screen).move(0, at({200, 120}), &p);
        // A second finger lands far off and moves while the first draws on.
        QTest::touchEvent(&p, screen).stationary(0).press(1, at({600, 300}), &p);
        QTest::touchEvent(&p, screen).move(0, at({300, 100}), &p).move(1, at({700, 250}), &p);
        QTest::touchEvent(&p, screen).release(0, at({300, 100}), &p).move(1, at({750, 200}), &p);
        QTest::touchEvent(&p, screen).release(1, at({750, 200}), &p);
        // A tap on Accept.
        QTest::touchEvent(&p, screen).press(2, at(AcceptCentre(p)), &p);
        QTest::touchEvent(&p, screen).release(2, at(AcceptCentre(p)), &p);
    });
    ASSERT_TRUE(run.accepted);
    const QImage out = pad.Signature();
    EXPECT_GT(InkNear(out, {150, 110}), 0);
    EXPECT_GT(InkNear(out, {300, 100}), 0);
    // Boxes of radius 30 around the midpoints of finger 1's two moves must be empty.
    EXPECT_EQ(InkNear(out, {650, 275}, 30), 0);
    EXPECT_EQ(InkNear(out, {725, 225}, 30), 0);
}

TEST(SignaturePadWindow, ExecuteDrawsWithPenSize) {
    TformSignaturePad pad;
    pad.SetWriteMode(smMouse);
    pad.SetPenSize(3);
    pad.SetPrompt("Sign for the lease");
    // Passing true runs the pad through Execute instead of ShowModal.
    const TPadRun run = RunPad(
        pad,
        [&](TformSignaturePad &p) {
            EXPECT_EQ(p.lablPrompt->text(), "Sign for the lease");
            MouseStroke(p, {{400.25, 50}, {400.25, 150}, {400.25, 250}});
            Click(p, AcceptCentre(p));
        },
        true);
    ASSERT_TRUE(run.accepted);
    // The counted row is expected to be about as wide as the pen size of 3.
    EXPECT_NEAR(BlackCount(pad.Signature(), QRect(300, ToOutput({0, 150}).y(), 200, 1)), 3, 1);
}

TEST(SignaturePadWindow, SigningRunUsesTheRequestAndTheWriteModeSetting) {
    TScratchDir config;
    // The config folder is redirected to the scratch folder so the settings file below is the one
    // the signing run reads.
    const QByteArray saved = qgetenv("XDG_CONFIG_HOME");
    qputenv("XDG_CONFIG_HOME", config.Path().toUtf8());
    ASSERT_TRUE(QDir().mkpath(InkvaleConfigFolder()));
    WriteBytes(InkvaleSettingsFileName(), "[SignaturePad]\nWriteMode=smMouse\n");
    QWidget owner;
    TDialogInteraction ui(&owner);
    TSignatureRequest request;
    request.fPrompt = "Tenant";
    request.fRequired = true;
    request.fWantCancelButton = false;
    request.fPenSize = 12;
    bool seen = false;
    // No context object is given because the pad is created inside CaptureSignature; it is found
    // as the active modal widget. An ASSERT failing here only leaves the lambda.
    QTimer::singleShot(50, [&] {
        auto *pad = qobject_cast<TformSignaturePad *>(QApplication::activeModalWidget());
        ASSERT_NE(pad, nullptr);
        seen = true;
        EXPECT_EQ(pad->WriteMode(), smMouse);
        EXPECT_EQ(pad->Prompt(), "Tenant");
        EXPECT_FALSE(pad->WantCancelButton());
        MouseStroke(*pad, {{400.25, 50}, {400.25, 150}, {400.25, 250}});
        Click(*pad, AcceptCentre(*pad));
        // If the script's clicks left the pad open, it is cancelled so CaptureSignature returns.
        if (pad->isVisible())
            pad->reject();
    });
    QImage signature;
    const bool accepted = ui.CaptureSignature(request, signature);
    // The environment is restored before the ASSERTs below, so a failing check still leaves the
    // config folder as it was found.
    qputenv("XDG_CONFIG_HOME", saved);
    EXPECT_TRUE(seen);
    ASSERT_TRUE(accepted);
    EXPECT_EQ(signature.size(), QSize(870, 379));
    // The pen size of 12 comes from the request, so the counted row is about 12 pixels wide.
    EXPECT_NEAR(BlackCount(signature, QRect(300, ToOutput({0, 150}).y(), 200, 1)), 12, 1);
}
