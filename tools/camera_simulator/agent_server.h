#pragma once

#include "camera.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QJsonObject>
#include <QString>
#include <QTcpServer>

#include <QCoroTask>

// The camera's cloud agent: HTTP/1.1-shaped requests over plain TCP on port 60013 of the camera's
// address, one request per connection, the answer ("HTTP/1.1 200 OK", headers, a blank line, the
// body) followed by the end of the connection.
//
//   GET  /ServerInfo  {"APIVersion", "Enabled" (seconds left, counting down), "ClientStatus",
//                     "AdminRightsHeld"}
//   GET  /Config      the camera's registration file (an encrypted container); empty when the
//                     camera has none
//   POST /Enabled     {"Enabled": bool}: ClientStatus 3 or 1, when the camera is registered
//   POST /LogIn       a container of {"User", "Password"}: records the admin password
//   POST /QR_coad     connection information (registers the camera), or a whole registration
//                     file container (restores it)
//
// Settings, in the camera's "settings"."agent" object:
//   port (60013), apiVersion (1), enabled (300: the countdown's start in seconds, scaled by
//   NIMBORA_TIME_SCALE), clientStatus (0), adminRightsHeld (false), and
//   misbehaviour: "refuse" (no listener), "neverClose" (answers and keeps the connection open),
//   "noBlankLine" (answer without the blank line), "nonUtf8" (a body that is not UTF-8),
//   "notFound" (404 with a body), or "" (behaves).
// What the camera holds ("state"."agent"): clientStatus, adminRightsHeld, adminPassword,
// connectionInfo, registrationFile (the container text), and requests (method, path, body of the
// last requests, the body as Base64 in "bodyBase64").
//
// Control paths for tests and tools (not part of a camera):
//   GET /simulator/state     the camera's "state"."agent" object
//   PUT /simulator/settings  merges the body object into "settings"."agent"; a new "enabled"
//                            restarts the countdown, "clientStatus" and "adminRightsHeld" are
//                            taken over into the state, "refuse" closes the listener
class AgentServer : public CameraPart {
public:
    explicit AgentServer(SimulatedCamera &camera);
    bool start() override;
    // The camera moved: listens on its new address (unless it refuses connections).
    bool rebind() override;

    static constexpr quint16 defaultPort = 60013;

    // The answer to one complete request (exposed for the simulator's own checks).
    struct Reply {
        QByteArray bytes;
        bool close = true;
    };

private:
    QJsonObject settings() const;
    QJsonObject state() const;
    void setState(const QJsonObject &state);
    void setStateValue(const QString &key, const QJsonValue &value);

    void onConnection();
    QCoro::Task<> serve(QTcpSocket *socket);
    Reply handle(const QByteArray &method, const QString &path, const QByteArray &body);
    QString registrationFileFor(const QString &connectionInfo);
    void prepareRegistrationFile();
    qint64 secondsLeft() const;
    Reply answer(int status, const QByteArray &body) const;

    QTcpServer _server;
    QElapsedTimer _countdown;
};
