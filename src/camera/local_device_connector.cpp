#include "camera/local_device_connector.h"

#include "core/bounded_reply.h"
#include "core/clock.h"

#include <QDeadlineTimer>
#include <QLoggingCategory>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QStringList>
#include <QUrl>

#include <QCoroNetworkReply>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <functional>
#include <optional>

namespace {
Q_LOGGING_CATEGORY(lc, "local_device_connector")

using ordered_json = nlohmann::ordered_json;

// Deleter for unique_ptr: the object goes when control is back in the event loop, not while one of
// its own signals is still being delivered.
struct DeleteLater {
    void operator()(QObject *object) const { object->deleteLater(); }
};

// Where a request goes, what it carries and how far its answer may go.
struct Request {
    QByteArray method; // GET, PUT or POST
    QString path;
    QString query; // GET only; null for none
    // None and empty differ: an empty array still makes exchange set the Content-Type header, none
    // leaves it out.
    std::optional<QByteArray> body;
    LapiLimits limits;
};

// The body of a 200 answer handed to a sink as it arrives, counted against the cap; the bodies of
// other answers (a challenge, an error page) stay with the reply.
struct Streamed {
    // Once this has left none it is not reset, and take drops whatever arrives afterwards.
    enum class Stop { none, tooLarge, refused };
    std::function<bool(const QByteArray &)> sink;
    qint64 cap = 0;
    qint64 bytes = 0;
    Stop stop = Stop::none;

    static void watch(const std::shared_ptr<Streamed> &streamed, QNetworkReply *reply,
                      std::function<bool(const QByteArray &)> to, qint64 limit) {
        streamed->sink = std::move(to);
        streamed->cap = limit;
        // The lambda shares ownership, so the state lives as long as the connection does. The
        // reply is also the context object, which ends the connection when the reply is destroyed.
        QObject::connect(reply, &QNetworkReply::readyRead, reply,
                         [streamed, reply] { streamed->take(reply); });
    }
    void take(QNetworkReply *reply) {
        // Leaves the bytes of other statuses unread in the reply, so that the body of a 401 or an
        // error page does not end up in the sink.
        if (reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt() != 200)
            return;
        // Reads before looking at stop, so bytes that still arrive after a stop are taken out and
        // discarded.
        const QByteArray chunk = reply->readAll();
        if (stop != Stop::none || chunk.isEmpty())
            return;
        // Counted before the sink sees the chunk, so a chunk that crosses the cap is not passed
        // on. With a cap of 100 and 60 bytes taken, a chunk of 40 is accepted and one of 41 stops
        // the transfer.
        bytes += chunk.size();
        if (bytes > cap)
            stop = Stop::tooLarge;
        else if (!sink(chunk))
            stop = Stop::refused;
        // Queued because take can run inside the reply's readyRead signal, and abort emits
        // finished at once, which would resume the waiting coroutine in the middle of this
        // function.
        if (stop != Stop::none)
            QMetaObject::invokeMethod(reply, &QNetworkReply::abort, Qt::QueuedConnection);
    }
};

QString parametersText(const QMap<QString, QString> &parameters) {
    QStringList pieces;
    for (auto it = parameters.cbegin(); it != parameters.cend(); ++it)
        pieces << it.key() + QStringLiteral(": ") + it.value();
    return QLatin1Char('{') + pieces.join(QStringLiteral(", ")) + QLatin1Char('}');
}
// The parameters of the challenge of a 401 answer that this program can answer; false when the
// answer carries no challenge this program can answer (logged). Throws LAPIException when there is
// no challenge at all.
bool answerableChallenge(const LapiResponse &answer, QMap<QString, QString> &parameters) {
    const auto challenge = answer.headers.constFind("www-authenticate");
    if (challenge == answer.headers.cend()) {
        qCWarning(lc) << "The camera asked for authentication without a challenge.";
        throw LAPIException();
    }
    const QString header = QString::fromLatin1(*challenge);
    const std::optional<QMap<QString, QString>> chosen =
        DigestAuthentication::answerableChallenge(header);
    qCInfo(lc).noquote() << "headers:"
                         << parametersText(DigestAuthentication::challengeParameters(header));
    if (!chosen) {
        qCWarning(lc) << "The camera asks for an authentication this program does not support.";
        return false;
    }
    parameters = *chosen;
    return true;
}
} // namespace

// How far the network thread may read ahead of the one who takes the body.
constexpr qint64 readAhead = 1024 * 1024;

// The transport behind a connector: network manager, digest state and settings. It is held by
// shared_ptr from the connector, its detached copies and the Call of a running request, so a
// request can end after the connector is gone.
struct LocalDeviceConnector::Shared {
    // Deleted later: the last request may end (and drop the last reference) inside a signal of
    // one of its replies, which the manager owns.
    std::unique_ptr<QNetworkAccessManager, DeleteLater> network{new QNetworkAccessManager};
    // One nonce count for the whole transport; two connectors sharing it do not send the same nc.
    DigestAuthentication digest;
    // Set by tests; otherwise the scaled defaults below.
    std::optional<std::chrono::milliseconds> timeout;
    std::optional<std::chrono::milliseconds> defaultDeadline;
    // Values of 0 and below put no port into the URL, which leaves the HTTP default of 80.
    int port = -1;

    // A value that was set is used as it is, even below the shortest timeout; that lower limit
    // applies to the scaled default alone.
    std::chrono::milliseconds transferTimeout() const {
        return timeout.value_or(std::max(Clock::scaled(LocalDeviceConnector::transferTimeout),
                                         LocalDeviceConnector::shortestTransferTimeout));
    }
    std::chrono::milliseconds answerDeadline() const {
        return defaultDeadline.value_or(std::max(Clock::scaled(LapiLimits::answerDeadline),
                                                 LocalDeviceConnector::shortestDeadline));
    }

    QCoro::Task<LapiResponse> exchange(const QUrl &url, const Request &request,
                                       const QByteArray &authorization, QDeadlineTimer deadline);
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

    // One deadline for the whole request, challenge and answer together.
    const std::chrono::milliseconds bound = request.limits.deadline == LapiLimits::answerDeadline
                                                ? call.shared->answerDeadline()
                                                : request.limits.deadline;
    const QDeadlineTimer deadline(bound);

    const QByteArray noAuthorization;
    LapiResponse first = co_await call.shared->exchange(url, request, noAuthorization, deadline);
    if (first.statusCode != 401)
        co_return first;

    QMap<QString, QString> parameters;
    if (!answerableChallenge(first, parameters))
        throw UnsupportedAuthenticationException();

    // The path alone is the digest uri the cameras check. A server that checks it against the
    // whole request target (query and all) refuses a request with a query: that one is asked
    // once more with the whole target. A stale nonce is answered once more with the fresh one.
    QString uri = request.path;
    const QString target = QString::fromLatin1(
        url.toEncoded(QUrl::RemoveScheme | QUrl::RemoveAuthority | QUrl::RemoveFragment));
    bool targetTried = request.query.isNull();
    bool staleAnswered = false;
    for (;;) {
        const QString authorization = call.shared->digest.authorization(
            call.userName, call.password, QString::fromLatin1(request.method), uri, parameters);
        const QByteArray authorizationBytes = authorization.toUtf8();
        LapiResponse answer =
            co_await call.shared->exchange(url, request, authorizationBytes, deadline);
        answer.challenged = true;
        if (answer.statusCode != 401 && (answer.statusCode != 400 || targetTried))
            co_return answer;
        QMap<QString, QString> next = parameters;
        const bool challenged =
            answer.statusCode == 401 && answer.headers.contains("www-authenticate");
        if (challenged && !answerableChallenge(answer, next))
            throw UnsupportedAuthenticationException();
        if (challenged && DigestAuthentication::isStale(next) && !staleAnswered) {
            qCInfo(lc) << "The nonce was stale: answering the fresh one.";
            staleAnswered = true;
        } else if (!targetTried) {
            qCInfo(lc) << "The path alone was refused as the digest uri: trying the whole target.";
            targetTried = true;
            uri = target;
        } else if (answer.statusCode == 401) {
            throw AuthenticationException();
        } else {
            co_return answer;
        }
        parameters = next;
    }
}

// The free coroutines work from a Call and not from the connector, so the connector may be
// destroyed while they wait. False covers a refusal and an answer that is not usable JSON;
// transport errors and a second 401 come out as exceptions.
QCoro::Task<bool> logIn(LocalDeviceConnector::Call call) {
    Request request{
        "PUT", QStringLiteral("/LAPI/V1.0/System/Security/Login"), {}, QByteArray(), {}};
    const LapiResponse response = co_await send(call, std::move(request));
    LapiAnswers::log(response);
    const bool accepted = LapiAnswers::logInAccepted(response);
    if (accepted)
        qCInfo(lc) << "login: succeed!";
    co_return accepted;
}

QCoro::Task<LocalDeviceConnector::LogInProof> proveLogIn(LocalDeviceConnector::Call call) {
    Request request{
        "PUT", QStringLiteral("/LAPI/V1.0/System/Security/Login"), {}, QByteArray(), {}};
    const LapiResponse response = co_await send(call, std::move(request));
    LapiAnswers::log(response);
    if (!LapiAnswers::logInAccepted(response))
        co_return LocalDeviceConnector::LogInProof::refused;
    if (!response.challenged) {
        qCWarning(lc) << "The camera accepted the log-in without asking for a password.";
        co_return LocalDeviceConnector::LogInProof::notAsked;
    }
    qCInfo(lc) << "login: succeed!";
    co_return LocalDeviceConnector::LogInProof::proven;
}

QCoro::Task<PublicKey> getPublicKey(LocalDeviceConnector::Call call) {
    Request request{"GET", QStringLiteral("/LAPI/V1.1/System/Security/RSA"), {}, std::nullopt, {}};
    const LapiResponse response = co_await send(call, std::move(request));
    LapiAnswers::log(response);
    // An answer without a usable key becomes an exception, so callers such as postUser do not go
    // on to encrypt with an empty one.
    const std::optional<PublicKey> key = LapiAnswers::publicKey(response);
    if (!key)
        throw LAPIException();
    co_return *key;
}

QCoro::Task<QList<User>> getUsers(LocalDeviceConnector::Call call) {
    Request request{
        "GET", QString::fromLatin1(LocalDeviceConnector::userPath), {}, std::nullopt, {}};
    const LapiResponse response = co_await send(call, std::move(request));
    LapiAnswers::log(response);
    // An answer that cannot be read gives an empty list, the same result as a camera that lists no
    // users.
    co_return LapiAnswers::users(response);
}

// Sends a user body with the secret encrypted under a fresh key; true when the answer is a JSON
// object.
QCoro::Task<bool> postUser(LocalDeviceConnector::Call call, QString password,
                           std::function<ordered_json(const PublicKey &, const QString &)> body,
                           const char *operation) {
    // The key comes first because both the PIN and the body depend on it. If this request throws,
    // the user body is not sent.
    const PublicKey key = co_await getPublicKey(call);
    const QString pin = key.encryptedBase64(password);
    // The builder runs after the wait above, so what it captured must be held by value.
    const QByteArray bytes = QByteArray::fromStdString(body(key, pin).dump());
    Request request{"POST", QString::fromLatin1(LocalDeviceConnector::userPath), {}, bytes, {}};
    const LapiResponse response = co_await send(call, std::move(request));
    LapiAnswers::log(response);
    co_return LapiAnswers::isJsonObject(response, operation);
}

// Carries no secret, so unlike postUser it fetches no key and takes a single request.
QCoro::Task<bool> setUserPermission(LocalDeviceConnector::Call call, QString userName,
                                    int permission) {
    ordered_json body = ordered_json::object();
    body["UserName"] = userName.toStdString();
    body["BasePermission"] = permission;
    Request request{"PUT",
                    QStringLiteral("/LAPI/V1.0/System/Security/User/BasePermission"),
                    {},
                    QByteArray::fromStdString(body.dump()),
                    {}};
    const LapiResponse response = co_await send(call, std::move(request));
    LapiAnswers::log(response);
    co_return LapiAnswers::isJsonObject(response, "setUserPermission");
}
} // namespace

QCoro::Task<LapiResponse> LocalDeviceConnector::Shared::exchange(const QUrl &url,
                                                                 const Request &request,
                                                                 const QByteArray &authorization,
                                                                 QDeadlineTimer deadline) {
    QNetworkRequest networkRequest(url);
    // Qt answers no challenge and reuses no credentials: the Authorization header is ours.
    networkRequest.setAttribute(QNetworkRequest::AuthenticationReuseAttribute,
                                QNetworkRequest::Manual);
    // A redirect is never followed: it would take the digest answer (made with the user's
    // password) and the request to whatever host the peer names.
    networkRequest.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                                QNetworkRequest::ManualRedirectPolicy);
    networkRequest.setTransferTimeout(int(transferTimeout().count()));
    if (!authorization.isEmpty())
        networkRequest.setRawHeader("Authorization", authorization);
    if (request.body)
        networkRequest.setHeader(QNetworkRequest::ContentTypeHeader,
                                 QByteArrayLiteral("text/plain; charset=utf-8"));

    if (deadline.hasExpired()) {
        qCWarning(lc).noquote() << "Request failed: out of time before it was sent.";
        throw HttpClientException(QStringLiteral("The camera did not answer in time."));
    }

    QNetworkReply *sent = nullptr;
    if (request.method == "GET")
        sent = network->get(networkRequest);
    else if (request.method == "PUT")
        sent = network->put(networkRequest, request.body.value_or(QByteArray()));
    else
        sent = network->post(networkRequest, request.body.value_or(QByteArray()));
    // Deleted later: this coroutine resumes inside the reply's finished signal.
    const std::unique_ptr<QNetworkReply, DeleteLater> reply(sent);
    // The network thread reads no further ahead of us than this, so a large answer is never held
    // twice (in the reply's queue and where we put it).
    reply->setReadBufferSize(readAhead);

    // A body past the cap or an answer past the deadline stops the transfer.
    const qint64 cap = request.limits.bodyCap;
    // A streamed download takes the body before the bounded watch sees it (connected first).
    const auto streamed = std::make_shared<Streamed>();
    if (request.limits.bodySink)
        Streamed::watch(streamed, reply.get(), request.limits.bodySink, cap);
    BoundedReply bounded(reply.get(), cap,
                         std::chrono::milliseconds(std::max<qint64>(0, deadline.remainingTime())));
    co_await reply.get();

    if (request.limits.bodySink)
        streamed->take(reply.get()); // what arrived with the end
    if (streamed->stop == Streamed::Stop::refused) {
        qCWarning(lc).noquote() << "Request failed: the downloaded body could not be kept.";
        throw HttpClientException(QStringLiteral("The download could not be kept."));
    }
    if (bounded.stop() == BoundedReply::Stop::tooLarge ||
        streamed->stop == Streamed::Stop::tooLarge) {
        qCWarning(lc).noquote() << "Request failed: the answer is larger than" << cap << "bytes.";
        throw HttpClientException(QStringLiteral("The camera's answer is too large."));
    }
    if (bounded.stop() == BoundedReply::Stop::late) {
        qCWarning(lc).noquote() << "Request failed: the answer did not end in time.";
        throw HttpClientException(QStringLiteral("The camera did not answer in time."));
    }

    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    const QNetworkReply::NetworkError error = reply->error();
    // Errors of the connection, a proxy or the protocol; the HTTP statuses are the caller's to
    // judge. Qt files a 400 (and a 416) answer under the protocol errors: an answer all the same.
    const bool httpAnswer =
        error == QNetworkReply::ProtocolInvalidOperationError && status.isValid();
    const bool transportError = (error > QNetworkReply::NoError && error < 200) ||
                                (error >= 300 && error < 400 && !httpAnswer);
    if (transportError || !status.isValid()) {
        // Only the transfer timeout cancels a request here: a cancelled one ran out of time.
        const QString reason = error == QNetworkReply::OperationCanceledError
                                   ? QStringLiteral("The camera did not answer in time.")
                                   : reply->errorString();
        qCWarning(lc).noquote() << "Request failed:" << reason;
        throw HttpClientException(reason);
    }

    if (status.toInt() >= 300 && status.toInt() < 400) {
        qCWarning(lc).noquote() << "Request failed: the camera answered with a redirect (status"
                                << status.toInt() << "), which is not followed.";
        throw HttpClientException(QStringLiteral("The camera answered with a redirect."));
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
    response.body = bounded.takeBody();
    if (bounded.stop() == BoundedReply::Stop::tooLarge) {
        qCWarning(lc).noquote() << "Request failed: the answer is larger than" << cap << "bytes.";
        throw HttpClientException(QStringLiteral("The camera's answer is too large."));
    }
    co_return response;
}

// Starts a transport of its own with the nonce count at 0; detached is the way to share an
// existing one.
LocalDeviceConnector::LocalDeviceConnector()
    : _shared(std::make_shared<Shared>()) {}

LocalDeviceConnector::~LocalDeviceConnector() = default;

// Acts on the shared transport, so connectors detached from this one draw from the new source too.
void LocalDeviceConnector::setRandomSource(RandomSource source) {
    _shared->digest.setRandomSource(std::move(source));
}

qint64 LocalDeviceConnector::nonceCount() const {
    return _shared->digest.nonceCount();
}

// Read anew for each exchange, so a change also reaches the second round of a request that is
// already under way.
void LocalDeviceConnector::setTransferTimeout(std::chrono::milliseconds timeout) {
    _shared->timeout = timeout;
}

// Replaces the standard deadline only; a request that brings a different limit of its own keeps
// it.
void LocalDeviceConnector::setDeadline(std::chrono::milliseconds deadline) {
    _shared->defaultDeadline = deadline;
}

void LocalDeviceConnector::setPort(int port) {
    _shared->port = port;
}

int LocalDeviceConnector::port() const {
    return _shared->port;
}

// Gathers what a coroutine needs, so that it does not have to reach back into this connector after
// its first wait.
LocalDeviceConnector::Call LocalDeviceConnector::call(const QString &host) const {
    return {_shared, host, userName, password};
}

// Not a coroutine itself: the Request is built before this returns, so the caller's path and query
// need not outlive the call.
QCoro::Task<LapiResponse> LocalDeviceConnector::_requestHTTPGet(const QString &host,
                                                                const QString &path,
                                                                const QString &query,
                                                                LapiLimits limits) {
    return send(call(host), {"GET", path, query, std::nullopt, limits});
}

QCoro::Task<LapiResponse> LocalDeviceConnector::_requestHTTPPut(const QString &host,
                                                                const QString &path,
                                                                const QString &body,
                                                                LapiLimits limits) {
    // The body is present even when the text is empty, so the Content-Type header is sent in both
    // cases.
    return send(call(host), {"PUT", path, {}, body.toUtf8(), limits});
}

QCoro::Task<LapiResponse> LocalDeviceConnector::_requestHTTPPost(const QString &host,
                                                                 const QString &body,
                                                                 LapiLimits limits) {
    return send(call(host), {"POST", QString::fromLatin1(userPath), {}, body.toUtf8(), limits});
}

QCoro::Task<bool> LocalDeviceConnector::logIn() {
    // The leading "::" picks the free function; inside the class the method of the same name would
    // hide it.
    return ::logIn(call(ipAddress));
}

QCoro::Task<LocalDeviceConnector::LogInProof> LocalDeviceConnector::proveLogIn() {
    return ::proveLogIn(call(ipAddress));
}

QCoro::Task<PublicKey> LocalDeviceConnector::getPublicKey() {
    return ::getPublicKey(call(ipAddress));
}

QCoro::Task<QList<User>> LocalDeviceConnector::getUsers() {
    return ::getUsers(call(ipAddress));
}

QCoro::Task<bool> LocalDeviceConnector::addUser(const QString &userName, const QString &password,
                                                int level) {
    // Captures by value because postUser calls this after waiting for the key, when the caller's
    // references may be gone.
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
        // ID and Level go out as JSON text here, "5" and not 5, whereas addUser writes both as
        // numbers.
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
