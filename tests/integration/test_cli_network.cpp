// nimbora-cli network and wifi against a simulated camera on a loopback address: the one view,
// wired changes that move the camera, the scan and its refusal, joining with the right and the
// wrong key, the link watched, and the usage errors.

#include "lapi_simulated_camera.h"

#include <QDeadlineTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QProcess>
#include <QTest>

namespace {
const QString cameraAddress = QStringLiteral("127.0.24.10");
const QByteArray passwordLine = "admin\n";

struct Run {
    int status = -1;
    QString out;
    QString err;
};

Run cli(const QStringList &arguments, const QByteArray &input = passwordLine) {
    QProcess process;
    process.start(QStringLiteral(NIMBORA_CLI), arguments);
    process.write(input);
    process.closeWriteChannel();
    process.waitForFinished(30000);
    return Run{process.exitCode(), QString::fromUtf8(process.readAllStandardOutput()),
               QString::fromUtf8(process.readAllStandardError())};
}

QJsonObject wifiSettings(bool enabled) {
    return QJsonObject{
        {QStringLiteral("enabled"), enabled},
        {QStringLiteral("joinDelayMs"), 200},
        {QStringLiteral("networks"),
         QJsonArray{QJsonObject{{QStringLiteral("SSID"), QStringLiteral("Office")},
                                {QStringLiteral("AuthMode"), 2},
                                {QStringLiteral("EncryptType"), 2},
                                {QStringLiteral("SignalOnPCT"), 64},
                                {QStringLiteral("Key"), QStringLiteral("office-key")},
                                {QStringLiteral("Address"), QStringLiteral("10.9.0.23")},
                                {QStringLiteral("Netmask"), QStringLiteral("255.255.255.0")},
                                {QStringLiteral("Gateway"), QStringLiteral("10.9.0.1")}},
                    QJsonObject{{QStringLiteral("SSID"), QStringLiteral("Lobby")},
                                {QStringLiteral("AuthMode"), 0},
                                {QStringLiteral("EncryptType"), 0},
                                {QStringLiteral("SignalOnPCT"), 30}}}}};
}

std::unique_ptr<LapiSimulatedCamera> startCamera(bool wifiEnabled = false) {
    return std::make_unique<LapiSimulatedCamera>(
        cameraAddress, QJsonObject{{QStringLiteral("wifi"), wifiSettings(wifiEnabled)}});
}

QJsonObject lapiState(const QString &address) {
    QNetworkAccessManager network;
    QNetworkRequest request(QUrl(QStringLiteral("http://%1/simulator/state").arg(address)));
    request.setTransferTimeout(5000);
    QNetworkReply *reply = network.get(request);
    QEventLoop loop;
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    loop.exec();
    const QByteArray body = reply->error() == QNetworkReply::NoError ? reply->readAll() : "";
    delete reply;
    return QJsonDocument::fromJson(body).object();
}

QStringList withPassword(QStringList arguments) {
    return arguments << QStringLiteral("--password-stdin");
}
} // namespace

class TestCliNetwork : public QObject {
    Q_OBJECT

private slots:
    // Commands that read, and failures that leave the camera as it was.
    void readsAndRefusals_data() {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QByteArray>("input");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("out"); // all of standard output
        QTest::addColumn<QString>("err"); // part of standard error

        const QString ip = cameraAddress;
        QTest::newRow("network") << withPassword({"network", ip}) << passwordLine << 0
                                 << "Wired: fixed address\n  Address  127.0.24.10\n"
                                    "  Netmask  255.255.255.0\n  Gateway  127.0.24.1\n"
                                    "Wi-Fi: not connected\n"
                                 << "";
        QTest::newRow("network as JSON")
            << withPassword({"network", ip, "--json"}) << passwordLine << 0
            << R"({"wired":{"dhcp":false,"address":"127.0.24.10","netmask":"255.255.255.0",)"
               R"("gateway":"127.0.24.1"},"wifi":{"connected":false,"ssid":"","address":"",)"
               R"("netmask":"","gateway":"","signal":0}})"
               "\n"
            << "";
        QTest::newRow("wrong password")
            << withPassword({"network", ip}) << QByteArray("nope\n") << 1 << ""
            << "Password is not correct";
        QTest::newRow("scan refused while Wi-Fi is off")
            << withPassword({"wifi", "scan", ip}) << passwordLine << 1 << ""
            << "The camera refused the scan (code 1)";
        QTest::newRow("status") << withPassword({"wifi", "status", ip}) << passwordLine << 0
                                << "not connected\n"
                                << "";
        QTest::newRow("wired change refused")
            << withPassword({"network", "set", ip, "--address", "127.0.24.20", "--netmask",
                             "255.0.255.0", "--gateway", "127.0.24.1"})
            << passwordLine << 1 << ""
            << "The camera refused the wired settings.";
        QTest::newRow("an option of another action")
            << withPassword({"wifi", "join", ip, "--ssid", "Nowhere", "--switch-on"})
            << passwordLine << 1 << ""
            << "Unknown argument: --switch-on";
        QTest::newRow("set without an address")
            << withPassword({"network", "set", ip}) << passwordLine << 1 << ""
            << "Give --dhcp or --address, --netmask and --gateway.";
        QTest::newRow("DHCP and an address")
            << withPassword({"network", "set", ip, "--dhcp", "--address", "127.0.24.20"})
            << passwordLine << 1 << ""
            << "--dhcp goes without";
        QTest::newRow("half a fixed address")
            << withPassword({"network", "set", ip, "--address", "127.0.24.20"}) << passwordLine << 1
            << ""
            << "A fixed address needs --address, --netmask and --gateway.";
        QTest::newRow("join without SSID")
            << withPassword({"wifi", "join", ip}) << passwordLine << 1 << ""
            << "--ssid is missing.";
        QTest::newRow("join with a code out of range")
            << withPassword({"wifi", "join", ip, "--ssid", "Office", "--auth", "3"}) << passwordLine
            << 1 << ""
            << "--auth needs a code from 0 to 2.";
        QTest::newRow("not an address")
            << withPassword({"network", "camera"}) << passwordLine << 1 << ""
            << "\"camera\" is not an IPv4 address.";
        QTest::newRow("unknown action")
            << withPassword({"wifi", "forget", ip}) << passwordLine << 1 << ""
            << "Unknown action: forget";
    }
    void readsAndRefusals() {
        QFETCH(QStringList, arguments);
        QFETCH(QByteArray, input);
        QFETCH(int, status);
        QFETCH(QString, out);
        QFETCH(QString, err);
        const auto camera = startCamera();
        QVERIFY(camera->started());
        const Run run = cli(arguments, input);
        QCOMPARE(run.out, out);
        QVERIFY2(run.err.contains(err), qPrintable(run.err));
        QCOMPARE(run.status, status);
        // Nothing changed on the camera.
        const QJsonObject state = lapiState(cameraAddress);
        // (The camera makes its wired state when it is first asked for it.)
        QCOMPARE(state[QStringLiteral("wired")][QStringLiteral("Address")].toString(cameraAddress),
                 cameraAddress);
        QCOMPARE(state[QStringLiteral("wifi")][QStringLiteral("Enabled")].toInt(), 0);
    }

    // A fixed address moves the camera; DHCP moves it to its lease.
    void wiredChange_data() {
        QTest::addColumn<QStringList>("options");
        QTest::addColumn<QString>("movedTo");
        QTest::addColumn<QString>("out");
        QTest::newRow("fixed") << QStringList{"--address",     "127.0.24.20", "--netmask",
                                              "255.255.255.0", "--gateway",   "127.0.24.1"}
                               << "127.0.24.20"
                               << "The camera answers at 127.0.24.20 now.\n";
        QTest::newRow("DHCP") << QStringList{"--dhcp"} << "127.0.24.100"
                              << "The camera takes its address by DHCP now; find it with "
                                 "nimbora-cli discover.\n";
    }
    void wiredChange() {
        QFETCH(QStringList, options);
        QFETCH(QString, movedTo);
        QFETCH(QString, out);
        const auto camera = startCamera();
        QVERIFY(camera->started());
        const Run run = cli(withPassword(QStringList{"network", "set", cameraAddress} + options));
        QCOMPARE(run.err, QString());
        QCOMPARE(run.out, out);
        QCOMPARE(run.status, 0);
        QTRY_VERIFY_WITH_TIMEOUT(!lapiState(movedTo).isEmpty(), 10000);
        const Run shown = cli(withPassword({"network", movedTo, "--json"}));
        QCOMPARE(shown.status, 0);
        const QJsonObject wired = QJsonDocument::fromJson(shown.out.toUtf8())
                                      .object()[QStringLiteral("wired")]
                                      .toObject();
        QCOMPARE(wired[QStringLiteral("address")].toString(), movedTo);
        QCOMPARE(wired[QStringLiteral("dhcp")].toBool(),
                 options.first() == QLatin1String("--dhcp"));
    }

    // The scan switches Wi-Fi on when asked; joining takes the codes from it and the key from
    // standard input; the link is watched until it is up. A wrong key leaves it down.
    void scanJoinAndWatch_data() {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("lastJoin");
        QTest::newRow("right key") << "office-key"
                                   << "connected";
        QTest::newRow("wrong key") << "office-kez"
                                   << "wrong key";
    }
    void scanJoinAndWatch() {
        QFETCH(QString, key);
        QFETCH(QString, lastJoin);
        const auto camera = startCamera();
        QVERIFY(camera->started());
        const Run scan = cli(withPassword({"wifi", "scan", cameraAddress, "--switch-on"}));
        QCOMPARE(scan.status, 0);
        QCOMPARE(scan.out, QStringLiteral("Office\tWPA-PSK WPA2-PSK\tCCMP\t64 %\n"
                                          "Lobby\tOPEN\tNone\t30 %\n"));
        const Run json = cli(withPassword({"wifi", "scan", cameraAddress, "--json"}));
        QCOMPARE(json.out, QStringLiteral(R"([{"ssid":"Office","authMode":2,"encryptType":2,)"
                                          R"("signal":64},{"ssid":"Lobby","authMode":0,)"
                                          R"("encryptType":0,"signal":30}])"
                                          "\n"));

        const Run join =
            cli(withPassword({"wifi", "join", cameraAddress, "--ssid", "Office", "--key-stdin"}),
                passwordLine + key.toUtf8() + "\n");
        QCOMPARE(join.err, QString());
        QCOMPARE(join.status, 0);
        QVERIFY(join.out.startsWith(QStringLiteral("The camera joins \"Office\" (WPA-PSK "
                                                   "WPA2-PSK, CCMP)")));
        QVERIFY(!join.out.contains(key));
        QTRY_VERIFY_WITH_TIMEOUT(
            lapiState(cameraAddress)[QStringLiteral("wifi")][QStringLiteral("lastJoin")]
                    .toString() != QLatin1String("pending"),
            10000);
        const QJsonObject wifi = lapiState(cameraAddress)[QStringLiteral("wifi")].toObject();
        QCOMPARE(wifi[QStringLiteral("lastJoin")].toString(), lastJoin);
        QCOMPARE(wifi[QStringLiteral("Key")].toString(), key);

        // Watching: a line per poll until interrupted.
        QProcess watch;
        watch.start(QStringLiteral(NIMBORA_CLI),
                    withPassword({"wifi", "status", cameraAddress, "--watch", "--json"}));
        watch.write(passwordLine);
        watch.closeWriteChannel();
        QStringList lines;
        QDeadlineTimer deadline(20000);
        while (lines.size() < 3 && !deadline.hasExpired() &&
               watch.state() != QProcess::NotRunning) {
            watch.waitForReadyRead(100);
            while (watch.canReadLine())
                lines << QString::fromUtf8(watch.readLine()).trimmed();
        }
        watch.terminate();
        watch.waitForFinished(5000);
        QCOMPARE(lines.size(), 3);
        for (const QString &line : lines) {
            const QJsonObject link = QJsonDocument::fromJson(line.toUtf8()).object();
            QCOMPARE(link[QStringLiteral("connected")].toBool(), lastJoin == "connected");
            if (lastJoin == "connected") {
                QCOMPARE(link[QStringLiteral("ssid")].toString(), QStringLiteral("Office"));
                QCOMPARE(link[QStringLiteral("signal")].toInt(), 64);
                QCOMPARE(link[QStringLiteral("address")].toString(), QStringLiteral("10.9.0.23"));
            }
        }
    }

    // An open network needs no key; a fixed Wi-Fi address goes with the join.
    void joinOpenNetworkWithFixedAddress() {
        const auto camera = startCamera(true);
        QVERIFY(camera->started());
        const Run join = cli(withPassword({"wifi", "join", cameraAddress, "--ssid", "Lobby",
                                           "--auth", "0", "--encrypt", "0", "--address", "10.8.0.5",
                                           "--netmask", "255.255.0.0", "--gateway", "10.8.0.1"}));
        QCOMPARE(join.err, QString());
        QCOMPARE(join.status, 0);
        QTRY_VERIFY_WITH_TIMEOUT(
            lapiState(cameraAddress)[QStringLiteral("wifi")][QStringLiteral("lastJoin")]
                    .toString() == QLatin1String("connected"),
            10000);
        const Run status = cli(withPassword({"wifi", "status", cameraAddress}));
        QCOMPARE(status.out, QStringLiteral("connected to \"Lobby\", signal 30 %, address "
                                            "10.8.0.5, netmask 255.255.0.0, gateway 10.8.0.1\n"));

        const Run unseen = cli(withPassword({"wifi", "join", cameraAddress, "--ssid", "Nowhere"}));
        QCOMPARE(unseen.status, 1);
        QVERIFY2(unseen.err.contains(QStringLiteral("The camera does not see \"Nowhere\"")),
                 qPrintable(unseen.err));
    }
};

QTEST_GUILESS_MAIN(TestCliNetwork)
#include "test_cli_network.moc"
