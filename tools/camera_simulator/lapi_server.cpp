/*
 * Serves one camera's local HTTP API over plain TCP, on its wired address and, while it has one,
 * its Wi-Fi address. Bytes collect per connection in read() until a whole request is there;
 * answer() then checks the digest proof, finds the route, has the body checked and runs the
 * handler, and read() writes the reply. Users, the request log and refusal counts live in the
 * camera's state JSON, which is copied out, changed and put back whole. Nonces and the stale flag
 * tie one request's proof to the challenge that follows. The route table is shared by all servers
 * and filled by static registration objects, so it exists before a server starts.
 */
#include "lapi_server.h"

#include "body_form.h"

#include <QCryptographicHash>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLoggingCategory>
#include <QPointer>
#include <QRandomGenerator>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <QUrl>

#include <cstdio>
#include <utility>
#include <vector>

namespace {
Q_LOGGING_CATEGORY(lc, "lapi_server")

const QString lapiKey = QStringLiteral("lapi");
constexpr int requestLogLength = 200;
// Applies only while the blank line that ends the headers has not arrived; the body has its own
// limit, checked against Content-Length before the body is awaited.
constexpr qsizetype maximumHeaderBytes = 64 * 1024;
constexpr qsizetype maximumBodyBytes = 8 * 1024 * 1024;
// The body of every answer with the "hugeBody" setting: far beyond what any client should take.
constexpr qsizetype hugeBodyBytes = 8 * 1024 * 1024;

// One method and path with its handler. Without forms the body must be empty; with forms, the
// function is called for each request, so the accepted bodies can follow the camera's current
// state.
struct Route {
    QByteArray method;
    QString path;
    LapiHandler handler;
    LapiBodyForms forms;
};

// A function-local static, built on first use: registration objects in other source files add to
// it during static initialisation, whose order across files is not defined. A plain global might
// not be constructed yet at that point.
QList<Route> &routes() {
    static QList<Route> list;
    return list;
}

// Actions that a handler queued through lapiAfterAnswer() while its request was being answered.
// Handlers run synchronously inside read(), which empties this list right after writing the reply.
std::vector<std::function<void()>> &afterAnswer() {
    static std::vector<std::function<void()>> actions;
    return actions;
}

QByteArray reasonPhrase(int status) {
    switch (status) {
    case 200:
        return "OK";
    case 400:
        return "Bad Request";
    case 401:
        return "Unauthorized";
    case 404:
        return "Not Found";
    case 500:
        return "Internal Server Error";
    // The "httpStatus" setting can ask for any positive number, so a code not listed still gets a
    // phrase: 503 gives "HTTP/1.1 503 Status".
    default:
        return "Status";
    }
}

// The parameters of an Authorization header: name=value or name="value", separated by commas.
QMap<QByteArray, QByteArray> digestParameters(const QByteArray &header) {
    QMap<QByteArray, QByteArray> parameters;
    QByteArray rest = header.trimmed();
    // An empty map stands for every header that is missing or not Digest; authenticated() takes it
    // as a refusal.
    if (!rest.startsWith("Digest "))
        return parameters;
    rest = rest.mid(7);
    qsizetype i = 0;
    while (i < rest.size()) {
        while (i < rest.size() && (rest[i] == ' ' || rest[i] == ','))
            ++i;
        // The name ends at the first '=' from here, so later ones stay in the value: nonce=abc==
        // gives "nonce" and "abc==".
        const qsizetype equals = rest.indexOf('=', i);
        if (equals < 0)
            break;
        const QByteArray name = rest.mid(i, equals - i).trimmed().toLower();
        i = equals + 1;
        QByteArray value;
        // Quoted values are walked character by character because they may hold commas, as in
        // qop="auth,auth-int", which a plain split would cut. A backslash makes the next character
        // literal. If the closing quote is missing, the value runs to the end and the increment
        // after the loop leaves i beyond the size, which ends the outer loop.
        if (i < rest.size() && rest[i] == '"') {
            ++i;
            while (i < rest.size() && rest[i] != '"') {
                if (rest[i] == '\\' && i + 1 < rest.size())
                    ++i;
                value += rest[i++];
            }
            ++i;
        } else {
            const qsizetype comma = rest.indexOf(',', i);
            const qsizetype end = comma < 0 ? rest.size() : comma;
            value = rest.mid(i, end - i).trimmed();
            i = end;
        }
        // A repeated name keeps its last value. Names are in lower case by now, so lookups must be
        // too.
        parameters.insert(name, value);
    }
    return parameters;
}

class LapiServer : public CameraPart {
public:
    explicit LapiServer(SimulatedCamera &camera)
        : CameraPart(camera)
        , context{camera} {}

    // Seeds the state before any listener opens, so the first request already finds users. The
    // signals are connected once here; rebind() and rebindWifi() only close and reopen the same
    // two server objects. The Wi-Fi side goes first, and if it fails the wired address is not
    // tried and the start fails.
    bool start() override {
        seedState();
        connect(&server, &QTcpServer::newConnection, this, [this] { accept(server); });
        connect(&wifiServer, &QTcpServer::newConnection, this, [this] { accept(wifiServer); });
        return rebindWifi() && listen(server, camera.address);
    }

private:
    // What must outlast a single readyRead: the socket and the bytes not yet used. The readyRead
    // lambda holds it through a shared pointer, so it lives as long as that signal connection. The
    // QPointer turns null once the socket is deleted.
    struct Connection {
        QPointer<QTcpSocket> socket;
        QByteArray buffer;
    };

    void seedState() {
        QJsonObject state = context.state();
        // State that already has users is kept as it is, passwords included. From then on the
        // passwords come from the state, so changing "adminPassword" in the settings later has no
        // effect on them.
        if (state.contains(QStringLiteral("users")))
            return;
        const QJsonObject settings = context.settings();
        QJsonArray users = settings.value(QStringLiteral("users")).toArray();
        if (users.isEmpty()) {
            users.append(QJsonObject{
                {QStringLiteral("UerID"), 0},
                {QStringLiteral("UserName"), QStringLiteral("admin")},
                {QStringLiteral("Level"), 0},
                {QStringLiteral("Password"),
                 settings.value(QStringLiteral("adminPassword")).toString(QStringLiteral("admin"))},
                {QStringLiteral("BasePermission"), 4095},
            });
        }
        state.insert(QStringLiteral("users"), users);
        state.insert(QStringLiteral("requests"), QJsonArray());
        context.setState(state);
    }

    void accept(QTcpServer &listener) {
        // One signal may stand for several waiting connections, so the queue is emptied each time.
        while (QTcpSocket *socket = listener.nextPendingConnection()) {
            // A pending socket starts as a child of its QTcpServer; moving it here makes its
            // lifetime independent of the listener.
            socket->setParent(this);
            auto connection = std::make_shared<Connection>();
            connection->socket = socket;
            connect(socket, &QTcpSocket::readyRead, this,
                    [this, connection] { read(*connection); });
            // The socket is its own receiver here, so this connection survives the
            // disconnect(this) of the "silent" setting and the socket is still deleted when the
            // client leaves.
            connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        }
    }

    // Takes in what has arrived and answers every complete request in the buffer, in order, so
    // pipelined requests work. An incomplete one stays in the buffer untouched and is parsed again
    // from its start at the next readyRead.
    void read(Connection &connection) {
        if (!connection.socket)
            return;
        connection.buffer += connection.socket->readAll();
        while (connection.socket) {
            const qsizetype headerEnd = connection.buffer.indexOf("\r\n\r\n");
            if (headerEnd < 0) {
                if (connection.buffer.size() > maximumHeaderBytes)
                    connection.socket->abort();
                return;
            }
            LapiRequest request;
            // Splitting at '\n' leaves a '\r' on the lines; the trimmed() calls below remove it.
            const QList<QByteArray> lines = connection.buffer.left(headerEnd).split('\n');
            const QList<QByteArray> requestLine = lines.value(0).trimmed().split(' ');
            if (requestLine.size() != 3) {
                connection.socket->abort();
                return;
            }
            request.method = requestLine[0];
            request.target = requestLine[1];
            request.peer = connection.socket->peerAddress();
            for (qsizetype i = 1; i < lines.size(); ++i) {
                const qsizetype colon = lines[i].indexOf(':');
                if (colon > 0)
                    request.headers.insert(lines[i].left(colon).trimmed().toLower(),
                                           lines[i].mid(colon + 1).trimmed());
            }
            bool ok = true;
            // A missing Content-Length means no body. Text that is not a number, a negative value
            // or one over the limit ends the connection, since the start of the next request could
            // not be found.
            const qsizetype length = request.headers.value("content-length", "0").toLongLong(&ok);
            if (!ok || length < 0 || length > maximumBodyBytes) {
                connection.socket->abort();
                return;
            }
            // The 4 is the blank line's "\r\n\r\n". With headers ending at 120 and a length of 30,
            // the request is whole at 154 bytes, and exactly those are removed, leaving the start
            // of the next one.
            if (connection.buffer.size() < headerEnd + 4 + length)
                return;
            request.body = connection.buffer.mid(headerEnd + 4, length);
            connection.buffer.remove(0, headerEnd + 4 + length);
            // The host is a placeholder that makes the target a full URL. The path comes out
            // percent-decoded for route matching, while request.target keeps the text as sent,
            // which the digest check compares with.
            const QUrl url = QUrl::fromEncoded("http://camera" + request.target);
            request.path = url.path();
            request.query = url.query(QUrl::FullyDecoded);

            // Control requests steer the simulator itself: they work while the camera is off the
            // air or silent, are not logged and are not cut short, so a test can still read the
            // state and undo a setting.
            const bool control = request.path.startsWith(QLatin1String("/simulator/"));
            if (!control && lapiOffAir(camera)) {
                // Restarting (lapi_storage.cpp): every connection ends without an answer.
                connection.socket->abort();
                return;
            }
            // Logged before the proof is checked, so refused and swallowed requests appear in the
            // state too; those that arrive while the camera is off the air do not.
            if (!control)
                record(request);
            // Dropping the connections from the socket to this object stops read() for it, while
            // the socket stays open: the client sees neither an answer nor a close and has to run
            // into its own timeout.
            if (context.settings().value(QStringLiteral("silent")).toBool() && !control) {
                // Swallows the request and everything after it on this connection.
                connection.socket->disconnect(this);
                return;
            }
            const LapiReply reply = answer(request);
            QByteArray bytes = "HTTP/1.1 " + QByteArray::number(reply.status) + ' ' +
                               reasonPhrase(reply.status) + "\r\n";
            // Must come after answer(), which may have set staleNext for this challenge to use up.
            if (reply.status == 401 &&
                !context.settings().value(QStringLiteral("noChallenge")).toBool())
                bytes += "WWW-Authenticate: " + challenge() + "\r\n";
            bytes += "Content-Type: " + reply.contentType + "\r\n";
            bytes += "Content-Length: " + QByteArray::number(reply.body.size()) + "\r\n";
            const bool close = request.headers.value("connection").toLower() == "close";
            bytes += close ? "Connection: close\r\n\r\n" : "Connection: keep-alive\r\n\r\n";
            bytes += reply.body;
            // Content-Length still announces the full body. A reply of 300 bytes, headers
            // included, stops after 150, so with a short body the cut can fall inside the headers.
            if (context.settings().value(QStringLiteral("closeMidAnswer")).toBool() && !control) {
                // A camera that resets half-way through its answer.
                connection.socket->write(bytes.left(bytes.size() / 2));
                connection.socket->flush();
                connection.socket->disconnectFromHost();
                return;
            }
            connection.socket->write(bytes);
            // The reply is handed to the system first, then each action runs from the event loop,
            // outside this function: an action that moves the camera closes and reopens the
            // listeners. With this object as context, actions are dropped if the server is
            // destroyed before they run.
            if (!afterAnswer().empty()) {
                connection.socket->flush();
                for (std::function<void()> &action : afterAnswer())
                    QTimer::singleShot(0, this, std::move(action));
                afterAnswer().clear();
            }
            if (close) {
                connection.socket->disconnectFromHost();
                return;
            }
        }
    }

    // The digest variant the camera speaks ("digestVariant"): how its challenge is written and
    // what it demands of the answer.
    struct DigestVariant {
        // With any other scheme authenticated() refuses every request, so "basic" answers 401
        // until the setting changes or "noAuth" is set.
        QByteArray scheme = "Digest";
        QByteArray algorithm = "MD5";
        QByteArray qop = "auth";
        bool opaque = false;
        bool stale = false; // a nonce's first proper use is answered "stale=true"
        bool tight = false; // parameters separated by "," alone, values unquoted where they can be
        bool several = false; // an MD5 and a SHA-256 challenge; only SHA-256 is taken
    };
    // Worked out from the settings on each call, so a change applies to the next request and the
    // next challenge. An unknown or missing name gives the defaults: MD5 with qop "auth".
    DigestVariant variant() const {
        const QString name = context.settings().value(QStringLiteral("digestVariant")).toString();
        DigestVariant v;
        if (name == QLatin1String("opaque"))
            v.opaque = true;
        else if (name == QLatin1String("stale"))
            v.stale = true;
        else if (name == QLatin1String("sha256"))
            v.algorithm = "SHA-256";
        else if (name == QLatin1String("sha256sess"))
            v.algorithm = "SHA-256-sess";
        else if (name == QLatin1String("md5sess"))
            v.algorithm = "MD5-sess";
        else if (name == QLatin1String("qopList"))
            v.qop = "auth,auth-int";
        else if (name == QLatin1String("tight"))
            v.tight = true;
        else if (name == QLatin1String("several"))
            v.several = true, v.algorithm = "SHA-256";
        else if (name == QLatin1String("basic"))
            v.scheme = "Basic";
        else if (name == QLatin1String("authInt"))
            v.qop = "auth-int";
        else if (name == QLatin1String("sha512"))
            v.algorithm = "SHA-512-256";
        return v;
    }

    // Makes a nonce and remembers it, as authenticated() accepts only nonces found in
    // issuedNonces. Four 32-bit numbers fill the 16 bytes, giving 32 hex digits or 24 Base64
    // characters.
    QByteArray newNonce(bool mayBeStale) {
        QByteArray bytes(16, '\0');
        QRandomGenerator::system()->fillRange(reinterpret_cast<quint32 *>(bytes.data()), 4);
        // Base64 nonces end in "==".
        const QByteArray nonce = context.settings().value(QStringLiteral("base64Nonce")).toBool()
                                     ? bytes.toBase64()
                                     : bytes.toHex();
        // Keeps the table at 4096 entries at most. QHash has no order, so the entry dropped is not
        // necessarily the oldest, and a client that holds it is simply challenged again.
        if (issuedNonces.size() >= 4096)
            issuedNonces.erase(issuedNonces.begin());
        issuedNonces.insert(nonce, mayBeStale);
        return nonce;
    }

    QByteArray realm() const {
        return context.settings()
            .value(QStringLiteral("realm"))
            .toString(QStringLiteral("Nimbora Camera"))
            .toUtf8();
    }

    // Builds the WWW-Authenticate value and issues its nonces, so each call changes the server's
    // state. The stale flag is taken and cleared at once, so just one challenge carries it.
    QByteArray challenge() {
        const DigestVariant v = variant();
        const bool staleAnswer = std::exchange(staleNext, false);
        if (v.scheme != "Digest")
            return v.scheme + " realm=\"" + realm() + "\"";
        const bool noQop = context.settings().value(QStringLiteral("noQop")).toBool();
        const auto one = [&](const QByteArray &algorithm) {
            using Field = std::pair<QByteArray, QByteArray>;
            QList<Field> fields{Field("realm", realm())};
            if (!noQop)
                fields.append(Field("qop", v.qop));
            // A nonce sent along with stale=true is never marked stale itself; otherwise a client
            // that repeats its request properly would be turned away again and again.
            fields.append(Field("nonce", newNonce(v.stale && !staleAnswer)));
            fields.append(Field("algorithm", algorithm));
            if (v.opaque)
                fields.append(Field("opaque", opaqueValue));
            if (staleAnswer)
                fields.append({QByteArray("stale"), QByteArray("true")});
            QList<QByteArray> pieces;
            for (const auto &[name, value] : fields) {
                // In the tight form only values with a space or comma keep their quotes:
                // realm="Nimbora Camera",qop=auth,nonce=... The algorithm and stale values go
                // without quotes in every form.
                const bool bare = v.tight && !value.contains(' ') && !value.contains(',');
                const bool token = name == "algorithm" || name == "stale";
                pieces << name + '=' + (bare || token ? value : '"' + value + '"');
            }
            return "Digest " + pieces.join(v.tight ? "," : ", ");
        };
        // Each of the two challenges gets its own nonce. variant() has set the algorithm to
        // SHA-256, so an answer to the MD5 one is refused.
        if (v.several)
            return one("MD5") + ", " + one("SHA-256");
        return one(v.algorithm);
    }

    // How answer() treats them: proven goes on to the route, uriMismatch becomes a 400 without a
    // challenge, and refused and stale both become a 401, where stale also marks the next
    // challenge.
    enum class Proof { refused, proven, stale, uriMismatch };

    // Whether the Authorization header proves one of the users' passwords for this request.
    Proof authenticated(const LapiRequest &request) {
        const QMap<QByteArray, QByteArray> parameters =
            digestParameters(request.headers.value("authorization"));
        const QByteArray userName = parameters.value("username");
        const QByteArray nonce = parameters.value("nonce");
        const QByteArray uri = parameters.value("uri");
        const DigestVariant v = variant();
        if (parameters.isEmpty() || v.scheme != "Digest" || !issuedNonces.contains(nonce))
            return Proof::refused;
        // The uri must be the request's path alone, as the cameras check it; "digestUri"
        // "target" demands the whole request target as RFC 7616 servers do, "either" takes both.
        const qsizetype question = request.target.indexOf('?');
        // For the target "/LAPI/V1.0/x?a=1" the default rule wants uri="/LAPI/V1.0/x", and
        // "target" wants the query as well.
        const QByteArray path = question < 0 ? request.target : request.target.left(question);
        const QString uriRule = context.settings().value(QStringLiteral("digestUri")).toString();
        const bool uriMatches = uriRule == QLatin1String("either")
                                    ? uri == path || uri == request.target
                                : uriRule == QLatin1String("target") ? uri == request.target
                                                                     : uri == path;
        if (!uriMatches) {
            qCInfo(lc) << "Digest uri mismatch:" << uri << "for" << request.target;
            // Answered as Apache's mod_auth_digest does: a bad request, not a challenge.
            return uriRule == QLatin1String("target") ? Proof::uriMismatch : Proof::refused;
        }
        // A client that names no algorithm counts as using MD5, so it is refused wherever the
        // variant asks for another one.
        const QByteArray algorithm = parameters.value("algorithm", "MD5");
        if (algorithm.compare(v.algorithm, Qt::CaseInsensitive) != 0)
            return Proof::refused;
        if (v.opaque && parameters.value("opaque") != opaqueValue)
            return Proof::refused;
        const QString password = lapiPasswordOf(context, QString::fromUtf8(userName));
        // Null means that no user has this name.
        if (password.isNull())
            return Proof::refused;
        const QCryptographicHash::Algorithm hash =
            algorithm.startsWith("SHA-256") ? QCryptographicHash::Sha256 : QCryptographicHash::Md5;
        const auto hex = [hash](const QByteArray &text) {
            return QCryptographicHash::hash(text, hash).toHex();
        };
        const QByteArray realmSent = parameters.value("realm");
        QByteArray ha1 = hex(userName + ':' + realmSent + ':' + password.toUtf8());
        // The session variants fold the nonce and the client's cnonce into the first hash, so it
        // is no longer the same for every nonce.
        if (algorithm.endsWith("-sess"))
            ha1 = hex(ha1 + ':' + nonce + ':' + parameters.value("cnonce"));
        const QByteArray ha2 = hex(request.method + ':' + uri);
        const bool noQop = context.settings().value(QStringLiteral("noQop")).toBool();
        QByteArray expected;
        // Two forms of the response are taken. With qop "auth", or any qop value under "noQop",
        // the nc, cnonce and qop are hashed in. Without a qop the short older form counts, but
        // only if "noQop" kept it out of the challenge. Everything else is refused, such as a
        // client that leaves out the qop it was offered.
        if (parameters.contains("nc") && parameters.contains("cnonce") &&
            (parameters.value("qop") == "auth" || (noQop && parameters.contains("qop")))) {
            expected = hex(ha1 + ':' + nonce + ':' + parameters.value("nc") + ':' +
                           parameters.value("cnonce") + ':' + parameters.value("qop") + ':' + ha2);
        } else if (noQop && !parameters.contains("qop")) {
            expected = hex(ha1 + ':' + nonce + ':' + ha2);
        } else {
            return Proof::refused;
        }
        if (expected != parameters.value("response")) {
            qCInfo(lc) << "Digest refused for" << userName;
            return Proof::refused;
        }
        // Checked after the response, so only right credentials use up the mark. With the "stale"
        // variant: nonce A is issued marked, its first right use clears the mark and gets a 401
        // with stale=true and nonce B, and the repeat with B is proven.
        if (issuedNonces.value(nonce)) {
            // Right credentials on a nonce the camera now calls stale: a fresh one is given.
            issuedNonces.insert(nonce, false);
            staleNext = true;
            return Proof::stale;
        }
        return Proof::proven;
    }

    void record(const LapiRequest &request) {
        QJsonObject state = context.state();
        QJsonArray requests = state.value(QStringLiteral("requests")).toArray();
        // A missing Authorization header is stored as null, which tells it apart from an empty
        // one.
        requests.append(QJsonObject{
            {QStringLiteral("method"), QString::fromLatin1(request.method)},
            {QStringLiteral("target"), QString::fromLatin1(request.target)},
            {QStringLiteral("authorization"),
             request.headers.contains("authorization")
                 ? QJsonValue(QString::fromLatin1(request.headers.value("authorization")))
                 : QJsonValue()},
            {QStringLiteral("contentType"),
             QString::fromLatin1(request.headers.value("content-type"))},
            {QStringLiteral("body"), QString::fromUtf8(request.body)},
        });
        // Keeps the newest entries: the 201st request pushes out the first.
        while (requests.size() > requestLogLength)
            requests.removeFirst();
        state.insert(QStringLiteral("requests"), requests);
        context.setState(state);
    }

    // Control paths are handled before the proof, so they need no credentials. Then come the
    // proof, the route and last the settings that spoil the reply, which therefore never touch a
    // control reply or a 400 or 401 given for a failed proof.
    LapiReply answer(const LapiRequest &request) {
        if (request.path == QLatin1String("/simulator/state") && request.method == "GET") {
            return {200, "application/json; charset=UTF-8",
                    QJsonDocument(context.state()).toJson(QJsonDocument::Compact)};
        }
        if (request.path == QLatin1String("/simulator/settings") && request.method == "PUT") {
            QJsonParseError error;
            const QJsonDocument document = QJsonDocument::fromJson(request.body, &error);
            if (!document.isObject())
                return {400, "text/plain", "settings must be a JSON object"};
            QJsonObject lapi = context.settings();
            const QJsonObject changes = document.object();
            // Merges by top-level key only: {"silent": true} leaves the other settings alone, but
            // an object such as "rawBodies" is replaced as a whole. To undo a setting, send its
            // neutral value.
            for (auto it = changes.begin(); it != changes.end(); ++it)
                lapi.insert(it.key(), it.value());
            camera.settings.insert(lapiKey, lapi);
            return {200, "application/json; charset=UTF-8", "{}"};
        }

        const QJsonObject settings = context.settings();
        if (!settings.value(QStringLiteral("noAuth")).toBool()) {
            const Proof proof = authenticated(request);
            if (proof == Proof::uriMismatch)
                return {400, "text/html", "<html><body>400 Bad Request</body></html>"};
            if (proof != Proof::proven)
                return {401, "text/html", "<html><body>401 Unauthorized</body></html>"};
        }

        LapiReply reply;
        bool found = false;
        for (const Route &route : routes()) {
            if (route.method == request.method && route.path == request.path) {
                // The body is checked before the handler runs, so a refused request gets response
                // code 1 and the handler changes nothing.
                const std::optional<QString> refusal = bodyRefusal(route, request);
                reply =
                    refusal ? context.envelope(QJsonValue(), 1) : route.handler(context, request);
                found = true;
                break;
            }
        }
        if (!found)
            reply = {404, "text/html", "<html><body>404 Not Found</body></html>"};
        // Runs after the handler, so this request still succeeds with the old password and the
        // next one fails with it. The value has the form "PUT /LAPI/V1.0/System/Security/Login".
        if (settings.value(QStringLiteral("passwordChangedAfter")).toString() ==
            QString::fromLatin1(request.method) + QLatin1Char(' ') + request.path)
            lapiChangeAdminPassword(context);
        if (const int status = settings.value(QStringLiteral("httpStatus")).toInt(); status > 0)
            reply.status = status;
        // From here on later settings win: "notJson" replaces a raw body, and "hugeBody" replaces
        // either. The content type changes only with "notJson", and Content-Length follows the
        // final body.
        const QJsonValue rawBody =
            settings.value(QStringLiteral("rawBodies"))
                .toObject()
                .value(QString::fromLatin1(request.method) + QLatin1Char(' ') + request.path);
        if (rawBody.isString())
            reply.body = rawBody.toString().toUtf8();
        if (settings.value(QStringLiteral("notJson")).toBool()) {
            reply.contentType = "text/html";
            reply.body = "<html><body>Camera</body></html>";
        }
        if (settings.value(QStringLiteral("hugeBody")).toBool())
            reply.body = QByteArray(hugeBodyBytes, '7');
        return reply;
    }

    // Why the camera refuses the request's body (not in the form of the Part), or nullopt.
    std::optional<QString> bodyRefusal(const Route &route, const LapiRequest &request) {
        if (context.settings().value(QStringLiteral("lenientBodies")).toBool())
            return std::nullopt;
        std::optional<QString> why;
        // Three cases: a route without forms takes only an empty body, a forms function that
        // returns an empty list turns the check off for this request, and otherwise the body must
        // match the forms.
        if (!route.forms) {
            if (!request.body.isEmpty())
                why = QStringLiteral("a body where the camera takes none");
        } else if (const std::vector<nlohmann::ordered_json> forms = route.forms(context);
                   !forms.empty()) {
            why = BodyForm::mismatch(request.body, forms);
        }
        if (!why)
            return std::nullopt;
        const QString reason = QString::fromLatin1(request.method + ' ') + request.path +
                               QStringLiteral(" refused: ") + *why;
        qCInfo(lc).noquote() << camera.address.toString() << reason;
        // The count and the last reason go into the state, where /simulator/state shows them.
        QJsonObject state = context.state();
        state.insert(QStringLiteral("bodyRefusals"),
                     state.value(QStringLiteral("bodyRefusals")).toInt() + 1);
        state.insert(QStringLiteral("lastBodyRefusal"), reason);
        context.setState(state);
        return why;
    }

    // Reopens on the camera's present address, so camera.address must be changed before the call.
    // It closes first because a server that is already listening cannot listen again. Connections
    // already accepted stay open, and so do the nonces issued.
    bool rebind() override {
        server.close();
        return listen(server, camera.address);
    }

    // Having no Wi-Fi address counts as success: the listener just stays closed.
    bool rebindWifi() override {
        wifiServer.close();
        return camera.wifiAddress.isNull() || listen(wifiServer, camera.wifiAddress);
    }

    bool listen(QTcpServer &listener, const QHostAddress &address) {
        // The port is read at each listen, so a changed "port" takes effect at the next rebind,
        // not at once.
        const int port = context.settings().value(QStringLiteral("port")).toInt(80);
        if (listener.listen(address, quint16(port)))
            return true;
        std::fprintf(stderr, "lapi: cannot listen on %s:%d: %s\n", qPrintable(address.toString()),
                     port, qPrintable(listener.errorString()));
        return false;
    }

    LapiContext context;
    QTcpServer server;
    // On the Wi-Fi address, while the camera has one.
    QTcpServer wifiServer;
    // The nonces given out, each with whether its first proper use is answered as stale.
    QHash<QByteArray, bool> issuedNonces;
    bool staleNext = false;
    const QByteArray opaqueValue = QByteArray::number(QRandomGenerator::system()->generate64(), 16);
};

// Needs no work of its own: a request gets here only once answer() has accepted its proof or
// "noAuth" is set.
LapiReply logIn(LapiContext &context, const LapiRequest &) {
    return context.envelope();
}

const CameraPartRegistration registration{
    "lapi", [](SimulatedCamera &camera) { return std::make_unique<LapiServer>(camera); }};
const LapiHandlerRegistration loginRoute{"PUT", "/LAPI/V1.0/System/Security/Login", logIn};
} // namespace

// To be called from a handler while its request is being answered; the list belongs to no
// particular server and is emptied by the read() that writes the reply.
void lapiAfterAnswer(std::function<void()> action) {
    afterAnswer().push_back(std::move(action));
}

// Matching is exact and case-sensitive, with no wildcards, and the first route registered for a
// method and path wins.
LapiHandlerRegistration::LapiHandlerRegistration(const char *method, const char *path,
                                                 LapiHandler handler, LapiBodyForms forms) {
    routes().append(
        {QByteArray(method), QString::fromUtf8(path), std::move(handler), std::move(forms)});
}

QJsonObject LapiContext::settings() const {
    return camera.settings.value(lapiKey).toObject();
}

// Gives a copy. To change it, read it, insert and call setState() without another state write in
// between, since that write would be lost when the older copy is put back.
QJsonObject LapiContext::state() const {
    return camera.state.value(lapiKey).toObject();
}

void LapiContext::setState(const QJsonObject &state) {
    camera.state.insert(lapiKey, state);
}

LapiReply LapiContext::envelope(const QJsonValue &data, int responseCode) const {
    if (data.isUndefined() || data.isNull())
        return orderedEnvelope(nlohmann::ordered_json(), responseCode);
    // QJsonDocument holds only an array or an object at its top, so the value is wrapped to let
    // plain numbers and strings through: 5 becomes "[5]", and element 0 of the parsed text is 5
    // again. QJsonObject sorts its members by key, so a handler that needs another order calls
    // orderedEnvelope() itself.
    const QByteArray text = QJsonDocument(QJsonArray{data}).toJson(QJsonDocument::Compact);
    return orderedEnvelope(nlohmann::ordered_json::parse(text.constData())[0], responseCode);
}

// The envelope's members in the cameras' order, "Data" last.
LapiReply LapiContext::orderedEnvelope(const nlohmann::ordered_json &data, int responseCode) const {
    const QJsonObject lapi = settings();
    nlohmann::ordered_json response = nlohmann::ordered_json::object();
    response["ResponseURL"] = "/LAPI";
    response["CreatedID"] = -1;
    // A negative code means the caller has no verdict, and the "responseCode" setting decides, 0
    // by default. Zero or more is the caller's own answer and overrides the setting. The strings
    // say "Succeed" whatever the codes are.
    response["ResponseCode"] =
        responseCode >= 0 ? responseCode : lapi.value(QStringLiteral("responseCode")).toInt(0);
    response["SubResponseCode"] = lapi.value(QStringLiteral("subResponseCode")).toInt(0);
    response["ResponseString"] = "Succeed";
    response["StatusCode"] = lapi.value(QStringLiteral("statusCode")).toInt(0);
    response["StatusString"] = "Succeed";
    if (!data.is_null())
        response["Data"] = data;
    LapiReply reply;
    nlohmann::ordered_json whole = nlohmann::ordered_json::object();
    whole["Response"] = std::move(response);
    // Writes compact JSON. Invalid UTF-8 in a string is replaced rather than thrown as an
    // exception, which dump() would do by default.
    reply.body = QByteArray::fromStdString(
        whole.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace));
    return reply;
}

void lapiChangeAdminPassword(LapiContext &context) {
    QJsonObject state = context.state();
    QJsonArray users = state.value(QStringLiteral("users")).toArray();
    for (qsizetype i = 0; i < users.size(); ++i) {
        QJsonObject user = users[i].toObject();
        if (user.value(QStringLiteral("UserName")).toString() == QLatin1String("admin"))
            user.insert(QStringLiteral("Password"), QStringLiteral("changed-meanwhile"));
        // toObject() gave a copy, so the changed user has to be written back into the array, and
        // the array into the state.
        users[i] = user;
    }
    state.insert(QStringLiteral("users"), users);
    context.setState(state);
    qCInfo(lc) << context.camera.address.toString() << "The admin password changed.";
}

// Returns the password of the first user with exactly this name, or a null string when there is
// none. Callers test isNull() to tell an unknown user from one whose password is empty.
QString lapiPasswordOf(const LapiContext &context, const QString &userName) {
    const QJsonArray users = context.state().value(QStringLiteral("users")).toArray();
    for (const QJsonValue &user : users) {
        const QJsonObject entry = user.toObject();
        if (entry.value(QStringLiteral("UserName")).toString() == userName)
            return entry.value(QStringLiteral("Password")).toString(QStringLiteral(""));
    }
    return QString();
}
