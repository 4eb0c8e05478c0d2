#pragma once

#include "core/commons.h"

#include <QByteArray>
#include <QCoroTask>
#include <QHash>
#include <QList>
#include <QPair>
#include <QString>

// A failure of the registration-file cipher that callers see: no key table loaded, a key table that
// does not decode, a key text that is not hexadecimal. Never carries a key value or plain text.
class AESEncryptionException : public IOException {
public:
    using IOException::IOException;
    QString className() const override { return QStringLiteral("AESEncryptionException"); }
};

// The registration-file container: Base64 of a zlib stream of one line
// "Base64(ciphertext),Base64(key name),Base64(nonce),Base64(tag)", the ciphertext being AES-256-GCM
// of the UTF-8 plain text under one of the named keys of the key table, with a 16-byte nonce and no
// associated data.
//
// The key table is one per process (_keys). The program decodes it at its first use (ensureLoaded,
// which encryption and decryption call themselves); the simulators, tools and the command line fill
// it synchronously with load(). Objects hold no state: make one per call.
class AESEncryption {
public:
    // Key name → key value (64 hexadecimal digits).
    using KeyTable = QHash<QString, QString>;

    // Decodes the table text of the settings (NIMBORA_KEY_TABLE, --key-table-file, built-in
    // default) into _keys. It first lets the event loop run once, so that starting it does not
    // delay the first frame. Fails with an error when the table does not decode; keys stored before
    // the failure stay.
    static QCoro::Task<> init();
    // The same for a given table text, at once.
    static void load(const QString &tableText);
    // Whether any key is loaded.
    static bool isLoaded();
    // Whether any key is loaded, after decoding the table text of the settings when nothing is
    // loaded yet and nobody has called load() or unload(). A table that does not decode is logged
    // (never its content) and tried again at the next use. Never fails.
    static bool ensureLoaded();
    // The names of the loaded keys (never their values).
    static QStringList keyNames();
    // Empties the table again and keeps it empty until the next load() (for tests and tools that
    // switch tables, or that need a missing table).
    static void unload();
    // Back to the state of a starting process: empty, decoded from the settings at first use.
    static void forget();

    // The container text for the plain text. Fails with AESEncryptionException when the randomly
    // chosen key is not in the table (the table does not decode, or was unloaded), or when the
    // cipher library (libcrypto, loaded at its first use) cannot be loaded.
    QCoro::Task<QString> encryptCloudRecIni(QString text) const;
    // The plain text in the container text, or "" when anything fails. Never fails.
    QCoro::Task<QString> decryptCloudRecIni(QString text) const;

    // The same two, synchronously (simulators, the command line, benchmarks). Like the two above,
    // they decode the key table at their first use (ensureLoaded).
    static QString encryptNow(const QString &text);
    static QString decryptNow(const QString &text);

    // The bytes written as hexadecimal digits, two characters a byte from the start; a pair that
    // is not a hexadecimal number is skipped. An empty text or an odd length is an error.
    static QByteArray _valuesFromHexString(const QString &text);

    // Building blocks, public for the key table tool and for tests. Those that call the cipher
    // library fail with AESEncryptionException when it cannot be loaded.
    struct Sealed {
        QByteArray cipherText;
        QByteArray tag; // 16 bytes
    };
    // AES-256-GCM with any nonce length (GHASH-derived counter for nonces other than 12 bytes).
    static Sealed gcmEncrypt(const QByteArray &key, const QByteArray &nonce,
                             const QByteArray &plain);
    // Throws AESEncryptionException when the tag does not match.
    static QByteArray gcmDecrypt(const QByteArray &key, const QByteArray &nonce,
                                 const QByteArray &cipherText, const QByteArray &tag);
    // zlib stream (RFC 1950) at level 6, window 15, memory level 8, default strategy.
    static QByteArray zlibCompress(const QByteArray &data);
    // Throws AESEncryptionException for a stream that is not complete zlib data, or that inflates
    // beyond maxInflatedSize.
    static QByteArray zlibDecompress(const QByteArray &data);
    static constexpr qsizetype maxInflatedSize = 64 * 1024 * 1024;
    // The container for the plain bytes with the given second field, key and nonce.
    static QString seal(const QByteArray &plain, const QByteArray &secondField,
                        const QByteArray &key, const QByteArray &nonce);
    // A key table text: {"keys":{name:value,…}} sealed with tableKey (32 bytes), whose hexadecimal
    // text is the second field.
    static QString makeKeyTable(const QList<QPair<QString, QString>> &keys,
                                const QByteArray &tableKey, const QByteArray &nonce);
    // Cryptographically secure random bytes.
    static QByteArray randomBytes(int count);

private:
    static KeyTable _keys;
    // Set by load() and unload(): the table is what their caller made it, never decoded at use.
    static bool _managed;
};
