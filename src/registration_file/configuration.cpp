#include "registration_file/configuration.h"

#include "core/json_values.h"
#include "registration_file/aes_encryption.h"

#include <QLoggingCategory>

#include <nlohmann/json.hpp>

namespace {
Q_LOGGING_CATEGORY(lc, "configuration")

using Json = nlohmann::ordered_json;

// _parseCheck() asks only that these members exist. A null value passes:
// {"admin_pass":null,"serial_num":"1","user":"a","pass":"b"} is accepted as a device.
const char *const kRequiredMembers[] = {"admin_pass", "serial_num", "user", "pass"};

// The parser's own message quotes the text near the error, which may be a password: only the kind
// and the position are told.
QString describe(const nlohmann::json::exception &error) {
    if (JsonValues::isTooDeep(error))
        return QStringLiteral("nested deeper than %1 levels").arg(JsonValues::maxDepth);
    if (const auto *syntax = dynamic_cast<const nlohmann::json::parse_error *>(&error))
        return QStringLiteral("syntax error at byte %1").arg(syntax->byte);
    // For example a number too large for a double (out_of_range 406).
    return QStringLiteral("JSON error %1").arg(error.id);
}

Json parse(const QString &text) {
    const QByteArray utf8 = text.toUtf8();
    return JsonValues::parsed<Json>(std::string_view(utf8.constData(), std::size_t(utf8.size())));
}

// The returned reference points into the optional and is valid only while that field keeps its
// value. An empty string counts as set; only nullopt throws.
const QString &valueOf(const std::optional<QString> &field, const char *name) {
    if (!field)
        throw ConfigurationException(
            QStringLiteral("registration file setting %1 is not set").arg(QLatin1String(name)));
    return *field;
}

// The setting's text; nullopt for null; an error for any other kind of value.
std::optional<QString> readSetting(const Json &device, const char *key) {
    const auto member = device.find(key);
    // An absent member is treated like null, which lets _parse() keep the value the field already
    // had.
    if (member == device.end() || member->is_null())
        return std::nullopt;
    if (!member->is_string())
        throw ConfigurationException(
            QStringLiteral("registration file member %1 is not text").arg(QLatin1String(key)));
    return QString::fromStdString(member->get<std::string>());
}
} // namespace

QCoro::Task<> Configuration::loadEncrypted(QByteArray bytes) {
    _encrypted = QString::fromUtf8(bytes);
    qCDebug(lc).noquote() << "string(loadEncrypted).length:" << _encrypted->size();
    // A container that cannot be opened gives "", which is not valid JSON and therefore fails the
    // check that follows.
    _decrypted = co_await AESEncryption().decryptCloudRecIni(*_encrypted);
    if (!_parseCheck(*_decrypted)) {
        // The field is set but empty, so decrypted() returns "" instead of throwing; callers test
        // for that.
        _decrypted = QString();
        co_return;
    }
    _parse();
}

// The settings are not read here: user() and userPassword() keep throwing after this load unless
// _parse() has filled them.
QCoro::Task<> Configuration::loadDecrypted(QByteArray bytes) {
    _decrypted = QString::fromUtf8(bytes);
    if (_parseCheck(*_decrypted))
        _encrypted = co_await AESEncryption().encryptCloudRecIni(*_decrypted);
    else
        _encrypted = QString();
}

QCoro::Task<> Configuration::update() {
    // The edits go into this local copy. If a setting is unset, valueOf() throws before _decrypted
    // or _encrypted has changed.
    Json json;
    try {
        json = parse(valueOf(_decrypted, "content"));
    } catch (const nlohmann::json::exception &error) {
        qCInfo(lc).noquote() << "Error(update):" << describe(error);
        json = Json();
    }
    if (json.is_object()) {
        // An object whose device is absent or null is written back without the settings, and they
        // may then be unset.
        const auto device = json.find("device");
        if (device != json.end() && !device->is_null()) {
            if (!device->is_object())
                throw ConfigurationException(
                    QStringLiteral("registration file member device is not an object"));
            (*device)["admin_pass"] = valueOf(adminPassword, "admin_pass").toStdString();
            (*device)["user"] = valueOf(_user, "user").toStdString();
            (*device)["pass"] = valueOf(_userPassword, "pass").toStdString();
        }
        _decrypted = QString::fromStdString(json.dump());
    } else {
        _decrypted = QString();
    }
    _encrypted = co_await AESEncryption().encryptCloudRecIni(*_decrypted);
}

const QString &Configuration::user() const {
    return valueOf(_user, "user");
}

const QString &Configuration::userPassword() const {
    return valueOf(_userPassword, "pass");
}

const QString &Configuration::decrypted() const {
    return valueOf(_decrypted, "content");
}

const QString &Configuration::encrypted() const {
    return valueOf(_encrypted, "container");
}

bool Configuration::_parseCheck(const QString &text) {
    Json json;
    try {
        json = parse(text);
    } catch (const nlohmann::json::exception &error) {
        qCInfo(lc).noquote() << "error(_parse_check):" << describe(error);
        return false;
    }
    if (!json.is_object())
        return false;
    const auto device = json.find("device");
    if (device == json.end() || !device->is_object())
        return false;
    for (const char *member : kRequiredMembers) {
        if (!device->contains(member))
            return false;
    }
    return true;
}

// Reads the settings in order and stores each at once, so an error at "user" leaves adminPassword
// already replaced. Null or absent settings do not clear earlier values.
void Configuration::_parse() {
    Json json;
    try {
        json = parse(valueOf(_decrypted, "content"));
    } catch (const nlohmann::json::exception &error) {
        throw ConfigurationException(
            QStringLiteral("registration file content: %1").arg(describe(error)));
    }
    const auto device = json.find("device");
    if (device == json.end())
        return;
    if (auto value = readSetting(*device, "admin_pass"))
        adminPassword = value;
    if (auto value = readSetting(*device, "user"))
        _user = value;
    if (auto value = readSetting(*device, "pass"))
        _userPassword = value;
}
