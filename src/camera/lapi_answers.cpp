#include "camera/lapi_answers.h"

#include "core/http_body.h"
#include "core/json_values.h"

#include <QLoggingCategory>
#include <QStringList>

#include <limits>

namespace {
Q_LOGGING_CATEGORY(lc, "lapi_answers")

using ordered_json = nlohmann::ordered_json;

// The limits of int are handed over as the accepted range, so the cast below has nothing to cut
// off.
std::optional<int> intFrom(const ordered_json &value) {
    const auto number = JsonValues::integerFrom(value, std::numeric_limits<int>::min(),
                                                std::numeric_limits<int>::max());
    if (!number)
        return std::nullopt;
    return int(*number);
}
} // namespace

QString LapiResponse::text() const {
    return decodedByCharset(body, headers.value("content-type"));
}

QString LapiResponse::headersText() const {
    QStringList pieces;
    // QMap iterates in key order, so the log shows the headers sorted by name and not as they
    // arrived.
    for (auto it = headers.cbegin(); it != headers.cend(); ++it)
        pieces << QString::fromLatin1(it.key() + ": " + it.value());
    return QLatin1Char('{') + pieces.join(QStringLiteral(", ")) + QLatin1Char('}');
}

void LapiAnswers::log(const LapiResponse &response, bool withBody) {
    qCInfo(lc).noquote() << "statusCode:" << response.statusCode;
    qCInfo(lc).noquote() << "headers:" << response.headersText();
    if (withBody)
        qCInfo(lc).noquote() << "body:" << response.text();
}

std::optional<nlohmann::ordered_json> LapiAnswers::parsed(const LapiResponse &response,
                                                          const char *operation) {
    try {
        return JsonValues::parsed<ordered_json>(response.text().toStdString());
    } catch (const ordered_json::exception &error) {
        qCInfo(lc).noquote() << QStringLiteral("Error(%1):").arg(QLatin1String(operation))
                             << error.what();
        return std::nullopt;
    }
}

bool LapiAnswers::isJsonObject(const LapiResponse &response, const char *operation) {
    const std::optional<ordered_json> value = parsed(response, operation);
    return value && value->is_object();
}

bool LapiAnswers::logInAccepted(const LapiResponse &response) {
    // The order of the tests matters: operator[] on a const JSON object has undefined behaviour
    // for a missing member, so contains comes first at each level. The last comparison is numeric,
    // so 0 and 0.0 pass while the text "0" does not.
    const std::optional<ordered_json> value = parsed(response, "logIn");
    return value && value->is_object() && value->contains("Response") &&
           (*value)["Response"].is_object() && (*value)["Response"].contains("ResponseCode") &&
           (*value)["Response"]["ResponseCode"] == 0;
}

std::optional<PublicKey> LapiAnswers::publicKey(const LapiResponse &response) {
    const std::optional<ordered_json> value = parsed(response, "getPublicKey");
    if (!value || !value->is_object() || !value->contains("Response") ||
        !(*value)["Response"].is_object() || !(*value)["Response"].contains("Data"))
        return std::nullopt;
    const ordered_json &data = (*value)["Response"]["Data"];
    PublicKey key;
    // Data without both members leaves the key empty and falls through to the exponent test, which
    // returns none.
    if (data.is_object() && data.contains("RSAPublicKeyE") && data.contains("RSAPublicKeyN")) {
        if (!data["RSAPublicKeyE"].is_string() || !data["RSAPublicKeyN"].is_string())
            return std::nullopt;
        key.exponentText = QString::fromStdString(data["RSAPublicKeyE"].get<std::string>());
        key.modulusText = QString::fromStdString(data["RSAPublicKeyN"].get<std::string>());
    }
    if (key.exponentText.isEmpty())
        return std::nullopt;
    return key;
}

QList<User> LapiAnswers::users(const LapiResponse &response) {
    QList<User> users;
    const std::optional<ordered_json> value = parsed(response, "getUsers");
    if (!value || !value->is_object() || !value->contains("Response"))
        return users;
    const ordered_json &envelope = (*value)["Response"];
    if (!envelope.is_object() || !envelope.contains("Data") || !envelope["Data"].is_object())
        return users;
    const ordered_json &data = envelope["Data"];
    if (!data.contains("Num") || !data.contains("UserDetailInfoList"))
        return users;
    const ordered_json &num = data["Num"];
    const ordered_json &list = data["UserDetailInfoList"];
    if (!num.is_number() || !list.is_array())
        return users;
    // Entries past the end of the list count as missing ones.
    const double count = num.get<double>();
    // The count stays a double, so an odd Num needs no conversion to an index: with three entries,
    // 2 reads two, 2.5 reads three, 9 reads three and -1 reads none.
    for (std::size_t index = 0; index < list.size() && double(index) < count; ++index) {
        const ordered_json &entry = list[index];
        // A skipped entry still uses up one place of the count: with Num 2 and an incomplete first
        // entry, at most one user is returned.
        if (!entry.is_object() || !entry.contains("UerID") || !entry.contains("UserName") ||
            !entry.contains("Level"))
            continue;
        const std::optional<int> id = intFrom(entry["UerID"]);
        const std::optional<int> level = intFrom(entry["Level"]);
        const ordered_json &name = entry["UserName"];
        if (!id || !level || !name.is_string())
            continue;
        users.append({*id, QString::fromStdString(name.get<std::string>()), *level});
    }
    return users;
}
