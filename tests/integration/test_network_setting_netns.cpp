// The network settings dialog end to end, on networks this test makes for itself: the test process
// is the PC in a network namespace of its own, joined by a veth link to a "site" namespace where
// the simulated camera lives (and may take new addresses). The camera is found by the Local tab's
// scan, its wired address is changed through the dialog, and a new scan finds it at its new
// address; then the dialog's Wi-Fi page joins a simulated network and its link box turns to
// "接続" with the network's SSID and signal; a switch to DHCP moves the camera to a lease that a
// search of the local network finds. Needs root; skips otherwise.

#include "camera_control.h"
#include "core/clock.h"
#include "discovery_camera_simulator.h"
#include "site_namespace.h"
#include "test_support.h"
#include "ui_test_support.h"
#include "uis/app/app_states.h"
#include "uis/device/network_setting_dialog.h"
#include "uis/local/local_devices_content.h"

#include <QJsonArray>
#include <QQuickItem>
#include <QTest>

namespace {
const QString firstAddress = QStringLiteral("10.33.0.10");
const QString movedAddress = QStringLiteral("10.33.0.50");

using CameraControl::answersAt;

// The cameras a Local tab scan lists, in display order.
QStringList scan() {
    CommonState &common = AppStates::commonStateProvider();
    LocalDevicesContentState tab;
    tab.refresh();
    if (!QTest::qWaitFor([&] { return !common.searching(); }, 20000))
        return {QStringLiteral("(the scan did not end)")};
    QStringList shown;
    for (const Device &device : tab.sortedDevices())
        shown << device.ipAddress;
    return shown;
}

// A dialog state logged in and on the page of the chosen setting type.
bool openPage(NetworkSettingDialogState &state, const QString &address, bool wifi) {
    Device device;
    device.ipAddress = address;
    state.setDevice(device);
    state.mainAction();
    state.setUserName(QStringLiteral("admin"));
    state.setPassword(QStringLiteral("admin"));
    state.mainAction();
    if (!QTest::qWaitFor(
            [&] { return state.step() == NetworkSettingDialogState::Step::selectSetting; }, 20000))
        return false;
    state.setWifiChosen(wifi);
    state.mainAction();
    const auto page = wifi ? NetworkSettingDialogState::Step::wifiSetting
                           : NetworkSettingDialogState::Step::ethSetting;
    return QTest::qWaitFor([&] { return state.step() == page && !state.working(); }, 20000);
}
} // namespace

class TestNetworkSettingNetns : public QObject {
    Q_OBJECT

    std::unique_ptr<SiteNamespace> _network;
    std::unique_ptr<DiscoveryCameraSimulator> _camera;

private slots:
    void initTestCase() {
        if (const QString reason = SiteNamespace::unavailable(); !reason.isEmpty())
            QSKIP(qPrintable(reason));
        qunsetenv("NIMBORA_DISCOVERY_BIND");
        qunsetenv("NIMBORA_DISCOVERY_TO");
        qputenv("NIMBORA_TIME_SCALE", "0.05");
        Clock::setTimeScale(0.05);
        // The site's own first address keeps the subnet on its link when the camera moves.
        _network = std::make_unique<SiteNamespace>(
            QStringLiteral("10.33.0.1/24"),
            QStringList{QStringLiteral("10.33.0.2/24"), firstAddress + QStringLiteral("/24")});
        QVERIFY2(_network->made(), "cannot make the site's network");

        const QJsonObject wifi{
            {QStringLiteral("enabled"), false},
            {QStringLiteral("joinDelayMs"), 2000},
            {QStringLiteral("networks"),
             QJsonArray{QJsonObject{{QStringLiteral("SSID"), QStringLiteral("Site-WiFi")},
                                    {QStringLiteral("AuthMode"), 2},
                                    {QStringLiteral("EncryptType"), 2},
                                    {QStringLiteral("SignalOnPCT"), 83},
                                    {QStringLiteral("Key"), QStringLiteral("site-wifi-key")}},
                        QJsonObject{{QStringLiteral("SSID"), QStringLiteral("Neighbour")},
                                    {QStringLiteral("AuthMode"), 2},
                                    {QStringLiteral("EncryptType"), 3},
                                    {QStringLiteral("SignalOnPCT"), 22},
                                    {QStringLiteral("Key"), QStringLiteral("other")}}}}};
        _camera = std::make_unique<DiscoveryCameraSimulator>(
            QList<DiscoveryCameraSimulator::Camera>{
                {firstAddress, QStringLiteral("Gate"), QStringLiteral("NC-100"),
                 QStringLiteral("SNNET1"),
                 QJsonObject{
                     {QStringLiteral("lapi"), QJsonObject{{QStringLiteral("wifi"), wifi}}}}}},
            QStringList{QStringLiteral("--listen-broadcast"), QStringLiteral("--manage-addresses")},
            _network->prefix());
        QVERIFY(_camera->started());
    }

    void cleanupTestCase() {
        _camera.reset();
        _network.reset();
    }

    // A fixed address typed into the wired page moves the camera; a new scan lists it there.
    void wiredAddressChange() {
        QVERIFY(_camera && _camera->started());
        QCOMPARE(scan(), QStringList{firstAddress});

        NetworkSettingDialogState state;
        QVERIFY(openPage(state, firstAddress, false));
        QCOMPARE(state.ipAddress(), firstAddress);
        QCOMPARE(state.gateway(), QStringLiteral("10.33.0.1"));
        state.setIpAddress(movedAddress);
        state.mainAction();
        QVERIFY(QTest::qWaitFor(
            [&] { return state.step() == NetworkSettingDialogState::Step::finished; }, 20000));
        state.close();

        QVERIFY(QTest::qWaitFor([&] { return answersAt(movedAddress); }, 20000));
        QCOMPARE(scan(), QStringList{movedAddress});
        QVERIFY(!answersAt(firstAddress));
    }

    // The Wi-Fi page on the moved camera: Wi-Fi switched on by the refused scan, a scanned
    // network chosen, the key typed, applied; the link box on screen follows the camera.
    void wifiJoin() {
        QVERIFY(_camera && _camera->started());
        auto shown = UiTestSupport::showInWindow(
            QStringLiteral("NetworkSettingDialog { id: subject }"), 1024, 900);
        QVERIFY2(shown, qPrintable(shown.errors));
        Device device;
        device.ipAddress = movedAddress;
        shown.subject->setProperty("device", QVariant::fromValue(device));
        QVERIFY(UiTestSupport::openPopup(shown.subject));
        auto *state = shown.subject->property("dialogState").value<NetworkSettingDialogState *>();
        QVERIFY(state);
        QVERIFY(openPage(*state, movedAddress, true));

        auto *linkStatus =
            UiTestSupport::find<QQuickItem>(shown.window, QStringLiteral("linkStatus"));
        auto *linkSsid = UiTestSupport::find<QQuickItem>(shown.window, QStringLiteral("linkSsid"));
        auto *signal =
            UiTestSupport::find<QQuickItem>(shown.window, QStringLiteral("signalPercent"));
        auto *icon = UiTestSupport::find<QQuickItem>(shown.window, QStringLiteral("signalIcon"));
        QVERIFY(linkStatus && linkSsid && signal && icon);
        QVERIFY(linkStatus->isVisible());
        // Before the first poll: the placeholders.
        QCOMPARE(linkStatus->property("text").toString(), QStringLiteral("切断"));

        // The next poll scans again, now that the refused scan switched Wi-Fi on.
        QVERIFY(QTest::qWaitFor([&] { return state->scanListAvailable(); }, 20000));
        QCOMPARE(state->scanSsids(),
                 (QStringList{QStringLiteral("Site-WiFi"), QStringLiteral("Neighbour")}));
        state->chooseScannedNetwork(0);
        state->setWifiKey(QStringLiteral("site-wifi-key"));
        state->mainAction();
        QVERIFY(QTest::qWaitFor([&] { return !state->working(); }, 20000));
        QVERIFY(!state->mainButtonEnabled());

        QVERIFY(QTest::qWaitFor(
            [&] { return linkStatus->property("text").toString() == QStringLiteral("接続"); },
            20000));
        QCOMPARE(linkSsid->property("text").toString(), QStringLiteral("Site-WiFi"));
        QCOMPARE(signal->property("text").toString(), QStringLiteral("83"));
        QCOMPARE(icon->property("name").toString(), QStringLiteral("signal_wifi_4_bar"));
        QCOMPARE(state->step(), NetworkSettingDialogState::Step::wifiSetting);

        // The small screen's way out, here the large one's Close: the poll stops.
        state->close();
        QVERIFY(!state->pollRunning());
        QVERIFY(QTest::qWaitFor([&] { return !shown.subject->property("visible").toBool(); }));
    }

    // A switch to DHCP on the wired page: the camera leases an address of the site's DHCP range,
    // unknown to the dialog, which learns the camera's serial number by a probe (the camera was
    // typed in by its address) and finds it there with a search of the local network.
    void wiredDhcpSwitch() {
        QVERIFY(_camera && _camera->started());
        const QString leased = QStringLiteral("10.33.0.100");
        NetworkSettingDialogState state;
        QVERIFY(openPage(state, movedAddress, false));
        state.setDhcp(true);
        state.mainAction();
        QVERIFY(QTest::qWaitFor([&] { return !state.working(); }, 20000));
        QCOMPARE(state.step(), NetworkSettingDialogState::Step::finished);
        QCOMPARE(state.message(),
                 QStringLiteral("ネットワーク設定を完了しました。\nThe camera answers at %1.")
                     .arg(leased));
        state.close();
        QVERIFY(answersAt(leased));
        QVERIFY(!answersAt(movedAddress));
        QCOMPARE(scan(), QStringList{leased});
    }
};

NIMBORA_UI_TEST_MAIN(TestNetworkSettingNetns)
#include "test_network_setting_netns.moc"
