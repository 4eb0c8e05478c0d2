// Every kind of dialog through the program's window with the keyboard alone: the camera is found
// with Ctrl+F and opened with Enter; the information dialog's operations are walked with the
// arrows, a value copied with Tab and Enter; the SD card and network workflows are opened from it,
// their first field or main button holds the keyboard, fields are filled and left with Tab, the
// radio group moves with the arrows, Escape takes the way out; the address box and the About box
// with its licences open from the home screen. The test process is the PC in a network namespace
// beside a site namespace holding one simulated camera. Needs root; skips otherwise.

#include "camera_simulator_process.h"
#include "l10n/app_localizations.h"
#include "site_namespace.h"
#include "window_driver.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QTest>

namespace {
const QString pcAddress = QStringLiteral("10.38.0.1");
const QString cameraAddress = QStringLiteral("10.38.0.10");
} // namespace

class TestDialogsKeyboardNetns : public QObject {
    Q_OBJECT

    std::unique_ptr<SiteNamespace> _network;
    std::unique_ptr<CameraSimulatorProcess> _camera;
    ScriptedFilePicker _files;
    WindowDriver _window;

    QQuickItem *focused() const { return _window.window()->activeFocusItem(); }
    QString focusName() const { return _window.focusName(); }
    bool focusIs(const QString &name) { return _window.waitForFocus(name); }
    bool moveTo(const QString &name, Qt::Key key = Qt::Key_Tab) {
        return _window.moveFocusTo(name, key);
    }

    void typeKeys(const QString &text) {
        for (const QChar c : text)
            QTest::keyClick(_window.window(), c.toLatin1());
        QTest::qWait(20);
    }

    bool popupOpen(const QString &name) const {
        return WindowDriver::waitUntil([&] { return _window.shown(name) != nullptr; });
    }

    // Ctrl+F, the camera's address, Enter to the list (its one row) and Enter on the row.
    bool openCameraByKeys() {
        _window.key(Qt::Key_F, Qt::ControlModifier);
        typeKeys(cameraAddress);
        if (!WindowDriver::waitUntil([&] { return _window.shown(cameraAddress) != nullptr; },
                                     30000)) {
            qWarning().noquote() << "no row of" << cameraAddress << "; the keyboard is on"
                                 << focusName();
            return false;
        }
        _window.key(Qt::Key_Return);
        if (!focusIs(QStringLiteral("localDevicesList")))
            return false;
        // A list that had no row when it took the keyboard has none current yet: Home.
        if (!focused()->inherits("QQuickItemDelegate"))
            _window.key(Qt::Key_Home);
        if (!WindowDriver::waitUntil([&] { return focused()->inherits("QQuickItemDelegate"); }))
            return false;
        _window.key(Qt::Key_Return);
        return popupOpen(QStringLiteral("localDeviceInformationDialog"));
    }

    // The camera's information dialog by keys, the arrows to the operation's entry, Enter, and
    // its dialog is open.
    bool openOperationByKeys(const QString &entry, const QString &dialog,
                             Qt::Key direction = Qt::Key_Down) {
        if (!openCameraByKeys() || !moveTo(entry, direction))
            return false;
        _window.key(Qt::Key_Return);
        return popupOpen(dialog);
    }

    bool closeByEscape(const QString &dialog) {
        _window.key(Qt::Key_Escape);
        return _window.waitGone(dialog);
    }

private slots:
    void initTestCase() {
        if (!qEnvironmentVariableIsSet("NIMBORA_PRIVATE_KEYRING"))
            QSKIP("needs root for network namespaces; run the tests as root to include it");
        _network = std::make_unique<SiteNamespace>(
            pcAddress + QStringLiteral("/24"),
            QStringList{QStringLiteral("10.38.0.2/24"), cameraAddress + QStringLiteral("/24")});
        QVERIFY2(_network->made(), "cannot make the site's network");
        WindowDriver::prepareForSite();
        _camera = std::make_unique<CameraSimulatorProcess>(
            QList<CameraSimulatorProcess::Camera>{{cameraAddress, QStringLiteral("Gate"),
                                                   QStringLiteral("NC-100"),
                                                   QStringLiteral("SNKEY1"), QJsonObject{}}},
            QStringList{QStringLiteral("--listen-broadcast")}, _network->prefix());
        QVERIFY(_camera->started());
        AppLocalizations::setCurrent(QStringLiteral("en"));
        QVERIFY2(_window.open(&_files), qPrintable(_window.errors()));
    }

    void cleanup() { _window.tidyAfterFailure(); }

    void cleanupTestCase() {
        _window.close();
        _camera.reset();
        _network.reset();
    }

    // The keyboard starts on an operation; Down and Up move between the operations only; Tab
    // reaches the copy buttons, Enter copies; Escape closes and the camera's row has the keyboard
    // again.
    void informationDialogByKeys() {
        QVERIFY(openCameraByKeys());
        QVERIFY(WindowDriver::waitUntil(
            [&] { return focused() && focused()->property("operationEntry").toBool(); }));
        // The log entry shows in pro mode only: the network settings are the last entry.
        QVERIFY(moveTo(QStringLiteral("networkEntry"), Qt::Key_Down));
        _window.key(Qt::Key_Down);
        QCOMPARE(focusName(), QStringLiteral("networkEntry"));
        QVERIFY(moveTo(QStringLiteral("sdCardEntry"), Qt::Key_Up));

        QGuiApplication::clipboard()->clear();
        QVERIFY(moveTo(QStringLiteral("copy_IP address")));
        _window.key(Qt::Key_Return);
        QTRY_COMPARE(QGuiApplication::clipboard()->text(), cameraAddress);
        QVERIFY(closeByEscape(QStringLiteral("localDeviceInformationDialog")));
        QVERIFY(focusIs(QStringLiteral("localDevicesList")));
    }

    // Next has the keyboard; the format's confirmation starts on Cancel; the log-in step puts the
    // keyboard in the user name, Tab goes to the password, Enter checks it and the refusal is
    // said under the field; Escape leaves the workflow and then the information dialog.
    void sdCardWorkflowByKeys() {
        QVERIFY(openOperationByKeys(QStringLiteral("sdCardEntry"),
                                    QStringLiteral("sdCardFormatterDialog")));
        QVERIFY(focusIs(QStringLiteral("nextButton")));
        _window.key(Qt::Key_Return);
        QVERIFY(popupOpen(QStringLiteral("formatConfirmationBox")));
        QVERIFY(focusIs(QStringLiteral("confirmationCancel")));
        QVERIFY(moveTo(QStringLiteral("confirmationOk")));
        _window.key(Qt::Key_Space);
        QVERIFY(_window.waitGone(QStringLiteral("formatConfirmationBox")));

        QVERIFY(focusIs(QStringLiteral("userNameField")));
        typeKeys(QStringLiteral("admin"));
        _window.key(Qt::Key_Tab);
        QVERIFY(focusIs(QStringLiteral("passwordField")));
        typeKeys(QStringLiteral("wrong"));
        _window.key(Qt::Key_Return);
        QVERIFY(_window.waitForTextOf(QStringLiteral("fieldError"),
                                      QStringLiteral("Password is not correct")));
        QCOMPARE(_camera->state()[QStringLiteral("sdCard")]
                     .toObject()[QStringLiteral("formats")]
                     .toInt(),
                 0);
        QVERIFY(closeByEscape(QStringLiteral("sdCardFormatterDialog")));
        QVERIFY(focused() && _window.shown(QStringLiteral("localDeviceInformationDialog")));
        QVERIFY(closeByEscape(QStringLiteral("localDeviceInformationDialog")));
    }

    // The restore starts on Next, which opens the admin password box with the keyboard in its
    // field; a wrong password is refused under it; Escape cancels the box, the workflow's end
    // button takes the keyboard and Escape leaves the workflow, whose entry has the keyboard again.
    void adminPasswordBoxByKeys() {
        QVERIFY(openOperationByKeys(QStringLiteral("restoreEntry"),
                                    QStringLiteral("deviceRestorerDialog"), Qt::Key_Up));
        QVERIFY(focusIs(QStringLiteral("nextButton")));
        _window.key(Qt::Key_Return);
        QVERIFY(popupOpen(QStringLiteral("adminPasswordDialog")));
        QVERIFY(focusIs(QStringLiteral("adminPasswordField")));
        typeKeys(QStringLiteral("wrong"));
        _window.key(Qt::Key_Return);
        QVERIFY(_window.waitForTextOf(QStringLiteral("adminPasswordError"),
                                      QStringLiteral("Password is not correct")));
        QVERIFY(closeByEscape(QStringLiteral("adminPasswordDialog")));
        QVERIFY(focusIs(QStringLiteral("endButton")));
        QVERIFY(closeByEscape(QStringLiteral("deviceRestorerDialog")));
        QVERIFY(focusIs(QStringLiteral("restoreEntry")));
        QVERIFY(closeByEscape(QStringLiteral("localDeviceInformationDialog")));
    }

    // The log-in by keys, the radio group moved with Down, the Wi-Fi page opened with Enter on
    // the main button; Escape leaves it.
    void networkWorkflowByKeys() {
        QVERIFY(openOperationByKeys(QStringLiteral("networkEntry"),
                                    QStringLiteral("networkSettingDialog")));
        QVERIFY(focusIs(QStringLiteral("mainButton")));
        _window.key(Qt::Key_Return);
        QVERIFY(focusIs(QStringLiteral("userNameField")));
        typeKeys(QStringLiteral("admin"));
        _window.key(Qt::Key_Tab);
        typeKeys(QStringLiteral("admin"));
        _window.key(Qt::Key_Return);

        QVERIFY(WindowDriver::waitUntil(
            [&] { return _window.shown(QStringLiteral("ethernetChoice")) != nullptr; }));
        QVERIFY(moveTo(QStringLiteral("ethernetChoice")));
        _window.key(Qt::Key_Down);
        QVERIFY(focusIs(QStringLiteral("wifiChoice")));
        QVERIFY(_window.shown(QStringLiteral("wifiChoice"))->property("checked").toBool());
        _window.key(Qt::Key_Up);
        QVERIFY(focusIs(QStringLiteral("ethernetChoice")));
        _window.key(Qt::Key_Down);
        QVERIFY(moveTo(QStringLiteral("mainButton")));
        _window.key(Qt::Key_Return);
        QVERIFY(WindowDriver::waitUntil(
            [&] { return _window.shown(QStringLiteral("ssidField")) != nullptr; }, 30000));
        QVERIFY(closeByEscape(QStringLiteral("networkSettingDialog")));
        QVERIFY(closeByEscape(QStringLiteral("localDeviceInformationDialog")));
    }

    // Ctrl+N opens the address box with the keyboard in its field, Escape closes it; the More
    // tab's About row opens the About box on its Close button, Tab and Enter open the licences,
    // Escape closes each.
    void homeBoxesByKeys() {
        // Ctrl+N waits for the scan that follows a closed dialog.
        QVERIFY(WindowDriver::waitUntil([&] {
            _window.key(Qt::Key_N, Qt::ControlModifier);
            return _window.shown(QStringLiteral("ipAddressDialog")) != nullptr;
        }));
        QVERIFY(WindowDriver::waitUntil([&] {
            return focused() && focused()->inherits("QQuickTextInput") &&
                   _window.shown(QStringLiteral("ipAddressDialog"))->isAncestorOf(focused());
        }));
        QVERIFY(closeByEscape(QStringLiteral("ipAddressDialog")));

        _window.key(Qt::Key_3, Qt::ControlModifier);
        QVERIFY(moveTo(QStringLiteral("more_about")));
        _window.key(Qt::Key_Return);
        QVERIFY(popupOpen(QStringLiteral("aboutDialog")));
        QVERIFY(focusIs(QStringLiteral("aboutClose")));
        QVERIFY(moveTo(QStringLiteral("aboutLicenses")));
        _window.key(Qt::Key_Return);
        QVERIFY(popupOpen(QStringLiteral("licensesPage")));
        QVERIFY(closeByEscape(QStringLiteral("licensesPage")));
        QVERIFY(closeByEscape(QStringLiteral("aboutDialog")));
        _window.key(Qt::Key_1, Qt::ControlModifier);
    }
};

NIMBORA_WINDOW_TEST_MAIN(TestDialogsKeyboardNetns)

#include "test_dialogs_keyboard_netns.moc"
