// A failure thrown by whatever an event runs is shown and the event loop
// goes on: the guard of the application object the tests run under.

#include "util/InkvaleError.h"
#include "workflow/interaction/FailureGuard.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QEvent>
#include <QEventLoop>
#include <QTimer>

#include <functional>
#include <stdexcept>

namespace {

// An object whose every posted event runs `fOnEvent`.
class TThrowingObject : public QObject {
public:
    // Runs for each QEvent::User the object receives; while it is empty, such events go to
    // QObject::event like any other.
    std::function<void()> fOnEvent;

protected:
    bool event(QEvent *mEvent) override {
        // Returning true marks the event handled, so the base class never sees a User event that
        // fOnEvent ran.
        if (mEvent->type() == QEvent::User && fOnEvent) {
            fOnEvent();
            return true;
        }
        return QObject::event(mEvent);
    }
};

} // namespace

TEST(FailureGuard, NoFailureLeavesTheEventLoopFromATimerASignalOrAnEvent) {
    QStringList shown;
    // SetFailureReporter hands back the reporter it replaces; the test restores it at the end so
    // later tests see the original.
    const TFailureReporter before = SetFailureReporter([&](const QString &mText) { shown << mText; });
    const struct {
        const char *fEntry;
        std::function<void(std::function<void()>)> fPost;
    } entries[] = {
        {"timer", [](std::function<void()> mThrow) { QTimer::singleShot(0, qApp, std::move(mThrow)); }},
        {"queued call",
         [](std::function<void()> mThrow) {
             QMetaObject::invokeMethod(qApp, std::move(mThrow), Qt::QueuedConnection);
         }},
        {"posted event",
         [](std::function<void()> mThrow) {
             auto *target = new TThrowingObject;
             target->fOnEvent = [target, mThrow] {
                 // deleteLater is queued before mThrow, so the target is still freed even though
                 // the throw skips the rest of this lambda.
                 target->deleteLater();
                 mThrow();
             };
             QCoreApplication::postEvent(target, new QEvent(QEvent::User));
         }},
    };
    for (const auto &e : entries) {
        shown.clear();
        // Each route gets two failures: the EInkvale, which reaches the reporter as its message
        // and path joined by a newline, and a plain std::runtime_error, which reaches it as its
        // what() text.
        e.fPost([] { throw EInkvale(QStringLiteral("This is not a valid file!"), QStringLiteral("ToSign/a.stif")); });
        e.fPost([] { throw std::runtime_error("disk gone"); });
        // The loop goes on after both: a later event still runs.
        bool later = false;
        QEventLoop loop;
        // This timer is posted after both failures, so later is set only if the loop kept
        // dispatching once they were reported.
        QTimer::singleShot(1, &loop, [&] {
            later = true;
            loop.quit();
        });
        // A five-second bound ends the loop if it stalls, leaving later false so the check below
        // fails instead of hanging.
        QTimer::singleShot(5000, &loop, &QEventLoop::quit);
        loop.exec();
        EXPECT_TRUE(later) << e.fEntry;
        EXPECT_EQ(shown, QStringList({"This is not a valid file!\nToSign/a.stif", "disk gone"})) << e.fEntry;
    }
    SetFailureReporter(before);
}

TEST(FailureGuard, AReporterThatFailsFallsBackToStderr) {
    const TFailureReporter before = SetFailureReporter([](const QString &) { throw std::runtime_error("no dialog"); });
    // Here the reporter itself throws; DeliverGuarded still returns false for the failed call
    // without letting either exception out, and passes through a working call's true.
    EXPECT_FALSE(DeliverGuarded([]() -> bool { throw EInkvale(QStringLiteral("Cannot Load PDF")); }));
    EXPECT_TRUE(DeliverGuarded([] { return true; }));
    SetFailureReporter(before);
}
