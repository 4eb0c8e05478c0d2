#include "agent_server.h"

#include "agent_misbehaviour.h"

#include "registration_file/aes_encryption.h"
#include "core/clock.h"
#include "core/settings.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QPointer>
#include <QTcpSocket>

#include <QCoroAbstractSocket>

#include <cstdio>

namespace {
using namespace std::chrono_literals;

const QString agentKey = QStringLiteral("agent");
constexpr qsizetype maxRequestSize = 4 * 1024 * 1024;
constexpr qsizetype keptRequests = 20;

CameraPartRegistration registration("agent", [](SimulatedCamera &camera) {
    return std::unique_ptr<CameraPart>(new AgentServer(camera));
});

// The key table is decoded once per process, before the first container is made or read.
void ensureKeyTable() {
    static bool tried = false;
    if (tried)
        return;
    tried = true;
    try {
        if (!AESEncryption::isLoaded())
            AESEncryption::load(Settings::instance().keyTable);
    } catch (const std::exception &e) {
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
        return "HTTP/1.1 " + QByteArray::number(status) + " Error";
    }
}

QByteArray compact(const QJsonObject &object) {
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}
} // namespace

AgentServer::AgentServer(SimulatedCamera &camera)
    : CameraPart(camera) {
    connect(&_server, &QTcpServer::newConnection, this, &AgentServer::onConnection);
}

QJsonObject AgentServer::settings() const {
    return camera.settings.value(agentKey).toObject();
}

QJsonObject AgentServer::state() const {
    return camera.state.value(agentKey).toObject();
}

void AgentServer::setState(const QJsonObject &state) {
    camera.state.insert(agentKey, state);
}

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
    setState(initial);
    _countdown.start();
    ensureKeyTable();
    if (initial.value(QStringLiteral("clientStatus")).toInt() != 0)
        prepareRegistrationFile();

    if (s.value(QStringLiteral("misbehaviour")).toString() == QStringLiteral("refuse"))
        return true;
    const auto port = quint16(s.value(QStringLiteral("port")).toInt(defaultPort));
    if (!_server.listen(camera.address, port)) {
        std::fprintf(stderr, "nimbora-camera-simulator: agent on %s:%u: %s\n",
                     qPrintable(camera.address.toString()), unsigned(port),
                     qPrintable(_server.errorString()));
        return false;
    }
    return true;
}

bool AgentServer::rebind() {
    if (!_server.isListening())
        return true;
    _server.close();
    const auto port = quint16(settings().value(QStringLiteral("port")).toInt(defaultPort));
    if (!_server.listen(camera.address, port)) {
        std::fprintf(stderr, "nimbora-camera-simulator: agent on %s:%u: %s\n",
                     qPrintable(camera.address.toString()), unsigned(port),
                     qPrintable(_server.errorString()));
        return false;
    }
    return true;
}

qint64 AgentServer::secondsLeft() const {
    const qint64 start = settings().value(QStringLiteral("enabled")).toInteger(300);
    const double elapsedSeconds = double(_countdown.elapsed()) / 1000.0 / Clock::timeScale();
    return std::max<qint64>(0, start - qint64(elapsedSeconds));
}

void AgentServer::onConnection() {
    while (QTcpSocket *socket = _server.nextPendingConnection())
        serve(socket);
}

AgentServer::Reply AgentServer::answer(int status, const QByteArray &body) const {
    const QString misbehaviour = settings().value(QStringLiteral("misbehaviour")).toString();
    QByteArray bytes = statusLine(status) + "\r\nContent-Type: application/json\r\n" +
                       "Content-Length: " + QByteArray::number(body.size()) +
                       "\r\nConnection: close\r\n\r\n" + body;
    if (misbehaviour == QStringLiteral("noBlankLine"))
        bytes = statusLine(status) + "\r\nConnection: close\r\n" + body;
    return Reply{bytes, misbehaviour != QStringLiteral("neverClose")};
}

QCoro::Task<> AgentServer::serve(QTcpSocket *rawSocket) {
    QPointer<QTcpSocket> socket(rawSocket);
    QPointer<AgentServer> self(this);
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
        if (headerEnd < 0) {
            headerEnd = buffer.indexOf("\r\n\r\n");
            if (headerEnd >= 0) {
                for (const QByteArray &line : buffer.left(headerEnd).split('\n')) {
                    const QByteArray trimmed = line.trimmed();
                    if (trimmed.toLower().startsWith("content-length:"))
                        length = trimmed.mid(15).trimmed().toLongLong();
                }
            }
        }
        if (headerEnd >= 0 && buffer.size() - headerEnd - 4 >= length)
            break;
        if (buffer.size() > maxRequestSize || socket->state() != QAbstractSocket::ConnectedState ||
            elapsed.elapsed() > 30000) {
            socket->abort();
            co_return;
        }
        co_await qCoro(socket.data()).waitForReadyRead(1000);
    }

    const QList<QByteArray> requestLine = buffer.left(buffer.indexOf("\r\n")).split(' ');
    const QByteArray method = requestLine.value(0);
    const QString path = QString::fromUtf8(requestLine.value(1));
    const QByteArray body = buffer.mid(headerEnd + 4, length);

    Reply reply = handle(method, path, body);
    if (const auto changed = AgentMisbehaviour::apply(settings(), method, path, reply))
        reply = *changed;
    socket->write(reply.bytes);
    if (reply.close)
        socket->disconnectFromHost();
}

AgentServer::Reply AgentServer::handle(const QByteArray &method, const QString &path,
                                       const QByteArray &body) {
    if (path == QStringLiteral("/simulator/state") && method == "GET") {
        QJsonObject current = state();
        current.insert(QStringLiteral("enabled"), secondsLeft());
        return Reply{statusLine(200) + "\r\nConnection: close\r\n\r\n" + compact(current)};
    }
    if (path == QStringLiteral("/simulator/settings") && method == "PUT") {
        const QJsonObject changes = QJsonDocument::fromJson(body).object();
        QJsonObject current = settings();
        for (auto it = changes.begin(); it != changes.end(); ++it)
            current.insert(it.key(), it.value());
        camera.settings.insert(agentKey, current);
        if (changes.contains(QStringLiteral("enabled")))
            _countdown.restart();
        for (const char *key : {"clientStatus", "adminRightsHeld"}) {
            const QString name = QString::fromLatin1(key);
            if (changes.contains(name))
                setStateValue(name, changes.value(name));
        }
        if (current.value(QStringLiteral("misbehaviour")).toString() == QStringLiteral("refuse"))
            _server.close();
        return Reply{statusLine(200) + "\r\nConnection: close\r\n\r\n"};
    }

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

    if (method == "GET" && path == QStringLiteral("/ServerInfo")) {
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
        if (!wanted.isBool())
            return answer(400, "{\"result\":\"bad request\"}");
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
        setStateValue(QStringLiteral("adminPassword"), logIn.value(QStringLiteral("Password")));
        setStateValue(QStringLiteral("adminRightsHeld"), true);
        return answer(200, "{\"result\":\"ok\"}");
    }
    if (method == "POST" && path == QStringLiteral("/QR_coad")) {
        ensureKeyTable();
        const QString text = QString::fromUtf8(body);
        const QString plain = AESEncryption::decryptNow(text);
        const QJsonObject file = QJsonDocument::fromJson(plain.toUtf8()).object();
        if (file.value(QStringLiteral("device")).isObject()) {
            // A whole registration file: the camera is restored from it.
            setStateValue(QStringLiteral("registrationFile"), text);
            const QJsonObject device = file.value(QStringLiteral("device")).toObject();
            setStateValue(QStringLiteral("adminPassword"),
                          device.value(QStringLiteral("admin_pass")));
        } else {
            setStateValue(QStringLiteral("connectionInfo"), text);
            const QString made = registrationFileFor(text);
            setStateValue(QStringLiteral("registrationFile"), made);
        }
        setStateValue(QStringLiteral("clientStatus"), 3);
        return answer(200, "{\"result\":\"ok\"}");
    }
    return answer(404, "{\"error\":\"not found\"}");
}

// A camera that starts registered holds a registration file from the start.
void AgentServer::prepareRegistrationFile() {
    ensureKeyTable();
    try {
        const QString file = registrationFileFor(QStringLiteral("simulated"));
        setStateValue(QStringLiteral("registrationFile"), file);
    } catch (const std::exception &e) {
        std::fprintf(stderr, "nimbora-camera-simulator: no registration file for %s: %s\n",
                     qPrintable(camera.address.toString()), e.what());
    }
}

QString AgentServer::registrationFileFor(const QString &connectionInfo) {
    const QJsonObject current = state();
    QString adminPassword = current.value(QStringLiteral("adminPassword")).toString();
    if (adminPassword.isEmpty())
        adminPassword = camera.settings.value(QStringLiteral("lapi"))
                            .toObject()
                            .value(QStringLiteral("adminPassword"))
                            .toString(QStringLiteral("admin"));
    QJsonObject device;
    device.insert(QStringLiteral("admin_pass"), adminPassword);
    device.insert(QStringLiteral("serial_num"), camera.serial);
    device.insert(QStringLiteral("user"), QStringLiteral("cloud"));
    device.insert(QStringLiteral("pass"), QStringLiteral("cloud-") + camera.serial);
    QJsonObject cloud;
    cloud.insert(QStringLiteral("connection"), connectionInfo);
    QJsonObject file;
    file.insert(QStringLiteral("device"), device);
    file.insert(QStringLiteral("cloud"), cloud);
    return AESEncryption::encryptNow(QString::fromUtf8(compact(file)));
}
