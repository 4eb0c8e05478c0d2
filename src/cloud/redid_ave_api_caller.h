#pragma once

#include "cloud/cloud_answers.h"
#include "cloud/cloud_connection.h"
#include "cloud/cloud_sign_in.h"
#include "cloud/cloud_tokens.h"
#include "cloud/cloud_transport.h"
#include "cloud/token_store.h"
#include "core/commons.h"

#include <QCoroTask>
#include <QList>
#include <QNetworkRequest>
#include <QObject>
#include <QSslConfiguration>
#include <QString>
#include <QUrl>

#include <nlohmann/json.hpp>

#include <functional>
#include <memory>
#include <optional>
#include <utility>

class CloudSignIn;

// A strict reading of a list that the service answered with an error status (401: the access
// token was refused).
class CloudStatusException : public RedidAveAPIException {
public:
    CloudStatusException(int status, QString message)
        : RedidAveAPIException(std::move(message))
        , _status(status) {}
    int status() const { return _status; }

private:
    int _status;
};

// The client of the cloud camera service, one per run, shared by every screen. It ties together the
// OAuth sign-in with its local redirect listener (CloudSignIn), the token pair with its expiry and
// its secure store (CloudTokens), the bounded transport (CloudTransport) and the readings of the
// answers (CloudAnswers), and offers the REST resources.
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
    void setRedirectPage(QString page) { _redirectPages.accepted = std::move(page); }
    const QString &redirectPage() const { return _redirectPages.accepted; }
    void setRedirectPages(RedirectPages pages) { _redirectPages = std::move(pages); }
    const RedirectPages &redirectPages() const { return _redirectPages; }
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
    // Removes the three stored values, trying each; fails with TokenStoreException (after trying
    // all three) when the store may still hold one.
    QCoro::Task<> removeSaved();
    void initLogInfo();
    bool hasAccessToken() const;

    // The authorization code of the last redirect; cleared, with the verifier and state of its
    // sign-in, once the code exchange has ended.
    const QString &code() const;
    const QString &accessToken() const { return _accessToken; }
    qint64 expires() const { return _expires; }
    const QString &refreshToken() const { return _refreshToken; }
    // For tests and tools that start from a known token pair.
    void setTokens(QString accessToken, qint64 expires, QString refreshToken);

    // --- Resources ---

    QCoro::Task<QString> getAuthenticatedUser();

    // How a list answer that is no list (an error status, not JSON, no "results") is read: as an
    // empty list (lenient, the service protocol's own reading), or as a failure that throws
    // RedidAveAPIException (strict: for screens that must tell an empty project from one that
    // could not be read).
    enum class ListReading { lenient, strict };
    QCoro::Task<QList<Project>> getProjects(ListReading reading = ListReading::lenient);
    // Every page of the project's camera groups (a strict reading throws when any page is no
    // list).
    QCoro::Task<QList<CameraGroup>> getCameraGroups(QString projectId,
                                                    ListReading reading = ListReading::lenient);
    QCoro::Task<QList<Camera>> getCameras(QString projectId,
                                          ListReading reading = ListReading::lenient);
    QCoro::Task<QString> startCameraRegistration(QString projectId, QString cameraGroupId,
                                                 QString name,
                                                 std::optional<QString> replacingCameraID = {});

    // Whether the text parses as a JSON object, and the parsed value when it parses at all.
    static std::pair<bool, std::optional<nlohmann::json>> isJsonString(const QString &text);

    // The entries the service gives on one page of a list.
    static constexpr int listPageSize = 100;
    // The pages a reader of a whole list reads at the most.
    static constexpr int maxListPages = 100;
    // Whether a list ends with the given page (from 1), which held `entries` entries, the service
    // reporting `count` entries for the whole list (-1 when it reports none): an empty page ends
    // it; so does the reported count, and, without one, a page that is not full.
    static bool isLastPage(int page, qsizetype entries, qint64 count);
    // One page of a project's cameras (pages count from 1), read as getCameras reads the first,
    // with the number of cameras that the service reports for the whole list (-1 when it reports
    // none). For the readers that need every camera, page after page; a strict reading fails on a
    // page that is no list.
    struct CameraPage {
        QList<Camera> cameras;
        qint64 count = -1;
    };
    QCoro::Task<CameraPage> getCamerasPage(QString projectId, int page,
                                           ListReading reading = ListReading::lenient);

    // The address of a resource: the path pieces are joined, the projectId escaped as one path
    // segment so that it cannot change the path. An id of "." or ".." (which no escaping keeps
    // from being a path step) throws RedidAveAPIException.
    // The list query asks for the given page (from 1) of listPageSize entries.
    QUrl resourceUrl(const QString &prefix, const QString &projectId, const QString &suffix,
                     bool listQuery, int page = 1) const;
    // A text escaped as one path segment.
    static QByteArray pathSegment(const QString &text);
    // application/x-www-form-urlencoded from UTF-8 bytes, fields in the given order.
    static QByteArray formBody(const QList<std::pair<QString, QString>> &fields);

    // Key names in the secure store.
    static constexpr const char *accessTokenKey = CloudTokens::accessTokenKey;
    static constexpr const char *expiresKey = CloudTokens::expiresKey;
    static constexpr const char *refreshTokenKey = CloudTokens::refreshTokenKey;

    // The transport, for tests that bound it more tightly.
    CloudTransport &transport() { return _transport; }

private:
    QNetworkRequest request(const QUrl &url) const;
    QCoro::Task<QByteArray> getResource(QUrl url);
    // A list resource's decoded body; with strict reading, an answer that is no list throws.
    QCoro::Task<QString> getListBody(QUrl url, ListReading reading);
    QCoro::Task<bool> exchangeToken(QList<std::pair<QString, QString>> fields, const char *record);

    CloudConnection _connection;
    RedirectPages _redirectPages;
    std::shared_ptr<TokenStore> _storage;
    CloudSignIn *_signIn;
    QString _host;
    QString _accessToken;
    qint64 _expires = 0;
    QString _refreshToken;

    QString _authorizationUrl;
    std::function<void()> _onRedirect;
    UrlOpener _urlOpener;
    Now _now;
    CloudTransport _transport;
    // The TLS settings of every request, made at the first one (sslConfiguration()).
    mutable std::optional<QSslConfiguration> _ssl;
    const QSslConfiguration &sslConfiguration() const;
};
