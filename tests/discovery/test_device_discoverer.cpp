/*
 * Checks the network search for cameras at three depths: the probe text alone, answers handed
 * straight to the parsing step, and whole scans over UDP against either a plain socket or a
 * simulated camera. A scan needs its addresses, destination and local port set before execute() is
 * awaited. That await ends while the sockets are still listening, so a test must keep the event
 * loop running until they close before it judges the device list. Time is scaled down for the
 * whole run, and the delays given to the simulator are unscaled milliseconds.
 */
#include "camera_simulator_process.h"
#include "core/clock.h"
#include "discovery/device_discoverer.h"
#include "test_support.h"

#include <QNetworkDatagram>
#include <QRegularExpression>
#include <QTest>
#include <QUdpSocket>

// Everything here stays on loopback: the prober is always given its addresses and destination.
namespace {
const QHostAddress proberAddress(QStringLiteral("127.31.0.1"));
const QHostAddress secondProberAddress(QStringLiteral("127.31.1.1"));
const QHostAddress peerAddress(QStringLiteral("127.31.0.250"));
constexpr quint16 proberPort = 37051;
constexpr quint16 peerPort = 37052;

// Spelled out in full so that any changed byte shows. {uuid} marks the one part that varies, and
// each test fills it in.
const QByteArray expectedStandardProbe =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?><SOAP-ENV:Envelope "
    "xmlns:SOAP-ENV=\"http://www.w3.org/2003/05/soap-envelope\" "
    "xmlns:SOAP-ENC=\"http://www.w3.org/2003/05/soap-encoding\" "
    "xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\" "
    "xmlns:xsd=\"http://www.w3.org/2001/XMLSchema\" "
    "xmlns:xop=\"http://www.w3.org/2004/08/xop/include\" "
    "xmlns:wsa=\"http://schemas.xmlsoap.org/ws/2004/08/addressing\" "
    "xmlns:tns=\"http://schemas.xmlsoap.org/ws/2005/04/discovery\" "
    "xmlns:dn=\"http://www.onvif.org/ver10/network/wsdl\" "
    "xmlns:wsa5=\"http://www.w3.org/2005/08/addressing\"><SOAP-ENV:Header><wsa:MessageID>urn:"
    "uuid:{uuid}</wsa:MessageID><wsa:To "
    "SOAP-ENV:mustUnderstand=\"true\">urn:schemas-xmlsoap-org:ws:2005:04:discovery</wsa:To><wsa:"
    "Action "
    "SOAP-ENV:mustUnderstand=\"true\">http://schemas.xmlsoap.org/ws/2005/04/discovery/Probe</"
    "wsa:Action></SOAP-ENV:Header><SOAP-ENV:Body><tns:Probe><tns:Types>dn:"
    "NetworkVideoTransmitter</tns:Types></tns:Probe></SOAP-ENV:Body></SOAP-ENV:Envelope>";

// Only the element around the Types differs; the Action header still says Probe. The replacement
// works on a local copy, so the shared constant keeps its text.
QByteArray expectedVendorProbe() {
    QByteArray probe = expectedStandardProbe;
    return probe.replace("<SOAP-ENV:Body><tns:Probe><tns:Types>dn:NetworkVideoTransmitter</"
                         "tns:Types></tns:Probe></SOAP-ENV:Body>",
                         "<SOAP-ENV:Body><tns:VendorProbe><tns:Types>dn:NetworkVideoTransmitter</"
                         "tns:Types></tns:VendorProbe></SOAP-ENV:Body>");
}

// A ProbeMatch as cameras send it, with the given scopes text.
QByteArray answerWithScopes(const QByteArray &scopes) {
    // The scopes are followed directly by "<", which is what ends the last value. The address in
    // XAddrs is fixed and need not match the address a test passes in, because the device is
    // listed under the latter.
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?><SOAP-ENV:Envelope><SOAP-ENV:Body>"
           "<d:ProbeMatches><d:ProbeMatch><d:Types>dn:NetworkVideoTransmitter</d:Types><d:Scopes>" +
           scopes +
           "</d:Scopes><d:XAddrs>http://192.168.0.5/onvif/device_service</d:XAddrs>"
           "</d:ProbeMatch></d:ProbeMatches></SOAP-ENV:Body></SOAP-ENV:Envelope>";
}

CameraSimulatorProcess::Camera camera(const QString &address, const QJsonObject &settings = {},
                                      const QString &name = QStringLiteral("Lobby")) {
    return {address, name, QStringLiteral("NC-200"),
            QStringLiteral("SN-") + address.section('.', 3), settings};
}

void waitUntilClosed(const DeviceDiscoverer &discoverer) {
    // The waiting runs the event loop, so this is also the time in which answers are received. The
    // 10 seconds are only a ceiling, far above the scaled life of a socket.
    QVERIFY(QTest::qWaitFor([&] { return discoverer.openSocketCount() == 0; }, 10000));
}
} // namespace

// Each test that scans or parses answers builds its own discoverer, so no device or socket carries
// over from one to the next.
class TestDeviceDiscoverer : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() {
        // Sockets live 200 ms; the simulator's delays scale alike.
        qputenv("NIMBORA_TIME_SCALE", "0.01");
        // The environment variable is there for child processes to inherit; this call scales the
        // clock of the test process. At 0.01 a delay of 5000 ms becomes 50 ms and one of 60000 ms
        // becomes 600 ms.
        Clock::setTimeScale(0.01);
    }

    // The two probes, byte for byte, with the message id in place.
    void probeTexts() {
        const QString uuid = QStringLiteral("0f8fad5b-d9cb-469f-a165-70867728950e");
        QByteArray standard = expectedStandardProbe;
        standard.replace("{uuid}", uuid.toLatin1());
        // The second argument picks the probe: false for the standard one, true for the vendor's.
        QCOMPARE(DeviceDiscoverer::probeMessage(uuid, false), standard);
        QCOMPARE(DeviceDiscoverer::probeMessage(uuid, true),
                 expectedVendorProbe().replace("{uuid}", uuid.toLatin1()));
    }

    // Every address sends both probes from the response port to the destination, with one fresh
    // version 4 UUID per socket shared by its two probes.
    void probesOnTheWire() {
        QUdpSocket peer;
        // The peer must be bound before the scan, since datagrams sent to an unbound port are
        // lost.
        QVERIFY(peer.bind(peerAddress, peerPort));
        DeviceDiscoverer discoverer;
        discoverer.setAddresses({proberAddress, secondProberAddress});
        discoverer.setDestination(peerAddress, peerPort);
        discoverer.setLocalPort(proberPort);
        TestSupport::await(discoverer.execute());

        QList<QNetworkDatagram> datagrams;
        // Each poll adds to the same list, so it does not matter if the four datagrams arrive
        // spread over several polls.
        QVERIFY(QTest::qWaitFor(
            [&] {
                while (peer.hasPendingDatagrams())
                    datagrams.append(peer.receiveDatagram());
                return datagrams.size() >= 4;
            },
            5000));
        // The wait above stops at four, so this pause gives a surplus fifth probe time to show up.
        QTest::qWait(50);
        QVERIFY(!peer.hasPendingDatagrams());
        QCOMPARE(datagrams.size(), 4);

        // The "4" that opens the third group is the UUID's version, and one of 8, 9, a or b
        // opening the fourth is its variant. Uppercase digits do not match.
        const QRegularExpression id(
            QStringLiteral("urn:uuid:([0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-"
                           "[0-9a-f]{12})</wsa:MessageID>"));
        QStringList ids;
        // Datagrams 0 and 1 belong to the first address, 2 and 3 to the second, and within each
        // pair the standard probe comes first.
        for (int i = 0; i < 4; ++i) {
            const QNetworkDatagram &datagram = datagrams.at(i);
            QCOMPARE(datagram.senderAddress(), i < 2 ? proberAddress : secondProberAddress);
            QCOMPARE(datagram.senderPort(), int(proberPort));
            const auto match = id.match(QString::fromLatin1(datagram.data()));
            QVERIFY2(match.hasMatch(), datagram.data().constData());
            ids.append(match.captured(1));
            // The id is random, so the captured one is put into the expected text and everything
            // around it is compared exactly.
            QByteArray expected = i % 2 == 0 ? expectedStandardProbe : expectedVendorProbe();
            expected.replace("{uuid}", ids.last().toLatin1());
            QCOMPARE(datagram.data(), expected);
        }
        QCOMPARE(ids.at(0), ids.at(1));
        QCOMPARE(ids.at(2), ids.at(3));
        QVERIFY(ids.at(0) != ids.at(2));
    }

    // Rows that are not listed leave the last three columns empty, because answers() reads those
    // only for a listed device.
    void answers_data() {
        QTest::addColumn<QByteArray>("data");
        QTest::addColumn<bool>("listed");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("model");
        QTest::addColumn<QString>("serial");

        QTest::newRow("all three scopes")
            << answerWithScopes("onvif://www.onvif.org/type/video_encoder "
                                "onvif://www.onvif.org/name/Lobby "
                                "onvif://www.onvif.org/serial/SN123 "
                                "onvif://www.onvif.org/hardware/NC-200 "
                                "onvif://www.onvif.org/location/japan")
            << true << "Lobby"
            << "NC-200"
            << "SN123";
        // A missing name leaves the field empty but keeps the device; the serial is the one scope
        // it cannot do without.
        QTest::newRow("missing name")
            << answerWithScopes("onvif://www.onvif.org/hardware/NC-200 "
                                "onvif://www.onvif.org/serial/SN123 onvif://www.onvif.org/x")
            << true << ""
            << "NC-200"
            << "SN123";
        QTest::newRow("missing serial")
            << answerWithScopes("onvif://www.onvif.org/name/Lobby "
                                "onvif://www.onvif.org/hardware/NC-200 onvif://www.onvif.org/x")
            << false << ""
            << ""
            << "";
        // The prefix is present but a blank follows at once, which counts the same as no serial.
        QTest::newRow("empty serial")
            << answerWithScopes("onvif://www.onvif.org/name/Lobby onvif://www.onvif.org/serial/ "
                                "onvif://www.onvif.org/hardware/NC-200")
            << false << ""
            << ""
            << "";
        QTest::newRow("percent-encoded blank decoded")
            << answerWithScopes("onvif://www.onvif.org/name/Front%20door "
                                "onvif://www.onvif.org/serial/SN123 "
                                "onvif://www.onvif.org/hardware/NC-200")
            << true << "Front door"
            << "NC-200"
            << "SN123";
        // Name and model are decoded (%2D becomes "-"), whereas the serial keeps its "%20"
        // literally.
        QTest::newRow("percent-encoded UTF-8 name and model, serial as received")
            << answerWithScopes("onvif://www.onvif.org/name/%E7%8E%84%E9%96%A2%E3%82%AB%E3%83%A1"
                                "%E3%83%A9 onvif://www.onvif.org/serial/SN%201 "
                                "onvif://www.onvif.org/hardware/NC%2D200%E5%9E%8B")
            << true << QStringLiteral("玄関カメラ") << QStringLiteral("NC-200型") << "SN%201";
        // E9 opens a three-byte sequence in UTF-8 and nothing follows it, so the bytes are read as
        // Latin-1, where E9 is "é". The answer has no hardware scope either, hence the empty
        // model.
        QTest::newRow("percent-encoded bytes that are not UTF-8: Latin-1")
            << answerWithScopes("onvif://www.onvif.org/name/Caf%E9 "
                                "onvif://www.onvif.org/serial/SN123 ")
            << true << QStringLiteral("Caf\u00e9") << ""
            << "SN123";
        // XML entities are not resolved, so "&amp;" stays five characters long.
        QTest::newRow("entity kept") << answerWithScopes("onvif://www.onvif.org/name/A&amp;B "
                                                         "onvif://www.onvif.org/serial/SN123 "
                                                         "onvif://www.onvif.org/hardware/NC-200")
                                     << true << "A&amp;B"
                                     << "NC-200"
                                     << "SN123";
        QTest::newRow("serial last before the closing tag")
            << answerWithScopes("onvif://www.onvif.org/name/Lobby "
                                "onvif://www.onvif.org/hardware/NC-200 "
                                "onvif://www.onvif.org/serial/SN123")
            << true << "Lobby"
            << "NC-200"
            << "SN123";
        QTest::newRow("scopes separated by tab and line breaks")
            << answerWithScopes("onvif://www.onvif.org/name/Lobby\tonvif://www.onvif.org/hardware/"
                                "NC-200\r\nonvif://www.onvif.org/serial/SN123\n")
            << true << "Lobby"
            << "NC-200"
            << "SN123";
        // Built without answerWithScopes(), whose closing tag would end the value. A value that
        // runs to the end of the data counts as missing, and without a serial the device is
        // dropped.
        QTest::newRow("serial without anything after it")
            << QByteArray("onvif://www.onvif.org/name/Lobby onvif://www.onvif.org/serial/SN123")
            << false << ""
            << ""
            << "";
        // The same rule applied to the name only empties that field, since the serial is ended by
        // a blank.
        QTest::newRow("name without anything after it")
            << QByteArray("onvif://www.onvif.org/serial/SN123 onvif://www.onvif.org/name/Lobby")
            << true << ""
            << ""
            << "SN123";
        // The literal is split after \xff because a hex escape takes in every hex digit that
        // follows, so "\xff1" would be one escape. The serial keeps that byte as U+00FF, while C3
        // A9 in the name becomes a single "é".
        QTest::newRow("raw UTF-8 name read as UTF-8, serial one character per byte")
            << answerWithScopes("onvif://www.onvif.org/name/Caf\xc3\xa9 "
                                "onvif://www.onvif.org/serial/SN\xff"
                                "1 onvif://www.onvif.org/hardware/NC-200")
            << true << QStringLiteral("Caf\u00e9") << "NC-200" << QStringLiteral("SN\u00ff1");
        QTest::newRow("raw bytes that are not UTF-8: Latin-1")
            << answerWithScopes("onvif://www.onvif.org/name/Caf\xe9 "
                                "onvif://www.onvif.org/serial/SN1 "
                                "onvif://www.onvif.org/hardware/NC-200")
            << true << QStringLiteral("Caf\u00e9") << "NC-200"
            << "SN1";
        QTest::newRow("first occurrence of a prefix wins")
            << answerWithScopes("onvif://www.onvif.org/serial/FIRST "
                                "onvif://www.onvif.org/serial/SECOND")
            << true << ""
            << ""
            << "FIRST";
        QTest::newRow("not WS-Discovery at all")
            << QByteArray("GET / HTTP/1.1\r\n\r\n") << false << ""
            << ""
            << "";
        QTest::newRow("empty datagram") << QByteArray() << false << ""
                                        << ""
                                        << "";
    }

    void answers() {
        QFETCH(QByteArray, data);
        QFETCH(bool, listed);
        DeviceDiscoverer discoverer;
        // No socket is involved: the sender's address and the raw datagram go directly into the
        // parsing step.
        discoverer._addDiscoveredDevice(QStringLiteral("192.168.0.5"), data);
        QCOMPARE(discoverer.devices().size(), listed ? 1 : 0);
        // first() needs a list that is not empty, so the fields are compared only when a device is
        // expected.
        if (listed) {
            const Device &device = discoverer.devices().first();
            QCOMPARE(device.ipAddress, QStringLiteral("192.168.0.5"));
            QTEST(device.deviceName, "name");
            QTEST(device.modelName, "model");
            QTEST(device.serialNumber, "serial");
        }
    }

    // The first usable answer of an address wins; an unusable one does not block a later one.
    void firstUsableAnswerWins() {
        DeviceDiscoverer discoverer;
        QList<Device> found;
        connect(&discoverer, &DeviceDiscoverer::deviceFound, this,
                [&](const Device &device) { found.append(device); });
        // An empty serial leaves the whole scope out instead of sending the bare prefix.
        const auto answer = [](const QByteArray &name, const QByteArray &serial) {
            return answerWithScopes(
                "onvif://www.onvif.org/name/" + name + " " +
                (serial.isEmpty() ? QByteArray() : "onvif://www.onvif.org/serial/" + serial) +
                " onvif://www.onvif.org/hardware/NC-200");
        };
        discoverer._addDiscoveredDevice(QStringLiteral("10.0.0.7"), answer("NoSerial", ""));
        discoverer._addDiscoveredDevice(QStringLiteral("10.0.0.7"), answer("First", "SN1"));
        discoverer._addDiscoveredDevice(QStringLiteral("10.0.0.7"), answer("Second", "SN2"));
        discoverer._addDiscoveredDevice(QStringLiteral("10.0.0.8"), answer("Other", "SN3"));
        QCOMPARE(discoverer.devices().size(), 2);
        // The fields are address, name, model and serial. "First" shows that the answer without a
        // serial did not take the place and that "Second" did not overwrite it.
        QCOMPARE(discoverer.devices().at(0), (Device{"10.0.0.7", "First", "NC-200", "SN1"}));
        QCOMPARE(discoverer.devices().at(1).ipAddress, QStringLiteral("10.0.0.8"));
        // Four answers give two signals, in the order of the list, so dropped and repeated answers
        // are not announced.
        QCOMPARE(found, discoverer.devices());
    }

    // Simulated cameras over real sockets, each answering as told.
    void cameras_data() {
        QTest::addColumn<QJsonObject>("settings");
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("listed");
        QTest::addColumn<QString>("expectedName");

        // Two answers arrive from one address, and only one entry may result.
        QTest::newRow("answers both probes: listed once")
            << QJsonObject{} << "Lobby" << true << "Lobby";
        // This row and the next show that either probe is enough by itself, so both have to be
        // sent.
        QTest::newRow("standard probe only")
            << QJsonObject{{"discoveryProbeKinds", "standard"}} << "Lobby" << true << "Lobby";
        QTest::newRow("vendor probe only")
            << QJsonObject{{"discoveryProbeKinds", "vendor"}} << "Lobby" << true << "Lobby";
        QTest::newRow("serial last in its element")
            << QJsonObject{{"discoverySerialLast", true}} << "Lobby" << true << "Lobby";
        QTest::newRow("serial in the middle")
            << QJsonObject{{"discoverySerialLast", false}} << "Lobby" << true << "Lobby";
        QTest::newRow("percent-encoded name")
            << QJsonObject{{"discoveryPercentName", true}} << "Front door" << true << "Front door";
        QTest::newRow("percent-encoded Japanese name")
            << QJsonObject{{"discoveryPercentName", true}} << QStringLiteral("玄関カメラ") << true
            << QStringLiteral("玄関カメラ");
        QTest::newRow("raw UTF-8 Japanese name")
            << QJsonObject{} << QStringLiteral("倉庫北側") << true << QStringLiteral("倉庫北側");
        // 5000 ms scales to 50 ms, well within the 200 ms a socket lives.
        QTest::newRow("delayed within the socket's life")
            << QJsonObject{{"discoveryDelayMs", 5000}} << "Lobby" << true << "Lobby";
        QTest::newRow("silent") << QJsonObject{{"discoverySilent", true}} << "Lobby" << false << "";
        QTest::newRow("no serial")
            << QJsonObject{{"discoveryNoSerial", true}} << "Lobby" << false << "";
        // 60000 ms scales to 600 ms, when the socket has been closed for about 400 ms.
        QTest::newRow("answers after the socket closed itself")
            << QJsonObject{{"discoveryDelayMs", 60000}} << "Lobby" << false << "";
    }

    void cameras() {
        QFETCH(QJsonObject, settings);
        QFETCH(QString, name);
        QFETCH(bool, listed);
        const QString address = QStringLiteral("127.31.0.21");
        // The simulator has to be running before the scan starts, because the probes are sent
        // while execute() is awaited.
        CameraSimulatorProcess simulator({camera(address, settings, name)});
        QVERIFY(simulator.started());

        DeviceDiscoverer discoverer;
        discoverer.setAddresses({proberAddress});
        discoverer.setDestination(QHostAddress(address));
        discoverer.setLocalPort(proberPort);
        TestSupport::await(discoverer.execute());
        // One address means one socket, and it is still open although execute() has finished.
        QCOMPARE(discoverer.openSocketCount(), 1);
        waitUntilClosed(discoverer);
        // Without this wait the row that answers at 600 ms would pass merely because its answer
        // had not been sent yet.
        if (!listed)
            QTest::qWait(700); // past the latest answer
        // Both probes reached the camera, so an empty list comes from its answer and not from a
        // lost probe.
        QCOMPARE(simulator.probes().size(), 2);

        QCOMPARE(discoverer.devices().size(), listed ? 1 : 0);
        if (listed) {
            const Device &device = discoverer.devices().first();
            QCOMPARE(device.ipAddress, address);
            QTEST(device.deviceName, "expectedName");
            QCOMPARE(device.modelName, QStringLiteral("NC-200"));
            QCOMPARE(device.serialNumber, QStringLiteral("SN-21"));
        }
    }

    // Ending closes every socket at once (twice is harmless) and later answers are lost.
    void endReceivingResponses() {
        const QString address = QStringLiteral("127.31.0.22");
        // The answers are due 50 ms after the probes, by which time the sockets are meant to be
        // closed already.
        CameraSimulatorProcess simulator({camera(address, {{"discoveryDelayMs", 5000}})});
        QVERIFY(simulator.started());
        DeviceDiscoverer discoverer;
        discoverer.setAddresses({proberAddress, secondProberAddress});
        discoverer.setDestination(QHostAddress(address));
        discoverer.setLocalPort(proberPort);
        TestSupport::await(discoverer.execute());
        QCOMPARE(discoverer.openSocketCount(), 2);
        discoverer._endReceivingResponses();
        QCOMPARE(discoverer.openSocketCount(), 0);
        discoverer._endReceivingResponses();
        // Long enough for the answers due at 50 ms to have been sent and to have shown up if a
        // socket were still listening.
        QTest::qWait(300);
        // Two sockets with two probes each. The count proves that the camera was asked, so the
        // empty list means its answers were lost.
        QCOMPARE(simulator.probes().size(), 4);
        QVERIFY(discoverer.devices().isEmpty());
    }

    // An address that cannot be bound fails the scan before any probe; the sockets bound before
    // keep listening.
    void bindFailure() {
        QUdpSocket peer;
        QVERIFY(peer.bind(peerAddress, peerPort));
        DeviceDiscoverer discoverer;
        discoverer.setAddresses({proberAddress, QHostAddress(QStringLiteral("203.0.113.77"))});
        discoverer.setDestination(peerAddress, peerPort);
        discoverer.setLocalPort(proberPort);
        QVERIFY_THROWS_EXCEPTION(IOException, TestSupport::await(discoverer.execute()));
        QCOMPARE(discoverer.openSocketCount(), 1);
        QTest::qWait(50);
        // Not even the address that was bound has sent anything, so all the binding must come
        // before the first probe.
        QVERIFY(!peer.hasPendingDatagrams());
    }

    // The host's addresses take part only when IPv4, not loopback and not link-local.
    void hostAddresses() {
        // A machine without a usable address gives an empty list and passes, so the test does not
        // depend on the network it runs in.
        for (const QHostAddress &address : DeviceDiscoverer::_ipAddresses()) {
            QCOMPARE(address.protocol(), QAbstractSocket::IPv4Protocol);
            QVERIFY(!address.isLoopback());
            QVERIFY(!address.isLinkLocal());
        }
    }
};

// Sockets and timers need an application object with an event loop, but no display.
QTEST_GUILESS_MAIN(TestDeviceDiscoverer)
#include "test_device_discoverer.moc"
