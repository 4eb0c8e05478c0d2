/*
 * Plays one simulated camera's cloud agent over TCP. An accepted socket gets its own serve
 * coroutine, which collects a request, lets handle produce the real reply, gives the misbehaviour
 * layer a chance to replace it, and writes the result. The data lives as JSON in the camera's
 * settings and state under "agent" and is read afresh where it is needed, so handlers and
 * coroutines see each other's changes. Registering is answered at once and finished later by
 * redeem or reconnect, which record the outcome in the state. Containers need the key table, so
 * ensureKeyTable runs before they are made or read.
 */
#include "agent_server.h"

#include "agent_cloud_client.h"
#include "agent_misbehaviour.h"
#include "body_form.h"

#include "core/clock.h"
#include "core/settings.h"
#include "core/signal_wait.h"
#include "registration_file/aes_encryption.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QLoggingCategory>
#include <QPointer>
#include <QRandomGenerator>
#include <QTcpSocket>
#include <QUrl>

#include <QCoroTask>

#include <cstdio>

namespace {
using namespace std::chrono_literals;
Q_LOGGING_CATEGORY(lc, "agent_server")

const QString agentKey = QStringLiteral("agent");
// The local API's section of the same settings and state objects; the agent takes the admin
// password from it and edits its user list.
const QString lapiKey = QStringLiteral("lapi");
// The local user that a registration gives the camera (its password is drawn per registration).
const QString cloudUserName = QStringLiteral("cloud");
// Bounds what is buffered for an incomplete request, headers included: 4 * 1024 * 1024 = 4194304
// bytes.
constexpr qsizetype maxRequestSize = 4 * 1024 * 1024;
// The 21st recorded request pushes out the oldest one.
constexpr qsizetype keptRequests = 20;

CameraPartRegistration registration("agent", [](SimulatedCamera &camera) {
    return std::unique_ptr<CameraPart>(new AgentServer(camera));
});

// The key table is decoded once per process, before the first container is made or read.
void ensureKeyTable() {
    static bool tried = false;
    if (tried)
        return;
    // Set before the attempt, so a table that cannot be decoded is reported once and not tried
    // again by later calls.
    tried = true;
    try {
        if (!AESEncryption::isLoaded())
            AESEncryption::load(Settings::instance().keyTable);
    } catch (const std::exception &e) {
        // A failure is only printed; the process goes on, and cameras that need no container still
        // work.
        std::fprintf(stderr, "nimbora-camera-simulator: the key table could not be decoded: %s\n",
                     e.what());
    }
}

QByteArray statusLine(int status) {
    switch (status) {
    case 200:
        return "HTTP/1.1 200 OK";
    case 400:
        return "HTTP/1.1 400 Bad Request";
    case 404:
        return "HTTP/1.1 404 Not Found";
    default:
        // Also serves the 401 of a refused log-in, which goes out as "HTTP/1.1 401 Error". Line
        // ends are left to the caller in every case.
        return "HTTP/1.1 " + QByteArray::number(status) + " Error";
    }
}

QByteArray compact(const QJsonObject &object) {
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

// The agent's bodies by request: "/Enabled" {"Enabled": bool}; "/LogIn" a container of
// {"User", "Password"} (checked once decrypted); the GETs none. "/QR_coad" carries connection
// information, whose layout is the cloud's, or a registration file (a "device" object
// with four texts, checked by its members, not their order, which is the file's own).
const BodyForm::Json enabledForm = BodyForm::form(R"({"Enabled":true})");
// The user name itself is not settled here: handle separately demands that it is "admin".
const BodyForm::Json logInForm = BodyForm::form(R"({"User":"admin","Password":""})");
// The same four names that registrationFileFor writes; a change in one place needs the other, or
// the agent refuses its own files.
const char *const deviceMembers[] = {"admin_pass", "serial_num", "user", "pass"};

// Why a registration file's content is not one, or nullopt.
std::optional<QString> registrationFileMismatch(const BodyForm::Json &file) {
    const auto device = file.find("device");
    if (device == file.end() || !device->is_object())
        return QStringLiteral("the registration file has no \"device\" object");
    // The first defect ends the check: when both "user" and "pass" are absent, the reason names
    // "user". Further members in "device" are ignored.
    for (const char *member : deviceMembers) {
        const auto value = device->find(member);
        if (value == device->end())
            return QStringLiteral("\"device\" lacks \"%1\"").arg(QLatin1String(member));
        if (!value->is_string())
            return QStringLiteral("\"device\".\"%1\" is not a string").arg(QLatin1String(member));
    }
    return std::nullopt;
}
} // namespace

// Both listeners feed the same handler, so requests over Wi-Fi and over the main address share one
// state. Nothing listens until start.
AgentServer::AgentServer(SimulatedCamera &camera)
    : CameraPart(camera) {
    connect(&_server, &QTcpServer::newConnection, this, [this] { onConnection(_server); });
    connect(&_wifiServer, &QTcpServer::newConnection, this, [this] { onConnection(_wifiServer); });
}

QJsonObject AgentServer::settings() const {
    return camera.settings.value(agentKey).toObject();
}

// Returns a copy: changing it has no effect until setState stores it, and an absent section reads
// as an empty object.
QJsonObject AgentServer::state() const {
    return camera.state.value(agentKey).toObject();
}

void AgentServer::setState(const QJsonObject &state) {
    camera.state.insert(agentKey, state);
}

// Reads, changes and stores the whole object. A copy from state() that was taken before this call
// and stored after it would undo the change, so take copies late.
void AgentServer::setStateValue(const QString &key, const QJsonValue &value) {
    QJsonObject current = state();
    current.insert(key, value);
    setState(current);
}

bool AgentServer::start() {
    const QJsonObject s = settings();
    QJsonObject initial;
    initial.insert(QStringLiteral("clientStatus"),
                   s.value(QStringLiteral("clientStatus")).toInt(0));
    initial.insert(QStringLiteral("adminRightsHeld"),
                   s.value(QStringLiteral("adminRightsHeld")).toBool(false));
    initial.insert(QStringLiteral("requests"), QJsonArray());
    // Replaces everything the agent held, so it must come before prepareRegistrationFile, which
    // adds its file to this state.
    setState(initial);
    _countdown.start();
    ensureKeyTable();
    // Any status but 0 counts as registered, and a registered camera must have something to answer
    // on /Config.
    if (initial.value(QStringLiteral("clientStatus")).toInt() != 0)
        prepareRegistrationFile();

    if (s.value(QStringLiteral("misbehaviour")).toString() == QStringLiteral("refuse"))
        return true;
    // The order matters: rebindWifi opens its listener only while the main one is listening.
    return listen(_server, camera.address) && rebindWifi();
}

bool AgentServer::listen(QTcpServer &listener, const QHostAddress &address) {
    // Read at each listen, so a changed port takes effect when the camera next rebinds, not on a
    // listener already open.
    const auto port = quint16(settings().value(QStringLiteral("port")).toInt(defaultPort));
    if (listener.listen(address, port))
        return true;
    std::fprintf(stderr, "nimbora-camera-simulator: agent on %s:%u: %s\n",
                 qPrintable(address.toString()), unsigned(port),
                 qPrintable(listener.errorString()));
    return false;
}

bool AgentServer::rebindWifi() {
    _wifiServer.close();
    // No Wi-Fi address, or a main listener that is down, counts as success with the Wi-Fi listener
    // left closed; only a failed listen gives false.
    return camera.wifiAddress.isNull() || !_server.isListening() ||
           listen(_wifiServer, camera.wifiAddress);
}

bool AgentServer::rebind() {
    // An agent that refuses connections has no listener to move and must not gain one through an
    // address change.
    if (!_server.isListening())
        return true;
    _server.close();
    return listen(_server, camera.address);
}

qint64 AgentServer::secondsLeft() const {
    // Once the cloud has confirmed a registration the countdown reads 0, whatever time has passed.
    if (!_listening)
        return 0;
    const qint64 start = settings().value(QStringLiteral("enabled")).toInteger(300);
    // Real time is converted to simulated seconds. With a start of 300, a time scale of 0.5 and
    // 90000 ms elapsed, 90 / 0.5 = 180 seconds have passed and 120 are left. Fractions of a second
    // are cut off, and the result stops at 0.
    const double elapsedSeconds = double(_countdown.elapsed()) / 1000.0 / Clock::timeScale();
    return std::max<qint64>(0, start - qint64(elapsedSeconds));
}

void AgentServer::onConnection(QTcpServer &listener) {
    // Takes all the pending connections. serve returns at its first wait and carries on from the
    // event loop, so a slow client does not hold up the others.
    while (QTcpSocket *socket = listener.nextPendingConnection())
        serve(socket);
}

AgentServer::Reply AgentServer::answer(int status, const QByteArray &body) const {
    const QString misbehaviour = settings().value(QStringLiteral("misbehaviour")).toString();
    // The length counts the body's bytes, not its characters. The control paths build their
    // replies without this method and so escape the misbehaviours below.
    QByteArray bytes = statusLine(status) + "\r\nContent-Type: application/json\r\n" +
                       "Content-Length: " + QByteArray::number(body.size()) +
                       "\r\nConnection: close\r\n\r\n" + body;
    // The body follows the last header line directly, and Content-Length is left out too.
    if (misbehaviour == QStringLiteral("noBlankLine"))
        bytes = statusLine(status) + "\r\nConnection: close\r\n" + body;
    // Only a flag is set here; serve acts on it by leaving the connection open after writing.
    return Reply{bytes, misbehaviour != QStringLiteral("neverClose")};
}

QCoro::Task<> AgentServer::serve(QTcpSocket *rawSocket) {
    // The socket and the agent can both be destroyed while the coroutine waits, so it holds
    // guarded pointers and looks at them after each wait before touching either.
    QPointer<QTcpSocket> socket(rawSocket);
    QPointer<AgentServer> self(this);
    // The socket frees itself when the connection ends, whichever side ends it; serve never
    // deletes it.
    connect(rawSocket, &QTcpSocket::disconnected, rawSocket, &QObject::deleteLater);

    QByteArray buffer;
    qsizetype headerEnd = -1;
    qsizetype length = 0;
    QElapsedTimer elapsed;
    elapsed.start();
    for (;;) {
        if (!socket || !self)
            co_return;
        buffer += socket->readAll();
        // The headers are parsed once, when the blank line has arrived; until then a request may
        // come in pieces of any size.
        if (headerEnd < 0) {
            headerEnd = buffer.indexOf("\r\n\r\n");
            if (headerEnd >= 0) {
                for (const QByteArray &line : buffer.left(headerEnd).split('\n')) {
                    const QByteArray trimmed = line.trimmed();
                    // 15 is the length of "content-length:", so "Content-Length: 17" leaves " 17"
                    // and gives 17. The name matches in any case, the last such line wins, and a
                    // value that is no number gives 0, as does an absent header.
                    if (trimmed.toLower().startsWith("content-length:"))
                        length = trimmed.mid(15).trimmed().toLongLong();
                }
            }
        }
        // The 4 stands for the blank line's bytes. With headerEnd at 50 and a length of 17, the
        // request is whole at 50 + 4 + 17 = 71 bytes.
        if (headerEnd >= 0 && buffer.size() - headerEnd - 4 >= length)
            break;
        // Reached only while the request is incomplete, so one that has arrived whole is handled
        // before size, connection and time are looked at. The 30 seconds run from the start of
        // serving, not from the last byte.
        if (buffer.size() > maxRequestSize || socket->state() != QAbstractSocket::ConnectedState ||
            elapsed.elapsed() > 30000) {
            socket->abort();
            co_return;
        }
        // The one-second limit brings the loop round even when the peer stays silent, so that the
        // 30-second check above gets its turn.
        co_await SignalWait(std::chrono::milliseconds(1000), socket.data(), &QIODevice::readyRead,
                            &QAbstractSocket::stateChanged);
    }

    // A malformed request line gives an empty method or path instead of an out-of-range access.
    // The path keeps any query text, so "/ServerInfo?x" matches no request and ends in a 404.
    const QList<QByteArray> requestLine = buffer.left(buffer.indexOf("\r\n")).split(' ');
    const QByteArray method = requestLine.value(0);
    const QString path = QString::fromUtf8(requestLine.value(1));
    const QByteArray body = buffer.mid(headerEnd + 4, length);

    // The real request is carried out first, so its effects on the state remain even when the
    // misbehaviour layer then replaces the reply.
    Reply reply = handle(method, path, body);
    if (const auto changed = AgentMisbehaviour::apply(settings(), method, path, reply))
        reply = *changed;
    socket->write(reply.bytes);
    // disconnectFromHost sends what is still waiting to be written before it closes, so the answer
    // is not cut off.
    if (reply.close)
        socket->disconnectFromHost();
}

AgentServer::Reply AgentServer::handle(const QByteArray &method, const QString &path,
                                       const QByteArray &body) {
    // The control paths come before the recording and the misbehaviours: a test can watch and
    // steer the agent without showing up in "requests" or being refused.
    if (path == QStringLiteral("/simulator/state") && method == "GET") {
        QJsonObject current = state();
        // The countdown is not stored in the state; it is worked out for this reply alone.
        current.insert(QStringLiteral("enabled"), secondsLeft());
        return Reply{statusLine(200) + "\r\nConnection: close\r\n\r\n" + compact(current)};
    }
    if (path == QStringLiteral("/simulator/settings") && method == "PUT") {
        const QJsonObject changes = QJsonDocument::fromJson(body).object();
        QJsonObject current = settings();
        // Merges at the top level only: a nested value is replaced whole, and settings that are
        // not named stay. A body that is not a JSON object changes nothing and is still answered
        // with 200.
        for (auto it = changes.begin(); it != changes.end(); ++it)
            current.insert(it.key(), it.value());
        camera.settings.insert(agentKey, current);
        // Naming "enabled" is enough, even with the same value: the countdown starts over and runs
        // again on a camera whose registration had stopped it.
        if (changes.contains(QStringLiteral("enabled"))) {
            _countdown.restart();
            _listening = true;
        }
        // After the start these two are answered from the state, so a change in the settings alone
        // would not show in /ServerInfo.
        for (const char *key : {"clientStatus", "adminRightsHeld"}) {
            const QString name = QString::fromLatin1(key);
            if (changes.contains(name))
                setStateValue(name, changes.value(name));
        }
        // Closing the listeners stops new connections only; the one that carried this request
        // still gets its answer.
        if (current.value(QStringLiteral("misbehaviour")).toString() == QStringLiteral("refuse")) {
            _server.close();
            _wifiServer.close();
        }
        return Reply{statusLine(200) + "\r\nConnection: close\r\n\r\n"};
    }
    if (path == QStringLiteral("/simulator/forget") && method == "POST") {
        forget();
        return Reply{statusLine(200) + "\r\nConnection: close\r\n\r\n"};
    }

    // Recorded before any check, so requests that are refused or answered with a misbehaviour are
    // listed too. Base64 keeps bodies that are not valid text intact.
    QJsonObject record;
    record.insert(QStringLiteral("method"), QString::fromLatin1(method));
    record.insert(QStringLiteral("path"), path);
    record.insert(QStringLiteral("bodyBase64"), QString::fromLatin1(body.toBase64()));
    QJsonArray requests = state().value(QStringLiteral("requests")).toArray();
    requests.append(record);
    while (requests.size() > keptRequests)
        requests.removeFirst();
    setStateValue(QStringLiteral("requests"), requests);

    const QString misbehaviour = settings().value(QStringLiteral("misbehaviour")).toString();
    if (misbehaviour == QStringLiteral("notFound"))
        return answer(404, "{\"error\":\"not found\"}");
    // The body is judged before the path is matched: a GET with a body is refused with 400 even on
    // an unknown path, while the "notFound" setting above wins over both.
    if (const std::optional<QString> why = bodyMismatch(method, path, body)) {
        const QString reason =
            QString::fromLatin1(method + ' ') + path + QStringLiteral(" refused: ") + *why;
        qCInfo(lc).noquote() << camera.address.toString() << reason;
        setStateValue(QStringLiteral("bodyRefusals"),
                      state().value(QStringLiteral("bodyRefusals")).toInt() + 1);
        setStateValue(QStringLiteral("lastBodyRefusal"), reason);
        return answer(400, "{\"result\":\"bad request\"}");
    }

    if (method == "GET" && path == QStringLiteral("/ServerInfo")) {
        // The bytes 0xff and 0xfe never occur in UTF-8. This misbehaviour concerns /ServerInfo
        // alone; other requests are answered normally.
        if (misbehaviour == QStringLiteral("nonUtf8"))
            return answer(200, QByteArray("{\"APIVersion\":\xff\xfe}"));
        const QJsonObject s = settings();
        const QJsonObject current = state();
        QJsonObject info;
        info.insert(QStringLiteral("APIVersion"), s.value(QStringLiteral("apiVersion")).toInt(1));
        info.insert(QStringLiteral("Enabled"), secondsLeft());
        info.insert(QStringLiteral("ClientStatus"),
                    current.value(QStringLiteral("clientStatus")).toInt(0));
        info.insert(QStringLiteral("AdminRightsHeld"),
                    current.value(QStringLiteral("adminRightsHeld")).toBool(false));
        return answer(200, compact(info));
    }
    if (method == "GET" && path == QStringLiteral("/Config")) {
        const QString file = state().value(QStringLiteral("registrationFile")).toString();
        return answer(200, file.toUtf8());
    }
    if (method == "POST" && path == QStringLiteral("/Enabled")) {
        const QJsonValue wanted =
            QJsonDocument::fromJson(body).object().value(QStringLiteral("Enabled"));
        // With "lenientBodies" the form check is skipped, so the type has to be tested here as
        // well.
        if (!wanted.isBool())
            return answer(400, "{\"result\":\"bad request\"}");
        // An unregistered camera stays at 0 and still answers "ok"; a registered one goes to 3 for
        // true and 1 for false.
        if (state().value(QStringLiteral("clientStatus")).toInt(0) != 0)
            setStateValue(QStringLiteral("clientStatus"), wanted.toBool() ? 3 : 1);
        return answer(200, "{\"result\":\"ok\"}");
    }
    if (method == "POST" && path == QStringLiteral("/LogIn")) {
        ensureKeyTable();
        const QString plain = AESEncryption::decryptNow(QString::fromUtf8(body));
        const QJsonObject logIn = QJsonDocument::fromJson(plain.toUtf8()).object();
        if (logIn.value(QStringLiteral("User")).toString() != QStringLiteral("admin") ||
            !logIn.value(QStringLiteral("Password")).isString())
            return answer(400, "{\"result\":\"bad log-in data\"}");
        // Without this setting any password is taken and recorded. With it, a wrong one leaves the
        // recorded password and the admin rights as they were.
        if (settings().value(QStringLiteral("checkAdminPassword")).toBool(false) &&
            !adminPasswordAccepted(logIn.value(QStringLiteral("Password")).toString()))
            return answer(401, "{\"result\":\"wrong password\"}");
        // From here on registrationFileFor prefers this password to the configured one.
        setStateValue(QStringLiteral("adminPassword"), logIn.value(QStringLiteral("Password")));
        setStateValue(QStringLiteral("adminRightsHeld"), true);
        return answer(200, "{\"result\":\"ok\"}");
    }
    if (method == "POST" && path == QStringLiteral("/QR_coad")) {
        ensureKeyTable();
        const QString text = QString::fromUtf8(body);
        // Two kinds of content share this path. A body that decrypts to an object with a "device"
        // object is a registration file; anything else is treated as connection information.
        const QString plain = AESEncryption::decryptNow(text);
        const QJsonObject file = QJsonDocument::fromJson(plain.toUtf8()).object();
        if (file.value(QStringLiteral("device")).isObject()) {
            // A whole registration file: the camera is restored from it.
            setStateValue(QStringLiteral("registrationFile"), text);
            const QJsonObject device = file.value(QStringLiteral("device")).toObject();
            setStateValue(QStringLiteral("adminPassword"),
                          device.value(QStringLiteral("admin_pass")));
            const QJsonObject cloud = file.value(QStringLiteral("cloud")).toObject();
            if (settings().value(QStringLiteral("restore")).toString() == QStringLiteral("never")) {
                // Takes the file and never comes back into service.
                setStateValue(QStringLiteral("registration"), QStringLiteral("never"));
            } else if (cloud.contains(QStringLiteral("camera_id"))) {
                setStateValue(QStringLiteral("registration"), QStringLiteral("pending"));
                // The answer goes out before the cloud has been asked. The client has to follow
                // ClientStatus, which changes only when reconnect succeeds.
                reconnect(text, cloud);
            } else {
                setStateValue(QStringLiteral("clientStatus"), 3);
            }
            return answer(200, "{\"result\":\"ok\"}");
        }
        setStateValue(QStringLiteral("connectionInfo"), text);
        // Connection information is read from the body as sent, not from the decrypted text. Only
        // an endpoint and a token that are both strings lead to the cloud.
        const QJsonObject info = QJsonDocument::fromJson(body).object();
        if (info.value(QStringLiteral("endpoint")).isString() &&
            info.value(QStringLiteral("token")).isString()) {
            setStateValue(QStringLiteral("registration"), QStringLiteral("pending"));
            redeem(text);
            return answer(200, "{\"result\":\"ok\"}");
        }
        // No cloud to reach: the camera counts itself registered at once.
        QJsonObject cloud;
        cloud.insert(QStringLiteral("connection"), text);
        setStateValue(QStringLiteral("registrationFile"), registrationFileFor(cloud));
        setStateValue(QStringLiteral("clientStatus"), 3);
        return answer(200, "{\"result\":\"ok\"}");
    }
    return answer(404, "{\"error\":\"not found\"}");
}

std::optional<QString> AgentServer::bodyMismatch(const QByteArray &method, const QString &path,
                                                 const QByteArray &body) {
    if (settings().value(QStringLiteral("lenientBodies")).toBool())
        return std::nullopt;
    // Unknown POST paths and other methods pass this check and get their 404 from handle.
    if (method == "GET")
        return body.isEmpty() ? std::nullopt
                              : std::optional(QStringLiteral("a body where the agent takes none"));
    if (method != "POST")
        return std::nullopt;
    if (path == QStringLiteral("/Enabled"))
        return BodyForm::mismatch(body, enabledForm);
    if (path == QStringLiteral("/LogIn")) {
        ensureKeyTable();
        const QString plain = AESEncryption::decryptNow(QString::fromUtf8(body));
        // An empty result is taken as a failed decryption, which gives a clearer reason than a
        // mismatch of the form would.
        if (plain.isEmpty())
            return QStringLiteral("the body is not a container of the key table");
        return BodyForm::mismatch(plain.toUtf8(), logInForm);
    }
    if (path == QStringLiteral("/QR_coad")) {
        ensureKeyTable();
        const QString plain = AESEncryption::decryptNow(QString::fromUtf8(body));
        const BodyForm::Json file = BodyForm::parsed(plain.toUtf8());
        // Anything but a registration file is connection information, which the cloud lays out.
        if (!file.is_object() || !file.contains("device"))
            return std::nullopt;
        return registrationFileMismatch(file);
    }
    return std::nullopt;
}

// A camera that starts registered holds a registration file from the start.
void AgentServer::prepareRegistrationFile() {
    ensureKeyTable();
    // Making the container can throw; the camera then starts all the same and answers /Config with
    // an empty body.
    try {
        QJsonObject cloud;
        cloud.insert(QStringLiteral("connection"), QStringLiteral("simulated"));
        const QString file = registrationFileFor(cloud);
        setStateValue(QStringLiteral("registrationFile"), file);
    } catch (const std::exception &e) {
        std::fprintf(stderr, "nimbora-camera-simulator: no registration file for %s: %s\n",
                     qPrintable(camera.address.toString()), e.what());
    }
}

// Builds and encrypts the file but does not store it; callers put it into the state. The admin
// password is the one recorded by a log-in or restore, else the local API's configured one, else
// "admin".
QString AgentServer::registrationFileFor(const QJsonObject &cloud) {
    const QJsonObject current = state();
    QString adminPassword = current.value(QStringLiteral("adminPassword")).toString();
    if (adminPassword.isEmpty())
        adminPassword = camera.settings.value(lapiKey)
                            .toObject()
                            .value(QStringLiteral("adminPassword"))
                            .toString(QStringLiteral("admin"));
    QString userPassword = current.value(QStringLiteral("cloudUserPassword")).toString();
    // Before the cloud user has a drawn password, a fixed one is derived from the serial number:
    // "123" gives "cloud-123".
    if (userPassword.isEmpty())
        userPassword = QStringLiteral("cloud-") + camera.serial;
    QJsonObject device;
    device.insert(QStringLiteral("admin_pass"), adminPassword);
    device.insert(QStringLiteral("serial_num"), camera.serial);
    device.insert(QStringLiteral("user"), cloudUserName);
    device.insert(QStringLiteral("pass"), userPassword);
    QJsonObject file;
    file.insert(QStringLiteral("device"), device);
    file.insert(QStringLiteral("cloud"), cloud);
    return AESEncryption::encryptNow(QString::fromUtf8(compact(file)));
}

bool AgentServer::adminPasswordAccepted(const QString &password) const {
    const QJsonArray users =
        camera.state.value(lapiKey).toObject().value(QStringLiteral("users")).toArray();
    // The local API's current user list decides when it has an "admin", so a password changed
    // there counts at once. The configured password matters only when the list has no such user.
    for (const QJsonValue &user : users) {
        if (user[QStringLiteral("UserName")].toString() == QStringLiteral("admin"))
            return user[QStringLiteral("Password")].toString() == password;
    }
    return camera.settings.value(lapiKey)
               .toObject()
               .value(QStringLiteral("adminPassword"))
               .toString(QStringLiteral("admin")) == password;
}

void AgentServer::setLocalUser(const QString &name, const QString &password) {
    QJsonObject lapi = camera.state.value(lapiKey).toObject();
    if (!lapi.contains(QStringLiteral("users")))
        return; // the camera runs without its local API
    QJsonArray users = lapi.value(QStringLiteral("users")).toArray();
    // One above the highest number in use: with 0, 1 and 4 taken the new user gets 5, and an empty
    // list gives 0.
    int nextId = 0;
    for (qsizetype i = 0; i < users.size(); ++i) {
        QJsonObject user = users[i].toObject();
        nextId = std::max(nextId, user.value(QStringLiteral("UerID")).toInt() + 1);
        if (user.value(QStringLiteral("UserName")).toString() == name) {
            user.insert(QStringLiteral("Password"), password);
            // The JSON values are copies, so the change has to be carried back through the list
            // and the section into the camera's state. The user's number and rights stay.
            users[i] = user;
            lapi.insert(QStringLiteral("users"), users);
            camera.state.insert(lapiKey, lapi);
            return;
        }
    }
    // The key is spelled "UerID" here as in the numbering above; if the two differed, new users
    // would not be counted.
    users.append(QJsonObject{{QStringLiteral("UerID"), nextId},
                             {QStringLiteral("UserName"), name},
                             {QStringLiteral("Level"), 1},
                             {QStringLiteral("Password"), password},
                             {QStringLiteral("BasePermission"), 4071}});
    lapi.insert(QStringLiteral("users"), users);
    camera.state.insert(lapiKey, lapi);
}

void AgentServer::removeLocalUser(const QString &name) {
    QJsonObject lapi = camera.state.value(lapiKey).toObject();
    QJsonArray users = lapi.value(QStringLiteral("users")).toArray();
    // Runs from the end, so that a removal does not shift the entries still to be visited.
    for (qsizetype i = users.size() - 1; i >= 0; --i) {
        if (users[i][QStringLiteral("UserName")].toString() == name)
            users.removeAt(i);
    }
    // setLocalUser takes the presence of "users" as the sign that the local API runs, so an empty
    // list must not be created here.
    if (lapi.contains(QStringLiteral("users"))) {
        lapi.insert(QStringLiteral("users"), users);
        camera.state.insert(lapiKey, lapi);
    }
}

// The last step of redeem and reconnect, taken once the cloud has accepted. The stopped countdown
// resumes through forget or a new "enabled" setting.
void AgentServer::becomeRegistered(const QString &cameraId) {
    setStateValue(QStringLiteral("clientStatus"), 3);
    setStateValue(QStringLiteral("cloudCameraId"), cameraId);
    setStateValue(QStringLiteral("registration"), QStringLiteral("registered"));
    _listening = false;
}

// The text is taken by value because the coroutine outlives the request that started it.
QCoro::Task<> AgentServer::redeem(QString connectionInfo) {
    QPointer<AgentServer> self(this);
    const auto delay =
        std::chrono::milliseconds(settings().value(QStringLiteral("redeemDelayMs")).toInt(1000));
    co_await Clock::sleep(delay);
    if (!self)
        co_return;
    // Looked at after the delay, so a setting changed while the camera was waiting still counts.
    if (settings().value(QStringLiteral("redeem")).toString() == QStringLiteral("never")) {
        setStateValue(QStringLiteral("registration"), QStringLiteral("never"));
        co_return;
    }
    const qint64 apiVersion = settings().value(QStringLiteral("apiVersion")).toInt(1);
    // Checked after the delay too: a /LogIn that follows the connection information within
    // redeemDelayMs is early enough. An API version of 0 needs no rights.
    if (apiVersion >= 1 && !state().value(QStringLiteral("adminRightsHeld")).toBool(false)) {
        setStateValue(QStringLiteral("registration"), QStringLiteral("no admin rights"));
        co_return;
    }
    const QJsonObject info = QJsonDocument::fromJson(connectionInfo.toUtf8()).object();
    const QUrl endpoint(info.value(QStringLiteral("endpoint")).toString());
    QJsonObject request;
    request.insert(QStringLiteral("token"), info.value(QStringLiteral("token")));
    request.insert(QStringLiteral("serial_number"), camera.serial);
    request.insert(QStringLiteral("model_name"), camera.model);
    const AgentCloudClient::Answer answer = co_await AgentCloudClient::post(endpoint, request);
    if (!self)
        co_return;
    const QJsonObject record = answer.body.value(QStringLiteral("camera")).toObject();
    const QString cameraId = record.value(QStringLiteral("id")).toString();
    // Success needs both status 201 and a camera id. A connection failure has status 0 and is
    // recorded as "failed: 0" and the error; ClientStatus stays as it was.
    if (answer.status != 201 || cameraId.isEmpty()) {
        setStateValue(QStringLiteral("registration"),
                      QStringLiteral("failed: %1 %2").arg(answer.status).arg(answer.error));
        co_return;
    }
    // The camera gets a local user for the cloud, named in its registration file.
    QByteArray secret(12, Qt::Uninitialized);
    // 12 random bytes make exactly 16 Base64 characters, without padding; the URL alphabet also
    // avoids "+" and "/".
    QRandomGenerator::system()->generate(secret.begin(), secret.end());
    const QString userPassword =
        QString::fromLatin1(secret.toBase64(QByteArray::Base64UrlEncoding));
    // Must be stored before registrationFileFor runs, which reads it from the state. Otherwise the
    // file would name a password that the local user does not have.
    setStateValue(QStringLiteral("cloudUserPassword"), userPassword);
    setLocalUser(cloudUserName, userPassword);
    QJsonObject cloud;
    // Keeps the parent of the redeeming address: a path "/api/redeem/" becomes "/api/", from which
    // reconnect forms "/api/reconnect/". The final slash matters, since "/api/redeem" would become
    // "/".
    cloud.insert(QStringLiteral("endpoint"),
                 endpoint.resolved(QUrl(QStringLiteral("../"))).toString());
    cloud.insert(QStringLiteral("camera_id"), cameraId);
    cloud.insert(QStringLiteral("device_key"), answer.body.value(QStringLiteral("device_key")));
    // The cloud has already registered the camera, so a file that cannot be made is reported and
    // the registration is completed regardless.
    try {
        setStateValue(QStringLiteral("registrationFile"), registrationFileFor(cloud));
    } catch (const std::exception &e) {
        std::fprintf(stderr, "nimbora-camera-simulator: no registration file for %s: %s\n",
                     qPrintable(camera.address.toString()), e.what());
    }
    becomeRegistered(cameraId);
}

QCoro::Task<> AgentServer::reconnect(QString fileText, QJsonObject cloud) {
    QPointer<AgentServer> self(this);
    const auto delay =
        std::chrono::milliseconds(settings().value(QStringLiteral("redeemDelayMs")).toInt(1000));
    co_await Clock::sleep(delay);
    if (!self)
        co_return;
    const QUrl base(cloud.value(QStringLiteral("endpoint")).toString());
    QJsonObject request;
    request.insert(QStringLiteral("camera_id"), cloud.value(QStringLiteral("camera_id")));
    request.insert(QStringLiteral("device_key"), cloud.value(QStringLiteral("device_key")));
    request.insert(QStringLiteral("serial_number"), camera.serial);
    const AgentCloudClient::Answer answer =
        co_await AgentCloudClient::post(base.resolved(QUrl(QStringLiteral("reconnect/"))), request);
    if (!self)
        co_return;
    // Reconnecting expects 200, where redeeming expects 201, since the cloud's record already
    // exists.
    if (answer.status != 200) {
        setStateValue(QStringLiteral("registration"),
                      QStringLiteral("failed: %1 %2").arg(answer.status).arg(answer.error));
        co_return;
    }
    // The file's user is what the restore brought in line on the camera.
    const QJsonObject file =
        QJsonDocument::fromJson(AESEncryption::decryptNow(fileText).toUtf8()).object();
    const QJsonObject device = file.value(QStringLiteral("device")).toObject();
    // Kept so that a registration file made later carries the same password as the restored one.
    setStateValue(QStringLiteral("cloudUserPassword"), device.value(QStringLiteral("pass")));
    becomeRegistered(cloud.value(QStringLiteral("camera_id")).toString());
}

void AgentServer::forget() {
    // The user to remove is known only from the registration file, so it is read before the file
    // is dropped from the state. Without a file the name is empty and no user is removed.
    const QJsonObject file =
        QJsonDocument::fromJson(
            AESEncryption::decryptNow(state().value(QStringLiteral("registrationFile")).toString())
                .toUtf8())
            .object();
    const QString user =
        file.value(QStringLiteral("device")).toObject().value(QStringLiteral("user")).toString();
    // A restored file may name "admin" as its user; that account must outlive the registration.
    if (!user.isEmpty() && user != QStringLiteral("admin"))
        removeLocalUser(user);
    // All changes go into one copy, stored once. The recorded requests and the refusal counts are
    // kept.
    QJsonObject current = state();
    for (const char *key : {"registrationFile", "connectionInfo", "cloudCameraId",
                            "cloudUserPassword", "adminPassword"})
        current.remove(QString::fromLatin1(key));
    current.insert(QStringLiteral("clientStatus"), 0);
    current.insert(QStringLiteral("adminRightsHeld"), false);
    current.insert(QStringLiteral("registration"), QStringLiteral("forgotten"));
    setState(current);
    _listening = true;
    _countdown.restart();
}
