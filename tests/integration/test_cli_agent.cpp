#include "camera_simulator_process.h"
#include "cli_run.h"
#include "core/settings.h"
#include "registration_file/aes_encryption.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

// nimbora-cli agent against simulated cameras on loopback addresses.
using CliRun::Run;

namespace {

// nimbora-cli agent with the given arguments.
Run cli(const QStringList &arguments) {
    return CliRun::cli(QStringList{QStringLiteral("agent")} + arguments);
}

} // namespace

class TestCliAgent : public QObject {
    Q_OBJECT

    std::unique_ptr<CameraSimulatorProcess> _simulator;

private slots:
    void initTestCase() {
        // The key table is loaded into the test process itself, because switchAndBackUp() decrypts
        // the backup here and not through the command line.
        AESEncryption::load(Settings::instance().keyTable);
        // The first camera's 3, apiVersion 2 and adminRightsHeld are the values info() expects to
        // be printed. The second camera's "refuse" leads to the "Could not connect to device."
        // rows of failures_data().
        _simulator = std::make_unique<CameraSimulatorProcess>(QList<CameraSimulatorProcess::Camera>{
            {QStringLiteral("127.0.59.2"), QStringLiteral("Door"), QStringLiteral("NC-1"),
             QStringLiteral("SER-59-2"),
             CameraSimulatorProcess::agentSettings(
                 3, 100000,
                 {{QStringLiteral("apiVersion"), 2}, {QStringLiteral("adminRightsHeld"), true}})},
            {QStringLiteral("127.0.59.3"), QStringLiteral("Gate"), QStringLiteral("NC-1"),
             QStringLiteral("SER-59-3"),
             CameraSimulatorProcess::agentSettings(
                 0, 300, {{QStringLiteral("misbehaviour"), QStringLiteral("refuse")}})}});
        QVERIFY(_simulator->started());
    }

    void cleanupTestCase() { _simulator.reset(); }

    void info() {
        const Run text = cli({QStringLiteral("info"), QStringLiteral("127.0.59.2")});
        QCOMPARE(text.status, 0);
        // The text form has one name and value per line, parted by a tab. The value of Enabled is
        // not fixed, so only the text before and after it is compared.
        QVERIFY2(text.out.startsWith(QStringLiteral("APIVersion\t2\nEnabled\t")),
                 qPrintable(text.out));
        QVERIFY(text.out.endsWith(QStringLiteral("ClientStatus\t3\nAdminRightsHeld\ttrue\n")));

        const Run json =
            cli({QStringLiteral("info"), QStringLiteral("127.0.59.2"), QStringLiteral("--json")});
        QCOMPARE(json.status, 0);
        // Output that is not a JSON object gives an empty object here, and the comparison of keys
        // then fails.
        const QJsonObject object = QJsonDocument::fromJson(json.out.toUtf8()).object();
        // QJsonObject returns its keys sorted, whatever order they were printed in. This checks
        // that the set is exact; the order is checked on the raw text below.
        QCOMPARE(object.keys(),
                 (QStringList{"adminRightsHeld", "apiVersion", "clientStatus", "enabled"}));
        QCOMPARE(object.value(QStringLiteral("apiVersion")).toInt(), 2);
        QCOMPARE(object.value(QStringLiteral("clientStatus")).toInt(), 3);
        QCOMPARE(object.value(QStringLiteral("adminRightsHeld")).toBool(), true);
        QVERIFY(object.value(QStringLiteral("enabled")).toInt() > 0);
        QVERIFY(json.out.indexOf(QStringLiteral("apiVersion")) <
                json.out.indexOf(QStringLiteral("adminRightsHeld")));
    }

    void switchAndBackUp() {
        // Every step is a separate command, and info reads the result back from the camera: status
        // 1 after disable, 3 again after enable.
        QCOMPARE(cli({QStringLiteral("disable"), QStringLiteral("127.0.59.2")}).status, 0);
        QVERIFY(cli({QStringLiteral("info"), QStringLiteral("127.0.59.2")})
                    .out.contains(QStringLiteral("ClientStatus\t1\n")));
        QCOMPARE(cli({QStringLiteral("enable"), QStringLiteral("127.0.59.2")}).status, 0);
        QVERIFY(cli({QStringLiteral("info"), QStringLiteral("127.0.59.2")})
                    .out.contains(QStringLiteral("ClientStatus\t3\n")));

        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("backup.ini"));
        const Run backup = cli(
            {QStringLiteral("backup"), QStringLiteral("127.0.59.2"), QStringLiteral("-o"), path});
        QCOMPARE(backup.status, 0);
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        // The backup is encrypted text that holds JSON. If decryption or parsing went wrong, the
        // lookup below would find no serial number and the comparison would fail.
        const QJsonObject content =
            QJsonDocument::fromJson(
                AESEncryption::decryptNow(QString::fromUtf8(file.readAll())).toUtf8())
                .object();
        QCOMPARE(
            content.value(QStringLiteral("device")).toObject().value(QStringLiteral("serial_num")),
            QJsonValue(QStringLiteral("SER-59-2")));
    }

    // Failures: the exception's text on standard error and a non-zero status.
    void failures_data() {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("error");
        QTest::newRow("info, refused")
            << QStringList{"info", "127.0.59.3"} << "Could not connect to device.";
        QTest::newRow("enable, refused")
            << QStringList{"enable", "127.0.59.3"} << "Could not connect to device.";
        QTest::newRow("disable, refused")
            << QStringList{"disable", "127.0.59.3"} << "Could not connect to device.";
        // Neither the camera nor the output path is usable here. The expected text is the
        // connection error, so that one must be reported rather than the unwritable file.
        QTest::newRow("backup, refused")
            << QStringList{"backup", "127.0.59.3", "-o", "/nonexistent-agent-test/x.ini"}
            << "Could not connect to device.";
        // This camera answers, which leaves the missing directory as the cause of the failure.
        QTest::newRow("backup, unwritable")
            << QStringList{"backup", "127.0.59.2", "-o", "/nonexistent/dir/x.ini"}
            << "Unable to write";
        // The remaining rows are mistakes in the arguments. Those that name a camera use the one
        // that answers, so a refused connection cannot be what fails them.
        QTest::newRow("backup without -o")
            << QStringList{"backup", "127.0.59.2"} << "The output file (-o FILE) is missing.";
        QTest::newRow("not an address")
            << QStringList{"info", "camera.local"} << "\"camera.local\" is not an IPv4 address.";
        QTest::newRow("unknown command")
            << QStringList{"reboot", "127.0.59.2"} << "Unknown agent command: reboot";
        QTest::newRow("extra argument")
            << QStringList{"enable", "127.0.59.2", "now"} << "Unknown argument: now";
    }

    void failures() {
        QFETCH(QStringList, arguments);
        QFETCH(QString, error);
        const Run run = cli(arguments);
        QVERIFY(run.status != 0);
        // The expected text may stand anywhere in the output, so a row can give just the fixed
        // part of a message, such as "Unable to write".
        QVERIFY2(run.err.contains(error), qPrintable(run.err));
    }
};

QTEST_GUILESS_MAIN(TestCliAgent)
#include "test_cli_agent.moc"
