// "Set addresses…" through the program's window, as an installer goes through it: the test process
// is the PC in a network namespace of its own, joined by a veth link to a site namespace where
// three simulated cameras live (and take new addresses for real). Cameras are checked in the Local
// tab by keys, the dialog is opened from the selection bar, filled in, previewed (a taken address
// refused there), applied, and the simulators then answer where the rows said; a wrong password
// brings the installer back to the field before anything is changed, in Japanese on a small
// window. Needs root; skips otherwise.

#include "camera_simulator_process.h"
#include "l10n/app_localizations.h"
#include "site_namespace.h"
#include "window_driver.h"

#include <QTest>

namespace {
const QString pcAddress = QStringLiteral("10.37.0.1");
const QStringList cameraAddresses{QStringLiteral("10.37.0.10"), QStringLiteral("10.37.0.11"),
                                  QStringLiteral("10.37.0.12")};

bool answersAt(const QString &address) {
    return CameraSimulatorProcess::answersAt(address, 1500);
}
} // namespace

class TestWindowAddressesNetns : public QObject {
    Q_OBJECT

    std::unique_ptr<SiteNamespace> _network;
    std::unique_ptr<CameraSimulatorProcess> _cameras;
    ScriptedFilePicker _files;
    WindowDriver _window;

    // Checks the first `count` rows of the Local tab by keys: the find field (Ctrl+F), Down onto
    // the list, Space on each row.
    bool checkRows(int count) {
        if (!_window.waitForText(cameraAddresses.last(), 30000))
            return false;
        _window.key(Qt::Key_F, Qt::ControlModifier);
        _window.key(Qt::Key_Down);
        _window.key(Qt::Key_Home);
        for (int row = 0; row < count; ++row) {
            if (row > 0)
                _window.key(Qt::Key_Down);
            _window.key(Qt::Key_Space);
        }
        return _window.waitForTextOf(QStringLiteral("selectionSummary"),
                                     AppLocalizations::current().camerasSelected().arg(count));
    }

private slots:
    void initTestCase() {
        if (!qEnvironmentVariableIsSet("NIMBORA_PRIVATE_KEYRING"))
            QSKIP("needs root for network namespaces; run the tests as root to include it");
        QStringList siteAddresses{QStringLiteral("10.37.0.2/24")};
        for (const QString &address : cameraAddresses)
            siteAddresses << address + QStringLiteral("/24");
        _network =
            std::make_unique<SiteNamespace>(pcAddress + QStringLiteral("/24"), siteAddresses);
        QVERIFY2(_network->made(), "cannot make the site's network");
        WindowDriver::prepareForSite();
        QList<CameraSimulatorProcess::Camera> cameras;
        for (int i = 0; i < cameraAddresses.size(); ++i)
            cameras.append({cameraAddresses.at(i), QStringLiteral("Door %1").arg(i + 1),
                            QStringLiteral("NC-100"), QStringLiteral("SNADDR%1").arg(i + 1),
                            QJsonObject()});
        _cameras = std::make_unique<CameraSimulatorProcess>(
            cameras,
            QStringList{QStringLiteral("--listen-broadcast"), QStringLiteral("--manage-addresses")},
            _network->prefix());
        QVERIFY(_cameras->started());
    }

    void cleanup() {
        _window.tidyAfterFailure();
        _window.close();
    }

    void cleanupTestCase() {
        _cameras.reset();
        _network.reset();
    }

    // Two cameras checked, the first address one the third camera holds: the preview refuses the
    // first row and leaves it as it is, the second camera moves and is found at its new address.
    void previewAndApply() {
        AppLocalizations::setCurrent(QStringLiteral("en"));
        QVERIFY2(_window.open(&_files), qPrintable(_window.errors()));
        QVERIFY(checkRows(2));
        QVERIFY(_window.click(QStringLiteral("setAddressesButton")));
        QVERIFY(_window.waitForText(QStringLiteral("New wired addresses for 2 cameras")));
        QVERIFY(_window.type(QStringLiteral("firstAddressField"), QStringLiteral("10.37.0.12")));
        QVERIFY(_window.type(QStringLiteral("gatewayField"), QStringLiteral("10.37.0.254")));
        QVERIFY(_window.type(QStringLiteral("passwordField"), QStringLiteral("admin")));
        _window.key(Qt::Key_Return); // Preview
        QVERIFY(_window.waitForText(
            QStringLiteral("Another device already answers at 10.37.0.12. Choose another address."),
            20000));
        QVERIFY(_window.waitForText(QStringLiteral("Ready")));
        QVERIFY(_window.click(QStringLiteral("mainButton"))); // Apply
        QVERIFY(_window.waitForText(QStringLiteral("The camera answers at 10.37.0.13."), 30000));
        QVERIFY(_window.waitForTextOf(QStringLiteral("message"),
                                      QStringLiteral("1 changed, 0 failed, 1 not changed."),
                                      30000));
        QVERIFY(answersAt(QStringLiteral("10.37.0.13")));
        QVERIFY(answersAt(QStringLiteral("10.37.0.10")));
        QVERIFY(!answersAt(QStringLiteral("10.37.0.11")));
        QVERIFY(_window.click(QStringLiteral("mainButton"))); // Close
        QVERIFY(_window.waitGone(QStringLiteral("setAddressesDialog")));
    }

    // In Japanese on a small window: a wrong password is told under the field once the cameras
    // refused it, nothing is changed, and Escape closes the dialog.
    void wrongPasswordOnASmallWindow() {
        AppLocalizations::setCurrent(QStringLiteral("ja"));
        QVERIFY2(_window.open(&_files, 420, 760), qPrintable(_window.errors()));
        QVERIFY(checkRows(2));
        QVERIFY(_window.click(QStringLiteral("setAddressesButton")));
        QVERIFY(_window.waitForText(QStringLiteral("2台のカメラに有線LANのアドレスを設定します")));
        QVERIFY(_window.click(QStringLiteral("dhcpForAll")));
        QVERIFY(_window.type(QStringLiteral("passwordField"), QStringLiteral("wrong")));
        QVERIFY(_window.click(QStringLiteral("appBarMainButton"))); // プレビュー
        QVERIFY(_window.waitForText(QStringLiteral("DHCPで取得"), 20000));
        QVERIFY(_window.click(QStringLiteral("appBarMainButton"))); // 適用
        QVERIFY(_window.waitForText(QStringLiteral("パスワードが正しくありません"), 20000));
        QVERIFY(_window.waitForText(QStringLiteral("何も変更していません")));
        QVERIFY(answersAt(QStringLiteral("10.37.0.10")));
        QVERIFY(answersAt(QStringLiteral("10.37.0.13")));
        _window.key(Qt::Key_Escape);
        QVERIFY(_window.waitGone(QStringLiteral("setAddressesDialog")));
    }
};

NIMBORA_WINDOW_TEST_MAIN(TestWindowAddressesNetns)
#include "test_window_addresses_netns.moc"
