#pragma once

#include <QByteArray>
#include <QString>

#include <memory>

// SHA-256 and Ed25519 through OpenSSL's libcrypto, for the update check: the
// publisher signs the information file offline with a private key, the
// program checks it with the public key installed beside it.
//
// Keys are PEM text as OpenSSL writes them ("PRIVATE KEY" in PKCS#8,
// "PUBLIC KEY" in SubjectPublicKeyInfo), so `openssl genpkey -algorithm
// ed25519` makes keys these routines read.

/// Length of a SHA-256 digest in bytes.
inline constexpr int cSha256Size = 32;
/// Length of an Ed25519 signature in bytes.
inline constexpr int cEd25519SignatureSize = 64;

/// A SHA-256 digest fed piece by piece, so a large download is hashed while
/// it arrives.
class TSha256 {
public:
    TSha256();
    ~TSha256();
    TSha256(const TSha256 &) = delete;
    TSha256 &operator=(const TSha256 &) = delete;

    void Add(const char *mData, qint64 mSize);
    void Add(const QByteArray &mData) { Add(mData.constData(), mData.size()); }
    /// The 32-byte digest of everything added; the object is then spent.
    QByteArray Final();

private:
    struct TState;
    std::unique_ptr<TState> fState;
};

/// The 32-byte SHA-256 digest of `mData`.
QByteArray Sha256Of(const QByteArray &mData);
/// The 32-byte SHA-256 digest of the file `mFileName`, read in blocks; empty
/// when it cannot be read.
QByteArray Sha256OfFile(const QString &mFileName);

/// A new Ed25519 key pair as PEM text. Raises EInkvale when libcrypto fails.
struct TEd25519KeyPair {
    QByteArray fPrivatePem;
    QByteArray fPublicPem;
};
TEd25519KeyPair GenerateEd25519Key();

/// The 64-byte Ed25519 signature of `mMessage` by the private key
/// `mPrivatePem`. Raises EInkvale when the key is not an Ed25519 private key.
QByteArray SignEd25519(const QByteArray &mPrivatePem, const QByteArray &mMessage);

/// True when `mSignature` is a valid Ed25519 signature of `mMessage` by the
/// public key `mPublicPem`; false for any other signature. Raises EInkvale
/// when the key itself is not an Ed25519 public key.
bool VerifyEd25519(const QByteArray &mPublicPem, const QByteArray &mMessage, const QByteArray &mSignature);

/// The signature file's text: the signature in Base64 on one line.
QByteArray EncodeSignatureFile(const QByteArray &mSignature);
/// The signature from a signature file's text (blanks and line ends around
/// it allowed); the empty array when the text is no Base64 of 64 bytes.
QByteArray DecodeSignatureFile(const QByteArray &mText);
