// The camera-password verdict against a simulated camera: what each kind of answer to the log-in
// tells of the password.

#include "camera/password_check.h"
#include "camera_simulator_process.h"
#include "test_support.h"

#include <QtTest>

using TestSupport::await;
using Verdict = PasswordCheck::Verdict;

// The verdict is a column of the table below, and Qt Test passes columns through QVariant, so the
// enum has to be declared to the meta-type system, at global scope.
Q_DECLARE_METATYPE(PasswordCheck::Verdict)

namespace {
const QString cameraAddress = QStringLiteral("127.0.7.1");
// Key under which a row hands the simulator a raw body: the method and path of the request it
// answers.
const QString login = QStringLiteral("PUT /LAPI/V1.0/System/Security/Login");

// The settings every row may change, as the camera starts.
const QJsonObject wellBehaved{{"noAuth", false},           {"noChallenge", false},
                              {"notJson", false},          {"silent", false},
                              {"closeMidAnswer", false},   {"hugeBody", false},
                              {"responseCode", 0},         {"statusCode", 0},
                              {"httpStatus", 0},           {"rawBodies", QJsonObject()},
                              {"digestVariant", QString()}};
} // namespace

class TestPasswordCheck : public QObject {
    Q_OBJECT

    std::unique_ptr<CameraSimulatorProcess> camera;

    // The caller owns the connector outright, which lets the last test destroy it while a check is
    // under way. The 300 ms transfer timeout is what ends the wait in the rows with a silent
    // camera.
    std::unique_ptr<LocalDeviceConnector> connector(const QString &password) {
        auto made = std::make_unique<LocalDeviceConnector>();
        made->ipAddress = cameraAddress;
        made->password = password;
        made->setTransferTimeout(std::chrono::milliseconds(300));
        return made;
    }

private slots:
    // One simulator process serves every row. If it does not start, the failed check here makes Qt
    // Test skip the test functions.
    void initTestCase() {
        camera = std::make_unique<CameraSimulatorProcess>(QList<CameraSimulatorProcess::Camera>{
            CameraSimulatorProcess::lapiCamera(cameraAddress)});
        QVERIFY2(camera->started(), "the camera simulator did not start");
    }
    void cleanupTestCase() { camera.reset(); }
    // Qt Test runs this before each row too, so a row names only the settings that differ, and one
    // with an empty object meets a well-behaved camera.
    void init() { QVERIFY(camera->configure(wellBehaved)); }

    // Verdict and failure are separate expectations. A refusal at the digest stage leaves an
    // exception behind, while a refusal read from an answer that did arrive leaves none.
    void verdictOfEachAnswer_data() {
        QTest::addColumn<QJsonObject>("settings");
        QTest::addColumn<QString>("password");
        QTest::addColumn<QString>("address");
        QTest::addColumn<Verdict>("verdict");
        QTest::addColumn<QString>("failure"); // the start of what it prints; "" for none

        const QString right = QStringLiteral("admin");
        const QString wrong = QStringLiteral("wrong");
        QTest::newRow("right password")
            << QJsonObject() << right << cameraAddress << Verdict::accepted << "";
        QTest::newRow("SHA-256 challenge") << QJsonObject{{"digestVariant", "sha256"}} << right
                                           << cameraAddress << Verdict::accepted << "";
        // Codes other than the response code are not the log-in's business.
        QTest::newRow("status code not 0")
            << QJsonObject{{"statusCode", 7}} << right << cameraAddress << Verdict::accepted << "";
        QTest::newRow("wrong password: refused at the digest stage")
            << QJsonObject() << wrong << cameraAddress << Verdict::refused
            << "AuthenticationException: ";
        QTest::newRow("response code not 0")
            << QJsonObject{{"responseCode", 1}} << right << cameraAddress << Verdict::refused << "";
        QTest::newRow("no challenge asked")
            << QJsonObject{{"noAuth", true}} << wrong << cameraAddress << Verdict::notAsked << "";
        // With the row above this fixes the precedence: the answer's code is judged first, so code
        // 1 means refused even though no password was asked for.
        QTest::newRow("no challenge asked, response code not 0")
            << QJsonObject{{"noAuth", true}, {"responseCode", 1}} << wrong << cameraAddress
            << Verdict::refused << "";
        QTest::newRow("garbage: not JSON")
            << QJsonObject{{"notJson", true}} << right << cameraAddress << Verdict::refused << "";
        // The code is the text "0", not the number 0, so it must not count as success even though
        // the password is right.
        QTest::newRow("garbage: code as text")
            << QJsonObject{{"rawBodies",
                            QJsonObject{{login, R"({"Response":{"ResponseCode":"0"}})"}}}}
            << right << cameraAddress << Verdict::refused << "";
        QTest::newRow("garbage: answer cut short")
            << QJsonObject{{"closeMidAnswer", true}} << right << cameraAddress << Verdict::failed
            << "HttpClientException: ";
        QTest::newRow("garbage: answer too large")
            << QJsonObject{{"hugeBody", true}} << right << cameraAddress << Verdict::failed
            << "HttpClientException: ";
        QTest::newRow("401 without a challenge")
            << QJsonObject{{"noChallenge", true}} << right << cameraAddress << Verdict::failed
            << "LAPIException: ";
        // Kept apart from a failed check: the camera did answer, but with a scheme that leaves the
        // password untested.
        QTest::newRow("challenge this program cannot answer")
            << QJsonObject{{"digestVariant", "basic"}} << right << cameraAddress
            << Verdict::unsupported << "UnsupportedAuthenticationException: ";
        QTest::newRow("no answer: time out")
            << QJsonObject{{"silent", true}} << right << cameraAddress << Verdict::failed
            << "HttpClientException: ";
        QTest::newRow("no answer: nobody listening")
            << QJsonObject() << right << QStringLiteral("127.0.7.99") << Verdict::failed
            << "HttpClientException: ";
    }
    void verdictOfEachAnswer() {
        QFETCH(QJsonObject, settings);
        QFETCH(QString, password);
        QFETCH(QString, address);
        QFETCH(Verdict, verdict);
        QFETCH(QString, failure);
        QVERIFY(camera->configure(settings));
        auto lapi = connector(password);
        // Replaces the address set by connector(), for the row where nobody listens.
        lapi->ipAddress = address;
        const PasswordCheck check = await(PasswordCheck::run(*lapi));
        QCOMPARE(check.verdict, verdict);
        // Checked in both directions: a row with an empty text must leave no exception, and any
        // other row must leave one.
        QCOMPARE(bool(check.failure), !failure.isEmpty());
        // Only the exception's class name and the colon are compared, so the wording after them
        // may change.
        QVERIFY2(failure.isEmpty() || check.failureDetail().startsWith(failure),
                 qPrintable(check.failureDetail()));
    }

    // The check reads its connector only when it starts: the dialog that owns it may close while
    // the camera is silent.
    void connectorMayGoWhileTheCheckRuns() {
        QVERIFY(camera->configure({{"silent", true}}));
        auto lapi = connector(QStringLiteral("admin"));
        // A QCoro task starts running when it is called, so the check has already read the
        // connector when it first suspends. Reading it after a suspension would touch the object
        // destroyed on the next line.
        QCoro::Task<PasswordCheck> running = PasswordCheck::run(*lapi);
        lapi.reset();
        // The silent camera still leads to the ordinary time-out verdict, as in the table's
        // time-out row.
        QCOMPARE(await(std::move(running)).verdict, Verdict::failed);
    }
};

// Gives the tests a QCoreApplication, whose event loop the network code needs, without a GUI.
QTEST_GUILESS_MAIN(TestPasswordCheck)
#include "test_password_check.moc"
