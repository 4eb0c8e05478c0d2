#pragma once

#include "agent_server.h"

#include <optional>
#include <QJsonObject>

// What a broken or hostile device does to an agent request, on top of the wire-format
// misbehaviours of agent_server.cpp. Chosen by the "misbehaviour" setting of the agent:
//   "silent"          accepts the connection, reads the request and never answers
//   "closeMidAnswer"  sends the first half of the real answer, then ends the connection
//   "html"            answers every request with an HTML error page (status 200)
//   "wrongTypes"      /ServerInfo with members of the wrong JSON types
//   "missingMembers"  /ServerInfo as an empty object
//   "hugeBody"        answers every request with a body of hugeBodySize bytes
// and by the setting "configBody" (a text): /Config answers it as the body, as it stands.
// The control paths (/simulator/...) are never touched.
namespace AgentMisbehaviour {

constexpr qsizetype hugeBodySize = 8 * 1024 * 1024;

// The reply to send instead of the real one, or nothing when the agent behaves.
std::optional<AgentServer::Reply> apply(const QJsonObject &settings, const QByteArray &method,
                                        const QString &path, const AgentServer::Reply &real);

} // namespace AgentMisbehaviour
