// nimbora-cli network and wifi against a simulated camera on a loopback address: the one view,
// wired changes that move the camera, the scan and its refusal, joining with the right and the
// wrong key, the link watched, and the usage errors.

#include "camera_control.h"
#include "discovery_aim.h"
#include "lapi_simulated_camera.h"
#include "ui_test_support.h"

#include <QDeadlineTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QTest>

namespace {
const QString cameraAddress = QStringLiteral("127.0.24.10");
// The newline ends the password. A Wi-Fi key can then follow as a second line of the same input,
// as the joins with --key-stdin send it.
const QByteArray passwordLine = "admin\n";

// What a finished command left behind: its exit code and both output streams, decoded as UTF-8 and
// not trimmed.
struct Run {
    int status = -1;
    QString out;
    QString err;
};

// Runs the command line program once, to its end. The input is written whole and the channel then
// closed, so a command that reads further meets the end of input instead of waiting for more.
Run cli(const QStringList &arguments, const QByteArray &input = passwordLine) {
    QProcess process;
    process.start(QStringLiteral(NIMBORA_CLI), arguments);
    process.write(input);
    process.closeWriteChannel();
    // Blocks this thread for up to 30 s without running its event loop, so a simulated camera must
    // be able to answer without that loop while a command runs.
    process.waitForFinished(30000);
    return Run{process.exitCode(), QString::fromUtf8(process.readAllStandardOutput()),
               QString::fromUtf8(process.readAllStandardError())};
}

// "Office" gives the camera a loopback address by default, where this PC reaches it on Wi-Fi.
QJsonObject wifiSettings(bool enabled, const QString &officeAddress = "127.0.24.23",
                         bool officeIsolated = false) {
    const QString gateway = officeAddress.section(QLatin1Char('.'), 0, 2) + QStringLiteral(".1");
    // The tests rely on these values. A scan lists the networks in this order, codes 2 and 2 are
    // shown as "WPA-PSK WPA2-PSK" and "CCMP", 0 and 0 as "OPEN" and "None", and SignalOnPCT comes
    // back as the signal. Lobby is open and so has no key.
    return QJsonObject{
        {QStringLiteral("enabled"), enabled},
        {QStringLiteral("joinDelayMs"), 200},
        {QStringLiteral("networks"),
         QJsonArray{QJsonObject{{QStringLiteral("SSID"), QStringLiteral("Office")},
                                {QStringLiteral("AuthMode"), 2},
                                {QStringLiteral("EncryptType"), 2},
                                {QStringLiteral("SignalOnPCT"), 64},
                                {QStringLiteral("Key"), QStringLiteral("office-key")},
                                {QStringLiteral("Address"), officeAddress},
                                {QStringLiteral("Netmask"), QStringLiteral("255.255.255.0")},
                                {QStringLiteral("Gateway"), gateway},
                                {QStringLiteral("isolated"), officeIsolated}},
                    QJsonObject{{QStringLiteral("SSID"), QStringLiteral("Lobby")},
                                {QStringLiteral("AuthMode"), 0},
                                {QStringLiteral("EncryptType"), 0},
                                {QStringLiteral("SignalOnPCT"), 30}}}}};
}

// The caller keeps the pointer for as long as commands are to reach the camera, and checks
// started() before the first of them. Wi-Fi is off unless asked for, which the refused scan
// depends on.
std::unique_ptr<LapiSimulatedCamera> startCamera(bool wifiEnabled = false) {
    return std::make_unique<LapiSimulatedCamera>(
        cameraAddress, QJsonObject{{QStringLiteral("wifi"), wifiSettings(wifiEnabled)}});
}

using CameraControl::lapiState;

// Adds the option to its own copy, at the end, so the command, its action and the address keep
// their places. The password itself goes in through standard input and not through the arguments.
QStringList withPassword(QStringList arguments) {
    return arguments << QStringLiteral("--password-stdin");
}
} // namespace

// Each test function starts its own camera, runs the real program against it as a separate
// process, and then asks the camera itself what it holds. The camera ends with the row, so a row
// does not depend on what an earlier one changed. The rows share addresses and therefore cannot
// run side by side.
class TestCliNetwork : public QObject {
    Q_OBJECT

private slots:
    // Commands that read, and failures that leave the camera as it was.
    void readsAndRefusals_data() {
        QTest::addColumn<QStringList>("arguments");
        // The rows must stream a QByteArray here. A bare string literal would arrive as a QString
        // and not fit the column, which is why the wrong password is written as
        // QByteArray("nope\n").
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
        // Compared as text, so the order of the keys, the missing spaces and the final newline all
        // count. Without a link the Wi-Fi fields are still there, as empty strings and a signal of
        // 0.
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
        QTest::newRow("wifi, wrong password")
            << withPassword({"wifi", "status", ip}) << QByteArray("nope\n") << 1 << ""
            << "Password is not correct";
        // A join changes the camera, so here the unchanged state checked at the end of the test
        // matters as much as the message.
        QTest::newRow("wifi join, wrong password")
            << withPassword(
                   {"wifi", "join", ip, "--ssid", "Lobby", "--auth", "0", "--encrypt", "0"})
            << QByteArray("nope\n") << 1 << ""
            << "Password is not correct";
        // The camera starts with Wi-Fi off and --switch-on is not given, so the refusal is passed
        // on with its code and Wi-Fi stays off.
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
            << "The network camera refused the settings.";
        QTest::newRow("wired address of this PC")
            << withPassword({"network", "set", ip, "--address", "127.0.0.1", "--netmask",
                             "255.255.255.0", "--gateway", "127.0.0.254"})
            << passwordLine << 1 << ""
            << "127.0.0.1 is an address of this PC. Choose another address.";
        QTest::newRow("Wi-Fi address of this PC")
            << withPassword({"wifi", "join", ip, "--ssid", "Lobby", "--auth", "0", "--encrypt", "0",
                             "--address", "127.0.0.1", "--netmask", "255.0.0.0", "--gateway",
                             "127.0.0.254"})
            << passwordLine << 1 << ""
            << "127.0.0.1 is an address of this PC. Choose another address.";
        // One line, never the library's text ("data too large for key size").
        QTest::newRow("Wi-Fi key too long")
            << withPassword({"wifi", "join", ip, "--ssid", "Office", "--auth", "2", "--encrypt",
                             "2", "--key-stdin"})
            << passwordLine + QByteArray(300, 'k') + "\n"
            << 1 << ""
            << "The Wi-Fi key is too long (at most 64 characters).";
        // --switch-on goes with the scan. The message names the option and not the unknown
        // network, so the arguments are judged before "Nowhere" is looked for.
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
        // One of the three parts is given and two are missing. With none of them and no --dhcp,
        // the row "set without an address" expects a different message.
        QTest::newRow("half a fixed address")
            << withPassword({"network", "set", ip, "--address", "127.0.24.20"}) << passwordLine << 1
            << ""
            << "A fixed address needs --address, --netmask and --gateway.";
        QTest::newRow("join without SSID")
            << withPassword({"wifi", "join", ip}) << passwordLine << 1 << ""
            << "--ssid is missing.";
        // 3 is the first code above the accepted range of 0 to 2.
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
    // Successful reads and refusals share this body, because both must leave the camera unchanged.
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
        // The rows give only a part of the message. An empty part is found in any text, so for the
        // successful rows it is the exact output and the status that decide.
        QVERIFY2(run.err.contains(err), qPrintable(run.err));
        // A failure has to be told in the program's own words, whatever the row, and not by the
        // name of an exception type.
        QVERIFY2(!run.err.contains(QStringLiteral("Exception")), qPrintable(run.err));
        QCOMPARE(run.status, status);
        // Nothing changed on the camera.
        const QJsonObject state = lapiState(cameraAddress);
        // (The camera makes its wired state when it is first asked for it.)
        QCOMPARE(state[QStringLiteral("wired")][QStringLiteral("Address")].toString(cameraAddress),
                 cameraAddress);
        // Wi-Fi must still be off. A value that is missing reads as 0 here too.
        QCOMPARE(state[QStringLiteral("wifi")][QStringLiteral("Enabled")].toInt(), 0);
    }

    // A wired change, and where the camera then answers: a fixed address moves the camera and
    // it is found there; DHCP moves it to its lease, where a search by its serial number finds it
    // (or, meeting no answer, says it no longer answers where it was); a move to
    // another subnet, or a change the camera refuses, is told, and another camera's address is
    // refused before anything is sent.
    void wiredChange_data() {
        // Put after "network set" and the camera's address. The first option also tells the test
        // whether DHCP was asked for, so --dhcp or --address has to lead.
        QTest::addColumn<QStringList>("options");
        QTest::addColumn<QJsonObject>("settings");
        QTest::addColumn<bool>("neighbour"); // a camera answers probes at 127.0.24.30
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("out");
        QTest::addColumn<QString>("err");
        QTest::addColumn<QString>("movedTo"); // where the camera's local API answers after
        // Where the search for a camera switched to DHCP sends its probes (NIMBORA_DISCOVERY_TO);
        // empty: the tests' default, where nothing answers.
        QTest::addColumn<QString>("searchTo");
        // Builds the three options that a fixed address needs together; the netmask is the same
        // for each row.
        const auto fixed = [](const QString &address, const QString &gateway) {
            return QStringList{"--address",     address,     "--netmask",
                               "255.255.255.0", "--gateway", gateway};
        };
        // Here and below, movedTo is where the test itself looks for the camera afterwards,
        // whatever the command reported.
        QTest::newRow("fixed") << fixed("127.0.24.20", "127.0.24.1") << QJsonObject() << false << 0
                               << "The camera answers at 127.0.24.20 now.\n"
                               << ""
                               << "127.0.24.20"
                               << "";
        QTest::newRow("DHCP, found at its lease")
            << QStringList{"--dhcp"} << QJsonObject() << false << 0
            << "The camera takes its address by DHCP now and answers at 127.0.24.100.\n"
            << ""
            << "127.0.24.100"
            << "127.0.24.100";
        // The same change as in the row above, but with the search aimed where nothing answers.
        // The command ends with 1, yet movedTo is still the lease: the camera did move and only
        // the search failed.
        QTest::newRow("DHCP, not found")
            << QStringList{"--dhcp"} << QJsonObject() << false << 1 << ""
            << "The camera took the settings and gets its address by DHCP: it no longer answers "
               "at 127.0.24.10. Find it with nimbora-cli discover."
            << "127.0.24.100"
            << "";
        // Answering where it was until it moves, the camera is not taken to be there.
        QTest::newRow("DHCP, at its old address until it moves")
            << QStringList{"--dhcp"}
            << QJsonObject{{"network", QJsonObject{{"moveDelayMs", 20000}}}} << false << 1 << ""
            << "The camera took the settings and gets its address by DHCP: it no longer answers "
               "at 127.0.24.10. Find it with nimbora-cli discover."
            << "127.0.24.100" << cameraAddress;
        QTest::newRow("another subnet")
            << fixed("10.78.0.5", "10.78.0.1") << QJsonObject() << false << 1 << ""
            << "The camera took the settings, but it no longer answers from this PC: 10.78.0.5 "
               "is on another subnet than this PC."
            << ""
            << "";
        // The address and gateway are those of the "fixed" row, which succeeds, so only the
        // camera's setting causes the refusal. movedTo is the old address because the camera must
        // stay there.
        QTest::newRow("refused on demand")
            << fixed("127.0.24.20", "127.0.24.1")
            << QJsonObject{{"network", QJsonObject{{"refused", true}}}} << false << 1 << ""
            << "The network camera refused the settings." << cameraAddress << "";
        QTest::newRow("a camera answers there")
            << fixed("127.0.24.30", "127.0.24.1") << QJsonObject() << true << 1 << ""
            << "Another device already answers at 127.0.24.30. Choose another address."
            << cameraAddress << "";
    }
    // Prepares the camera and, if wanted, its neighbour, runs one change, and then checks three
    // things: what the command said, where the camera answers, and what a second command reads
    // from it there.
    void wiredChange() {
        QFETCH(QStringList, options);
        QFETCH(QJsonObject, settings);
        QFETCH(bool, neighbour);
        QFETCH(int, status);
        QFETCH(QString, out);
        QFETCH(QString, err);
        QFETCH(QString, movedTo);
        QFETCH(QString, searchTo);
        // Answers to the search reach this test alone.
        const DiscoveryAim aim(QStringLiteral("127.0.24.1"), searchTo);
        const auto camera = startCamera();
        QVERIFY(camera->started());
        QVERIFY(camera->configure(settings));
        // Declared outside the branch so that the second camera lives until the end of the row and
        // still answers while the command probes its address.
        std::unique_ptr<LapiSimulatedCamera> other;
        if (neighbour) {
            other = std::make_unique<LapiSimulatedCamera>(QStringLiteral("127.0.24.30"));
            QVERIFY(other->started());
        }
        const Run run = cli(withPassword(QStringList{"network", "set", cameraAddress} + options));
        // The whole message is compared here, less its final newline. A successful change must
        // therefore write nothing to standard error.
        QCOMPARE(run.err.trimmed(), err);
        QCOMPARE(run.out, out);
        QCOMPARE(run.status, status);
        if (movedTo.isEmpty()) {
            QVERIFY(lapiState(cameraAddress).isEmpty()); // out of this PC's reach
            return;
        }
        // The camera may still be moving when the command returns, as with moveDelayMs, so the new
        // address is asked again and again for up to 10 s and not just once.
        QTRY_VERIFY_WITH_TIMEOUT(!lapiState(movedTo).isEmpty(), 10000);
        // Reads the settings back through the program at the place where the camera now answers.
        // After a refusal that is the old address.
        const Run shown = cli(withPassword({"network", movedTo, "--json"}));
        QCOMPARE(shown.status, 0);
        const QJsonObject wired = QJsonDocument::fromJson(shown.out.toUtf8())
                                      .object()[QStringLiteral("wired")]
                                      .toObject();
        QCOMPARE(wired[QStringLiteral("address")].toString(), movedTo);
        // For a refused change this expects false, which is also what the camera started with,
        // since those rows ask for a fixed address.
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
        // Differs from the right key in its last letter only and has the same length, so the join
        // can fail on nothing but the content of the key.
        QTest::newRow("wrong key") << "office-kez"
                                   << "wrong key";
    }
    // The steps build on one another on a single camera: the first scan switches Wi-Fi on, the
    // join needs it on, and the watch reports the link that the join left.
    void scanJoinAndWatch() {
        QFETCH(QString, key);
        QFETCH(QString, lastJoin);
        const auto camera = startCamera();
        QVERIFY(camera->started());
        const Run scan = cli(withPassword({"wifi", "scan", cameraAddress, "--switch-on"}));
        QCOMPARE(scan.status, 0);
        QCOMPARE(scan.out, QStringLiteral("Office\tWPA-PSK WPA2-PSK\tCCMP\t64 %\n"
                                          "Lobby\tOPEN\tNone\t30 %\n"));
        // This scan goes without --switch-on and works only because the one before left Wi-Fi on.
        const Run json = cli(withPassword({"wifi", "scan", cameraAddress, "--json"}));
        QCOMPARE(json.out, QStringLiteral(R"([{"ssid":"Office","authMode":2,"encryptType":2,)"
                                          R"("signal":64},{"ssid":"Lobby","authMode":0,)"
                                          R"("encryptType":0,"signal":30}])"
                                          "\n"));

        // The join waits for the link: joined, or told it did not connect.
        const Run join =
            cli(withPassword({"wifi", "join", cameraAddress, "--ssid", "Office", "--key-stdin"}),
                passwordLine + key.toUtf8() + "\n");
        if (lastJoin == "connected") {
            QCOMPARE(join.err, QString());
            QCOMPARE(join.status, 0);
            QCOMPARE(join.out, QStringLiteral("The camera joined \"Office\" (WPA-PSK WPA2-PSK, "
                                              "CCMP) and answers at 127.0.24.23.\n"));
        } else {
            QCOMPARE(join.out, QString());
            QCOMPARE(join.status, 1);
            QCOMPARE(join.err.trimmed(),
                     QStringLiteral("The camera did not connect to \"Office\" (WPA-PSK WPA2-PSK, "
                                    "CCMP): its Wi-Fi link is down. Check the key and the security "
                                    "codes."));
        }
        // The key must not be shown in either stream, whether the join worked or not.
        QVERIFY(!join.out.contains(key) && !join.err.contains(key));
        const QJsonObject wifi = lapiState(cameraAddress)[QStringLiteral("wifi")].toObject();
        QCOMPARE(wifi[QStringLiteral("lastJoin")].toString(), lastJoin);
        // The camera holds the key just as it was sent, a wrong one included, which shows that the
        // second line of the input arrived whole and without its newline.
        QCOMPARE(wifi[QStringLiteral("Key")].toString(), key);

        // Watching: a line per poll until interrupted.
        QProcess watch;
        // Started directly and not through cli(), which waits for the program to end and returns
        // its output only then.
        watch.start(QStringLiteral(NIMBORA_CLI),
                    withPassword({"wifi", "status", cameraAddress, "--watch", "--json"}));
        watch.write(passwordLine);
        watch.closeWriteChannel();
        QStringList lines;
        QDeadlineTimer deadline(20000);
        // Ends with three lines, after 20 s, or when the program stops early. Waiting in steps of
        // 100 ms lets these conditions be looked at again even if nothing is printed.
        while (lines.size() < 3 && !deadline.hasExpired() &&
               watch.state() != QProcess::NotRunning) {
            watch.waitForReadyRead(100);
            while (watch.canReadLine())
                lines << QString::fromUtf8(watch.readLine()).trimmed();
        }
        // Stopped before the checks, because a QCOMPARE that fails leaves the function at once.
        watch.terminate();
        watch.waitForFinished(5000);
        QCOMPARE(lines.size(), 3);
        for (const QString &line : lines) {
            const QJsonObject link = QJsonDocument::fromJson(line.toUtf8()).object();
            // After a wrong key each line must say that there is no link; the other fields are
            // checked only when there is one.
            QCOMPARE(link[QStringLiteral("connected")].toBool(), lastJoin == "connected");
            if (lastJoin == "connected") {
                QCOMPARE(link[QStringLiteral("ssid")].toString(), QStringLiteral("Office"));
                QCOMPARE(link[QStringLiteral("signal")].toInt(), 64);
                QCOMPARE(link[QStringLiteral("address")].toString(), QStringLiteral("127.0.24.23"));
            }
        }
    }

    // A join the camera refuses (its configuration, or the IPv4 settings that go with it): told,
    // status 1, and the camera holds the network it had.
    void joinRefused_data() {
        QTest::addColumn<QStringList>("options");
        QTest::newRow("configuration") << QStringList();
        // The second row adds IPv4 settings to the refused join, to show that they do not stay on
        // the camera by themselves.
        QTest::newRow("configuration, with a fixed address") << QStringList{
            "--address", "10.9.0.40", "--netmask", "255.255.255.0", "--gateway", "10.9.0.1"};
    }
    void joinRefused() {
        QFETCH(QStringList, options);
        const auto camera = startCamera(true);
        QVERIFY(camera->started());
        // The same Wi-Fi settings the camera was started with, sent again whole with only the
        // refusal added.
        QJsonObject wifi = wifiSettings(true);
        wifi.insert(QStringLiteral("refused"), true);
        QVERIFY(camera->configure({{"wifi", wifi}}));
        const Run join = cli(withPassword(QStringList{"wifi", "join", cameraAddress, "--ssid",
                                                      "Lobby", "--auth", "0", "--encrypt", "0"} +
                                          options));
        QCOMPARE(join.err.trimmed(), QStringLiteral("The network camera refused the settings."));
        QCOMPARE(join.out, QString());
        QCOMPARE(join.status, 1);
        const QJsonObject held = lapiState(cameraAddress)[QStringLiteral("wifi")].toObject();
        // The camera had joined no network before, so the name it holds must still be empty.
        QCOMPARE(held[QStringLiteral("NormalCfg")][QStringLiteral("SSID")].toString(), QString());
        // 2 stands for DHCP and 0 for a fixed address, as wifiArrival checks them. A 0 in the
        // second row would mean that the address was kept although the join was refused.
        QCOMPARE(held[QStringLiteral("IPv4")][QStringLiteral("IPGetType")].toInt(), 2);
    }

    // After the join the camera is looked for at its Wi-Fi address, fixed or told by its link
    // (DHCP): found there, out of this PC's reach, or silent there (a network that keeps its
    // clients apart); what the camera then holds, and where it answers.
    void wifiArrival_data() {
        QTest::addColumn<QStringList>("options");
        QTest::addColumn<QString>("officeAddress"); // what the network's DHCP server gives
        QTest::addColumn<bool>("isolated");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("out");
        QTest::addColumn<QString>("err");
        QTest::addColumn<QString>("answersAt"); // where the camera answers on Wi-Fi after
        const auto fixed = [](const QString &address) {
            return QStringList{"--address", address,
                               "--netmask", "255.255.255.0",
                               "--gateway", address.section(QLatin1Char('.'), 0, 2) + ".1"};
        };
        const QString office = "\"Office\" (WPA-PSK WPA2-PSK, CCMP)";
        QTest::newRow("DHCP, found")
            << QStringList{"--dhcp"} << "127.0.24.23" << false << 0
            << "The camera joined " + office + " and answers at 127.0.24.23.\n"
            << ""
            << "127.0.24.23";
        // The fixed address ends in 24 and the one the network would give ends in 23, so the text
        // shows which of them was used.
        QTest::newRow("fixed, found")
            << fixed("127.0.24.24") << "127.0.24.23" << false << 0
            << "The camera joined " + office + " and answers at 127.0.24.24.\n"
            << ""
            << "127.0.24.24";
        QTest::newRow("DHCP, another subnet")
            << QStringList{"--dhcp"} << "10.9.0.23" << false << 1 << ""
            << "The camera joined " + office +
                   ", but this PC cannot reach it on Wi-Fi: 10.9.0.23 is on another subnet than "
                   "this PC."
            << "";
        QTest::newRow("fixed, another subnet")
            << fixed("10.9.0.40") << "127.0.24.23" << false << 1 << ""
            << "The camera joined " + office +
                   ", but this PC cannot reach it on Wi-Fi: 10.9.0.40 is on another subnet than "
                   "this PC."
            << "";
        // The address is on loopback and the link is up, but the camera is set not to answer
        // there. This must not be told as another subnet.
        QTest::newRow("DHCP, silent there")
            << QStringList{"--dhcp"} << "127.0.24.23" << true << 1 << ""
            << "The camera joined " + office +
                   ", but it does not answer at 127.0.24.23 from this PC."
            << "";
        QTest::newRow("fixed, silent there")
            << fixed("127.0.24.24") << "127.0.24.23" << true << 1 << ""
            << "The camera joined " + office +
                   ", but it does not answer at 127.0.24.24 from this PC."
            << "";
    }
    void wifiArrival() {
        QFETCH(QStringList, options);
        QFETCH(QString, officeAddress);
        QFETCH(bool, isolated);
        QFETCH(int, status);
        QFETCH(QString, out);
        QFETCH(QString, err);
        QFETCH(QString, answersAt);
        // Built here and not by startCamera, which cannot pass on the office address or the
        // isolation.
        const auto camera = std::make_unique<LapiSimulatedCamera>(
            cameraAddress,
            QJsonObject{{QStringLiteral("wifi"), wifiSettings(true, officeAddress, isolated)}});
        QVERIFY(camera->started());
        const Run join = cli(withPassword(QStringList{"wifi", "join", cameraAddress, "--ssid",
                                                      "Office", "--key-stdin"} +
                                          options),
                             passwordLine + "office-key\n");
        QCOMPARE(join.err.trimmed(), err);
        QCOMPARE(join.out, out);
        QCOMPARE(join.status, status);
        // The camera is still asked at its wired address, which goes on answering after the join.
        const QJsonObject wifi = lapiState(cameraAddress)[QStringLiteral("wifi")].toObject();
        // Expected in each row: where the command ends with 1, the join itself worked and only
        // reaching the camera over Wi-Fi failed.
        QCOMPARE(wifi[QStringLiteral("lastJoin")].toString(), QStringLiteral("connected"));
        QCOMPARE(wifi[QStringLiteral("IPv4")][QStringLiteral("IPGetType")].toInt(),
                 options.first() == QLatin1String("--dhcp") ? 2 : 0);
        if (!answersAt.isEmpty())
            QCOMPARE(lapiState(answersAt)[QStringLiteral("wifi")], QJsonValue(wifi));
        else if (QHostAddress(wifi[QStringLiteral("link")][QStringLiteral("Address")].toString())
                     .isLoopback())
            QVERIFY(lapiState(wifi[QStringLiteral("link")][QStringLiteral("Address")].toString())
                        .isEmpty());
    }

    // An open network needs no key; a fixed Wi-Fi address goes with the join.
    void joinOpenNetworkWithFixedAddress() {
        const auto camera = startCamera(true);
        QVERIFY(camera->started());
        // Unlike the Office joins this one has no --key-stdin, so the password is the only line of
        // input.
        const Run join = cli(withPassword(
            {"wifi", "join", cameraAddress, "--ssid", "Lobby", "--auth", "0", "--encrypt", "0",
             "--address", "127.0.25.5", "--netmask", "255.255.0.0", "--gateway", "127.0.25.1"}));
        QCOMPARE(join.err, QString());
        QCOMPARE(join.status, 0);
        QTRY_VERIFY_WITH_TIMEOUT(
            lapiState(cameraAddress)[QStringLiteral("wifi")][QStringLiteral("lastJoin")]
                    .toString() == QLatin1String("connected"),
            10000);
        // The address, the netmask and the gateway must come back as given to the join; the 30 %
        // is Lobby's own SignalOnPCT.
        const Run status = cli(withPassword({"wifi", "status", cameraAddress}));
        QCOMPARE(status.out, QStringLiteral("connected to \"Lobby\", signal 30 %, address "
                                            "127.0.25.5, netmask 255.255.0.0, gateway "
                                            "127.0.25.1\n"));

        // No codes are given, so they would have to come from a scan, and the simulated camera
        // lists no network of this name.
        const Run unseen = cli(withPassword({"wifi", "join", cameraAddress, "--ssid", "Nowhere"}));
        QCOMPARE(unseen.status, 1);
        QVERIFY2(unseen.err.contains(QStringLiteral("The camera does not see \"Nowhere\"")),
                 qPrintable(unseen.err));
    }
};

// In a network namespace of its own with only its loopback: the commands probe the addresses they
// are given, and a camera may move off loopback.
int main(int argc, char *argv[]) {
    // Done before any camera or command is started. The child processes inherit the network
    // namespace, so they and the cameras see the same private loopback.
    UiTestSupport::isolateNetwork();
    // In a new network namespace the loopback starts down, and until it is up no 127.x address can
    // be reached. The tests cannot run without it, so the program ends here with 1.
    if (!UiTestSupport::bringLoopbackUp()) {
        std::fprintf(stderr, "cannot bring the private loopback up\n");
        return 1;
    }
    // The commands' and the simulator's slow waits (the link, the search for a moved camera).
    qputenv("NIMBORA_TIME_SCALE", "0.01");
    QCoreApplication app(argc, argv);
    TestCliNetwork test;
    // The exit code is 0 only if no test failed.
    return QTest::qExec(&test, argc, argv);
}
#include "test_cli_network.moc"
