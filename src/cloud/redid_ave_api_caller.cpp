/*
 * Signs the program in to the cloud service, keeps its tokens and reads the account's resources
 * with them. authorize() starts the browser sign-in; after the redirect prepareBearerToken()
 * trades the code for tokens, and refreshBearerToken() renews them, both through exchangeToken().
 * Resource calls build an address with resourceUrl(), send it through CloudTransport with the
 * bearer header and give the decoded text to CloudAnswers. They neither check hasAccessToken() nor
 * refresh by themselves; that is left to the caller. The token members are the shared state that
 * exchangeToken(), setTokens() and load() fill and request() reads.
 */
#include "cloud/redid_ave_api_caller.h"

#include "cloud/cloud_sign_in.h"
#include "core/http_body.h"
#include "core/json_values.h"

#include <QDateTime>
#include <QLoggingCategory>
#include <QPointer>
#include <QSslCertificate>

#include <cctype>

namespace {
// Named after the client's former file: the program's logs and their readers know this category.
Q_LOGGING_CATEGORY(lc, "cloud_cam_api_caller")
} // namespace

// _host is taken from the member, because the parameter has been moved from by then; _connection
// must stay declared ahead of it. _now gives milliseconds since the epoch, the unit of _expires.
RedidAveAPICaller::RedidAveAPICaller(std::shared_ptr<TokenStore> storage,
                                     CloudConnection connection, QObject *parent)
    : QObject(parent)
    , _connection(std::move(connection))
    , _redirectPages{QStringLiteral("en"), defaultRedirectPage(), RedirectPages().notCompleted}
    , _storage(std::move(storage))
    , _signIn(new CloudSignIn(this))
    , _host(_connection.host)
    , _now([] { return QDateTime::currentMSecsSinceEpoch(); }) {}

const QSslConfiguration &RedidAveAPICaller::sslConfiguration() const {
    // Made at the first request, not at start-up: loading the TLS backend and reading the
    // certificates cost the first frame time and memory that it does not need.
    if (_ssl)
        return *_ssl;
    _ssl = QSslConfiguration::defaultConfiguration();
    if (!_connection.caCertificates.isEmpty()) {
        const QList<QSslCertificate> extra =
            QSslCertificate::fromPath(_connection.caCertificates, QSsl::Pem);
        // Not fatal: requests then go out with the system's certificates alone.
        if (extra.isEmpty()) {
            qCWarning(lc).noquote()
                << "No certificate could be read from" << _connection.caCertificates;
        }
        // The extra certificates join the system's instead of replacing them, so a host with a
        // publicly issued certificate still verifies.
        _ssl->setCaCertificates(QSslConfiguration::systemCaCertificates() + extra);
    }
    // Certificates are always verified.
    _ssl->setPeerVerifyMode(QSslSocket::VerifyPeer);
    return *_ssl;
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
    // Also removes the earlier connection to redirected(); without that, a second authorize()
    // would run the function below twice for one redirect.
    cancelAuthorization();
    // Throws when the redirect address cannot be bound.
    _authorizationUrl = _signIn->begin(_connection, _redirectPages);
    // Stored after begin() has succeeded, so a throw leaves no callback behind.
    _onRedirect = std::move(onRedirect);
    connect(_signIn, &CloudSignIn::redirected, this, [this] {
        // Moved out first, because cancelAuthorization() empties the member. With the attempt
        // already cleared away, the callback may itself call authorize() again.
        auto onRedirect = std::move(_onRedirect);
        cancelAuthorization();
        if (onRedirect)
            onRedirect();
    });
    if (_urlOpener)
        _urlOpener(_authorizationUrl);
    else
        qCWarning(lc) << "No browser is set up to open the sign-in page.";
    // The task ends once the address has been handed over, not when the user has signed in;
    // onRedirect tells of that.
    co_return;
}

// Leaves the code and verifier in _signIn: the redirect handler calls this before
// prepareBearerToken() reads them.
void RedidAveAPICaller::cancelAuthorization() {
    _onRedirect = nullptr;
    _signIn->disconnect(this);
    _signIn->cancel();
}

bool RedidAveAPICaller::isListening() const {
    return _signIn->isListening();
}

const QString &RedidAveAPICaller::code() const {
    return _signIn->code();
}

QCoro::Task<bool> RedidAveAPICaller::prepareBearerToken() {
    // OAuth wants the redirect address of the authorization request repeated here, so both are
    // made by CloudSignIn::redirectUri() from the same port.
    QList<std::pair<QString, QString>> fields = {
        {QStringLiteral("grant_type"), QStringLiteral("authorization_code")},
        {QStringLiteral("client_id"), _connection.clientId},
        {QStringLiteral("client_secret"), _connection.clientSecret},
        {QStringLiteral("redirect_uri"), CloudSignIn::redirectUri(_connection.redirectPort)},
        {QStringLiteral("code"), _signIn->code()},
    };
    // The verifier is empty when no sign-in has begun since the last clear(). The fields hold
    // copies, so clearing the originals below does not touch the request.
    if (!_signIn->codeVerifier().isEmpty())
        fields.append({QStringLiteral("code_verifier"), _signIn->codeVerifier()});
    // The code is good for one exchange: the sign-in's values go, whatever the exchange gave.
    _signIn->clear();
    co_return co_await exchangeToken(std::move(fields), "prepareBearerToken");
}

QCoro::Task<bool> RedidAveAPICaller::refreshBearerToken() {
    // Gives false without sending anything, the same result as an answer without tokens.
    if (_refreshToken.isEmpty())
        co_return false;
    QList<std::pair<QString, QString>> fields = {
        {QStringLiteral("grant_type"), QStringLiteral("refresh_token")},
        {QStringLiteral("client_id"), _connection.clientId},
        {QStringLiteral("client_secret"), _connection.clientSecret},
        {QStringLiteral("refresh_token"), _refreshToken},
    };
    co_return co_await exchangeToken(std::move(fields), "refreshBearerToken");
}

QCoro::Task<bool> RedidAveAPICaller::exchangeToken(QList<std::pair<QString, QString>> fields,
                                                   const char *record) {
    // Built here and not by request(), so no bearer header goes along; the client id and secret in
    // the form identify the program.
    QNetworkRequest request(
        QUrl(QStringLiteral("https://") + _host + QStringLiteral("/api/v1/auth/oauth/token/")));
    request.setSslConfiguration(sslConfiguration());
    // Arguments of an awaited call are named values, never temporaries: GCC 12 may destroy a
    // temporary of an awaited expression twice.
    QByteArray verb("POST");
    QByteArray body = formBody(fields);
    const CloudTransport::Answer answer = co_await _transport.send(request, verb, body);
    const QString answerText = decodedByCharset(answer.body, answer.contentType);
    // The status is not looked at: an error answer shows by its missing token keys and gives
    // false. Transport failures and wrong-typed values throw instead, so callers handle both.
    const std::optional<TokenAnswer> token = CloudAnswers::token(answerText, record);
    if (!token)
        co_return false;
    // No await stands between these assignments, so other code on this thread never sees a new
    // access token beside an old refresh token.
    _accessToken = token->accessToken;
    // Seconds become milliseconds: 3600 received at 1,000,000 gives an expiry of 4,600,000. Even
    // maxExpiresIn gives just 9,000,000,000,000 ms, far within 64 bits.
    _expires = _now() + JsonValues::clampedProduct(token->expiresIn, 1000);
    _refreshToken = token->refreshToken;
    qCInfo(lc).noquote() << "_expires: " + QString::number(_expires);
    co_return true;
}

// Goes by time alone. An expiry of 0, as initLogInfo() leaves it, reads as no token, and so does
// the very millisecond of expiry.
bool RedidAveAPICaller::hasAccessToken() const {
    return _now() < _expires;
}

// Forgets the tokens in memory; the stored ones stay until removeSaved().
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
    // Copied before the first wait, so a refresh that finishes while the store is writing cannot
    // mix its values into these.
    const CloudTokens tokens{_accessToken, _expires, _refreshToken};
    co_await CloudTokens::save(_storage, _host, tokens);
}

QCoro::Task<> RedidAveAPICaller::load() {
    const CloudTokens::Stored stored = co_await CloudTokens::load(_storage, _host);
    // A value the store lacks leaves its member alone, so earlier tokens survive a load() from an
    // empty store unless initLogInfo() ran first.
    if (stored.accessToken)
        _accessToken = *stored.accessToken;
    if (stored.expires)
        _expires = *stored.expires;
    if (stored.refreshToken)
        _refreshToken = *stored.refreshToken;
}

QCoro::Task<> RedidAveAPICaller::removeSaved() {
    // Empties the store and not the members: hasAccessToken() may stay true until initLogInfo().
    co_await CloudTokens::remove(_storage, _host);
}

// ---------------------------------------------------------------------------------------------
// Transport

QNetworkRequest RedidAveAPICaller::request(const QUrl &url) const {
    QNetworkRequest request(url);
    request.setSslConfiguration(sslConfiguration());
    // The token is read when the request is made, so one built before a refresh still carries the
    // old token.
    request.setRawHeader("authorization", "Bearer " + _accessToken.toUtf8());
    request.setRawHeader("accept", "application/json");
    return request;
}

QCoro::Task<QByteArray> RedidAveAPICaller::getResource(QUrl url) {
    const QNetworkRequest get = request(url);
    const QByteArray verb("GET");
    // Null, not merely empty: CloudTransport::send() then sends no body and sets no form content
    // type.
    const QByteArray noBody;
    // The status is dropped, so an error page comes back like any other body; a strict
    // getListBody() is the way to refuse it.
    const CloudTransport::Answer answer = co_await _transport.send(get, verb, noBody);
    co_return answer.body;
}

QCoro::Task<QString> RedidAveAPICaller::getListBody(QUrl url, ListReading reading) {
    const QNetworkRequest get = request(url);
    const QByteArray verb("GET");
    const QByteArray noBody;
    const CloudTransport::Answer answer = co_await _transport.send(get, verb, noBody);
    QString body = decodedBody(answer.body);
    // Without this check an error page passes on and later reads as an empty list. The strict
    // reading throws, so that "no entries" can be told from "no answer".
    if (reading == ListReading::strict) {
        if (answer.status < 200 || answer.status > 299) {
            qCWarning(lc).noquote()
                << "The service answered a list request with status" << answer.status;
            throw CloudStatusException(
                answer.status,
                QStringLiteral("The service answered with status %1.").arg(answer.status));
        }
        const auto [isObject, value] = isJsonString(body);
        // isObject is tested first, since value is empty for text that is not JSON and must not be
        // dereferenced then. The type of "results" is left to CloudAnswers.
        if (!isObject || !value->contains("results")) {
            qCWarning(lc).noquote() << "The service's answer to a list request holds no list.";
            throw RedidAveAPIException(QStringLiteral("The answer holds no list."));
        }
    }
    co_return body;
}

QByteArray RedidAveAPICaller::pathSegment(const QString &text) {
    // A slash is escaped too, so an id stays one path step: "a/b" becomes "a%2Fb". Below, "..."
    // becomes "%2E%2E%2E", while "v1.2" keeps its dot.
    QByteArray encoded = QUrl::toPercentEncoding(text);
    // "." and ".." are path steps of their own: their dots are escaped as well.
    if (!encoded.isEmpty() && encoded.count('.') == encoded.size())
        encoded.replace(".", "%2E");
    return encoded;
}

QUrl RedidAveAPICaller::resourceUrl(const QString &prefix, const QString &projectId,
                                    const QString &suffix, bool listQuery, int page) const {
    QByteArray address = "https://" + _host.toUtf8() + prefix.toUtf8();
    // Escaping is not enough for these two: "%2E" and "." mean the same in a URL, so
    // "/projects/../cameras/" could be resolved to "/cameras/".
    if (projectId == QLatin1String(".") || projectId == QLatin1String("..")) {
        qCWarning(lc) << "A project id that is a path step was refused.";
        throw RedidAveAPIException(QStringLiteral("not a project id: %1").arg(projectId));
    }
    // A null id means an address without a project, and the suffix is left out with it.
    if (!projectId.isNull())
        address += pathSegment(projectId) + suffix.toUtf8();
    // Pages count from 1; a page of 0 or below asks for the first.
    if (listQuery)
        address += "?page=" + QByteArray::number(qMax(page, 1)) +
                   "&page_size=" + QByteArray::number(listPageSize);
    // The address is already encoded. Strict mode takes it as it stands and gives an invalid QUrl
    // for a malformed one instead of mending it.
    return QUrl::fromEncoded(address, QUrl::StrictMode);
}

QByteArray RedidAveAPICaller::formBody(const QList<std::pair<QString, QString>> &fields) {
    // Form encoding, not the URL encoding of pathSegment(): a space becomes "+" and hexadecimal
    // digits are upper case, so "a b&é" gives "a+b%26%C3%A9".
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
                // A byte below 16 has one hexadecimal digit, so it is padded: a line feed gives
                // "%0A".
                out += QByteArray::number(byte, 16).rightJustified(2, '0').toUpper();
            }
        }
        return out;
    };
    QByteArray body;
    for (const auto &[name, value] : fields) {
        if (!body.isEmpty())
            body += '&';
        // Names and values are encoded one at a time, so a "&" or "=" inside a value cannot pass
        // for a separator.
        body += encode(name) + '=' + encode(value);
    }
    return body;
}

// ---------------------------------------------------------------------------------------------
// Resources

QCoro::Task<QString> RedidAveAPICaller::getAuthenticatedUser() {
    QString body;
    // Transport failures of whatever kind become one plain RedidAveAPIException. userEmail()
    // stands outside this block, so its CloudTypeError passes through unchanged.
    try {
        const QUrl url = resourceUrl(QStringLiteral("/api/v1/auth/"), QString(), QString(), false);
        const QByteArray bytes = co_await getResource(url);
        body = decodedBody(bytes);
    } catch (const std::exception &) {
        throw RedidAveAPIException();
    }
    qCInfo(lc).noquote() << "body(auth): " + body;
    const QString email = CloudAnswers::userEmail(body);
    // An error answer ends here too when it names no user, since getResource() does not look at
    // the status.
    if (email.isEmpty())
        throw RedidAveAPIException();
    co_return email;
}

QCoro::Task<QList<Project>> RedidAveAPICaller::getProjects(ListReading reading) {
    // One request is made, so the result ends with that page; getCameraGroups() is the method that
    // goes on to further pages.
    const QUrl url = resourceUrl(QStringLiteral("/api/v1/projects/"), QString(), QString(), true);
    const QString body = co_await getListBody(url, reading);
    qCInfo(lc).noquote() << "body(project): " + body;
    co_return CloudAnswers::projects(body);
}

QCoro::Task<QList<CameraGroup>> RedidAveAPICaller::getCameraGroups(QString projectId,
                                                                   ListReading reading) {
    // This object may be deleted while a page is awaited. The loop checks before resourceUrl() and
    // getListBody() use members again.
    const QPointer<RedidAveAPICaller> self(this);
    QList<CameraGroup> groups;
    // The bound ends the loop even when the service keeps sending pages; groups beyond it are left
    // out without an error.
    for (int page = 1; page <= maxListPages; ++page) {
        if (!self)
            throw RedidAveAPIException(QStringLiteral("no cloud client"));
        const QUrl url = resourceUrl(QStringLiteral("/api/v1/projects/"), projectId,
                                     QStringLiteral("/camera_groups/"), true, page);
        const QString body = co_await getListBody(url, reading);
        qCInfo(lc).noquote() << "body(group): " + body;
        const QList<CameraGroup> entries = CloudAnswers::cameraGroups(body);
        groups += entries;
        // A page that holds groups is a JSON object: its count is read without a second
        // complaint.
        if (isLastPage(page, entries.size(),
                       entries.isEmpty() ? -1 : CloudAnswers::listCount(body)))
            break;
    }
    co_return groups;
}

bool RedidAveAPICaller::isLastPage(int page, qsizetype entries, qint64 count) {
    // An empty page ends the list whatever the count says, so a count that is too high does not
    // keep the requests going.
    if (entries == 0)
        return true;
    // If listPageSize were 100, a count of 250 makes page 3 the last (300 >= 250) and a count of
    // 200 ends at page 2 without an extra request. With the count unknown, a page that is not full
    // is the last.
    return count >= 0 ? qint64(page) * listPageSize >= count : entries < listPageSize;
}

QCoro::Task<QList<Camera>> RedidAveAPICaller::getCameras(QString projectId, ListReading reading) {
    // Makes one request, as getProjects() does; callers that want further pages use
    // getCamerasPage().
    const QUrl url = resourceUrl(QStringLiteral("/api/v1/projects/"), projectId,
                                 QStringLiteral("/cameras/"), true);
    const QString body = co_await getListBody(url, reading);
    co_return CloudAnswers::cameras(body);
}

QCoro::Task<RedidAveAPICaller::CameraPage>
RedidAveAPICaller::getCamerasPage(QString projectId, int page, ListReading reading) {
    const QUrl url = resourceUrl(QStringLiteral("/api/v1/projects/"), projectId,
                                 QStringLiteral("/cameras/"), true, page);
    QString body;
    // Strict reading needs the checks of getListBody(). For other readings both branches give the
    // same decoded text.
    if (reading == ListReading::strict) {
        body = co_await getListBody(url, reading);
    } else {
        const QByteArray bytes = co_await getResource(url);
        body = decodedBody(bytes);
    }
    CameraPage answer;
    // The caller does the paging here. For a page without cameras, count keeps the value
    // CameraPage starts with.
    answer.cameras = CloudAnswers::cameras(body);
    // A page that holds cameras is a JSON object: its count is read without a second complaint.
    if (!answer.cameras.isEmpty())
        answer.count = CloudAnswers::listCount(body);
    co_return answer;
}

QCoro::Task<QString>
RedidAveAPICaller::startCameraRegistration(QString projectId, QString cameraGroupId, QString name,
                                           std::optional<QString> replacingCameraID) {
    QList<std::pair<QString, QString>> fields = {
        {QStringLiteral("name"), name},
        {QStringLiteral("camera_group"), cameraGroupId},
    };
    // Sent just when a camera is to be replaced. The test is for a set value, so an id that is set
    // but empty is still sent.
    if (replacingCameraID)
        fields.append({QStringLiteral("replacing_camera"), *replacingCameraID});
    const QNetworkRequest post =
        request(resourceUrl(QStringLiteral("/api/v1/projects/"), projectId,
                            QStringLiteral("/cameraregistrationrequests_v2/"), false));
    const QByteArray verb("POST");
    const QByteArray form = formBody(fields);
    const CloudTransport::Answer answer = co_await _transport.send(post, verb, form);
    // The answer carries the connection information: it is never logged.
    const QString body = decodedBody(answer.body);
    // The status is not checked: an error answer without "connection_info" gives an empty string,
    // which the caller has to treat as a failed registration.
    co_return CloudAnswers::connectionInfo(body);
}

std::pair<bool, std::optional<nlohmann::json>>
RedidAveAPICaller::isJsonString(const QString &text) {
    std::optional<nlohmann::json> value = CloudAnswers::parsed(text, "isJsonString");
    // True for a JSON object alone: an array or a bare string gives false with the value still
    // filled, and text that is not JSON gives false with no value. Worked out before the value is
    // moved into the pair.
    const bool isObject = value && value->is_object();
    return {isObject, std::move(value)};
}
