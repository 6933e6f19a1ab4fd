#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QString>

/// A self-signed certificate and key for a test, as a PKCS#12 file protected
/// by `mPassword`; valid from `mNotBefore` for `mDays` days. Throws
/// std::runtime_error when libcrypto fails.
QByteArray MakeSelfSignedPkcs12(const QString &mCommonName, const QByteArray &mPassword,
                                const QDateTime &mNotBefore = QDateTime::currentDateTimeUtc().addDays(-1),
                                int mDays = 365);
