#pragma once

#include <QString>

#include <openssl/bn.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/param_build.h>
#include <openssl/params.h>
#include <openssl/rand.h>
#include <openssl/rsa.h>

// The OpenSSL functions that the registration-file cipher and the cameras' RSA keys call. The
// programs do not link libcrypto: it is loaded with QLibrary when one of these is first needed, so
// a process that never encrypts never maps it (Qt's TLS back-end loads it on its own when TLS is
// first used). The OpenSSL headers still give the types, constants and macros; every function is
// called through the table, whose members have the type of OpenSSL's own declaration.
#define NIMBORA_OPENSSL_FUNCTIONS(F)                                                               \
    F(BN_free)                                                                                     \
    F(BN_hex2bn)                                                                                   \
    F(ERR_clear_error)                                                                             \
    F(ERR_error_string_n)                                                                          \
    F(ERR_get_error)                                                                               \
    F(EVP_CIPHER_CTX_ctrl)                                                                         \
    F(EVP_CIPHER_CTX_free)                                                                         \
    F(EVP_CIPHER_CTX_new)                                                                          \
    F(EVP_DecryptFinal_ex)                                                                         \
    F(EVP_DecryptInit_ex)                                                                          \
    F(EVP_DecryptUpdate)                                                                           \
    F(EVP_EncryptFinal_ex)                                                                         \
    F(EVP_EncryptInit_ex)                                                                          \
    F(EVP_EncryptUpdate)                                                                           \
    F(EVP_PKEY_CTX_free)                                                                           \
    F(EVP_PKEY_CTX_new)                                                                            \
    F(EVP_PKEY_CTX_new_from_name)                                                                  \
    F(EVP_PKEY_CTX_set_rsa_padding)                                                                \
    F(EVP_PKEY_encrypt)                                                                            \
    F(EVP_PKEY_encrypt_init)                                                                       \
    F(EVP_PKEY_free)                                                                               \
    F(EVP_PKEY_fromdata)                                                                           \
    F(EVP_PKEY_fromdata_init)                                                                      \
    F(EVP_aes_256_gcm)                                                                             \
    F(OSSL_PARAM_BLD_free)                                                                         \
    F(OSSL_PARAM_BLD_new)                                                                          \
    F(OSSL_PARAM_BLD_push_BN)                                                                      \
    F(OSSL_PARAM_BLD_to_param)                                                                     \
    F(OSSL_PARAM_free)                                                                             \
    F(RAND_bytes)

namespace OpenSSLLibrary {

struct Functions {
#define NIMBORA_OPENSSL_MEMBER(name) decltype(&::name) name = nullptr;
    NIMBORA_OPENSSL_FUNCTIONS(NIMBORA_OPENSSL_MEMBER)
#undef NIMBORA_OPENSSL_MEMBER
};

// The table, loaded and resolved at the first call. When libcrypto or one of the functions cannot
// be loaded: nullptr, with the reason in *error ("The encryption library (libcrypto.so.3) could
// not be loaded: …"), logged once; the next call tries again. Callers turn the reason into their
// own exception.
const Functions *functions(QString *error);

// For tests: the next call loads the library of this name and version (as QLibrary takes them)
// instead, and resolves everything anew; empty texts mean libcrypto again.
void loadForTests(const QString &name, const QString &version);

} // namespace OpenSSLLibrary
