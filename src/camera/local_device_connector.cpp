#include "camera/local_device_connector.h"

#include <QCryptographicHash>
#include <QLoggingCategory>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QRandomGenerator>
#include <QStringDecoder>
#include <QUrl>

#include <QCoroNetworkReply>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstdint>
#include <limits>
#include <optional>

namespace {
Q_LOGGING_CATEGORY(lc, "local_device_connector")

using ordered_json = nlohmann::ordered_json;

struct DeleteLater {
    void operator()(QObject *object) const { object->deleteLater(); }
};

QByteArray md5Hex(const QString &text) {
    return QCryptographicHash::hash(text.toUtf8(), QCryptographicHash::Md5).toHex();
}

// Where a request goes and what it carries.
struct Request {
    QByteArray method; // GET, PUT or POST
    QString path;
    QString query; // GET only; null for none
    std::optional<QByteArray> body;
};

QString parametersText(const QMap<QString, QString> &parameters) {
    QStringList pieces;
    for (auto it = parameters.cbegin(); it != parameters.cend(); ++it)
        pieces << it.key() + QStringLiteral(": ") + it.value();
    return QLatin1Char('{') + pieces.join(QStringLiteral(", ")) + QLatin1Char('}');
}

// Status code, headers and body of an answer, one INFO line each.
void logResponse(const LapiResponse &response, bool withBody = true) {
    qCInfo(lc).noquote() << "statusCode:" << response.statusCode;
    qCInfo(lc).noquote() << "headers:" << response.headersText();
    if (withBody)
        qCInfo(lc).noquote() << "body:" << response.text();
}

std::optional<ordered_json> parsedBody(const LapiResponse &response, const char *operation) {
    try {
        return ordered_json::parse(response.text().toStdString());
    } catch (const ordered_json::exception &error) {
        qCInfo(lc).noquote() << QStringLiteral("Error(%1):").arg(QLatin1String(operation))
                             << error.what();
        return std::nullopt;
    }
}
} // namespace

struct LocalDeviceConnector::Shared {
    // Deleted later: the last request may end (and drop the last reference) inside a signal of
    // one of its replies, which the manager owns.
    std::unique_ptr<QNetworkAccessManager, DeleteLater> network{new QNetworkAccessManager};
    qint64 nonceCount = 0;
    RandomSource random = [](quint32 bound) { return QRandomGenerator::system()->bounded(bound); };
    std::chrono::milliseconds timeout = LocalDeviceConnector::transferTimeout;
    int port = -1;

    QString authorization(const QString &userName, const QString &password, const QString &method,
                          const QString &path, const QMap<QString, QString> &parameters);
    QCoro::Task<LapiResponse> exchange(const QUrl &url, const Request &request,
                                       const QByteArray &authorization);
};

namespace {
QCoro::Task<LapiResponse> send(LocalDeviceConnector::Call call, Request request) {
    QUrl url;
    url.setScheme(QStringLiteral("http"));
    url.setHost(call.host);
    if (call.shared->port > 0)
        url.setPort(call.shared->port);
    url.setPath(request.path);
    if (!request.query.isNull())
        url.setQuery(request.query, QUrl::TolerantMode);

    const QByteArray noAuthorization;
    LapiResponse first = co_await call.shared->exchange(url, request, noAuthorization);
    if (first.statusCode != 401)
        co_return first;

    const auto challenge = first.headers.constFind("www-authenticate");
    if (challenge == first.headers.cend()) {
        qCWarning(lc) << "The camera asked for authentication without a challenge.";
        throw LAPIException();
    }
    const QMap<QString, QString> parameters =
        LocalDeviceConnector::_authenticationHeaders(QString::fromLatin1(*challenge));
    qCInfo(lc).noquote() << "headers:" << parametersText(parameters);

    const QString authorization =
        call.shared->authorization(call.userName, call.password,
                                   QString::fromLatin1(request.method), request.path, parameters);
    const QByteArray authorizationBytes = authorization.toUtf8();
    LapiResponse second = co_await call.shared->exchange(url, request, authorizationBytes);
    if (second.statusCode == 401)
        throw AuthenticationException();
    co_return second;
}

QCoro::Task<bool> logIn(LocalDeviceConnector::Call call) {
    Request request{"PUT", QStringLiteral("/LAPI/V1.0/System/Security/Login"), {}, QByteArray()};
    const LapiResponse response = co_await send(call, std::move(request));
    logResponse(response);
    const bool accepted = LocalDeviceConnector::_logInAccepted(response);
    if (accepted)
        qCInfo(lc) << "login: succeed!";
    co_return accepted;
}

QCoro::Task<PublicKey> getPublicKey(LocalDeviceConnector::Call call) {
    Request request{"GET", QStringLiteral("/LAPI/V1.1/System/Security/RSA"), {}, std::nullopt};
    const LapiResponse response = co_await send(call, std::move(request));
    logResponse(response);
    const std::optional<PublicKey> key = LocalDeviceConnector::_publicKeyFromAnswer(response);
    if (!key)
        throw LAPIException();
    co_return *key;
}

QCoro::Task<QList<User>> getUsers(LocalDeviceConnector::Call call) {
    Request request{"GET", QString::fromLatin1(LocalDeviceConnector::userPath), {}, std::nullopt};
    const LapiResponse response = co_await send(call, std::move(request));
    logResponse(response);
    co_return LocalDeviceConnector::_usersFromAnswer(response);
}

// An integer member that fits an int.
std::optional<int> intOf(const ordered_json &value) {
    if (value.is_number_unsigned()) {
        const auto number = value.get<std::uint64_t>();
        if (number > std::uint64_t(std::numeric_limits<int>::max()))
            return std::nullopt;
        return int(number);
    }
    if (!value.is_number_integer())
        return std::nullopt;
    const auto number = value.get<std::int64_t>();
    if (number < std::numeric_limits<int>::min() || number > std::numeric_limits<int>::max())
        return std::nullopt;
    return int(number);
}

// Sends a user body with the secret encrypted under a fresh key; true when the answer is a JSON
// object.
QCoro::Task<bool> postUser(LocalDeviceConnector::Call call, QString password,
                           std::function<ordered_json(const PublicKey &, const QString &)> body,
                           const char *operation) {
    const PublicKey key = co_await getPublicKey(call);
    const QString pin = key.encryptedBase64(password);
    const QByteArray bytes = QByteArray::fromStdString(body(key, pin).dump());
    Request request{"POST", QString::fromLatin1(LocalDeviceConnector::userPath), {}, bytes};
    const LapiResponse response = co_await send(call, std::move(request));
    logResponse(response);
    const std::optional<ordered_json> value = parsedBody(response, operation);
    co_return value && value->is_object();
}

QCoro::Task<bool> setUserPermission(LocalDeviceConnector::Call call, QString userName,
                                    int permission) {
    ordered_json body = ordered_json::object();
    body["UserName"] = userName.toStdString();
    body["BasePermission"] = permission;
    Request request{"PUT",
                    QStringLiteral("/LAPI/V1.0/System/Security/User/BasePermission"),
                    {},
                    QByteArray::fromStdString(body.dump())};
    const LapiResponse response = co_await send(call, std::move(request));
    logResponse(response);
    const std::optional<ordered_json> value = parsedBody(response, "setUserPermission");
    co_return value && value->is_object();
}
} // namespace

QCoro::Task<LapiResponse> LocalDeviceConnector::Shared::exchange(const QUrl &url,
                                                                 const Request &request,
                                                                 const QByteArray &authorization) {
    QNetworkRequest networkRequest(url);
    // Qt answers no challenge and reuses no credentials: the Authorization header is ours.
    networkRequest.setAttribute(QNetworkRequest::AuthenticationReuseAttribute,
                                QNetworkRequest::Manual);
    networkRequest.setTransferTimeout(int(timeout.count()));
    if (!authorization.isEmpty())
        networkRequest.setRawHeader("Authorization", authorization);
    if (request.body)
        networkRequest.setHeader(QNetworkRequest::ContentTypeHeader,
                                 QByteArrayLiteral("text/plain; charset=utf-8"));

    QNetworkReply *sent = nullptr;
    if (request.method == "GET")
        sent = network->get(networkRequest);
    else if (request.method == "PUT")
        sent = network->put(networkRequest, request.body.value_or(QByteArray()));
    else
        sent = network->post(networkRequest, request.body.value_or(QByteArray()));
    const std::unique_ptr<QNetworkReply, DeleteLater> reply(sent);
    co_await reply.get();

    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    const QNetworkReply::NetworkError error = reply->error();
    // Errors of the connection, a proxy or the protocol; the HTTP statuses are the caller's to
    // judge.
    const bool transportError =
        (error > QNetworkReply::NoError && error < 200) || (error >= 300 && error < 400);
    if (transportError || !status.isValid()) {
        // Nothing else cancels a request: a cancelled one ran out of time.
        const QString reason = error == QNetworkReply::OperationCanceledError
                                   ? QStringLiteral("The camera did not answer in time.")
                                   : reply->errorString();
        qCWarning(lc).noquote() << "Request failed:" << reason;
        throw HttpClientException(reason);
    }

    LapiResponse response;
    response.statusCode = status.toInt();
    for (const auto &[name, value] : reply->rawHeaderPairs()) {
        const QByteArray key = name.toLower();
        if (response.headers.contains(key))
            response.headers[key] += ", " + value;
        else
            response.headers.insert(key, value);
    }
    response.body = reply->readAll();
    co_return response;
}

QString LocalDeviceConnector::Shared::authorization(const QString &userName,
                                                    const QString &password, const QString &method,
                                                    const QString &path,
                                                    const QMap<QString, QString> &parameters) {
    const QString realm = parameters.value(QStringLiteral("realm"));
    const QString nonce = parameters.value(QStringLiteral("nonce"));
    const QString qop = parameters.value(QStringLiteral("qop"));

    const QString nc = QStringLiteral("%1").arg(nonceCount, 8, 16, QLatin1Char('0'));
    ++nonceCount;

    const quint64 high = random(4294967295u);
    const quint64 low = random(4294967295u);
    const QString cnonce = QStringLiteral("%1").arg((high << 32) | low, 16, 16, QLatin1Char('0'));

    const QByteArray ha1 =
        md5Hex(userName + QLatin1Char(':') + realm + QLatin1Char(':') + password);
    const QByteArray ha2 = md5Hex(method + QLatin1Char(':') + path);
    const QByteArray response =
        md5Hex(QString::fromLatin1(ha1) + QLatin1Char(':') + nonce + QLatin1Char(':') + nc +
               QLatin1Char(':') + cnonce + QLatin1Char(':') + qop + QLatin1Char(':') +
               QString::fromLatin1(ha2));

    const std::pair<const char *, QString> fields[] = {
        {"username", userName},
        {"realm", realm},
        {"qop", qop},
        {"nonce", nonce},
        {"algorithm", QStringLiteral("MD5")},
        {"cnonce", cnonce},
        {"nc", nc},
        {"uri", path},
        {"response", QString::fromLatin1(response)},
    };
    QStringList pieces;
    for (const auto &[name, value] : fields)
        pieces << QLatin1String(name) + QStringLiteral("=\"") + value + QLatin1Char('"');
    return QStringLiteral("Digest ") + pieces.join(QStringLiteral(", "));
}

QString LapiResponse::text() const {
    QByteArray charset;
    for (const QByteArray &piece : headers.value("content-type").split(';')) {
        const QByteArray trimmed = piece.trimmed();
        if (trimmed.toLower().startsWith("charset="))
            charset = trimmed.mid(8).trimmed().replace('"', QByteArray()).toLower();
    }
    if (charset.isEmpty() || charset == "iso-8859-1" || charset == "latin1")
        return QString::fromLatin1(body);
    QStringDecoder decoder(charset.constData());
    if (!decoder.isValid())
        return QString::fromLatin1(body);
    return decoder.decode(body);
}

QString LapiResponse::headersText() const {
    QStringList pieces;
    for (auto it = headers.cbegin(); it != headers.cend(); ++it)
        pieces << QString::fromLatin1(it.key() + ": " + it.value());
    return QLatin1Char('{') + pieces.join(QStringLiteral(", ")) + QLatin1Char('}');
}

LocalDeviceConnector::LocalDeviceConnector()
    : _shared(std::make_shared<Shared>()) {}

LocalDeviceConnector::~LocalDeviceConnector() = default;

void LocalDeviceConnector::setRandomSource(RandomSource source) {
    _shared->random = std::move(source);
}

qint64 LocalDeviceConnector::nonceCount() const {
    return _shared->nonceCount;
}

void LocalDeviceConnector::setTransferTimeout(std::chrono::milliseconds timeout) {
    _shared->timeout = timeout;
}

void LocalDeviceConnector::setPort(int port) {
    _shared->port = port;
}

LocalDeviceConnector::Call LocalDeviceConnector::call(const QString &host) const {
    return {_shared, host, userName, password};
}

QCoro::Task<LapiResponse> LocalDeviceConnector::_requestHTTPGet(const QString &host,
                                                                const QString &path,
                                                                const QString &query) {
    return send(call(host), {"GET", path, query, std::nullopt});
}

QCoro::Task<LapiResponse> LocalDeviceConnector::_requestHTTPPut(const QString &host,
                                                                const QString &path,
                                                                const QString &body) {
    return send(call(host), {"PUT", path, {}, body.toUtf8()});
}

QCoro::Task<LapiResponse> LocalDeviceConnector::_requestHTTPPost(const QString &host,
                                                                 const QString &body) {
    return send(call(host), {"POST", QString::fromLatin1(userPath), {}, body.toUtf8()});
}

QMap<QString, QString> LocalDeviceConnector::_authenticationHeaders(const QString &header) {
    QString rest = header;
    if (rest.startsWith(QStringLiteral("Digest ")))
        rest = rest.mid(7);
    QMap<QString, QString> parameters;
    for (const QString &piece : rest.split(QStringLiteral(", "))) {
        const qsizetype equals = piece.indexOf(QLatin1Char('='));
        // A piece without "=" carries no parameter. A value keeps every "=" after the first, so
        // that a Base64 nonce with its padding stays whole.
        if (equals < 0)
            continue;
        QString value = piece.mid(equals + 1);
        value.remove(QLatin1Char('"'));
        parameters.insert(piece.left(equals), value);
    }
    return parameters;
}

QString LocalDeviceConnector::_authorizationString(const QString &method, const QString &path,
                                                   const QMap<QString, QString> &parameters) {
    return _shared->authorization(userName, password, method, path, parameters);
}

bool LocalDeviceConnector::_logInAccepted(const LapiResponse &response) {
    const std::optional<ordered_json> value = parsedBody(response, "logIn");
    return value && value->is_object() && value->contains("Response") &&
           (*value)["Response"].is_object() && (*value)["Response"].contains("ResponseCode") &&
           (*value)["Response"]["ResponseCode"] == 0;
}

std::optional<PublicKey> LocalDeviceConnector::_publicKeyFromAnswer(const LapiResponse &response) {
    const std::optional<ordered_json> value = parsedBody(response, "getPublicKey");
    if (!value || !value->is_object() || !value->contains("Response") ||
        !(*value)["Response"].is_object() || !(*value)["Response"].contains("Data"))
        return std::nullopt;
    const ordered_json &data = (*value)["Response"]["Data"];
    PublicKey key;
    if (data.is_object() && data.contains("RSAPublicKeyE") && data.contains("RSAPublicKeyN")) {
        if (!data["RSAPublicKeyE"].is_string() || !data["RSAPublicKeyN"].is_string())
            return std::nullopt;
        key.exponentText = QString::fromStdString(data["RSAPublicKeyE"].get<std::string>());
        key.modulusText = QString::fromStdString(data["RSAPublicKeyN"].get<std::string>());
    }
    if (key.exponentText.isEmpty())
        return std::nullopt;
    return key;
}

QList<User> LocalDeviceConnector::_usersFromAnswer(const LapiResponse &response) {
    QList<User> users;
    const std::optional<ordered_json> value = parsedBody(response, "getUsers");
    if (!value || !value->is_object() || !value->contains("Response"))
        return users;
    const ordered_json &envelope = (*value)["Response"];
    if (!envelope.is_object() || !envelope.contains("Data") || !envelope["Data"].is_object())
        return users;
    const ordered_json &data = envelope["Data"];
    if (!data.contains("Num") || !data.contains("UserDetailInfoList"))
        return users;
    const ordered_json &num = data["Num"];
    const ordered_json &list = data["UserDetailInfoList"];
    if (!num.is_number() || !list.is_array())
        return users;
    // Entries past the end of the list count as missing ones.
    const double count = num.get<double>();
    for (std::size_t index = 0; index < list.size() && double(index) < count; ++index) {
        const ordered_json &entry = list[index];
        if (!entry.is_object() || !entry.contains("UerID") || !entry.contains("UserName") ||
            !entry.contains("Level"))
            continue;
        const std::optional<int> id = intOf(entry["UerID"]);
        const std::optional<int> level = intOf(entry["Level"]);
        const ordered_json &name = entry["UserName"];
        if (!id || !level || !name.is_string())
            continue;
        users.append({*id, QString::fromStdString(name.get<std::string>()), *level});
    }
    return users;
}

QCoro::Task<bool> LocalDeviceConnector::logIn() {
    return ::logIn(call(ipAddress));
}

QCoro::Task<PublicKey> LocalDeviceConnector::getPublicKey() {
    return ::getPublicKey(call(ipAddress));
}

QCoro::Task<QList<User>> LocalDeviceConnector::getUsers() {
    return ::getUsers(call(ipAddress));
}

QCoro::Task<bool> LocalDeviceConnector::addUser(const QString &userName, const QString &password,
                                                int level) {
    auto body = [userName, level](const PublicKey &key, const QString &pin) {
        ordered_json json = ordered_json::object();
        json["RSAPublicKey"] = key.toJson();
        json["PIN"] = pin.toStdString();
        json["ID"] = -1;
        json["UserName"] = userName.toStdString();
        json["Level"] = level;
        return json;
    };
    return postUser(call(ipAddress), password, body, "addUser");
}

QCoro::Task<bool> LocalDeviceConnector::setUserPassword(const QString &userID,
                                                        const QString &userName,
                                                        const QString &password,
                                                        const QString &level) {
    auto body = [userID, userName, level](const PublicKey &key, const QString &pin) {
        ordered_json json = ordered_json::object();
        json["RSAPublicKey"] = key.toJson();
        json["PIN"] = pin.toStdString();
        json["ID"] = userID.toStdString();
        json["UserName"] = userName.toStdString();
        json["Level"] = level.toStdString();
        return json;
    };
    return postUser(call(ipAddress), password, body, "setUserPassword");
}

QCoro::Task<bool> LocalDeviceConnector::setUserPermission(const QString &userName, int permission) {
    return ::setUserPermission(call(ipAddress), userName, permission);
}
