// The camera simulator's WS-Discovery answers read by a client written by others: the npm "onvif"
// package (the version pinned in tests/fixtures/interop/package.json), probing the multicast group
// from the PC into a site namespace with two cameras, one announcing a Japanese name.

#include "camera_simulator_process.h"
#include "site_namespace.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStandardPaths>
#include <QTest>
#include <QUrl>
#include <QUuid>

#include <memory>

namespace {
const QString interopFolder = QStringLiteral(NIMBORA_SOURCE_DIR "/tests/fixtures/interop");
const QString japaneseName = QStringLiteral("玄関カメラ");

struct Probe {
    QString messageId;
    QJsonArray found;
};

// One probe by the client; what it heard, by camera address.
Probe probe() {
    Probe result;
    result.messageId = QUuid::createUuid().toString(QUuid::WithoutBraces);
    QProcess node;
    node.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    node.start(QStringLiteral("node"),
               {interopFolder + "/onvif_probe.js", result.messageId, QStringLiteral("1500")});
    if (!node.waitForFinished(30000))
        return result;
    result.found = QJsonDocument::fromJson(node.readAllStandardOutput())
                       .object()
                       .value(QStringLiteral("found"))
                       .toArray();
    return result;
}

QJsonObject answerFrom(const QJsonArray &found, const QString &address) {
    for (const QJsonValue &answer : found)
        if (answer[QStringLiteral("address")].toString() == address)
            return answer.toObject();
    return {};
}
} // namespace

class TestOnvifClientNetns : public QObject {
    Q_OBJECT

    std::unique_ptr<SiteNamespace> _site;

    std::unique_ptr<CameraSimulatorProcess> startCameras() {
        auto cameras = std::make_unique<CameraSimulatorProcess>(
            QList<CameraSimulatorProcess::Camera>{
                {"10.36.0.10",
                 japaneseName,
                 "NC-200",
                 "SN-ONVIF-10",
                 {{"discoveryPercentName", true}}},
                {"10.36.0.11", "Lobby", "NC-100", "SN-ONVIF-11", {}}},
            QStringList{"--listen-broadcast", "--parts", "ws-discovery"}, _site->prefix());
        return cameras;
    }

private slots:
    void initTestCase() {
        if (const QString reason = SiteNamespace::unavailable(); !reason.isEmpty())
            QSKIP(qPrintable(reason));
        if (QStandardPaths::findExecutable(QStringLiteral("node")).isEmpty())
            QSKIP("node is not installed: the interop test with the npm onvif client is skipped");
        if (!QFileInfo::exists(interopFolder + "/node_modules/onvif/package.json"))
            QSKIP("the npm onvif client is not installed (scripts/bootstrap installs it with npm "
                  "into tests/fixtures/interop): the interop test is skipped");
        _site = std::make_unique<SiteNamespace>("10.36.0.1/24",
                                                QStringList{"10.36.0.10/24", "10.36.0.11/24"});
        QVERIFY(_site->made());
        // The group is reached over the link to the site.
        QVERIFY(SiteNamespace::ip("route add 224.0.0.0/4 dev " + SiteNamespace::pcLink()));
    }
    void cleanupTestCase() { _site.reset(); }

    // Every camera answers the client's probe (its MessageID carries an xmlns attribute) with a
    // RelatesTo equal to that MessageID, the type probed for, and its scopes; the Japanese name is
    // percent-encoded as a URI; the InstanceId changes when the simulator starts again.
    void answersTheClient() {
        auto cameras = startCameras();
        QVERIFY(cameras->started());
        const Probe first = probe();
        QCOMPARE(first.found.size(), 2);
        for (const QString &address :
             {QStringLiteral("10.36.0.10"), QStringLiteral("10.36.0.11")}) {
            const QJsonObject answer = answerFrom(first.found, address);
            QCOMPARE(answer["relatesTo"].toString(), "urn:uuid:" + first.messageId);
            QVERIFY2(answer["types"].toString().split(' ').contains("dn:NetworkVideoTransmitter"),
                     qPrintable(answer["types"].toString()));
        }
        const QString scopes = answerFrom(first.found, "10.36.0.10")["scopes"].toString();
        const QString nameScope = "onvif://www.onvif.org/name/" +
                                  QString::fromLatin1(QUrl::toPercentEncoding(japaneseName));
        QVERIFY2(scopes.split(' ').contains(nameScope), qPrintable(scopes));
        QVERIFY(scopes.contains("onvif://www.onvif.org/serial/SN-ONVIF-10"));
        const QString instance = answerFrom(first.found, "10.36.0.10")["instanceId"].toString();
        QVERIFY(!instance.isEmpty());

        cameras.reset();
        cameras = startCameras();
        QVERIFY(cameras->started());
        const Probe second = probe();
        QCOMPARE(second.found.size(), 2);
        QVERIFY(answerFrom(second.found, "10.36.0.10")["instanceId"].toString() != instance);
    }
};

QTEST_GUILESS_MAIN(TestOnvifClientNetns)
#include "test_onvif_client_netns.moc"
