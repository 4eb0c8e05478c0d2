// The device workflow dialogs opened the way a user opens them: a camera's information dialog in
// a window, an operation entry clicked, the workflow's own dialogs answered by clicks and keys.
// The camera and the cloud are the simulators, on loopback addresses of the test's own network
// namespace.

#include "core/clock.h"
#include "core/settings.h"
#include "l10n/app_localizations.h"
#include "registration_dialog_rows.h"
#include "registration_file/aes_encryption.h"
#include "ui_test_support.h"
#include "uis/app/app_states.h"
#include "uis/components/file_picker.h"
#include "uis/components/l10n.h"
#include "uis/device/admin_password_inputter_dialog.h"
#include "uis/device/device_registrator_dialog.h"
#include "uis/device/device_restorer_dialog.h"
#include "uis/device/local_device_information_dialog.h"

#include <QQuickItem>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTest>

using namespace UiTestSupport;

namespace {

RowCameras rowCameras(QStringLiteral("127.0.66."), QStringLiteral("WIN-"), 16);

// The camera's admin password on the simulator.
const QString adminPassword = QStringLiteral("admin");

// The popup of that name once it is open (its enter transition over).
QObject *openedPopup(QObject *root, const QString &name, int timeoutMs = 10000) {
    QObject *popup = nullptr;
    waitFor(
        [&] {
            popup = find<QObject>(root, name);
            return popup && popup->property("opened").toBool();
        },
        timeoutMs);
    return popup && popup->property("opened").toBool() ? popup : nullptr;
}

// Clicks an item as a user does: scrolled into view by the mouse wheel first.
void clickInView(QQuickItem *item) {
    if (item && scrollIntoView(item))
        click(item);
}

// Waits until the window has drawn what changed (layouts place new items just before a frame).
void frameShown(QQuickWindow *window) {
    QSignalSpy drawn(window, &QQuickWindow::frameSwapped);
    window->update();
    drawn.wait(2000);
}

// Clicks a text field and waits until it has the keyboard.
bool clickToFocus(QQuickItem *field) {
    click(field);
    return waitFor([field] { return field->hasActiveFocus(); });
}

bool gone(QObject *root, const QString &name) {
    return waitFor([&] {
        QObject *popup = find<QObject>(root, name);
        return !popup || !popup->property("visible").toBool();
    });
}

} // namespace

class TestDeviceDialogsWindow : public QObject {
    Q_OBJECT

    std::unique_ptr<RegistrationSite> site;
    ScriptedFilePicker picker;

    // A camera's information dialog, open in a window of that width, once the camera's agent has
    // answered.
    struct Information {
        ShownWindow shown;
        QObject *dialog = nullptr;
        LocalDeviceInformationDialogState *state = nullptr;
    };
    Information showInformation(int camera, int width) {
        Information information;
        information.shown = showInWindow(
            QStringLiteral("LocalDeviceInformationDialog { id: subject }"), width, 720);
        if (!information.shown)
            return information;
        information.dialog = information.shown.subject;
        information.dialog->setProperty("cloudClient",
                                        QVariant::fromValue<QObject *>(site->client.get()));
        information.dialog->setProperty(
            "device",
            QVariant::fromValue(Device{rowCameras.address(camera), QStringLiteral("Entrance"),
                                       QStringLiteral("NC-2100"), rowCameras.serial(camera)}));
        if (!openPopup(information.dialog))
            return information;
        auto *state = information.dialog->property("dialogState")
                          .value<LocalDeviceInformationDialogState *>();
        if (state && waitFor([state] { return state->listeningKnown(); }, 10000))
            information.state = state;
        return information;
    }

    // Types into the admin password box by clicks and keys, and presses OK.
    static void answerWith(QQuickWindow *window, QObject *box, const QString &password) {
        click(find<QQuickItem>(box, QStringLiteral("adminPasswordClear")));
        clickToFocus(find<QQuickItem>(box, QStringLiteral("adminPasswordField")));
        typeText(window, password);
        click(find<QQuickItem>(box, QStringLiteral("adminPasswordOk")));
    }

private slots:
    void initTestCase() {
        Clock::setTimeScale(0.01);
        AESEncryption::load(Settings::instance().keyTable);
        FilePicker::install(&picker);
        site = std::make_unique<RegistrationSite>(rowCameras.site(QJsonObject{}, QJsonObject{}));
        QVERIFY(site->started());
        CommonState &common = AppStates::commonStateProvider();
        common.setCurrentProjectID(QStringLiteral("prj-0001"));
        common.setLoggedIn(true);
    }
    void cleanupTestCase() {
        FilePicker::install(nullptr);
        site.reset();
    }
    void init() {
        AppLocalizations::setCurrent(QStringLiteral("en"));
        L10n::instance().reload();
        picker.answers.clear();
        picker.requests.clear();
        // A popup made where there is no window to show it is the fault these tests are for.
        QTest::failOnWarning(QRegularExpression(QStringLiteral("cannot find any window")));
        QTest::failOnWarning(QRegularExpression(QStringLiteral("has no window to open in")));
    }

    // The registration and the restore ask for the admin password in a box over their own
    // dialog, in both window sizes; the answer goes back to the workflow, and a cancelled box
    // ends as each workflow says: the registration goes on without a password, the restore
    // stops with "Admin password not set".
    void adminPasswordBox_data() {
        QTest::addColumn<bool>("restore");
        QTest::addColumn<int>("width");
        QTest::addColumn<QString>("answer"); // "ok" (after a wrong one), "cancel", "escape"
        QTest::newRow("register, large, password") << false << 1024 << "ok";
        QTest::newRow("register, small, password") << false << 420 << "ok";
        QTest::newRow("register, small, cancel") << false << 420 << "cancel";
        QTest::newRow("register, large, escape") << false << 1024 << "escape";
        QTest::newRow("restore, large, password") << true << 1024 << "ok";
        QTest::newRow("restore, small, password") << true << 420 << "ok";
        QTest::newRow("restore, large, cancel") << true << 1024 << "cancel";
        QTest::newRow("restore, small, escape") << true << 420 << "escape";
    }
    void adminPasswordBox() {
        QFETCH(bool, restore);
        QFETCH(int, width);
        QFETCH(QString, answer);
        const int camera = rowCameras.take();
        const Information information = showInformation(camera, width);
        QVERIFY2(information.state, qPrintable(information.shown.errors));
        QQuickWindow *window = information.shown.window;
        // The simulated agent has API version 1 and lacks the admin rights.
        QVERIFY(information.state->adminPasswordNeeded());

        const QString workflowName = restore ? QStringLiteral("deviceRestorerDialog")
                                             : QStringLiteral("deviceRegistratorDialog");
        QQuickItem *entry =
            findVisible(information.dialog,
                        restore ? QStringLiteral("restoreEntry") : QStringLiteral("registerEntry"));
        QVERIFY(entry && entry->isEnabled());
        clickInView(entry);
        QObject *workflow = openedPopup(window, workflowName);
        QVERIFY(workflow);
        if (restore)
            click(findVisible(workflow, QStringLiteral("nextButton")));

        QObject *box = openedPopup(window, QStringLiteral("adminPasswordDialog"));
        QVERIFY2(box, "the admin password box did not open");
        // The workflow waits under the box.
        QVERIFY(workflow->property("visible").toBool());
        QCOMPARE(findVisible(workflow, QStringLiteral("message"))->property("text").toString(),
                 QStringLiteral("Waiting for admin password..."));

        if (answer == QLatin1String("ok")) {
            // A wrong password first: the text under the field, the box stays.
            answerWith(window, box, QStringLiteral("wrong"));
            QQuickItem *error = find<QQuickItem>(box, QStringLiteral("adminPasswordError"));
            QVERIFY(waitFor([&] { return error->isVisible(); }, 10000));
            QCOMPARE(error->property("text").toString(), QStringLiteral("Password is not correct"));
            answerWith(window, box, adminPassword);
        } else if (answer == QLatin1String("cancel")) {
            click(find<QQuickItem>(box, QStringLiteral("adminPasswordCancel")));
        } else {
            QTest::keyClick(window, Qt::Key_Escape);
        }
        QVERIFY(gone(window, QStringLiteral("adminPasswordDialog")));
        QVERIFY(workflow->property("visible").toBool());

        if (restore) {
            auto *state = workflow->property("dialogState").value<DeviceRestorerDialogState *>();
            QVERIFY(state);
            if (answer == QLatin1String("ok")) {
                // With the password, the workflow asks for the file (none chosen here).
                QVERIFY(waitFor([&] { return state->ended(); }, 10000));
                QCOMPARE(picker.requests.size(), 1);
                QCOMPARE(state->message(), QStringLiteral("No file selected."));
            } else {
                QVERIFY(waitFor([&] { return state->ended(); }));
                QCOMPARE(picker.requests.size(), 0);
                QCOMPARE(findVisible(workflow, QStringLiteral("message"))->property("text"),
                         QStringLiteral("Admin password not set"));
            }
        } else {
            auto *state = workflow->property("dialogState").value<DeviceRegistratorDialogState *>();
            QVERIFY(state);
            // Either way the registration goes on to its form.
            QVERIFY(waitFor([&] { return findVisible(workflow, QStringLiteral("form")); }));
            QCOMPARE(state->step(), DeviceRegistratorDialogState::Step::introducing);
        }

        // The workflow's own way out still works, and the information dialog stays.
        QQuickItem *out = findVisible(workflow, restore ? QStringLiteral("endButton")
                                                        : QStringLiteral("closeIcon"));
        if (!out)
            out = findVisible(workflow, QStringLiteral("cancelButton"));
        QVERIFY(out && out->isEnabled());
        click(out);
        QVERIFY(gone(window, workflowName));
        QVERIFY(information.dialog->property("visible").toBool());
    }

    // A box that goes away without closing (its window gone) ends the wait of the workflow
    // that asked, as a cancelled box does.
    void boxGoneEndsTheWait() {
        AdminPasswordInputterDialogState request;
        request.setIpAddress(rowCameras.address(0));
        ShownWindow shown =
            showInWindow(QStringLiteral("AdminPasswordInputterDialog { id: subject }"), 1024);
        QVERIFY2(shown, qPrintable(shown.errors));
        shown.subject->setProperty("dialogState", QVariant::fromValue<QObject *>(&request));
        QVERIFY(openPopup(shown.subject));
        QSignalSpy cancelled(&request, &AdminPasswordInputterDialogState::cancelled);
        shown.subject->deleteLater();
        QVERIFY(cancelled.wait(5000) || cancelled.size() == 1);
        QVERIFY(request.closed());
    }

    // After a workflow closes, the information dialog asks the agent again and shows what
    // changed: a confirmed registration turns the camera to registered and enabled, and
    // "Disable Nimbora" then turns it to disabled, each with the entries that follow.
    void informationFollowsTheWorkflows_data() {
        QTest::addColumn<int>("width");
        QTest::newRow("large") << 1024;
        QTest::newRow("small") << 420;
    }
    void informationFollowsTheWorkflows() {
        QFETCH(int, width);
        const int camera = rowCameras.take();
        const QString address = rowCameras.address(camera);
        const Information information = showInformation(camera, width);
        QVERIFY2(information.state, qPrintable(information.shown.errors));
        QQuickWindow *window = information.shown.window;
        QObject *dialog = information.dialog;
        const auto entry = [&](const char *name) {
            return findVisible(dialog, QString::fromLatin1(name));
        };
        const auto statusLine = [&] {
            return findVisible(dialog, QStringLiteral("listeningRow"))
                ->property("value")
                .toString();
        };
        QVERIFY(statusLine().endsWith(QStringLiteral("Not registered for Nimbora")));

        // Register: the admin password, a name, "Next", "Finish".
        clickInView(entry("registerEntry"));
        QObject *registrator = openedPopup(window, QStringLiteral("deviceRegistratorDialog"));
        QVERIFY(registrator);
        QObject *box = openedPopup(window, QStringLiteral("adminPasswordDialog"));
        QVERIFY(box);
        answerWith(window, box, adminPassword);
        QVERIFY(gone(window, QStringLiteral("adminPasswordDialog")));
        QVERIFY(waitFor([&] { return findVisible(registrator, QStringLiteral("form")); }));
        frameShown(window);
        QVERIFY(clickToFocus(findVisible(registrator, QStringLiteral("cameraNameField"))));
        typeText(window, QStringLiteral("Gate"));
        click(findVisible(registrator, QStringLiteral("nextButton")));
        QVERIFY(waitFor(
            [&] {
                QQuickItem *end = findVisible(registrator, QStringLiteral("endButton"));
                return end && end->property("text").toString() == QLatin1String("Finish");
            },
            30000));
        QCOMPARE(site->settledRegistration(address), QStringLiteral("registered"));
        click(findVisible(registrator, QStringLiteral("endButton")));
        QVERIFY(gone(window, QStringLiteral("deviceRegistratorDialog")));

        QVERIFY(waitFor([&] { return statusLine().endsWith(QStringLiteral("Nimbora enabled")); },
                        10000));
        QVERIFY(!entry("registerEntry")->isEnabled());
        QVERIFY(!entry("restoreEntry")->isEnabled());
        QVERIFY(entry("backUpEntry")->isEnabled());
        QQuickItem *clientSwitch = entry("clientSwitchEntry");
        QVERIFY(clientSwitch->isEnabled());
        QCOMPARE(clientSwitch->property("text").toString(), QStringLiteral("Disable Nimbora"));
        // The confirmed registration ended the countdown; the new reading does not revive it.
        QVERIFY(waitFor([&] { return information.state->expired(); }));
        QCOMPARE(information.state->listeningText(), QStringLiteral("Time expired."));

        // Disable: the box says so, "Finish", and the entry offers to enable again.
        clickInView(clientSwitch);
        QObject *enabler = openedPopup(window, QStringLiteral("clientEnablerDialog"));
        QVERIFY(enabler);
        QVERIFY(
            waitFor([&] { return findVisible(enabler, QStringLiteral("finishButton")); }, 10000));
        click(findVisible(enabler, QStringLiteral("finishButton")));
        QVERIFY(gone(window, QStringLiteral("clientEnablerDialog")));
        QVERIFY(waitFor([&] { return statusLine().endsWith(QStringLiteral("Nimbora disabled")); },
                        10000));
        QCOMPARE(entry("clientSwitchEntry")->property("text").toString(),
                 QStringLiteral("Enable Nimbora"));
        QCOMPARE(site->agentState(address).value(QStringLiteral("clientStatus")).toInt(), 1);
    }

    // The registration's checks (fifteen, about thirty seconds) can be stopped through the
    // window: Cancel in the box, the close icon on a small window; the step then tells what the
    // camera was sent, and its button closes the dialog.
    void registrationChecksCanBeStopped_data() {
        QTest::addColumn<int>("width");
        QTest::newRow("large") << 1024;
        QTest::newRow("small") << 420;
    }
    void registrationChecksCanBeStopped() {
        QFETCH(int, width);
        const bool large = width > 500;
        const int camera = rowCameras.take();
        // An agent that keeps the connection information and never redeems it.
        site->configureAgent(rowCameras.address(camera),
                             QJsonObject{{"adminRightsHeld", true}, {"redeem", "never"}});
        const Information information = showInformation(camera, width);
        QVERIFY2(information.state, qPrintable(information.shown.errors));
        QQuickWindow *window = information.shown.window;
        clickInView(findVisible(information.dialog, QStringLiteral("registerEntry")));
        QObject *registrator = openedPopup(window, QStringLiteral("deviceRegistratorDialog"));
        QVERIFY(registrator);
        auto *state = registrator->property("dialogState").value<DeviceRegistratorDialogState *>();
        QVERIFY(state);
        QVERIFY(waitFor([&] { return findVisible(registrator, QStringLiteral("form")); }, 10000));
        frameShown(window);
        QVERIFY(clickToFocus(findVisible(registrator, QStringLiteral("cameraNameField"))));
        typeText(window, QStringLiteral("Gate"));
        click(findVisible(registrator, QStringLiteral("nextButton")));
        QVERIFY(waitFor(
            [&] { return state->step() == DeviceRegistratorDialogState::Step::checking; }, 10000));
        frameShown(window);
        QQuickItem *stop = findVisible(registrator, large ? QStringLiteral("stopButton")
                                                          : QStringLiteral("closeIcon"));
        QVERIFY(stop && stop->isEnabled());
        click(stop);
        QVERIFY(waitFor(
            [&] { return state->step() == DeviceRegistratorDialogState::Step::stoppedWaiting; }));
        QVERIFY(registrator->property("visible").toBool());
        QVERIFY(findVisible(registrator, QStringLiteral("message"))
                    ->property("text")
                    .toString()
                    .startsWith(QStringLiteral("Stopped waiting for the registration.")));
        QVERIFY(!site->agentState(rowCameras.address(camera))
                     .value(QStringLiteral("connectionInfo"))
                     .toString()
                     .isEmpty());
        frameShown(window);
        QQuickItem *end = findVisible(registrator, QStringLiteral("endButton"));
        QVERIFY(end);
        QCOMPARE(end->property("text").toString(), QStringLiteral("Exit"));
        click(end);
        QVERIFY(gone(window, QStringLiteral("deviceRegistratorDialog")));
        QVERIFY(information.dialog->property("visible").toBool());
    }

    // The network settings walked to the wired page by clicks and keys: before any edit "設定"
    // is disabled, and the page still has a way out that closes the dialog (the close icon on
    // a small window, Cancel in the box).
    void networkWiredPageWayOut_data() {
        QTest::addColumn<int>("width");
        QTest::newRow("large") << 1024;
        QTest::newRow("small") << 420;
    }
    void networkWiredPageWayOut() {
        QFETCH(int, width);
        const bool large = width > 500;
        const Information information = showInformation(rowCameras.take(), width);
        QVERIFY2(information.state, qPrintable(information.shown.errors));
        QQuickWindow *window = information.shown.window;
        clickInView(findVisible(information.dialog, QStringLiteral("networkEntry")));
        QObject *network = openedPopup(window, QStringLiteral("networkSettingDialog"));
        QVERIFY(network);
        QQuickItem *main = findVisible(network, large ? QStringLiteral("mainButton")
                                                      : QStringLiteral("appBarMainButton"));
        QVERIFY(main);
        const auto field = [&](const char *name) {
            return find<QQuickItem>(network, QString::fromLatin1(name))
                ->property("field")
                .value<QQuickItem *>();
        };

        click(main); // Next
        QVERIFY(waitFor([&] { return field("userNameField")->isVisible(); }));
        // The new step's fields are clicked where the next frame shows them.
        frameShown(window);
        QVERIFY(clickToFocus(field("userNameField")));
        typeText(window, QStringLiteral("admin"));
        QVERIFY(clickToFocus(field("passwordField")));
        typeText(window, adminPassword);
        QTest::keyClick(window, Qt::Key_Return);
        QVERIFY(
            waitFor([&] { return findVisible(network, QStringLiteral("ethernetChoice")); }, 10000));
        frameShown(window);
        click(findVisible(network, QStringLiteral("ethernetChoice")));
        click(main); // Next
        QVERIFY(
            waitFor([&] { return findVisible(network, QStringLiteral("ipAddressField")); }, 10000));
        QCOMPARE(main->property("text").toString(), QStringLiteral("設定"));
        QVERIFY(!main->isEnabled());

        QQuickItem *out = findVisible(network, large ? QStringLiteral("extraButton")
                                                     : QStringLiteral("closeIcon"));
        QVERIFY(out && out->isEnabled());
        QSignalSpy redrawn(information.state, &LocalDeviceInformationDialogState::changed);
        click(out);
        QVERIFY(gone(window, QStringLiteral("networkSettingDialog")));
        QVERIFY(information.dialog->property("visible").toBool());
        // The information dialog asks the agent again once the workflow is gone; that answer is
        // let in before the window goes, so no request is left suspended at the end of the run.
        redrawn.wait(10000);
    }
};

NIMBORA_LOOPBACK_UI_TEST_MAIN(TestDeviceDialogsWindow)

#include "test_device_dialogs_window.moc"
