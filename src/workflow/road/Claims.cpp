/*
 * Keeps a package for one desk by renaming it to a claim file whose name carries the package name,
 * the desk name, the process id and the claim time in seconds. ParseClaim reads such names back,
 * ListClaims and ClaimsOf find them in a folder, and ClaimPackage, TakeOverClaim, GiveBackClaim
 * and ReleaseClaim move a file between package and claim names with rename, so whoever renames
 * first holds it. Takeovers and releases append a line to the folder's claim log. The desk used
 * for names and takeover limits is the process-wide one set by SetCurrentDesk.
 */
#include "workflow/road/Claims.h"

#include "util/FileUtils.h"
#include "util/InkvaleError.h"
#include "util/StringUtils.h"
#include "workflow/road/PackageFiles.h"

#include <QSysInfo>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Splits the parts of a claim name; CurrentDeskName turns it into '_' in desk names, so only the
// package part can hold it.
constexpr QChar kClaimSeparator = u'~';
// Limit on the UTF-8 bytes of a desk name.
constexpr int kMaxDeskNameBytes = 64;

// Shared by the whole process; SetCurrentDesk replaces it and every claim afterwards uses the new
// desk.
TDeskSettings &Desk() {
    static TDeskSettings desk;
    return desk;
}

QString SystemReason(int mError) {
    return QString::fromLocal8Bit(strerror(mError));
}

// One line at the end of the folder's claim log; a folder that takes no log
// loses the line, never the claim.
void LogClaimChange(const QString &mFolder, const QString &mText) {
    const QString line = QDateTime::currentDateTime().toString(Qt::ISODate) + u' ' + mText + u'\n';
    const QByteArray bytes = line.toUtf8();
    // O_APPEND puts each line at the end, and O_NOFOLLOW refuses a symbolic link at the log's
    // name; when opening fails the line is dropped quietly.
    const int fd = ::open(NativeFileName(IncludeTrailingPathDelimiter(mFolder) + kClaimLogName).constData(),
                          O_WRONLY | O_CREAT | O_APPEND | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd < 0)
        return;
    [[maybe_unused]] const ssize_t written = ::write(fd, bytes.constData(), size_t(bytes.size()));
    ::close(fd);
}

QString Describe(const TClaim &mClaim) {
    return QStringLiteral("%1 (process %2, claimed %3)")
        .arg(mClaim.fDesk, QString::number(mClaim.fPid), mClaim.fSince.toString(Qt::ISODate));
}

// For example "a.pkg" claimed by desk "front", process 412, at second 100 becomes
// "a.pkg~front~412~100" followed by kClaimExt, in the package's folder.
QString NewClaimPath(const QString &mPackageFile) {
    return ExtractFilePath(mPackageFile) + ExtractFileName(mPackageFile) + kClaimSeparator + CurrentDeskName() +
           kClaimSeparator + QString::number(getpid()) + kClaimSeparator +
           QString::number(QDateTime::currentSecsSinceEpoch()) + kClaimExt;
}

// Renames the package or claim `mFrom` to the new claim `mTo`. Throws the
// person's message when that fails for another reason than the source
// being gone (which the caller tells apart); false when it is gone.
bool RenameToClaim(const QString &mFrom, const QString &mTo) {
    const QByteArray to = NativeFileName(mTo);
    // Compares only the bytes of the file name, the full path minus its folder, so an overlong
    // name gets this message before the system refuses it.
    if (to.size() - NativeFileName(ExtractFilePath(mTo)).size() > cMaxFileNameBytes)
        throw EInkvale(QStringLiteral("\"%1\" cannot be claimed: its name is too long to add this desk's name.")
                           .arg(ReadableFileName(ExtractFileName(mFrom))));
    if (::rename(NativeFileName(mFrom).constData(), to.constData()) == 0)
        return true;
    const int error = errno;
    // The source is gone; the caller decides whether it was claimed or removed.
    if (error == ENOENT)
        return false;
    throw EInkvale(
        QStringLiteral("\"%1\" cannot be claimed for signing, so it is not opened.").arg(ReadableFileName(mFrom)),
        SystemReason(error));
}

} // namespace

void SetCurrentDesk(const TDeskSettings &mDesk) {
    Desk() = mDesk;
}

const TDeskSettings &CurrentDesk() {
    return Desk();
}

QString CurrentDeskName() {
    QString name = Trim(Desk().fName);
    if (name.isEmpty())
        name = QSysInfo::machineHostName();
    for (QChar &c : name)
        if (c == u'/' || c == kClaimSeparator || c.category() == QChar::Other_Control)
            c = u'_';
    // Chops one character at a time until the UTF-8 form fits; a name left empty becomes "desk".
    while (name.toUtf8().size() > kMaxDeskNameBytes)
        name.chop(1);
    return name.isEmpty() ? QStringLiteral("desk") : name;
}

QString TClaim::PackagePath() const {
    return ExtractFilePath(fFile) + fPackage;
}

bool TClaim::IsMine() const {
    // The same desk name in another process is not mine.
    return fPid == getpid() && fDesk == CurrentDeskName();
}

std::optional<TClaim> ParseClaim(const QString &mFile) {
    const QString name = ExtractFileName(mFile);
    if (!name.endsWith(kClaimExt))
        return std::nullopt;
    const QString stem = name.left(name.size() - kClaimExt.size());
    // Searches from the right, so "a~b.pkg~front~412~100" yields package "a~b.pkg", desk "front",
    // pid 412 and second 100.
    const qsizetype timeAt = stem.lastIndexOf(kClaimSeparator);
    const qsizetype pidAt = timeAt > 0 ? stem.lastIndexOf(kClaimSeparator, timeAt - 1) : -1;
    const qsizetype deskAt = pidAt > 0 ? stem.lastIndexOf(kClaimSeparator, pidAt - 1) : -1;
    // Too few separators, or an empty package part, is no claim.
    if (deskAt <= 0)
        return std::nullopt;
    bool pidOk = false, timeOk = false;
    TClaim claim;
    claim.fFile = mFile;
    claim.fPackage = stem.left(deskAt);
    claim.fDesk = stem.mid(deskAt + 1, pidAt - deskAt - 1);
    claim.fPid = stem.mid(pidAt + 1, timeAt - pidAt - 1).toLongLong(&pidOk);
    claim.fSince = QDateTime::fromSecsSinceEpoch(stem.mid(timeAt + 1).toLongLong(&timeOk));
    // The pid and time must be numbers and the package part must end with kPackageExt (ignoring
    // case).
    if (!pidOk || !timeOk || !claim.fPackage.endsWith(kPackageExt, Qt::CaseInsensitive))
        return std::nullopt;
    return claim;
}

QString PackageNameOf(const QString &mName) {
    const std::optional<TClaim> claim = ParseClaim(mName);
    return claim ? claim->fPackage : mName;
}

QList<TClaim> ListClaims(const QString &mFolder) {
    QList<TClaim> claims;
    const QString folder = IncludeTrailingPathDelimiter(mFolder);
    DIR *dir = opendir(NativeFileName(folder).constData());
    if (!dir)
        return claims;
    while (dirent *entry = readdir(dir)) {
        std::optional<TClaim> claim = ParseClaim(folder + FileNameFromNative(entry->d_name));
        struct stat st {};
        // "." and ".." never parse; fstatat follows links, and only regular files count, each with
        // its size.
        if (!claim || fstatat(dirfd(dir), entry->d_name, &st, 0) != 0 || !S_ISREG(st.st_mode))
            continue;
        claim->fSize = st.st_size;
        claims << *claim;
    }
    closedir(dir);
    return claims;
}

QList<TClaim> ClaimsOf(const QString &mPackageFile) {
    QList<TClaim> claims = ListClaims(ExtractFilePath(mPackageFile));
    const QString name = ExtractFileName(mPackageFile);
    claims.removeIf([&](const TClaim &c) { return c.fPackage != name; });
    // Oldest first, so holders.first() is the earliest claim still on disk.
    std::stable_sort(claims.begin(), claims.end(),
                     [](const TClaim &a, const TClaim &b) { return a.fSince < b.fSince; });
    return claims;
}

QString ClaimPackage(const QString &mPackageFile) {
    const QString claim = NewClaimPath(mPackageFile);
    // The rename is the claim: of desks racing for one package only one finds the source still
    // there.
    if (RenameToClaim(mPackageFile, claim))
        return claim;
    // Gone: another desk claimed it a moment ago, or it left the folder.
    const QList<TClaim> holders = ClaimsOf(mPackageFile);
    if (holders.isEmpty())
        throw EInkvale(QStringLiteral("Sorry, cannot find file."));
    throw EClaimTaken(QStringLiteral("This document is being signed at %1.").arg(holders.first().fDesk));
}

QString GiveBackClaim(const QString &mClaimFile, QString *mReason) {
    const std::optional<TClaim> claim = ParseClaim(mClaimFile);
    if (!claim)
        return {};
    const QByteArray from = NativeFileName(mClaimFile);
    // A package of the same name put in meanwhile keeps its name.
    for (int n = -1; n < 1000; ++n) {
        const QString target =
            n < 0 ? claim->PackagePath() : UniqueFileName(claim->PackagePath(), QStringLiteral("_"), n);
        if (RenameNoReplace(from, NativeFileName(target)))
            return target;
        if (errno != EEXIST)
            break;
    }
    // After every name is taken, errno still holds EEXIST.
    if (mReason)
        *mReason = SystemReason(errno);
    return {};
}

bool CanTakeOver(const TClaim &mClaim, const QDateTime &mNow) {
    // Only another process's claim qualifies, and only once it is fTakeOverMinutes old: with 30,
    // after 1800 seconds.
    return !mClaim.IsMine() && mClaim.fSince.secsTo(mNow) >= qint64(CurrentDesk().fTakeOverMinutes) * 60;
}

QString TakeOverClaim(const TClaim &mClaim) {
    const QString claim = NewClaimPath(mClaim.PackagePath());
    // Renames the other desk's claim file itself; if it has vanished, someone else took it over or
    // gave it back first.
    if (!RenameToClaim(mClaim.fFile, claim))
        throw EClaimTaken(
            QStringLiteral("\"%1\" is no longer claimed by %2: another desk took it over or gave it back.")
                .arg(ReadableFileName(mClaim.fPackage), mClaim.fDesk));
    LogClaimChange(ExtractFilePath(mClaim.fFile),
                   QStringLiteral("%1 (process %2) took over \"%3\" from %4")
                       .arg(CurrentDeskName(), QString::number(getpid()), mClaim.fPackage, Describe(mClaim)));
    return claim;
}

QString ReleaseClaim(const QString &mPackageFile) {
    // Gives back the oldest claim that can be renamed and returns its new name; empty when there
    // was none.
    for (const TClaim &claim : ClaimsOf(mPackageFile)) {
        QString reason;
        const QString target = GiveBackClaim(claim.fFile, &reason);
        // A claim still on disk that cannot be renamed stops the release with the system's reason.
        if (target.isEmpty() && FileExists(claim.fFile))
            throw EInkvale(QStringLiteral("\"%1\" cannot be given back.").arg(ReadableFileName(claim.fFile)), reason);
        if (target.isEmpty())
            continue; // given back or taken meanwhile
        LogClaimChange(ExtractFilePath(mPackageFile),
                       QStringLiteral("%1 (process %2) released \"%3\" held by %4 as \"%5\"")
                           .arg(CurrentDeskName(), QString::number(getpid()), claim.fPackage, Describe(claim),
                                ExtractFileName(target)));
        return target;
    }
    return {};
}
