// The simulated camera is as strict as a camera: it takes a quota change only in the form the
// cameras take it (the nine members in their order, all integers; anything else is refused and
// changes nothing, unless the camera is told to be lenient), and a fixed Wi-Fi address only when it
// is a free, usable address of its network. Driven through the program's own local API client.

#include "camera/local_device_connector.h"
#include "camera_simulator_process.h"
#include "test_support.h"

#include <QJsonDocument>
#include <QtTest>

using TestSupport::await;

namespace {
const QString cameraAddress = QStringLiteral("127.0.14.10");
const QString otherCamera = QStringLiteral("127.0.14.11");
const QString quotaPath = QStringLiteral("/LAPI/V1.0/Channels/0/Storage/Quota");
const QString inForm =
    QStringLiteral(R"({"StoreCapacityUnit":1,"RecordUsedCapability":0,"PictureUsedCapability":0,)"
                   R"("AIPictureUsedCapacity":0,"UsedCapacity":0,"TotalCapability":1000,)"
                   R"("RecordQuota":100,"PictureQuota":200,"AIPictureQuota":700})");
} // namespace

class TestCameraSimulatorStrictAnswers : public QObject {
    Q_OBJECT

    std::unique_ptr<CameraSimulatorProcess> camera;

    static void aim(LocalDeviceConnector &lapi) {
        lapi.ipAddress = cameraAddress;
        lapi.password = QStringLiteral("admin");
    }

    int quotaChanges() { return camera->state()["sdCard"].toObject()["quotaChanges"].toInt(); }

private slots:
    void initTestCase() {
        camera = std::make_unique<CameraSimulatorProcess>(
            QList<CameraSimulatorProcess::Camera>{CameraSimulatorProcess::lapiCamera(cameraAddress),
                                                  CameraSimulatorProcess::lapiCamera(otherCamera)});
        QVERIFY2(camera->started(), "the camera simulator did not start");
    }
    void cleanupTestCase() { camera.reset(); }

    void bodies_data() {
        QTest::addColumn<QString>("body");
        QTest::addColumn<bool>("lenient");
        QTest::addColumn<bool>("taken");
        QString reordered = inForm;
        reordered.replace(R"("StoreCapacityUnit":1,"RecordUsedCapability":0)",
                          R"("RecordUsedCapability":0,"StoreCapacityUnit":1)");
        QString extra = inForm;
        extra.replace(R"("UsedCapacity":0,)", R"("UsedCapacity":0,"Spare":0,)");
        QString missing = inForm;
        missing.replace(R"("UsedCapacity":0,)", "");
        QString misnamed = inForm;
        misnamed.replace("AIPictureUsedCapacity", "AIPictureUsedCapability");
        QString text = inForm;
        text.replace(R"("RecordQuota":100)", R"("RecordQuota":"100")");
        QTest::newRow("the cameras' form") << inForm << false << true;
        QTest::newRow("members out of order") << reordered << false << false;
        QTest::newRow("a member more") << extra << false << false;
        QTest::newRow("a member less") << missing << false << false;
        QTest::newRow("the lookalike name") << misnamed << false << false;
        QTest::newRow("a number as text") << text << false << false;
        QTest::newRow("out of order, lenient camera") << reordered << true << true;
    }
    void bodies() {
        QFETCH(QString, body);
        QFETCH(bool, lenient);
        QFETCH(bool, taken);
        QVERIFY(camera->configure({{"sdCard", QJsonObject{{"lenientQuotaBody", lenient}}}}));
        const int before = quotaChanges();
        LocalDeviceConnector lapi;
        aim(lapi);
        const LapiResponse response = await(lapi._requestHTTPPut(cameraAddress, quotaPath, body));
        const int code =
            QJsonDocument::fromJson(response.body)["Response"]["ResponseCode"].toInt(-1);
        QCOMPARE(code, taken ? 0 : 1);
        QCOMPARE(quotaChanges(), before + (taken ? 1 : 0));
    }

    // What the program sends is taken as it stands.
    void theProgramsOwnChange() {
        QVERIFY(camera->configure({{"sdCard", QJsonObject{}}}));
        LocalDeviceConnector lapi;
        aim(lapi);
        QVERIFY(await(lapi.setSDCardQuotas(2000, 1000, 500, 500)));
        QCOMPARE(camera->state()["sdCard"].toObject()["quotas"].toObject()["RecordQuota"].toInt(),
                 1000);
    }

    void wifiAddresses_data() {
        QTest::addColumn<QString>("address");
        QTest::addColumn<QString>("netmask");
        QTest::addColumn<QString>("gateway");
        QTest::addColumn<bool>("taken");
        QTest::newRow("usable") << "10.7.0.5"
                                << "255.255.255.0"
                                << "10.7.0.1" << true;
        QTest::newRow("no gateway") << "10.7.0.6"
                                    << "255.255.255.0"
                                    << "0.0.0.0" << true;
        QTest::newRow("network address") << "10.7.0.0"
                                         << "255.255.255.0"
                                         << "10.7.0.1" << false;
        QTest::newRow("broadcast address") << "10.7.0.255"
                                           << "255.255.255.0"
                                           << "10.7.0.1" << false;
        QTest::newRow("gateway on another network") << "10.7.0.5"
                                                    << "255.255.255.0"
                                                    << "10.8.0.1" << false;
        QTest::newRow("gateway is the address") << "10.7.0.5"
                                                << "255.255.255.0"
                                                << "10.7.0.5" << false;
        QTest::newRow("multicast") << "224.0.0.5"
                                   << "255.255.255.0"
                                   << "224.0.0.1" << false;
        QTest::newRow("this camera's wired address") << cameraAddress << "255.255.255.0"
                                                     << "0.0.0.0" << false;
        QTest::newRow("another camera's address") << otherCamera << "255.255.255.0"
                                                  << "0.0.0.0" << false;
    }
    void wifiAddresses() {
        QFETCH(QString, address);
        QFETCH(QString, netmask);
        QFETCH(QString, gateway);
        QFETCH(bool, taken);
        LocalDeviceConnector lapi;
        aim(lapi);
        LapiObject ipv4 = await(lapi.getWiFiIPV4())["Response"]["Data"];
        const LapiObject before = ipv4;
        ipv4["IPGetType"] = 0;
        ipv4["Address"] = address.toStdString();
        ipv4["Netmask"] = netmask.toStdString();
        ipv4["Gateway"] = gateway.toStdString();
        QCOMPARE(await(lapi.putWiFiIPV4(ipv4)), taken);
        const LapiObject after = await(lapi.getWiFiIPV4())["Response"]["Data"];
        QCOMPARE(after == ipv4, taken);
        if (!taken)
            QVERIFY(after == before);
    }
};

QTEST_GUILESS_MAIN(TestCameraSimulatorStrictAnswers)
#include "test_camera_simulator_strict_answers.moc"
