#pragma once

#include <QByteArray>
#include <QString>

#include <nlohmann/json.hpp>

#include <stdexcept>

// The RSA implementation refused a key or a message (bad hexadecimal text, a secret longer than
// the key allows), or could not be loaded.
class RSAException : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A camera's RSA public key as the camera publishes it: modulus and exponent as hexadecimal
// texts without a "0x" prefix.
struct PublicKey {
    QString modulusText;
    QString exponentText;

    // The key object sent beside every secret: {"RSAPublicKeyE": …, "RSAPublicKeyN": …}, the texts
    // exactly as received.
    nlohmann::ordered_json toJson() const;

    // RSAES-PKCS1-v1_5 of the bytes under this key: k bytes (the modulus length), leading zero
    // bytes kept. Throws RSAException for a bad key, a message longer than k - 11 bytes, or when
    // the cipher library (libcrypto, loaded at its first use) cannot be loaded.
    QByteArray encrypt(const QByteArray &message) const;

    // The secret's UTF-8 bytes encrypted with encrypt(), as standard Base64 without line breaks.
    QString encryptedBase64(const QString &secret) const;
};
