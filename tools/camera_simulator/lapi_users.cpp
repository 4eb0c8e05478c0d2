// The camera's users and its RSA key: every secret that arrives is decrypted with the camera's own
// private key, so tests can read back what the camera now holds.

#include "lapi_server.h"

#include "body_form.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QLoggingCategory>

#include <openssl/bn.h>
#include <openssl/core_names.h>
#include <openssl/evp.h>
#include <openssl/rsa.h>

#include <map>
#include <memory>
#include <optional>

namespace {
Q_LOGGING_CATEGORY(lc, "lapi_users")

struct KeyFree {
    // Lets the unique_ptr below release an OpenSSL key, which has to go back through EVP_PKEY_free
    // and not through delete.
    void operator()(EVP_PKEY *key) const { EVP_PKEY_free(key); }
};
using Key = std::unique_ptr<EVP_PKEY, KeyFree>;

// A camera's key pair with its public half kept as hex text, the form in which rsaKey sends it and
// in which the key that comes back with a secret is compared.
struct CameraKey {
    Key key;
    QString modulusText;
    QString exponentText;
};

// One 2048-bit key per camera, made when it is first needed (a fraction of a second each, so
// that many cameras still start at once).
const CameraKey &keyOf(const SimulatedCamera &camera) {
    // Keyed by the camera's address and kept until the process ends, so a secret can still be
    // decrypted long after the public key was fetched. Map entries do not move when others are
    // added, so the references handed out stay valid while further cameras get their keys.
    static std::map<const SimulatedCamera *, CameraKey> keys;
    auto it = keys.find(&camera);
    if (it != keys.end())
        return it->second;
    CameraKey made;
    made.key.reset(EVP_RSA_gen(2048));
    // Both start as null so that EVP_PKEY_get_bn_param allocates the numbers itself; they then
    // belong to this function, which frees them below.
    BIGNUM *n = nullptr;
    BIGNUM *e = nullptr;
    if (!made.key || !EVP_PKEY_get_bn_param(made.key.get(), OSSL_PKEY_PARAM_RSA_N, &n) ||
        !EVP_PKEY_get_bn_param(made.key.get(), OSSL_PKEY_PARAM_RSA_E, &e))
        qFatal("cannot make the camera's RSA key");
    // BN_bn2hex writes upper-case digits, two for each byte: the exponent 65537 becomes "010001",
    // with its leading zero. Later checks compare this text exactly, so a client has to return it
    // as it was sent.
    char *nHex = BN_bn2hex(n);
    char *eHex = BN_bn2hex(e); // "010001"
    made.modulusText = QString::fromLatin1(nHex);
    made.exponentText = QString::fromLatin1(eHex);
    // The QStrings hold their own copies by now. The hex buffers come from OpenSSL's allocator and
    // must be released with its own function.
    OPENSSL_free(nHex);
    OPENSSL_free(eHex);
    BN_free(n);
    BN_free(e);
    return keys.emplace(&camera, std::move(made)).first->second;
}

// Turns Base64 text into the plain secret with the camera's private key. Malformed Base64 and a
// failed decryption both give nullopt, which callers treat as a refusal.
std::optional<QString> decrypted(const CameraKey &key, const QByteArray &base64) {
    // Aborting on errors matters because the default decoding skips invalid characters and would
    // pass on altered bytes.
    const auto result =
        QByteArray::fromBase64Encoding(base64, QByteArray::AbortOnBase64DecodingErrors);
    if (!result)
        return std::nullopt;
    const QByteArray *decoded = &result.decoded;
    std::unique_ptr<EVP_PKEY_CTX, decltype(&EVP_PKEY_CTX_free)> context(
        EVP_PKEY_CTX_new(key.key.get(), nullptr), EVP_PKEY_CTX_free);
    // The first decrypt call, without an output buffer, only reports the largest size the result
    // can have: 256 bytes for a 2048-bit key. The second call decrypts and sets the length to the
    // real one.
    size_t length = 0;
    const auto *in = reinterpret_cast<const unsigned char *>(decoded->constData());
    if (!context || EVP_PKEY_decrypt_init(context.get()) <= 0 ||
        EVP_PKEY_CTX_set_rsa_padding(context.get(), RSA_PKCS1_PADDING) <= 0 ||
        EVP_PKEY_decrypt(context.get(), nullptr, &length, in, size_t(decoded->size())) <= 0)
        return std::nullopt;
    QByteArray out(qsizetype(length), '\0');
    if (EVP_PKEY_decrypt(context.get(), reinterpret_cast<unsigned char *>(out.data()), &length, in,
                         size_t(decoded->size())) <= 0)
        return std::nullopt;
    // Cuts the buffer from its upper bound to the real text: an eight-character ASCII password
    // leaves 8 of the 256 bytes. Without this the password would carry trailing filler and match
    // nothing.
    out.truncate(qsizetype(length));
    return QString::fromUtf8(out);
}

LapiReply rsaKey(LapiContext &context, const LapiRequest &) {
    const CameraKey &key = keyOf(context.camera);
    return context.envelope(QJsonObject{{QStringLiteral("RSAPublicKeyE"), key.exponentText},
                                        {QStringLiteral("RSAPublicKeyN"), key.modulusText}});
}

QJsonArray usersOf(const LapiContext &context) {
    return context.state().value(QStringLiteral("users")).toArray();
}

// Reads the whole state and puts it back with only "users" replaced, since setState takes a
// complete object and the other members must survive.
void setUsers(LapiContext &context, const QJsonArray &users) {
    QJsonObject state = context.state();
    state.insert(QStringLiteral("users"), users);
    context.setState(state);
}

LapiReply userList(LapiContext &context, const LapiRequest &) {
    QJsonArray list;
    for (const QJsonValue &value : usersOf(context)) {
        const QJsonObject user = value.toObject();
        // Copies three members by name instead of passing the stored object on, which keeps
        // Password and BasePermission out of the answer.
        list.append(
            QJsonObject{{QStringLiteral("UerID"), user.value(QStringLiteral("UerID"))},
                        {QStringLiteral("UserName"), user.value(QStringLiteral("UserName"))},
                        {QStringLiteral("Level"), user.value(QStringLiteral("Level"))}});
    }
    return context.envelope(QJsonObject{{QStringLiteral("Num"), list.size()},
                                        {QStringLiteral("UserDetailInfoList"), list}});
}

constexpr int failed = 1;

// Adds a user ("ID" -1) or sets the password and level of the user with that ID (given as text).
LapiReply changeUser(LapiContext &context, const LapiRequest &request) {
    const QJsonObject body = QJsonDocument::fromJson(request.body).object();
    const CameraKey &key = keyOf(context.camera);
    const QJsonObject sentKey = body.value(QStringLiteral("RSAPublicKey")).toObject();
    // The key check comes before decryption: a secret encrypted for another key could not be read
    // with this camera's private key.
    if (sentKey.value(QStringLiteral("RSAPublicKeyN")).toString() != key.modulusText ||
        sentKey.value(QStringLiteral("RSAPublicKeyE")).toString() != key.exponentText) {
        qCInfo(lc) << "A user change arrived with another key.";
        return context.envelope(QJsonValue(), failed);
    }
    const std::optional<QString> password =
        decrypted(key, body.value(QStringLiteral("PIN")).toString().toLatin1());
    const QString name = body.value(QStringLiteral("UserName")).toString();
    if (!password || name.isEmpty())
        return context.envelope(QJsonValue(), failed);

    QJsonArray users = usersOf(context);
    const QJsonValue id = body.value(QStringLiteral("ID"));
    // The JSON type of "ID" matters here: the number -1 adds a user, while a change carries the ID
    // as text.
    if (id.isDouble() && id.toInt() == -1) {
        // The new ID is one above the highest in use: IDs 0, 1 and 3 give 4, and an empty list
        // gives 0. A name already taken ends the request before anything is stored.
        int nextId = 0;
        for (const QJsonValue &user : users) {
            if (user[QStringLiteral("UserName")].toString() == name)
                return context.envelope(QJsonValue(), failed);
            nextId = std::max(nextId, user[QStringLiteral("UerID")].toInt() + 1);
        }
        users.append(QJsonObject{{QStringLiteral("UerID"), nextId},
                                 {QStringLiteral("UserName"), name},
                                 {QStringLiteral("Level"), body.value(QStringLiteral("Level"))},
                                 {QStringLiteral("Password"), *password},
                                 {QStringLiteral("BasePermission"), 0}});
        setUsers(context, users);
        return context.envelope();
    }
    bool ok = false;
    const int wanted = id.toString().toInt(&ok);
    // The level arrives as text in a change and is stored as a number, so "1" becomes 1. Text that
    // is no number keeps the loop from running, and the change is refused.
    const int level = body.value(QStringLiteral("Level")).toString().toInt(&ok);
    for (qsizetype i = 0; ok && i < users.size(); ++i) {
        QJsonObject user = users[i].toObject();
        // ID and name must belong to the same user, so this route cannot rename anyone.
        if (user.value(QStringLiteral("UerID")).toInt() != wanted ||
            user.value(QStringLiteral("UserName")).toString() != name)
            continue;
        user.insert(QStringLiteral("Password"), *password);
        user.insert(QStringLiteral("Level"), level);
        // The object taken from the array is a copy, so it has to be written back before the list
        // is stored.
        users[i] = user;
        setUsers(context, users);
        return context.envelope();
    }
    return context.envelope(QJsonValue(), failed);
}

// Finds the user by name alone and replaces the permission number. An unknown name or a value that
// is not a number matches no user and ends in the refusal below.
LapiReply basePermission(LapiContext &context, const LapiRequest &request) {
    const QJsonObject body = QJsonDocument::fromJson(request.body).object();
    const QString name = body.value(QStringLiteral("UserName")).toString();
    QJsonArray users = usersOf(context);
    for (qsizetype i = 0; i < users.size(); ++i) {
        QJsonObject user = users[i].toObject();
        if (user.value(QStringLiteral("UserName")).toString() != name ||
            !body.value(QStringLiteral("BasePermission")).isDouble())
            continue;
        user.insert(QStringLiteral("BasePermission"), body.value(QStringLiteral("BasePermission")));
        users[i] = user;
        setUsers(context, users);
        return context.envelope();
    }
    return context.envelope(QJsonValue(), failed);
}

} // namespace

// Gives handlers in other files the same key check and decryption that changeUser applies to a
// password.
std::optional<QString> lapiDecryptedSecret(const SimulatedCamera &camera,
                                           const QJsonObject &sentKey, const QString &base64) {
    const CameraKey &key = keyOf(camera);
    if (sentKey.value(QStringLiteral("RSAPublicKeyN")).toString() != key.modulusText ||
        sentKey.value(QStringLiteral("RSAPublicKeyE")).toString() != key.exponentText)
        return std::nullopt;
    return decrypted(key, base64.toLatin1());
}

namespace {
// The user bodies: adding a user ("ID" and "Level" numbers) or setting a password (both
// texts), each with the key object first; and the base permission.
std::vector<BodyForm::Json> userForms(LapiContext &) {
    // Built once and shared by all cameras, as these forms depend on no setting. The two differ in
    // the types of "ID" and "Level", the difference by which changeUser tells adding from
    // changing.
    static const std::vector<BodyForm::Json> forms{
        BodyForm::form(R"({"RSAPublicKey":{"RSAPublicKeyE":"","RSAPublicKeyN":""},"PIN":"",)"
                       R"("ID":-1,"UserName":"","Level":1})"),
        BodyForm::form(R"({"RSAPublicKey":{"RSAPublicKeyE":"","RSAPublicKeyN":""},"PIN":"",)"
                       R"("ID":"","UserName":"","Level":""})"),
    };
    return forms;
}

std::vector<BodyForm::Json> permissionForms(LapiContext &) {
    static const std::vector<BodyForm::Json> forms{
        BodyForm::form(R"({"UserName":"","BasePermission":4071})")};
    return forms;
}

// These objects register their handlers while they are constructed, before main runs. The two GET
// routes name no forms, so a request body sent to them is refused.
const LapiHandlerRegistration rsaRoute{"GET", "/LAPI/V1.1/System/Security/RSA", rsaKey};
const LapiHandlerRegistration usersRoute{"GET", "/LAPI/V1.1/System/Security/User", userList};
const LapiHandlerRegistration changeRoute{"POST", "/LAPI/V1.1/System/Security/User", changeUser,
                                          userForms};
const LapiHandlerRegistration permissionRoute{
    "PUT", "/LAPI/V1.0/System/Security/User/BasePermission", basePermission, permissionForms};
} // namespace
