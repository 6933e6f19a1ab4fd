// What hashes, signs and seals with libcrypto: the module's side of
// util/CryptoEntries.h, built into the PDF module so that the programs start
// without libcrypto.
#include "util/CryptoEntries.h"

#include "util/InkvaleError.h"

#include <QFile>

#include <openssl/bio.h>
#include <openssl/cms.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/pkcs12.h>
#include <openssl/x509.h>

#include <algorithm>
#include <cstring>
#include <ctime>
#include <memory>
#include <vector>

namespace {

// A PKCS#12 file holds a key and a few certificates; anything larger is not one.
constexpr qint64 kMaxPkcs12Bytes = 1024 * 1024;

// Deleters that let std::unique_ptr free each libcrypto object with that object's own free
// function.
struct TBioFree {
    void operator()(BIO *m) const { BIO_free(m); }
};
// A chain of filters and its sink.
struct TBioChainFree {
    void operator()(BIO *m) const { BIO_free_all(m); }
};
struct TPkcs12Free {
    void operator()(PKCS12 *m) const { PKCS12_free(m); }
};
struct TCmsFree {
    void operator()(CMS_ContentInfo *m) const { CMS_ContentInfo_free(m); }
};
struct TX509Free {
    void operator()(X509 *m) const { X509_free(m); }
};
struct TKeyFree {
    void operator()(EVP_PKEY *m) const { EVP_PKEY_free(m); }
};
struct TStackFree {
    void operator()(STACK_OF(X509) * m) const { sk_X509_pop_free(m, X509_free); }
};
struct TStoreFree {
    void operator()(X509_STORE *m) const { X509_STORE_free(m); }
};
using TBio = std::unique_ptr<BIO, TBioFree>;
using TCms = std::unique_ptr<CMS_ContentInfo, TCmsFree>;
using TX509 = std::unique_ptr<X509, TX509Free>;
using TKey = std::unique_ptr<EVP_PKEY, TKeyFree>;
using TStack = std::unique_ptr<STACK_OF(X509), TStackFree>;

// The memory BIO reads mData's bytes in place, so mData must outlive the BIO.
TBio MemoryBio(const QByteArray &mData) {
    return TBio(BIO_new_mem_buf(mData.constData(), int(mData.size())));
}

// Takes the earliest queued error code and empties the queue. It gives "unknown error" when the
// queue was empty.
QString LastCryptoError() {
    const unsigned long code = ERR_get_error();
    ERR_clear_error();
    if (code == 0)
        return QStringLiteral("unknown error");
    char text[256];
    ERR_error_string_n(code, text, sizeof text);
    return QString::fromLatin1(text);
}

// Gives the first common-name entry as UTF-8. A subject without one, or one that fails conversion,
// falls back to the subject's one-line text form.
QString CommonName(X509 *mCert) {
    X509_NAME *subject = X509_get_subject_name(mCert);
    const int index = X509_NAME_get_index_by_NID(subject, NID_commonName, -1);
    if (index >= 0) {
        unsigned char *utf8 = nullptr;
        const int length = ASN1_STRING_to_UTF8(&utf8, X509_NAME_ENTRY_get_data(X509_NAME_get_entry(subject, index)));
        if (length >= 0) {
            const QString name = QString::fromUtf8(reinterpret_cast<const char *>(utf8), length);
            OPENSSL_free(utf8);
            return name;
        }
    }
    char line[512];
    X509_NAME_oneline(subject, line, sizeof line);
    return QString::fromUtf8(line);
}

// Gives an invalid QDateTime when the ASN.1 time cannot be converted; LoadSeal then skips that
// bound.
QDateTime AsnTime(const ASN1_TIME *mTime) {
    struct tm parts {};
    if (!ASN1_TIME_to_tm(mTime, &parts))
        return {};
    return QDateTime(QDate(parts.tm_year + 1900, parts.tm_mon + 1, parts.tm_mday),
                     QTime(parts.tm_hour, parts.tm_min, parts.tm_sec), Qt::UTC);
}

// Writes a DER length: the short form below 128, else 0x80 or'ed with the byte count, followed by
// the length big-endian. For example, 300 gives 0x82 0x01 0x2C.
QByteArray DerLength(qsizetype mLength) {
    QByteArray length;
    if (mLength < 0x80)
        return QByteArray(1, char(mLength));
    for (qsizetype rest = mLength; rest > 0; rest >>= 8)
        length.prepend(char(rest & 0xFF));
    return char(0x80 | length.size()) + length;
}

// Signs the signer's signed attributes anew after one was taken out. The
// signature covers their DER encoding as a SET OF, whose members are sorted
// as DER asks (as octet strings, a shorter one first where one is the start
// of the other), the order OpenSSL writes and checks them in.
bool SignAttributesAgain(CMS_SignerInfo *mSigner, EVP_PKEY *mKey) {
    // The DER encoding of each remaining signed attribute. If any one fails to encode, nothing is
    // signed.
    std::vector<QByteArray> members;
    for (int i = 0; i < CMS_signed_get_attr_count(mSigner); ++i) {
        unsigned char *der = nullptr;
        const int length = i2d_X509_ATTRIBUTE(CMS_signed_get_attr(mSigner, i), &der);
        if (length <= 0)
            return false;
        members.emplace_back(reinterpret_cast<const char *>(der), length);
        OPENSSL_free(der);
    }
    std::sort(members.begin(), members.end(), [](const QByteArray &a, const QByteArray &b) {
        const int order = memcmp(a.constData(), b.constData(), size_t(std::min(a.size(), b.size())));
        return order != 0 ? order < 0 : a.size() < b.size();
    });
    QByteArray content;
    for (const QByteArray &member : members)
        content += member;
    // 0x31 is the DER tag of a SET; this is the exact byte run the signature covers.
    const QByteArray set = char(0x31) + DerLength(content.size()) + content;

    // The first EVP_DigestSign call only reports the signature's length; the second call writes
    // the signature. The new value then replaces the SignerInfo's old signature.
    std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> context(EVP_MD_CTX_new(), EVP_MD_CTX_free);
    size_t length = 0;
    const auto *bytes = reinterpret_cast<const unsigned char *>(set.constData());
    if (!context || EVP_DigestSignInit(context.get(), nullptr, EVP_sha256(), nullptr, mKey) != 1 ||
        EVP_DigestSign(context.get(), nullptr, &length, bytes, size_t(set.size())) != 1)
        return false;
    std::vector<unsigned char> signature(length);
    if (EVP_DigestSign(context.get(), signature.data(), &length, bytes, size_t(set.size())) != 1)
        return false;
    return ASN1_STRING_set(CMS_SignerInfo_get0_signature(mSigner), signature.data(), int(length)) == 1;
}

// Deleters for the digest and key-generation contexts used below.
struct TMdCtxFree {
    void operator()(EVP_MD_CTX *mCtx) const { EVP_MD_CTX_free(mCtx); }
};
struct TPkeyCtxFree {
    void operator()(EVP_PKEY_CTX *mCtx) const { EVP_PKEY_CTX_free(mCtx); }
};
using TMdCtx = std::unique_ptr<EVP_MD_CTX, TMdCtxFree>;

// Keys are small; anything larger is not a key file.
constexpr qint64 cMaxPemSize = 64 * 1024;

// Refuses input over 64 KiB before any parsing, giving a null BIO.
TBio PemBio(const QByteArray &mData) {
    if (mData.size() > cMaxPemSize)
        return TBio();
    return MemoryBio(mData);
}

// Copies the bytes held so far by a memory BIO that was written to.
QByteArray BioBytes(BIO *mBio) {
    char *data = nullptr;
    const long size = BIO_get_mem_data(mBio, &data);
    return QByteArray(data, int(size));
}

// Gives a null key for oversized or unparsable PEM, and for any key type other than Ed25519.
TKey ReadKey(const QByteArray &mPem, bool mPrivate) {
    TBio bio = PemBio(mPem);
    if (!bio)
        return TKey();
    TKey key(mPrivate ? PEM_read_bio_PrivateKey(bio.get(), nullptr, nullptr, nullptr)
                      : PEM_read_bio_PUBKEY(bio.get(), nullptr, nullptr, nullptr));
    if (key && EVP_PKEY_get_id(key.get()) != EVP_PKEY_ED25519)
        return TKey();
    return key;
}

} // namespace

// Owns the certificate, key and chain; LoadSeal hands it out and FreeSeal deletes it.
struct TSealKeys {
    TX509 fCert;
    TKey fKey;
    TStack fChain;
};

namespace {

// --- SHA-256 -------------------------------------------------------------------

void *Sha256New() {
    // On success the context's ownership passes to the caller, who must end with Sha256Free; on
    // failure, ctx frees it.
    TMdCtx ctx(EVP_MD_CTX_new());
    if (!ctx || EVP_DigestInit_ex(ctx.get(), EVP_sha256(), nullptr) != 1)
        throw EInkvale(QStringLiteral("SHA-256 is not available."));
    return ctx.release();
}

void Sha256Add(void *mCtx, const char *mData, qint64 mSize) {
    // A zero or negative size is skipped, so no call is made to libcrypto.
    if (mSize > 0 && EVP_DigestUpdate(static_cast<EVP_MD_CTX *>(mCtx), mData, size_t(mSize)) != 1)
        throw EInkvale(QStringLiteral("SHA-256 is not available."));
}

QByteArray Sha256Final(void *mCtx) {
    // The digest has a fixed size; any other reported length is treated as a failure.
    QByteArray digest(cSha256Size, '\0');
    unsigned int size = 0;
    if (EVP_DigestFinal_ex(static_cast<EVP_MD_CTX *>(mCtx), reinterpret_cast<unsigned char *>(digest.data()), &size) !=
            1 ||
        size != unsigned(cSha256Size))
        throw EInkvale(QStringLiteral("SHA-256 is not available."));
    return digest;
}

void Sha256Free(void *mCtx) {
    EVP_MD_CTX_free(static_cast<EVP_MD_CTX *>(mCtx));
}

// --- update signatures (Ed25519) ---------------------------------------------------

TEd25519KeyPair MakeEd25519Key() {
    // Generates the key pair and returns it as PEM text: the private key unencrypted, and the
    // public key as SubjectPublicKeyInfo.
    std::unique_ptr<EVP_PKEY_CTX, TPkeyCtxFree> ctx(EVP_PKEY_CTX_new_id(EVP_PKEY_ED25519, nullptr));
    EVP_PKEY *raw = nullptr;
    if (!ctx || EVP_PKEY_keygen_init(ctx.get()) != 1 || EVP_PKEY_keygen(ctx.get(), &raw) != 1)
        throw EInkvale(QStringLiteral("The key could not be made."));
    TKey key(raw);
    TBio privateBio(BIO_new(BIO_s_mem()));
    TBio publicBio(BIO_new(BIO_s_mem()));
    if (!privateBio || !publicBio ||
        PEM_write_bio_PrivateKey(privateBio.get(), key.get(), nullptr, nullptr, 0, nullptr, nullptr) != 1 ||
        PEM_write_bio_PUBKEY(publicBio.get(), key.get()) != 1)
        throw EInkvale(QStringLiteral("The key could not be made."));
    return {BioBytes(privateBio.get()), BioBytes(publicBio.get())};
}

QByteArray SignWithEd25519(const QByteArray &mPrivatePem, const QByteArray &mMessage) {
    const TKey key = ReadKey(mPrivatePem, true);
    if (!key)
        throw EInkvale(QStringLiteral("This is not an Ed25519 private key."));
    TMdCtx ctx(EVP_MD_CTX_new());
    // Ed25519 signs the message itself, so no digest is named in the init call. The size must come
    // back as the fixed signature length.
    QByteArray signature(cEd25519SignatureSize, '\0');
    size_t size = size_t(signature.size());
    if (!ctx || EVP_DigestSignInit(ctx.get(), nullptr, nullptr, nullptr, key.get()) != 1 ||
        EVP_DigestSign(ctx.get(), reinterpret_cast<unsigned char *>(signature.data()), &size,
                       reinterpret_cast<const unsigned char *>(mMessage.constData()), size_t(mMessage.size())) != 1 ||
        size != size_t(cEd25519SignatureSize))
        throw EInkvale(QStringLiteral("The information file could not be signed."));
    return signature;
}

bool VerifyWithEd25519(const QByteArray &mPublicPem, const QByteArray &mMessage, const QByteArray &mSignature) {
    const TKey key = ReadKey(mPublicPem, false);
    if (!key)
        throw EInkvale(QStringLiteral("This is not an Ed25519 public key."));
    // A bad key throws, but a signature of the wrong length only fails the check.
    if (mSignature.size() != cEd25519SignatureSize)
        return false;
    TMdCtx ctx(EVP_MD_CTX_new());
    return ctx && EVP_DigestVerifyInit(ctx.get(), nullptr, nullptr, nullptr, key.get()) == 1 &&
           EVP_DigestVerify(ctx.get(), reinterpret_cast<const unsigned char *>(mSignature.constData()),
                            size_t(mSignature.size()), reinterpret_cast<const unsigned char *>(mMessage.constData()),
                            size_t(mMessage.size())) == 1;
}

// --- seals (CMS) -------------------------------------------------------------------

TSealKeys *LoadSeal(const QString &mFileName, const QByteArray &mPassword, const QDateTime &mNow,
                    QString *mSignerName) {
    // Builds each "cannot read" error with the file name and the given reason.
    auto unreadable = [&](const QString &mWhy) {
        return EInkvale(QStringLiteral("Cannot read the seal certificate \"%1\".").arg(mFileName), mWhy);
    };
    QFile file(mFileName);
    if (!file.open(QIODevice::ReadOnly))
        throw unreadable(file.errorString());
    // Checks the size before reading, so an oversized file is never loaded into memory.
    if (file.size() > kMaxPkcs12Bytes)
        throw unreadable(QStringLiteral("It is no PKCS#12 file."));
    const QByteArray bytes = file.readAll();
    TBio bio = MemoryBio(bytes);
    std::unique_ptr<PKCS12, TPkcs12Free> p12(d2i_PKCS12_bio(bio.get(), nullptr));
    if (!p12) {
        ERR_clear_error();
        throw unreadable(QStringLiteral("It is no PKCS#12 file."));
    }
    // An empty password may be stored as no password at all.
    const char *password = mPassword.constData();
    // If the MAC fails with an empty password, the file is tried again as having no password, and
    // is then parsed with a null one. A non-empty wrong password is refused at once.
    if (!PKCS12_verify_mac(p12.get(), password, int(mPassword.size()))) {
        if (!mPassword.isEmpty() || !PKCS12_verify_mac(p12.get(), nullptr, 0)) {
            ERR_clear_error();
            throw EInkvale(QStringLiteral("The password of the seal certificate \"%1\" is wrong.").arg(mFileName));
        }
        password = nullptr;
    }
    EVP_PKEY *key = nullptr;
    X509 *cert = nullptr;
    STACK_OF(X509) *chain = nullptr;
    if (!PKCS12_parse(p12.get(), password, &key, &cert, &chain))
        throw unreadable(LastCryptoError());
    // The object takes ownership before the checks below, so a throw frees the certificate, key
    // and chain.
    auto seal = std::make_unique<TSealKeys>();
    seal->fCert.reset(cert);
    seal->fKey.reset(key);
    seal->fChain.reset(chain);
    if (!cert || !key)
        throw unreadable(QStringLiteral("It holds no private key with its certificate."));
    if (X509_check_private_key(cert, key) != 1) {
        ERR_clear_error();
        throw unreadable(QStringLiteral("Its private key does not belong to its certificate."));
    }
    const QDateTime notBefore = AsnTime(X509_get0_notBefore(cert));
    const QDateTime notAfter = AsnTime(X509_get0_notAfter(cert));
    // Each bound is enforced only when it could be read. mNow must lie within the certificate's
    // validity.
    if (notAfter.isValid() && mNow > notAfter)
        throw EInkvale(QStringLiteral("The seal certificate \"%1\" expired on %2.")
                           .arg(mFileName, notAfter.toString(Qt::ISODate)));
    if (notBefore.isValid() && mNow < notBefore)
        throw EInkvale(QStringLiteral("The seal certificate \"%1\" is not valid before %2.")
                           .arg(mFileName, notBefore.toString(Qt::ISODate)));
    *mSignerName = CommonName(cert);
    return seal.release();
}

// Feeds the parts to the digest of a partial CMS, as CMS_final would feed
// one buffer, so the parts need not be copied into one.
bool FinalOverParts(CMS_ContentInfo *mCms, const QByteArrayView *mParts, qsizetype mCount) {
    // CMS_dataInit gives the digest BIO chain that the content is written through; CMS_dataFinal
    // then builds the signer's attributes from it.
    std::unique_ptr<BIO, TBioChainFree> digest(CMS_dataInit(mCms, nullptr));
    if (!digest)
        return false;
    for (qsizetype i = 0; i < mCount; ++i) {
        const char *data = mParts[i].data();
        for (qsizetype left = mParts[i].size(); left > 0;) {
            // BIO_write takes an int, so each part is fed in chunks of at most 1 GiB.
            const int chunk = int(std::min<qsizetype>(left, 1 << 30));
            if (BIO_write(digest.get(), data, chunk) != chunk)
                return false;
            data += chunk;
            left -= chunk;
        }
    }
    (void)BIO_flush(digest.get());
    return CMS_dataFinal(mCms, digest.get()) == 1;
}

QByteArray SealSign(const TSealKeys *mSeal, const QByteArrayView *mParts, qsizetype mCount) {
    // CMS_PARTIAL defers signing until FinalOverParts has fed the content; CMS_DETACHED leaves the
    // content out of the output.
    const unsigned flags = CMS_DETACHED | CMS_BINARY | CMS_PARTIAL | CMS_NOSMIMECAP;
    // Passing the chain here adds its certificates to the signature.
    TCms cms(CMS_sign(nullptr, nullptr, mSeal->fChain.get(), nullptr, flags));
    if (!cms)
        throw EInkvale(QStringLiteral("The document cannot be sealed."), LastCryptoError());
    // CMS_CADES adds the signing certificate (v2) attribute a PAdES signature carries.
    if (!CMS_add1_signer(cms.get(), mSeal->fCert.get(), mSeal->fKey.get(), EVP_sha256(),
                         CMS_BINARY | CMS_NOSMIMECAP | CMS_CADES) ||
        !FinalOverParts(cms.get(), mParts, mCount))
        throw EInkvale(QStringLiteral("The document cannot be sealed."), LastCryptoError());
    // A PAdES signature carries no signing time of its own (the signature
    // dictionary's /M holds it); libcrypto always adds one, so it is taken
    // out and the attributes signed again.
    CMS_SignerInfo *signer = sk_CMS_SignerInfo_value(CMS_get0_SignerInfos(cms.get()), 0);
    // Only the first signer is handled, the one CMS_add1_signer added. Without a signing-time
    // attribute, the signature stands as libcrypto made it.
    const int signingTime = signer ? CMS_signed_get_attr_by_NID(signer, NID_pkcs9_signingTime, -1) : -1;
    if (signingTime >= 0) {
        X509_ATTRIBUTE_free(CMS_signed_delete_attr(signer, signingTime));
        if (!SignAttributesAgain(signer, mSeal->fKey.get()))
            throw EInkvale(QStringLiteral("The document cannot be sealed."), LastCryptoError());
    }
    unsigned char *der = nullptr;
    // i2d allocates the DER buffer, which is copied into the result and then freed.
    const int length = i2d_CMS_ContentInfo(cms.get(), &der);
    if (length <= 0)
        throw EInkvale(QStringLiteral("The document cannot be sealed."), LastCryptoError());
    QByteArray result(reinterpret_cast<const char *>(der), length);
    OPENSSL_free(der);
    return result;
}

void FreeSeal(TSealKeys *mSeal) {
    delete mSeal;
}

// Reports every problem in the result and throws nothing.
TSealCheck CheckSeal(const QByteArray &mCms, const QByteArray &mData) {
    TSealCheck check;
    const unsigned char *p = reinterpret_cast<const unsigned char *>(mCms.constData());
    TCms cms(d2i_CMS_ContentInfo(nullptr, &p, long(mCms.size())));
    if (!cms) {
        ERR_clear_error();
        check.fProblem = QStringLiteral("The seal's signature cannot be read.");
        return check;
    }
    std::unique_ptr<X509_STORE, TStoreFree> store(X509_STORE_new());
    TBio data = MemoryBio(mData);
    // With an empty store and CMS_NO_SIGNER_CERT_VERIFY, this checks that the signature matches
    // the data; it does not check the certificate's chain.
    if (CMS_verify(cms.get(), nullptr, store.get(), data.get(), nullptr, CMS_BINARY | CMS_NO_SIGNER_CERT_VERIFY) == 1) {
        check.fValid = true;
    } else {
        check.fProblem = QStringLiteral("The seal does not match the file: it was changed after sealing.");
        ERR_clear_error();
    }
    // The signer is known once the check has matched it to its certificate.
    STACK_OF(X509) *signers = CMS_get0_signers(cms.get());
    if (signers && sk_X509_num(signers) > 0)
        check.fSigner = CommonName(sk_X509_value(signers, 0));
    // sk_X509_free frees only the stack CMS_get0_signers returned, not the certificates in it.
    sk_X509_free(signers);
    // Clears any errors left from the signer lookup so they do not reach a later LastCryptoError.
    ERR_clear_error();
    return check;
}

} // namespace

const TCryptoEntries *cryptomodule::Entries() {
    // The order must follow the field order of TCryptoEntries, because the braces fill the fields
    // in sequence.
    static const TCryptoEntries entries{&Sha256New,      &Sha256Add,       &Sha256Final,       &Sha256Free,
                                        &MakeEd25519Key, &SignWithEd25519, &VerifyWithEd25519, &LoadSeal,
                                        &SealSign,       &FreeSeal,        &CheckSeal};
    return &entries;
}
