// The update's transfers over Qt Network: the module's side of
// workflow/update/UpdateFetcher.h, built into the PDF module so that the
// programs start without Qt Network and what it brings (Kerberos, libproxy).
#include "workflow/update/UpdateFetcher.h"

#include "imaging/PdfModule.h"

#include "util/InkvaleError.h"

#include <QDeadlineTimer>
#include <QEventLoop>
#include <QHostAddress>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>

#include <memory>

namespace {

constexpr int cMillisecondsPerSecond = 1000;
/// How often a silent transfer asks whether the person cancelled.
constexpr int cCancelPollMs = 100;
/// Same-host redirects followed before giving up.
constexpr int cMaxRedirects = 5;
/// Bytes taken from the network per read; also Qt's read buffer.
constexpr qint64 cReadChunk = 256 * 1024;
constexpr int cHttpOk = 200;
constexpr int cHttpRedirectFirst = 300;
constexpr int cHttpRedirectLast = 399;

// Only the name localhost, in any case, or a literal loopback address counts; any other host name
// is not looked up.
bool IsLoopbackHost(const QString &mHost) {
    if (mHost.compare(u"localhost", Qt::CaseInsensitive) == 0)
        return true;
    const QHostAddress address(mHost);
    return !address.isNull() && address.isLoopback();
}

/// Why the program may not fetch from `mUrl`, or the empty text.
QString AddressProblem(const QUrl &mUrl) {
    // Plain http passes only for a loopback host, such as 127.0.0.1. The refusal text drops user
    // info from the address.
    if (!mUrl.isValid() || mUrl.host().isEmpty())
        return QStringLiteral("\"%1\" is not a valid server address.").arg(mUrl.toString());
    const QString scheme = mUrl.scheme().toLower();
    if (scheme == u"https" || (scheme == u"http" && IsLoopbackHost(mUrl.host())))
        return QString();
    return QStringLiteral("The server address \"%1\" is not https: updates are only fetched over https.")
        .arg(mUrl.toString(QUrl::RemoveUserInfo));
}

// Schemes and hosts are compared ignoring case. A missing port counts as 443 for https and 80
// otherwise, so an https address with and without :443 is the same server.
bool SameServer(const QUrl &mA, const QUrl &mB) {
    return mA.scheme().compare(mB.scheme(), Qt::CaseInsensitive) == 0 &&
           mA.host().compare(mB.host(), Qt::CaseInsensitive) == 0 &&
           mA.port(mA.scheme() == u"https" ? 443 : 80) == mB.port(mB.scheme() == u"https" ? 443 : 80);
}

/// Fetches one address at a time over Qt Network, waiting in a local event
/// loop: only the base address's server is spoken to, redirects included.
class TFetcher {
public:
    /// `mDeadlineSeconds` counts from now for every transfer of the run.
    TFetcher(const QUrl &mBase, int mTimeoutMs, int mDeadlineSeconds)
        : fBase(mBase), fTimeoutMs(mTimeoutMs), fDeadlineSeconds(mDeadlineSeconds),
          fDeadline(qint64(mDeadlineSeconds) * cMillisecondsPerSecond) {}

    /// Fetches `mUrl` into `mSink` (which returns an error text or the empty
    /// text). More than `mCap` bytes, or a length other than `mExpected`
    /// (when not negative), is refused. Raises EInkvale with the reason, or
    /// EUpdateCancelled.
    void Fetch(const QUrl &mUrl, qint64 mCap, qint64 mExpected, const std::function<QString(const QByteArray &)> &mSink,
               const std::function<bool(qint64)> &mProgress) {
        const QString late = QStringLiteral("The update took longer than %1 seconds and was stopped; nothing was "
                                            "changed.")
                                 .arg(fDeadlineSeconds);
        if (fDeadline.hasExpired())
            throw EInkvale(late);
        // The run's deadline is shared by every Fetch of this TFetcher, because fDeadline started
        // when it was constructed.
        QNetworkRequest request(mUrl);
        // Each redirect waits until the redirected handler below emits redirectAllowed; at most
        // cMaxRedirects are followed.
        request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::UserVerifiedRedirectPolicy);
        request.setMaximumRedirectsAllowed(cMaxRedirects);
        request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
        request.setHeader(QNetworkRequest::UserAgentHeader, QStringLiteral("Inkvale-Updater"));
        // The reply is owned here and deleted on every return or throw.
        std::unique_ptr<QNetworkReply> reply(fNetwork.get(request));
        reply->setReadBufferSize(cReadChunk);

        const QString shown = mUrl.toString(QUrl::RemoveUserInfo);
        QString failure;
        bool cancelled = false;
        qint64 received = 0;
        QEventLoop loop;
        QTimer idle;
        idle.setSingleShot(true);
        idle.setInterval(fTimeoutMs);
        QTimer poll;
        poll.setInterval(cCancelPollMs);
        QTimer overall;
        overall.setSingleShot(true);
        overall.setInterval(int(std::max<qint64>(0, fDeadline.remainingTime())));

        // Only the first reason is kept, and none after a cancel; the abort ends the reply so the
        // loop quits.
        const auto fail = [&](const QString &mWhy) {
            if (failure.isEmpty() && !cancelled)
                failure = mWhy;
            reply->abort();
        };
        QObject::connect(reply.get(), &QNetworkReply::redirected, [&](const QUrl &mTo) {
            // A relative redirect is resolved against the address asked for before the server
            // check.
            const QUrl to = mUrl.resolved(mTo);
            if (!SameServer(to, fBase) || !AddressProblem(to).isEmpty())
                fail(QStringLiteral("The server sent %1 on to another server (%2); updates are only taken from %3.")
                         .arg(shown, to.toString(QUrl::RemoveUserInfo), fBase.host()));
            else
                Q_EMIT reply->redirectAllowed();
        });
        QObject::connect(reply.get(), &QNetworkReply::metaDataChanged, [&] {
            // Headers count as activity for the idle timer.
            idle.start();
            const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
            if (status >= cHttpRedirectFirst && status <= cHttpRedirectLast)
                return;
            const QVariant length = reply->header(QNetworkRequest::ContentLengthHeader);
            // Size is checked from Content-Length before any body is read: a cap of 1000000 and a
            // header of 2000000 fail at once.
            if (status == cHttpOk && length.isValid()) {
                const qint64 n = length.toLongLong();
                if (n > mCap)
                    fail(QStringLiteral("%1 is %2 bytes, more than the %3 bytes allowed.").arg(shown).arg(n).arg(mCap));
                else if (mExpected >= 0 && n != mExpected)
                    fail(QStringLiteral("%1 is %2 bytes; the information file says %3.")
                             .arg(shown)
                             .arg(n)
                             .arg(mExpected));
            }
        });
        QObject::connect(reply.get(), &QNetworkReply::readyRead, [&] {
            idle.start();
            // Chunks are read while the transfer is still going; the running total is checked
            // against mCap before each chunk reaches the sink.
            while (reply->bytesAvailable() > 0 && failure.isEmpty() && !cancelled) {
                const QByteArray chunk = reply->read(cReadChunk);
                received += chunk.size();
                if (received > mCap) {
                    fail(QStringLiteral("%1 is larger than the %2 bytes allowed.").arg(shown).arg(mCap));
                    return;
                }
                const QString why = mSink(chunk);
                if (!why.isEmpty()) {
                    fail(why);
                    return;
                }
            }
            // Progress is asked once per batch of chunks; false cancels.
            if (!mProgress(received)) {
                cancelled = true;
                reply->abort();
            }
        });
        QObject::connect(&poll, &QTimer::timeout, [&] {
            // Asks every 100 ms, so a cancel is noticed even while no data arrives.
            if (!mProgress(received)) {
                cancelled = true;
                reply->abort();
            }
        });
        // Started again on headers and data, so it fires only after fTimeoutMs of silence.
        QObject::connect(&idle, &QTimer::timeout, [&] {
            fail(QStringLiteral("The server sent nothing for %1 seconds while sending %2.")
                     .arg(fTimeoutMs / cMillisecondsPerSecond)
                     .arg(shown));
        });
        // Set from the time left in the deadline, never below 0.
        QObject::connect(&overall, &QTimer::timeout, [&] { fail(late); });
        QObject::connect(reply.get(), &QNetworkReply::finished, &loop, &QEventLoop::quit);
        idle.start();
        poll.start();
        overall.start();
        if (!reply->isFinished())
            loop.exec(QEventLoop::ExcludeUserInputEvents);
        // Timers stop and the reply's connections are dropped before the checks, so no handler
        // runs on these locals afterwards.
        overall.stop();
        poll.stop();
        idle.stop();
        reply->disconnect();

        // Cancel wins over a failure, and a failure over the HTTP status.
        if (cancelled)
            throw EUpdateCancelled();
        if (!failure.isEmpty())
            throw EInkvale(failure);
        const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        // A status of 0 means no HTTP answer; the network error check below reports that case.
        if (status != 0 && status != cHttpOk)
            throw EInkvale(QStringLiteral("The server answered %1 for %2.").arg(status).arg(shown));
        if (reply->error() != QNetworkReply::NoError || status != cHttpOk)
            throw EInkvale(QStringLiteral("%1 could not be fetched: %2").arg(shown, reply->errorString()));
        // Catches a body shorter or longer than expected when no Content-Length was checked:
        // expecting 4096 and getting 4000 fails.
        if (mExpected >= 0 && received != mExpected)
            throw EInkvale(QStringLiteral("%1 arrived with %2 bytes; the information file says %3.")
                               .arg(shown)
                               .arg(received)
                               .arg(mExpected));
    }

    // The server every fetch and redirect must stay on.
    const QUrl fBase;

private:
    const int fTimeoutMs;
    const int fDeadlineSeconds;
    const QDeadlineTimer fDeadline;
    QNetworkAccessManager fNetwork;
};

} // namespace

// Holds the fetcher behind a pointer, so callers never see TFetcher.
struct TUpdateTransfers {
    TFetcher fFetcher;
};

namespace {

// The caller owns the result and frees it with FreeTransfers.
TUpdateTransfers *NewTransfers(const QUrl &mBase, int mTimeoutMs, int mDeadlineSeconds) {
    return new TUpdateTransfers{TFetcher(mBase, mTimeoutMs, mDeadlineSeconds)};
}

void Fetch(TUpdateTransfers *mTransfers, const QUrl &mUrl, qint64 mCap, qint64 mExpected, const TFetchSink &mSink,
           const TFetchProgress &mProgress) {
    mTransfers->fFetcher.Fetch(mUrl, mCap, mExpected, mSink, mProgress);
}

void FreeTransfers(TUpdateTransfers *mTransfers) {
    delete mTransfers;
}

} // namespace

const TNetworkEntries *networkmodule::Entries() {
    // Built once; its address stays valid for the life of the program. The pointers fill
    // TNetworkEntries' members in declaration order.
    static const TNetworkEntries entries{&AddressProblem, &NewTransfers, &Fetch, &FreeTransfers};
    return &entries;
}
