#pragma once

#include <QByteArray>
#include <QMetaType>
#include <QString>

#include <QCoroTask>

#include <chrono>
#include <optional>

// A camera agent's report about itself. Fields the agent did not give keep their defaults.
struct ServerInfo {
    Q_GADGET
    Q_PROPERTY(qint64 apiVersion MEMBER apiVersion)
    Q_PROPERTY(qint64 enabled MEMBER enabled)
    Q_PROPERTY(qint64 clientStatus MEMBER clientStatus)
    Q_PROPERTY(bool adminRightsHeld MEMBER adminRightsHeld)

public:
    // Version of the agent's interface; 0 when the agent gave none.
    qint64 apiVersion = 0;
    // Seconds for which the agent goes on listening for a registration, held to
    // [-maxEnabledSeconds, maxEnabledSeconds] so that arithmetic on it cannot overflow.
    qint64 enabled = 0;
    static constexpr qint64 maxEnabledSeconds = 1'000'000'000;
    // 0 not registered, 1 registered with the cloud client disabled, 3 registered and enabled.
    qint64 clientStatus = 0;
    // Whether the agent holds the rights of the camera's user "admin".
    bool adminRightsHeld = false;

    bool operator==(const ServerInfo &) const = default;

    // The record read from an agent's answer body: integers only for the three numbers, a bool
    // only for the admin flag, defaults for everything else. Throws TavixAPIException when the
    // body is not UTF-8.
    static ServerInfo fromBody(const QByteArray &body);
};
Q_DECLARE_METATYPE(ServerInfo)

// Client of one camera's cloud agent: HTTP/1.1-shaped text over a plain TCP connection to port
// 60013, one connection per request, the answer read until the agent closes and split at its first
// blank line.
//
// Failures are TavixAPIException. Besides the refused or broken connection, the connection attempt
// and the whole exchange are bounded (10 s and 30 s, scaled by the clock), so an agent that never
// answers or never closes cannot keep a caller waiting for ever.
class TavixAPICaller {
public:
    static constexpr quint16 defaultPort = 60013;
    // Largest answer accepted, head and body together: a ServerInfo or a registration file is a
    // few kilobytes. A larger answer fails with TavixAPIException "Invalid data received.".
    static constexpr qsizetype maxAnswerSize = 64 * 1024;

    explicit TavixAPICaller(QString ipAddress = QStringLiteral("127.0.0.1"));

    // Each request reads the address once, when it opens its connection.
    const QString &ipAddress() const { return _ipAddress; }
    void setIpAddress(const QString &ipAddress) { _ipAddress = ipAddress; }

    // The agent's port; only tests aim elsewhere.
    quint16 port() const { return _port; }
    void setPort(quint16 port) { _port = port; }

    // Bounds of every request, before scaling by the clock. Process-wide; tests shorten them.
    static std::chrono::milliseconds connectBound();
    static std::chrono::milliseconds exchangeBound();
    static void setBounds(std::chrono::milliseconds connect, std::chrono::milliseconds exchange);

    // The body of an agent's answer: the bytes after its first blank line ("\r\n\r\n"); none
    // when the answer holds no blank line.
    static std::optional<QByteArray> answerBody(const QByteArray &answer);

    // GET /ServerInfo.
    QCoro::Task<ServerInfo> getServerInfo();
    // GET /Config: the camera's registration file (an encrypted container), unchanged.
    QCoro::Task<QByteArray> getConfig();
    // POST /Enabled with {"Enabled":true} or {"Enabled":false}. An answer whose status is not a
    // success (the agent refused the switch) fails with invalidData.
    QCoro::Task<> setClientEnabled(bool enabled);
    // POST /LogIn with the encrypted container of {"User":"admin","Password":…}. Fails with the
    // cipher's error, before connecting, when the key table is not ready.
    QCoro::Task<> setLogInInfo(const QString &password);
    // POST /QR_coad with the connection information from the cloud service, unchanged.
    QCoro::Task<> setConnectionInfo(const QString &connectionInfo);
    // POST /QR_coad with a whole registration file, without listening for the answer.
    QCoro::Task<> setIniFileValues(const QByteArray &bytes);

private:
    struct Response {
        QByteArray body;
    };

    QCoro::Task<Response> _requestGet(QString path);
    // The answer as it came (empty when it was lost after the request was written).
    QCoro::Task<QByteArray> _requestPost(QString path, QString body);
    QCoro::Task<> _requestPostWithoutListening(QByteArray bytes);

    QString _ipAddress;
    quint16 _port = defaultPort;
};
