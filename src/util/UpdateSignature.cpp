// The program's side of hashing and update signatures: libcrypto does the
// work in the module (util/CryptoEntries.h).
#include "util/UpdateSignature.h"

#include "util/CryptoEntries.h"

#include <QFile>

// Holds the crypto entry table together with one digest context created from it. The destructor
// frees the context through that same table, so the context lives as long as its TSha256.
struct TSha256::TState {
    // Members initialise in declaration order, so fCrypto is bound before fCtx is created from it.
    const TCryptoEntries &fCrypto = CryptoEntries();
    void *fCtx = fCrypto.fSha256New();
    ~TState() { fCrypto.fSha256Free(fCtx); }
};

TSha256::TSha256() : fState(std::make_unique<TState>()) {}

TSha256::~TSha256() = default;

void TSha256::Add(const char *mData, qint64 mSize) {
    fState->fCrypto.fSha256Add(fState->fCtx, mData, mSize);
}

QByteArray TSha256::Final() {
    return fState->fCrypto.fSha256Final(fState->fCtx);
}

QByteArray Sha256Of(const QByteArray &mData) {
    TSha256 sha;
    sha.Add(mData);
    return sha.Final();
}

TEd25519KeyPair GenerateEd25519Key() {
    return CryptoEntries().fGenerateEd25519Key();
}

QByteArray SignEd25519(const QByteArray &mPrivatePem, const QByteArray &mMessage) {
    return CryptoEntries().fSignEd25519(mPrivatePem, mMessage);
}

bool VerifyEd25519(const QByteArray &mPublicPem, const QByteArray &mMessage, const QByteArray &mSignature) {
    return CryptoEntries().fVerifyEd25519(mPublicPem, mMessage, mSignature);
}

QByteArray EncodeSignatureFile(const QByteArray &mSignature) {
    return mSignature.toBase64() + '\n';
}

// Blanks and line ends around the text are trimmed, and decoding aborts on any character outside
// Base64. Any result that is not exactly 64 bytes becomes the empty array, which
// ReadSignedUpdateInfo reports as missing or damaged.
QByteArray DecodeSignatureFile(const QByteArray &mText) {
    const auto decoded = QByteArray::fromBase64Encoding(mText.trimmed(), QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded || decoded.decoded.size() != cEd25519SignatureSize)
        return QByteArray();
    return decoded.decoded;
}

// Reads blocks of 1 MiB. A failed open, or an empty read before the end, gives the empty array
// rather than the digest of part of the file. An empty file gives the digest of no bytes.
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
