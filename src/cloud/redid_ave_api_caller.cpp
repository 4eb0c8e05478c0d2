#include "cloud/redid_ave_api_caller.h"

#include "core/http_body.h"
#include "cloud/redirect_listener.h"
#include "core/settings.h"

#include <qcoronetworkreply.h>
#include <QCryptographicHash>
#include <QDateTime>
#include <QLoggingCategory>
#include <QNetworkReply>
#include <QRandomGenerator>
#include <QSslCertificate>
#include <QStringDecoder>
#include <QUrlQuery>

namespace {
Q_LOGGING_CATEGORY(lc, "cloud_cam_api_caller")

using json = nlohmann::json;

// Random bytes from the system's secure source, as base64url without padding.
QString randomToken(int bytes) {
    QByteArray data(bytes, Qt::Uninitialized);
    QRandomGenerator::system()->generate(data.begin(), data.end());
    return QString::fromLatin1(
        data.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
}

QString codeChallenge(const QString &verifier) {
    const QByteArray digest =
        QCryptographicHash::hash(verifier.toLatin1(), QCryptographicHash::Sha256);
    return QString::fromLatin1(
        digest.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
}

QString redirectUri(quint16 port) {
    return QStringLiteral("http://localhost:%1/oauth/redirect/").arg(port);
}

// Percent-encoding with lower-case hexadecimal digits of everything but letters and digits.
QString lowerPercentEncoded(const QString &text) {
    QString out;
    for (const char c : text.toUtf8()) {
        const auto byte = static_cast<unsigned char>(c);
        if (std::isalnum(byte) && byte < 0x80)
            out += QLatin1Char(c);
        else
            out += QStringLiteral("%%1").arg(byte, 2, 16, QLatin1Char('0'));
    }
    return out;
}

// The text form of a JSON parse failure. Only the position is given: the text around it may be
// part of a token.
QString parseErrorText(const json::parse_error &error) {
    return QStringLiteral("FormatException: not valid JSON (at byte %1)").arg(error.byte);
}

QString text(const json &object, const char *key) {
    const json &value = object.at(key);
    if (!value.is_string()) {
        throw CloudTypeError(std::string("the value of \"") + key + "\" is " + value.type_name() +
                             ", not a string");
    }
    return QString::fromStdString(value.get<std::string>());
}

// The entries of "results", each an object; anything else is a type error.
const json &results(const json &value) {
    const json &list = value.at("results");
    if (!list.is_array())
        throw CloudTypeError(std::string("\"results\" is ") + list.type_name() + ", not an array");
    for (const json &entry : list) {
        if (!entry.is_object()) {
            throw CloudTypeError(std::string("an entry of \"results\" is ") + entry.type_name() +
                                 ", not an object");
        }
    }
    return list;
}

bool hasKeys(const json &entry, std::initializer_list<const char *> keys) {
    for (const char *key : keys) {
        if (!entry.contains(key))
            return false;
    }
    return true;
}

QString decodedByCharset(const QByteArray &body, const QByteArray &contentType) {
    QByteArray charset;
    for (const QByteArray &part : contentType.split(';')) {
        const QByteArray trimmed = part.trimmed();
        if (trimmed.toLower().startsWith("charset="))
            charset = trimmed.mid(8).trimmed().replace('"', "");
    }
    if (!charset.isEmpty()) {
        QStringDecoder decoder(charset.constData());
        if (decoder.isValid())
            return decoder.decode(body);
    }
    return QString::fromLatin1(body);
}
} // namespace

CloudConnection CloudConnection::fromSettings() {
    const Settings &settings = Settings::instance();
    CloudConnection connection;
    connection.host = settings.cloudHost;
    connection.clientId = settings.clientId;
    connection.clientSecret = settings.clientSecret;
    connection.caCertificates = settings.caCertificates;
    return connection;
}

RedidAveAPICaller::RedidAveAPICaller(std::shared_ptr<TokenStore> storage,
                                     CloudConnection connection, QObject *parent)
    : QObject(parent)
    , _connection(std::move(connection))
    , _redirectPage(defaultRedirectPage())
    , _storage(std::move(storage))
    , _host(_connection.host)
    , _now([] { return QDateTime::currentMSecsSinceEpoch(); })
    , _ssl(QSslConfiguration::defaultConfiguration()) {
    if (!_connection.caCertificates.isEmpty()) {
        const QList<QSslCertificate> extra =
            QSslCertificate::fromPath(_connection.caCertificates, QSsl::Pem);
        if (extra.isEmpty()) {
            qCWarning(lc).noquote()
                << "No certificate could be read from" << _connection.caCertificates;
        }
        _ssl.setCaCertificates(QSslConfiguration::systemCaCertificates() + extra);
    }
    // Certificates are always verified.
    _ssl.setPeerVerifyMode(QSslSocket::VerifyPeer);
}

RedidAveAPICaller::~RedidAveAPICaller() {
    cancelAuthorization();
}

QString RedidAveAPICaller::defaultRedirectPage() {
    return QStringLiteral("Authenticated. Please close this website.");
}

// ---------------------------------------------------------------------------------------------
// Sign-in

QCoro::Task<> RedidAveAPICaller::authorize(std::function<void()> onRedirect) {
    cancelAuthorization();
    auto *listener = new RedirectListener(_redirectPage, this);
    if (!listener->listen(_connection.redirectAddress, _connection.redirectPort)) {
        const QString reason = listener->errorString();
        delete listener;
        qCWarning(lc).noquote() << "The redirect listener cannot listen on"
                                << QStringLiteral("%1:%2:").arg(
                                       _connection.redirectAddress.toString(),
                                       QString::number(_connection.redirectPort))
                                << reason;
        throw RedidAveAPIException(QStringLiteral("cannot listen on %1 port %2 (%3)")
                                       .arg(_connection.redirectAddress.toString(),
                                            QString::number(_connection.redirectPort), reason));
    }
    _server = listener;
    _onRedirect = std::move(onRedirect);
    connect(listener, &RedirectListener::requestHandled, this,
            &RedidAveAPICaller::handleListenerRequest);

    // A fresh state and PKCE pair for every sign-in.
    _state = randomToken(24);
    _codeVerifier = randomToken(48);
    const QString address = QStringLiteral("https://") + _host +
                            QStringLiteral("/oauth/authorize/?response_type=code&client_id=") +
                            _connection.clientId + QStringLiteral("&redirect_url=") +
                            lowerPercentEncoded(redirectUri(_connection.redirectPort)) +
                            QStringLiteral("&scope=ident+read+write") + QStringLiteral("&state=") +
                            _state + QStringLiteral("&code_challenge=") +
                            codeChallenge(_codeVerifier) +
                            QStringLiteral("&code_challenge_method=S256");
    _authorizationUrl = address;
    if (_urlOpener)
        _urlOpener(_authorizationUrl);
    else
        qCWarning(lc) << "No browser is set up to open the sign-in page.";
    co_return;
}

void RedidAveAPICaller::cancelAuthorization() {
    _onRedirect = nullptr;
    if (_server) {
        _server->close();
        _server->deleteLater();
    }
    _server = nullptr;
}

bool RedidAveAPICaller::isListening() const {
    return _server && _server->isListening();
}

void RedidAveAPICaller::handleListenerRequest(const QUrl &target) {
    if (!_server || sender() != _server.data())
        return;
    qCInfo(lc).noquote() << "uri: " + target.path();
    if (!target.toString(QUrl::FullyEncoded).contains(QLatin1String("redirect")))
        return;
    const QUrlQuery query(target);
    _code = query.hasQueryItem(QStringLiteral("code"))
                ? query.queryItemValue(QStringLiteral("code"), QUrl::FullyDecoded)
                : QString();
    if (query.hasQueryItem(QStringLiteral("error"))) {
        qCInfo(lc).noquote() << "error: " + query.queryItemValue(QStringLiteral("error"),
                                                                 QUrl::FullyDecoded);
    }
    if (query.queryItemValue(QStringLiteral("state"), QUrl::FullyDecoded) != _state) {
        if (!_code.isEmpty())
            qCInfo(lc) << "The redirect does not belong to this sign-in (state mismatch); its "
                          "code is ignored.";
        _code.clear();
    }
    auto onRedirect = std::move(_onRedirect);
    cancelAuthorization();
    if (onRedirect)
        onRedirect();
}

QCoro::Task<bool> RedidAveAPICaller::prepareBearerToken() {
    QList<std::pair<QString, QString>> fields = {
        {QStringLiteral("grant_type"), QStringLiteral("authorization_code")},
        {QStringLiteral("client_id"), _connection.clientId},
        {QStringLiteral("client_secret"), _connection.clientSecret},
        {QStringLiteral("redirect_uri"), redirectUri(_connection.redirectPort)},
        {QStringLiteral("code"), _code},
    };
    if (!_codeVerifier.isEmpty())
        fields.append({QStringLiteral("code_verifier"), _codeVerifier});
    co_return co_await exchangeToken(std::move(fields),
                                     QStringLiteral("Error(prepareBearerToken): "));
}

QCoro::Task<bool> RedidAveAPICaller::refreshBearerToken() {
    if (_refreshToken.isEmpty())
        co_return false;
    QList<std::pair<QString, QString>> fields = {
        {QStringLiteral("grant_type"), QStringLiteral("refresh_token")},
        {QStringLiteral("client_id"), _connection.clientId},
        {QStringLiteral("client_secret"), _connection.clientSecret},
        {QStringLiteral("refresh_token"), _refreshToken},
    };
    co_return co_await exchangeToken(std::move(fields),
                                     QStringLiteral("Error(refreshBearerToken): "));
}

QCoro::Task<bool> RedidAveAPICaller::exchangeToken(QList<std::pair<QString, QString>> fields,
                                                   QString errorRecord) {
    QNetworkRequest request(
        QUrl(QStringLiteral("https://") + _host + QStringLiteral("/api/v1/auth/oauth/token/")));
    request.setSslConfiguration(_ssl);
    // Arguments of an awaited call are named values, never temporaries: GCC 12 may destroy a
    // temporary of an awaited expression twice.
    QByteArray verb("POST");
    QByteArray body = formBody(fields);
    const Answer answer = co_await send(request, verb, body);
    const QString answerText = decodedByCharset(answer.body, answer.contentType);
    json value;
    try {
        value = json::parse(answerText.toStdString());
    } catch (const json::parse_error &error) {
        qCInfo(lc).noquote() << errorRecord + parseErrorText(error);
        co_return false;
    }
    if (!value.is_object() || !hasKeys(value, {"access_token", "expires_in", "refresh_token"}))
        co_return false;
    // All three are checked before any is taken over, so a bad answer never leaves a half-new
    // token pair behind.
    const QString accessToken = text(value, "access_token");
    const json &expiresIn = value.at("expires_in");
    if (!expiresIn.is_number_integer()) {
        throw CloudTypeError(std::string("the value of \"expires_in\" is ") +
                             expiresIn.type_name() + ", not an integer");
    }
    const QString refreshToken = text(value, "refresh_token");
    _accessToken = accessToken;
    _expires = _now() + expiresIn.get<qint64>() * 1000;
    _refreshToken = refreshToken;
    qCInfo(lc).noquote() << "_expires: " + QString::number(_expires);
    co_return true;
}

bool RedidAveAPICaller::hasAccessToken() const {
    return _now() < _expires;
}

void RedidAveAPICaller::initLogInfo() {
    _accessToken.clear();
    _refreshToken.clear();
    _expires = 0;
}

void RedidAveAPICaller::setTokens(QString accessToken, qint64 expires, QString refreshToken) {
    _accessToken = std::move(accessToken);
    _expires = expires;
    _refreshToken = std::move(refreshToken);
}

QCoro::Task<> RedidAveAPICaller::save() {
    const QString accessKey = QLatin1String(accessTokenKey);
    const QString expiryKey = QLatin1String(expiresKey);
    const QString refreshKey = QLatin1String(refreshTokenKey);
    const QString access = _accessToken;
    const QString expiry = QString::number(_expires);
    const QString refresh = _refreshToken;
    co_await _storage->write(accessKey, access);
    co_await _storage->write(expiryKey, expiry);
    co_await _storage->write(refreshKey, refresh);
}

QCoro::Task<> RedidAveAPICaller::load() {
    const QString accessKey = QLatin1String(accessTokenKey);
    const QString expiryKey = QLatin1String(expiresKey);
    const QString refreshKey = QLatin1String(refreshTokenKey);
    if (const auto value = co_await _storage->read(accessKey))
        _accessToken = *value;
    if (const auto value = co_await _storage->read(expiryKey)) {
        bool ok = false;
        const qint64 expires = value->toLongLong(&ok);
        if (ok)
            _expires = expires;
    }
    if (const auto value = co_await _storage->read(refreshKey))
        _refreshToken = *value;
}

QCoro::Task<> RedidAveAPICaller::removeSaved() {
    const QString accessKey = QLatin1String(accessTokenKey);
    const QString expiryKey = QLatin1String(expiresKey);
    const QString refreshKey = QLatin1String(refreshTokenKey);
    co_await _storage->remove(accessKey);
    co_await _storage->remove(expiryKey);
    co_await _storage->remove(refreshKey);
}

// ---------------------------------------------------------------------------------------------
// Transport

QNetworkRequest RedidAveAPICaller::request(const QUrl &url) const {
    QNetworkRequest request(url);
    request.setSslConfiguration(_ssl);
    request.setRawHeader("authorization", "Bearer " + _accessToken.toUtf8());
    request.setRawHeader("accept", "application/json");
    return request;
}

QCoro::Task<RedidAveAPICaller::Answer> RedidAveAPICaller::send(QNetworkRequest request,
                                                               QByteArray verb, QByteArray body) {
    if (!body.isNull()) {
        request.setHeader(QNetworkRequest::ContentTypeHeader,
                          QByteArrayLiteral("application/x-www-form-urlencoded; charset=utf-8"));
    }
    std::unique_ptr<QNetworkReply> reply(body.isNull()
                                             ? _network.sendCustomRequest(request, verb)
                                             : _network.sendCustomRequest(request, verb, body));
    co_await reply.get();
    // An answer of any status counts as an answer; only a failure to get one is an error.
    if (!reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).isValid())
        throw IOException(reply->errorString());
    co_return Answer{reply->readAll(), reply->rawHeader("Content-Type")};
}

QCoro::Task<QByteArray> RedidAveAPICaller::getResource(QUrl url) {
    const QNetworkRequest get = request(url);
    const QByteArray verb("GET");
    const QByteArray noBody;
    const Answer answer = co_await send(get, verb, noBody);
    co_return answer.body;
}

QByteArray RedidAveAPICaller::pathSegment(const QString &text) {
    QByteArray encoded = QUrl::toPercentEncoding(text);
    // "." and ".." are path steps of their own: their dots are escaped as well.
    if (!encoded.isEmpty() && encoded.count('.') == encoded.size())
        encoded.replace(".", "%2E");
    return encoded;
}

QUrl RedidAveAPICaller::resourceUrl(const QString &prefix, const QString &projectId,
                                    const QString &suffix, bool listQuery) const {
    QByteArray address = "https://" + _host.toUtf8() + prefix.toUtf8();
    if (projectId == QLatin1String(".") || projectId == QLatin1String("..")) {
        qCWarning(lc) << "A project id that is a path step was refused.";
        throw RedidAveAPIException(QStringLiteral("not a project id: %1").arg(projectId));
    }
    if (!projectId.isNull())
        address += pathSegment(projectId) + suffix.toUtf8();
    if (listQuery)
        address += "?page=1&page_size=100";
    return QUrl::fromEncoded(address, QUrl::StrictMode);
}

QByteArray RedidAveAPICaller::formBody(const QList<std::pair<QString, QString>> &fields) {
    const auto encode = [](const QString &text) {
        QByteArray out;
        for (const char c : text.toUtf8()) {
            const auto byte = static_cast<unsigned char>(c);
            if ((byte < 0x80 && std::isalnum(byte)) || c == '*' || c == '-' || c == '.' ||
                c == '_') {
                out += c;
            } else if (c == ' ') {
                out += '+';
            } else {
                out += '%';
                out += QByteArray::number(byte, 16).rightJustified(2, '0').toUpper();
            }
        }
        return out;
    };
    QByteArray body;
    for (const auto &[name, value] : fields) {
        if (!body.isEmpty())
            body += '&';
        body += encode(name) + '=' + encode(value);
    }
    return body;
}

// ---------------------------------------------------------------------------------------------
// Resources

QCoro::Task<QString> RedidAveAPICaller::getAuthenticatedUser() {
    QString body;
    try {
        const QUrl url = resourceUrl(QStringLiteral("/api/v1/auth/"), QString(), QString(), false);
        const QByteArray bytes = co_await getResource(url);
        body = decodedBody(bytes);
    } catch (const std::exception &) {
        throw RedidAveAPIException();
    }
    qCInfo(lc).noquote() << "body(auth): " + body;
    json value;
    try {
        value = json::parse(body.toStdString());
    } catch (const json::parse_error &) {
        throw RedidAveAPIException();
    }
    QString email;
    if (value.is_object() && value.contains("user")) {
        const json &user = value.at("user");
        if (!user.is_object())
            throw CloudTypeError(std::string("\"user\" is ") + user.type_name() +
                                 ", not an object");
        if (user.contains("email"))
            email = text(user, "email");
    }
    if (email.isEmpty())
        throw RedidAveAPIException();
    co_return email;
}

QCoro::Task<QList<Project>> RedidAveAPICaller::getProjects() {
    const QUrl url = resourceUrl(QStringLiteral("/api/v1/projects/"), QString(), QString(), true);
    const QByteArray bytes = co_await getResource(url);
    const QString body = decodedBody(bytes);
    qCInfo(lc).noquote() << "body(project): " + body;
    json value;
    try {
        value = json::parse(body.toStdString());
    } catch (const json::parse_error &error) {
        qCInfo(lc).noquote() << "Error(getProjects): " + parseErrorText(error);
        co_return {};
    }
    QList<Project> projects;
    if (!value.is_object() || !value.contains("results"))
        co_return projects;
    for (const json &entry : results(value)) {
        if (hasKeys(entry, {"id", "name"}))
            projects.append(Project{text(entry, "id"), text(entry, "name")});
    }
    co_return projects;
}

QCoro::Task<QList<CameraGroup>> RedidAveAPICaller::getCameraGroups(QString projectId) {
    const QUrl url = resourceUrl(QStringLiteral("/api/v1/projects/"), projectId,
                                 QStringLiteral("/camera_groups/"), true);
    const QByteArray bytes = co_await getResource(url);
    const QString body = decodedBody(bytes);
    qCInfo(lc).noquote() << "body(group): " + body;
    QList<CameraGroup> groups;
    const auto [isObject, value] = isJsonString(body);
    if (!isObject || !value || !value->contains("results"))
        co_return groups;
    for (const json &entry : results(*value)) {
        if (hasKeys(entry, {"id", "name"}))
            groups.append(CameraGroup{text(entry, "id"), text(entry, "name")});
    }
    co_return groups;
}

QCoro::Task<QList<Camera>> RedidAveAPICaller::getCameras(QString projectId) {
    const QUrl url = resourceUrl(QStringLiteral("/api/v1/projects/"), projectId,
                                 QStringLiteral("/cameras/"), true);
    const QByteArray bytes = co_await getResource(url);
    const QString body = decodedBody(bytes);
    QList<Camera> cameras;
    const auto [isObject, value] = isJsonString(body);
    if (!isObject || !value || !value->contains("results"))
        co_return cameras;
    for (const json &entry : results(*value)) {
        if (hasKeys(entry, {"id", "name", "model_name", "serial_number", "camera_group"})) {
            cameras.append(Camera{text(entry, "id"), text(entry, "name"), text(entry, "model_name"),
                                  text(entry, "serial_number"), text(entry, "camera_group")});
        }
    }
    co_return cameras;
}

QCoro::Task<QString>
RedidAveAPICaller::startCameraRegistration(QString projectId, QString cameraGroupId, QString name,
                                           std::optional<QString> replacingCameraID) {
    QList<std::pair<QString, QString>> fields = {
        {QStringLiteral("name"), name},
        {QStringLiteral("camera_group"), cameraGroupId},
    };
    if (replacingCameraID)
        fields.append({QStringLiteral("replacing_camera"), *replacingCameraID});
    const QNetworkRequest post =
        request(resourceUrl(QStringLiteral("/api/v1/projects/"), projectId,
                            QStringLiteral("/cameraregistrationrequests_v2/"), false));
    const QByteArray verb("POST");
    const QByteArray form = formBody(fields);
    const Answer answer = co_await send(post, verb, form);
    // The answer carries the connection information: it is never logged.
    const QString body = decodedBody(answer.body);
    json value;
    try {
        value = json::parse(body.toStdString());
    } catch (const json::parse_error &error) {
        qCInfo(lc).noquote() << "Error(startCameraRegistration): " + parseErrorText(error);
        co_return QString();
    }
    if (!value.is_object() || !value.contains("connection_info"))
        co_return QString();
    co_return text(value, "connection_info");
}

std::pair<bool, std::optional<nlohmann::json>>
RedidAveAPICaller::isJsonString(const QString &text) {
    try {
        json value = json::parse(text.toStdString());
        const bool isObject = value.is_object();
        return {isObject, std::move(value)};
    } catch (const json::parse_error &error) {
        qCInfo(lc).noquote() << "Error(isJsonString): " + parseErrorText(error);
        return {false, std::nullopt};
    }
}
