// Desks sharing a to-sign folder, measured:
//  1. claim-to-open against open: unpacking a package (what opening reads
//     from the folder) as it is, against claiming it by rename, unpacking the
//     claim and giving it back; 30 rounds each, the median; the ratio should
//     stay at or below 1.1 (the rest of an open, reading the pages, is the
//     same for both and only brings the ratio nearer 1);
//  2. the monitor on a polled folder of 2,000 packages: the time until its
//     list shows them all (should be under 1 s), and the processor time its
//     polls take over 20 s, as a share of one core (should be under 2 %).
//
//   desk_bench [WORK_FOLDER]

#include "package/FileCombineExtract.h"
#include "ui/FormDocumentsToSign.h"
#include "workflow/road/Claims.h"
#include "workflow/road/PackageFiles.h"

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

#include <sys/resource.h>

namespace {

constexpr int kOpenRounds = 30;
constexpr int kPackages = 2000;
constexpr int kPollSeconds = 2;
constexpr int kIdleSeconds = 20;
constexpr qint64 kMemberBytes = 2 * 1024 * 1024; // about a scanned page or two

double Median(std::vector<double> mValues) {
    std::sort(mValues.begin(), mValues.end());
    return mValues[mValues.size() / 2];
}

double CpuSeconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

void Wait(int mMs) {
    QEventLoop loop;
    QTimer::singleShot(mMs, &loop, &QEventLoop::quit);
    loop.exec();
}

} // namespace

int main(int argc, char **argv) {
    QApplication app(argc, argv);
    QTemporaryDir scratch(argc > 1 ? QString::fromLocal8Bit(argv[1]) + QStringLiteral("/desk-XXXXXX")
                                   : QDir::tempPath() + QStringLiteral("/desk-XXXXXX"));
    const QString root = scratch.path() + u'/';
    TDeskSettings desk;
    desk.fName = QStringLiteral("Bench");
    desk.fPollSeconds = kPollSeconds;
    SetCurrentDesk(desk);

    // 1. claim-to-open against open.
    QFile member(root + QStringLiteral("page.tif"));
    member.open(QIODevice::WriteOnly);
    member.write(QByteArray(kMemberBytes, 'p'));
    member.close();
    QDir().mkpath(root + QStringLiteral("ToSign"));
    const QString package = root + QStringLiteral("ToSign/Lease.stif");
    CombineFiles(package, {member.fileName()});
    std::vector<double> open, claimed;
    for (int round = 0; round < kOpenRounds; ++round) {
        QString temp = CreatePackageTempFolder();
        QElapsedTimer t;
        t.start();
        ExtractFiles(package, temp);
        open.push_back(double(t.nsecsElapsed()) / 1e6);
        ClearTempFolder(temp);

        temp = CreatePackageTempFolder();
        t.restart();
        const QString claim = ClaimPackage(package);
        ExtractFiles(claim, temp);
        GiveBackClaim(claim);
        claimed.push_back(double(t.nsecsElapsed()) / 1e6);
        ClearTempFolder(temp);
    }
    const double openMs = Median(open), claimedMs = Median(claimed);
    std::printf("open %.2f ms, claim-to-open %.2f ms, ratio %.3f (at most 1.1)\n", openMs, claimedMs,
                claimedMs / openMs);

    // 2. the monitor on a polled folder of 2,000 packages.
    qputenv("INKVALE_POLL_FOLDERS", "1");
    const QString folder = root + QStringLiteral("Polled/");
    QDir().mkpath(folder);
    for (int n = 0; n < kPackages; ++n) {
        QFile f(folder + QStringLiteral("P%1.stif").arg(n));
        f.open(QIODevice::WriteOnly);
        f.write(QByteArray(kDefaultPackageMagic) + QByteArray(4, '\0')); // a whole, empty package
    }
    QElapsedTimer shown;
    shown.start();
    TformDocumentstoSign form;
    form.SetFolder(folder);
    form.show();
    while (form.Count() < kPackages && shown.elapsed() < 10000)
        QApplication::processEvents();
    const double listedMs = double(shown.nsecsElapsed()) / 1e6;
    Wait(500);
    const double cpuBefore = CpuSeconds();
    QElapsedTimer idle;
    idle.start();
    Wait(kIdleSeconds * 1000);
    const double share = (CpuSeconds() - cpuBefore) / (double(idle.elapsed()) / 1000.0);
    std::printf("monitor: %d packages listed in %.0f ms (under 1000), polled every %d s: %.2f %% of one core "
                "(under 2 %%)\n",
                form.Count(), listedMs, kPollSeconds, share * 100.0);
    return 0;
}
