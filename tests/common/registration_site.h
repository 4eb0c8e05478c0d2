#pragma once

// A site where registration really happens: the cloud simulator and simulated cameras whose
// agents redeem connection information at it, both on loopback. Tests read and steer either side
// (the cloud's data and requests, each camera's agent and local API state).

#include "cloud/redid_ave_api_caller.h"
#include "cloud/token_store.h"
#include "cloud_simulator_process.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QProcess>
#include <QTcpSocket>
#include <QTemporaryFile>
#include <QTest>

#include <memory>

#include <csignal>
#include <sys/prctl.h>

class RegistrationSite {
public:
    struct Camera {
        QString address;
        QString serial;
        QJsonObject agent; // "agent" settings
        QJsonObject lapi;  // "lapi" settings
        QString model = QStringLiteral("NC-2100");
        QString name = QStringLiteral("Entrance");
        QJsonObject settings = {}; // the camera's further settings (discovery: discoveryDelayMs, …)
    };

    // prefix runs the camera simulator through another program (ip netns exec ...); parts are the
    // simulator's parts (add ws-discovery for a site that answers probes); the simulators get the
    // further arguments given (for a site namespace: the cloud's --listen address, the cameras'
    // --listen-broadcast).
    explicit RegistrationSite(const QList<Camera> &cameras, const QStringList &prefix = {},
                              const QString &parts = QStringLiteral("lapi,agent"),
                              const QStringList &cameraArguments = {},
                              const QStringList &cloudArguments = {})
        : cloud(cloudArguments)
        , _cameras(cameras) {
        QJsonArray list;
        for (const Camera &camera : cameras) {
            QJsonObject agent = camera.agent;
            if (!agent.contains(QStringLiteral("redeemDelayMs")))
                agent.insert(QStringLiteral("redeemDelayMs"), 0);
            QJsonObject settings = camera.settings;
            settings.insert(QStringLiteral("agent"), agent);
            settings.insert(QStringLiteral("lapi"), camera.lapi);
            list.append(QJsonObject{{QStringLiteral("address"), camera.address},
                                    {QStringLiteral("name"), camera.name},
                                    {QStringLiteral("model"), camera.model},
                                    {QStringLiteral("serial"), camera.serial},
                                    {QStringLiteral("settings"), settings}});
        }
        _config.open();
        _config.write(QJsonDocument(QJsonObject{{QStringLiteral("cameras"), list}}).toJson());
        _config.flush();
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("NIMBORA_CA_CERTIFICATES"), cloud.caFile());
        _process.setProcessEnvironment(environment);
        QStringList arguments = prefix;
        arguments << QStringLiteral(NIMBORA_CAMERA_SIMULATOR) << QStringLiteral("--config")
                  << _config.fileName() << QStringLiteral("--parts") << parts << cameraArguments;
        _process.setProgram(arguments.takeFirst());
        _process.setArguments(arguments);
        _process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        _process.setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGKILL); });
        _process.start();
        QElapsedTimer timer;
        timer.start();
        while (timer.elapsed() < 60000 && _process.state() != QProcess::NotRunning &&
               !_process.canReadLine())
            _process.waitForReadyRead(100);
        _started = _process.canReadLine() && _process.readLine().startsWith("ready");

        client = std::make_unique<RedidAveAPICaller>(std::make_shared<MemoryTokenStore>(),
                                                     cloud.connection());
        cloud.control("POST", QStringLiteral("tokens"), {{"access_token", "site-access"}});
        client->setTokens(QStringLiteral("site-access"),
                          QDateTime::currentMSecsSinceEpoch() + 3600000, QString());
        _initialData = cloud.control("GET", QStringLiteral("data"));
    }

    ~RegistrationSite() {
        // Runs before the members are destroyed, so the cameras stop while the cloud is still up.
        _process.kill();
        _process.waitForFinished(5000);
    }

    // Speaks for the camera simulator only; a cloud simulator that does not start ends the program
    // through qFatal.
    bool started() const { return _started; }

    // Back to the cloud's first data, no misbehaviour, no recorded request.
    void resetCloud() {
        cloud.setData(_initialData);
        cloud.control("POST", QStringLiteral("misbehave"), {{"mode", "none"}});
        cloud.control("POST", QStringLiteral("redemption"), nlohmann::ordered_json::object());
        cloud.clearRequests();
    }

    // The cloud's cameras of a project, as the service holds them.
    nlohmann::ordered_json cloudCameras(const std::string &project = "prj-0001") {
        const nlohmann::ordered_json data = cloud.control("GET", QStringLiteral("data"));
        // An unknown project and a project without cameras both give an empty array.
        for (const auto &entry : data.value("projects", nlohmann::ordered_json::array()))
            if (entry.value("id", "") == project)
                return entry.value("cameras", nlohmann::ordered_json::array());
        return nlohmann::ordered_json::array();
    }

    // The project's record of a serial number, or null.
    nlohmann::ordered_json cloudRecord(const QString &serial,
                                       const std::string &project = "prj-0001") {
        for (const auto &entry : cloudCameras(project))
            if (entry.value("serial_number", "") == serial.toStdString())
                return entry;
        return nullptr;
    }

    // From the project's next registration request on, every reading of its camera list (the
    // checks) is answered with that status.
    void answerChecksWith(int status, const std::string &project = "prj-0001") {
        const std::string base = "/api/v1/projects/" + project;
        cloud.control("POST", QStringLiteral("override"),
                      {{"path", base + "/cameras/"},
                       {"prefix", true},
                       {"method", "GET"},
                       {"status", status},
                       {"body", R"({"detail":"refused"})"},
                       {"after", base + "/cameraregistrationrequests_v2/"}});
    }

    // The recorded requests whose method and path (query aside) match.
    int requestCount(const std::string &method, const std::string &path) {
        int count = 0;
        for (const auto &request : cloud.requests()) {
            const std::string target = request.value("target", "");
            // For "/a/b?x=1" the query starts at 4 and "/a/b" is compared; without a query find()
            // gives npos and substr() keeps the whole target.
            if (request.value("method", "") == method && target.substr(0, target.find('?')) == path)
                ++count;
        }
        return count;
    }

    // The agent's control paths (plain requests over the agent's own port).
    QJsonObject agentState(const QString &address) {
        return QJsonDocument::fromJson(agentRequest(address, "GET", "/simulator/state", {}))
            .object();
    }
    void configureAgent(const QString &address, const QJsonObject &changes) {
        agentRequest(address, "PUT", "/simulator/settings", QJsonDocument(changes).toJson());
    }
    void forget(const QString &address) { agentRequest(address, "POST", "/simulator/forget", {}); }

    // Waits until the agent has finished with what it was given (its registration is no longer
    // pending) and gives that registration state.
    QString settledRegistration(const QString &address) {
        QString registration;
        (void)QTest::qWaitFor(
            [&] {
                registration = agentState(address).value(QStringLiteral("registration")).toString();
                // An agent that gives no answer reads as an empty string, which also ends the
                // wait. A returned "pending" means the 20 seconds ran out.
                return registration != QLatin1String("pending");
            },
            20000);
        return registration;
    }

    // The camera's local API: its state (users, requests) and its settings.
    QJsonObject localState(const QString &address) {
        return QJsonDocument::fromJson(lapiRequest(address, "GET", "/simulator/state", {}))
            .object();
    }
    void configureLocal(const QString &address, const QJsonObject &changes) {
        lapiRequest(address, "PUT", "/simulator/settings", QJsonDocument(changes).toJson());
    }
    QJsonArray localUsers(const QString &address) {
        return localState(address).value(QStringLiteral("users")).toArray();
    }
    QJsonObject localUser(const QString &address, const QString &name) {
        for (const QJsonValue &user : localUsers(address))
            if (user[QStringLiteral("UserName")].toString() == name)
                return user.toObject();
        return {};
    }

    // Declared before client, which is built from its connection and is therefore destroyed first.
    CloudSimulatorProcess cloud;
    std::unique_ptr<RedidAveAPICaller> client;

private:
    static QByteArray lapiRequest(const QString &address, const QByteArray &method,
                                  const char *path, const QByteArray &body) {
        QNetworkAccessManager network;
        // No port in the address means port 80, while agentRequest() goes to 60013; that is how
        // the same control paths reach two different parts of one camera.
        QNetworkRequest request(QUrl(QStringLiteral("http://%1%2").arg(address, path)));
        QNetworkReply *reply = network.sendCustomRequest(request, method, body);
        (void)QTest::qWaitFor([reply] { return reply->isFinished(); }, 10000);
        const QByteArray answer = reply->readAll();
        delete reply;
        return answer;
    }

    static QByteArray agentRequest(const QString &address, const QByteArray &method,
                                   const QByteArray &path, const QByteArray &body) {
        QTcpSocket socket;
        socket.connectToHost(address, 60013);
        if (!socket.waitForConnected(5000))
            return {};
        // "Connection: close" asks the agent to hang up after its answer, and that hang-up is what
        // ends the read loop before its 10 seconds.
        socket.write(method + ' ' + path + " HTTP/1.1\r\nConnection: close\r\nContent-Length: " +
                     QByteArray::number(body.size()) + "\r\n\r\n" + body);
        QByteArray answer;
        QElapsedTimer timer;
        timer.start();
        while (socket.state() == QAbstractSocket::ConnectedState && timer.elapsed() < 10000) {
            socket.waitForReadyRead(100);
            answer += socket.readAll();
        }
        // Picks up bytes that arrived together with the disconnect, after the loop's last read.
        answer += socket.readAll();
        const qsizetype split = answer.indexOf("\r\n\r\n");
        // In "HTTP/1.1 200 OK\r\n\r\n{}" the blank line is found at 15, so the body starts at 19.
        // Without a blank line the result is empty, which agentState() turns into an empty object.
        return split < 0 ? QByteArray() : answer.mid(split + 4);
    }

    QList<Camera> _cameras;
    QTemporaryFile _config;
    QProcess _process;
    bool _started = false;
    nlohmann::ordered_json _initialData;
};
