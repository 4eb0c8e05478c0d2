/*
 * Answers HTTP requests the way a camera cloud would, entirely from memory: OAuth sign-in, paged
 * project and camera lists, and camera registration. handle() sends /_simulator/ paths to
 * control(), which reads or changes the simulator's state; other requests are recorded, run
 * through the configured overrides and then normally answered by route(). The sign-in order is
 * authorizePage(), which issues a code, then token(), which turns it into tokens that authorized()
 * checks. A camera is added by registration(), which hands out a token, followed by redeem(),
 * which writes the camera into _data; reconnect() later looks it up there. These steps share _data
 * and the token, code and key maps, so they must run on the same object.
 */
#include "cloud_service.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QRandomGenerator>
#include <QUrl>
#include <QUrlQuery>

using json = nlohmann::ordered_json;

namespace {
// Base64url without padding needs no escaping in a URL, which authorizePage() relies on when it
// appends a code to the redirect address. 24 bytes give 32 characters, 30 bytes give 40.
QByteArray randomText(int bytes) {
    QByteArray data(bytes, Qt::Uninitialized);
    QRandomGenerator::system()->generate(data.begin(), data.end());
    return data.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals);
}

// Milliseconds of wall-clock time. The expiry times in _accessTokens are on the same scale, so a
// stored 0 counts as long expired.
qint64 now() {
    return QDateTime::currentMSecsSinceEpoch();
}

HttpResponse jsonAnswer(int status, const json &value) {
    HttpResponse response;
    response.status = status;
    response.body = QByteArray::fromStdString(value.dump());
    return response;
}

HttpResponse detail(int status, const char *text) {
    return jsonAnswer(status, {{"detail", text}});
}

// The plus signs must go first: an escaped plus (%2B) is still escaped then and survives as a real
// one. "a+b%2Bc" becomes "a b+c".
QByteArray percentDecoded(QByteArray text, bool plusIsSpace) {
    if (plusIsSpace)
        text.replace('+', ' ');
    return QByteArray::fromPercentEncoding(text);
}

// application/x-www-form-urlencoded (or a query): name/value pairs in order, decoded.
QList<std::pair<QString, QString>> formFields(const QByteArray &text) {
    QList<std::pair<QString, QString>> fields;
    // split() on an empty text would give one empty part, and so a field with an empty name.
    if (text.isEmpty())
        return fields;
    for (const QByteArray &part : text.split('&')) {
        // Only the first equals sign separates, so "a=b=c" is the name "a" with the value "b=c". A
        // part without one is a name with an empty value.
        const qsizetype equals = part.indexOf('=');
        const QByteArray name = equals < 0 ? part : part.left(equals);
        const QByteArray value = equals < 0 ? QByteArray() : part.mid(equals + 1);
        fields.append({QString::fromUtf8(percentDecoded(name, true)),
                       QString::fromUtf8(percentDecoded(value, true))});
    }
    return fields;
}

// The first of several fields with the same name wins. An absent field gives nullopt, which
// callers can tell from a field that is present but empty.
std::optional<QString> field(const QList<std::pair<QString, QString>> &fields, const char *name) {
    for (const auto &[key, value] : fields) {
        if (key == QLatin1String(name))
            return value;
    }
    return std::nullopt;
}

// A missing key or a value that is not an object gives an empty string. Values that are not
// strings come back as their JSON text, so an id stored as the number 7 matches the path segment
// "7".
QString str(const json &object, const char *key) {
    if (!object.is_object() || !object.contains(key))
        return {};
    const json &value = object.at(key);
    if (value.is_string())
        return QString::fromStdString(value.get<std::string>());
    return QString::fromStdString(value.dump());
}

// Changes the types of the values that clients take, for the "wrong_types" misbehaviour.
void scramble(json &value) {
    // Walks arrays and objects down to the listed keys and replaces their values in place. Other
    // plain values stay as they are, so the answer is still valid JSON with the same structure
    // apart from the replaced members.
    if (value.is_array()) {
        for (json &entry : value)
            scramble(entry);
    } else if (value.is_object()) {
        for (auto &[key, member] : value.items()) {
            if (key == "id" || key == "email" || key == "access_token" ||
                key == "connection_info" || key == "name")
                member = 12345;
            else if (key == "expires_in")
                member = "3600";
            else
                scramble(member);
        }
    }
}

const char *kHtmlError = "<!DOCTYPE html>\n<html lang=\"en\"><head><title>Server Error (500)"
                         "</title></head><body><h1>Server Error (500)</h1></body></html>\n";
} // namespace

CloudService::CloudService(Options options, json data)
    : _options(std::move(options))
    , _data(std::move(data)) {}

// The data used as a starting point. The camera_group of a camera is the id of a group in the same
// project, and expires_in is the access token lifetime in seconds that issueTokens() reads.
json CloudService::defaultData() {
    return json::parse(R"({
  "user": {"email": "installer@example.com", "first_name": "Ina", "last_name": "Staller"},
  "expires_in": 3600,
  "projects": [
    {"id": "prj-0001", "name": "Harbour Warehouse",
     "camera_groups": [
       {"id": "grp-0101", "name": "Loading Dock"},
       {"id": "grp-0102", "name": "Office"}
     ],
     "cameras": [
       {"id": "cam-1001", "name": "Dock Gate East", "model_name": "NC-2100",
        "serial_number": "NMB21000001", "camera_group": "grp-0101"},
       {"id": "cam-1002", "name": "Dock Gate West", "model_name": "NC-2100",
        "serial_number": "NMB21000002", "camera_group": "grp-0101"},
       {"id": "cam-1003", "name": "Reception", "model_name": "NC-1400",
        "serial_number": "NMB14000003", "camera_group": "grp-0102"}
     ]},
    {"id": "prj-0002", "name": "Riverside Shop",
     "camera_groups": [{"id": "grp-0201", "name": "Sales Floor"}],
     "cameras": [
       {"id": "cam-2001", "name": "Counter", "model_name": "NC-1400",
        "serial_number": "NMB14000101", "camera_group": "grp-0201"}
     ]}
  ]
})");
}

// Adds one override built from a named mode. Modes add up over several calls until "none" clears
// the list, which also drops the overrides set through the "override" control request. An unknown
// mode changes nothing.
void CloudService::misbehave(const QString &mode, const QByteArray &pathPrefix, int delayMs) {
    if (mode == QLatin1String("none")) {
        _overrides.clear();
        return;
    }
    Override override;
    // An empty prefix becomes "/", which every absolute path starts with, so the mode then applies
    // to the whole service.
    override.path = pathPrefix.isEmpty() ? QByteArray("/") : pathPrefix;
    override.prefix = true;
    if (mode == QLatin1String("html")) {
        override.response.status = 500;
        override.response.contentType = "text/html; charset=utf-8";
        override.response.body = kHtmlError;
    } else if (mode == QLatin1String("not_json")) {
        override.response.contentType = "text/plain; charset=utf-8";
        override.response.body = "Service temporarily unavailable";
    } else if (mode == QLatin1String("status500")) {
        override.response = detail(500, "A server error occurred.");
    } else if (mode == QLatin1String("slow")) {
        // A pass-through override lets the request reach route() as usual and only adds its
        // effect, here a delay of 3000 ms unless a positive one was given.
        override.passThrough = true;
        override.response.delayMs = delayMs > 0 ? delayMs : 3000;
    } else if (mode == QLatin1String("silent")) {
        override.response.silent = true;
    } else if (mode == QLatin1String("close_mid_answer")) {
        override.passThrough = true;
        // handle() compares this name once the request has matched, and turns it into a flag that
        // changes the normal answer.
        override.kind = mode.toLatin1();
    } else if (mode == QLatin1String("huge_body")) {
        // 8388608 digits: read as JSON this is one enormous number, not a syntax error, so a
        // client cannot count on the parser to reject it early.
        override.response.body = QByteArray(8 * 1024 * 1024, '7');
    } else if (mode == QLatin1String("wrong_types") || mode == QLatin1String("deny")) {
        override.passThrough = true;
        override.kind = mode.toLatin1();
    } else {
        return;
    }
    _overrides.append(override);
}

// Control requests branch off before the recording and the overrides. They therefore never show up
// in the recorded requests, and a misbehaviour set for "/" cannot lock a test out of switching it
// off again.
HttpResponse CloudService::handle(const HttpRequest &request) {
    const QByteArray path = request.path();
    const QList<QByteArray> segments = path.split('/');
    if (path.startsWith("/_simulator/"))
        return control(request, segments);

    json record = {{"method", request.method.toStdString()},
                   {"target", request.target.toStdString()},
                   {"headers", json::array()},
                   {"body", request.body.toStdString()}};
    // Headers are kept as an array of pairs and not as an object, so their order and repeated
    // names are preserved.
    for (const auto &[name, value] : request.headers)
        record["headers"].push_back({name.toStdString(), value.toStdString()});
    _requests.push_back(record);

    // Arming comes before matching, so the request that arms an override can already be answered
    // by it. Once armed, an override stays armed for later requests.
    for (Override &override : _overrides)
        if (!override.armed && path.startsWith(override.after))
            override.armed = true;

    // Collected over the matching overrides in the order they were added. Pass-through overrides
    // combine, while the first matching one that is not pass-through ends the loop with its own
    // response.
    int delay = 0;
    bool wrongTypes = false;
    bool deny = false;
    bool closeMidAnswer = false;
    for (qsizetype i = 0; i < _overrides.size(); ++i) {
        Override &override = _overrides[i];
        if (!override.method.isEmpty() && override.method != request.method)
            continue;
        if (override.prefix ? !path.startsWith(override.path) : path != override.path)
            continue;
        if (!override.armed)
            continue;
        // A zero expiry makes authorized() refuse the token. This happens before route(), so the
        // very request that triggers it already gets 401 if it needs a token.
        if (override.expireTokens)
            for (auto it = _accessTokens.begin(); it != _accessTokens.end(); ++it)
                it.value() = 0;
        // A positive count falls with each match and the override goes away when it reaches zero:
        // with 2, the first match leaves 1 and the second removes it. Zero or a negative count
        // means no limit.
        if (override.times > 0 && --override.times == 0) {
            // The copy is needed because removeAt() invalidates the reference into the list.
            const Override used = override;
            _overrides.removeAt(i);
            if (!used.passThrough)
                return used.response;
            delay = std::max(delay, used.response.delayMs);
            // The next override has moved into this index, so step back or the loop would skip it.
            --i;
            continue;
        }
        if (!override.passThrough)
            return override.response;
        delay = std::max(delay, override.response.delayMs);
        wrongTypes = wrongTypes || override.kind == "wrong_types";
        deny = deny || override.kind == "deny";
        closeMidAnswer = closeMidAnswer || override.kind == "close_mid_answer";
    }

    HttpResponse response;
    // A refused sign-in never reaches route(), so no code is issued; the client gets the error and
    // its state through the redirect. On other paths "deny" has no effect.
    if (deny && path == "/oauth/authorize/") {
        const QUrlQuery query(QString::fromUtf8(request.query()));
        const QString redirect =
            query.queryItemValue(QStringLiteral("redirect_url"), QUrl::FullyDecoded);
        response.status = 302;
        response.contentType.clear();
        response.headers.append(
            {"Location", (redirect + QStringLiteral("?error=access_denied&state=") +
                          query.queryItemValue(QStringLiteral("state"), QUrl::FullyEncoded))
                             .toUtf8()});
    } else {
        response = route(request);
    }
    // Redirect pages and other answers that are not JSON stay untouched. The parse reports failure
    // through a discarded value instead of an exception.
    if (wrongTypes && response.contentType.startsWith("application/json")) {
        json value = json::parse(response.body.toStdString(), nullptr, false);
        if (!value.is_discarded()) {
            scramble(value);
            response.body = QByteArray::fromStdString(value.dump());
        }
    }
    // The longest delay counts, not the sum: 500 ms and 3000 ms give 3000 ms.
    response.delayMs = std::max(response.delayMs, delay);
    response.closeMidAnswer = closeMidAnswer;
    return response;
}

HttpResponse CloudService::control(const HttpRequest &request, const QList<QByteArray> &segments) {
    // "/_simulator/requests" splits into "", "_simulator" and "requests", so the command is at
    // index 2.
    const QByteArray what = segments.value(2);
    const json body = json::parse(request.body.toStdString(), nullptr, false);
    if (what == "requests") {
        if (request.method == "DELETE") {
            _requests = json::array();
            return jsonAnswer(200, json::object());
        }
        return jsonAnswer(200, _requests);
    }
    if (what == "data") {
        if (request.method == "GET")
            return jsonAnswer(200, _data);
        if (!body.is_object())
            return detail(400, "The data must be a JSON object.");
        // Replaces the data as a whole, without merging. Tokens, codes, pending registrations and
        // device keys live outside _data and are kept.
        _data = body;
        return jsonAnswer(200, json::object());
    }
    // The commands below need a JSON object even when they read nothing from it, so "expire" has
    // to be sent with at least {}. Reading the requests or the data comes earlier because it has
    // no body.
    if (!body.is_object())
        return detail(400, "The control request needs a JSON object.");
    if (what == "override") {
        Override override;
        override.method = QByteArray::fromStdString(body.value("method", ""));
        override.path = QByteArray::fromStdString(body.value("path", "/"));
        override.prefix = body.value("prefix", false);
        override.times = body.value("times", -1);
        override.response.status = body.value("status", 200);
        override.response.contentType =
            QByteArray::fromStdString(body.value("content_type", "application/json"));
        // body_base64 takes precedence over body and allows bytes that a JSON string cannot carry.
        if (body.contains("body_base64")) {
            override.response.body = QByteArray::fromBase64(
                QByteArray::fromStdString(body.at("body_base64").get<std::string>()));
        } else {
            override.response.body = QByteArray::fromStdString(body.value("body", ""));
        }
        override.response.delayMs = body.value("delay_ms", 0);
        override.after = QByteArray::fromStdString(body.value("after", ""));
        // Without an "after" path the override works at once; otherwise it waits until handle()
        // sees a request whose path starts with it.
        override.armed = override.after.isEmpty();
        override.expireTokens = body.value("expire_tokens", false);
        // An override that expires tokens lets the request through to the normal answer, so its
        // configured status and body are not used, but its delay is.
        override.passThrough = override.expireTokens;
        _overrides.append(override);
        return jsonAnswer(200, json::object());
    }
    if (what == "misbehave") {
        misbehave(QString::fromStdString(body.value("mode", "none")),
                  QByteArray::fromStdString(body.value("path", "")), body.value("delay_ms", 0));
        return jsonAnswer(200, json::object());
    }
    if (what == "tokens") {
        const QByteArray access = QByteArray::fromStdString(body.value("access_token", ""));
        const QByteArray refresh = QByteArray::fromStdString(body.value("refresh_token", ""));
        // The lifetime is given in seconds and stored as an absolute time in milliseconds; the LL
        // keeps the product in 64 bits. A zero or negative lifetime stores a token that has
        // already expired, which is handy for testing a refresh.
        if (!access.isEmpty())
            _accessTokens.insert(access, now() + body.value("expires_in", 3600) * 1000LL);
        if (!refresh.isEmpty())
            _refreshTokens.insert(refresh, true);
        return jsonAnswer(200, json::object());
    }
    // Only access tokens expire here. Refresh tokens stay valid, so a client can recover with the
    // refresh_token grant.
    if (what == "expire") {
        for (auto it = _accessTokens.begin(); it != _accessTokens.end(); ++it)
            it.value() = 0;
        return jsonAnswer(200, json::object());
    }
    // The same redemption as the public register address, but outside the recording and the
    // overrides.
    if (what == "redeem")
        return redeem(request);
    if (what == "redemption") {
        // Both settings are replaced on every call, so leaving out "group" or "hidden_for_reads"
        // switches that one off. They apply to redemptions from now on, not to cameras already
        // added.
        _redemptionGroup.reset();
        if (body.contains("group") && body.at("group").is_string())
            _redemptionGroup = QString::fromStdString(body.at("group").get<std::string>());
        _redemptionHiddenReads = body.value("hidden_for_reads", 0);
        return jsonAnswer(200, json::object());
    }
    return detail(404, "Not found.");
}

HttpResponse CloudService::route(const HttpRequest &request) {
    const QByteArray path = request.path();
    if (path == "/oauth/authorize/" && request.method == "GET")
        return authorizePage(request);
    if (path == "/api/v1/auth/oauth/token/") {
        if (request.method != "POST")
            return detail(405, "Method not allowed.");
        return token(request);
    }
    // Cameras have no access token, so register and reconnect are matched before the bearer check;
    // redeem() and reconnect() check the registration token or the device key themselves.
    if (path == "/api/v1/devices/register/" && request.method == "POST")
        return redeem(request);
    if (path == "/api/v1/devices/reconnect/" && request.method == "POST")
        return reconnect(request);
    if (path == "/api/v1/auth/" || path.startsWith("/api/v1/projects/")) {
        if (!authorized(request))
            return detail(401, "Authentication credentials were not provided.");
        return resources(request, path.split('/'));
    }
    return detail(404, "Not found.");
}

HttpResponse CloudService::authorizePage(const HttpRequest &request) {
    const auto fields = formFields(request.query());
    const QString redirect =
        field(fields, "redirect_url").value_or(field(fields, "redirect_uri").value_or(QString()));
    // An unsuitable redirect address is answered directly with 400, since sending the error there
    // would mean redirecting to it.
    const QUrl redirectUrl(redirect);
    const bool local = redirectUrl.scheme() == QLatin1String("http") &&
                       (redirectUrl.host() == QLatin1String("localhost") ||
                        redirectUrl.host() == QLatin1String("127.0.0.1"));
    if (!local)
        return detail(400, "The redirect address must be a local http address.");
    QString location = redirect;
    const auto state = field(fields, "state");
    // The later errors go to the client through its redirect address. A missing field is an empty
    // optional, which never equals the expected text, so it fails like a wrong one.
    if (field(fields, "response_type") != QStringLiteral("code")) {
        location += QStringLiteral("?error=unsupported_response_type");
    } else if (field(fields, "client_id") != _options.clientId) {
        location += QStringLiteral("?error=unauthorized_client");
    } else {
        // The configured user approves at once.
        const QByteArray code = randomText(24);
        // The challenge and the redirect address are stored with the code, because token() must
        // compare them with what the client sends in the exchange.
        _codes.insert(code,
                      Code{field(fields, "code_challenge").value_or(QString()).toUtf8(),
                           field(fields, "code_challenge_method").value_or(QString()).toUtf8(),
                           redirect.toUtf8()});
        location += QStringLiteral("?code=") + QString::fromLatin1(code);
    }
    // The state goes back for success and error alike, encoded again because formFields() decoded
    // it.
    if (state)
        location +=
            QStringLiteral("&state=") + QString::fromLatin1(QUrl::toPercentEncoding(*state));
    HttpResponse response;
    response.status = 302;
    response.contentType = "text/html; charset=utf-8";
    response.headers.append({"Location", location.toUtf8()});
    response.body = "<html><body>Redirecting...</body></html>";
    return response;
}

json CloudService::issueTokens() {
    const QByteArray access = randomText(30);
    const QByteArray refresh = randomText(30);
    // Read from the data on each issue, so a changed expires_in affects the next tokens but not
    // those already handed out.
    const int expiresIn = _data.value("expires_in", 3600);
    _accessTokens.insert(access, now() + expiresIn * 1000LL);
    _refreshTokens.insert(refresh, true);
    return {{"access_token", access.toStdString()},
            {"expires_in", expiresIn},
            {"token_type", "Bearer"},
            {"scope", "ident read write"},
            {"refresh_token", refresh.toStdString()}};
}

HttpResponse CloudService::token(const HttpRequest &request) {
    const auto fields = formFields(request.body);
    if (field(fields, "client_id") != _options.clientId ||
        field(fields, "client_secret") != _options.clientSecret)
        return jsonAnswer(401, {{"error", "invalid_client"}});
    const QString grant = field(fields, "grant_type").value_or(QString());
    if (grant == QLatin1String("authorization_code")) {
        const QByteArray code = field(fields, "code").value_or(QString()).toUtf8();
        const auto found = _codes.constFind(code);
        if (code.isEmpty() || found == _codes.cend())
            return jsonAnswer(400, {{"error", "invalid_grant"}});
        // Copied before the removal, which invalidates the iterator. As the code is removed before
        // the checks below, a failed exchange uses it up too.
        const Code issued = *found;
        _codes.remove(code); // a code is good for one exchange only
        if (field(fields, "redirect_uri").value_or(QString()).toUtf8() != issued.redirectUri)
            return jsonAnswer(400, {{"error", "invalid_grant"}});
        // The PKCE check: the SHA-256 of the verifier, as 43 base64url characters without padding,
        // must equal the challenge. It applies only if the sign-in sent a challenge, and then any
        // method but S256 is refused.
        if (!issued.challenge.isEmpty()) {
            const QByteArray verifier = field(fields, "code_verifier").value_or(QString()).toUtf8();
            const QByteArray expected =
                QCryptographicHash::hash(verifier, QCryptographicHash::Sha256)
                    .toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals);
            if (issued.challengeMethod != "S256" || verifier.isEmpty() ||
                expected != issued.challenge)
                return jsonAnswer(400, {{"error", "invalid_grant"}});
        }
        return jsonAnswer(200, issueTokens());
    }
    if (grant == QLatin1String("refresh_token")) {
        const QByteArray refresh = field(fields, "refresh_token").value_or(QString()).toUtf8();
        if (!_refreshTokens.contains(refresh))
            return jsonAnswer(400, {{"error", "invalid_grant"}});
        // Refresh tokens rotate: each works once and the answer carries its successor, so a
        // repeated refresh with the old one gets invalid_grant.
        _refreshTokens.remove(refresh);
        return jsonAnswer(200, issueTokens());
    }
    return jsonAnswer(400, {{"error", "unsupported_grant_type"}});
}

bool CloudService::authorized(const HttpRequest &request) {
    const QByteArray header = request.header("authorization");
    if (!header.startsWith("Bearer "))
        return false;
    // 7 is the length of "Bearer " with its space.
    const auto found = _accessTokens.constFind(header.mid(7));
    return found != _accessTokens.cend() && now() < *found;
}

// The pointer leads into _data, so redeem() can change the project through it. It must not be kept
// across a replacement of the data or a change to the project list.
json *CloudService::findProject(const QString &id) {
    // Without this check the [] below would add an empty "projects" member to the data.
    if (!_data.contains("projects"))
        return nullptr;
    for (json &project : _data["projects"]) {
        if (str(project, "id") == id)
            return &project;
    }
    return nullptr;
}

HttpResponse CloudService::resources(const HttpRequest &request,
                                     const QList<QByteArray> &segments) {
    // segments: "", "api", "v1", ...; a trailing "/" gives a last empty segment.
    if (segments.value(3) == "auth") {
        if (request.method != "GET")
            return detail(405, "Method not allowed.");
        return jsonAnswer(200, {{"user", _data.value("user", json::object())}});
    }
    if (segments.size() == 5) { // /api/v1/projects/
        json projects = json::array();
        for (const json &project : _data.value("projects", json::array())) {
            // A copy, so that leaving out the groups and cameras in the overview list does not
            // remove them from the stored project.
            json entry = project;
            if (entry.is_object()) {
                entry.erase("camera_groups");
                entry.erase("cameras");
            }
            projects.push_back(entry);
        }
        return list(request, "/api/v1/projects/", projects);
    }
    // A project id is one path segment; escaped characters ("/" as %2F) stay inside it.
    const QString projectId = QString::fromUtf8(QByteArray::fromPercentEncoding(segments.value(4)));
    json *project = findProject(projectId);
    // "/api/v1/projects/prj-0001/cameras/" splits into 7 segments, the last one empty. This
    // enforces the trailing slash and refuses deeper paths.
    if (!project || segments.size() != 7 || !segments.value(6).isEmpty())
        return detail(404, "Not found.");
    // Built from the segment as received, still escaped, so that the page links lead back to the
    // same project.
    const QByteArray base = "/api/v1/projects/" + segments.value(4) + '/' + segments.value(5) + '/';
    const QByteArray kind = segments.value(5);
    if (kind == "camera_groups" && request.method == "GET")
        return list(request, base, project->value("camera_groups", json::array()));
    if (kind == "cameras" && request.method == "GET") {
        // Cameras that redeemed "late" stay out of the list for a number of readings. A reading
        // begins at the first page; its further pages leave out the same cameras.
        const bool firstPage =
            field(formFields(request.query()), "page").value_or(QStringLiteral("1")).toInt() <= 1;
        json cameras = json::array();
        for (const json &camera : project->value("cameras", json::array())) {
            const auto hidden = _hiddenCameras.find(str(camera, "id"));
            if (hidden != _hiddenCameras.end()) {
                // Only first pages count down. With 2, the first two readings give 1 and 0 and
                // hide the camera; the third gives -1, so the entry is erased and the camera
                // appears on this and later pages.
                if (!firstPage || --*hidden >= 0)
                    continue;
                _hiddenCameras.erase(hidden);
            }
            cameras.push_back(camera);
        }
        return list(request, base, cameras);
    }
    if (kind == "cameraregistrationrequests_v2" && request.method == "POST")
        return registration(request, *project);
    return detail(404, "Not found.");
}

// Cuts one page out of the items, counting pages from 1. With 250 items and a size of 100, page 3
// holds items 200 to 249 and has no next link, and page 4 is answered with 404.
HttpResponse CloudService::list(const HttpRequest &request, const QByteArray &basePath,
                                const json &items) {
    const auto fields = formFields(request.query());
    bool ok = false;
    int page = field(fields, "page").value_or(QStringLiteral("1")).toInt(&ok);
    if (!ok || page < 1)
        return detail(404, "Invalid page.");
    // Unlike a bad page number, a bad page size is no error: it falls back to 100, which is also
    // the maximum.
    int pageSize = field(fields, "page_size").value_or(QStringLiteral("100")).toInt(&ok);
    if (!ok || pageSize < 1)
        pageSize = 100;
    pageSize = std::min(pageSize, 100);
    const int count = int(items.size());
    const int first = (page - 1) * pageSize;
    // The first page is valid even for an empty list; only later pages can lie past the end.
    if (first > 0 && first >= count)
        return detail(404, "Invalid page.");
    json results = json::array();
    for (int i = first; i < std::min(count, first + pageSize); ++i)
        results.push_back(items.at(i));
    // Gives null for a page that does not exist. The links carry the page size in use, so
    // following them keeps the page boundaries.
    const auto link = [&](int target) -> json {
        if (target < 1 || (target - 1) * pageSize >= count)
            return nullptr;
        return (_options.publicAddress + basePath + "?page=" + QByteArray::number(target) +
                "&page_size=" + QByteArray::number(pageSize))
            .toStdString();
    };
    return jsonAnswer(200, {{"count", count},
                            {"next", link(page + 1)},
                            {"previous", page > 1 ? link(page - 1) : json(nullptr)},
                            {"results", results}});
}

// Checks the request and remembers it under a new token. The project itself is not changed: the
// camera appears in it only when redeem() gets that token.
HttpResponse CloudService::registration(const HttpRequest &request, json &project) {
    const auto fields = formFields(request.body);
    const auto name = field(fields, "name");
    const auto group = field(fields, "camera_group");
    const auto replacing = field(fields, "replacing_camera");
    if (!name || name->isEmpty())
        return jsonAnswer(400, {{"name", {"This field is required."}}});
    bool groupFound = false;
    for (const json &entry : project.value("camera_groups", json::array()))
        groupFound = groupFound || (group && str(entry, "id") == *group);
    if (!groupFound)
        return jsonAnswer(400, {{"camera_group", {"Invalid pk - object does not exist."}}});
    if (replacing) {
        bool found = false;
        for (const json &entry : project.value("cameras", json::array()))
            found = found || str(entry, "id") == *replacing;
        if (!found)
            return jsonAnswer(400, {{"replacing_camera", {"Invalid pk - object does not exist."}}});
    }
    const QByteArray redeemToken = randomText(24);
    // Holds the project's id and not a pointer, since the data may be replaced before the token is
    // redeemed.
    _registrations.insert(redeemToken,
                          RegistrationRequest{str(project, "id"), *group, *name, replacing});
    const json info = {
        {"endpoint", (_options.publicAddress + "/api/v1/devices/register/").toStdString()},
        {"token", redeemToken.toStdString()}};
    // connection_info is a string that contains JSON, not a nested object; redeem() parses it a
    // second time when it is handed in whole.
    return jsonAnswer(201, {{"id", "crr-" + std::to_string(++_nextId)},
                            {"name", name->toStdString()},
                            {"camera_group", group->toStdString()},
                            {"connection_info", info.dump()}});
}

HttpResponse CloudService::redeem(const HttpRequest &request) {
    json body = json::parse(request.body.toStdString(), nullptr, false);
    // A body that is not a JSON object is read as form fields, so both encodings end up in the
    // same object.
    if (!body.is_object()) {
        body = json::object();
        for (const auto &[name, value] : formFields(request.body))
            body[name.toStdString()] = value.toStdString();
    }
    // The whole connection information may be handed in as well as its token alone.
    if (body.contains("connection_info") && body.at("connection_info").is_string()) {
        const json info =
            json::parse(body.at("connection_info").get<std::string>(), nullptr, false);
        // A token inside the connection information replaces one given beside it.
        if (info.is_object() && info.contains("token"))
            body["token"] = info.at("token");
    }
    const QByteArray token = str(body, "token").toUtf8();
    const auto found = _registrations.constFind(token);
    if (token.isEmpty() || found == _registrations.cend())
        return detail(400, "Unknown or used registration token.");
    const RegistrationRequest registration = *found;
    // The token is used up from here on, even if the project no longer exists and the answer is
    // 404.
    _registrations.remove(token);
    json *project = findProject(registration.projectId);
    if (!project)
        return detail(404, "Not found.");
    // The [] creates a missing list as null, which the next check turns into an empty array.
    json &cameras = (*project)["cameras"];
    if (!cameras.is_array())
        cameras = json::array();
    // The counter is shared with the registration ids, so a registration crr-5 redeemed next
    // becomes cam-6.
    const std::string id = "cam-" + std::to_string(++_nextId);
    const QString group = _redemptionGroup.value_or(registration.cameraGroup);
    const json camera = {{"id", id},
                         {"name", registration.name.toStdString()},
                         {"model_name", str(body, "model_name").toStdString()},
                         {"serial_number", str(body, "serial_number").toStdString()},
                         {"camera_group", group.toStdString()}};
    // A replacing camera takes the replaced camera's place in the list.
    bool placed = false;
    // The new camera has its own id, so the old id and its key are gone and reconnect() answers
    // 404 for it. If the replaced camera has left the list meanwhile, the new one is appended.
    if (registration.replacing) {
        for (json &entry : cameras) {
            if (str(entry, "id") == *registration.replacing) {
                _deviceKeys.remove(*registration.replacing);
                entry = camera;
                placed = true;
                break;
            }
        }
    }
    if (!placed)
        cameras.push_back(camera);
    if (_redemptionHiddenReads > 0)
        _hiddenCameras.insert(QString::fromStdString(id), _redemptionHiddenReads);
    const QByteArray deviceKey = randomText(24);
    _deviceKeys.insert(QString::fromStdString(id), deviceKey);
    return jsonAnswer(201, {{"camera", camera}, {"device_key", deviceKey.toStdString()}});
}

HttpResponse CloudService::reconnect(const HttpRequest &request) {
    const json body = json::parse(request.body.toStdString(), nullptr, false);
    const QString id = str(body, "camera_id");
    const QByteArray key = str(body, "device_key").toUtf8();
    if (id.isEmpty())
        return detail(400, "camera_id is required.");
    const auto known = _deviceKeys.constFind(id);
    // The key is compared only for cameras that redeem() gave one; those that came with the data
    // have no stored key and go straight to the lookup.
    if (known != _deviceKeys.cend() && *known != key)
        return detail(403, "The device key does not match.");
    for (const json &project : _data.value("projects", json::array())) {
        for (const json &camera : project.value("cameras", json::array())) {
            if (str(camera, "id") == id)
                return jsonAnswer(200, {{"camera", camera}});
        }
    }
    return detail(404, "The registration does not exist.");
}
