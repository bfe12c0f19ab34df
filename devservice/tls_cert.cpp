#include "tls_cert.h"

#include <memory>
#include <openssl/bio.h>
#include <openssl/bn.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rand.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

namespace {

template <typename T, void (*Free)(T *)> struct Deleter {
    void operator()(T *p) const { Free(p); }
};
using PKeyPtr = std::unique_ptr<EVP_PKEY, Deleter<EVP_PKEY, EVP_PKEY_free>>;
using X509Ptr = std::unique_ptr<X509, Deleter<X509, X509_free>>;
using BioPtr = std::unique_ptr<BIO, Deleter<BIO, BIO_free_all>>;
using BnPtr = std::unique_ptr<BIGNUM, Deleter<BIGNUM, BN_free>>;

[[noreturn]] void fail(const char *what) {
    std::string text = std::string("certificate: ") + what;
    if (const unsigned long code = ERR_get_error()) {
        char buf[256];
        ERR_error_string_n(code, buf, sizeof buf);
        text += std::string(" (") + buf + ")";
    }
    ERR_clear_error();
    throw CertificateError(text);
}

void check(int ok, const char *what) {
    if (ok <= 0)
        fail(what);
}

PKeyPtr newKey() {
    PKeyPtr key(EVP_PKEY_Q_keygen(nullptr, nullptr, "EC", "P-256"));
    if (!key)
        fail("key generation failed");
    return key;
}

void addExtension(X509 *cert, X509V3_CTX *ctx, int nid, const std::string &value) {
    X509_EXTENSION *ext = X509V3_EXT_conf_nid(nullptr, ctx, nid, value.c_str());
    if (!ext)
        fail("bad extension value");
    const int ok = X509_add_ext(cert, ext, -1);
    X509_EXTENSION_free(ext);
    check(ok, "cannot add extension");
}

std::string joined(const std::vector<std::string> &names) {
    std::string out;
    for (const std::string &n : names) {
        if (!out.empty())
            out += ',';
        out += n;
    }
    return out;
}

std::string bioText(BIO *bio) {
    char *data = nullptr;
    const long size = BIO_get_mem_data(bio, &data);
    return std::string(data, size_t(size));
}

std::string keyPem(EVP_PKEY *key) {
    BioPtr bio(BIO_new(BIO_s_mem()));
    check(PEM_write_bio_PrivateKey(bio.get(), key, nullptr, nullptr, 0, nullptr, nullptr),
          "cannot write key");
    return bioText(bio.get());
}

std::string certPem(X509 *cert) {
    BioPtr bio(BIO_new(BIO_s_mem()));
    check(PEM_write_bio_X509(bio.get(), cert), "cannot write certificate");
    return bioText(bio.get());
}

// issuerCert/issuerKey null: self-signed by `key`.
PemPair build(const std::string &commonName, const std::vector<std::string> &altNames, long notBefore,
              long notAfter, bool isCa, X509 *issuerCert, EVP_PKEY *issuerKey) {
    PKeyPtr key = newKey();
    X509Ptr cert(X509_new());
    if (!cert)
        fail("out of memory");
    check(X509_set_version(cert.get(), 2), "cannot set version");

    unsigned char serial[16];
    check(RAND_bytes(serial, sizeof serial), "no random serial");
    serial[0] &= 0x7f; // positive
    BnPtr bn(BN_bin2bn(serial, sizeof serial, nullptr));
    if (!bn || !BN_to_ASN1_INTEGER(bn.get(), X509_get_serialNumber(cert.get())))
        fail("cannot set serial");

    if (!X509_gmtime_adj(X509_getm_notBefore(cert.get()), notBefore) ||
        !X509_gmtime_adj(X509_getm_notAfter(cert.get()), notAfter))
        fail("cannot set validity");

    X509_NAME *name = X509_get_subject_name(cert.get());
    check(X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_UTF8,
                                     reinterpret_cast<const unsigned char *>(commonName.c_str()), -1, -1, 0),
          "bad common name");
    check(X509_set_issuer_name(cert.get(), issuerCert ? X509_get_subject_name(issuerCert) : name),
          "cannot set issuer");
    check(X509_set_pubkey(cert.get(), key.get()), "cannot set public key");

    X509V3_CTX ctx;
    X509V3_set_ctx_nodb(&ctx);
    X509V3_set_ctx(&ctx, issuerCert ? issuerCert : cert.get(), cert.get(), nullptr, nullptr, 0);
    if (isCa) {
        addExtension(cert.get(), &ctx, NID_basic_constraints, "critical,CA:TRUE");
        addExtension(cert.get(), &ctx, NID_key_usage, "critical,digitalSignature,keyCertSign,cRLSign");
    } else {
        addExtension(cert.get(), &ctx, NID_basic_constraints, "critical,CA:FALSE");
        addExtension(cert.get(), &ctx, NID_key_usage, "critical,digitalSignature,keyEncipherment");
    }
    addExtension(cert.get(), &ctx, NID_ext_key_usage, "serverAuth");
    addExtension(cert.get(), &ctx, NID_subject_key_identifier, "hash");
    if (issuerCert)
        addExtension(cert.get(), &ctx, NID_authority_key_identifier, "keyid:always");
    if (!altNames.empty())
        addExtension(cert.get(), &ctx, NID_subject_alt_name, joined(altNames));

    check(X509_sign(cert.get(), issuerKey ? issuerKey : key.get(), EVP_sha256()), "cannot sign");
    return {certPem(cert.get()), keyPem(key.get())};
}

} // namespace

PemPair makeSelfSignedCertificate(const std::string &commonName,
                                  const std::vector<std::string> &subjectAltNames,
                                  long notBeforeOffsetSeconds, long notAfterOffsetSeconds) {
    return build(commonName, subjectAltNames, notBeforeOffsetSeconds, notAfterOffsetSeconds, true, nullptr,
                 nullptr);
}

PemPair makeCertificateSignedBy(const PemPair &issuer, const std::string &commonName,
                                const std::vector<std::string> &subjectAltNames, long notBeforeOffsetSeconds,
                                long notAfterOffsetSeconds) {
    BioPtr certBio(BIO_new_mem_buf(issuer.certificatePem.data(), int(issuer.certificatePem.size())));
    X509Ptr issuerCert(PEM_read_bio_X509(certBio.get(), nullptr, nullptr, nullptr));
    if (!issuerCert)
        fail("cannot read the issuer's certificate");
    BioPtr keyBio(BIO_new_mem_buf(issuer.privateKeyPem.data(), int(issuer.privateKeyPem.size())));
    PKeyPtr issuerKey(PEM_read_bio_PrivateKey(keyBio.get(), nullptr, nullptr, nullptr));
    if (!issuerKey)
        fail("cannot read the issuer's key");
    return build(commonName, subjectAltNames, notBeforeOffsetSeconds, notAfterOffsetSeconds, false,
                 issuerCert.get(), issuerKey.get());
}
