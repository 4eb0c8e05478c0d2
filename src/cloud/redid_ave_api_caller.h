#pragma once

#include "core/commons.h"
#include "cloud/token_store.h"

#include <QCoroTask>
#include <QHostAddress>
#include <QList>
#include <QMetaType>
#include <QNetworkAccessManager>
#include <QObject>
#include <QPointer>
#include <QSslConfiguration>
#include <QString>
#include <QUrl>

#include <nlohmann/json.hpp>

#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <utility>

class RedirectListener;

// A cloud project.
struct Project {
    Q_GADGET
    Q_PROPERTY(QString id MEMBER id)
    Q_PROPERTY(QString name MEMBER name)

public:
    QString id;
    QString name;

    bool operator==(const Project &) const = default;
};
Q_DECLARE_METATYPE(Project)

// A camera group of a project.
struct CameraGroup {
    Q_GADGET
    Q_PROPERTY(QString id MEMBER id)
    Q_PROPERTY(QString name MEMBER name)

public:
    QString id;
    QString name;

    bool operator==(const CameraGroup &) const = default;
};
Q_DECLARE_METATYPE(CameraGroup)

// A camera registered in a project; cameraGroup holds its group's id.
struct Camera {
    Q_GADGET
    Q_PROPERTY(QString id MEMBER id)
    Q_PROPERTY(QString name MEMBER name)
    Q_PROPERTY(QString modelName MEMBER modelName)
    Q_PROPERTY(QString serialNumber MEMBER serialNumber)
    Q_PROPERTY(QString cameraGroup MEMBER cameraGroup)

public:
    QString id;
    QString name;
    QString modelName;
    QString serialNumber;
    QString cameraGroup;

    bool operator==(const Camera &) const = default;
};
Q_DECLARE_METATYPE(Camera)

// A cloud answer held a value of another type than the one taken (a number where a text belongs,
// a "results" that is not an array, ...).
class CloudTypeError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Where and as whom the cloud is reached. The defaults come from the program's settings.
struct CloudConnection {
    QString host;           // host[:port] of the cloud service
    QString clientId;       // OAuth client identifier
    QString clientSecret;   // OAuth client secret
    QString caCertificates; // PEM file of extra trusted CAs, or ""
    QHostAddress redirectAddress = QHostAddress(QHostAddress::LocalHost);
    quint16 redirectPort = 3000;

    static CloudConnection fromSettings();
};

// The client of the cloud camera service: the OAuth sign-in with its local redirect listener, the
// token pair with its expiry and its secure store, and the REST resources. One per run, shared by
// every screen.
class RedidAveAPICaller : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool hasAccessToken READ hasAccessToken)

public:
    using UrlOpener = std::function<void(const QString &address)>;
    using Now = std::function<qint64()>; // milliseconds since the epoch, UTC

    explicit RedidAveAPICaller(std::shared_ptr<TokenStore> storage,
                               CloudConnection connection = CloudConnection::fromSettings(),
                               QObject *parent = nullptr);
    ~RedidAveAPICaller() override;

    // The page that the redirect listener returns: the sign-in screen sets it in the current
    // language each time it is drawn; English until then.
    void setRedirectPage(QString page) { _redirectPage = std::move(page); }
    const QString &redirectPage() const { return _redirectPage; }
    static QString defaultRedirectPage();

    // How the system browser is asked to open an address; the screens and the command line each
    // set their own.
    void setUrlOpener(UrlOpener opener) { _urlOpener = std::move(opener); }
    // The clock for token expiry; tests set a fixed one.
    void setNow(Now now) { _now = std::move(now); }

    const QString &host() const { return _host; }
    const CloudConnection &connection() const { return _connection; }

    // --- Sign-in and tokens ---

    // Binds the redirect listener and asks the browser to open the authorization address. Throws
    // RedidAveAPIException when the listener cannot be bound. onRedirect is called once, later,
    // when the redirect has arrived.
    QCoro::Task<> authorize(std::function<void()> onRedirect);
    // The address the browser is sent to, exactly as written (valid after authorize).
    const QString &authorizationUrl() const { return _authorizationUrl; }
    // Stops waiting for the browser: closes the listener; onRedirect is not called.
    void cancelAuthorization();
    bool isListening() const;

    QCoro::Task<bool> prepareBearerToken();
    QCoro::Task<bool> refreshBearerToken();
    QCoro::Task<> save();
    QCoro::Task<> load();
    QCoro::Task<> removeSaved();
    void initLogInfo();
    bool hasAccessToken() const;

    const QString &code() const { return _code; }
    const QString &accessToken() const { return _accessToken; }
    qint64 expires() const { return _expires; }
    const QString &refreshToken() const { return _refreshToken; }
    // For tests and tools that start from a known token pair.
    void setTokens(QString accessToken, qint64 expires, QString refreshToken);

    // --- Resources ---

    QCoro::Task<QString> getAuthenticatedUser();
    QCoro::Task<QList<Project>> getProjects();
    QCoro::Task<QList<CameraGroup>> getCameraGroups(QString projectId);
    QCoro::Task<QList<Camera>> getCameras(QString projectId);
    QCoro::Task<QString> startCameraRegistration(QString projectId, QString cameraGroupId,
                                                 QString name,
                                                 std::optional<QString> replacingCameraID = {});

    // Whether the text parses as a JSON object, and the parsed value when it parses at all.
    static std::pair<bool, std::optional<nlohmann::json>> isJsonString(const QString &text);

    // The address of a resource: the path pieces are joined, the projectId escaped as one path
    // segment so that it cannot change the path. An id of "." or ".." (which no escaping keeps
    // from being a path step) throws RedidAveAPIException.
    QUrl resourceUrl(const QString &prefix, const QString &projectId, const QString &suffix,
                     bool listQuery) const;
    // A text escaped as one path segment.
    static QByteArray pathSegment(const QString &text);
    // application/x-www-form-urlencoded from UTF-8 bytes, fields in the given order.
    static QByteArray formBody(const QList<std::pair<QString, QString>> &fields);

    // Key names in the secure store.
    static constexpr const char *accessTokenKey = "accessTokenProduction";
    static constexpr const char *expiresKey = "expiresProduction";
    static constexpr const char *refreshTokenKey = "refreshTokenProduction";

private:
    struct Answer {
        QByteArray body;
        QByteArray contentType;
    };
    QNetworkRequest request(const QUrl &url) const;
    QCoro::Task<Answer> send(QNetworkRequest request, QByteArray verb, QByteArray body);
    QCoro::Task<QByteArray> getResource(QUrl url);
    QCoro::Task<bool> exchangeToken(QList<std::pair<QString, QString>> fields, QString errorRecord);
    void handleListenerRequest(const QUrl &target);

    CloudConnection _connection;
    QString _redirectPage;
    std::shared_ptr<TokenStore> _storage;
    QPointer<RedirectListener> _server;
    QString _host;
    QString _code;
    QString _accessToken;
    qint64 _expires = 0;
    QString _refreshToken;

    QString _state;
    QString _codeVerifier;
    QString _authorizationUrl;
    std::function<void()> _onRedirect;
    UrlOpener _urlOpener;
    Now _now;
    QNetworkAccessManager _network;
    QSslConfiguration _ssl;
};
