// A seal certificate made for a test: a self-signed RSA key and certificate
// in a PKCS#12 file, through libcrypto. Never a real key.

#include "TestCertificate.h"

#include <openssl/bio.h>
#include <openssl/evp.h>
#include <openssl/pkcs12.h>
#include <openssl/rsa.h>
#include <openssl/x509.h>

#include <memory>
#include <stdexcept>

namespace {

// One deleter type serves every libcrypto object held here, each overload calling its own free
// function, so a throw at any step releases whatever was already made.
struct TFree {
    void operator()(EVP_PKEY *m) const { EVP_PKEY_free(m); }
    void operator()(X509 *m) const { X509_free(m); }
    void operator()(PKCS12 *m) const { PKCS12_free(m); }
    void operator()(BIO *m) const { BIO_free(m); }
};

} // namespace

QByteArray MakeSelfSignedPkcs12(const QString &mCommonName, const QByteArray &mPassword, const QDateTime &mNotBefore,
                                int mDays) {
    auto fail = [] { return std::runtime_error("libcrypto could not make the test certificate"); };
    std::unique_ptr<EVP_PKEY, TFree> key(EVP_RSA_gen(2048));
    std::unique_ptr<X509, TFree> cert(X509_new());
    if (!key || !cert)
        throw fail();
    // Version field 2 is X.509 version 3, because the field counts from zero.
    X509_set_version(cert.get(), 2);
    // The serial comes from the start time, masked to 31 bits so it stays a positive long.
    ASN1_INTEGER_set(X509_get_serialNumber(cert.get()), long(mNotBefore.toSecsSinceEpoch() & 0x7FFFFFFF));
    ASN1_TIME_set(X509_getm_notBefore(cert.get()), time_t(mNotBefore.toSecsSinceEpoch()));
    ASN1_TIME_set(X509_getm_notAfter(cert.get()), time_t(mNotBefore.addDays(mDays).toSecsSinceEpoch()));
    X509_set_pubkey(cert.get(), key.get());
    X509_NAME *name = X509_get_subject_name(cert.get());
    const QByteArray cn = mCommonName.toUtf8();
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_UTF8, reinterpret_cast<const unsigned char *>(cn.constData()), -1,
                               -1, 0);
    // Issuer equals subject, and the key signs its own certificate below, which makes it
    // self-signed.
    X509_set_issuer_name(cert.get(), name);
    if (!X509_sign(cert.get(), key.get(), EVP_sha256()))
        throw fail();
    std::unique_ptr<PKCS12, TFree> p12(
        PKCS12_create(mPassword.constData(), cn.constData(), key.get(), cert.get(), nullptr, 0, 0, 0, 0, 0));
    if (!p12)
        throw fail();
    std::unique_ptr<BIO, TFree> out(BIO_new(BIO_s_mem()));
    if (!i2d_PKCS12_bio(out.get(), p12.get()))
        throw fail();
    char *bytes = nullptr;
    // The pointer leads into the BIO's own buffer, which is freed with out on return, so
    // QByteArray copies the bytes first.
    const long size = BIO_get_mem_data(out.get(), &bytes);
    return QByteArray(bytes, int(size));
}
