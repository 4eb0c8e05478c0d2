#pragma once

#include "core/commons.h"
#include "camera/rsa_public_key.h"

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QString>

#include <QCoroTask>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

// The HTTP client itself failed: connection refused or reset, host unreachable, transfer timed out.
class HttpClientException : public IOException {
public:
    using IOException::IOException;
    QString className() const override { return QStringLiteral("HttpClientException"); }
};

// One answer of a camera's local HTTP API.
struct LapiResponse {
    int statusCode = 0;
    QMap<QByteArray, QByteArray> headers; // names in lower case
    QByteArray body;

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

// The client of one camera's local HTTP API ("/LAPI/…", plain HTTP on port 80, digest
// authentication answered per request). Its owner writes the camera's address and the credentials
// into the three public fields before each call.
//
// Requests keep running safely when the connector is destroyed while they are in flight: they hold
// the network access and the nonce count they share with their connector.
class LocalDeviceConnector {
public:
    // A request that sees no byte move for this long fails, so a silent camera cannot hang a
    // dialog. Not scaled by NIMBORA_TIME_SCALE: a slow machine must not fail a working camera.
    static constexpr std::chrono::milliseconds transferTimeout{30000};

    // Uniform draw from 0 to bound - 1.
    using RandomSource = std::function<quint32(quint32 bound)>;

    LocalDeviceConnector();
    ~LocalDeviceConnector();
    LocalDeviceConnector(const LocalDeviceConnector &) = delete;
    LocalDeviceConnector &operator=(const LocalDeviceConnector &) = delete;

    QString ipAddress = QStringLiteral("127.0.0.1");
    QString userName = QStringLiteral("admin");
    QString password;

    // Replaces the secure random source that draws the client nonces (tests only).
    void setRandomSource(RandomSource source);
    // The digest request counter: the next authorization sends it as nc.
    qint64 nonceCount() const;
    // Replaces the transfer timeout (tests only).
    void setTransferTimeout(std::chrono::milliseconds timeout);
    // Extra port for the requests (tests and simulators on loopback); 80 when not set.
    void setPort(int port);

    // Transport: one digest-authenticated request, returning the answer whatever its status.
    // Throws AuthenticationException when the camera refuses the credentials, LAPIException when
    // it asks for authentication without a challenge, HttpClientException when the HTTP client
    // fails. `query` is sent after "?" when it is not null (GET only).
    QCoro::Task<LapiResponse> _requestHTTPGet(const QString &host, const QString &path,
                                              const QString &query = QString());
    QCoro::Task<LapiResponse> _requestHTTPPut(const QString &host, const QString &path,
                                              const QString &body);
    // POST to the user path, the only path that is posted to.
    QCoro::Task<LapiResponse> _requestHTTPPost(const QString &host, const QString &body);

    // The parameters of a digest challenge ("www-authenticate" value).
    static QMap<QString, QString> _authenticationHeaders(const QString &header);
    // The Authorization value for one request; takes the next nonce count and draws a cnonce.
    QString _authorizationString(const QString &method, const QString &path,
                                 const QMap<QString, QString> &parameters);

    // The judgements of the camera's answers (outside input, never trusted):
    // the log-in succeeded ("Response"."ResponseCode" is 0);
    static bool _logInAccepted(const LapiResponse &response);
    // the RSA key of a key answer, none when the answer holds no usable key;
    static std::optional<PublicKey> _publicKeyFromAnswer(const LapiResponse &response);
    // the users of a user list answer, in list order; entries that are not complete are skipped.
    static QList<User> _usersFromAnswer(const LapiResponse &response);

    // Log-in probe: true when the camera answers the log-in with response code 0.
    QCoro::Task<bool> logIn();

    // Users and RSA-protected secrets.
    QCoro::Task<PublicKey> getPublicKey();
    QCoro::Task<QList<User>> getUsers();
    QCoro::Task<bool> addUser(const QString &userName, const QString &password, int level);
    QCoro::Task<bool> setUserPassword(const QString &userID, const QString &userName,
                                      const QString &password, const QString &level);
    QCoro::Task<bool> setUserPermission(const QString &userName, int permission);

    static constexpr const char *userPath = "/LAPI/V1.1/System/Security/User";

    struct Shared;
    // What one call works with: the shared transport and a copy of the connector's fields taken
    // when the call starts.
    struct Call {
        std::shared_ptr<Shared> shared;
        QString host;
        QString userName;
        QString password;
    };

private:
    Call call(const QString &host) const;

    std::shared_ptr<Shared> _shared;
};
