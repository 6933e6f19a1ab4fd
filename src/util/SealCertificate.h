#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QDateTime>
#include <QList>
#include <QString>

#include <memory>

// The user's own seal: a certificate and its private key from a PKCS#12 file,
// used to sign signed documents with a CMS (PKCS#7) detached signature over
// SHA-256 through libcrypto; and the check of such a signature.

/// A certificate with its key, ready to sign. Loaded once per run; the
/// password is used to open the file and is not kept.
class TSealCertificate {
public:
    /// Opens the PKCS#12 file `mFileName` with `mPassword`. Raises EInkvale
    /// with a message for the user when the file cannot be read or is no
    /// PKCS#12 file, when the password is wrong, when it holds no key with its
    /// certificate, or when the certificate is expired or not valid yet at
    /// `mNow`.
    static std::shared_ptr<const TSealCertificate> Load(const QString &mFileName, const QByteArray &mPassword,
                                                        const QDateTime &mNow = QDateTime::currentDateTimeUtc());
    ~TSealCertificate();
    TSealCertificate(const TSealCertificate &) = delete;
    TSealCertificate &operator=(const TSealCertificate &) = delete;

    /// The DER bytes of a CMS SignedData over `mParts` taken in order as one
    /// run of bytes (not copied into one), detached, SHA-256, with the
    /// certificate (and any chain from the file) and the signing certificate
    /// attribute. Raises EInkvale when libcrypto fails.
    QByteArray SignDetached(const QList<QByteArrayView> &mParts) const;
    /// An upper bound of the size of `SignDetached`'s result, in bytes.
    int MaxSignatureBytes() const { return fMaxSignatureBytes; }
    /// The certificate's subject common name (else the whole subject).
    const QString &SignerName() const { return fSignerName; }

private:
    TSealCertificate() = default;
    struct TKeys;
    std::unique_ptr<TKeys> fKeys;
    int fMaxSignatureBytes = 0;
    QString fSignerName;
};

/// What a detached CMS signature says about the data it was given.
struct TSealCheck {
    bool fValid = false; ///< the signature matches the data and its signer certificate
    QString fSigner;     ///< the signer's common name, when the CMS could be read
    QString fProblem;    ///< why it is not valid, for the user
};

/// Checks the DER CMS `mCms` (trailing zero bytes allowed) as a detached
/// signature of `mData`. The signer certificate's chain of trust is not
/// checked: the seal proves the file is unchanged and who sealed it.
TSealCheck CheckDetachedSignature(const QByteArray &mCms, const QByteArray &mData);
