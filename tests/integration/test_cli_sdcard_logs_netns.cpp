// nimbora-cli sdcard format and logs end to end on networks this test makes for itself: the test
// process is the PC in a network namespace of its own, joined by a veth link to a "site" namespace
// where the simulated camera lives, on a scaled clock. The format takes the camera off the air
// (it restarts), the command waits it out, sets the quotas and the camera holds them; the log
// archive crosses the link and lands on disk byte for byte. Needs root; skips otherwise.

#include "camera_simulator_process.h"
#include "cli_run.h"
#include "site_namespace.h"

#include <QCryptographicHash>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

namespace {
const QString cameraAddress = QStringLiteral("10.34.0.10");
const QByteArray passwordLine = "admin\n";
} // namespace

class TestCliSdcardLogsNetns : public QObject {
    Q_OBJECT

    std::unique_ptr<SiteNamespace> _site;
    std::unique_ptr<CameraSimulatorProcess> _camera;

private slots:
    void initTestCase() {
        if (const QString reason = SiteNamespace::unavailable(); !reason.isEmpty())
            QSKIP(qPrintable(reason));
        _site = std::make_unique<SiteNamespace>("10.34.0.1/24", QStringList{cameraAddress + "/24"});
        QVERIFY2(_site->made(), "cannot make the site's network");
        qputenv("NIMBORA_TIME_SCALE", "0.001");

        // Off the air longer than the fixed wait after a format, a moment after a quota change;
        // an archive of some megabytes, packed after two polls.
        const QJsonObject lapi{{"sdCard", QJsonObject{{"capacityMB", 30000},
                                                      {"formatOffAirMs", 120000},
                                                      {"quotaOffAirMs", 20000}}},
                               {"logs", QJsonObject{{"packPolls", 2}, {"paddingMB", 4}}}};
        _camera = std::make_unique<CameraSimulatorProcess>(
            QList<CameraSimulatorProcess::Camera>{
                CameraSimulatorProcess::lapiCamera(cameraAddress, lapi)},
            QStringList{"--parts", "lapi"}, _site->prefix());
        QVERIFY2(_camera->started(), "the camera simulator did not start");
    }

    void cleanupTestCase() {
        _camera.reset();
        _site.reset();
    }

    void formatsAcrossTheLink() {
        const CliRun::Run run = CliRun::cli(
            {"sdcard", "format", cameraAddress, "--yes", "--password-stdin"}, passwordLine);
        QCOMPARE(run.out, "This SD card is successfully formatted!\n"
                          "Nimbora 14 GB, video 9 GB, snapshot 3 GB, smart snapshot 3 GB of "
                          "29 GB.\n");
        QCOMPARE(run.status, 0);
        const QJsonObject card = _camera->state()["sdCard"].toObject();
        QCOMPARE(card["formats"].toInt(), 1);
        QCOMPARE(card["offAirPeriods"].toInt(), 3);
        // (The camera restarts for a moment after the second change too.)
        const auto shown = [] {
            const CliRun::Run run = CliRun::cli(
                {"sdcard", "quotas", cameraAddress, "--json", "--password-stdin"}, passwordLine);
            return QJsonDocument::fromJson(run.out.toUtf8()).object();
        };
        QTRY_COMPARE_WITH_TIMEOUT(shown(),
                                  (QJsonObject{{"totalCapability", 29696},
                                               {"recordQuota", 9216},
                                               {"pictureQuota", 3072},
                                               {"aiPictureQuota", 3072}}),
                                  20000);
    }

    void retrievesTheLogsAcrossTheLink() {
        QTemporaryDir folder;
        const QString path = folder.filePath("site-camera.tgz");
        const CliRun::Run run =
            CliRun::cli({"logs", cameraAddress, "-o", path, "--password-stdin"}, passwordLine);
        QCOMPARE(run.err, QString());
        QCOMPARE(run.status, 0);
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray archive = file.readAll();
        const QJsonObject logs = _camera->state()["logs"].toObject();
        QVERIFY(archive.size() > 4 * 1024 * 1024);
        QCOMPARE(archive.size(), logs["archiveBytes"].toInteger());
        QCOMPARE(QString::fromLatin1(
                     QCryptographicHash::hash(archive, QCryptographicHash::Sha256).toHex()),
                 logs["archiveSha256"].toString());
    }
};

QTEST_GUILESS_MAIN(TestCliSdcardLogsNetns)
#include "test_cli_sdcard_logs_netns.moc"
