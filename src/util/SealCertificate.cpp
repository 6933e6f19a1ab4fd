// The program's side of seals: libcrypto does the work in the module
// (util/CryptoEntries.h).
#include "util/SealCertificate.h"

#include "util/CryptoEntries.h"

namespace {

// Room left in the reserved place for what varies between two signatures by
// one key (the length of an ECDSA value, the signing time's encoding).
constexpr int kSignatureSlack = 512;

} // namespace

struct TSealCertificate::TKeys {
    const TCryptoEntries &fCrypto;
    TSealKeys *fSeal;
    ~TKeys() { fCrypto.fFreeSeal(fSeal); }
};

TSealCertificate::~TSealCertificate() = default;

std::shared_ptr<const TSealCertificate> TSealCertificate::Load(const QString &mFileName, const QByteArray &mPassword,
                                                               const QDateTime &mNow) {
    const TCryptoEntries &crypto = CryptoEntries();
    QString signer;
    // Owned at once: nothing that follows may leave the keys behind.
    auto keys = std::unique_ptr<TKeys>(new TKeys{crypto, crypto.fLoadSeal(mFileName, mPassword, mNow, &signer)});
    std::shared_ptr<TSealCertificate> seal(new TSealCertificate);
    seal->fKeys = std::move(keys);
    seal->fSignerName = signer;
    // The size of a signature by this key and these certificates, measured.
    seal->fMaxSignatureBytes = int(seal->SignDetached({QByteArrayView("size")}).size()) + kSignatureSlack;
    return seal;
}

QByteArray TSealCertificate::SignDetached(const QList<QByteArrayView> &mParts) const {
    return fKeys->fCrypto.fSealSign(fKeys->fSeal, mParts.data(), qsizetype(mParts.size()));
}

TSealCheck CheckDetachedSignature(const QByteArray &mCms, const QByteArray &mData) {
    return CryptoEntries().fCheckDetachedSignature(mCms, mData);
}
