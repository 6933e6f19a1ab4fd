// Latency of the to-sign monitor: a package written beside the watched
// folder is renamed into it, and the time until the monitor's list shows
// its name is taken, 20 times (after warm-ups). Prints the median against
// the 100 ms a folder notifier checking every 100 ms would give, and their
// ratio.
//
//   monitor_latency_bench [WORK_FOLDER]

#include "ui/FormDocumentsToSign.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

constexpr int kRounds = 20;
constexpr int kWarmUp = 3;
constexpr double kCheckPeriodMs = 100;
constexpr int kGiveUpMs = 5000;
// How often the list is looked at while waiting; far below what is measured.
constexpr int kLookIntervalMs = 1;

bool Listed(const TformDocumentstoSign &mForm, const QString &mName) {
    return mForm.fModel.RowOf(mName) >= 0;
}

// Waits until the list shows (or no longer shows) `mName`; the milliseconds
// waited, or -1 after giving up.
double WaitForList(const TformDocumentstoSign &mForm, const QString &mName, bool mShown, const QElapsedTimer &mSince) {
    QEventLoop loop;
    QTimer look;
    look.setInterval(kLookIntervalMs);
    double at = -1;
    QObject::connect(&look, &QTimer::timeout, &loop, [&] {
        if (Listed(mForm, mName) == mShown) {
            at = double(mSince.nsecsElapsed()) / 1e6;
            loop.quit();
        } else if (mSince.elapsed() > kGiveUpMs) {
            loop.quit();
        }
    });
    look.start();
    loop.exec();
    return at;
}

} // namespace

int main(int argc, char **argv) {
    QApplication app(argc, argv);
    QTemporaryDir scratch(argc > 1 ? QString::fromLocal8Bit(argv[1]) + QStringLiteral("/monitor-XXXXXX")
                                   : QDir::tempPath() + QStringLiteral("/monitor-XXXXXX"));
    const QString watched = scratch.filePath(QStringLiteral("ToSign"));
    const QString staging = scratch.filePath(QStringLiteral("staging"));
    QDir().mkpath(watched);
    QDir().mkpath(staging);

    TformDocumentstoSign form;
    form.SetFolder(watched);
    form.show();
    QCoreApplication::processEvents();

    std::vector<double> times;
    for (int i = 0; i < kWarmUp + kRounds; ++i) {
        const QString name = QStringLiteral("Lease %1.stif").arg(i);
        const QString from = staging + u'/' + name, to = watched + u'/' + name;
        QFile file(from);
        if (!file.open(QIODevice::WriteOnly) || file.write(QByteArray(64 * 1024, 'K')) < 0)
            return 1;
        file.close();
        QElapsedTimer since;
        since.start();
        if (!QFile::rename(from, to))
            return 1;
        const double ms = WaitForList(form, name, true, since);
        if (ms < 0) {
            fprintf(stderr, "the list never showed %s\n", qPrintable(name));
            return 1;
        }
        if (i >= kWarmUp)
            times.push_back(ms);
        // Away again, so every round starts from the same list.
        QFile::remove(to);
        since.restart();
        WaitForList(form, name, false, since);
    }
    std::sort(times.begin(), times.end());
    const double median = (times[kRounds / 2 - 1] + times[kRounds / 2]) / 2;
    printf("%.2f %.2f %.3f\n", median, kCheckPeriodMs, median / kCheckPeriodMs);
    return 0;
}
