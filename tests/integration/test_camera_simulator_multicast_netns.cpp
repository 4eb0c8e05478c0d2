#include "discovery_camera_simulator.h"
#include "site_namespace.h"

#include <QNetworkDatagram>
#include <QNetworkInterface>
#include <QSet>
#include <QTest>
#include <QUdpSocket>
#include <QUuid>

// The simulated cameras answer WS-Discovery as ONVIF cameras do: probes sent to the multicast
// group 239.255.255.250:3702 by any client, in the forms such clients write them, and probes sent
// to a camera's own address. The test process moves into a network namespace of its own (the
// client's side) joined by a veth link to a second one (the site) that holds the cameras. Needs
// root; skips otherwise.
namespace {
const QString clientAddress = QStringLiteral("10.33.1.1");
const QStringList answeringCameras{QStringLiteral("10.33.1.10"), QStringLiteral("10.33.1.11")};

// A probe as WS-Discovery clients write it: SOAP 1.2, WS-Addressing 2004/08, with the given body.
QByteArray probe(const QString &messageId, const QString &body) {
    return QStringLiteral(
               "<?xml version=\"1.0\" encoding=\"UTF-8\"?>"
               "<s:Envelope xmlns:s=\"http://www.w3.org/2003/05/soap-envelope\" "
               "xmlns:a=\"http://schemas.xmlsoap.org/ws/2004/08/addressing\">"
               "<s:Header><a:Action s:mustUnderstand=\"1\">"
               "http://schemas.xmlsoap.org/ws/2005/04/discovery/Probe</a:Action>"
               "<a:MessageID>urn:uuid:%1</a:MessageID>"
               "<a:ReplyTo><a:Address>"
               "http://schemas.xmlsoap.org/ws/2004/08/addressing/role/anonymous</a:Address>"
               "</a:ReplyTo><a:To s:mustUnderstand=\"1\">urn:schemas-xmlsoap-org:ws:2005:04:"
               "discovery</a:To></s:Header><s:Body>%2</s:Body></s:Envelope>")
        .arg(messageId, body)
        .toUtf8();
}

// Gives the bare id from the RelatesTo element, or an empty string when there is none. The search
// leaves out the namespace prefix, which the sender chooses. The matched text is 19 characters
// long, so a match at index 3 makes the id start at index 22 and run to the next tag.
QString relatesTo(const QByteArray &answer) {
    const qsizetype start = answer.indexOf("RelatesTo>urn:uuid:");
    if (start < 0)
        return {};
    const qsizetype from = start + qsizetype(sizeof("RelatesTo>urn:uuid:") - 1);
    return QString::fromLatin1(answer.mid(from, answer.indexOf('<', from) - from));
}
} // namespace

class TestCameraSimulatorMulticastNetns : public QObject {
    Q_OBJECT

    std::unique_ptr<SiteNamespace> _network;
    std::unique_ptr<DiscoveryCameraSimulator> _cameras;
    QUdpSocket _client;
    // Answers received, by the message id they answer: the senders' addresses.
    QHash<QString, QStringList> _answers;

    void receive() {
        // Reads until the socket is empty, because Qt does not signal readyRead for later
        // datagrams while one is left unread.
        while (_client.hasPendingDatagrams()) {
            const QNetworkDatagram datagram = _client.receiveDatagram();
            if (datagram.data().contains("ProbeMatches"))
                _answers[relatesTo(datagram.data())] << datagram.senderAddress().toString();
        }
    }

    // Sends a probe and waits for the answers of the expected cameras. A probe that no camera
    // should answer is followed by a multicast one that all answer: the cameras take the probes
    // that reach the group's socket in the order they arrive, so once the second is answered the
    // first would have been.
    QStringList answersTo(const QByteArray &datagram, const QString &messageId,
                          const QString &destination, qsizetype expected) {
        _client.writeDatagram(datagram, QHostAddress(destination), 3702);
        // With nothing expected, a wait for at least zero answers would end at once and prove
        // nothing, hence the second probe. It names no type, so both answering cameras reply and
        // the wait ends at two.
        if (expected == 0) {
            const QString marker = QUuid::createUuid().toString(QUuid::WithoutBraces);
            _client.writeDatagram(
                probe(marker, QStringLiteral("<d:Probe "
                                             "xmlns:d=\"http://schemas.xmlsoap.org/ws/2005/04/"
                                             "discovery\"/>")),
                QHostAddress(QStringLiteral("239.255.255.250")), 3702);
            (void)QTest::qWaitFor([&] { return _answers.value(marker).size() >= 2; }, 10000);
        } else {
            (void)QTest::qWaitFor([&] { return _answers.value(messageId).size() >= expected; },
                                  10000);
        }
        // When answers are still missing after 10 seconds, the short list is returned and the
        // caller's comparison shows who is absent. Sorting takes out the order of arrival, which
        // is not fixed.
        QStringList senders = _answers.value(messageId);
        senders.sort();
        return senders;
    }

private slots:
    void initTestCase() {
        if (const QString reason = SiteNamespace::unavailable(); !reason.isEmpty())
            QSKIP(qPrintable(reason));
        // From here on this process is the client, on networks of its own.
        QStringList siteAddresses;
        for (const char *host : {"2", "10", "11", "12"})
            siteAddresses << QStringLiteral("10.33.1.%1/24").arg(QLatin1String(host));
        _network =
            std::make_unique<SiteNamespace>(clientAddress + QStringLiteral("/24"), siteAddresses);
        QVERIFY2(_network->made(), "cannot make the site's network");
        QVERIFY(SiteNamespace::ip(QStringLiteral("route add 224.0.0.0/4 dev ") +
                                  SiteNamespace::pcLink()));
        _cameras = std::make_unique<DiscoveryCameraSimulator>(
            QList<DiscoveryCameraSimulator::Camera>{
                {"10.33.1.10", "North", "NC-100", "SN110", {}},
                {"10.33.1.11", "South", "NC-100", "SN111", {}},
                {"10.33.1.12", "Quiet", "NC-100", "SN112", {{"discoverySilent", true}}}},
            QStringList{"--listen-broadcast", "--parts", "ws-discovery"}, _network->prefix());
        QVERIFY(_cameras->started());
        QVERIFY(_client.bind(QHostAddress(clientAddress), 0));
        connect(&_client, &QUdpSocket::readyRead, this,
                &TestCameraSimulatorMulticastNetns::receive);
    }

    void cleanupTestCase() {
        _cameras.reset();
        _network.reset();
    }

    // Probes in the forms that WS-Discovery clients send, to the group and to one camera.
    void probes_data() {
        QTest::addColumn<QString>("body");
        QTest::addColumn<QString>("destination");
        QTest::addColumn<QStringList>("answeredBy");

        const QString group = QStringLiteral("239.255.255.250");
        const QString ns = QStringLiteral("xmlns:d=\"http://schemas.xmlsoap.org/ws/2005/04/"
                                          "discovery\" xmlns:dn=\"http://www.onvif.org/ver10/"
                                          "network/wsdl\" xmlns:tds=\"http://www.onvif.org/ver10/"
                                          "device/wsdl\"");
        QTest::newRow("prefixed, video transmitter")
            << "<d:Probe " + ns + "><d:Types>dn:NetworkVideoTransmitter</d:Types></d:Probe>"
            << group << answeringCameras;
        QTest::newRow("default namespace, no prefix")
            << "<Probe xmlns=\"http://schemas.xmlsoap.org/ws/2005/04/discovery\"><Types "
               "xmlns:dp0=\"http://www.onvif.org/ver10/network/wsdl\">dp0:NetworkVideoTransmitter"
               "</Types></Probe>"
            << group << answeringCameras;
        QTest::newRow("no types") << "<d:Probe " + ns + "/>" << group << answeringCameras;
        QTest::newRow("empty types")
            << "<d:Probe " + ns + "><d:Types></d:Types></d:Probe>" << group << answeringCameras;
        QTest::newRow("ONVIF device")
            << "<d:Probe " + ns + "><d:Types>tds:Device</d:Types></d:Probe>" << group
            << answeringCameras;
        QTest::newRow("two types, one a camera")
            << "<d:Probe " + ns +
                   "><d:Types>p:Printer dn:NetworkVideoTransmitter</d:Types>"
                   "</d:Probe>"
            << group << answeringCameras;
        QTest::newRow("vendor probe")
            << "<d:VendorProbe " + ns +
                   "><d:Types>dn:NetworkVideoTransmitter</d:Types></d:VendorProbe>"
            << group << answeringCameras;
        QTest::newRow("a printer is asked for: no answer")
            << "<d:Probe " + ns + "><d:Types>p:PrintDeviceType</d:Types></d:Probe>" << group
            << QStringList{};
        // Sent by unicast, so the other camera must stay out of the list.
        QTest::newRow("to one camera's address")
            << "<d:Probe " + ns + "><d:Types>dn:NetworkVideoTransmitter</d:Types></d:Probe>"
            << "10.33.1.11" << QStringList{"10.33.1.11"};
        QTest::newRow("to the silent camera's address") << "<d:Probe " + ns + "/>"
                                                        << "10.33.1.12" << QStringList{};
    }

    void probes() {
        QFETCH(QString, body);
        QFETCH(QString, destination);
        QFETCH(QStringList, answeredBy);
        QVERIFY(_cameras && _cameras->started());
        // _answers is not emptied between rows. A fresh id keeps a late answer to an earlier probe
        // out of this row's list.
        const QString messageId = QUuid::createUuid().toString(QUuid::WithoutBraces);
        QCOMPARE(answersTo(probe(messageId, body), messageId, destination, answeredBy.size()),
                 answeredBy);
    }
};

QTEST_GUILESS_MAIN(TestCameraSimulatorMulticastNetns)
#include "test_camera_simulator_multicast_netns.moc"
