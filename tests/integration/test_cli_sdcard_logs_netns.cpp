// nimbora-cli sdcard format and logs end to end on networks this test makes for itself: the test
// process is the PC in a network namespace of its own, joined by a veth link to a "site" namespace
// where the simulated camera lives, on a scaled clock. The format takes the camera off the air
// (it restarts), the command waits it out, sets the quotas and the camera holds them; the log
// archive crosses the link and lands on disk byte for byte. Needs root; skips otherwise.

#include "camera_simulator_process.h"
#include "cli_run.h"
#include "test_support.h"

#include <QCryptographicHash>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

#include <sched.h>

namespace {
const QString id = QString::number(QCoreApplication::applicationPid());
const QString site = QStringLiteral("nimbora-u%1-site").arg(id);
const QString cameraAddress = QStringLiteral("10.34.0.10");
const QByteArray passwordLine = "admin\n";

bool ip(const QString &arguments) {
    QProcess process;
    process.setProcessChannelMode(QProcess::ForwardedChannels);
    process.start(QStringLiteral("ip"), arguments.split(QLatin1Char(' ')));
    return process.waitForFinished(10000) && process.exitStatus() == QProcess::NormalExit &&
           process.exitCode() == 0;
}
} // namespace

class TestCliSdcardLogsNetns : public QObject {
    Q_OBJECT

    bool _siteMade = false;
    std::unique_ptr<CameraSimulatorProcess> _camera;

private slots:
    void initTestCase() {
        if (!TestSupport::isRoot())
            QSKIP("needs root to make network namespaces; run the tests as root to include it");
        if (QStandardPaths::findExecutable(QStringLiteral("ip")).isEmpty())
            QSKIP("needs the ip command (iproute2)");
        // Before any socket: from here on this process is the PC on networks of its own.
        QVERIFY2(unshare(CLONE_NEWNET) == 0, "cannot enter a network namespace of its own");
        qputenv("NIMBORA_TIME_SCALE", "0.001");
        QVERIFY(ip("link set lo up"));
        QVERIFY(ip("netns add " + site));
        _siteMade = true;
        QVERIFY(ip("-n " + site + " link set lo up"));
        const QString pcLink = QStringLiteral("p%1").arg(id);
        const QString siteLink = QStringLiteral("s%1").arg(id);
        QVERIFY(ip(QStringLiteral("link add name %1 type veth peer name %2 netns %3")
                       .arg(pcLink, siteLink, site)));
        QVERIFY(ip(QStringLiteral("addr add 10.34.0.1/24 dev %1").arg(pcLink)));
        QVERIFY(ip(QStringLiteral("link set %1 up").arg(pcLink)));
        QVERIFY(
            ip(QStringLiteral("-n %1 addr add %2/24 dev %3").arg(site, cameraAddress, siteLink)));
        QVERIFY(ip(QStringLiteral("-n %1 link set %2 up").arg(site, siteLink)));

        // Off the air longer than the fixed wait after a format, a moment after a quota change;
        // an archive of some megabytes, packed after two polls.
        const QJsonObject lapi{{"sdCard", QJsonObject{{"capacityMB", 30000},
                                                      {"formatOffAirMs", 120000},
                                                      {"quotaOffAirMs", 20000}}},
                               {"logs", QJsonObject{{"packPolls", 2}, {"paddingMB", 4}}}};
        _camera = std::make_unique<CameraSimulatorProcess>(
            QList<CameraSimulatorProcess::Camera>{
                CameraSimulatorProcess::lapiCamera(cameraAddress, lapi)},
            QStringList{"--parts", "lapi"}, QStringList{"ip", "netns", "exec", site});
        QVERIFY2(_camera->started(), "the camera simulator did not start");
    }

    void cleanupTestCase() {
        _camera.reset();
        if (_siteMade)
            ip("netns del " + site);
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
