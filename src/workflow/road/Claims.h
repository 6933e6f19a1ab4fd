#pragma once

// Claims: several desks share one to-sign folder, and a package is signed at
// one of them only. Opening a package first renames it, inside its own
// folder, to a claim name that says who holds it:
//
//     <package's name>~<desk>~<process id>~<claim time, seconds>.inkclaim
//
// The file server's rename is atomic, so of two desks renaming the same
// package one succeeds and the other finds the name gone. A claim name does
// not end in ".stif", so the monitor does not offer it as a package; it
// lists it greyed as claimed. A claim is never deleted here: it goes to the
// backup folder (signed, saved incomplete), back to the package's own name
// (cancelled, closed, a failed open, released), or to another desk by a
// take-over, which is logged in the package's folder.

#include "util/InkvaleError.h"

#include <QDateTime>
#include <QList>
#include <QString>

#include <optional>

/// The suffix of claim names, with its dot.
inline const QString kClaimExt = QStringLiteral(".inkclaim");
/// The log of take-overs and releases in a to-sign folder.
inline const QString kClaimLogName = QStringLiteral("inkvale-claims.log");

/// The failure of a claim because another desk or process holds the package
/// ("This document is being signed at DESK."): the person picks another.
class EClaimTaken : public EInkvale {
public:
    using EInkvale::EInkvale;
};

/// The longest take-over age the settings accept (a week), in minutes.
inline constexpr int kMaxTakeOverMinutes = 7 * 24 * 60;

/// What this process says of itself as a desk: its name and when a claim
/// of another desk may be taken over. Set from the settings at start.
struct TDeskSettings {
    QString fName;             ///< [Desk] Name; the host name when empty
    int fTakeOverMinutes = 30; ///< [Desk] TakeOverMinutes
    int fPollSeconds = 2;      ///< [Desk] PollSeconds
};
void SetCurrentDesk(const TDeskSettings &mDesk);
const TDeskSettings &CurrentDesk();
/// The desk name as it goes into a claim name: the setting, else the host
/// name, with "/", "~" and control characters made "_", at most 64 bytes.
QString CurrentDeskName();

/// One claimed package.
struct TClaim {
    QString fFile;    ///< the claim's full path
    QString fPackage; ///< the package's own name (no folder)
    QString fDesk;
    qint64 fPid = 0;
    QDateTime fSince; ///< when it was claimed
    qint64 fSize = 0;
    /// The package's path under its own name.
    QString PackagePath() const;
    /// True when this process holds it.
    bool IsMine() const;
};

/// The claim `mFile` (a full path) describes; none when the name is no claim.
std::optional<TClaim> ParseClaim(const QString &mFile);
/// The package's own name for a claim name, or `mName` itself.
QString PackageNameOf(const QString &mName);
/// The claims directly in `mFolder`, in the order the folder lists them.
QList<TClaim> ListClaims(const QString &mFolder);
/// The claims of the package `mPackageFile` (its folder and own name).
QList<TClaim> ClaimsOf(const QString &mPackageFile);

/// Claims the package `mPackageFile` for this process. The claim's path.
/// Throws "This document is being signed at DESK." when another desk or
/// process holds it, "Sorry, cannot find file." when it is gone, and a
/// message with the system's reason when the rename fails otherwise (a
/// read-only share, a full disk); nothing is claimed then.
QString ClaimPackage(const QString &mPackageFile);

/// Gives the claim `mClaimFile` back under its package's own name (a new
/// package put there meanwhile keeps its name: the claim comes back
/// numbered). The path it went to; empty, with the reason in `mReason`,
/// when it could not be renamed (it then stays claimed).
QString GiveBackClaim(const QString &mClaimFile, QString *mReason = nullptr);

/// Takes over `mClaim` for this process and logs it in its folder. The new
/// claim's path. Throws when another desk took it or gave it back first, or
/// the rename fails.
QString TakeOverClaim(const TClaim &mClaim);

/// True when `mClaim` is old enough to be taken over (CurrentDesk's
/// take-over age) at `mNow`.
bool CanTakeOver(const TClaim &mClaim, const QDateTime &mNow);

/// Gives back the claim of the package `mPackageFile` (any desk or process;
/// the oldest when several) and logs it. The path it went to; empty when
/// nothing is claimed under that name. Throws when the rename fails.
QString ReleaseClaim(const QString &mPackageFile);
