/*
 * Encrypts short secrets under a camera's RSA public key with libcrypto. Each encryption starts
 * from the two hexadecimal texts: they become big numbers, then a parameter list, then a key that
 * is used once and freed. The library's functions come from a table obtained at run time, so the
 * helpers are handed that table and library objects are held by pointers that carry their own free
 * function.
 */
#include "camera/rsa_public_key.h"

#include "core/openssl_library.h"

#include <QLoggingCategory>

#include <openssl/core_names.h>

#include <algorithm>
#include <cctype>
#include <memory>
#include <string>

namespace {
Q_LOGGING_CATEGORY(lc, "rsa_public_key")

// libcrypto's functions, loaded at their first use; RSAException when it cannot be loaded.
const OpenSSLLibrary::Functions &crypto() {
    QString error;
    if (const auto *functions = OpenSSLLibrary::functions(&error))
        return *functions;
    throw RSAException(error.toStdString());
}

// Freed by the library's own function (only ever made once the library is loaded).
template<typename T> using Owned = std::unique_ptr<T, void (*)(T *)>;
using BigNum = Owned<BIGNUM>;
using ParamBuilder = Owned<OSSL_PARAM_BLD>;
using Params = Owned<OSSL_PARAM>;
using KeyContext = Owned<EVP_PKEY_CTX>;
using Key = Owned<EVP_PKEY>;

// Takes the oldest queued libcrypto error for the message, then empties the queue so that what is
// left cannot be blamed for a later failure. With nothing queued the message is just the given
// text.
[[noreturn]] void fail(const OpenSSLLibrary::Functions &f, const char *what) {
    const unsigned long code = f.ERR_get_error();
    f.ERR_clear_error();
    std::string message = what;
    if (code != 0) {
        char text[256];
        f.ERR_error_string_n(code, text, sizeof text);
        message += ": ";
        message += text;
    }
    throw RSAException(message);
}

// An unsigned hexadecimal text, read as if "0x" stood before it.
BigNum hexNumber(const OpenSSLLibrary::Functions &f, const QString &text, const char *what) {
    const QByteArray digits = text.toLatin1();
    // Checked beforehand because BN_hex2bn accepts a leading minus sign and stops quietly at the
    // first character that is no digit.
    const bool allHex = !digits.isEmpty() && std::all_of(digits.begin(), digits.end(), [](char c) {
        return std::isxdigit(static_cast<unsigned char>(c));
    });
    if (!allHex || text.size() != digits.size())
        throw RSAException(std::string("not a hexadecimal number: ") + what);
    // A null pointer makes BN_hex2bn allocate the number. It returns the count of digits read:
    // "10001" gives 5 and the value 65537.
    BIGNUM *number = nullptr;
    if (f.BN_hex2bn(&number, digits.constData()) != digits.size()) {
        f.BN_free(number);
        fail(f, what);
    }
    return BigNum(number, f.BN_free);
}

Key publicKey(const OpenSSLLibrary::Functions &f, const QString &modulusText,
              const QString &exponentText) {
    const BigNum n = hexNumber(f, modulusText, "modulus");
    const BigNum e = hexNumber(f, exponentText, "exponent");
    // The builder keeps only references to n and e until OSSL_PARAM_BLD_to_param has run, so both
    // must outlive that call.
    const ParamBuilder builder(f.OSSL_PARAM_BLD_new(), f.OSSL_PARAM_BLD_free);
    if (!builder || !f.OSSL_PARAM_BLD_push_BN(builder.get(), OSSL_PKEY_PARAM_RSA_N, n.get()) ||
        !f.OSSL_PARAM_BLD_push_BN(builder.get(), OSSL_PKEY_PARAM_RSA_E, e.get()))
        fail(f, "cannot build the key parameters");
    const Params params(f.OSSL_PARAM_BLD_to_param(builder.get()), f.OSSL_PARAM_free);
    const KeyContext context(f.EVP_PKEY_CTX_new_from_name(nullptr, "RSA", nullptr),
                             f.EVP_PKEY_CTX_free);
    if (!params || !context || f.EVP_PKEY_fromdata_init(context.get()) <= 0)
        fail(f, "cannot make an RSA key");
    EVP_PKEY *key = nullptr;
    if (f.EVP_PKEY_fromdata(context.get(), &key, EVP_PKEY_PUBLIC_KEY, params.get()) <= 0)
        fail(f, "the key is not a valid RSA public key");
    return Key(key, f.EVP_PKEY_free);
}
} // namespace

nlohmann::ordered_json PublicKey::toJson() const {
    nlohmann::ordered_json key = nlohmann::ordered_json::object();
    key["RSAPublicKeyE"] = exponentText.toStdString();
    key["RSAPublicKeyN"] = modulusText.toStdString();
    return key;
}

QByteArray PublicKey::encrypt(const QByteArray &message) const {
    const OpenSSLLibrary::Functions &f = crypto();
    const Key key = publicKey(f, modulusText, exponentText);
    const KeyContext context(f.EVP_PKEY_CTX_new(key.get(), nullptr), f.EVP_PKEY_CTX_free);
    if (!context || f.EVP_PKEY_encrypt_init(context.get()) <= 0 ||
        f.EVP_PKEY_CTX_set_rsa_padding(context.get(), RSA_PKCS1_PADDING) <= 0)
        fail(f, "cannot start the encryption");
    size_t length = 0;
    const auto *in = reinterpret_cast<const unsigned char *>(message.constData());
    // With no output buffer the call only reports the size needed, 256 for a 2048-bit key.
    if (f.EVP_PKEY_encrypt(context.get(), nullptr, &length, in, size_t(message.size())) <= 0)
        fail(f, "cannot size the encryption");
    QByteArray out(qsizetype(length), '\0');
    if (f.EVP_PKEY_encrypt(context.get(), reinterpret_cast<unsigned char *>(out.data()), &length,
                           in, size_t(message.size())) <= 0) {
        // Logs the size alone, since the message may be a password or another secret. A 2048-bit
        // key takes 245 bytes; 246 end here.
        qCInfo(lc) << "RSA encryption refused a message of" << message.size() << "bytes.";
        fail(f, "the message cannot be encrypted with this key");
    }
    out.truncate(qsizetype(length));
    return out;
}

QString PublicKey::encryptedBase64(const QString &secret) const {
    // The key's limit applies to the UTF-8 bytes, so a letter such as é uses up two of them.
    return QString::fromLatin1(encrypt(secret.toUtf8()).toBase64());
}
