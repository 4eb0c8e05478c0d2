/*
 * Encrypts and decrypts registration-file texts with AES-256-GCM, using named keys from a table
 * that is itself stored in the same layered form. Writing goes through seal: encrypt, join four
 * Base64 fields with commas, compress, Base64 again. openLayers undoes the outer layers for both
 * the key table and the containers, and gcmDecrypt then checks the tag. The static key table is
 * shared by all instances and is filled by load, either through init or at first use through
 * ensureLoaded. Failures travel as AESEncryptionException, which decryptNow turns into an empty
 * text.
 */
#include "registration_file/aes_encryption.h"

#include "core/json_values.h"
#include "core/openssl_library.h"
#include "core/settings.h"

#include <QCoroTimer>
#include <QLoggingCategory>
#include <QStringDecoder>
#include <QStringList>

#include <nlohmann/json.hpp>
#include <zlib.h>

#include <chrono>
#include <memory>

namespace {
Q_LOGGING_CATEGORY(lc, "aes_encryption")

constexpr int kTagLength = 16;
// Longer than GCM's default of 12 bytes, so both directions must set the nonce length on the
// context before they pass the nonce.
constexpr int kNonceLength = 16;
constexpr int kKeyLength = 32;

// libcrypto's functions, loaded at their first use; AESEncryptionException when it cannot be
// loaded.
const OpenSSLLibrary::Functions &crypto() {
    QString error;
    if (const auto *functions = OpenSSLLibrary::functions(&error))
        return *functions;
    throw AESEncryptionException(error);
}

using CipherContext = std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)>;

// The deleter comes from the loaded function table too, so the library that made the context frees
// it, also when a later step throws.
CipherContext newContext(const OpenSSLLibrary::Functions &f) {
    CipherContext context(f.EVP_CIPHER_CTX_new(), f.EVP_CIPHER_CTX_free);
    if (!context)
        throw AESEncryptionException(QStringLiteral("cipher context could not be created"));
    return context;
}

const unsigned char *bytes(const QByteArray &data) {
    return reinterpret_cast<const unsigned char *>(data.constData());
}

// data() detaches a shared QByteArray, so writing through this pointer leaves other copies alone.
// The const overload above reads without that copy.
unsigned char *bytes(QByteArray &data) {
    return reinterpret_cast<unsigned char *>(data.data());
}

// libcrypto gets bare pointers and would read 32 bytes of key whatever the array holds, so the
// length has to be checked before the cipher is set up.
void checkKeyAndNonce(const QByteArray &key, const QByteArray &nonce) {
    if (key.size() != kKeyLength)
        throw AESEncryptionException(
            QStringLiteral("key length %1 is not %2 bytes").arg(key.size()).arg(kKeyLength));
    if (nonce.isEmpty())
        throw AESEncryptionException(QStringLiteral("empty nonce"));
}

QByteArray base64Decode(const QByteArray &text, const char *what) {
    // Without AbortOnBase64DecodingErrors Qt skips invalid characters and returns whatever is
    // left, so damaged text would pass for other data.
    auto result = QByteArray::fromBase64Encoding(text, QByteArray::Base64Encoding |
                                                           QByteArray::AbortOnBase64DecodingErrors);
    if (!result)
        throw AESEncryptionException(QStringLiteral("%1 is not Base64").arg(QLatin1String(what)));
    return *result;
}

QString strictUtf8(const QByteArray &data, const char *what) {
    // Stateless makes a sequence cut off at the end an error; otherwise the decoder would hold it
    // back for a next call. QString::fromUtf8 would put replacement characters in place of bad
    // bytes instead of reporting them.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = decoder(data);
    if (decoder.hasError())
        throw AESEncryptionException(QStringLiteral("%1 is not UTF-8").arg(QLatin1String(what)));
    return text;
}

// The four fields of a container or table text, each Base64-decoded.
struct Fields {
    // The ciphertext, without its tag.
    QByteArray first;
    // In a container the name of the key, such as "3"; in the key table the table's own key as
    // hexadecimal text.
    QByteArray second;
    QByteArray nonce;
    QByteArray tag;
};

// Undoes seal from the outside in: Base64, zlib, UTF-8, then the split. The comma is not in the
// Base64 alphabet, so it cannot occur inside a field.
Fields openLayers(const QString &text) {
    // Characters outside Latin-1 become '?', which is not Base64 either.
    const QByteArray binarized = base64Decode(text.toLatin1(), "container");
    qCDebug(lc).noquote() << "binarized.length:" << binarized.size();
    const QString joined = strictUtf8(AESEncryption::zlibDecompress(binarized), "joined text");
    const QStringList split = joined.split(QLatin1Char(','));
    qCDebug(lc).noquote() << "split:" << split.size() << "parts";
    // Fields after the fourth are ignored.
    if (split.size() < 4)
        throw AESEncryptionException(
            QStringLiteral("%1 fields instead of at least 4").arg(split.size()));
    return {
        base64Decode(split[0].toLatin1(), "field 1"), base64Decode(split[1].toLatin1(), "field 2"),
        base64Decode(split[2].toLatin1(), "field 3"), base64Decode(split[3].toLatin1(), "field 4")};
}

// Writes two lower-case digits per byte, the form that _valuesFromHexString reads back: a 32-byte
// key becomes 64 characters.
QString hexText(const QByteArray &data) {
    return QString::fromLatin1(data.toHex());
}

// Gives 0 to 15, or -1 for a character that is not a hexadecimal digit: 'b' and 'B' both give 11.
int readHexDigit(QChar c) {
    const char16_t u = c.unicode();
    if (u >= u'0' && u <= u'9')
        return u - u'0';
    if (u >= u'a' && u <= u'f')
        return u - u'a' + 10;
    if (u >= u'A' && u <= u'F')
        return u - u'A' + 10;
    return -1;
}
} // namespace

AESEncryption::KeyTable AESEncryption::_keys;
// While true, ensureLoaded leaves the table as it is, even when empty. load and unload set it;
// forget clears it, and so does ensureLoaded after its own attempt to load.
bool AESEncryption::_managed = false;

QCoro::Task<> AESEncryption::init() {
    // Let the first frame go out before the table is decoded.
    co_await QCoro::sleepFor(std::chrono::milliseconds(0));
    // A failure here reaches whoever awaits the task, and _managed stays true, so later uses do
    // not try again by themselves. ensureLoaded, by contrast, logs the failure and stays ready to
    // retry.
    load(Settings::instance().keyTable);
}

// Adds to _keys without clearing it first: a name already present gets the new value and other
// names stay. Each layer that cannot be read throws.
void AESEncryption::load(const QString &tableText) {
    _managed = true;
    const Fields fields = openLayers(tableText);
    // The table text carries its own key: the second field decodes to hexadecimal digits, and 64
    // of them give the 32 bytes that gcmDecrypt demands.
    const QByteArray tableKey = _valuesFromHexString(strictUtf8(fields.second, "table key"));
    qCDebug(lc).noquote() << "encrypted.length:" << fields.first.size();
    qCDebug(lc).noquote() << "key.length:" << tableKey.size();
    qCDebug(lc).noquote() << "iv.length:" << fields.nonce.size();
    qCDebug(lc).noquote() << "tag.length:" << fields.tag.size();
    // gcmDecrypt accepts tags from 1 to 16 bytes, so the full length has to be demanded here.
    if (fields.tag.size() != kTagLength)
        throw AESEncryptionException(QStringLiteral("key table tag is not 16 bytes"));
    const QByteArray plain = gcmDecrypt(tableKey, fields.nonce, fields.first, fields.tag);

    nlohmann::ordered_json json;
    try {
        json = JsonValues::parsed<nlohmann::ordered_json>(
            std::string_view(plain.constData(), std::size_t(plain.size())));
    } catch (const nlohmann::json::exception &) {
        // The parser's message quotes the text around the error: keep key material out of it.
        throw AESEncryptionException(QStringLiteral("key table is not JSON"));
    }
    if (!json.is_object())
        throw AESEncryptionException(QStringLiteral("key table is not a JSON object"));
    const auto keys = json.find("keys");
    // A table without "keys" is accepted and adds nothing; isLoaded then tells whether there are
    // any keys.
    if (keys == json.end())
        return;
    if (!keys->is_object())
        throw AESEncryptionException(QStringLiteral("key table member \"keys\" is not an object"));
    for (auto it = keys->begin(); it != keys->end(); ++it) {
        // A null value leaves the name out, so a container that names it fails like one with an
        // unknown key.
        if (it.value().is_null())
            continue;
        if (!it.value().is_string())
            throw AESEncryptionException(QStringLiteral("key table value is not text"));
        const QString name = QString::fromStdString(it.key());
        // The value stays hexadecimal text until it is used. A key of the wrong length or form
        // therefore loads without complaint and fails only in encryptNow or decryptNow.
        _keys.insert(name, QString::fromStdString(it.value().get<std::string>()));
        qCDebug(lc).noquote() << "key added. name:" << name;
    }
}

bool AESEncryption::isLoaded() {
    return !_keys.isEmpty();
}

// Loads the table from the settings at first use and returns whether any key is there. It does not
// pass on load's exceptions, so callers find out from the result or from the missing key.
bool AESEncryption::ensureLoaded() {
    if (isLoaded() || _managed)
        return isLoaded();
    try {
        load(Settings::instance().keyTable);
        if (isLoaded())
            qCInfo(lc).noquote() << "registration-file key table loaded," << _keys.size() << "keys";
        else
            qCWarning(lc) << "The registration-file key table holds no key.";
    } catch (const std::exception &error) {
        // The messages name the layer that failed, never key material.
        qCWarning(lc).noquote() << "The registration-file key table could not be loaded:"
                                << error.what();
    }
    // While no key is loaded, the next use decodes the table again.
    _managed = false;
    return isLoaded();
}

QStringList AESEncryption::keyNames() {
    QStringList names = _keys.keys();
    // Sorted as text, so "10" would come before "2".
    names.sort();
    return names;
}

// Leaves the table empty for good: with _managed set, ensureLoaded does not bring it back. Only
// load, or forget followed by a use, fills it again.
void AESEncryption::unload() {
    _keys.clear();
    _managed = true;
}

// Returns to the starting state, so the next use loads the table from the settings as they are
// then.
void AESEncryption::forget() {
    _keys.clear();
    _managed = false;
}

// Nothing is awaited inside, so the work is done in one go on the calling thread. An exception
// from encryptNow is kept in the task and rethrown to whoever awaits it.
QCoro::Task<QString> AESEncryption::encryptCloudRecIni(QString text) const {
    co_return encryptNow(text);
}

QCoro::Task<QString> AESEncryption::decryptCloudRecIni(QString text) const {
    co_return decryptNow(text);
}

// Picks one of the keys "1" to "4" at random for each text and throws when that key is not in the
// table. All four must therefore be present, or some calls fail and others succeed.
QString AESEncryption::encryptNow(const QString &text) {
    ensureLoaded();
    const QByteArray plain = text.toUtf8();
    // 256 is a multiple of 4, so the low two bits of a random byte are uniform over 0..3.
    const int index = static_cast<unsigned char>(randomBytes(1).at(0)) & 3;
    // Key names count from 1: a random byte of 182 gives 182 & 3 = 2, hence key "3".
    const QString keyName = QString::number(index + 1);
    // A new nonce for each text: GCM loses both secrecy and authenticity when a nonce is used
    // twice with the same key.
    const QByteArray nonce = randomBytes(kNonceLength);
    const auto key = _keys.constFind(keyName);
    if (key == _keys.constEnd())
        throw AESEncryptionException(
            QStringLiteral("key \"%1\" is not in the key table (not loaded)").arg(keyName));
    // The key name goes along unencrypted as the second field, because decryptNow needs it to find
    // the key before it can decrypt.
    return seal(plain, keyName.toUtf8(), _valuesFromHexString(*key), nonce);
}

// Returns an empty text for every failure and logs the reason. A container that really holds an
// empty text gives an empty result too, so isEmpty() alone does not prove an error.
QString AESEncryption::decryptNow(const QString &text) {
    ensureLoaded();
    try {
        const Fields fields = openLayers(text);
        qCDebug(lc).noquote() << "encrypted.length:" << fields.first.size();
        const QString keyName = strictUtf8(fields.second, "key name");
        qCInfo(lc).noquote() << "key.length:" << keyName.size();
        qCInfo(lc).noquote() << "iv.length:" << fields.nonce.size();
        qCInfo(lc).noquote() << "tag.length:" << fields.tag.size();
        const auto value = _keys.constFind(keyName);
        if (value == _keys.constEnd())
            throw AESEncryptionException(QStringLiteral("key name not in the key table"));
        // A shortened tag would weaken the check; the container always carries 16 bytes.
        if (fields.tag.size() != kTagLength)
            throw AESEncryptionException(QStringLiteral("tag is not 16 bytes"));
        // Stricter than gcmDecrypt, which takes a nonce of any length but zero; encryptNow writes
        // 16 bytes.
        if (fields.nonce.size() != kNonceLength)
            throw AESEncryptionException(QStringLiteral("nonce is not 16 bytes"));
        const QByteArray plain =
            gcmDecrypt(_valuesFromHexString(*value), fields.nonce, fields.first, fields.tag);
        return QString::fromUtf8(plain);
    } catch (const std::exception &error) {
        qCInfo(lc).noquote() << error.what();
        return {};
    }
}

// Turns each pair of digits into one byte: "B7" gives 11 * 16 + 7 = 183. A pair with another
// character in it is left out, so a 64-digit key with one such pair comes to 31 bytes and
// checkKeyAndNonce refuses it.
QByteArray AESEncryption::_valuesFromHexString(const QString &text) {
    if (text.isEmpty())
        throw AESEncryptionException(QStringLiteral("empty hexadecimal text"));
    if (text.size() % 2 != 0)
        throw AESEncryptionException(QStringLiteral("hexadecimal text of odd length"));
    QByteArray values;
    values.reserve(text.size() / 2);
    for (qsizetype i = 0; i < text.size(); i += 2) {
        const int high = readHexDigit(text.at(i));
        const int low = readHexDigit(text.at(i + 1));
        if (high < 0 || low < 0)
            continue;
        values.append(static_cast<char>(high * 16 + low));
    }
    return values;
}

AESEncryption::Sealed AESEncryption::gcmEncrypt(const QByteArray &key, const QByteArray &nonce,
                                                const QByteArray &plain) {
    checkKeyAndNonce(key, nonce);
    const OpenSSLLibrary::Functions &f = crypto();
    CipherContext context = newContext(f);
    Sealed sealed;
    // GCM adds no padding, so the ciphertext is exactly as long as the plain text.
    sealed.cipherText.resize(plain.size());
    sealed.tag.resize(kTagLength);
    int length = 0;
    // The nonce length is set before key and nonce, so that 16-byte nonces go through GHASH.
    if (f.EVP_EncryptInit_ex(context.get(), f.EVP_aes_256_gcm(), nullptr, nullptr, nullptr) != 1 ||
        f.EVP_CIPHER_CTX_ctrl(context.get(), EVP_CTRL_GCM_SET_IVLEN, int(nonce.size()), nullptr) !=
            1 ||
        f.EVP_EncryptInit_ex(context.get(), nullptr, nullptr, bytes(key), bytes(nonce)) != 1)
        throw AESEncryptionException(QStringLiteral("cipher set-up failed"));
    // With an empty text the update is skipped and length stays 0; the final step still produces a
    // tag.
    if (!plain.isEmpty() && f.EVP_EncryptUpdate(context.get(), bytes(sealed.cipherText), &length,
                                                bytes(plain), int(plain.size())) != 1)
        throw AESEncryptionException(QStringLiteral("encryption failed"));
    int finalLength = 0;
    // The tag exists only once the final step has run, so the order of these two calls matters.
    if (f.EVP_EncryptFinal_ex(context.get(), bytes(sealed.cipherText) + length, &finalLength) !=
            1 ||
        f.EVP_CIPHER_CTX_ctrl(context.get(), EVP_CTRL_GCM_GET_TAG, kTagLength, bytes(sealed.tag)) !=
            1)
        throw AESEncryptionException(QStringLiteral("encryption failed"));
    sealed.cipherText.resize(length + finalLength);
    return sealed;
}

// Returns the plain text only after the tag has been checked. What EVP_DecryptUpdate writes is not
// yet authenticated, so it must not leave this method earlier.
QByteArray AESEncryption::gcmDecrypt(const QByteArray &key, const QByteArray &nonce,
                                     const QByteArray &cipherText, const QByteArray &tag) {
    checkKeyAndNonce(key, nonce);
    if (tag.isEmpty() || tag.size() > kTagLength)
        throw AESEncryptionException(QStringLiteral("tag length %1").arg(tag.size()));
    const OpenSSLLibrary::Functions &f = crypto();
    CipherContext context = newContext(f);
    QByteArray plain(cipherText.size(), Qt::Uninitialized);
    int length = 0;
    if (f.EVP_DecryptInit_ex(context.get(), f.EVP_aes_256_gcm(), nullptr, nullptr, nullptr) != 1 ||
        f.EVP_CIPHER_CTX_ctrl(context.get(), EVP_CTRL_GCM_SET_IVLEN, int(nonce.size()), nullptr) !=
            1 ||
        f.EVP_DecryptInit_ex(context.get(), nullptr, nullptr, bytes(key), bytes(nonce)) != 1)
        throw AESEncryptionException(QStringLiteral("cipher set-up failed"));
    if (!cipherText.isEmpty() &&
        f.EVP_DecryptUpdate(context.get(), bytes(plain), &length, bytes(cipherText),
                            int(cipherText.size())) != 1)
        throw AESEncryptionException(QStringLiteral("decryption failed"));
    // The control call takes a non-const pointer, so it gets a copy and not the caller's tag.
    QByteArray tagCopy = tag;
    int finalLength = 0;
    // The expected tag must be set before the final step, which does the comparing; a wrong key,
    // nonce, ciphertext or tag all fail here.
    if (f.EVP_CIPHER_CTX_ctrl(context.get(), EVP_CTRL_GCM_SET_TAG, int(tagCopy.size()),
                              bytes(tagCopy)) != 1 ||
        f.EVP_DecryptFinal_ex(context.get(), bytes(plain) + length, &finalLength) != 1)
        throw AESEncryptionException(QStringLiteral("authentication tag does not match"));
    plain.resize(length + finalLength);
    return plain;
}

// Writes a stream with a zlib header and a 32 KB window (15 bits), the same window size that
// zlibDecompress asks for.
QByteArray AESEncryption::zlibCompress(const QByteArray &data) {
    z_stream stream{};
    if (deflateInit2(&stream, 6, Z_DEFLATED, 15, 8, Z_DEFAULT_STRATEGY) != Z_OK)
        throw AESEncryptionException(QStringLiteral("zlib set-up failed"));
    // deflateBound needs the initialised stream. A buffer of that size lets a single deflate call
    // with Z_FINISH complete, so anything but Z_STREAM_END is an error.
    QByteArray out(qsizetype(deflateBound(&stream, uLong(data.size()))), Qt::Uninitialized);
    stream.next_in = const_cast<Bytef *>(bytes(data));
    stream.avail_in = uInt(data.size());
    stream.next_out = bytes(out);
    stream.avail_out = uInt(out.size());
    const int result = deflate(&stream, Z_FINISH);
    const auto written = qsizetype(stream.total_out);
    // Ended before the result is tested, so the stream's memory is released on the failing path
    // too.
    deflateEnd(&stream);
    if (result != Z_STREAM_END)
        throw AESEncryptionException(QStringLiteral("compression failed"));
    out.resize(written);
    return out;
}

QByteArray AESEncryption::zlibDecompress(const QByteArray &data) {
    z_stream stream{};
    if (inflateInit2(&stream, 15) != Z_OK)
        throw AESEncryptionException(QStringLiteral("zlib set-up failed"));
    // Made only after inflateInit2 has succeeded; it ends the stream on every way out, including
    // the throws in the loop.
    std::unique_ptr<z_stream, decltype(&inflateEnd)> guard(&stream, &inflateEnd);
    stream.next_in = const_cast<Bytef *>(bytes(data));
    stream.avail_in = uInt(data.size());
    QByteArray out;
    char chunk[16384];
    int result = Z_OK;
    // Runs until zlib reports the end of the stream; bytes after that end are not looked at.
    while (result != Z_STREAM_END) {
        stream.next_out = reinterpret_cast<Bytef *>(chunk);
        stream.avail_out = sizeof chunk;
        result = inflate(&stream, Z_NO_FLUSH);
        if (result != Z_OK && result != Z_STREAM_END)
            throw AESEncryptionException(QStringLiteral("not a zlib stream"));
        const qsizetype produced = qsizetype(sizeof chunk - stream.avail_out);
        // Tested before appending, so the result never grows past the limit. A small input can
        // inflate to about a thousand times its size, so the input's length alone is no bound.
        if (out.size() + produced > maxInflatedSize)
            throw AESEncryptionException(QStringLiteral("zlib stream inflates too far"));
        out.append(chunk, produced);
        // Input that stops right after the two header bytes, for example, gives Z_OK with no
        // output and nothing left to read: further calls could not get any further.
        if (result == Z_OK && produced == 0 && stream.avail_in == 0)
            throw AESEncryptionException(QStringLiteral("truncated zlib stream"));
    }
    return out;
}

// Shared by encryptNow and makeKeyTable, which differ in what they put in the second field. The
// order of the fields must match the one in openLayers.
QString AESEncryption::seal(const QByteArray &plain, const QByteArray &secondField,
                            const QByteArray &key, const QByteArray &nonce) {
    const Sealed sealed = gcmEncrypt(key, nonce, plain);
    qCInfo(lc).noquote() << "secretBox.cipherText.length:" << sealed.cipherText.size();
    // For 30 bytes of plain text and key "3" the fields are 40, 4 ("Mw=="), 24 and 24 characters
    // long, 95 with the three commas.
    const QByteArray joined = sealed.cipherText.toBase64() + ',' + secondField.toBase64() + ',' +
                              nonce.toBase64() + ',' + sealed.tag.toBase64();
    // The joined text opens with the built-in table, so only its length is logged.
    qCInfo(lc).noquote() << "joined.length:" << joined.size();
    return QString::fromLatin1(zlibCompress(joined).toBase64());
}

// Builds a table text that load can read. tableKey must be 32 bytes, or gcmEncrypt throws. When a
// name occurs twice, the later value wins.
QString AESEncryption::makeKeyTable(const QList<QPair<QString, QString>> &keys,
                                    const QByteArray &tableKey, const QByteArray &nonce) {
    nlohmann::ordered_json members = nlohmann::ordered_json::object();
    for (const auto &[name, value] : keys)
        members[name.toStdString()] = value.toStdString();
    nlohmann::ordered_json table = nlohmann::ordered_json::object();
    table["keys"] = members;
    const std::string text = table.dump();
    // The table key goes into the second field as hexadecimal text, where load picks it up to
    // decrypt the first.
    return seal(QByteArray::fromStdString(text), hexText(tableKey).toLatin1(), tableKey, nonce);
}

QByteArray AESEncryption::randomBytes(int count) {
    const OpenSSLLibrary::Functions &f = crypto();
    QByteArray data(count, Qt::Uninitialized);
    // Only 1 means success. Throwing on any other result keeps the uninitialised buffer from being
    // used as a nonce or for choosing a key.
    if (f.RAND_bytes(bytes(data), count) != 1)
        throw AESEncryptionException(QStringLiteral("no random bytes"));
    return data;
}
