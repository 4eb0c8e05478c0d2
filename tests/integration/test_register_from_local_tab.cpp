// Registration the way an installer does it, in windows: the Local tab finds a simulated camera,
// its information dialog offers "Register for Nimbora", the registration dialog sends the camera's
// connection information, the camera's agent redeems it at the cloud simulator, the dialog says so
// and the Local tab's mark turns to registered. Runs in a network namespace of its own (the main
// moves it there) with the camera and the cloud on loopback addresses.

#include "core/clock.h"
#include "core/settings.h"
#include "l10n/app_localizations.h"
#include "log_capture.h"
#include "registration_file/aes_encryption.h"
#include "registration_site.h"
#include "ui_test_support.h"
#include "uis/app/app_states.h"
#include "uis/app/home_page.h"
#include "uis/app/home_page_cloud.h"
#include "uis/device/device_registrator_dialog.h"
#include "uis/device/local_device_information_dialog.h"
#include "uis/local/local_devices_content.h"

#include <QQuickItem>
#include <QTest>

using namespace UiTestSupport;
using Mark = LocalDevicesContentState::Mark;

namespace {
const QString cameraAddress = QStringLiteral("127.0.64.10");
const QString cameraSerial = QStringLiteral("TAB-1000");
} // namespace

class TestRegisterFromLocalTab : public QObject {
    Q_OBJECT

    std::unique_ptr<RegistrationSite> site;

private slots:
    void initTestCase() {
        Clock::setTimeScale(0.01);
        AESEncryption::load(Settings::instance().keyTable);
        AppLocalizations::setCurrent(QStringLiteral("en"));
        // The Local tab's scan asks the one camera, on its loopback address.
        qputenv("NIMBORA_DISCOVERY_BIND", "127.0.0.1");
        qputenv("NIMBORA_DISCOVERY_TO", cameraAddress.toLatin1());
        site = std::make_unique<RegistrationSite>(
            QList<RegistrationSite::Camera>{{cameraAddress, cameraSerial,
                                             QJsonObject{{QStringLiteral("adminRightsHeld"), true}},
                                             QJsonObject{}, QStringLiteral("NC-2100"),
                                             QStringLiteral("Loading bay")}},
            QStringList(), QStringLiteral("lapi,agent,ws-discovery"));
        QVERIFY(site->started());
        // The window's cloud client is signed in at the site's cloud.
        const CloudConnection connection = site->cloud.connection();
        HomePageCloudState::setClientFactory([connection](QObject *parent) {
            auto *client =
                new RedidAveAPICaller(std::make_shared<MemoryTokenStore>(), connection, parent);
            client->setTokens(QStringLiteral("site-access"),
                              QDateTime::currentMSecsSinceEpoch() + 3600000, QString());
            return client;
        });
        CommonState &common = AppStates::commonStateProvider();
        common.setCurrentProjectID(QStringLiteral("prj-0001"));
        common.setLoggedIn(true);
    }
    void cleanupTestCase() {
        HomePageCloudState::setClientFactory(nullptr);
        site.reset();
    }

    void registersFromTheLocalTab() {
        LogCapture log;
        ShownWindow shown =
            showInWindow(QStringLiteral("LocalDevicesContent { id: subject; anchors.fill: "
                                        "parent }"),
                         1024, 700);
        QVERIFY2(shown, qPrintable(shown.errors));
        auto *tab = shown.subject->property("contentState").value<LocalDevicesContentState *>();
        QVERIFY(tab);
        Device found;
        QVERIFY(waitFor(
            [&] {
                for (const Device &device : tab->sortedDevices())
                    if (device.ipAddress == cameraAddress)
                        found = device;
                return !found.ipAddress.isEmpty() &&
                       tab->getLeadingIcon(found) == Mark::Unregistered;
            },
            20000));
        QCOMPARE(found.serialNumber, cameraSerial);

        // The row opens the information dialog, which reads the agent and offers registration.
        QQuickItem *row = nullptr;
        QVERIFY(waitFor([&] {
            row = findVisible(shown.window, QStringLiteral("registrationMark"));
            return row != nullptr;
        }));
        click(row);
        LocalDeviceInformationDialogState *information = nullptr;
        QQuickItem *registerEntry = nullptr;
        QVERIFY(waitFor(
            [&] {
                information = findFirst<LocalDeviceInformationDialogState>(shown.window);
                registerEntry = findVisible(shown.window, QStringLiteral("registerEntry"));
                return information && registerEntry && registerEntry->isEnabled() &&
                       information->device().ipAddress == cameraAddress;
            },
            20000));
        QVERIFY(!information->registered());
        click(registerEntry);

        // The registration dialog: the project's groups, a name, "Next".
        DeviceRegistratorDialogState *registrator = nullptr;
        QVERIFY(waitFor(
            [&] {
                registrator = findFirst<DeviceRegistratorDialogState>(shown.window);
                return registrator &&
                       registrator->step() == DeviceRegistratorDialogState::Step::introducing;
            },
            20000));
        QCOMPARE(registrator->selectedGroupName(), QStringLiteral("Loading Dock"));
        registrator->setCameraName(QStringLiteral("Loading bay"));
        QQuickItem *next = nullptr;
        QVERIFY(waitFor([&] {
            next = findVisible(shown.window, QStringLiteral("nextButton"));
            return next && next->isEnabled();
        }));
        click(next);
        QVERIFY(waitFor(
            [&] { return registrator->step() == DeviceRegistratorDialogState::Step::finished; },
            30000));
        QQuickItem *message = nullptr;
        QVERIFY(waitFor([&] {
            message = findVisible(shown.window, QStringLiteral("message"));
            return message && message->property("text").toString() ==
                                  QStringLiteral("Network camera registration is succeded!");
        }));
        QCOMPARE(site->settledRegistration(cameraAddress), QStringLiteral("registered"));
        // The connection information the camera received never reached the log.
        const QString connectionInfo =
            site->agentState(cameraAddress).value(QStringLiteral("connectionInfo")).toString();
        const nlohmann::ordered_json parsed =
            nlohmann::ordered_json::parse(connectionInfo.toStdString(), nullptr, false);
        QVERIFY(parsed.is_object() && parsed.contains("token"));
        const QString token = QString::fromStdString(parsed.value("token", ""));
        QVERIFY(!token.isEmpty());
        QVERIFY(log.text().contains(cameraSerial)); // the capture hears the workflow
        QVERIFY(!log.text().contains(token));

        // Closing both dialogs brings a new scan, and the mark turns to registered.
        QQuickItem *end = findVisible(shown.window, QStringLiteral("endButton"));
        QVERIFY(end);
        click(end);
        QVERIFY(
            waitFor([&] { return !findFirst<DeviceRegistratorDialogState>(shown.window); }, 10000));
        QObject *informationDialog =
            find<QObject>(shown.window, QStringLiteral("localDeviceInformationDialog"));
        QVERIFY(informationDialog);
        QMetaObject::invokeMethod(informationDialog, "close");
        QVERIFY(waitFor([&] { return tab->getLeadingIcon(found) == Mark::Registered; }, 20000));
        QVERIFY(waitFor([&] {
            QQuickItem *mark = findVisible(shown.window, QStringLiteral("registrationMark"));
            return mark && mark->property("name").toString() == QLatin1String("videocam");
        }));

        // The window goes before the test ends, and with it the engine's cloud client: what the
        // tab still has in flight (a fetch of the marks) ends here, while the event loop runs.
        QQmlApplicationEngine *engine = shown.engine.release();
        closeEngine(engine);
    }
};

NIMBORA_LOOPBACK_UI_TEST_MAIN(TestRegisterFromLocalTab)

#include "test_register_from_local_tab.moc"
