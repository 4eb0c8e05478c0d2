// The simulated camera's network: wired settings that really move the camera (its local API,
// discovery and agent answer on the new address, the old one is silent), DHCP leases from a range,
// refused settings that change nothing, and a Wi-Fi client that joins only with the right key.
// Driven through the program's own local API client.

#include "camera/local_device_connector.h"
#include "camera_control.h"
#include "discovery_camera_simulator.h"
#include "test_support.h"

#include <QNetworkDatagram>
#include <QTcpSocket>
#include <QtTest>
#include <QUdpSocket>

using TestSupport::await;

namespace {
// Loopback addresses let both cameras use the same ports on one machine. The DHCP row depends on
// camera B holding .11: its range starts there, and .12 is expected.
const QString cameraA = QStringLiteral("127.0.13.10");
const QString cameraB = QStringLiteral("127.0.13.11");

using CameraControl::answersAt;
using CameraControl::lapiState;

bool agentListensAt(const QString &address) {
    // A completed TCP connection is the whole test; nothing is sent. A closed port gives false
    // after 3 seconds at the latest.
    QTcpSocket socket;
    socket.connectToHost(address, 60013);
    return socket.waitForConnected(3000);
}

// The probe match a camera sends to a probe aimed at its address; empty when none comes.
QByteArray probeAnswer(const QString &address) {
    QUdpSocket socket;
    // Port 0 lets the system pick a free one, and the camera's answer comes back to it.
    socket.bind(QHostAddress(QStringLiteral("127.0.0.1")), 0);
    const QByteArray probe =
        "<?xml version=\"1.0\"?><s:Envelope xmlns:s=\"http://www.w3.org/2003/05/soap-envelope\" "
        "xmlns:a=\"http://schemas.xmlsoap.org/ws/2004/08/addressing\" "
        "xmlns:d=\"http://schemas.xmlsoap.org/ws/2005/04/discovery\"><s:Header>"
        "<a:MessageID>urn:uuid:0a6dc791-2be6-4991-9af1-454778a1917a</a:MessageID>"
        "<a:Action>http://schemas.xmlsoap.org/ws/2005/04/discovery/Probe</a:Action></s:Header>"
        "<s:Body><d:Probe/></s:Body></s:Envelope>";
    // Sent straight to the one address on the WS-Discovery port, not to the multicast group, so
    // only the camera there is asked.
    socket.writeDatagram(probe, QHostAddress(address), 3702);
    // Silence costs up to 3 seconds; this is how the test sees that an address was left.
    if (!socket.waitForReadyRead(3000))
        return {};
    return socket.receiveDatagram().data();
}

std::unique_ptr<DiscoveryCameraSimulator> twoCameras(const QJsonObject &lapiSettings = {}) {
    const QJsonObject settings{{QStringLiteral("lapi"), lapiSettings}};
    // Both cameras get the same settings. The caller owns the simulator, and as each test run
    // builds its own, a moved camera is back at its first address in the next row.
    return std::make_unique<DiscoveryCameraSimulator>(QList<DiscoveryCameraSimulator::Camera>{
        {cameraA, QStringLiteral("Camera A"), QStringLiteral("NC-100"), QStringLiteral("SIMN01"),
         settings},
        {cameraB, QStringLiteral("Camera B"), QStringLiteral("NC-100"), QStringLiteral("SIMN02"),
         settings},
    });
}

// The camera's own interface object with the settings changed in place, as the program writes it
// back (the camera takes only its own members in its order).
LapiObject wiredSettings(LapiObject data, int getType, const QString &address,
                         const QString &netmask, const QString &gateway) {
    // data is the function's own copy, so the caller's object stays as read. Assigning to members
    // that exist keeps their place in the order; only the first entry of AddressList is touched.
    data["IPv4"]["IPGetType"] = getType;
    LapiObject &entry = data["IPv4"]["AddressList"][0];
    entry["Address"] = address.toStdString();
    entry["Netmask"] = netmask.toStdString();
    entry["Gateway"] = gateway.toStdString();
    return data;
}

bool goodCodes(const LapiObject &answer) {
    // at() throws when a member is absent, so a missing code cannot pass for a zero.
    const LapiObject &response = answer.at("Response");
    return response.at("ResponseCode") == 0 && response.at("SubResponseCode") == 0 &&
           response.at("StatusCode") == 0;
}
} // namespace

class TestCameraSimulatorNetwork : public QObject {
    Q_OBJECT

private slots:
    void wiredChange_data();
    void wiredChange();
    void wifiJoin_data();
    void wifiJoin();
    void scanRefusedUntilEnabled();
    void fixedWifiAddressShowsOnTheLink();
};

void TestCameraSimulatorNetwork::wiredChange_data() {
    QTest::addColumn<int>("getType");
    QTest::addColumn<QString>("address");
    QTest::addColumn<QString>("netmask");
    QTest::addColumn<QString>("gateway");
    QTest::addColumn<bool>("accepted");
    QTest::addColumn<QString>("expectedAddress"); // where camera A answers afterwards
    QTest::addColumn<bool>("refusing");           // the camera refuses every change

    const QString mask = QStringLiteral("255.255.255.0");
    const QString gateway = QStringLiteral("127.0.13.1");
    // An accepted row names the address where the camera must answer afterwards; a refused row
    // names cameraA, since nothing may have moved.
    QTest::newRow("fixed address")
        << 0 << "127.0.13.20" << mask << gateway << true << "127.0.13.20" << false;
    // Only the gateway differs, so the change is accepted without a move and the checks for
    // silence on the old address do not apply.
    QTest::newRow("same address, new gateway")
        << 0 << cameraA << mask << "127.0.13.254" << true << cameraA << false;
    QTest::newRow("DHCP skips the other camera's address") << 2 << ""
                                                           << ""
                                                           << "" << true << "127.0.13.12" << false;
    QTest::newRow("unknown IPGetType")
        << 5 << "127.0.13.20" << mask << gateway << false << cameraA << false;
    QTest::newRow("address not dotted")
        << 0 << "127.13" << mask << gateway << false << cameraA << false;
    QTest::newRow("address not an address")
        << 0 << "camera" << mask << gateway << false << cameraA << false;
    QTest::newRow("netmask with a hole") << 0 << "127.0.13.20"
                                         << "255.0.255.0" << gateway << false << cameraA << false;
    QTest::newRow("gateway on another network")
        << 0 << "127.0.13.20" << mask << "127.0.14.1" << false << cameraA << false;
    // The host part is all zeros under this mask; in the next row it is all ones.
    QTest::newRow("network address")
        << 0 << "127.0.13.0" << mask << gateway << false << cameraA << false;
    QTest::newRow("broadcast address")
        << 0 << "127.0.13.255" << mask << gateway << false << cameraA << false;
    QTest::newRow("the other camera's address")
        << 0 << cameraB << mask << gateway << false << cameraA << false;
    // The PC that asks (the connector's source address) holds it: an address conflict.
    QTest::newRow("the asking PC's address") << 0 << "127.0.0.1"
                                             << "255.0.0.0"
                                             << "127.0.0.254" << false << cameraA << false;
    // A camera told to refuse every change (the "refused" setting) takes a good one neither.
    QTest::newRow("refused on demand")
        << 0 << "127.0.13.21" << mask << gateway << false << cameraA << true;
}

// Runs one row: reads the interface, changes it and writes it back, then checks where camera A is
// now through the local API, the simulator's state, discovery and the agent.
void TestCameraSimulatorNetwork::wiredChange() {
    QFETCH(int, getType);
    QFETCH(QString, address);
    QFETCH(QString, netmask);
    QFETCH(QString, gateway);
    QFETCH(bool, accepted);
    QFETCH(QString, expectedAddress);
    QFETCH(bool, refusing);
    // The lease range starts at camera B's address, so its first candidate is already in use.
    const auto simulator = twoCameras(
        QJsonObject{{QStringLiteral("network"),
                     QJsonObject{{QStringLiteral("dhcpFirst"), cameraB},
                                 {QStringLiteral("dhcpLast"), QStringLiteral("127.0.13.19")},
                                 {QStringLiteral("refused"), refusing}}}});
    QVERIFY(simulator->started());

    LocalDeviceConnector connector;
    connector.ipAddress = cameraA;
    connector.password = QStringLiteral("admin");
    // Built from the camera's own answer, so the row's values are the only difference and the form
    // stays the one the camera gave.
    const LapiObject change =
        wiredSettings(await(connector.getNetworkInterface())["Response"]["Data"], getType, address,
                      netmask, gateway);
    QCOMPARE(await(connector.setNetworkInterface(change)), accepted);

    // The camera moves once its answer is out: wait until it answers at its new address.
    QTRY_VERIFY_WITH_TIMEOUT(answersAt(expectedAddress), 10000);
    // The connector keeps its target, so it has to be pointed at the new address before the next
    // read.
    connector.ipAddress = expectedAddress;
    const LapiObject now = await(connector.getNetworkInterface());
    QVERIFY(goodCodes(now));
    const LapiObject &held = now["Response"]["Data"]["IPv4"];
    QCOMPARE(QString::fromStdString(held["AddressList"][0]["Address"].get<std::string>()),
             expectedAddress);
    // The cameras start with a fixed address, type 0. A refused change must leave that, even in
    // the row that sends type 5.
    QCOMPARE(held["IPGetType"].get<int>(), accepted ? getType : 0);
    // A second view of the same change, taken from the simulator's state and not from the
    // interface answer.
    const QJsonObject wired = lapiState(expectedAddress).value(QStringLiteral("wired")).toObject();
    QCOMPARE(wired.value(QStringLiteral("Address")).toString(), expectedAddress);
    if (!accepted)
        QCOMPARE(wired.value(QStringLiteral("Gateway")).toString(), QStringLiteral("127.0.13.1"));

    // Discovery and the agent moved with it; the old address is silent.
    QVERIFY(probeAnswer(expectedAddress).contains("http://" + expectedAddress.toLatin1() + "/"));
    QVERIFY(agentListensAt(expectedAddress));
    // With the address unchanged the camera still answers on cameraA, and the checks for silence
    // would fail.
    if (expectedAddress != cameraA) {
        QVERIFY(!answersAt(cameraA));
        QVERIFY(probeAnswer(cameraA).isEmpty());
        QVERIFY(!agentListensAt(cameraA));
    }
    // The other camera is where it was.
    QCOMPARE(lapiState(cameraB).value(QStringLiteral("users")).toArray().size(), 1);
}

// The failing rows each change one thing in the right-key row. The outcome is the simulator's own
// text for how the join ended.
void TestCameraSimulatorNetwork::wifiJoin_data() {
    QTest::addColumn<QString>("ssid");
    QTest::addColumn<int>("authMode");
    QTest::addColumn<int>("encryptType");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("outcome");
    QTest::addColumn<int>("connected");

    QTest::newRow("right key") << "Office" << 2 << 2 << "office-key"
                               << "connected" << 1;
    QTest::newRow("wrong key") << "Office" << 2 << 2 << "office-kex"
                               << "wrong key" << 0;
    QTest::newRow("empty key") << "Office" << 2 << 2 << ""
                               << "wrong key" << 0;
    // The key is right here, so only the security type can stop this join.
    QTest::newRow("wrong encryption") << "Office" << 2 << 3 << "office-key"
                                      << "wrong security" << 0;
    QTest::newRow("wrong authentication") << "Office" << 0 << 2 << "office-key"
                                          << "wrong security" << 0;
    // One letter short of Office: the whole SSID must match, not just its beginning.
    QTest::newRow("network not visible") << "Offic" << 2 << 2 << "office-key"
                                         << "not visible" << 0;
    QTest::newRow("open network, no key") << "Lobby" << 0 << 0 << ""
                                          << "connected" << 1;
}

namespace {
// twoCameras puts this under "lapi". Office states its address and gateway; Lobby has no Key,
// Address or Gateway, so it is joined without a key and shows the address the simulator supplies
// itself.
const QJsonObject wifiSettings{
    // Long enough that the link is usually still down when the first status request answers; the
    // join is awaited on the simulator's state, not on the clock.
    {QStringLiteral("wifi"),
     QJsonObject{{QStringLiteral("joinDelayMs"), 1000},
                 {QStringLiteral("networks"),
                  QJsonArray{QJsonObject{{QStringLiteral("SSID"), QStringLiteral("Office")},
                                         {QStringLiteral("AuthMode"), 2},
                                         {QStringLiteral("EncryptType"), 2},
                                         {QStringLiteral("SignalOnPCT"), 64},
                                         {QStringLiteral("Key"), QStringLiteral("office-key")},
                                         {QStringLiteral("Address"), QStringLiteral("10.9.0.23")},
                                         {QStringLiteral("Gateway"), QStringLiteral("10.9.0.1")}},
                             QJsonObject{{QStringLiteral("SSID"), QStringLiteral("Lobby")},
                                         {QStringLiteral("AuthMode"), 0},
                                         {QStringLiteral("EncryptType"), 0},
                                         {QStringLiteral("SignalOnPCT"), 19}}}}}}};

QString text(const LapiObject &value) {
    // A null or non-text value reads as empty, so a link without an SSID can be compared like one
    // that has it.
    return value.is_string() ? QString::fromStdString(value.get<std::string>()) : QString();
}
} // namespace

void TestCameraSimulatorNetwork::wifiJoin() {
    QFETCH(QString, ssid);
    QFETCH(int, authMode);
    QFETCH(int, encryptType);
    QFETCH(QString, key);
    QFETCH(QString, outcome);
    QFETCH(int, connected);
    const auto simulator = twoCameras(wifiSettings);
    QVERIFY(simulator->started());

    LocalDeviceConnector connector;
    connector.ipAddress = cameraA;
    connector.password = QStringLiteral("admin");
    LapiObject configuration = await(connector.getWiFiConfiguration())["Response"]["Data"];
    // True in the failing rows too: the camera takes the configuration first and the join is
    // decided later, so its outcome has to be read from lastJoin.
    QVERIFY(await(connector.setWiFiConfiguration(configuration, ssid, authMode, encryptType, key)));
    // The link is down until the join is over, whatever its outcome. Looked at only when the join
    // was still pending after the answer came (a slow build may finish the join first).
    const int connectedDuringJoin =
        await(connector.getWiFiLinkStatus())["Response"]["Data"]["Connected"].get<int>();
    // Read after the link status, not before: if the join is still pending now, it was pending
    // when the status was taken.
    if (lapiState(cameraA)["wifi"][QStringLiteral("lastJoin")].toString() ==
        QLatin1String("pending"))
        QCOMPARE(connectedDuringJoin, 0);
    // Polls for up to 10 seconds, against a join delay of 1 second in wifiSettings.
    QTRY_VERIFY_WITH_TIMEOUT(lapiState(cameraA)["wifi"][QStringLiteral("lastJoin")].toString() !=
                                 QLatin1String("pending"),
                             10000);
    const QJsonObject wifi = lapiState(cameraA).value(QStringLiteral("wifi")).toObject();
    QCOMPARE(wifi.value(QStringLiteral("lastJoin")).toString(), outcome);
    // The key arrived encrypted and the camera could read it.
    QCOMPARE(wifi.value(QStringLiteral("Key")).toString(), key);

    const LapiObject link = await(connector.getWiFiLinkStatus())["Response"]["Data"];
    QCOMPARE(link["Connected"].get<int>(), connected);
    if (connected) {
        QCOMPARE(text(link["SSID"]), ssid);
        QCOMPARE(link["SignalOnPCT"].get<int>(), ssid == QLatin1String("Office") ? 64 : 19);
        QCOMPARE(text(link["Address"]), ssid == QLatin1String("Office")
                                            ? QStringLiteral("10.9.0.23")
                                            : QStringLiteral("192.168.61.10"));
        QVERIFY(!text(link["Netmask"]).isEmpty());
    } else {
        // A failed join must not leave the wanted SSID on the link.
        QCOMPARE(text(link["SSID"]), QString());
    }
}

void TestCameraSimulatorNetwork::scanRefusedUntilEnabled() {
    const auto simulator = twoCameras(wifiSettings);
    QVERIFY(simulator->started());
    LocalDeviceConnector connector;
    connector.ipAddress = cameraA;
    connector.password = QStringLiteral("admin");

    // Wi-Fi starts switched off, so the answer must carry an error code and no Data member at all.
    const LapiObject refused = await(connector.getWiFiScanInfo());
    QVERIFY(!goodCodes(refused));
    QVERIFY(!refused["Response"].contains("Data"));

    LapiObject configuration = await(connector.getWiFiConfiguration())["Response"]["Data"];
    QCOMPARE(configuration["Enabled"].get<int>(), 0);
    // Changed in the object just read, so the other members go back as the camera gave them.
    configuration["Enabled"] = 1;
    configuration["Mode"] = 0;
    QVERIFY(await(connector.putWiFiConfiguration(configuration)));

    const LapiObject scan = await(connector.getWiFiScanInfo());
    QVERIFY(goodCodes(scan));
    const LapiObject &infos = scan["Response"]["Data"]["ScanInfos"];
    // Both networks of wifiSettings are found, in the order they are listed there.
    QCOMPARE(infos.size(), std::size_t(2));
    QCOMPARE(text(infos[0]["SSID"]), QStringLiteral("Office"));
    QCOMPARE(infos[0]["AuthMode"].get<int>(), 2);
    QCOMPARE(infos[0]["EncryptType"].get<int>(), 2);

    // Switched off again, the scan is refused again.
    configuration["Enabled"] = 0;
    // The same object serves again, with only Enabled back at 0.
    QVERIFY(await(connector.putWiFiConfiguration(configuration)));
    QVERIFY(!goodCodes(await(connector.getWiFiScanInfo())));
}

void TestCameraSimulatorNetwork::fixedWifiAddressShowsOnTheLink() {
    const auto simulator = twoCameras(wifiSettings);
    QVERIFY(simulator->started());
    LocalDeviceConnector connector;
    connector.ipAddress = cameraA;
    connector.password = QStringLiteral("admin");
    LapiObject configuration = await(connector.getWiFiConfiguration())["Response"]["Data"];
    // Lobby is open, so zeros for the security and an empty key are enough to join it.
    QVERIFY(await(
        connector.setWiFiConfiguration(configuration, QStringLiteral("Lobby"), 0, 0, QString())));
    // The request is answered before the join ends. Without this wait the status below could still
    // be that of a camera with no link.
    QTRY_VERIFY_WITH_TIMEOUT(
        lapiState(cameraA)["wifi"][QStringLiteral("link")][QStringLiteral("Connected")].toInt() ==
            1,
        10000);

    LapiObject ipv4 = await(connector.getWiFiIPV4())["Response"]["Data"];
    // The address starts as a leased one, type 2 as in the DHCP row of the wired test; type 0
    // makes it fixed.
    QCOMPARE(ipv4["IPGetType"].get<int>(), 2);
    ipv4["IPGetType"] = 0;
    ipv4["Address"] = "10.7.0.5";
    ipv4["Netmask"] = "255.255.0.0";
    ipv4["Gateway"] = "10.7.0.1";
    QVERIFY(await(connector.putWiFiIPV4(ipv4)));
    // There is no wait here: the very next status answer must show the new address.
    const LapiObject link = await(connector.getWiFiLinkStatus())["Response"]["Data"];
    QCOMPARE(text(link["Address"]), QStringLiteral("10.7.0.5"));
    QCOMPARE(text(link["Netmask"]), QStringLiteral("255.255.0.0"));

    // The other values are those just accepted, so the gap in the mask is the only reason left for
    // a refusal.
    ipv4["Netmask"] = "255.0.255.0";
    QVERIFY(!await(connector.putWiFiIPV4(ipv4)));
}

// Runs on a QCoreApplication, without a GUI. The Q_OBJECT class is defined in this source file, so
// its moc output has to be included at the end.
QTEST_GUILESS_MAIN(TestCameraSimulatorNetwork)
#include "test_camera_simulator_network.moc"
