#pragma once

#include "camera.h"

#include <QByteArray>
#include <QHostAddress>
#include <QJsonObject>
#include <QJsonValue>
#include <QMap>
#include <QString>

#include <nlohmann/json.hpp>

#include <functional>
#include <optional>
#include <vector>

// The camera's local HTTP API: a small HTTP/1.1 server on port 80 of the camera's address (setting
// "lapi"."port") with digest authentication (MD5, qop "auth", a fresh nonce per challenge).
//
// Settings, in the camera's "settings"."lapi" object, read on every request:
//   port (80), realm ("Nimbora Camera"), adminPassword ("admin"),
//   noAuth: answer without asking for credentials,
//   noChallenge: answer 401 without a www-authenticate header,
//   base64Nonce: nonces in Base64 that end in "=",
//   noQop: challenges without qop,
//   notJson: every answer body is HTML,
//   responseCode, subResponseCode, statusCode: the codes of every envelope (0),
//   httpStatus: when above 0, the status of every authenticated answer,
//   rawBodies: {"METHOD /path": "body text"}, answers given as they stand,
//   silent: accept connections and never answer,
//   lenientBodies: take every request body whatever its members, their order and types (by
//     default a body must have the members of the Part, in its order and of its JSON types; any
//     other is refused with response code 1, and counted in "bodyRefusals" with the reason in
//     "lastBodyRefusal" of the state).
// What the camera holds ("state"."lapi"): users (UerID, UserName, Level, Password,
// BasePermission), and the last requests (method, target, authorization, body).
//
// Unauthenticated control paths for tests and tools (not part of a camera):
//   GET /simulator/state      the camera's "state"."lapi" object
//   PUT /simulator/settings   merges the body object into "settings"."lapi"
struct LapiRequest {
    QByteArray method;
    QByteArray target;                    // path and query as sent
    QString path;                         // decoded path without the query
    QString query;                        // decoded query
    QMap<QByteArray, QByteArray> headers; // names in lower case
    QByteArray body;
    QHostAddress peer; // who sent it: the PC
};

struct LapiReply {
    int status = 200;
    QByteArray contentType = "application/json; charset=UTF-8";
    QByteArray body;
};

// Handlers of API paths, registered by the files that simulate them.
struct LapiContext {
    SimulatedCamera &camera;
    // The "settings"."lapi" object.
    QJsonObject settings() const;
    // The "state"."lapi" object and its replacement.
    QJsonObject state() const;
    void setState(const QJsonObject &state);
    // A JSON answer with the envelope {"Response": {codes, "Data": data}} and the codes of the
    // settings (0 unless a misbehaviour is asked for), or the given response code.
    LapiReply envelope(const QJsonValue &data = QJsonValue(), int responseCode = -1) const;
    // The same with "Data" in the member order given (a camera's own order, which the program
    // must keep when it writes the object back).
    LapiReply orderedEnvelope(const nlohmann::ordered_json &data, int responseCode = -1) const;
};

using LapiHandler = std::function<LapiReply(LapiContext &, const LapiRequest &)>;

// Called from a handler: `action` runs once the answer to the current request is on its way (a
// camera that moves to another address answers first).
void lapiAfterAnswer(std::function<void()> action);

// The forms a route's request body may take (body_form.h): the body must fit one of them, or the
// request is refused with response code 1 before its handler runs (unless "lenientBodies"). No
// forms function: the Part sends no body, and any body is refused; an empty list: the camera takes
// any body.
using LapiBodyForms = std::function<std::vector<nlohmann::ordered_json>(LapiContext &)>;

struct LapiHandlerRegistration {
    LapiHandlerRegistration(const char *method, const char *path, LapiHandler handler,
                            LapiBodyForms forms = {});
};

// The users' passwords by name, for digest checks.
QString lapiPasswordOf(const LapiContext &context, const QString &userName);
// Someone else changes the admin user's password: the requests that follow are refused at the
// digest stage.
void lapiChangeAdminPassword(LapiContext &context);

// A secret sent to the camera: `base64` decrypted with the camera's private key, provided that
// `sentKey` ({"RSAPublicKeyN", "RSAPublicKeyE"}) is the camera's own public key; nullopt otherwise.
std::optional<QString> lapiDecryptedSecret(const SimulatedCamera &camera,
                                           const QJsonObject &sentKey, const QString &base64);

// True while the camera's local API is off the air (restarting after a format, lapi_storage.cpp):
// requests other than the control paths get no answer at all.
bool lapiOffAir(const SimulatedCamera &camera);
