#pragma once

#include "camera/digest_authentication.h"
#include "camera/lapi_answers.h"
#include "camera/lapi_operations.h"
#include "camera/rsa_public_key.h"
#include "core/commons.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <QCoroTask>

#include <chrono>
#include <functional>
#include <memory>

// The HTTP client itself failed: connection refused or reset, host unreachable, transfer timed out,
// the answer too large or not complete in time.
class HttpClientException : public IOException {
public:
    using IOException::IOException;
    QString className() const override { return QStringLiteral("HttpClientException"); }
};

// Bounds of one local API request. The defaults suit every answer of the API; only a download
// (a log archive) asks for more.
struct LapiLimits {
    // Largest answer body accepted; a larger one fails the request.
    static constexpr qint64 answerBodyCap = 4 * 1024 * 1024;
    // Longest a request may take from sending to its last byte, however steadily bytes arrive.
    static constexpr std::chrono::milliseconds answerDeadline{120000};

    qint64 bodyCap = answerBodyCap;
    std::chrono::milliseconds deadline = answerDeadline;
    // A download whose target is known before it starts: the body of a 200 answer goes here piece
    // by piece as it arrives (still counted against bodyCap) instead of into the answer. Returning
    // false stops the download with HttpClientException.
    std::function<bool(const QByteArray &)> bodySink;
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
    // dialog. This and the default answer deadline are scaled by the clock (NIMBORA_TIME_SCALE),
    // but never below the shortest ones: a slow machine must not fail a working camera, whatever
    // the scale.
    static constexpr std::chrono::milliseconds transferTimeout{30000};
    static constexpr std::chrono::milliseconds shortestTransferTimeout{2000};
    static constexpr std::chrono::milliseconds shortestDeadline{5000};

    using RandomSource = DigestAuthentication::RandomSource;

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
    // Replaces the transfer timeout (tests only; taken as given, not scaled).
    void setTransferTimeout(std::chrono::milliseconds timeout);
    // Replaces the overall deadline of requests that keep the default limits (tests only; taken
    // as given, not scaled).
    void setDeadline(std::chrono::milliseconds deadline);
    // Extra port for the requests (tests and simulators on loopback); 80 when not set.
    void setPort(int port);
    // The port set, or -1 when none is (80).
    int port() const;

    // Transport: one digest-authenticated request, returning the answer whatever its status.
    // Throws AuthenticationException when the camera refuses the credentials, LAPIException when
    // it asks for authentication without a challenge, UnsupportedAuthenticationException when its
    // challenge cannot be answered, HttpClientException when the HTTP client fails, or the answer
    // breaks `limits`. `query` is sent after "?" when it is not null (GET
    // only).
    QCoro::Task<LapiResponse> _requestHTTPGet(const QString &host, const QString &path,
                                              const QString &query = QString(),
                                              LapiLimits limits = LapiLimits());
    QCoro::Task<LapiResponse> _requestHTTPPut(const QString &host, const QString &path,
                                              const QString &body,
                                              LapiLimits limits = LapiLimits());
    // POST to the user path, the only path that is posted to.
    QCoro::Task<LapiResponse> _requestHTTPPost(const QString &host, const QString &body,
                                               LapiLimits limits = LapiLimits());

    // Log-in probe: true when the camera answers the log-in with response code 0.
    QCoro::Task<bool> logIn();
    // The log-in as a proof of the credentials: accepted after the camera's digest challenge
    // (proven), accepted without any challenge (notAsked: a camera that asks for no password
    // proves none), or answered without success (refused). A refusal at the digest stage throws
    // AuthenticationException, as every request does.
    enum class LogInProof { proven, notAsked, refused };
    QCoro::Task<LogInProof> proveLogIn();

    // Users and RSA-protected secrets.
    QCoro::Task<PublicKey> getPublicKey();
    QCoro::Task<QList<User>> getUsers();
    QCoro::Task<bool> addUser(const QString &userName, const QString &password, int level);
    QCoro::Task<bool> setUserPassword(const QString &userID, const QString &userName,
                                      const QString &password, const QString &level);
    QCoro::Task<bool> setUserPermission(const QString &userName, int permission);

    // Storage: format and quotas (megabytes).
    QCoro::Task<bool> formatSDCard();
    QCoro::Task<SDCardQuotas> getSDCardQuotas();
    QCoro::Task<bool> setSDCardQuotas(int total, int record, int picture, int aiPicture);

    // Wired interface and Wi-Fi. Readers return the whole answer, envelope and all; writers send
    // the object in its own member order and answer by the success test.
    QCoro::Task<LapiObject> getNetworkInterface();
    QCoro::Task<bool> setNetworkInterface(const LapiObject &interface);
    QCoro::Task<LapiObject> getWiFiConfiguration();
    // Sets "Enabled", "Mode" and the network of `configuration` in place, then sends it with the
    // key encrypted under a fresh key of the camera (the encrypted key stays out of the caller's
    // object).
    QCoro::Task<bool> setWiFiConfiguration(LapiObject &configuration, const QString &ssid,
                                           int authMode, int encryptType, const QString &key);
    QCoro::Task<bool> putWiFiConfiguration(const LapiObject &configuration);
    QCoro::Task<LapiObject> getWiFiIPV4();
    QCoro::Task<bool> putWiFiIPV4(const LapiObject &ipv4);
    QCoro::Task<LapiObject> getWiFiScanInfo();
    QCoro::Task<LapiObject> getWiFiLinkStatus();

    // Readiness probe: completes when the camera answers anything over HTTP, fails with
    // LAPIException when it does not answer at all.
    QCoro::Task<> getSystemTime();

    // Log archive: its URL (the file path follows the first "="), whether it is packed, its bytes.
    QCoro::Task<QString> getLogsFileURL();
    QCoro::Task<bool> getLogsFilePacked(const QString &filePath);
    QCoro::Task<QByteArray> getLogsFileValues(const QString &filePath);
    // The archive's bytes handed to sink as they arrive, never held whole; gives their count.
    QCoro::Task<qint64> getLogsFileValues(const QString &filePath,
                                          std::function<bool(const QByteArray &)> sink);
    // Largest archive accepted, and the longest its download may take.
    static constexpr qint64 archiveBodyCap = qint64(1) << 30;
    static constexpr std::chrono::milliseconds archiveDeadline{60 * 60 * 1000};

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
    // A connector on this one's transport and current fields, for an operation that must run on
    // when this one goes away.
    explicit LocalDeviceConnector(const Call &call);
    std::shared_ptr<LocalDeviceConnector> detached() const;

    std::shared_ptr<Shared> _shared;
};
