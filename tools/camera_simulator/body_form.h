#pragma once

// The form of a request body, as the Parts give it: its members, their order and their JSON types.
// Bodies are read with a JSON reader that keeps member order (nlohmann::ordered_json; QJsonDocument
// sorts the members and could not tell). Shared by the local API (lapi_*.cpp) and the agent.

#include <QByteArray>
#include <QString>

#include <nlohmann/json.hpp>

#include <optional>
#include <vector>

namespace BodyForm {
using Json = nlohmann::ordered_json;

// A form is an example body: the members it names, in its order, each of the JSON type of its
// value (an integer stands for any integer, a text for any text; values are otherwise ignored).
// Objects are compared member by member, arrays element by element.
//
// Why `body` is not in `form` ("member 3 is \"Spare\" where the camera expects
// \"UsedCapacity\"", "\"NormalCfg\".\"SSID\" is a number, not a string", ...), or nullopt when it
// is.
std::optional<QString> mismatch(const QByteArray &body, const Json &form);
// The same against several forms: nullopt when one fits; otherwise why the body misses the form
// that it was meant to have (the one whose member names it shares most, then the one it follows
// furthest).
std::optional<QString> mismatch(const QByteArray &body, const std::vector<Json> &forms);
// The same for a value already parsed.
std::optional<QString> mismatch(const Json &value, const std::vector<Json> &forms);

// The body as an ordered JSON value; a discarded value when it is not JSON.
Json parsed(const QByteArray &body);
// A form written as JSON text (the Parts' tables written out as example bodies).
Json form(const char *jsonText);
} // namespace BodyForm
