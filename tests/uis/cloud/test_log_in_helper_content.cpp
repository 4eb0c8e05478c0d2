/*
 * Signs in through LogInHelperContentState against a cloud simulator process and checks the steps,
 * messages and stored tokens. start() makes the API caller listen for the redirect and hand an
 * address to the URL opener; the redirect brings a code, which is exchanged for tokens that end up
 * in the store. The failing cases each change one link of that chain: the secret, the host or the
 * redirect port. The simulator serves all cases, while caller, helper and store are made anew for
 * each.
 */
#include "cloud/cloud_tokens.h"
#include "cloud_simulator_process.h"
#include "l10n/app_localizations.h"
#include "ui_test_support.h"
#include "uis/cloud/log_in_helper_content.h"

#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QUrl>
#include <QUrlQuery>

using namespace UiTestSupport;

class TestLogInHelperContent : public QObject {
    Q_OBJECT

    std::unique_ptr<CloudSimulatorProcess> sim;

    // The order of the members matters: they are destroyed from the last to the first, so the
    // helper goes before the caller it points to.
    struct Fixture {
        std::shared_ptr<MemoryTokenStore> store = std::make_shared<MemoryTokenStore>();
        std::unique_ptr<RedidAveAPICaller> caller;
        LogInHelperContentState helper;
    };

    // With browser false the opener does nothing, so no redirect comes and the sign-in stays in
    // its waiting step until the test acts.
    std::unique_ptr<Fixture> fixture(CloudConnection connection, bool browser = true) {
        auto f = std::make_unique<Fixture>();
        f->caller = std::make_unique<RedidAveAPICaller>(f->store, connection);
        if (browser)
            f->caller->setUrlOpener(sim->browser());
        else
            f->caller->setUrlOpener([](const QString &) {});
        // The helper gets a bare pointer; the fixture keeps the ownership.
        f->helper.setCaller(f->caller.get());
        return f;
    }

private slots:
    void initTestCase() { sim = std::make_unique<CloudSimulatorProcess>(); }
    void cleanupTestCase() { sim.reset(); }
    void init() { AppLocalizations::setCurrent(QStringLiteral("en")); }

    void signInRunsThroughItsSteps() {
        auto f = fixture(sim->connection());
        QStringList seen;
        // Connected before start(), so no change is missed. "authorizing" is the step the helper
        // is in from the beginning, which is why the list of changes starts with "receiving".
        connect(&f->helper, &LogInHelperContentState::stepChanged, this,
                [&] { seen << f->helper.stepName(); });
        QCOMPARE(f->helper.stepName(), QStringLiteral("authorizing"));
        QCOMPARE(f->helper.message(), QStringLiteral("Log in from browser window..."));
        QVERIFY(f->helper.waiting());
        f->helper.start();
        QVERIFY(
            waitFor([&] { return f->helper.step() == LogInHelperContentState::finished; }, 15000));
        QCOMPARE(seen, (QStringList{"receiving", "finished"}));
        QCOMPARE(f->helper.message(), QStringLiteral("Logging in finished!"));
        // The tokens are stored.
        QVERIFY(waitFor([&] { return f->store->values().size() == 3; }));
        // The host is part of the key, so the entry is looked up with the caller's own host.
        QCOMPARE(f->store->values().value(
                     CloudTokens::keyFor(CloudTokens::accessTokenKey, f->caller->host())),
                 f->caller->accessToken());
        QVERIFY(f->caller->hasAccessToken());
    }

    // A refused exchange is a failure, not "Logging in finished!", and nothing is stored.
    void refusedExchangeFails() {
        CloudConnection connection = sim->connection();
        // The browser part still works with a wrong secret; what the service refuses is the
        // exchange of the code.
        connection.clientSecret = QStringLiteral("WrongSecretWrongSecret123");
        auto f = fixture(connection);
        f->helper.start();
        // Waits for the end of waiting, not for a certain step, so a wrong "finished" shows up in
        // the comparison below and not as a timeout.
        QVERIFY(waitFor([&] { return !f->helper.waiting(); }, 15000));
        QCOMPARE(f->helper.stepName(), QStringLiteral("failed"));
        QCOMPARE(f->helper.message(), QStringLiteral("Logging in failed. Please try again."));
        // That nothing is stored cannot be waited for; the pause gives a late write time to
        // appear.
        QTest::qWait(50);
        QVERIFY(f->store->values().isEmpty());
    }

    // The redirect arrives, but the token exchange cannot reach the service.
    void unreachableTokenEndpointFails() {
        CloudConnection gone = sim->connection();
        // A free port has no service behind it, so the exchange fails to connect while the
        // redirect port stays usable.
        gone.host = QStringLiteral("127.0.0.1:%1").arg(CloudSimulatorProcess::freePort());
        auto f = fixture(gone, false);
        // The redirect carries the sign-in's own state, as the service's would.
        QString state;
        // Replaces the idle opener to read the state out of the address meant for the browser.
        f->caller->setUrlOpener([&state](const QString &address) {
            state = QUrlQuery(QUrl(address)).queryItemValue(QStringLiteral("state"));
        });
        f->helper.start();
        // Both are needed before the redirect can be played: an open port and the state to send
        // back.
        QVERIFY(waitFor([&] { return f->caller->isListening() && !state.isEmpty(); }));
        QTcpSocket socket;
        socket.connectToHost(QHostAddress::LocalHost, gone.redirectPort);
        QVERIFY(waitFor([&] { return socket.state() == QAbstractSocket::ConnectedState; }));
        // A bare request line and the blank line that ends the headers make up the redirect. The
        // code can be any text, since it does not reach a service.
        socket.write(QStringLiteral("GET /oauth/redirect/?code=x&state=%1 HTTP/1.1\r\n\r\n")
                         .arg(state)
                         .toLatin1());
        QVERIFY(
            waitFor([&] { return f->helper.step() == LogInHelperContentState::failed; }, 15000));
        QVERIFY(f->store->values().isEmpty());
    }

    void listenerPortTaken() {
        QTcpServer squatter;
        // Port 0 lets the system pick a free port, which this server then holds until the test
        // ends.
        QVERIFY(squatter.listen(QHostAddress::LocalHost, 0));
        CloudConnection connection = sim->connection();
        connection.redirectPort = squatter.serverPort();
        auto f = fixture(connection);
        f->helper.start();
        QVERIFY(waitFor([&] { return f->helper.step() == LogInHelperContentState::failed; }));
        QVERIFY(f->helper.message().contains(QStringLiteral("port 3000")));
    }

    // "Cancel" while waiting for the browser closes the listener; a late redirect changes nothing.
    void cancelWhileWaiting() {
        auto f = fixture(sim->connection(), false);
        f->helper.start();
        QVERIFY(waitFor([&] { return f->caller->isListening(); }));
        const quint16 port = f->caller->connection().redirectPort;
        f->helper.cancel();
        QVERIFY(!f->caller->isListening());
        QTcpServer again; // the port is free again
        QVERIFY(waitFor([&] { return again.listen(QHostAddress::LocalHost, port); }));
        // Cancelling is not a failure: the step stays where it was.
        QCOMPARE(f->helper.stepName(), QStringLiteral("authorizing"));
    }

    void redirectPageFollowsTheLanguage() {
        // Set before start(), so that the pages for the browser and the helper's message are made
        // in Japanese; init() brings English back for the next case.
        AppLocalizations::setCurrent(QStringLiteral("ja"));
        auto f = fixture(sim->connection(), false);
        f->helper.start();
        QVERIFY(waitFor([&] { return f->caller->isListening(); }));
        QCOMPARE(f->caller->redirectPage(),
                 QStringLiteral("認証されました。このウェブサイトを閉じてください。"));
        QCOMPARE(f->caller->redirectPages().language, QStringLiteral("ja"));
        QCOMPARE(f->caller->redirectPages().notCompleted,
                 QStringLiteral("サインインは完了しませんでした。Nimbora "
                                "Assistantに戻って、もう一度お試しください。"));
        QCOMPARE(f->helper.message(),
                 QStringLiteral("ブラウザーのウインドウからログインしてください..."));
        f->helper.cancel();
    }
};

NIMBORA_LOOPBACK_UI_TEST_MAIN(TestLogInHelperContent)
#include "test_log_in_helper_content.moc"
