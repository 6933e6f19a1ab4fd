#pragma once

#include <QByteArray>
#include <QString>
#include <QUrl>

#include <functional>

// The update's transfers are made over Qt Network, which the programs load
// with the PDF module (imaging/PdfModule.h) when an update is first checked
// for: Qt Network and what it brings (Kerberos, libproxy) would otherwise be
// loaded at every start. The updater calls through this table.

/// The person cancelled a transfer.
struct EUpdateCancelled {};

/// Takes the bytes of a transfer as they come; returns why they cannot be
/// taken, or the empty text.
using TFetchSink = std::function<QString(const QByteArray &)>;
/// Told the bytes received so far; returns false to cancel.
using TFetchProgress = std::function<bool(qint64)>;

/// One run's transfers (the module's): one server, one deadline.
struct TUpdateTransfers;

struct TNetworkEntries {
    /// Why the program may not fetch from the address (not https, and not
    /// plain http to this machine), or the empty text.
    QString (*fAddressProblem)(const QUrl &);
    /// Transfers from the server of the base address only (redirects
    /// included), each idle for at most the timeout, all within the
    /// deadline, which counts from now.
    TUpdateTransfers *(*fNewTransfers)(const QUrl &mBase, int mTimeoutMs, int mDeadlineSeconds);
    /// Fetches an address into the sink. More than `mCap` bytes, or a length
    /// other than `mExpected` (when not negative), is refused. Raises
    /// EInkvale with the reason, or EUpdateCancelled.
    void (*fFetch)(TUpdateTransfers *, const QUrl &, qint64 mCap, qint64 mExpected, const TFetchSink &,
                   const TFetchProgress &);
    void (*fFreeTransfers)(TUpdateTransfers *);
};

/// The table, from the module (loaded on the first call). Raises EInkvale
/// saying what is missing when it cannot be loaded.
const TNetworkEntries &NetworkEntries();
