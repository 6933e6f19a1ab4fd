// Ink latency of the signature pad: 10,000 pointer moves delivered to the pad
// (smooth anti-aliased ink, marker, button row) against the same moves to the
// widget a user would write, which draws straight lines on an image. Prints
// the time per move of both and their ratio, our 99th percentile, and the
// pixels repainted per move against the whole window.

#include "ui/FormSignaturePad.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QTimer>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <numeric>
#include <vector>

namespace {

constexpr int kMoves = 10000;
constexpr int kWarmUp = 500;
constexpr int kMovesPerStroke = 100;

/// The plain scribble widget: a line from the last point on each move.
class TLineWidget : public QWidget {
public:
    TLineWidget() : fImage(PadDesign::kClientSize, QImage::Format_ARGB32_Premultiplied) { fImage.fill(Qt::white); }

protected:
    void mousePressEvent(QMouseEvent *mEvent) override { fLast = mEvent->position(); }
    void mouseMoveEvent(QMouseEvent *mEvent) override {
        if (!(mEvent->buttons() & Qt::LeftButton))
            return;
        QPainter p(&fImage);
        p.setRenderHint(QPainter::Antialiasing, true);
        p.setPen(QPen(Qt::black, PadDesign::kAreaPenWidth, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.drawLine(fLast, mEvent->position());
        const int pad = PadDesign::kAreaPenWidth;
        update(QRectF(fLast, mEvent->position()).normalized().toAlignedRect().adjusted(-pad, -pad, pad, pad));
        fLast = mEvent->position();
    }
    void paintEvent(QPaintEvent *mEvent) override {
        QPainter p(this);
        p.drawImage(mEvent->rect(), fImage, mEvent->rect());
    }

private:
    QImage fImage;
    QPointF fLast;
};

/// Counts the pixels painted in one window's widgets.
class TPaintCounter : public QObject {
public:
    explicit TPaintCounter(QWidget *mWindow) : fWindow(mWindow) {}
    long long fPixels = 0;

protected:
    bool eventFilter(QObject *mObject, QEvent *mEvent) override {
        auto *w = qobject_cast<QWidget *>(mObject);
        if (mEvent->type() == QEvent::Paint && w && w->window() == fWindow)
            for (const QRect &r : static_cast<QPaintEvent *>(mEvent)->region())
                fPixels += qint64(r.width()) * r.height();
        return false;
    }

private:
    QWidget *fWindow;
};

// A hand-like path over the signing area, in area pixels: loops running to
// the right, about 4 pixels apart, pen lifted every stroke.
QPointF PathPoint(int mIndex) {
    const double t = mIndex * 0.09;
    const double x = 40 + std::fmod(mIndex * 4.0, 760.0) + 18 * std::cos(t * 2.3);
    const double y = 180 + 110 * std::sin(t) * std::cos(t * 0.37);
    return {x, y};
}

void Send(QWidget *mTarget, QEvent::Type mType, QPointF mAt, Qt::MouseButton mButton, Qt::MouseButtons mButtons) {
    QMouseEvent e(mType, mAt, mTarget->mapToGlobal(mAt), mButton, mButtons, Qt::NoModifier);
    QApplication::sendEvent(mTarget, &e);
}

// Delivers `mCount` moves from `mFirst` and lets each one paint; the time of
// each move in milliseconds.
std::vector<double> Drive(QWidget *mTarget, QPointF mAreaOrigin, int mFirst, int mCount) {
    std::vector<double> times;
    times.reserve(size_t(mCount));
    QElapsedTimer timer;
    for (int i = mFirst; i < mFirst + mCount; ++i) {
        const QPointF at = mAreaOrigin + PathPoint(i);
        if (i % kMovesPerStroke == 0) {
            Send(mTarget, QEvent::MouseButtonRelease, mAreaOrigin + PathPoint(i - 1), Qt::LeftButton, Qt::NoButton);
            Send(mTarget, QEvent::MouseButtonPress, at, Qt::LeftButton, Qt::LeftButton);
        }
        timer.start();
        Send(mTarget, QEvent::MouseMove, at, Qt::NoButton, Qt::LeftButton);
        QCoreApplication::processEvents();
        times.push_back(timer.nsecsElapsed() / 1e6);
    }
    Send(mTarget, QEvent::MouseButtonRelease, mAreaOrigin + PathPoint(mFirst + mCount - 1), Qt::LeftButton,
         Qt::NoButton);
    return times;
}

double Mean(const std::vector<double> &mTimes) {
    return std::accumulate(mTimes.begin(), mTimes.end(), 0.0) / double(mTimes.size());
}

double Percentile(std::vector<double> mTimes, double mShare) {
    std::sort(mTimes.begin(), mTimes.end());
    return mTimes[std::min(mTimes.size() - 1, size_t(mShare * double(mTimes.size())))];
}

} // namespace

int main(int argc, char **argv) {
    QApplication app(argc, argv);

    TLineWidget plain;
    plain.resize(PadDesign::kClientSize);
    plain.show();
    QCoreApplication::processEvents();

    TformSignaturePad pad;
    pad.SetWriteMode(smMouse);
    TPaintCounter counter(&pad);
    std::vector<double> ours, theirs;
    long long pixels = 0;
    QTimer::singleShot(100, &pad, [&] {
        const QPointF origin(pad.panlSignature->pos() + pad.imagSignature->pos());
        Drive(&pad, origin, 0, kWarmUp);
        Drive(&plain, origin, 0, kWarmUp);
        app.installEventFilter(&counter);
        // Taken in turns, so both see the same machine load.
        for (int part = 0; part < 10; ++part) {
            const int first = kWarmUp + part * kMoves / 10;
            const long long before = counter.fPixels;
            auto a = Drive(&pad, origin, first, kMoves / 10);
            pixels += counter.fPixels - before;
            auto b = Drive(&plain, origin, first, kMoves / 10);
            ours.insert(ours.end(), a.begin(), a.end());
            theirs.insert(theirs.end(), b.begin(), b.end());
        }
        app.removeEventFilter(&counter);
        pad.reject();
    });
    pad.ShowModal();

    const double a = Mean(ours), b = Mean(theirs);
    const double p99 = Percentile(ours, 0.99);
    const double window = double(pad.width()) * pad.height();
    const double share = double(pixels) / kMoves / window;
    printf("ink latency, %d pointer moves: pad %.3f ms per move, straight-line widget %.3f ms, ratio %.2f "
           "(target <= 1.3: %s); pad 99th percentile %.2f ms (target <= 16: %s)\n",
           kMoves, a, b, a / b, a / b <= 1.3 ? "meets" : "MISSES", p99, p99 <= 16 ? "meets" : "MISSES");
    printf("pixels repainted per move: %.0f of %.0f in the window, %.2f %% (target <= 5 %%: %s)\n",
           double(pixels) / kMoves, window, share * 100, share <= 0.05 ? "meets" : "MISSES");
    return 0;
}
