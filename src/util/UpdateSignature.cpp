#include "util/UpdateSignature.h"

#include "util/InkvaleError.h"

#include <QFile>

#include <openssl/bio.h>
#include <openssl/evp.h>
#include <openssl/pem.h>

namespace {

struct TKeyFree {
    void operator()(EVP_PKEY *mKey) const { EVP_PKEY_free(mKey); }
};
struct TBioFree {
    void operator()(BIO *mBio) const { BIO_free(mBio); }
};
struct TMdCtxFree {
    void operator()(EVP_MD_CTX *mCtx) const { EVP_MD_CTX_free(mCtx); }
};
struct TPkeyCtxFree {
    void operator()(EVP_PKEY_CTX *mCtx) const { EVP_PKEY_CTX_free(mCtx); }
};
using TKey = std::unique_ptr<EVP_PKEY, TKeyFree>;
using TBio = std::unique_ptr<BIO, TBioFree>;
using TMdCtx = std::unique_ptr<EVP_MD_CTX, TMdCtxFree>;

// Keys are small; anything larger is not a key file.
constexpr qint64 cMaxPemSize = 64 * 1024;

TBio MemoryBio(const QByteArray &mData) {
    if (mData.size() > cMaxPemSize)
        return TBio();
    return TBio(BIO_new_mem_buf(mData.constData(), int(mData.size())));
}

QByteArray BioBytes(BIO *mBio) {
    char *data = nullptr;
    const long size = BIO_get_mem_data(mBio, &data);
    return QByteArray(data, int(size));
}

TKey ReadKey(const QByteArray &mPem, bool mPrivate) {
    TBio bio = MemoryBio(mPem);
    if (!bio)
        return TKey();
    TKey key(mPrivate ? PEM_read_bio_PrivateKey(bio.get(), nullptr, nullptr, nullptr)
                      : PEM_read_bio_PUBKEY(bio.get(), nullptr, nullptr, nullptr));
    if (key && EVP_PKEY_get_id(key.get()) != EVP_PKEY_ED25519)
        return TKey();
    return key;
}

} // namespace

struct TSha256::TState {
    TMdCtx fCtx{EVP_MD_CTX_new()};
    bool fOk = false;
};

TSha256::TSha256() : fState(std::make_unique<TState>()) {
    fState->fOk = fState->fCtx && EVP_DigestInit_ex(fState->fCtx.get(), EVP_sha256(), nullptr) == 1;
    if (!fState->fOk)
        throw EInkvale(QStringLiteral("SHA-256 is not available."));
}

TSha256::~TSha256() = default;

void TSha256::Add(const char *mData, qint64 mSize) {
    if (mSize > 0 && EVP_DigestUpdate(fState->fCtx.get(), mData, size_t(mSize)) != 1)
        throw EInkvale(QStringLiteral("SHA-256 is not available."));
}

QByteArray TSha256::Final() {
    QByteArray digest(cSha256Size, '\0');
    unsigned int size = 0;
    if (EVP_DigestFinal_ex(fState->fCtx.get(), reinterpret_cast<unsigned char *>(digest.data()), &size) != 1 ||
        size != unsigned(cSha256Size))
        throw EInkvale(QStringLiteral("SHA-256 is not available."));
    return digest;
}

QByteArray Sha256Of(const QByteArray &mData) {
    TSha256 sha;
    sha.Add(mData);
    return sha.Final();
}

TEd25519KeyPair GenerateEd25519Key() {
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

QByteArray SignEd25519(const QByteArray &mPrivatePem, const QByteArray &mMessage) {
    const TKey key = ReadKey(mPrivatePem, true);
    if (!key)
        throw EInkvale(QStringLiteral("This is not an Ed25519 private key."));
    TMdCtx ctx(EVP_MD_CTX_new());
    QByteArray signature(cEd25519SignatureSize, '\0');
    size_t size = size_t(signature.size());
    if (!ctx || EVP_DigestSignInit(ctx.get(), nullptr, nullptr, nullptr, key.get()) != 1 ||
        EVP_DigestSign(ctx.get(), reinterpret_cast<unsigned char *>(signature.data()), &size,
                       reinterpret_cast<const unsigned char *>(mMessage.constData()), size_t(mMessage.size())) != 1 ||
        size != size_t(cEd25519SignatureSize))
        throw EInkvale(QStringLiteral("The information file could not be signed."));
    return signature;
}

bool VerifyEd25519(const QByteArray &mPublicPem, const QByteArray &mMessage, const QByteArray &mSignature) {
    const TKey key = ReadKey(mPublicPem, false);
    if (!key)
        throw EInkvale(QStringLiteral("This is not an Ed25519 public key."));
    if (mSignature.size() != cEd25519SignatureSize)
        return false;
    TMdCtx ctx(EVP_MD_CTX_new());
    return ctx && EVP_DigestVerifyInit(ctx.get(), nullptr, nullptr, nullptr, key.get()) == 1 &&
           EVP_DigestVerify(ctx.get(), reinterpret_cast<const unsigned char *>(mSignature.constData()),
                            size_t(mSignature.size()), reinterpret_cast<const unsigned char *>(mMessage.constData()),
                            size_t(mMessage.size())) == 1;
}

QByteArray EncodeSignatureFile(const QByteArray &mSignature) {
    return mSignature.toBase64() + '\n';
}

QByteArray DecodeSignatureFile(const QByteArray &mText) {
    const auto decoded = QByteArray::fromBase64Encoding(mText.trimmed(), QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded || decoded.decoded.size() != cEd25519SignatureSize)
        return QByteArray();
    return decoded.decoded;
}

QByteArray Sha256OfFile(const QString &mFileName) {
    QFile file(mFileName);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    constexpr qint64 kBlock = 1 << 20;
    TSha256 digest;
    while (!file.atEnd()) {
        const QByteArray block = file.read(kBlock);
        if (block.isEmpty())
            return {};
        digest.Add(block);
    }
    return digest.Final();
}
