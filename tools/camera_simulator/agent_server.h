#pragma once

#include "camera.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QJsonObject>
#include <QString>
#include <QTcpServer>

#include <QCoroTask>

#include <optional>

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
// Registration: connection information from the cloud ({"endpoint", "token"}) is redeemed at its
// endpoint after redeemDelayMs, once the agent holds the admin rights (or its API version is 0);
// the camera then reports ClientStatus 3, stops its listening countdown, holds a registration file
// naming its cloud record and has the file's local user. Any other connection information
// registers the camera on the spot (a camera without a cloud to reach). A registration file whose
// "cloud" names a record is checked with the cloud (reconnect) before the camera counts as
// registered again; one without a "cloud" record restores on the spot.
//
// Settings, in the camera's "settings"."agent" object:
//   port (60013), apiVersion (1), enabled (300: the countdown's start in seconds, scaled by
//   NIMBORA_TIME_SCALE), clientStatus (0), adminRightsHeld (false), and
//   misbehaviour: "refuse" (no listener), "neverClose" (answers and keeps the connection open),
//   "noBlankLine" (answer without the blank line), "nonUtf8" (a body that is not UTF-8),
//   "notFound" (404 with a body), or "" (behaves);
//   redeemDelayMs (1000, scaled), redeem ("never": connection information is kept, never
//   redeemed), checkAdminPassword (false; true: /LogIn with another password than the camera's
//   admin password is refused with 401 and gives no admin rights), restore ("never": a registration
//   file sent to /QR_coad is kept, and the camera never comes back registered), lenientBodies
//   (false: a body not in the agent protocol's form, members, order and types, is refused with 400
//   and counted in "bodyRefusals", the reason in "lastBodyRefusal"; true: every body is taken).
// What the camera holds ("state"."agent"): clientStatus, adminRightsHeld, adminPassword,
// connectionInfo, registrationFile (the container text), registration ("pending", "registered",
// "never", "no admin rights", "failed: ...", "forgotten"), cloudCameraId, and requests (method,
// path, body of the last requests, the body as Base64 in "bodyBase64").
//
// Control paths for tests and tools (not part of a camera):
//   GET /simulator/state     the camera's "state"."agent" object
//   PUT /simulator/settings  merges the body object into "settings"."agent"; a new "enabled"
//                            restarts the countdown, "clientStatus" and "adminRightsHeld" are
//                            taken over into the state, "refuse" closes the listener
//   POST /simulator/forget   the camera forgets its registration (ClientStatus 0, no file, no
//                            admin rights, the file's local user removed, countdown restarted);
//                            the cloud keeps its record
class AgentServer : public CameraPart {
public:
    explicit AgentServer(SimulatedCamera &camera);
    bool start() override;
    // The camera moved: listens on its new address (unless it refuses connections).
    bool rebind() override;
    bool rebindWifi() override;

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

    void onConnection(QTcpServer &listener);
    // Listens on the agent's port of `address`; false, with a line on standard error, when it
    // cannot.
    bool listen(QTcpServer &listener, const QHostAddress &address);
    QCoro::Task<> serve(QTcpSocket *socket);
    Reply handle(const QByteArray &method, const QString &path, const QByteArray &body);
    // Why the body is not in the agent protocol's form (setting "lenientBodies": never), or
    // nullopt.
    std::optional<QString> bodyMismatch(const QByteArray &method, const QString &path,
                                        const QByteArray &body);
    QString registrationFileFor(const QJsonObject &cloud);
    QCoro::Task<> redeem(QString connectionInfo);
    QCoro::Task<> reconnect(QString fileText, QJsonObject cloud);
    void becomeRegistered(const QString &cameraId);
    void forget();
    bool adminPasswordAccepted(const QString &password) const;
    // The camera's local users (the "lapi" part's state).
    void setLocalUser(const QString &name, const QString &password);
    void removeLocalUser(const QString &name);
    void prepareRegistrationFile();
    qint64 secondsLeft() const;
    Reply answer(int status, const QByteArray &body) const;

    QTcpServer _server;
    // On the Wi-Fi address, while the camera has one.
    QTcpServer _wifiServer;
    QElapsedTimer _countdown;
    bool _listening = true;
};
