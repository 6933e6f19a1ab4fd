#pragma once

#include "util/SealCertificate.h"
#include "util/UpdateSignature.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>

// Hashing, signatures and seals are done with libcrypto, which the programs
// load with the PDF module (imaging/PdfModule.h) when they first need one:
// libcrypto alone is a tenth of what the window's start costs. The functions
// of UpdateSignature.h and SealCertificate.h call through this table.

/// A seal's certificate, key and chain, held by the module.
struct TSealKeys;

struct TCryptoEntries {
    // A SHA-256 digest under way (TSha256).
    void *(*fSha256New)();
    void (*fSha256Add)(void *, const char *, qint64);
    QByteArray (*fSha256Final)(void *);
    void (*fSha256Free)(void *);
    TEd25519KeyPair (*fGenerateEd25519Key)();
    QByteArray (*fSignEd25519)(const QByteArray &, const QByteArray &);
    bool (*fVerifyEd25519)(const QByteArray &, const QByteArray &, const QByteArray &);
    /// Raises EInkvale saying why the file cannot serve as a seal; sets the
    /// signer's common name.
    TSealKeys *(*fLoadSeal)(const QString &, const QByteArray &, const QDateTime &, QString *);
    /// Signs the parts, in order, as one run of bytes.
    QByteArray (*fSealSign)(const TSealKeys *, const QByteArrayView *, qsizetype);
    void (*fFreeSeal)(TSealKeys *);
    TSealCheck (*fCheckDetachedSignature)(const QByteArray &, const QByteArray &);
};

/// The table, from the module (loaded on the first call). Raises EInkvale
/// saying what is missing when it cannot be loaded.
const TCryptoEntries &CryptoEntries();

namespace cryptomodule {
/// The module's side: the table of what util/CryptoOpenSsl.cpp does.
const TCryptoEntries *Entries();
} // namespace cryptomodule
