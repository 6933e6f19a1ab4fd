#pragma once

#include <QObject>
#include <QString>

#include <functional>

class QEvent;

/// No failure leaves the event loop. Whatever a timer, a signal, a dialog's
/// callback, a drop or the to-sign monitor runs is reached from an event;
/// the program's application object (`TGuardedApplication`) delivers every
/// event through `DeliverGuarded`, which catches what the handler threw and
/// tells it the way a failed command is told: in the window's common message
/// dialog once a window has set the reporter, on stderr before.

/// Shows `mText`, the text of a failure that reached the event loop.
using TFailureReporter = std::function<void(const QString &mText)>;

/// Sets the reporter of failures that reached the event loop; an empty one
/// writes to stderr. Returns the reporter it replaced, so a window that
/// closes can put it back.
TFailureReporter SetFailureReporter(TFailureReporter mReporter);

/// The text a failure is shown with: `EInkvale`'s message with its
/// details, else what the exception says.
QString FailureText(const std::exception &mError);

/// Runs `mDeliver`; a failure it throws is told through the reporter and
/// gives false.
bool DeliverGuarded(const std::function<bool()> &mDeliver);

/// An application object (QCoreApplication, QGuiApplication, QApplication)
/// whose event delivery is guarded.
template <class TBase> class TGuardedApplication : public TBase {
public:
    using TBase::TBase;

    bool notify(QObject *mReceiver, QEvent *mEvent) override {
        return DeliverGuarded([&] { return TBase::notify(mReceiver, mEvent); });
    }
};
