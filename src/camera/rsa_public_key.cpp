#include "camera/rsa_public_key.h"

#include <QLoggingCategory>

#include <openssl/bn.h>
#include <openssl/core_names.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/param_build.h>
#include <openssl/rsa.h>

#include <algorithm>
#include <cctype>
#include <memory>
#include <string>

namespace {
Q_LOGGING_CATEGORY(lc, "rsa_public_key")

template<auto Free> struct Deleter {
    template<typename T> void operator()(T *p) const { Free(p); }
};
using BigNum = std::unique_ptr<BIGNUM, Deleter<BN_free>>;
using ParamBuilder = std::unique_ptr<OSSL_PARAM_BLD, Deleter<OSSL_PARAM_BLD_free>>;
using Params = std::unique_ptr<OSSL_PARAM, Deleter<OSSL_PARAM_free>>;
using KeyContext = std::unique_ptr<EVP_PKEY_CTX, Deleter<EVP_PKEY_CTX_free>>;
using Key = std::unique_ptr<EVP_PKEY, Deleter<EVP_PKEY_free>>;

[[noreturn]] void fail(const char *what) {
    const unsigned long code = ERR_get_error();
    ERR_clear_error();
    std::string message = what;
    if (code != 0) {
        char text[256];
        ERR_error_string_n(code, text, sizeof text);
        message += ": ";
        message += text;
    }
    throw RSAException(message);
}

// An unsigned hexadecimal text, read as if "0x" stood before it.
BigNum hexNumber(const QString &text, const char *what) {
    const QByteArray digits = text.toLatin1();
    const bool allHex = !digits.isEmpty() && std::all_of(digits.begin(), digits.end(), [](char c) {
        return std::isxdigit(static_cast<unsigned char>(c));
    });
    if (!allHex || text.size() != digits.size())
        throw RSAException(std::string("not a hexadecimal number: ") + what);
    BIGNUM *number = nullptr;
    if (BN_hex2bn(&number, digits.constData()) != digits.size())
        fail(what);
    return BigNum(number);
}

Key publicKey(const QString &modulusText, const QString &exponentText) {
    const BigNum n = hexNumber(modulusText, "modulus");
    const BigNum e = hexNumber(exponentText, "exponent");
    const ParamBuilder builder(OSSL_PARAM_BLD_new());
    if (!builder || !OSSL_PARAM_BLD_push_BN(builder.get(), OSSL_PKEY_PARAM_RSA_N, n.get()) ||
        !OSSL_PARAM_BLD_push_BN(builder.get(), OSSL_PKEY_PARAM_RSA_E, e.get()))
        fail("cannot build the key parameters");
    const Params params(OSSL_PARAM_BLD_to_param(builder.get()));
    const KeyContext context(EVP_PKEY_CTX_new_from_name(nullptr, "RSA", nullptr));
    if (!params || !context || EVP_PKEY_fromdata_init(context.get()) <= 0)
        fail("cannot make an RSA key");
    EVP_PKEY *key = nullptr;
    if (EVP_PKEY_fromdata(context.get(), &key, EVP_PKEY_PUBLIC_KEY, params.get()) <= 0)
        fail("the key is not a valid RSA public key");
    return Key(key);
}
} // namespace

nlohmann::ordered_json PublicKey::toJson() const {
    nlohmann::ordered_json key = nlohmann::ordered_json::object();
    key["RSAPublicKeyE"] = exponentText.toStdString();
    key["RSAPublicKeyN"] = modulusText.toStdString();
    return key;
}

QByteArray PublicKey::encrypt(const QByteArray &message) const {
    const Key key = publicKey(modulusText, exponentText);
    const KeyContext context(EVP_PKEY_CTX_new(key.get(), nullptr));
    if (!context || EVP_PKEY_encrypt_init(context.get()) <= 0 ||
        EVP_PKEY_CTX_set_rsa_padding(context.get(), RSA_PKCS1_PADDING) <= 0)
        fail("cannot start the encryption");
    size_t length = 0;
    const auto *in = reinterpret_cast<const unsigned char *>(message.constData());
    if (EVP_PKEY_encrypt(context.get(), nullptr, &length, in, size_t(message.size())) <= 0)
        fail("cannot size the encryption");
    QByteArray out(qsizetype(length), '\0');
    if (EVP_PKEY_encrypt(context.get(), reinterpret_cast<unsigned char *>(out.data()), &length, in,
                         size_t(message.size())) <= 0) {
        qCInfo(lc) << "RSA encryption refused a message of" << message.size() << "bytes.";
        fail("the message cannot be encrypted with this key");
    }
    out.truncate(qsizetype(length));
    return out;
}

QString PublicKey::encryptedBase64(const QString &secret) const {
    return QString::fromLatin1(encrypt(secret.toUtf8()).toBase64());
}
