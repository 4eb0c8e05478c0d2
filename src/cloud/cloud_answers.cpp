/*
 * Turns the cloud service's answer texts into records, strings and counts. Each reader first
 * passes its text through parsed(), which gives nothing for text that cannot be read as JSON, then
 * checks the shape and takes strings through text(). A missing key or a top level that is no
 * object gives an empty result, while a field of the wrong type in a record throws CloudTypeError,
 * so callers have to expect both. The list readers differ just in their keys and record type and
 * share listOf(). No state is kept between calls.
 */
#include "cloud/cloud_answers.h"

#include "core/json_values.h"

#include <QLoggingCategory>

#include <algorithm>
#include <functional>
#include <initializer_list>

namespace {
Q_LOGGING_CATEGORY(lc, "cloud_answers")

using json = nlohmann::json;

// Callers check that the key is there first, with hasKeys() or contains(): at() throws the JSON
// library's own exception for a missing key, and outside parsed() nothing turns that into a
// CloudTypeError.
QString text(const json &object, const char *key) {
    const json &value = object.at(key);
    if (!value.is_string()) {
        // The message names the key and the JSON type but not the value, which may be a token.
        throw CloudTypeError(std::string("the value of \"") + key + "\" is " + value.type_name() +
                             ", not a string");
    }
    return QString::fromStdString(value.get<std::string>());
}

// Presence is all that counts: a key holding null passes here, and text() then throws on it
// instead of the entry being skipped.
bool hasKeys(const json &entry, std::initializer_list<const char *> keys) {
    for (const char *key : keys) {
        if (!entry.contains(key))
            return false;
    }
    return true;
}

// The one reading of a paged list: the entries of "results" that hold every key, each made into a
// record. "results" must be an array of objects; anything else is a type error.
template<typename Record>
QList<Record> listOf(const QString &body, const char *operation,
                     std::initializer_list<const char *> keys,
                     const std::function<Record(const json &)> &make) {
    QList<Record> records;
    const std::optional<json> value = CloudAnswers::parsed(body, operation);
    // Text that is not JSON, an object without "results" and an empty array all give the same
    // empty list; a caller that must tell them apart has to look at the body itself.
    if (!value || !value->is_object() || !value->contains("results"))
        return records;
    const json &list = value->at("results");
    if (!list.is_array())
        throw CloudTypeError(std::string("\"results\" is ") + list.type_name() + ", not an array");
    // A pass of its own, so a stray entry is reported ahead of a bad field: for projects, [{"id":
    // 1, "name": "a"}, 7] throws for the 7, not for the numeric id.
    for (const json &entry : list) {
        if (!entry.is_object()) {
            throw CloudTypeError(std::string("an entry of \"results\" is ") + entry.type_name() +
                                 ", not an object");
        }
    }
    for (const json &entry : list) {
        // An entry short of a key is dropped without a log line. A throw from make() discards the
        // records gathered so far, so one wrong-typed field fails the whole list.
        if (hasKeys(entry, keys))
            records.append(make(entry));
    }
    return records;
}
} // namespace

std::optional<nlohmann::json> CloudAnswers::parsed(const QString &text, const char *operation) {
    try {
        return JsonValues::parsed<json>(text.toStdString());
    } catch (const json::exception &error) {
        // Only the kind and position are told: the text around them may be part of a token.
        const auto *syntax = dynamic_cast<const json::parse_error *>(&error);
        // Depth is asked about first; otherwise a text nested too deeply would be reported with
        // one of the two messages below.
        const QString reason =
            JsonValues::isTooDeep(error)
                ? QStringLiteral("FormatException: JSON nested deeper than %1 levels")
                      .arg(JsonValues::maxDepth)
            : syntax
                ? QStringLiteral("FormatException: not valid JSON (at byte %1)").arg(syntax->byte)
                : QStringLiteral("FormatException: a JSON value out of range (error %1)")
                      .arg(error.id);
        qCInfo(lc).noquote() << QStringLiteral("Error(%1): ").arg(QLatin1String(operation)) +
                                    reason;
        return std::nullopt;
    }
}

QList<Project> CloudAnswers::projects(const QString &body) {
    // The key list and the function must agree: a key taken by text() but left out of the list
    // would make an entry without it throw instead of being skipped.
    return listOf<Project>(body, "getProjects", {"id", "name"}, [](const json &entry) {
        return Project{text(entry, "id"), text(entry, "name")};
    });
}

QList<CameraGroup> CloudAnswers::cameraGroups(const QString &body) {
    return listOf<CameraGroup>(body, "getCameraGroups", {"id", "name"}, [](const json &entry) {
        return CameraGroup{text(entry, "id"), text(entry, "name")};
    });
}

QList<Camera> CloudAnswers::cameras(const QString &body) {
    // All five keys are required. A camera without "camera_group" is left out, while one whose
    // group is null makes the whole call throw.
    return listOf<Camera>(
        body, "getCameras", {"id", "name", "model_name", "serial_number", "camera_group"},
        [](const json &entry) {
            return Camera{text(entry, "id"), text(entry, "name"), text(entry, "model_name"),
                          text(entry, "serial_number"), text(entry, "camera_group")};
        });
}

qint64 CloudAnswers::listCount(const QString &text) {
    const std::optional<json> value = parsed(text, "listCount");
    if (!value || !value->is_object() || !value->contains("count"))
        return -1;
    // The range starts at 0, so -1 cannot be mistaken for a count. RedidAveAPICaller::isLastPage()
    // takes it as "unknown" and goes by the size of the page instead.
    return JsonValues::clampedIntegerFrom(value->at("count"), 0, std::numeric_limits<qint64>::max())
        .value_or(-1);
}

std::optional<TokenAnswer> CloudAnswers::token(const QString &body, const char *operation) {
    const std::optional<json> value = parsed(body, operation);
    if (!value || !value->is_object() ||
        !hasKeys(*value, {"access_token", "expires_in", "refresh_token"}))
        return std::nullopt;
    // All three are checked before any is taken, so a bad answer never leaves a half-new pair.
    TokenAnswer answer;
    answer.accessToken = text(*value, "access_token");
    const json &expiresIn = value->at("expires_in");
    // A text such as "3600" is refused, not converted.
    if (!expiresIn.is_number_integer()) {
        throw CloudTypeError(std::string("the value of \"expires_in\" is ") +
                             expiresIn.type_name() + ", not an integer");
    }
    // An integer beyond 64 bits or beyond the longest lifetime is held to that lifetime; a
    // negative one means already expired.
    answer.expiresIn = JsonValues::clampedIntegerFrom(expiresIn, 0, maxExpiresIn).value_or(0);
    answer.refreshToken = text(*value, "refresh_token");
    return answer;
}

QString CloudAnswers::userEmail(const QString &body) {
    const std::optional<json> value = parsed(body, "getAuthenticatedUser");
    if (!value || !value->is_object() || !value->contains("user"))
        return QString();
    const json &user = value->at("user");
    if (!user.is_object())
        throw CloudTypeError(std::string("\"user\" is ") + user.type_name() + ", not an object");
    // A user without an email reads as empty, just like an answer without a user, but an email of
    // null throws. RedidAveAPICaller::getAuthenticatedUser() turns the empty text into an
    // exception.
    return user.contains("email") ? text(user, "email") : QString();
}

QString CloudAnswers::connectionInfo(const QString &body) {
    const std::optional<json> value = parsed(body, "startCameraRegistration");
    if (!value || !value->is_object() || !value->contains("connection_info"))
        return QString();
    // The text is handed on as it came; an object or null in its place throws.
    return text(*value, "connection_info");
}
