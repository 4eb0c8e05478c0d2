#pragma once

#include "camera/rsa_public_key.h"

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QString>

#include <nlohmann/json.hpp>

#include <optional>

// One answer of a camera's local HTTP API.
struct LapiResponse {
    int statusCode = 0;
    QMap<QByteArray, QByteArray> headers; // names in lower case
    QByteArray body;
    // Whether the answer came to credentials sent after the camera's digest challenge (false: the
    // camera answered without asking for any).
    bool challenged = false;

    // The body decoded by the charset named in Content-Type, ISO-8859-1 when none is named.
    QString text() const;
    // The headers as one line for the log.
    QString headersText() const;
};

// One user account of a camera.
struct User {
    int id = 0;
    QString name;
    int level = 0;

    bool operator==(const User &) const = default;
};

// The judgements of a camera's answers. Answers are outside input, never trusted: nothing here
// throws, whatever the body holds.
namespace LapiAnswers {

// Status code, headers and (unless left out) body of an answer, one INFO line each.
void log(const LapiResponse &response, bool withBody = true);

// The body as JSON; none (and an INFO line naming the operation) when it is not JSON.
std::optional<nlohmann::ordered_json> parsed(const LapiResponse &response, const char *operation);

// The body parses as a JSON object.
bool isJsonObject(const LapiResponse &response, const char *operation);

// The log-in succeeded ("Response"."ResponseCode" is 0).
bool logInAccepted(const LapiResponse &response);

// The RSA key of a key answer, none when the answer holds no usable key.
std::optional<PublicKey> publicKey(const LapiResponse &response);

// The users of a user list answer, in list order; entries that are not complete are skipped.
QList<User> users(const LapiResponse &response);

} // namespace LapiAnswers
