// nimbora-cli lapi against a simulated camera on a loopback address.

#include "camera_simulator_process.h"
#include "cli_run.h"

#include <QJsonDocument>
#include <QProcess>
#include <QTest>

namespace {
const QString cameraAddress = QStringLiteral("127.0.7.4");
// Both the camera's admin entry and the line fed to standard input come from this constant;
// commands() also searches both outputs for it.
const QString password = QStringLiteral("S3cret-pw");

using CliRun::Run;

// nimbora-cli lapi with the given arguments and standard input.
Run cli(const QStringList &arguments, const QByteArray &input = {}) {
    // An empty list leaves just "lapi", which is what the "no action" row runs.
    return CliRun::cli(QStringList{QStringLiteral("lapi")} + arguments, input);
}
} // namespace

// One simulated camera serves all rows. For each row, init() first puts the camera's switches
// back, then commands() applies the row's own settings, runs the program once and checks status,
// standard output and standard error in that order.
class TestLapiCli : public QObject {
    Q_OBJECT

    std::unique_ptr<CameraSimulatorProcess> camera;

private slots:
    void initTestCase() {
        // The ids 0 and 3 leave a gap, so a listing that printed positions instead of the camera's
        // ids would show 1 for viewer and fail the "users" rows.
        camera = std::make_unique<CameraSimulatorProcess>(
            QList<CameraSimulatorProcess::Camera>{CameraSimulatorProcess::lapiCamera(
                cameraAddress,
                QJsonObject{{"users", QJsonArray{QJsonObject{{"UerID", 0},
                                                             {"UserName", "admin"},
                                                             {"Level", 0},
                                                             {"Password", password}},
                                                 QJsonObject{{"UerID", 3},
                                                             {"UserName", "viewer"},
                                                             {"Level", 2},
                                                             {"Password", "view"}}}}})});
        // A failure here makes Qt Test skip the test functions, so no row runs against a camera
        // that is not there.
        QVERIFY2(camera->started(), "the camera simulator did not start");
    }
    void cleanupTestCase() { camera.reset(); }
    // Runs before every row, since the camera process outlives them: a responseCode of 1 left over
    // from one row would spoil the log-ins of the next. A switch newly used in a row needs its
    // normal value here too.
    void init() { QVERIFY(camera->configure({{"responseCode", 0}, {"notJson", false}})); }

    void commands_data() {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QByteArray>("input");
        QTest::addColumn<QJsonObject>("camera");
        QTest::addColumn<int>("status");
        // Compared whole, final line end included.
        QTest::addColumn<QString>("out");
        // Empty means that standard error must hold nothing but white space.
        QTest::addColumn<QString>("err"); // part of standard error

        const QByteArray line = password.toUtf8() + "\n";
        const QStringList fromStdin{cameraAddress, "--password-stdin"};
        QTest::newRow("login") << QStringList{"login"} + fromStdin << line << QJsonObject{} << 0
                               << "Log-in accepted.\n"
                               << "";
        // "view" is the password of viewer and not of admin, so --user has to take effect for this
        // log-in to pass.
        QTest::newRow("login as another user")
            << QStringList{"login", cameraAddress, "--user", "viewer", "--password-stdin"}
            << QByteArray("view\n") << QJsonObject{} << 0 << "Log-in accepted.\n"
            << "";
        QTest::newRow("wrong password")
            << QStringList{"login"} + fromStdin << QByteArray("nope\n") << QJsonObject{} << 1 << ""
            << "Password is not correct";
        // The password is right here; the refusal comes from the camera's response code alone, and
        // the user reads the same text as for a wrong password.
        QTest::newRow("log-in answered with code 1") << QStringList{"login"} + fromStdin << line
                                                     << QJsonObject{{"responseCode", 1}} << 1 << ""
                                                     << "Password is not correct";
        QTest::newRow("users") << QStringList{"users"} + fromStdin << line << QJsonObject{} << 0
                               << "0\tadmin\tlevel 0\n3\tviewer\tlevel 2\n"
                               << "";
        // The line end is a separate literal because a raw string would keep \n as two characters.
        QTest::newRow("users as JSON")
            << QStringList{"users", "--json"} + fromStdin << line << QJsonObject{} << 0
            << R"([{"id":0,"name":"admin","level":0},{"id":3,"name":"viewer","level":2}])"
               "\n"
            << "";
        QTest::newRow("nobody listening") << QStringList{"login", "127.0.7.98", "--password-stdin"}
                                          << line << QJsonObject{} << 1 << ""
                                          << "Could not communicate properly with the network "
                                             "camera.";
        // A library's own text stays in the log.
        QTest::newRow("users, answer not JSON")
            << QStringList{"users"} + fromStdin << line << QJsonObject{{"notJson", true}} << 1 << ""
            << "The camera's answer holds no user list.";
        // The password is really among the arguments, so the closing check in commands() also
        // proves that the error does not repeat it.
        QTest::newRow("password as an argument is refused")
            << QStringList{"login", cameraAddress, "--password", password} << QByteArray()
            << QJsonObject{} << 1 << ""
            << "Unknown argument";
        QTest::newRow("not an address") << QStringList{"login", "camera", "--password-stdin"}
                                        << line << QJsonObject{} << 1 << ""
                                        << "\"camera\"";
        QTest::newRow("no action") << QStringList{} << QByteArray() << QJsonObject{} << 1 << ""
                                   << "Usage: nimbora-cli lapi";
    }
    void commands() {
        QFETCH(QStringList, arguments);
        QFETCH(QByteArray, input);
        QFETCH(QJsonObject, camera);
        QFETCH(int, status);
        QFETCH(QString, out);
        QFETCH(QString, err);
        // The row's column hides the member of the same name, hence this->.
        QVERIFY(this->camera->configure(camera));
        const Run run = cli(arguments, input);
        QCOMPARE(run.status, status);
        // Standard output holds the result and nothing else (the log goes to standard error).
        QCOMPARE(run.out, out);
        // An empty text is contained in every string, so the empty case needs its own test or it
        // would accept any error output.
        QVERIFY2(err.isEmpty() ? run.err.trimmed().isEmpty() : run.err.contains(err),
                 qPrintable(run.err));
        // One line a user understands: no exception's name, no library's raw text.
        QVERIFY2(!run.err.contains(QStringLiteral("Exception")) &&
                     !run.err.contains(QStringLiteral("json.exception")),
                 qPrintable(run.err));
        // The password never shows.
        QVERIFY(!run.out.contains(password) && !run.err.contains(password));
    }
};

// Runs on a QCoreApplication, so no display is needed.
QTEST_GUILESS_MAIN(TestLapiCli)
#include "test_cli_lapi.moc"
