// Several desks on one to-sign folder: claiming a package by rename, giving
// it back, taking over a claim, the monitor's view of claims and of packages
// still arriving, and the map's history merged by desks saving at once.

#include "ScriptedUi.h"
#include "TestSupport.h"
#include "package/FileCombineExtract.h"
#include "util/FileUtils.h"
#include "util/InkvaleError.h"
#include "util/StringUtils.h"
#include "wizard/WizObject.h"
#include "workflow/road/Claims.h"
#include "workflow/road/PackageFiles.h"
#include "workflow/road/SharedMapFiles.h"
#include "workflow/road/ToSignFolder.h"
#include "workflow/road/ToSignList.h"

#include <QDir>
#include <QFile>
#include <QSet>

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <fcntl.h>
#include <numeric>
#include <random>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// The desk settings for the life of the object.
class TDeskScope {
public:
    explicit TDeskScope(const QString &mName, int mTakeOverMinutes = 30) : fOld(CurrentDesk()) {
        TDeskSettings desk;
        desk.fName = mName;
        desk.fTakeOverMinutes = mTakeOverMinutes;
        desk.fPollSeconds = 1;
        SetCurrentDesk(desk);
    }
    ~TDeskScope() { SetCurrentDesk(fOld); }

private:
    TDeskSettings fOld;
};

QStringList Files(const QString &mFolder) {
    return QDir(mFolder).entryList(QDir::Files, QDir::Name);
}

} // namespace

TEST(Claims, AClaimIsOneRenameThatOthersFindTakenAndThatIsGivenBack) {
    TScratchDir dir;
    const TDeskScope desk("Counter 1");
    PutPackageStandIns(dir.Path(), {"Lease.stif"});
    const QString package = dir.File("Lease.stif");

    const QString claim = ClaimPackage(package);
    EXPECT_FALSE(QFileInfo::exists(package));
    EXPECT_TRUE(QFileInfo::exists(claim));
    EXPECT_FALSE(claim.endsWith(".stif")) << "the monitor must not offer a claim as a package";
    EXPECT_TRUE(ListDocumentsToSign(dir.Path()).isEmpty());
    const std::optional<TClaim> parsed = ParseClaim(claim);
    ASSERT_TRUE(parsed);
    EXPECT_EQ(parsed->fPackage, "Lease.stif");
    EXPECT_EQ(parsed->fDesk, "Counter 1");
    EXPECT_EQ(parsed->fPid, getpid());
    EXPECT_TRUE(parsed->IsMine());
    EXPECT_LE(std::abs(parsed->fSince.secsTo(QDateTime::currentDateTime())), 5);

    // A second claim of the same package names the holder.
    EXPECT_EQ(MessageOf([&] { ClaimPackage(package); }), "This document is being signed at Counter 1.");
    EXPECT_THROW(ClaimPackage(package), EClaimTaken);
    // One that left the folder altogether is not found.
    EXPECT_EQ(MessageOf([&] { ClaimPackage(dir.File("Other.stif")); }), "Sorry, cannot find file.");
    // A rename that fails for another reason says so and claims nothing.
    WriteBytes(dir.File("plain"), "x");
    const QString failed = MessageOf([&] { ClaimPackage(dir.File("plain/Lease.stif")); });
    EXPECT_TRUE(failed.contains("cannot be claimed")) << failed.toStdString();

    // Given back under its own name; a package put under that name meanwhile
    // keeps it, and the claim comes back numbered: nothing is lost.
    EXPECT_EQ(GiveBackClaim(claim), package);
    EXPECT_EQ(Files(dir.Path()), QStringList({"Lease.stif", "plain"}));
    const QString again = ClaimPackage(package);
    PutPackageStandIns(dir.Path(), {"Lease.stif"});
    EXPECT_EQ(GiveBackClaim(again), dir.File("Lease_0.stif"));
    EXPECT_EQ(Files(dir.Path()), QStringList({"Lease.stif", "Lease_0.stif", "plain"}));
}

TEST(Claims, NamesOfDesksAndPackagesReadBack) {
    struct TCase {
        const char *fDesk;
        const char *fPackage;
        const char *fDeskRead; // as the claim names it
    };
    const TCase cases[] = {
        {"front-desk.example.org", "Lease 7 Miller.stif", "front-desk.example.org"},
        {"Counter~2/left", "A~B~1~2.STIF", "Counter_2_left"}, // separators in the package's name too
        {"   ", "x.stif", nullptr},                           // empty: the host name
    };
    TScratchDir dir;
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.fPackage);
        const TDeskScope desk(c.fDesk);
        PutPackageStandIns(dir.Path(), {c.fPackage});
        const QString claim = ClaimPackage(dir.File(c.fPackage));
        const std::optional<TClaim> parsed = ParseClaim(claim);
        ASSERT_TRUE(parsed);
        EXPECT_EQ(parsed->fPackage, c.fPackage);
        EXPECT_EQ(parsed->fDesk, c.fDeskRead ? QString(c.fDeskRead) : CurrentDeskName());
        EXPECT_FALSE(parsed->fDesk.isEmpty());
        EXPECT_EQ(PackageNameOf(ExtractFileName(claim)), c.fPackage);
        EXPECT_EQ(GiveBackClaim(claim), dir.File(c.fPackage));
    }
    EXPECT_FALSE(ParseClaim(dir.File("Lease.stif")));
    EXPECT_FALSE(ParseClaim(dir.File("Lease.stif~desk~x~1.inkclaim"))) << "no process id";
    EXPECT_FALSE(ParseClaim(dir.File("notes.txt~desk~1~1.inkclaim"))) << "no package";
}

// A desk switched off keeps its claims; after the take-over age another desk
// takes one over (logged in the folder), and a script releases one; nothing
// is ever deleted.
TEST(Claims, OldClaimsAreTakenOverOrReleasedAndLogged) {
    TScratchDir dir;
    PutPackageStandIns(dir.Path(), {"A.stif", "B.stif"});
    const QString foreign = dir.File("A.stif~Counter 9~1~1000.inkclaim"); // claimed long ago
    ASSERT_TRUE(QFile::rename(dir.File("A.stif"), foreign));
    const TDeskScope desk("Counter 1", 30);
    const QList<TClaim> claims = ListClaims(dir.Path());
    ASSERT_EQ(claims.size(), 1);
    EXPECT_EQ(claims[0].fDesk, "Counter 9");
    EXPECT_TRUE(CanTakeOver(claims[0], QDateTime::currentDateTime()));
    const QString fresh = ClaimPackage(dir.File("B.stif"));
    const std::optional<TClaim> mine = ParseClaim(fresh);
    EXPECT_FALSE(CanTakeOver(*mine, QDateTime::currentDateTime().addSecs(3600))) << "never our own";

    const QString taken = TakeOverClaim(claims[0]);
    EXPECT_TRUE(ParseClaim(taken)->IsMine());
    EXPECT_FALSE(QFileInfo::exists(foreign));
    // Taken by someone else first: said so.
    EXPECT_THROW(TakeOverClaim(claims[0]), EClaimTaken);

    // Release by the package's name, whoever holds it.
    EXPECT_EQ(ReleaseClaim(dir.File("A.stif")), dir.File("A.stif"));
    EXPECT_EQ(ReleaseClaim(dir.File("A.stif")), QString()) << "nothing claimed any more";
    const QString log = QString::fromUtf8(ReadBytes(dir.File(kClaimLogName)));
    EXPECT_TRUE(log.contains("took over \"A.stif\" from Counter 9")) << log.toStdString();
    EXPECT_TRUE(log.contains("released \"A.stif\"")) << log.toStdString();
    EXPECT_EQ(Files(dir.Path()), QStringList({"A.stif", ExtractFileName(fresh), kClaimLogName}));
}

// A finished package goes to backup from its claim under its own name.
TEST(Claims, AClaimGoesToBackupUnderThePackagesName) {
    TScratchDir dir;
    const TDeskScope desk("Counter 1");
    QDir().mkpath(dir.File("backup"));
    PutPackageStandIns(dir.Path(), {"Lease.stif"});
    const QString claim = ClaimPackage(dir.File("Lease.stif"));
    TScriptedUi ui;
    EXPECT_EQ(BackupFile(claim, ui, FileIdentityOf(claim)), dir.File("backup/Lease.stif"));
    EXPECT_TRUE(ui.fWarnings.isEmpty());
    EXPECT_TRUE(ListClaims(dir.Path()).isEmpty());
}

namespace {

constexpr int kRacePackages = 50;

// One racer: tries every package in an order of its own; what it claims it
// "signs" (a line in the shared log) and moves to backup, as a desk does.
// With `mHold` it only claims, and after that many claims waits to be killed.
[[noreturn]] void Race(const QString &mFolder, unsigned mSeed, int mHold) {
    std::vector<int> order(kRacePackages);
    std::iota(order.begin(), order.end(), 0);
    std::shuffle(order.begin(), order.end(), std::mt19937(mSeed));
    const QByteArray log = NativeFileName(mFolder + "/../signed.log");
    const int fd = ::open(log.constData(), O_WRONLY | O_APPEND | O_CREAT, 0644);
    TScriptedUi ui;
    int claimed = 0;
    for (int n : order) {
        const QString package = QStringLiteral("%1/P%2.stif").arg(mFolder).arg(n);
        QString claim;
        try {
            claim = ClaimPackage(package);
        } catch (const EInkvale &) {
            continue; // another racer has it, or signed it already
        }
        if (mHold > 0) {
            if (++claimed == mHold)
                for (;;)
                    pause(); // killed -9 while holding its claims
            continue;
        }
        const QByteArray line = QStringLiteral("P%1 %2\n").arg(n).arg(getpid()).toUtf8();
        if (::write(fd, line.constData(), size_t(line.size())) != line.size())
            _exit(3);
        if (BackupFile(claim, ui, FileIdentityOf(claim)).isEmpty())
            _exit(4);
    }
    _exit(0);
}

// Every package signed exactly once, in backup, none left or claimed.
void ExpectEachSignedOnce(const QString &mRoot, const QString &mFolder) {
    QMap<QString, int> signings;
    for (const QByteArray &line : ReadBytes(mRoot + "/signed.log").split('\n'))
        if (!line.isEmpty())
            ++signings[QString::fromUtf8(line.split(' ')[0])];
    ASSERT_EQ(signings.size(), kRacePackages);
    for (auto it = signings.cbegin(); it != signings.cend(); ++it)
        EXPECT_EQ(it.value(), 1) << it.key().toStdString() << " signed more than once";
    EXPECT_EQ(Files(mFolder + "/backup").size(), kRacePackages);
    EXPECT_TRUE(ListDocumentsToSign(mFolder).isEmpty());
    EXPECT_TRUE(ListClaims(mFolder).isEmpty());
}

} // namespace

// A To-Sign folder of the race's stand-in packages, with its backup folder.
QString RaceFolder(const TScratchDir &mDir) {
    const QString folder = mDir.File("ToSign");
    QDir().mkpath(folder + "/backup");
    QStringList names;
    for (int n = 0; n < kRacePackages; ++n)
        names << QStringLiteral("P%1.stif").arg(n);
    PutPackageStandIns(folder, names);
    return folder;
}

// Two and then eight processes race for the same 50 packages, 20 times
// each; then one is killed -9 holding claims, and its claims are taken over.
TEST(Claims, RacingProcessesSignEveryPackageExactlyOnce) {
    const TDeskScope desk("Racer");
    for (const int racers : {2, 8}) {
        for (int round = 0; round < 20; ++round) {
            SCOPED_TRACE(QStringLiteral("%1 racers, round %2").arg(racers).arg(round).toStdString());
            TScratchDir dir;
            const QString folder = RaceFolder(dir);
            std::vector<pid_t> children;
            for (int r = 0; r < racers; ++r) {
                const pid_t pid = fork();
                ASSERT_GE(pid, 0);
                if (pid == 0)
                    Race(folder, unsigned(round * 100 + r), -1);
                children.push_back(pid);
            }
            for (pid_t pid : children) {
                int status = 0;
                ASSERT_EQ(waitpid(pid, &status, 0), pid);
                EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
            }
            ExpectEachSignedOnce(dir.Path(), folder);
            if (HasFailure())
                return;
        }
    }

    // One racer is killed -9 holding five claims while seven others race.
    TScratchDir dir;
    const QString folder = RaceFolder(dir);
    const pid_t victim = fork();
    ASSERT_GE(victim, 0);
    if (victim == 0)
        Race(folder, 7, 5);
    ASSERT_TRUE(WaitUntil([&] { return ListClaims(folder).size() == 5; }, 10000));
    std::vector<pid_t> children;
    for (int r = 0; r < 7; ++r) {
        const pid_t pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0)
            Race(folder, unsigned(1000 + r), -1);
        children.push_back(pid);
    }
    for (pid_t pid : children) {
        int status = 0;
        ASSERT_EQ(waitpid(pid, &status, 0), pid);
    }
    ::kill(victim, SIGKILL);
    waitpid(victim, nullptr, 0);
    // None lost: the dead racer's claims are still there, listed as claims.
    const QList<TClaim> held = ListClaims(folder);
    ASSERT_EQ(held.size(), 5);
    EXPECT_EQ(Files(folder + "/backup").size() + held.size(), size_t(kRacePackages));
    // Taken over (the take-over age is reached at once here) and signed.
    const TDeskScope later("Racer", 0);
    TScriptedUi ui;
    QFile log(dir.File("signed.log"));
    ASSERT_TRUE(log.open(QIODevice::Append));
    for (const TClaim &claim : held) {
        ASSERT_TRUE(CanTakeOver(claim, QDateTime::currentDateTime()));
        const QString mine = TakeOverClaim(claim);
        log.write(claim.fPackage.chopped(5).toUtf8() + " taken-over\n");
        log.flush();
        EXPECT_FALSE(BackupFile(mine, ui, FileIdentityOf(mine)).isEmpty());
    }
    log.close();
    ExpectEachSignedOnce(dir.Path(), folder);
    EXPECT_EQ(QString::fromUtf8(ReadBytes(folder + "/" + kClaimLogName)).count("took over"), 5);
}

// Two processes save entries of one map's history 500 times each at once:
// every entry of both is in the file afterwards.
TEST(SharedMapFiles, HistoriesSavedAtOnceByTwoDesksKeepEveryEntry) {
    TScratchDir dir;
    const QString history = dir.File("Lease.hst");
    constexpr int kSaves = 500;
    const auto save = [&](const QString &mDesk) {
        TNameValueList mine;
        TNameValueList baseline;
        for (int n = 0; n < kSaves; ++n) {
            // As data entry does: the list as this desk holds it, with one
            // new entry in front, merged with what the file holds now.
            QStringList entries = mine.Value("Tenant").split(kWizLineBreakMarker, Qt::SkipEmptyParts);
            entries.prepend(QStringLiteral("%1 %2").arg(mDesk).arg(n));
            mine.SetValue("Tenant", entries.join(kWizLineBreakMarker));
            mine = MergeHistoryFile(history, mine, baseline);
            baseline = mine;
        }
    };
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        try {
            save("B");
        } catch (...) {
            _exit(1);
        }
        _exit(0);
    }
    save("A");
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);

    TNameValueList file;
    file.LoadFromFile(history, TNameValueList::TMarker::Kept);
    const QStringList entries = file.Value("Tenant").split(kWizLineBreakMarker);
    const QSet<QString> unique(entries.begin(), entries.end());
    EXPECT_EQ(entries.size(), 2 * kSaves);
    EXPECT_EQ(unique.size(), 2 * kSaves);
    for (int n = 0; n < kSaves; ++n) {
        EXPECT_TRUE(unique.contains(QStringLiteral("A %1").arg(n)));
        EXPECT_TRUE(unique.contains(QStringLiteral("B %1").arg(n)));
    }
    EXPECT_TRUE(QFileInfo::exists(history + ".lock")) << "the lock file stays";
}

// What one desk removed from a field's entries stays removed; what another
// desk added meanwhile comes in; with no baseline every entry is kept.
TEST(SharedMapFiles, MergeKeepsOtherDesksEntriesAndThisDesksRemovals) {
    TScratchDir dir;
    const QString history = dir.File("Lease.hst");
    const auto list = [](std::initializer_list<std::pair<const char *, const char *>> mLines) {
        TNameValueList l;
        for (const auto &[name, value] : mLines)
            l.SetValue(name, QString(value).replace("|", kWizLineBreakMarker));
        return l;
    };
    list({{"Tenant", "Ann|Bob"}, {"City", "Rome"}, {"Unit", "4"}}).SaveToFile(history);
    const TNameValueList baseline = list({{"Tenant", "Ann|Bob"}, {"City", "Rome"}, {"Unit", "4"}});
    // Meanwhile another desk added Cid and Oslo.
    list({{"Tenant", "Cid|Ann|Bob"}, {"City", "Oslo|Rome"}, {"Unit", "4"}}).SaveToFile(history);
    // This desk removed Bob, added Dan, and cleared Unit.
    const TNameValueList merged = MergeHistoryFile(history, list({{"Tenant", "Dan|Ann"}, {"City", "Rome"}}), baseline);
    EXPECT_EQ(merged.Value("Tenant"), QString("Dan|Ann|Cid").replace("|", kWizLineBreakMarker));
    EXPECT_EQ(merged.Value("City"), QString("Rome|Oslo").replace("|", kWizLineBreakMarker));
    EXPECT_EQ(merged.Value("Unit"), QString());
    TNameValueList file;
    file.LoadFromFile(history, TNameValueList::TMarker::Kept);
    EXPECT_EQ(file.Lines(), merged.Lines());
    // No baseline (a once-at-the-end update): a union.
    const TNameValueList added = MergeHistoryFile(history, list({{"Tenant", "Eve"}}));
    EXPECT_EQ(added.Value("Tenant"), QString("Eve|Dan|Ann|Cid").replace("|", kWizLineBreakMarker));
}

// The monitor on a folder forced to poll: a package arriving shows within
// two polls, one half copied waits greyed until whole, a claimed one is
// listed greyed with its desk.
TEST(ToSignFolder, APolledFolderShowsArrivingHalfCopiedAndClaimedPackages) {
    const TEnvScope poll("INKVALE_POLL_FOLDERS", "1");
    const TDeskScope desk("Counter 1");
    TScratchDir dir;
    WriteBytes(dir.File("member.txt"), QByteArray(20000, 'x'));
    ASSERT_TRUE(CombineFiles(dir.File("whole.stif"), {dir.File("member.txt")}));
    const QByteArray whole = ReadBytes(dir.File("whole.stif"));
    const QString folder = dir.File("ToSign");
    QDir().mkpath(folder);

    TToSignFolderMonitor monitor;
    monitor.SetFolder(folder);
    EXPECT_TRUE(monitor.Polled());
    EXPECT_FALSE(monitor.Watching());
    const auto entry = [&](const QString &mName) -> std::optional<TToSignEntry> {
        for (const TToSignEntry &e : monitor.Stamped())
            if (e.fName == mName && e.fClaimFile.isEmpty())
                return e;
        return std::nullopt;
    };

    WriteBytes(folder + "/A.stif", whole);
    ASSERT_TRUE(WaitUntil([&] { return entry("A.stif") && !entry("A.stif")->fArriving; }, 2 * 1000 + 500))
        << "within two polls";

    WriteBytes(folder + "/B.stif", whole.left(whole.size() / 2));
    ASSERT_TRUE(WaitUntil([&] { return entry("B.stif").has_value(); }, 2500));
    EXPECT_TRUE(entry("B.stif")->fArriving) << "half copied";
    WaitUntil([] { return false; }, 1500); // more than a poll
    ASSERT_TRUE(entry("B.stif"));
    EXPECT_TRUE(entry("B.stif")->fArriving) << "still half: it waits";
    TToSignListModel model;
    model.SetEntries(monitor.Stamped());
    const int b = model.RowOf("B.stif");
    EXPECT_EQ(model.flags(model.index(b, 0)), Qt::NoItemFlags) << "cannot be opened";
    EXPECT_TRUE(model.data(model.index(b, 0)).toString().contains("arriving"));
    WriteBytes(folder + "/B.stif", whole);
    ASSERT_TRUE(WaitUntil([&] { return entry("B.stif") && !entry("B.stif")->fArriving; }, 4000));

    const QString claim = ClaimPackage(folder + "/A.stif");
    ASSERT_TRUE(WaitUntil([&] { return !entry("A.stif").has_value(); }, 2500));
    model.SetEntries(monitor.Stamped());
    const int a = model.RowOf(ExtractFileName(claim));
    ASSERT_GE(a, 0);
    EXPECT_EQ(model.data(model.index(a, 0)).toString(), "A.stif (being signed at Counter 1)");
    EXPECT_TRUE(model.data(model.index(a, 0), Qt::ForegroundRole).isValid()) << "greyed";
    EXPECT_EQ(model.data(model.index(a, TToSignListModel::tcPrepared)).toString(),
              ParseClaim(claim)->fSince.toString("yyyy-MM-dd HH:mm"));
    GiveBackClaim(claim);
}
