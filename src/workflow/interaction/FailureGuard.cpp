/*
 * Keeps one process-wide failure reporter in a function-local static, which SetFailureReporter
 * swaps, and runs each event delivery through DeliverGuarded. A std::exception escaping the
 * delivery becomes a report and a false result instead of leaving the event loop. Report passes
 * the text to the reporter if one is set, and otherwise to stderr. If the reporter itself throws,
 * stderr gets both that failure and the original text.
 */
#include "workflow/interaction/FailureGuard.h"

#include "util/InkvaleError.h"

#include <cstdio>
#include <exception>
#include <utility>

namespace {

TFailureReporter &Reporter() {
    static TFailureReporter reporter;
    return reporter;
}

void Report(const QString &mText) {
    // The reporter may itself show a dialog that fails; that failure is the
    // last one told, on stderr.
    if (const TFailureReporter reporter = Reporter()) {
        try {
            reporter(mText);
            return;
        } catch (const std::exception &e) {
            fprintf(stderr, "%s\n", qPrintable(FailureText(e)));
        }
    }
    fprintf(stderr, "%s\n", qPrintable(mText));
}

} // namespace

TFailureReporter SetFailureReporter(TFailureReporter mReporter) {
    // std::exchange installs the new reporter and returns the old one in a single step.
    return std::exchange(Reporter(), std::move(mReporter));
}

QString FailureText(const std::exception &mError) {
    if (const auto *error = dynamic_cast<const EInkvale *>(&mError))
        return error->FullText();
    return QString::fromLocal8Bit(mError.what());
}

bool DeliverGuarded(const std::function<bool()> &mDeliver) {
    try {
        return mDeliver();
    } catch (const std::bad_alloc &) {
        Report(QStringLiteral("Out of memory: the last action could not be finished."));
    } catch (const std::exception &e) {
        Report(FailureText(e));
    }
    return false;
}
