/*
 * Replaces an agent's real reply with a faulty one, chosen by the agent's settings. The checks run
 * in order and the first match returns, so a misbehaviour that covers every path hides configBody.
 * When nothing matches, the empty optional lets the real reply stand.
 */
#include "agent_misbehaviour.h"

namespace {
// Content-Length is computed from the body, so a reply built here is consistent as HTTP and only
// its content is off; the body {} gives a length of 2.
QByteArray reply200(const QByteArray &contentType, const QByteArray &body) {
    return "HTTP/1.1 200 OK\r\nContent-Type: " + contentType +
           "\r\nContent-Length: " + QByteArray::number(body.size()) +
           "\r\nConnection: close\r\n\r\n" + body;
}
} // namespace

std::optional<AgentServer::Reply> AgentMisbehaviour::apply(const QJsonObject &settings,
                                                           const QByteArray &method,
                                                           const QString &path,
                                                           const AgentServer::Reply &real) {
    if (path.startsWith(QStringLiteral("/simulator/")))
        return std::nullopt;
    const QString misbehaviour = settings.value(QStringLiteral("misbehaviour")).toString();
    const bool serverInfo = method == "GET" && path == QStringLiteral("/ServerInfo");
    if (misbehaviour == QStringLiteral("silent"))
        return AgentServer::Reply{QByteArray(), false};
    // The half is taken over the whole reply, headers included, and rounds down: 201 bytes become
    // 100.
    if (misbehaviour == QStringLiteral("closeMidAnswer"))
        return AgentServer::Reply{real.bytes.left(real.bytes.size() / 2), true};
    if (misbehaviour == QStringLiteral("html"))
        return AgentServer::Reply{
            reply200("text/html", "<!DOCTYPE html><html><head><title>Error</title></head>"
                                  "<body><h1>500 Internal Server Error</h1></body></html>\n"),
            true};
    if (misbehaviour == QStringLiteral("wrongTypes") && serverInfo)
        return AgentServer::Reply{reply200("application/json",
                                           "{\"APIVersion\":\"one\",\"Enabled\":[300],"
                                           "\"ClientStatus\":{\"value\":3},"
                                           "\"AdminRightsHeld\":\"yes\"}"),
                                  true};
    if (misbehaviour == QStringLiteral("missingMembers") && serverInfo)
        return AgentServer::Reply{reply200("application/json", "{}"), true};
    if (misbehaviour == QStringLiteral("hugeBody"))
        return AgentServer::Reply{reply200("application/json", QByteArray(hugeBodySize, '7')),
                                  true};
    // isString() tells an absent setting from an empty text, which is answered as an empty body.
    // wrongTypes and missingMembers touch only /ServerInfo, so either can be combined with this
    // setting.
    const QJsonValue configBody = settings.value(QStringLiteral("configBody"));
    if (configBody.isString() && method == "GET" && path == QStringLiteral("/Config"))
        return AgentServer::Reply{reply200("text/plain", configBody.toString().toUtf8()), true};
    return std::nullopt;
}
