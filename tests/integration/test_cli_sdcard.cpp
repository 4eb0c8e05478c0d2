// nimbora-cli sdcard against a simulated camera that restarts after a format, on a scaled clock:
// the whole format with its quotas read back from the camera, the quotas view, and the ways the
// camera or the user stop it.

#include "cli_camera_test.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QTest>

#include <memory>

#include <csignal>

namespace {
const QString cameraAddress = QStringLiteral("127.0.12.21");
using CliCameraTest::passwordLine;
const QString communication = CliCameraTest::communicationFailed;
const QString formattingFailed = QStringLiteral("Formatting failed. Please try again later.");

using CliRun::Run;

QStringList sdcard(const QStringList &arguments) {
    return QStringList{QStringLiteral("sdcard")} + arguments +
           QStringList{QStringLiteral("--password-stdin")};
}
} // namespace

class TestCliSdcard : public QObject {
    Q_OBJECT

    std::unique_ptr<CameraSimulatorProcess> camera;
    int cards = 0;

    // A fresh card made from these settings (and the end of any restart), answers as JSON again.
    void cardSettings(const QJsonObject &settings) {
        QJsonObject withId = settings;
        withId.insert("cardId", ++cards);
        QVERIFY(camera->configure({{"sdCard", withId}, {"rawBodies", QJsonObject()}}));
    }

    // The card in the camera now; the camera makes it from the settings when it is first used.
    QJsonObject card() {
        const QJsonObject card = camera->state()["sdCard"].toObject();
        return card["cardId"].toInt() == cards ? card : QJsonObject{{"formats", 0}};
    }

    // The bodies of the quota changes the camera received since clearRequests().
    QStringList quotaBodies() {
        QStringList bodies;
        for (const QJsonValue &request : camera->newRequests())
            if (request["method"] == "PUT" && request["authorization"].isString() &&
                request["target"].toString().endsWith("/Storage/Quota"))
                bodies << request["body"].toString();
        return bodies;
    }

private slots:
    void initTestCase() { CliCameraTest::startCamera(camera, cameraAddress); }
    void cleanupTestCase() { camera.reset(); }
    void init() {
        // A 30,000-MB card; the camera stays off the air longer than the fixed wait after a
        // format (so the readiness probes meet a silent camera), and a moment after a quota change.
        cardSettings({{"capacityMB", 30000}, {"formatOffAirMs", 120000}, {"quotaOffAirMs", 20000}});
        camera->clearRequests();
    }

    // The whole run: format, the wait, the quotas (half the card or the one given), the second
    // wait; the camera holds the quotas of the second request.
    void formatsAndSetsTheQuotas_data() {
        QTest::addColumn<QStringList>("options");
        QTest::addColumn<QByteArray>("input");
        QTest::addColumn<QString>("quotasLine");
        QTest::addColumn<QList<int>>("first");  // total, record, picture, AI picture (MB)
        QTest::addColumn<QList<int>>("second"); // the same, as the camera keeps them
        QTest::newRow("half the card")
            << QStringList{"--yes"} << passwordLine
            << "Nimbora 14 GB, video 9 GB, snapshot 3 GB, smart snapshot 3 GB of 29 GB."
            << QList<int>{29696, 9216, 3072, 17408} << QList<int>{29696, 9216, 3072, 3072};
        QTest::newRow("Nimbora quota given")
            << QStringList{"--yes", "--nimbora-quota", "10"} << passwordLine
            << "Nimbora 10 GB, video 11 GB, snapshot 4 GB, smart snapshot 4 GB of 29 GB."
            << QList<int>{29696, 11264, 4096, 14336} << QList<int>{29696, 11264, 4096, 4096};
        // Confirmed on standard input, before the password.
        QTest::newRow("confirmed")
            << QStringList{} << QByteArray("y\nadmin\n")
            << "Nimbora 14 GB, video 9 GB, snapshot 3 GB, smart snapshot "
               "3 GB of 29 GB."
            << QList<int>{29696, 9216, 3072, 17408} << QList<int>{29696, 9216, 3072, 3072};
    }
    void formatsAndSetsTheQuotas() {
        QFETCH(QStringList, options);
        QFETCH(QByteArray, input);
        QFETCH(QString, quotasLine);
        QFETCH(QList<int>, first);
        QFETCH(QList<int>, second);
        const Run run = CliRun::cli(sdcard(QStringList{"format", cameraAddress} + options), input);
        QCOMPARE(run.out, "This SD card is successfully formatted!\n" + quotasLine + "\n");
        QCOMPARE(run.status, 0);
        QVERIFY2(!run.err.contains("Could not") && !run.err.contains("failed"),
                 qPrintable(run.err));

        // One format, and the camera was off the air after it and after the first quota change.
        const QJsonObject state = card();
        QCOMPARE(state["formats"].toInt(), 1);
        QCOMPARE(state["offAirPeriods"].toInt(), 3);

        const auto body = [](const QList<int> &values) {
            return QStringLiteral(R"("TotalCapability":%1,"RecordQuota":%2,"PictureQuota":%3,)"
                                  R"("AIPictureQuota":%4})")
                .arg(values[0])
                .arg(values[1])
                .arg(values[2])
                .arg(values[3]);
        };
        const QStringList bodies = quotaBodies();
        QCOMPARE(bodies.size(), 2);
        QVERIFY2(bodies[0].endsWith(body(first)), qPrintable(bodies[0]));
        QVERIFY2(bodies[1].endsWith(body(second)), qPrintable(bodies[1]));

        // Read back from the camera, as the camera keeps them and as the command shows them.
        const QJsonObject quotas = state["quotas"].toObject();
        QCOMPARE(quotas["TotalCapability"].toInt(), second[0]);
        QCOMPARE(quotas["RecordQuota"].toInt(), second[1]);
        QCOMPARE(quotas["PictureQuota"].toInt(), second[2]);
        QCOMPARE(quotas["AIPictureQuota"].toInt(), second[3]);
        // (The camera restarts for a moment after the second change too.)
        const auto shown = [] {
            const Run run = CliRun::cli(sdcard({"quotas", cameraAddress, "--json"}), passwordLine);
            return QJsonDocument::fromJson(run.out.toUtf8()).object();
        };
        QTRY_COMPARE_WITH_TIMEOUT(shown(),
                                  (QJsonObject{{"totalCapability", second[0]},
                                               {"recordQuota", second[1]},
                                               {"pictureQuota", second[2]},
                                               {"aiPictureQuota", second[3]}}),
                                  20000);
    }

    void showsTheQuotas() {
        const Run run = CliRun::cli(sdcard({"quotas", cameraAddress}), passwordLine);
        QCOMPARE(run.status, 0);
        // A card as it comes: all of it for video.
        QCOMPARE(run.out, "Total capacity        30000 MB (29 GB)\n"
                          "Video (record)        30000 MB\n"
                          "Snapshot (picture)    0 MB\n"
                          "Smart snapshot (AI)   0 MB\n"
                          "Nimbora (the rest)    0 MB\n");
    }

    // Quotas set or refused, with and without a format: what the user is told, the exit status,
    // and what the card then holds (formats made, quota changes taken, its record quota).
    void quotaOutcomes_data() {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QJsonObject>("card");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("out");
        QTest::addColumn<QString>("error");
        QTest::addColumn<int>("formats");
        QTest::addColumn<int>("quotaChanges");
        QTest::addColumn<int>("recordQuota");
        const QJsonObject card{{"capacityMB", 30000}, {"formatOffAirMs", 0}};
        QJsonObject refusing = card;
        refusing.insert("quotaRefused", true);
        // Finishing an interrupted format: the quotas of "--set 10" without erasing the card.
        QTest::newRow("set without formatting")
            << sdcard({"quotas", cameraAddress, "--set", "10"}) << card << 0
            << "The quotas are set: Nimbora 10 GB, video 11 GB, snapshot 4 GB, smart snapshot 4 "
               "GB of 29 GB.\n"
            << "" << 0 << 2 << 11264;
        QTest::newRow("set, refused")
            << sdcard({"quotas", cameraAddress, "--set", "10"}) << refusing << 1 << ""
            << "The camera refused the quotas; they are not set." << 0 << 0 << 30000;
        QTest::newRow("set, too large for the card")
            << sdcard({"quotas", cameraAddress, "--set", "27"}) << card << 1 << ""
            << "Nimbora quota is invalid" << 0 << 0 << 30000;
        QTest::newRow("set, no card") << sdcard({"quotas", cameraAddress, "--set", "10"})
                                      << QJsonObject{{"capacityMB", 0}} << 1 << ""
                                      << "This network camera has no SD card." << 0 << 0 << 0;
        QTest::newRow("format, no card") << sdcard({"format", cameraAddress, "--yes"})
                                         << QJsonObject{{"capacityMB", 0}} << 1 << ""
                                         << "This network camera has no SD card." << 0 << 0 << 0;
        // Formatted is not done: the refusal says so and how to finish.
        QTest::newRow("format, quotas refused")
            << sdcard({"format", cameraAddress, "--yes"}) << refusing << 1 << ""
            << "The SD card is formatted, but its quotas were not set. Set them with: nimbora-cli "
               "sdcard quotas 127.0.12.21 --set 14"
            << 1 << 0 << 30000;
    }
    void quotaOutcomes() {
        QFETCH(QStringList, arguments);
        QFETCH(QJsonObject, card);
        QFETCH(int, status);
        QFETCH(QString, out);
        QFETCH(QString, error);
        QFETCH(int, formats);
        QFETCH(int, quotaChanges);
        QFETCH(int, recordQuota);
        cardSettings(card);
        const Run run = CliRun::cli(arguments, passwordLine);
        QCOMPARE(run.out, out);
        QVERIFY2(error.isEmpty() ? run.err.isEmpty() : run.err.contains(error),
                 qPrintable(run.err));
        QCOMPARE(run.status, status);
        const QJsonObject held = camera->state()["sdCard"].toObject();
        const bool made = held["cardId"].toInt() == cards;
        QCOMPARE(made ? held["formats"].toInt() : 0, formats);
        QCOMPARE(made ? held["quotaChanges"].toInt() : 0, quotaChanges);
        if (made)
            QCOMPARE(held["quotas"]["RecordQuota"].toInt(), recordQuota);
    }

    // Ctrl-C during the format's wait: the command tells what state the card is left in and the
    // command that finishes it.
    void interruptedFormat() {
        cardSettings({{"capacityMB", 30000}, {"formatOffAirMs", 10000000}});
        QProcess process;
        process.start(QStringLiteral(NIMBORA_CLI),
                      sdcard({"format", cameraAddress, "--yes", "--nimbora-quota", "12"}));
        process.write(passwordLine);
        process.closeWriteChannel();
        QTRY_VERIFY_WITH_TIMEOUT(card()["formats"].toInt() == 1, 20000);
        ::kill(pid_t(process.processId()), SIGINT);
        QVERIFY(process.waitForFinished(10000));
        const QString err = QString::fromUtf8(process.readAllStandardError());
        // (The camera has made the format; its answer may still be on the way.)
        static const QRegularExpression told(
            "Interrupted: the SD card in 127.0.12.21 (may be|is) formatted, and its quotas are not "
            "set. Finish with: nimbora-cli sdcard quotas 127.0.12.21 --set 12\n");
        QVERIFY2(told.match(err).hasMatch(), qPrintable(err));
        QCOMPARE(process.exitCode(), 130);
        QCOMPARE(card()["quotaChanges"].toInt(), 0);
    }

    // The camera's password changes once it took the format: told as a wrong password, with how
    // the card stands.
    void passwordRefusedAfterTheLogIn() {
        const QString address = QStringLiteral("127.0.12.24");
        CameraSimulatorProcess changing({CameraSimulatorProcess::lapiCamera(
            address, {{"sdCard", QJsonObject{{"capacityMB", 30000}, {"formatOffAirMs", 0}}},
                      {"passwordChangedAfter", "PUT /LAPI/V1.0/Channel/0/Media/SDFormat"}})});
        QVERIFY(changing.started());
        const Run run = CliRun::cli(sdcard({"format", address, "--yes"}), passwordLine);
        QCOMPARE(run.err.trimmed(), QStringLiteral("Password is not correct"));
        QCOMPARE(run.out, QString());
        QCOMPARE(run.status, 1);
        QCOMPARE(changing.state()["sdCard"].toObject()["formats"].toInt(), 1);
    }

    // Every failure: the workflow's text as the one line on standard error, status 1, and the
    // card formatted only as far as the camera got.
    void failures_data() {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QByteArray>("input");
        QTest::addColumn<QJsonObject>("card");
        QTest::addColumn<QJsonObject>("rawBodies");
        QTest::addColumn<QString>("error");
        QTest::addColumn<int>("formats"); // how many the camera made
        const QJsonObject offAir{{"capacityMB", 30000}, {"formatOffAirMs", 120000}};
        const QStringList format{"format", cameraAddress, "--yes"};
        QTest::newRow("wrong password") << sdcard(format) << QByteArray("nope\n") << offAir
                                        << QJsonObject() << "Password is not correct" << 0;
        QTest::newRow("quotas, wrong password")
            << sdcard({"quotas", cameraAddress}) << QByteArray("nope\n") << offAir << QJsonObject()
            << "Password is not correct" << 0;
        QTest::newRow("confirmation refused")
            << sdcard({"format", cameraAddress}) << QByteArray("n\nadmin\n") << offAir
            << QJsonObject() << "Formatting cancelled." << 0;
        QTest::newRow("no answer to the confirmation")
            << sdcard({"format", cameraAddress}) << QByteArray() << offAir << QJsonObject()
            << "Formatting cancelled." << 0;
        QTest::newRow("format refused")
            << sdcard(format) << passwordLine
            << QJsonObject{{"capacityMB", 30000}, {"formatRefused", true}} << QJsonObject()
            << formattingFailed << 0;
        QTest::newRow("no capacity after the format")
            << sdcard(format) << passwordLine
            << QJsonObject{{"capacityMB", 30000}, {"noCapacityAfterFormat", true}} << QJsonObject()
            << formattingFailed << 1;
        // The probes give up after their bound (ten scaled minutes).
        QTest::newRow("never ready again")
            << sdcard(format) << passwordLine
            << QJsonObject{{"capacityMB", 30000}, {"neverReadyAfterFormat", true}} << QJsonObject()
            << communication << 1;
        QTest::newRow("format answer not JSON")
            << sdcard(format) << passwordLine << offAir
            << QJsonObject{{"PUT /LAPI/V1.0/Channel/0/Media/SDFormat", "<html>Camera</html>"}}
            << communication << 1;
        QTest::newRow("quota answer not JSON")
            << sdcard(format) << passwordLine << offAir
            << QJsonObject{{"GET /LAPI/V1.0/Channels/0/Storage/Quota", "<html>Camera</html>"}}
            << communication << 1;
        QTest::newRow("quotas, answer not JSON")
            << sdcard({"quotas", cameraAddress}) << passwordLine << offAir
            << QJsonObject{{"GET /LAPI/V1.0/Channels/0/Storage/Quota", "<html>Camera</html>"}}
            << communication << 0;
        // Arrays nested 50,000 deep (100 KB): refused as an answer, the program lives on.
        const QString nested = QString(50000, QLatin1Char('[')) + QString(50000, QLatin1Char(']'));
        QTest::newRow("quotas, answer nested 50,000 deep")
            << sdcard({"quotas", cameraAddress}) << passwordLine << offAir
            << QJsonObject{{"GET /LAPI/V1.0/Channels/0/Storage/Quota", nested}} << communication
            << 0;
        QTest::newRow("format answer nested 50,000 deep")
            << sdcard(format) << passwordLine << offAir
            << QJsonObject{{"PUT /LAPI/V1.0/Channel/0/Media/SDFormat", nested}} << communication
            << 1;
        // Refused before anything is erased: 29 GB cannot hold 27 GB and 4 more.
        QTest::newRow("Nimbora quota too large")
            << sdcard({"format", cameraAddress, "--yes", "--nimbora-quota", "27"}) << passwordLine
            << offAir << QJsonObject() << "Nimbora quota is invalid" << 0;
        QTest::newRow("Nimbora quota not a number")
            << sdcard({"format", cameraAddress, "--yes", "--nimbora-quota", "ten"}) << passwordLine
            << offAir << QJsonObject() << "--nimbora-quota needs a whole number of GB from 1." << 0;
        QTest::newRow("unknown action") << sdcard({"erase", cameraAddress}) << passwordLine
                                        << offAir << QJsonObject() << "Unknown action: erase" << 0;
    }
    void failures() {
        QFETCH(QStringList, arguments);
        QFETCH(QByteArray, input);
        QFETCH(QJsonObject, card);
        QFETCH(QJsonObject, rawBodies);
        QFETCH(QString, error);
        QFETCH(int, formats);
        cardSettings(card);
        QVERIFY(camera->configure({{"rawBodies", rawBodies}}));
        camera->clearRequests();
        const Run run = CliRun::cli(arguments, input);
        QVERIFY2(run.err.contains(error), qPrintable(run.err));
        QCOMPARE(run.out, QString());
        QCOMPARE(run.status, 1);
        QVERIFY(camera->configure({{"rawBodies", QJsonObject()}}));
        QCOMPARE(this->card()["formats"].toInt(), formats);
        QCOMPARE(quotaBodies(), QStringList());
    }
};

QTEST_GUILESS_MAIN(TestCliSdcard)
#include "test_cli_sdcard.moc"
