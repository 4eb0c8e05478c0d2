// nimbora-cli logs against a simulated camera that packs a real archive, on a scaled clock: the
// archive on disk is the camera's byte for byte and its owner's only; every failure leaves the
// file that was there as it was.

#include "cli_camera_test.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

#include <csignal>
#include <sys/resource.h>

namespace {
const QString cameraAddress = QStringLiteral("127.0.12.22");
using CliCameraTest::passwordLine;
const QString communication = CliCameraTest::communicationFailed;
const QByteArray oldContent = "the archive of last week\n";

using CliRun::Run;

QStringList logs(const QString &output) {
    return {QStringLiteral("logs"), cameraAddress, QStringLiteral("-o"), output,
            QStringLiteral("--password-stdin")};
}

QByteArray fileBytes(const QString &path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("(unreadable)");
}

void writeFile(const QString &path, const QByteArray &bytes) {
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(file.write(bytes), bytes.size());
    file.close();
    QVERIFY(file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                QFileDevice::ReadGroup | QFileDevice::ReadOther));
}

// In the child: its files may not grow past 1 KB (a full disk as far as the archive is concerned;
// the signal that would end it is ignored, so writes fail with EFBIG).
void smallFileLimit() {
    const rlimit bound{1024, 1024};
    ::setrlimit(RLIMIT_FSIZE, &bound);
    ::signal(SIGXFSZ, SIG_IGN);
}
} // namespace

class TestCliLogs : public QObject {
    Q_OBJECT

    std::unique_ptr<CameraSimulatorProcess> camera;
    std::unique_ptr<QTemporaryDir> folder;

    QJsonObject logsState() { return camera->state()["logs"].toObject(); }

    // What the folder holds besides the expected names: no leftovers of a cut write.
    QStringList strays(const QStringList &expected) {
        QStringList names =
            QDir(folder->path()).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot);
        for (const QString &name : expected)
            names.removeAll(name);
        return names;
    }

private slots:
    void initTestCase() { CliCameraTest::startCamera(camera, cameraAddress); }
    void cleanupTestCase() { camera.reset(); }
    void init() {
        folder = std::make_unique<QTemporaryDir>();
        QVERIFY(folder->isValid());
        QVERIFY(camera->configure(
            {{"logs", QJsonObject()}, {"rawBodies", QJsonObject()}, {"digestVariant", QString()}}));
    }

    // Into a new file and over an existing one (readable by all before): the camera's archive,
    // byte for byte, readable and writable by its owner only, under the name given.
    void retrievesTheArchive_data() {
        QTest::addColumn<bool>("existing");
        QTest::newRow("new file") << false;
        QTest::newRow("over an existing file") << true;
    }
    void retrievesTheArchive() {
        QFETCH(bool, existing);
        QVERIFY(camera->configure(
            {{"logs", QJsonObject{{"filePath", "/mnt/diag/log =1.tgz"}, {"packPolls", 3}}}}));
        const QString path = folder->filePath("camera1");
        const int downloads = logsState()["downloads"].toInt();
        if (existing)
            writeFile(path, oldContent);
        const Run run = CliRun::cli(logs(path), passwordLine);
        QCOMPARE(run.err, QString());
        QCOMPARE(run.status, 0);
        const QJsonObject state = logsState();
        const QByteArray archive = fileBytes(path);
        QCOMPARE(run.out, QStringLiteral("Logs are retrieved! %1 bytes written to %2.\n")
                              .arg(archive.size())
                              .arg(path));
        QCOMPARE(archive.size(), state["archiveBytes"].toInteger());
        QCOMPARE(QString::fromLatin1(
                     QCryptographicHash::hash(archive, QCryptographicHash::Sha256).toHex()),
                 state["archiveSha256"].toString());
        QVERIFY(archive.startsWith("\x1f\x8b")); // gzip
        QCOMPARE(state["downloads"].toInt(), downloads + 1);
        QCOMPARE(state["polls"].toInt(), 4); // three "not yet", then packed
        QCOMPARE(QFile::permissions(path), QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                               QFileDevice::ReadUser | QFileDevice::WriteUser);
        QCOMPARE(strays({"camera1"}), QStringList());
    }

    // Every failure: the workflow's text as the one line on standard error, status 1, and the file
    // that was there untouched, with nothing beside it.
    void failures_data() {
        QTest::addColumn<QJsonObject>("settings");
        QTest::addColumn<QByteArray>("input");
        QTest::addColumn<QString>("error");
        QTest::newRow("wrong password")
            << QJsonObject() << QByteArray("nope\n") << "Password is not correct";
        QTest::newRow("URL without path")
            << QJsonObject{{"logs", QJsonObject{{"urlWithoutPath", true}}}} << passwordLine
            << "Invalid information received.";
        // The poll gives up after its bound (ten scaled minutes).
        QTest::newRow("never packed")
            << QJsonObject{{"logs", QJsonObject{{"neverPacked", true}}}} << passwordLine
            << "The network camera did not pack the log archive in time. Please try again later.";
        QTest::newRow("download status 500")
            << QJsonObject{{"logs", QJsonObject{{"downloadStatus", 500}}}} << passwordLine
            << communication;
        QTest::newRow("URL answer not JSON")
            << QJsonObject{{"rawBodies",
                            QJsonObject{{"GET /LAPI/V1.0/System/Diagnosis/FileURL", "<html>"}}}}
            << passwordLine << communication;
        // A pack status that is not JSON counts as "not packed yet", until the poll's bound.
        QTest::newRow("pack status not JSON")
            << QJsonObject{{"rawBodies",
                            QJsonObject{{"GET /LAPI/V1.0/System/Diagnosis/PackStatus", "<html>"}}}}
            << passwordLine << "The network camera did not pack the log archive in time.";
        QTest::newRow("nobody at the address")
            << QJsonObject{{"nobody", true}} << passwordLine << communication;
    }
    // A server that checks the digest uri against the whole target (as Apache does, answering the
    // path alone with 400): every request with a query is asked once more, and the archive comes.
    void serverCheckingTheWholeTarget() {
        QVERIFY(camera->configure({{"digestUri", "target"}}));
        const QString path = folder->filePath("logs.tgz");
        const Run run = CliRun::cli(logs(path), passwordLine);
        QVERIFY(camera->configure({{"digestUri", QString()}}));
        QVERIFY2(run.status == 0, qPrintable(run.err));
        QCOMPARE(fileBytes(path).size(), logsState()["archiveBytes"].toInteger());
    }

    // A challenge this program cannot answer is said as it is by every camera command, never as
    // a wrong password nor as a failure to communicate.
    void unanswerableChallenge_data() {
        QTest::addColumn<QStringList>("arguments");
        QTest::newRow("logs") << QStringList{};
        QTest::newRow("sdcard format")
            << QStringList{"sdcard", "format", cameraAddress, "--yes", "--password-stdin"};
        QTest::newRow("sdcard quotas")
            << QStringList{"sdcard", "quotas", cameraAddress, "--password-stdin"};
        QTest::newRow("lapi login")
            << QStringList{"lapi", "login", cameraAddress, "--password-stdin"};
    }
    void unanswerableChallenge() {
        QFETCH(QStringList, arguments);
        if (arguments.isEmpty())
            arguments = logs(folder->filePath("logs.tgz"));
        for (const QString variant : {"basic", "sha512", "authInt"}) {
            QVERIFY(camera->configure({{"digestVariant", variant}}));
            const Run run = CliRun::cli(arguments, passwordLine);
            QVERIFY2(run.err.contains("The camera asks for an authentication this program does not "
                                      "support."),
                     qPrintable(variant + ": " + run.err));
            QVERIFY2(!run.err.contains("Password"), qPrintable(run.err));
            QCOMPARE(run.status, 1);
        }
    }

    void failures() {
        QFETCH(QJsonObject, settings);
        QFETCH(QByteArray, input);
        QFETCH(QString, error);
        const QString path = folder->filePath("logs.tgz");
        writeFile(path, oldContent);
        QStringList arguments = logs(path);
        if (settings.contains("nobody"))
            arguments << "--port"
                      << "8079";
        else
            QVERIFY(camera->configure(settings));
        const Run run = CliRun::cli(arguments, input);
        QVERIFY2(run.err.contains(error), qPrintable(run.err));
        QCOMPARE(run.out, QString());
        QCOMPARE(run.status, 1);
        QCOMPARE(fileBytes(path), oldContent);
        QCOMPARE(strays({"logs.tgz"}), QStringList());
    }

    // A write that fails part way (the file may not grow past 1 KB): the error is told, and the
    // file that was there stays as it was, with no cut copy beside it.
    void failedWriteKeepsTheOldFile() {
        const QString path = folder->filePath("logs.tgz");
        writeFile(path, oldContent);
        const Run run = CliRun::cli(logs(path), passwordLine, {}, smallFileLimit);
        QVERIFY2(run.err.contains("Unable to write! " + path + ": File too large"),
                 qPrintable(run.err));
        QCOMPARE(run.out, QString());
        QCOMPARE(run.status, 1);
        QCOMPARE(fileBytes(path), oldContent);
        QCOMPARE(strays({"logs.tgz"}), QStringList());
        QVERIFY(logsState()["archiveBytes"].toInt() > 1024);
    }

    // The camera's password changes while it packs: the refused pack-status question ends the
    // command at once as a wrong password; nothing is downloaded or written.
    void passwordRefusedWhilePacking() {
        const QString address = QStringLiteral("127.0.12.23");
        CameraSimulatorProcess changing({CameraSimulatorProcess::lapiCamera(
            address, {{"logs", QJsonObject{{"packPolls", 5}, {"passwordChangedAtPoll", 2}}}})});
        QVERIFY(changing.started());
        const QString path = folder->filePath("logs.tgz");
        const Run run =
            CliRun::cli({"logs", address, "-o", path, "--password-stdin"}, passwordLine);
        QCOMPARE(run.err.trimmed(), QStringLiteral("Password is not correct"));
        QCOMPARE(run.out, QString());
        QCOMPARE(run.status, 1);
        const QJsonObject state = changing.state()["logs"].toObject();
        QCOMPARE(state["polls"].toInt(), 2);
        QCOMPARE(state["downloads"].toInt(), 0);
        QVERIFY(!QFile::exists(path));
    }

    void usageErrors_data() {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("error");
        QTest::newRow("no -o") << QStringList{"logs", cameraAddress, "--password-stdin"}
                               << "-o FILE is missing.";
        QTest::newRow("not an address")
            << QStringList{"logs", "camera", "-o", "x.tgz"} << "\"camera\" is not an IPv4 address.";
    }
    void usageErrors() {
        QFETCH(QStringList, arguments);
        QFETCH(QString, error);
        const Run run = CliRun::cli(arguments, passwordLine);
        QVERIFY2(run.err.contains(error), qPrintable(run.err));
        QCOMPARE(run.status, 1);
    }
};

QTEST_GUILESS_MAIN(TestCliLogs)
#include "test_cli_logs.moc"
