/*
 * Builds a self-signed elliptic-curve CA in memory and a server certificate signed with its key,
 * then hands both to Qt as PEM. Each certificate is filled in unsigned by one helper, given its
 * remaining extensions and signed last, because a signature covers only what the certificate holds
 * at that moment. Keys, certificates and BIOs sit in owning pointers, so the exception from a
 * failed check releases them.
 */
#include "certificate_authority.h"

#include <QHostAddress>

#include <openssl/bio.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rand.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <memory>
#include <stdexcept>
#include <string>

namespace {
// The free function must return void to fit this parameter, so BIO uses BIO_free_all: BIO_free
// returns an int and would not match.
template<typename T, void (*Free)(T *)> struct Deleter {
    void operator()(T *p) const { Free(p); }
};
using Key = std::unique_ptr<EVP_PKEY, Deleter<EVP_PKEY, EVP_PKEY_free>>;
using Cert = std::unique_ptr<X509, Deleter<X509, X509_free>>;
using Bio = std::unique_ptr<BIO, Deleter<BIO, BIO_free_all>>;

void check(bool ok, const char *what) {
    if (!ok)
        throw std::runtime_error(std::string("OpenSSL failed: ") + what);
}

Key newKey() {
    Key key(EVP_EC_gen("P-256"));
    check(key != nullptr, "EC key generation");
    return key;
}

// OpenSSL computes "hash" from the subject's public key and "keyid" from the issuer's key
// identifier, so both must be in place before this is called for them.
void addExtension(X509 *cert, X509 *issuer, int nid, const std::string &value) {
    X509V3_CTX ctx;
    X509V3_set_ctx_nodb(&ctx);
    X509V3_set_ctx(&ctx, issuer, cert, nullptr, nullptr, 0);
    X509_EXTENSION *extension = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value.c_str());
    check(extension != nullptr, "certificate extension");
    // -1 appends. The certificate stores its own copy, so the original is still ours to free.
    X509_add_ext(cert, extension, -1);
    X509_EXTENSION_free(extension);
}

// A null issuer makes a self-issued CA certificate, otherwise a server certificate. The result is
// unsigned: the caller may add extensions and must sign it.
Cert newCertificate(EVP_PKEY *key, const char *commonName, X509 *issuer, EVP_PKEY *issuerKey) {
    Cert cert(X509_new());
    check(cert != nullptr, "X509_new");
    // The field counts from zero: 2 means X.509 v3, the version that has extensions.
    X509_set_version(cert.get(), 2);
    unsigned char serial[16];
    check(RAND_bytes(serial, sizeof serial) == 1, "RAND_bytes");
    // With the top bit clear, the serial number is positive in 16 bytes; a first byte of 0xff
    // becomes 0x7f.
    serial[0] &= 0x7f;
    BIGNUM *number = BN_bin2bn(serial, sizeof serial, nullptr);
    BN_to_ASN1_INTEGER(number, X509_get_serialNumber(cert.get()));
    BN_free(number);
    // Starting an hour back lets clients whose clocks run a little behind accept the certificate.
    X509_gmtime_adj(X509_getm_notBefore(cert.get()), -3600);
    X509_gmtime_adj(X509_getm_notAfter(cert.get()), 60L * 60 * 24 * 30);
    X509_NAME *name = X509_get_subject_name(cert.get());
    X509_NAME_add_entry_by_txt(name, "O", MBSTRING_ASC,
                               reinterpret_cast<const unsigned char *>("Nimbora Cloud Simulator"),
                               -1, -1, 0);
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC,
                               reinterpret_cast<const unsigned char *>(commonName), -1, -1, 0);
    X509_set_issuer_name(cert.get(), issuer ? X509_get_subject_name(issuer) : name);
    X509_set_pubkey(cert.get(), key);
    X509 *signer = issuer ? issuer : cert.get();
    addExtension(cert.get(), signer, NID_subject_key_identifier, "hash");
    if (!issuer) {
        addExtension(cert.get(), signer, NID_basic_constraints, "critical,CA:TRUE");
        addExtension(cert.get(), signer, NID_key_usage, "critical,keyCertSign,cRLSign");
    } else {
        addExtension(cert.get(), signer, NID_authority_key_identifier, "keyid");
        addExtension(cert.get(), signer, NID_basic_constraints, "critical,CA:FALSE");
        addExtension(cert.get(), signer, NID_key_usage, "critical,digitalSignature");
        addExtension(cert.get(), signer, NID_ext_key_usage, "serverAuth");
    }
    (void)issuerKey;
    return cert;
}

QByteArray pem(X509 *cert) {
    Bio bio(BIO_new(BIO_s_mem()));
    check(PEM_write_bio_X509(bio.get(), cert) == 1, "PEM_write_bio_X509");
    char *data = nullptr;
    // The pointer leads into the BIO's own memory, so the bytes are copied before the BIO is freed
    // on return.
    const long size = BIO_get_mem_data(bio.get(), &data);
    return QByteArray(data, size);
}

QByteArray pem(EVP_PKEY *key) {
    Bio bio(BIO_new(BIO_s_mem()));
    // No cipher is given, so the key is written unencrypted and QSslKey can read it without a
    // passphrase.
    check(PEM_write_bio_PrivateKey(bio.get(), key, nullptr, nullptr, 0, nullptr, nullptr) == 1,
          "PEM_write_bio_PrivateKey");
    char *data = nullptr;
    const long size = BIO_get_mem_data(bio.get(), &data);
    return QByteArray(data, size);
}
} // namespace

CertificateAuthority CertificateAuthority::generate(const QStringList &names) {
    Key caKey = newKey();
    Cert ca = newCertificate(caKey.get(), "Nimbora Cloud Simulator CA", nullptr, nullptr);
    check(X509_sign(ca.get(), caKey.get(), EVP_sha256()) > 0, "signing the CA");

    Key serverKey = newKey();
    const std::string first = names.value(0, QStringLiteral("localhost")).toStdString();
    Cert server = newCertificate(serverKey.get(), first.c_str(), ca.get(), caKey.get());
    std::string alternatives;
    for (const QString &name : names) {
        if (!alternatives.empty())
            alternatives += ',';
        alternatives += (QHostAddress(name).isNull() ? "DNS:" : "IP:") + name.toStdString();
    }
    addExtension(server.get(), ca.get(), NID_subject_alt_name, alternatives);
    check(X509_sign(server.get(), caKey.get(), EVP_sha256()) > 0, "signing the server");

    CertificateAuthority authority;
    authority.caCertificatePem = pem(ca.get());
    authority.serverCertificate = QSslCertificate(pem(server.get()), QSsl::Pem);
    authority.serverKey = QSslKey(pem(serverKey.get()), QSsl::Ec, QSsl::Pem);
    return authority;
}
