#include "cloud/cloud_tokens.h"
#include "cloud_simulator_process.h"
#include "l10n/app_localizations.h"
#include "ui_test_support.h"
#include "uis/app/app_states.h"
#include "uis/app/home_page.h"
#include "uis/app/home_page_cloud.h"

#include <QPointer>
#include <QQmlApplicationEngine>

#include <functional>

using namespace UiTestSupport;

// The account controls of the real main window: "Log in" while signed out, the account menu with
// the projects and their check mark while signed in, and choosing a project from it.
class TestCloudAccountMenu : public QObject {
    Q_OBJECT

    std::unique_ptr<CloudSimulatorProcess> sim;
    std::shared_ptr<MemoryTokenStore> store = std::make_shared<MemoryTokenStore>();
    QQmlApplicationEngine *engine = nullptr;
    QQuickWindow *window = nullptr;

    void openWindow() {
        delete engine;
        CloudConnection connection = sim->connection();
        HomePageCloudState::setClientFactory([this, connection](QObject *parent) {
            auto *client = new RedidAveAPICaller(store, connection, parent);
            client->setUrlOpener([](const QString &) {});
            return client;
        });
        engine = new QQmlApplicationEngine;
        engine->addImportPath(QStringLiteral("qrc:/qt/qml"));
        engine->load(QUrl(QStringLiteral("qrc:/qt/qml/Nimbora/App.qml")));
        HomePageCloudState::setClientFactory(nullptr);
        QCOMPARE(engine->rootObjects().size(), 1);
        window = qobject_cast<QQuickWindow *>(engine->rootObjects().first());
        QVERIFY(QTest::qWaitForWindowExposed(window));
    }

    QQuickItem *item(const QString &name) { return find<QQuickItem>(window, name); }

    // Opens a box of the account controls twice: `open` makes it at the first opening and the
    // same box comes back at the second; `whileOpen` checks it while open, `close` closes it.
    static void openTwiceKept(const std::function<QObject *()> &box,
                              const std::function<void()> &open,
                              const std::function<void(QObject *)> &whileOpen,
                              const std::function<void(QObject *)> &close) {
        QVERIFY(!box());
        QPointer<QObject> first;
        for (int opening = 0; opening < 2; ++opening) {
            open();
            if (QTest::currentTestFailed())
                return;
            QObject *dialog = box();
            QVERIFY(dialog);
            if (first)
                QCOMPARE(dialog, first.data());
            first = dialog;
            QVERIFY(waitFor([&] { return dialog->property("opened").toBool(); }));
            whileOpen(dialog);
            if (QTest::currentTestFailed())
                return;
            close(dialog);
            QVERIFY(waitFor([&] { return !dialog->property("visible").toBool(); }));
        }
    }

private slots:
    void initTestCase() { sim = std::make_unique<CloudSimulatorProcess>(); }
    void cleanupTestCase() {
        // The window's last project choice starts a fetch of the Local tab's marks: closing the
        // engine with the event loop running lets it end before the process does.
        closeEngine(engine);
        sim.reset();
    }

    void signedOutShowsLogIn() {
        AppStates::commonStateProvider().setLoggedIn(false);
        openWindow();
        QQuickItem *logIn = item(QStringLiteral("logInAction"));
        QVERIFY(logIn);
        QVERIFY(waitFor([&] { return logIn->isVisible() && logIn->isEnabled(); }));
        // Signed out, the account button (and its menu) is not made at all.
        QVERIFY(!item(QStringLiteral("accountMenuAction")));
        QVERIFY(!find<QObject>(window, QStringLiteral("accountMenu")));
    }

    // The "logged out" box is made from its file when the cloud state first asks for it, says
    // why, closes with "OK" and is kept for the next time.
    void loggedOutBoxMadeWhenAsked() {
        AppStates::commonStateProvider().setLoggedIn(false);
        openWindow();
        QObject *controls = find<QObject>(window, QStringLiteral("accountControls"));
        QObject *page = find<QObject>(window, QStringLiteral("homePage"));
        QVERIFY(controls && page);
        auto *cloudState = page->property("cloudState").value<HomePageCloudState *>();
        QVERIFY(cloudState);
        openTwiceKept(
            [&] { return controls->property("loggedOutDialog").value<QObject *>(); },
            [&] { QVERIFY(QMetaObject::invokeMethod(cloudState, "loggedOutDialogRequested")); },
            [&](QObject *dialog) {
                QCOMPARE(dialog->property("title").toString(),
                         AppLocalizations::current().loggedOut());
                QVERIFY(find<QQuickItem>(window, QStringLiteral("loggedOutOk")));
            },
            [&](QObject *) { click(find<QQuickItem>(window, QStringLiteral("loggedOutOk"))); });
    }

    // The "Logging in" box is made at the first "Log in" (none before it), runs the sign-in helper
    // while open and is kept for the next "Log in".
    void logInMakesTheLoggingInBoxOnce() {
        AppStates::commonStateProvider().setLoggedIn(false);
        openWindow();
        QObject *controls = find<QObject>(window, QStringLiteral("accountControls"));
        QVERIFY(controls);
        QQuickItem *logIn = item(QStringLiteral("logInAction"));
        openTwiceKept(
            [&] { return controls->property("logInDialog").value<QObject *>(); },
            [&] {
                QVERIFY(waitFor([&] { return logIn->isVisible() && logIn->isEnabled(); }));
                click(logIn);
            },
            [&](QObject *dialog) {
                QVERIFY(waitFor([&] { return dialog->property("helper").value<QObject *>(); }));
            },
            [&](QObject *dialog) { QMetaObject::invokeMethod(dialog, "close"); });
    }

    void signedInMenuAndProjectChoice() {
        sim->control("POST", QStringLiteral("tokens"), {{"access_token", "menu-access"}});
        TestSupport::await(
            store->write(CloudTokens::keyFor(CloudTokens::accessTokenKey, sim->connection().host),
                         QStringLiteral("menu-access")));
        TestSupport::await(
            store->write(CloudTokens::keyFor(CloudTokens::expiresKey, sim->connection().host),
                         QString::number(QDateTime::currentMSecsSinceEpoch() + 600000)));
        openWindow();
        QVERIFY(waitFor([] { return AppStates::commonStateProvider().loggedIn(); }, 15000));
        QQuickItem *account = item(QStringLiteral("accountMenuAction"));
        QVERIFY(waitFor([&] { return account->isVisible(); }));
        QVERIFY(!item(QStringLiteral("logInAction"))->isVisible());
        QCOMPARE(AppStates::commonStateProvider().currentProjectID(), QStringLiteral("prj-0001"));

        click(account);
        QObject *menu = find<QObject>(window, QStringLiteral("accountMenu"));
        QVERIFY(menu);
        QVERIFY(waitFor([&] { return menu->property("opened").toBool(); }));
        QQuickItem *second = nullptr;
        QVERIFY(waitFor([&] {
            second = item(QStringLiteral("projectItem_prj-0002"));
            return second && second->isVisible() && second->height() > 0;
        }));
        QCOMPARE(find<QQuickItem>(window, QStringLiteral("accountUser"))->property("text"),
                 QVariant(QStringLiteral("installer@example.com")));
        click(second);
        QVERIFY(waitFor([] {
            return AppStates::commonStateProvider().currentProjectID() == QLatin1String("prj-0002");
        }));

        // Signed out, the button and its menu go; the next sign-in makes them anew.
        QObject *controls = find<QObject>(window, QStringLiteral("accountControls"));
        const auto menuOf = [&] { return controls->property("accountMenu").value<QObject *>(); };
        AppStates::commonStateProvider().setLoggedIn(false);
        QVERIFY(waitFor([&] { return !item(QStringLiteral("accountMenuAction")) && !menuOf(); }));
        QVERIFY(item(QStringLiteral("logInAction"))->isVisible());
        AppStates::commonStateProvider().setLoggedIn(true);
        QVERIFY(waitFor([&] { return item(QStringLiteral("accountMenuAction")) && menuOf(); }));
        QCOMPARE(menuOf()->parent(), item(QStringLiteral("accountMenuAction")));
    }
};

NIMBORA_LOOPBACK_UI_TEST_MAIN(TestCloudAccountMenu)
#include "test_cloud_account_menu.moc"
