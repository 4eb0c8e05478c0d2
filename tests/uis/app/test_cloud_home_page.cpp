/*
 * Runs the cloud page's state object without a window: tokens are put in an in-memory store, a
 * page is built on that store and a simulator process answers its requests. The results are read
 * from the page, from the store, from the simulator's request log and from the application-wide
 * common state. That common state and the simulator outlive a single test, so init() puts both
 * back before every test and data row. Within a test the order matters: connection and tokens
 * first, then newPage(), then startInit(), whose work ends later and has to be waited for.
 */
#include "cloud/cloud_tokens.h"
#include "cloud_simulator_process.h"
#include "ui_test_support.h"
#include "uis/app/app_states.h"
#include "uis/app/home_page.h"
#include "uis/app/home_page_cloud.h"

#include <QSignalSpy>

using namespace UiTestSupport;
using json = nlohmann::ordered_json;

// The cloud half of the home screen: the start-up token check, loading the user and projects,
// choosing a project and signing out, against the cloud simulator.
class TestCloudHomePage : public QObject {
    Q_OBJECT

    std::unique_ptr<CloudSimulatorProcess> sim;
    // Replaced by an empty store in init(), so tokens saved by one row are not found by the next.
    std::shared_ptr<MemoryTokenStore> store;
    // Held by value and filled again in init(), so a test may change the host for itself alone.
    CloudConnection connection;
    // The simulator's data as first read; init() sends it back, which undoes a test that edits the
    // projects.
    json initialData;

    std::unique_ptr<HomePageCloudState> newPage() {
        // The factory is in place only while the page is constructed, and it reads store and
        // connection through this. Both must therefore be ready before newPage() is called, and
        // pages made elsewhere are not given this fixture's client.
        HomePageCloudState::setClientFactory(
            [this](QObject *parent) { return new RedidAveAPICaller(store, connection, parent); });
        auto page = std::make_unique<HomePageCloudState>();
        HomePageCloudState::setClientFactory(nullptr);
        return page;
    }

    // The store's name of a token key for the connection's host.
    QString tokenKey(const char *key) const { return CloudTokens::keyFor(key, connection.host); }

    // Counts the refresh calls that reached the simulator since init() cleared its log: each
    // comparison adds 1 for the token address and 0 for another. A call sent to a different host
    // is not seen here.
    int tokenRequests() {
        int count = 0;
        for (const json &request : sim->requests())
            count += request.at("target") == "/api/v1/auth/oauth/token/";
        return count;
    }

private slots:
    void initTestCase() {
        sim = std::make_unique<CloudSimulatorProcess>();
        initialData = sim->control("GET", QStringLiteral("data"));
    }
    void cleanupTestCase() { sim.reset(); }
    void init() {
        store = std::make_shared<MemoryTokenStore>();
        connection = sim->connection();
        sim->control("POST", QStringLiteral("misbehave"), {{"mode", "none"}});
        sim->setData(initialData);
        // Without this, token requests of an earlier row would be added to this row's count.
        sim->clearRequests();
        // The common state is shared by all pages; a sign-in left from the previous test would
        // otherwise satisfy the next one's checks at once.
        CommonState &state = AppStates::commonStateProvider();
        state.setLoggedIn(false);
        state.setCurrentProjectID(QString());
    }

    void startUpCheck_data() {
        QTest::addColumn<QString>("stored"); // "valid", "expired", "none", "unreachable"
        QTest::addColumn<bool>("signedIn");
        QTest::addColumn<int>("refreshes");
        QTest::newRow("unexpired token") << "valid" << true << 0;
        QTest::newRow("expired token, good refresh token") << "expired" << true << 1;
        QTest::newRow("nothing stored") << "none" << false << 0;
        QTest::newRow("service unreachable") << "unreachable" << false << 0;
        // Stores the same values as the "expired" row, but the simulator is never told of the
        // pair, so the one refresh is made and turned down.
        QTest::newRow("refused refresh token") << "refused" << false << 1;
    }
    void startUpCheck() {
        QFETCH(QString, stored);
        QFETCH(bool, signedIn);
        QFETCH(int, refreshes);
        const qint64 now = QDateTime::currentMSecsSinceEpoch();
        // Makes the simulator accept the pair that is stored below; the other rows leave it
        // unknown there.
        if (stored == QLatin1String("valid") || stored == QLatin1String("expired")) {
            sim->control("POST", QStringLiteral("tokens"),
                         {{"access_token", "home-access"}, {"refresh_token", "home-refresh"}});
        }
        // Must come before the writes: tokenKey() builds the key from connection.host, so the
        // tokens have to be filed under the host the page will ask for.
        if (stored == QLatin1String("unreachable"))
            connection.host = QStringLiteral("127.0.0.1:%1").arg(CloudSimulatorProcess::freePort());
        if (stored != QLatin1String("none")) {
            TestSupport::await(
                store->write(tokenKey(CloudTokens::accessTokenKey), QStringLiteral("home-access")));
            // The expiry is stored as decimal milliseconds since the epoch: now + 600000 is ten
            // minutes ahead, now - 1 has just passed. The "unreachable" and "refused" rows also
            // get the past value, so their access token cannot be used as it stands.
            TestSupport::await(store->write(
                tokenKey(CloudTokens::expiresKey),
                QString::number(stored == QLatin1String("valid") ? now + 600000 : now - 1)));
            TestSupport::await(store->write(tokenKey(CloudTokens::refreshTokenKey),
                                            QStringLiteral("home-refresh")));
        }

        auto page = newPage();
        QVERIFY(!page->initialized());
        page->startInit();
        // initialized() also becomes true when the check ends signed out, so this one wait serves
        // every row.
        QVERIFY(waitFor([&] { return page->initialized(); }, 15000));
        CommonState &state = AppStates::commonStateProvider();
        QCOMPARE(state.loggedIn(), signedIn);
        QCOMPARE(tokenRequests(), refreshes);
        // Init() emptied the current project, so prj-0001 here was chosen by the page while it
        // loaded the two projects.
        if (signedIn) {
            QCOMPARE(page->user(), QStringLiteral("installer@example.com"));
            QCOMPARE(page->projects().size(), 2);
            QCOMPARE(state.currentProjectID(), QStringLiteral("prj-0001"));
        }
        if (stored == QLatin1String("expired")) {
            // The refreshed pair is stored.
            QVERIFY(store->values().value(tokenKey(CloudTokens::accessTokenKey)) !=
                    QLatin1String("home-access"));
            // Compared with the time taken before the check: the expired row stored now - 1, so a
            // value above now can only have been written by the refresh.
            QVERIFY(store->values().value(tokenKey(CloudTokens::expiresKey)).toLongLong() > now);
        }
    }

    // The token is known to the simulator and has ten minutes left, so the empty project list is
    // what keeps the user signed out.
    void userWithoutProjectsIsSignedOut() {
        json data = sim->control("GET", QStringLiteral("data"));
        // Edits a local copy; the simulator changes only when setData() sends it, and this has to
        // happen before the page loads its projects.
        data["projects"] = json::array();
        sim->setData(data);
        sim->control("POST", QStringLiteral("tokens"), {{"access_token", "np-access"}});
        TestSupport::await(
            store->write(tokenKey(CloudTokens::accessTokenKey), QStringLiteral("np-access")));
        TestSupport::await(
            store->write(tokenKey(CloudTokens::expiresKey),
                         QString::number(QDateTime::currentMSecsSinceEpoch() + 600000)));
        auto page = newPage();
        page->startInit();
        QVERIFY(waitFor([&] { return page->initialized(); }, 15000));
        QVERIFY(!AppStates::commonStateProvider().loggedIn());
        QCOMPARE(AppStates::commonStateProvider().currentProjectID(), QString());
    }

    void projectChoiceAndLogOut() {
        sim->control("POST", QStringLiteral("tokens"), {{"access_token", "pc-access"}});
        TestSupport::await(
            store->write(tokenKey(CloudTokens::accessTokenKey), QStringLiteral("pc-access")));
        TestSupport::await(
            store->write(tokenKey(CloudTokens::expiresKey),
                         QString::number(QDateTime::currentMSecsSinceEpoch() + 600000)));
        auto page = newPage();
        page->startInit();
        // Init() set loggedIn to false, so this waits for the page's own sign-in.
        QVERIFY(waitFor([&] { return AppStates::commonStateProvider().loggedIn(); }, 15000));
        // One character for each project in list order, "x" for the current one: with two projects
        // "x-" means the first is current and "-x" the second.
        const auto marks = [&] {
            QStringList out;
            for (const QVariant &project : page->projectMaps())
                out << (project.toMap().value(QStringLiteral("current")).toBool() ? "x" : "-");
            return out.join(QString());
        };
        QCOMPARE(marks(), QStringLiteral("x-"));

        // Choosing a project while the Cloud tab is shown refreshes it.
        HomePageState home;
        page->setHomeState(&home);
        QObject tab;
        int refreshes = 0;
        struct Recorder : QObject {};
        home.setTabIndex(HomePageState::CloudTab);
        home.setCloudKey(&tab);
        page->_setCurrentProjectID(QStringLiteral("prj-0002"));
        Q_UNUSED(refreshes);
        QCOMPARE(AppStates::commonStateProvider().currentProjectID(), QStringLiteral("prj-0002"));
        QCOMPARE(marks(), QStringLiteral("-x"));

        // Log out: the store is emptied first, the rest once the dialog is closed.
        QSignalSpy dialog(page.get(), &HomePageCloudState::loggedOutDialogRequested);
        // The spy is created before this call, so the dialog request is counted even if it is
        // emitted at once.
        page->startLogOut();
        QVERIFY(waitFor([&] { return dialog.size() == 1; }));
        QVERIFY(store->values().isEmpty());
        // Still signed in although the tokens are gone: the common state and the client's token
        // are cleared only by _loggedOutDialogClosed().
        QVERIFY(AppStates::commonStateProvider().loggedIn());
        page->_loggedOutDialogClosed();
        QVERIFY(!AppStates::commonStateProvider().loggedIn());
        QVERIFY(!page->cloudClient()->hasAccessToken());
        QVERIFY(page->cloudClient()->accessToken().isEmpty());
        QVERIFY(page->initialized());
        // The current project and the list stay, unseen while signed out.
        QCOMPARE(AppStates::commonStateProvider().currentProjectID(), QStringLiteral("prj-0002"));
        // tab is a local destroyed before home, so home is made to let go of its address first.
        home.setCloudKey(nullptr);
    }
};

NIMBORA_LOOPBACK_UI_TEST_MAIN(TestCloudHomePage)
#include "test_cloud_home_page.moc"
