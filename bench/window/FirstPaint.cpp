/*
 * Installs an application-wide event filter that sees every paint event; the first paint of a
 * widget inside the given window, or of any widget when the window is null, queues an exit with
 * code 0.
 */
#include "FirstPaint.h"

#include <QApplication>
#include <QEvent>
#include <QTimer>
#include <QWidget>

namespace {

class TFirstPaintWatch : public QObject {
public:
    explicit TFirstPaintWatch(QWidget *mWindow) : fWindow(mWindow) {}

protected:
    bool eventFilter(QObject *mWatched, QEvent *mEvent) override {
        // fDone keeps later paints, already queued before the exit runs, from queuing more exits;
        // returning false lets every paint go through.
        if (!fDone && mEvent->type() == QEvent::Paint) {
            auto *w = qobject_cast<QWidget *>(mWatched);
            if (w && (!fWindow || w->window() == fWindow)) {
                fDone = true;
                // After this paint reaches the screen.
                QTimer::singleShot(0, qApp, [] { QApplication::exit(0); });
            }
        }
        return false;
    }

private:
    QWidget *fWindow;
    bool fDone = false;
};

} // namespace

void QuitAfterFirstPaint(QWidget *mWindow) {
    qApp->installEventFilter(new TFirstPaintWatch(mWindow));
}
