// The network settings dialog against a simulated camera: the log-in and its refusals, the wired
// page, the Wi-Fi page with its scan, mode switch, link poll and apply, answers that lack what is
// read, requests that overlap, and the view in both window sizes.

#include "camera_control.h"
#include "core/clock.h"
#include "discovery_aim.h"
#include "l10n/app_localizations.h"
#include "lapi_simulated_camera.h"
#include "log_capture.h"
#include "test_support.h"
#include "ui_test_support.h"
#include "uis/device/network_setting_dialog.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QQuickItem>
#include <QSignalSpy>
#include <QTest>

#include <memory>

using Step = NetworkSettingDialogState::Step;
using ErrorCode = NetworkSettingDialogState::ErrorCode;

namespace {
// The tests share one loopback subnet, and the last number tells the role: .10 is the camera
// before a change, .23 what the office network leases on Wi-Fi, .100 the wired DHCP lease, .60 the
// neighbour and .99 an address where nothing is started. A new test has to keep clear of these or
// reuse them in the same role.
const QString cameraAddress = QStringLiteral("127.0.23.10");
// These paths serve twice: as the prefix requestsTo matches and, behind "GET ", as the key that
// replaces an answer in rawBodies. Both uses are plain string comparisons, so the mixed spelling
// of "Network" and "NetWork" must stay exactly as it is.
const QString interfacePath = QStringLiteral("/LAPI/V1.0/Network/Interfaces/1");
const QString configurationPath = QStringLiteral("/LAPI/V1.0/NetWork/WiFi/Configuration");
const QString ipv4Path = QStringLiteral("/LAPI/V1.0/Channels/0/NetWork/WiFi/IPV4");
const QString linkPath = QStringLiteral("/LAPI/V1.0/NetWork/WiFi/LinkStatus");

// The network's DHCP server gives the camera a loopback address by default (reached from this
// PC, the camera listening there once joined).
QJsonObject office(int signal = 64, const QString &address = QStringLiteral("127.0.23.23")) {
    const QString gateway = address.section(QLatin1Char('.'), 0, 2) + QStringLiteral(".1");
    return QJsonObject{{QStringLiteral("SSID"), QStringLiteral("Office")},
                       {QStringLiteral("AuthMode"), 2},
                       {QStringLiteral("EncryptType"), 2},
                       {QStringLiteral("SignalOnPCT"), signal},
                       {QStringLiteral("Key"), QStringLiteral("office-key")},
                       {QStringLiteral("Address"), address},
                       {QStringLiteral("Netmask"), QStringLiteral("255.255.255.0")},
                       {QStringLiteral("Gateway"), gateway}};
}

// The second network differs from office() in name, AuthMode, EncryptType and signal, so a test
// that chooses it can tell that all the values followed. It carries no key and no address; the
// tests choose it in the list but do not apply it.
QJsonObject lobby() {
    return QJsonObject{{QStringLiteral("SSID"), QStringLiteral("Lobby")},
                       {QStringLiteral("AuthMode"), 0},
                       {QStringLiteral("EncryptType"), 1},
                       {QStringLiteral("SignalOnPCT"), 30}};
}

// The order of the networks is relied on: index 0 is Office and index 1 is Lobby in
// chooseScannedNetwork and in the expected scan lists. The signal goes to Office alone, which lets
// a test change the strength of the joined network while the dialog runs.
QJsonObject wifiSettings(bool enabled, int signal = 64) {
    return QJsonObject{{QStringLiteral("enabled"), enabled},
                       {QStringLiteral("joinDelayMs"), 200},
                       {QStringLiteral("networks"), QJsonArray{office(signal), lobby()}}};
}

// The caller owns the camera and has to keep the pointer for as long as the dialog talks to it.
// Whether it could start listening is left for the caller to check with started().
std::unique_ptr<LapiSimulatedCamera> startCamera(const QJsonObject &lapi = {}) {
    QJsonObject settings = lapi;
    // The default Wi-Fi block is added only when the caller gave none. A test that passes its own
    // "wifi" object, with Wi-Fi off or with other networks, keeps it whole; nothing is merged into
    // it.
    if (!settings.contains(QStringLiteral("wifi")))
        settings.insert(QStringLiteral("wifi"), wifiSettings(true));
    return std::make_unique<LapiSimulatedCamera>(cameraAddress, settings);
}

// The serial number matters as much as the address: after a switch to DHCP it is what the moved
// camera is searched for by. logIn takes this device and replaces the address alone.
Device camera() {
    Device device;
    device.ipAddress = cameraAddress;
    device.serialNumber = QStringLiteral("SIMLAPI01");
    return device;
}

// Requests of that method and path among the camera's recorded ones.
QJsonArray requestsTo(const QJsonArray &requests, const QString &method, const QString &path) {
    // The recorded order is kept, so last() on the result is the authorized request that followed
    // the challenge. The path is compared as a prefix, which lets a target with something
    // appended, such as a query, count too.
    QJsonArray found;
    for (const QJsonValue &request : requests)
        if (request[QStringLiteral("method")].toString() == method &&
            request[QStringLiteral("target")].toString().startsWith(path))
            found.append(request);
    return found;
}

// The camera records a body as text, so it is parsed again here. A body that is not a JSON object
// gives an empty object, and its members then read as 0 or as an empty string.
QJsonObject bodyOf(const QJsonValue &request) {
    return QJsonDocument::fromJson(request[QStringLiteral("body")].toString().toUtf8()).object();
}

using CameraControl::lapiState;

// Returns false when the time runs out, so callers wrap it in QVERIFY. Reaching a step does not
// mean that the requests behind it have ended; a test that goes on to press a button or count
// requests also waits for working() to turn false.
bool waitForStep(NetworkSettingDialogState &state, Step step, int timeoutMs = 15000) {
    return UiTestSupport::waitFor([&] { return state.step() == step; }, timeoutMs);
}

// A dialog logged in and showing the step after Next in selectSetting.
void openPage(NetworkSettingDialogState &state, bool wifi) {
    // The first mainAction moves from the opening text to the password step, the second sends the
    // log-in with the texts set above. The device has to be set before that, as it holds the
    // address to log in to.
    state.setDevice(camera());
    state.setUserName(QStringLiteral("admin"));
    state.setPassword(QStringLiteral("admin"));
    state.mainAction();
    state.mainAction();
    QVERIFY(waitForStep(state, Step::selectSetting));
    // The choice is made before the press that follows, since that press decides which page is
    // loaded. The step expected afterwards comes from the same flag.
    state.setWifiChosen(wifi);
    state.mainAction();
    QVERIFY(waitForStep(state, wifi ? Step::wifiSetting : Step::ethSetting));
    // The page can show while its requests still run, and mainAction is ignored during that time.
    // Waiting here lets the caller press at once and clear the recorded requests without cutting
    // into the loading. A QVERIFY that fails here leaves this helper; the calling test goes on
    // with the failure recorded.
    QVERIFY(UiTestSupport::waitFor([&] { return !state.working(); }, 15000));
}
} // namespace

// Qt Test runs each private slot as a test and calls the slot of the same name ending in _data
// first to get its rows. QFETCH finds a column by name and type, so a column renamed or retyped in
// one of the two has to be changed in the other as well.
class TestNetworkSettingDialog : public QObject {
    Q_OBJECT

private slots:
    // Qt Test calls this after every test function and every data row, failed ones too. The
    // language and the time scale are static and outlive a test, so without the reset a row that
    // ran with 0.01 or in Japanese would change the ones after it.
    void cleanup() {
        AppLocalizations::setCurrent(QStringLiteral("en"));
        Clock::setTimeScale(1.0);
    }

    // The rows sit on both sides of each limit. A bar stands for 20 percent, rounded down: 39
    // gives 1 and 40 gives 2. Plain division would make 5 of 100, so the last row holds the cap at
    // 4 bars.
    void signalBars_data() {
        QTest::addColumn<int>("percent");
        QTest::addColumn<int>("bars");
        QTest::addColumn<QString>("icon");
        QTest::newRow("0") << 0 << 0 << "signal_wifi_0_bar";
        QTest::newRow("19") << 19 << 0 << "signal_wifi_0_bar";
        QTest::newRow("20") << 20 << 1 << "network_wifi_1_bar";
        QTest::newRow("39") << 39 << 1 << "network_wifi_1_bar";
        QTest::newRow("40") << 40 << 2 << "network_wifi_2_bar";
        QTest::newRow("59") << 59 << 2 << "network_wifi_2_bar";
        QTest::newRow("60") << 60 << 3 << "network_wifi_3_bar";
        QTest::newRow("79") << 79 << 3 << "network_wifi_3_bar";
        QTest::newRow("80") << 80 << 4 << "signal_wifi_4_bar";
        QTest::newRow("100") << 100 << 4 << "signal_wifi_4_bar";
    }
    void signalBars() {
        QFETCH(int, percent);
        QFETCH(int, bars);
        QFETCH(QString, icon);
        // The rule is checked three times over: in the static function, in the state once a link
        // is set, and in the icon the view picks from it. A failure at the first check points to
        // the limits, a later one to the way the value travels.
        QCOMPARE(NetworkSettingDialogState::signalBarsFor(percent), bars);
        auto shown = UiTestSupport::showInWindow(
            QStringLiteral("NetworkSettingDialog { id: subject }"), 800, 900);
        QVERIFY2(shown, qPrintable(shown.errors));
        QVERIFY(UiTestSupport::openPopup(shown.subject));
        auto *state = shown.subject->property("dialogState").value<NetworkSettingDialogState *>();
        QVERIFY(state);
        // No camera runs in this test. The preview calls put the state on the Wi-Fi page and give
        // it a link directly, so the icon can be checked without a log-in or a poll.
        state->previewStep(QStringLiteral("wifiSetting"));
        state->previewLink(true, QStringLiteral("Office"), percent);
        QCOMPARE(state->signalBars(), bars);
        QCOMPARE(state->signalPercent(), percent);
        // The view draws the bars.
        auto *signalIcon =
            UiTestSupport::find<QQuickItem>(shown.window, QStringLiteral("signalIcon"));
        QVERIFY(signalIcon);
        QCOMPARE(signalIcon->property("name").toString(), icon);
    }

    // The link box before the first poll answers, in both languages (its texts are Japanese in
    // both).
    void placeholders_data() {
        QTest::addColumn<QString>("language");
        QTest::newRow("en") << "en";
        QTest::newRow("ja") << "ja";
    }
    void placeholders() {
        QFETCH(QString, language);
        AppLocalizations::setCurrent(language);
        // The state is fresh and has no device, so what is compared here are its starting values.
        // They include sample addresses, which a later poll replaces, even by nothing when its
        // answer lacks them.
        NetworkSettingDialogState state;
        QCOMPARE(state.linkStatusText(), QStringLiteral("切断"));
        QCOMPARE(state.linkSsid(), QStringLiteral("test"));
        QCOMPARE(state.linkAddress(), QStringLiteral("192.168.0.13"));
        QCOMPARE(state.linkNetmask(), QStringLiteral("255.255.255.0"));
        QCOMPARE(state.linkGateway(), QStringLiteral("192.168.0.1"));
        QCOMPARE(state.signalPercent(), 0);
        QCOMPARE(state.signalBars(), 0);
        QCOMPARE(state.title(), QStringLiteral("ネットワーク設定"));
        QCOMPARE(
            state.message(),
            QStringLiteral("ネットワークの設定を変更します。よろしければ次へを押してください。"));
        // Of the texts compared here, this is the one that follows the language; the expected
        // value therefore has to be picked per row.
        QCOMPARE(state.mainButtonText(),
                 language == QLatin1String("ja") ? QStringLiteral("次へ") : QStringLiteral("Next"));
    }

    // The log-in: accepted, refused in either way (the step stays, the text under the field), or
    // failing (the error step).
    void logIn_data() {
        // The step goes through the table as an int and is compared as one, so the rows cast it. A
        // refused password and a failed exchange have to stay apart: the first keeps the password
        // step and sets passwordWrong, the second goes to showingError with passwordWrong still
        // false.
        QTest::addColumn<QString>("address");
        QTest::addColumn<QJsonObject>("lapi");
        QTest::addColumn<QString>("password");
        QTest::addColumn<int>("step");
        QTest::addColumn<bool>("passwordWrong");
        QTest::newRow("right password")
            << cameraAddress << QJsonObject() << "admin" << int(Step::selectSetting) << false;
        QTest::newRow("refused at the digest stage")
            << cameraAddress << QJsonObject() << "wrong" << int(Step::enteringPassword) << true;
        QTest::newRow("log-in answered with a non-zero code")
            << cameraAddress << QJsonObject{{QStringLiteral("responseCode"), 5}} << "admin"
            << int(Step::enteringPassword) << true;
        QTest::newRow("log-in answer not JSON")
            << cameraAddress << QJsonObject{{QStringLiteral("notJson"), true}} << "admin"
            << int(Step::enteringPassword) << true;
        QTest::newRow("no camera there") << QStringLiteral("127.0.23.99") << QJsonObject()
                                         << "admin" << int(Step::showingError) << false;
        QTest::newRow("a challenge this program cannot answer")
            << cameraAddress << QJsonObject{{QStringLiteral("digestVariant"), "basic"}} << "admin"
            << int(Step::showingError) << false;
    }
    void logIn() {
        QFETCH(QString, address);
        QFETCH(QJsonObject, lapi);
        QFETCH(QString, password);
        QFETCH(int, step);
        QFETCH(bool, passwordWrong);
        // The camera is started in all rows, also in the one that aims at 127.0.23.99. In that row
        // it listens at its usual address and is never asked.
        const auto simulator = startCamera(lapi);
        QVERIFY(simulator->started());
        NetworkSettingDialogState state;
        Device device = camera();
        device.ipAddress = address;
        state.setDevice(device);
        state.mainAction();
        // The step is compared without a wait: the first press changes it at once, before any
        // request is made.
        QCOMPARE(state.step(), Step::enteringPassword);
        state.setUserName(QStringLiteral("admin"));
        state.setPassword(password);
        state.mainAction();
        state.mainAction(); // ignored while the check runs
        // The wait is for the end of the work and not for a step, because a refused log-in stays
        // on the step it started from. Waiting for that step would succeed before the answer has
        // come.
        QVERIFY(UiTestSupport::waitFor([&] { return !state.working(); }, 15000));
        QCOMPARE(int(state.step()), step);
        QCOMPARE(state.passwordWrong(), passwordWrong);
        // The text under the password field, while the field is shown.
        if (state.loginShown())
            QCOMPARE(state.passwordErrorText(),
                     passwordWrong ? QStringLiteral("Password is not correct") : QString());
        // The row with its own digestVariant is the one whose challenge cannot be answered. It
        // shares the error step with the row without a camera, so this flag picks the message and
        // the request count that tell the two apart.
        const bool unanswerable = lapi.contains(QStringLiteral("digestVariant"));
        if (step == int(Step::showingError))
            QCOMPARE(state.message(),
                     unanswerable ? QStringLiteral("The camera asks for an authentication this "
                                                   "program does not support.")
                                  : QStringLiteral(
                                        "Could not communicate properly with the network camera."));
        // The count also proves that the second press did nothing, since another check would add
        // requests of its own. It holds for the wrong password too: one challenge and one answer,
        // with no further try. The row aimed at another address is left out, as its requests never
        // reach this camera.
        if (address == cameraAddress)
            QCOMPARE(requestsTo(simulator->requests(), "PUT",
                                QStringLiteral("/LAPI/V1.0/System/Security/Login"))
                         .size(),
                     unanswerable ? 1 : 2); // the challenge, then the answer to it
        // The texts stay for the next try.
        QCOMPARE(state.password(), password);
    }

    // The wired page: the camera's values, the DHCP switch greys the fields, and the fields'
    // texts are sent also with DHCP on; the page ends in finished even when the camera refuses.
    // The wired page's apply: the address checked before anything is sent, the camera's refusal,
    // and the camera looked for where it should answer afterwards. What the user is told, and
    // where the camera answers then (empty: nowhere this PC reaches).
    void wiredPage_data() {
        // A row describes what is typed, what surrounds the camera, and what must follow. The rows
        // fall into three groups: changes the camera took, one it refused, and addresses rejected
        // before sending. In the last group sentGetType is -1 and is not compared, because the
        // test returns before that check.
        QTest::addColumn<bool>("dhcp");
        QTest::addColumn<QString>("address");
        QTest::addColumn<QString>("gateway");
        QTest::addColumn<QStringList>("known"); // the Local tab's cameras
        QTest::addColumn<bool>("neighbour");    // a camera answers probes at 127.0.23.60
        QTest::addColumn<int>("sentGetType");   // -1: nothing sent
        QTest::addColumn<int>("step");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("addressError");
        QTest::addColumn<QString>("cameraAfter");
        // Where the search for a camera switched to DHCP sends its probes (NIMBORA_DISCOVERY_TO);
        // empty: the tests' default, where nothing answers.
        QTest::addColumn<QString>("searchTo");
        const QString gateway = QStringLiteral("127.0.23.1");
        // This sentence is Japanese in either language, while the line about where the camera
        // answers is translated. With English set, as here, the finished message therefore mixes
        // both.
        const QString finished = QStringLiteral("ネットワーク設定を完了しました。");
        QTest::newRow("fixed address, found there")
            << false << "127.0.23.40" << gateway << QStringList() << false << 0
            << int(Step::finished) << finished + "\nThe camera answers at 127.0.23.40."
            << ""
            << "127.0.23.40"
            << "";
        // The camera leases the first address of its DHCP range and is searched for by its serial
        // number: found there, or, when the search meets no answer, the user is told that it no
        // longer answers where it did.
        QTest::newRow("DHCP, found at its lease")
            << true << "127.0.23.41" << gateway << QStringList() << false << 2
            << int(Step::finished) << finished + "\nThe camera answers at 127.0.23.100."
            << ""
            << "127.0.23.100"
            << "127.0.23.100";
        QTest::newRow("DHCP, not found, texts still sent")
            << true << "127.0.23.41" << gateway << QStringList() << false << 2
            << int(Step::showingError)
            << "The camera took the settings and gets its address by DHCP: it no longer answers at "
               "127.0.23.10. Find it with a new search."
            << ""
            << "127.0.23.100"
            << "";
        QTest::newRow("refused by the camera")
            << false << "300.1.2.3" << gateway << QStringList() << false << 0
            << int(Step::showingError) << "The network camera refused the settings."
            << "" << cameraAddress << "";
        // The camera takes this address and leaves the loopback subnet. The empty cameraAfter
        // makes the test check that the old address has gone silent and then stop, as there is
        // nowhere left to ask what the camera holds.
        QTest::newRow("moved to another subnet")
            << false << "10.77.0.5"
            << "10.77.0.1" << QStringList() << false << 0 << int(Step::showingError)
            << "The camera took the settings, but it no longer answers from this PC: 10.77.0.5 is "
               "on another subnet than this PC."
            << ""
            << ""
            << "";
        QTest::newRow("this PC's address") << false << "127.0.0.1" << gateway << QStringList()
                                           << false << -1 << int(Step::ethSetting) << ""
                                           << "127.0.0.1 is an address of this PC. Choose another "
                                              "address."
                                           << cameraAddress << "";
        QTest::newRow("a camera of the Local tab")
            << false << "127.0.23.50" << gateway << QStringList{"127.0.23.50"} << false << -1
            << int(Step::ethSetting) << ""
            << "Another device already answers at 127.0.23.50. Choose another address."
            << cameraAddress << "";
        QTest::newRow("a camera answering the probe")
            << false << "127.0.23.60" << gateway << QStringList() << true << -1
            << int(Step::ethSetting) << ""
            << "Another device already answers at 127.0.23.60. Choose another address."
            << cameraAddress << "";
    }
    void wiredPage() {
        QFETCH(bool, dhcp);
        QFETCH(QString, address);
        QFETCH(QString, gateway);
        QFETCH(QStringList, known);
        QFETCH(bool, neighbour);
        QFETCH(int, sentGetType);
        QFETCH(int, step);
        QFETCH(QString, message);
        QFETCH(QString, addressError);
        QFETCH(QString, cameraAfter);
        QFETCH(QString, searchTo);
        // Answers to the search reach this test alone.
        const DiscoveryAim aim(QStringLiteral("127.0.23.1"), searchTo);
        Clock::setTimeScale(0.01); // the search for the moved camera and the probe, scaled
        const auto simulator = startCamera();
        QVERIFY(simulator->started());
        // The pointer is declared outside the block so that the neighbour lives until the test
        // ends. Created inside it, the camera would be gone again before the dialog sends its
        // probe.
        std::unique_ptr<LapiSimulatedCamera> other;
        if (neighbour) {
            other = std::make_unique<LapiSimulatedCamera>(QStringLiteral("127.0.23.60"));
            QVERIFY(other->started());
        }
        NetworkSettingDialogState state;
        // The list is set through the property system, by name, as the view's side would do it.
        // The string has to match the declared property: with an unknown name Qt would store a
        // dynamic property, and the dialog would not see the list.
        state.setProperty("knownAddresses", known);
        openPage(state, false);
        // These are the values read from the camera, before anything is typed. They also give the
        // starting point for the button: it is disabled while the page shows what the camera
        // already has, and the first edit below enables it.
        QCOMPARE(state.ipAddress(), cameraAddress);
        QCOMPARE(state.netmask(), QStringLiteral("255.255.255.0"));
        QCOMPARE(state.gateway(), QStringLiteral("127.0.23.1"));
        QVERIFY(!state.dhcp());
        QVERIFY(state.addressFieldsEnabled());
        QVERIFY(!state.mainButtonEnabled());
        QCOMPARE(state.mainButtonText(), QStringLiteral("設定"));
        QCOMPARE(state.dhcpText(), QStringLiteral("DHCP は無効"));

        // The netmask is left as the camera gave it. The address is typed before DHCP is switched
        // on, because the fields are disabled afterwards; the DHCP rows then check that this text
        // is sent all the same.
        state.setIpAddress(address);
        state.setGateway(gateway);
        QVERIFY(state.mainButtonEnabled());
        if (dhcp) {
            state.setDhcp(true);
            QVERIFY(!state.addressFieldsEnabled());
            QCOMPARE(state.dhcpText(), QStringLiteral("DHCP で取得"));
        }
        // What the opening of the page left in the record is dropped, so the counts below belong
        // to the press of the button alone.
        simulator->clearRequests();
        state.mainAction();
        state.mainAction(); // ignored while the change runs
        // The work covers more than the change itself: the probe before it and the search for the
        // moved camera after it also run before working() turns false. The step and the message
        // are final from here on.
        QVERIFY(UiTestSupport::waitFor([&] { return !state.working(); }, 15000));
        QCOMPARE(int(state.step()), step);
        QCOMPARE(state.message(), message);
        QCOMPARE(state.addressErrorText(), addressError);
        if (!addressError.isEmpty()) {
            // Nothing was sent; the next edit clears the text.
            QCOMPARE(requestsTo(simulator->newRequests(), "PUT", interfacePath).size(), 0);
            // This address differs from the rejected one, but it is not checked at this point; the
            // edit by itself removes the text. The check comes again with the next press.
            state.setIpAddress(QStringLiteral("127.0.23.45"));
            QCOMPARE(state.addressErrorText(), QString());
            return;
        }
        // The link poll belongs to the Wi-Fi page. A wired change, whether taken or refused, must
        // not have started it.
        QVERIFY(!state.pollRunning());
        // An empty state means that nothing answered at the address. Without this check the row
        // would still pass if the camera had kept its old address and the dialog had merely
        // claimed that it left.
        if (cameraAfter.isEmpty()) {
            QVERIFY(lapiState(cameraAddress).isEmpty()); // gone from where it was
            return;
        }
        // The camera moved (or stayed, having refused).
        QVERIFY(UiTestSupport::waitFor([&] { return !lapiState(cameraAfter).isEmpty(); }, 15000));
        // One snapshot, taken at the address where the camera answers now, gives both the requests
        // and the settings. The changes were sent to the old address, but the camera keeps its
        // record across the move.
        const QJsonObject held = lapiState(cameraAfter);
        const QJsonArray puts =
            requestsTo(held[QStringLiteral("requests")].toArray(), "PUT", interfacePath);
        QCOMPARE(puts.size(), 2); // the challenge, then the authorized change
        const QJsonObject ipv4 = bodyOf(puts.last())[QStringLiteral("IPv4")].toObject();
        // 0 stands for a fixed address and 2 for DHCP. The row refused by the camera is compared
        // as well, since the request was sent before the refusal came.
        QCOMPARE(ipv4[QStringLiteral("IPGetType")].toInt(), sentGetType);
        const QJsonObject entry = ipv4[QStringLiteral("AddressList")].toArray()[0].toObject();
        QCOMPARE(entry[QStringLiteral("Address")].toString(), address);
        // Members the dialog does not touch go back as they came.
        QCOMPARE(bodyOf(puts.last())[QStringLiteral("MTU")].toInt(), 1500);
        QCOMPARE(held[QStringLiteral("wired")][QStringLiteral("Address")].toString(), cameraAfter);
    }

    // The camera does not take what is applied: a read or a change answered without good codes.
    // The error step tells it; nothing further is sent, and the camera holds what it held.
    void applyRefused_data() {
        // The counts show how far an apply got before it stopped. On the Wi-Fi side the order is:
        // read the configuration, send it, read the IPv4 settings, send them. The rows break this
        // chain at its first, second and third link.
        QTest::addColumn<bool>("wifi");
        QTest::addColumn<QJsonObject>("settings");
        QTest::addColumn<int>("interfacePuts");
        QTest::addColumn<int>("configurationPuts");
        QTest::addColumn<int>("ipv4Puts");
        QTest::addColumn<QString>("ssidHeld");
        // Builds settings that replace the answer to one GET by a well-formed one with
        // ResponseCode 1. Other requests, log-ins included, are answered as before, so the failure
        // lands on exactly that read.
        const auto refusedRead = [](const QString &path) {
            return QJsonObject{
                {QStringLiteral("rawBodies"),
                 QJsonObject{{QStringLiteral("GET ") + path,
                              QStringLiteral("{\"Response\":{\"ResponseCode\":1,"
                                             "\"SubResponseCode\":0,\"StatusCode\":0}}")}}}};
        };
        // The whole default block is repeated with the refusal added, so the networks and the
        // enabled state stay in it next to the new member.
        QJsonObject refusingWifi = wifiSettings(true);
        refusingWifi.insert(QStringLiteral("refused"), true);
        // Each change sent is two PUTs: the challenge, then the authorized one.
        QTest::newRow("wired settings not given")
            << false << refusedRead(interfacePath) << 0 << 0 << 0 << "";
        QTest::newRow("wired change refused")
            << false << QJsonObject{{"network", QJsonObject{{"refused", true}}}} << 2 << 0 << 0
            << "";
        QTest::newRow("Wi-Fi configuration not given")
            << true << refusedRead(configurationPath) << 0 << 0 << 0 << "";
        // Here the configuration has already been taken when the IPv4 read is refused. The camera
        // therefore holds "Office" although the dialog reports a refusal: an apply that stops
        // halfway is not rolled back.
        QTest::newRow("Wi-Fi IPv4 settings not given")
            << true << refusedRead(ipv4Path) << 0 << 2 << 0 << "Office";
        QTest::newRow("Wi-Fi change refused")
            << true << QJsonObject{{"wifi", refusingWifi}} << 0 << 2 << 0 << "";
    }
    void applyRefused() {
        QFETCH(bool, wifi);
        QFETCH(QJsonObject, settings);
        QFETCH(int, interfacePuts);
        QFETCH(int, configurationPuts);
        QFETCH(int, ipv4Puts);
        QFETCH(QString, ssidHeld);
        Clock::setTimeScale(0.01);
        const auto simulator = startCamera();
        QVERIFY(simulator->started());
        NetworkSettingDialogState state;
        openPage(state, wifi);
        // The refusal is switched on after the page has opened. The same paths are read while
        // opening, so an earlier switch would end in the error step before there was anything to
        // apply.
        QVERIFY(simulator->configure(settings));
        simulator->clearRequests();
        if (wifi) {
            state.setSsid(QStringLiteral("Office"));
            state.setWifiKey(QStringLiteral("office-key"));
            state.setAuthMode(2);
            state.setEncryptType(2);
        }
        // On the wired page this is the edit that enables the apply. On the Wi-Fi page it comes on
        // top of the network typed above.
        state.setIpAddress(QStringLiteral("127.0.23.40"));
        state.mainAction();
        QVERIFY(waitForStep(state, Step::showingError));
        QCOMPARE(state.errorCode(), ErrorCode::settingsRefused);
        QCOMPARE(state.message(), QStringLiteral("The network camera refused the settings."));
        // The step can change before the last request has ended. Counting after the work is over
        // makes sure that a change sent too late would be noticed.
        QVERIFY(UiTestSupport::waitFor([&] { return !state.working(); }, 15000));
        const QJsonArray requests = simulator->newRequests();
        QCOMPARE(requestsTo(requests, "PUT", interfacePath).size(), interfacePuts);
        QCOMPARE(requestsTo(requests, "PUT", configurationPath).size(), configurationPuts);
        QCOMPARE(requestsTo(requests, "PUT", ipv4Path).size(), ipv4Puts);
        const QJsonObject held = simulator->state();
        QCOMPARE(held[QStringLiteral("wired")][QStringLiteral("Address")].toString(cameraAddress),
                 cameraAddress);
        QCOMPARE(held[QStringLiteral("wifi")][QStringLiteral("NormalCfg")][QStringLiteral("SSID")]
                     .toString(),
                 ssidHeld);
        // The language changes while the error is on display, and the message has to follow it.
        // The state must therefore build the text from the error code on request and not keep the
        // sentence it made when the error came.
        AppLocalizations::setCurrent(QStringLiteral("ja"));
        QCOMPARE(state.message(),
                 QStringLiteral("ネットワークカメラが設定を受け付けませんでした。"));
        state.close();
    }

    // What the Wi-Fi page refuses before sending anything: a key too long to be one, a fixed
    // address of this PC.
    void wifiApplyChecks_data() {
        // The two refusals end differently. A key that is too long goes to the error step, while
        // an address of this PC keeps the page open with the text under its field, so that it can
        // be corrected. Each row leaves the other value acceptable, so just one check can be the
        // cause.
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("address");
        QTest::addColumn<int>("step");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("addressError");
        // 65 characters is one more than the longest key allowed, so the row sits right at the
        // limit.
        QTest::newRow("key too long")
            << QString(65, QLatin1Char('k')) << "10.9.0.40" << int(Step::showingError)
            << "The Wi-Fi key is too long (at most 64 characters)."
            << "";
        QTest::newRow("this PC's address")
            << "office-key"
            << "127.0.0.1" << int(Step::wifiSetting) << ""
            << "127.0.0.1 is an address of this PC. Choose another address.";
    }
    void wifiApplyChecks() {
        QFETCH(QString, key);
        QFETCH(QString, address);
        QFETCH(int, step);
        QFETCH(QString, message);
        QFETCH(QString, addressError);
        Clock::setTimeScale(0.01);
        const auto simulator = startCamera();
        QVERIFY(simulator->started());
        NetworkSettingDialogState state;
        openPage(state, true);
        state.setSsid(QStringLiteral("Office"));
        state.setWifiKey(key);
        // The address counts only when it is fixed, so DHCP has to be off for the second row to be
        // rejected.
        state.setDhcp(false);
        state.setIpAddress(address);
        simulator->clearRequests();
        state.mainAction();
        QVERIFY(UiTestSupport::waitFor([&] { return !state.working(); }, 15000));
        QCOMPARE(int(state.step()), step);
        QCOMPARE(state.addressErrorText(), addressError);
        // The other row ends on the Wi-Fi page, where the message is not what the test is about;
        // its empty entry in the table is not compared.
        if (state.step() == Step::showingError)
            QCOMPARE(state.message(), message);
        const QJsonArray requests = simulator->newRequests();
        // Just the PUTs are counted. The link poll goes on while the page is open, so reads may
        // well be among the recorded requests.
        QCOMPARE(requestsTo(requests, "PUT", configurationPath).size(), 0);
        QCOMPARE(requestsTo(requests, "PUT", ipv4Path).size(), 0);
        state.close();
    }

    // The Wi-Fi page on a camera whose Wi-Fi is off: the refused scan switches the camera's Wi-Fi
    // on in client mode, the drop-down stays without a list until a poll scans again.
    void wifiScanRefused() {
        const auto simulator =
            startCamera(QJsonObject{{QStringLiteral("wifi"), wifiSettings(false)}});
        QVERIFY(simulator->started());
        NetworkSettingDialogState state;
        QSignalSpy scans(&state, &NetworkSettingDialogState::scanListChanged);
        openPage(state, true);
        // The page counts as loaded even though its scan was refused. The missing list is a state
        // of its own and not an error, so the step stays on the page and the poll can try again.
        QVERIFY(!state.scanListAvailable());
        QVERIFY(state.scanSsids().isEmpty());
        // Nobody has pressed the apply button here: the two PUTs are the challenge and the
        // authorized request by which the dialog itself switches Wi-Fi on.
        const QJsonArray puts = requestsTo(simulator->requests(), "PUT", configurationPath);
        QCOMPARE(puts.size(), 2);
        const QJsonObject sent = bodyOf(puts.last());
        QCOMPARE(sent[QStringLiteral("Enabled")].toInt(), 1);
        QCOMPARE(sent[QStringLiteral("Mode")].toInt(), 0);
        // No key has been typed at this point, so the member has to be left out altogether and not
        // sent as an empty text.
        QVERIFY(!sent[QStringLiteral("NormalCfg")].toObject().contains(QStringLiteral("Key")));
        QVERIFY(state.pollRunning());
        // The next poll scans again, now with Wi-Fi on.
        QVERIFY(UiTestSupport::waitFor([&] { return state.scanListAvailable(); }, 15000));
        // The names come in the camera's order, without sorting. The index given to
        // chooseScannedNetwork relies on that.
        QCOMPARE(state.scanSsids(),
                 QStringList({QStringLiteral("Office"), QStringLiteral("Lobby")}));
        QCOMPARE(state.step(), Step::wifiSetting);
    }

    // Choosing a scanned network, applying with the key, and the link box following the camera.
    void wifiJoin() {
        const auto simulator = startCamera();
        QVERIFY(simulator->started());
        // The capture starts before the dialog exists, so it also covers the log-in and the
        // loading of the page when the log is searched for the key at the end.
        LogCapture log;
        NetworkSettingDialogState state;
        openPage(state, true);
        QCOMPARE(state.scanSsids(),
                 QStringList({QStringLiteral("Office"), QStringLiteral("Lobby")}));
        QVERIFY(!state.changed());
        QVERIFY(!state.mainButtonEnabled());

        // The key is typed before a network is chosen, on purpose: choosing fills in the name and
        // the two security values and must leave the key alone.
        state.setWifiKey(QStringLiteral("office-key"));
        // Lobby is chosen first and Office after it, so both steps have to change the values. Had
        // Office been chosen alone, fields that already held its values would have passed
        // unnoticed.
        state.chooseScannedNetwork(1);
        QCOMPARE(state.ssid(), QStringLiteral("Lobby"));
        QCOMPARE(state.authMode(), 0);
        QCOMPARE(state.encryptType(), 1);
        QCOMPARE(state.selectedScanIndex(), 1);
        QCOMPARE(state.wifiKey(), QStringLiteral("office-key")); // the key stays
        state.chooseScannedNetwork(0);
        QCOMPARE(state.ssid(), QStringLiteral("Office"));
        QCOMPARE(state.authMode(), 2);
        QCOMPARE(state.encryptType(), 2);
        QVERIFY(state.mainButtonEnabled());

        state.mainAction();
        state.mainAction(); // ignored while the apply runs
        // Finished once the camera answers at its Wi-Fi address.
        QVERIFY(UiTestSupport::waitFor([&] { return !state.working(); }, 15000));
        // The apply has made the page's values the camera's own, so nothing counts as edited any
        // more.
        QVERIFY(!state.changed());
        QCOMPARE(state.step(), Step::finished);
        QCOMPARE(
            state.message(),
            QStringLiteral("ネットワーク設定を完了しました。\nThe camera answers at 127.0.23.23."));
        // Two PUTs are one change, challenge and authorized request. The second press above would
        // have made them four.
        QCOMPARE(requestsTo(simulator->requests(), "PUT", configurationPath).size(), 2);

        // The link box is filled by the poll and not by the apply, so it may lag behind the
        // finished step and has to be waited for. The remaining link values come from the same
        // answer and can then be compared directly.
        QVERIFY(UiTestSupport::waitFor(
            [&] { return state.linkStatusText() == QStringLiteral("接続"); }, 15000));
        QCOMPARE(state.linkSsid(), QStringLiteral("Office"));
        QCOMPARE(state.signalPercent(), 64);
        // 64 percent lies between 60 and 79, which gives 3 bars.
        QCOMPARE(state.signalBars(), 3);
        QCOMPARE(state.linkAddress(), QStringLiteral("127.0.23.23"));
        // The camera ends up with the key in plain form, so what the dialog encrypted could be
        // decrypted there. Together with the search through the bodies below, this shows that the
        // key arrived without being readable on the way.
        QCOMPARE(simulator->state()[QStringLiteral("wifi")][QStringLiteral("Key")].toString(),
                 QStringLiteral("office-key"));
        // The key went encrypted and stayed out of the log.
        for (const QJsonValue &request : simulator->requests())
            QVERIFY(
                !request[QStringLiteral("body")].toString().contains(QStringLiteral("office-key")));
        QVERIFY(!log.text().contains(QStringLiteral("office-key")));

        // Closing stops the poll.
        state.close();
        QVERIFY(!state.pollRunning());
        QVERIFY(state.closed());
    }

    // After a Wi-Fi change the camera is looked for on its Wi-Fi, at the fixed address or the one
    // its link tells (DHCP): found there, out of this PC's reach (another subnet), silent there
    // (a network that keeps its clients apart), or not connected at all (a wrong key).
    void wifiArrival_data() {
        // The rows cross two questions: how the address is given (DHCP or typed) and what becomes
        // of the camera there. The error code separates the causes, and the message has to name
        // the address that was really tried, which with DHCP comes from the camera's link and not
        // from the page.
        QTest::addColumn<bool>("dhcp");
        QTest::addColumn<QString>("address"); // typed in (fixed)
        QTest::addColumn<QJsonObject>("network");
        QTest::addColumn<QString>("key");
        QTest::addColumn<int>("errorCode"); // none: finished
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("answersAt"); // where the camera answers on Wi-Fi after
        const QString finished = QStringLiteral("ネットワーク設定を完了しました。");
        // A copy of the usual network with one member added. The camera joins it as usual, but
        // cannot be reached at its new address.
        QJsonObject isolated = office();
        isolated.insert(QStringLiteral("isolated"), true);
        QTest::newRow("DHCP, found at its link's address")
            << true << "" << office() << "office-key" << int(ErrorCode::none)
            << finished + "\nThe camera answers at 127.0.23.23."
            << "127.0.23.23";
        QTest::newRow("fixed, found there")
            << false << "127.0.23.24" << office() << "office-key" << int(ErrorCode::none)
            << finished + "\nThe camera answers at 127.0.23.24."
            << "127.0.23.24";
        QTest::newRow("DHCP, another subnet")
            << true << "" << office(64, "10.9.0.23") << "office-key"
            << int(ErrorCode::wifiOnAnotherSubnet)
            << "The camera took the settings, but this PC cannot reach it on Wi-Fi: 10.9.0.23 is "
               "on another subnet than this PC."
            << "";
        QTest::newRow("fixed, another subnet")
            << false << "10.9.0.40" << office() << "office-key"
            << int(ErrorCode::wifiOnAnotherSubnet)
            << "The camera took the settings, but this PC cannot reach it on Wi-Fi: 10.9.0.40 is "
               "on another subnet than this PC."
            << "";
        QTest::newRow("DHCP, silent there")
            << true << "" << isolated << "office-key" << int(ErrorCode::silentAfterMove)
            << "The camera took the settings, but it does not answer at 127.0.23.23 from this PC."
            << "";
        QTest::newRow("fixed, silent there")
            << false << "127.0.23.24" << isolated << "office-key" << int(ErrorCode::silentAfterMove)
            << "The camera took the settings, but it does not answer at 127.0.23.24 from this PC."
            << "";
        // The key differs from "office-key" in its last letter alone. It is acceptable to the
        // dialog and has to be turned down when the camera joins.
        QTest::newRow("wrong key, not connected")
            << true << "" << office() << "office-kez" << int(ErrorCode::wifiNotConnected)
            << "The camera did not connect to \"Office\". Check the key and the security codes."
            << "";
    }
    void wifiArrival() {
        QFETCH(bool, dhcp);
        QFETCH(QString, address);
        QFETCH(QJsonObject, network);
        QFETCH(QString, key);
        QFETCH(int, errorCode);
        QFETCH(QString, message);
        QFETCH(QString, answersAt);
        Clock::setTimeScale(0.01); // the wait for the link and the camera, scaled
        QJsonObject wifi = wifiSettings(true);
        // insert replaces the default list, so the row's network takes index 0, the one chosen
        // below. Lobby stays as the second entry.
        wifi.insert(QStringLiteral("networks"), QJsonArray{network, lobby()});
        const auto simulator = startCamera(QJsonObject{{QStringLiteral("wifi"), wifi}});
        QVERIFY(simulator->started());
        NetworkSettingDialogState state;
        openPage(state, true);
        // Choosing fills in the name and both security values from the scan, so the row has only
        // the key to set. That makes the key the one thing that can be wrong.
        state.chooseScannedNetwork(0);
        state.setWifiKey(key);
        state.setDhcp(dhcp);
        if (!dhcp) {
            state.setIpAddress(address);
            state.setNetmask(QStringLiteral("255.255.255.0"));
            state.setGateway(address.section(QLatin1Char('.'), 0, 2) + QStringLiteral(".1"));
        }
        state.mainAction();
        QVERIFY(UiTestSupport::waitFor([&] { return !state.working(); }, 15000));
        QCOMPARE(int(state.errorCode()), errorCode);
        QCOMPARE(state.step(),
                 errorCode == int(ErrorCode::none) ? Step::finished : Step::showingError);
        QCOMPARE(state.message(), message);
        // What the camera holds, and where it answers on Wi-Fi.
        const QJsonObject held = simulator->state()[QStringLiteral("wifi")].toObject();
        // The camera holds the network even in the row with the wrong key. Taking the settings and
        // joining with them are two things, which is why the dialog has to look at the link
        // afterwards instead of trusting the answer to the change.
        QCOMPARE(held[QStringLiteral("NormalCfg")][QStringLiteral("SSID")].toString(),
                 QStringLiteral("Office"));
        QCOMPARE(held[QStringLiteral("IPv4")][QStringLiteral("IPGetType")].toInt(), dhcp ? 2 : 0);
        // The question goes to the Wi-Fi address itself, so an answer proves that the camera
        // really listens there, beyond what it reports of itself at its old address.
        if (!answersAt.isEmpty())
            QCOMPARE(
                lapiState(answersAt)[QStringLiteral("wifi")][QStringLiteral("lastJoin")].toString(),
                QStringLiteral("connected"));
        // Confirms that the silence was real: the address the message names, leased or typed,
        // answers nobody on this PC. Otherwise the dialog could have given up too early and the
        // row would still pass.
        if (errorCode == int(ErrorCode::silentAfterMove))
            QVERIFY(lapiState(dhcp ? QStringLiteral("127.0.23.23") : address).isEmpty());
        state.close();
    }

    // A failure on the Wi-Fi page ends in the error step; later polls still update the link box
    // but never leave the error step.
    void pollAfterError() {
        const auto simulator = startCamera();
        QVERIFY(simulator->started());
        NetworkSettingDialogState state;
        openPage(state, true);
        state.setSsid(QStringLiteral("Office"));
        state.setWifiKey(QStringLiteral("office-key"));
        state.setAuthMode(2);
        state.setEncryptType(2);
        // The configuration goes (the camera joins), the IPv4 settings cannot be read.
        QVERIFY(simulator->configure(QJsonObject{
            {QStringLiteral("rawBodies"),
             QJsonObject{{QStringLiteral("GET ") + ipv4Path, QStringLiteral("<html>")}}}}));
        state.mainAction();
        QVERIFY(waitForStep(state, Step::showingError));
        // An answer that is not JSON counts as failed communication, whereas a readable answer
        // with a bad code gives settingsRefused, as applyRefused shows. The poll must survive
        // either way.
        QCOMPARE(state.errorCode(), ErrorCode::communicationFailed);
        QVERIFY(state.pollRunning());
        QVERIFY(UiTestSupport::waitFor(
            [&] { return state.linkStatusText() == QStringLiteral("接続"); }, 15000));

        // The strength is changed on the running camera, after the error has come up. Seeing 12
        // percent therefore proves that a poll made after the error reached the link box; 12 lies
        // below 20 and gives no bar.
        QVERIFY(
            simulator->configure(QJsonObject{{QStringLiteral("wifi"), wifiSettings(true, 12)}}));
        QVERIFY(UiTestSupport::waitFor([&] { return state.signalPercent() == 12; }, 15000));
        QCOMPARE(state.signalBars(), 0);
        QCOMPARE(state.step(), Step::showingError);
        QCOMPARE(state.mainButtonText(), QStringLiteral("OK"));
        // In the error step the main button closes the dialog instead of going back a step.
        // Closing is also what finally stops the poll.
        state.mainAction();
        QVERIFY(state.closed());
        QVERIFY(!state.pollRunning());
    }

    // Answers that lack what the dialog reads end in the error step with their own text; nothing
    // is changed on the camera.
    void invalidInformation_data() {
        QTest::addColumn<bool>("wifi");
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("body");
        QTest::addColumn<ErrorCode>("error");
        // The %1 takes further members of Response and stands directly behind a value, so an
        // inserted text has to begin with a comma. An empty text leaves a good answer without
        // Data: {"Response":{"ResponseCode":0,"SubResponseCode":0,"StatusCode":0}}.
        const QString good =
            QStringLiteral("{\"Response\":{\"ResponseCode\":0,\"SubResponseCode\":0,"
                           "\"StatusCode\":0%1}}");
        QTest::newRow("empty AddressList")
            << false << interfacePath
            << good.arg(",\"Data\":{\"IPv4\":{\"IPGetType\":0,\"AddressList\":[]}}")
            << ErrorCode::invalidInformationReceived;
        QTest::newRow("no Data") << false << interfacePath << good.arg(QString())
                                 << ErrorCode::invalidInformationReceived;
        // The member is there but has the wrong type. It must be refused and not turned into a
        // text or an empty address.
        QTest::newRow("Address a number")
            << false << interfacePath
            << good.arg(",\"Data\":{\"IPv4\":{\"IPGetType\":0,\"AddressList\":[{\"Address\":1,"
                        "\"Netmask\":\"255.0.0.0\",\"Gateway\":\"10.0.0.1\"}]}}")
            << ErrorCode::invalidInformationReceived;
        // This is still valid JSON, so the error is invalid information. Failed communication is
        // kept for answers that cannot be parsed, as in the last row.
        QTest::newRow("no Response") << false << interfacePath << QStringLiteral("{}")
                                     << ErrorCode::invalidInformationReceived;
        // ScanInfos is an array as expected, but its entries are strings instead of objects. Such
        // an answer must not pass for a refused scan, which would make the dialog switch Wi-Fi on
        // by a change.
        QTest::newRow("scan list of strings")
            << true << QStringLiteral("/LAPI/V1.0/NetWork/WiFi/ScanInfo")
            << good.arg(",\"Data\":{\"ScanInfos\":[\"Office\"]}")
            << ErrorCode::invalidInformationReceived;
        QTest::newRow("configuration without NormalCfg")
            << true << configurationPath << good.arg(",\"Data\":{\"Enabled\":1}")
            << ErrorCode::invalidInformationReceived;
        // Address and Netmask are present and empty, which is acceptable with DHCP. The missing
        // Gateway alone makes the answer invalid.
        QTest::newRow("IPv4 gateway missing")
            << true << ipv4Path
            << good.arg(",\"Data\":{\"IPGetType\":2,\"Address\":\"\",\"Netmask\":\"\"}")
            << ErrorCode::invalidInformationReceived;
        // Arrays nested 50,000 deep (100 KB, far below the body cap): refused as no answer at all.
        QTest::newRow("nested 50,000 deep")
            << false << interfacePath
            << QString(50000, QLatin1Char('[')) + QString(50000, QLatin1Char(']'))
            << ErrorCode::communicationFailed;
    }
    void invalidInformation() {
        QFETCH(bool, wifi);
        QFETCH(QString, path);
        QFETCH(QString, body);
        QFETCH(ErrorCode, error);
        const auto simulator = startCamera(QJsonObject{
            {QStringLiteral("rawBodies"), QJsonObject{{QStringLiteral("GET ") + path, body}}}});
        QVERIFY(simulator->started());
        NetworkSettingDialogState state;
        // openPage cannot be used here: it waits for the page to appear, and in these rows loading
        // the page is what fails. The log-in itself succeeds, because the replaced answer belongs
        // to a later read.
        state.setDevice(camera());
        state.setUserName(QStringLiteral("admin"));
        state.setPassword(QStringLiteral("admin"));
        state.mainAction();
        state.mainAction();
        QVERIFY(waitForStep(state, Step::selectSetting));
        state.setWifiChosen(wifi);
        state.mainAction();
        QVERIFY(waitForStep(state, Step::showingError));
        QCOMPARE(state.errorCode(), error);
        QCOMPARE(state.message(),
                 error == ErrorCode::invalidInformationReceived
                     ? QStringLiteral("Invalid information received.")
                     : AppLocalizations::current().couldNotCommunicateWithNetworkCamera());
        QVERIFY(UiTestSupport::waitFor([&] { return !state.working(); }, 15000));
        // The record was never cleared, so the absence of changes holds from the log-in on. The
        // log-in's own PUTs go to another path and are not counted.
        const QJsonArray requests = simulator->requests();
        for (const QString &changed : {interfacePath, configurationPath, ipv4Path})
            QCOMPARE(requestsTo(requests, "PUT", changed).size(), 0);
    }

    // A link answer that lacks values, or says the link is down, never ends the page: what it
    // tells shows, the rest is unknown.
    void linkAnswerLacksValues_data() {
        // A missing Connected and a Connected of 0 are different answers: the first shows as
        // unknown, the second as disconnected. None of the rows may lead to the error step, unlike
        // the same kind of gap in the answers read when a page opens.
        QTest::addColumn<QString>("body");
        QTest::addColumn<QString>("status");
        QTest::addColumn<QString>("ssid");
        QTest::addColumn<int>("signal");
        QTest::newRow("connected, addresses missing")
            << "{\"Response\":{\"ResponseCode\":0,\"Data\":{\"Connected\":1,\"SSID\":\"Office\","
               "\"SignalOnPCT\":55}}}"
            << "接続"
            << "Office" << 55;
        QTest::newRow("no Connected") << "{\"Response\":{\"ResponseCode\":0,\"Data\":{}}}"
                                      << "不明"
                                      << "" << 0;
        QTest::newRow("down") << "{\"Response\":{\"ResponseCode\":0,\"Data\":{\"Connected\":0}}}"
                              << "切断"
                              << "" << 0;
        QTest::newRow("no Data") << "{}"
                                 << "不明"
                                 << "" << 0;
    }
    void linkAnswerLacksValues() {
        QFETCH(QString, body);
        QFETCH(QString, status);
        QFETCH(QString, ssid);
        QFETCH(int, signal);
        Clock::setTimeScale(0.05); // polls a twentieth of the time apart
        const auto simulator = startCamera();
        QVERIFY(simulator->started());
        NetworkSettingDialogState state;
        openPage(state, true);
        // The answer is replaced after the page has opened, so that just the polls meet it.
        QVERIFY(simulator->configure(
            QJsonObject{{QStringLiteral("rawBodies"),
                         QJsonObject{{QStringLiteral("GET ") + linkPath, body}}}}));
        // Two signals are awaited because the first may still come from a poll that was sent
        // before the answer was replaced. The second belongs to a poll that got the new one.
        QSignalSpy polls(&state, &NetworkSettingDialogState::linkChanged);
        QVERIFY(UiTestSupport::waitFor([&] { return polls.size() >= 2; }, 15000));
        QCOMPARE(state.step(), Step::wifiSetting);
        QCOMPARE(state.linkStatusText(), status);
        QCOMPARE(state.linkSsid(), ssid);
        // The address is empty even in the connected row, whose answer has none. The sample
        // address the box starts with must not be left standing next to real values.
        QCOMPARE(state.linkAddress(), QString());
        QCOMPARE(state.signalPercent(), signal);
        QVERIFY(state.pollRunning());
        state.close();
    }

    // The "Next" of selectSetting is ignored while its requests run: one read per press.
    void nextIgnoredWhileLoading() {
        const auto simulator = startCamera();
        QVERIFY(simulator->started());
        NetworkSettingDialogState state;
        state.setDevice(camera());
        state.setUserName(QStringLiteral("admin"));
        state.setPassword(QStringLiteral("admin"));
        state.mainAction();
        state.mainAction();
        QVERIFY(waitForStep(state, Step::selectSetting));
        // Cleared after the log-in, so the count below covers the presses that follow and nothing
        // earlier.
        simulator->clearRequests();
        state.mainAction();
        state.mainAction();
        state.mainAction();
        QVERIFY(waitForStep(state, Step::ethSetting));
        // One read takes two GETs, the challenge and the authorized request. Three presses that
        // all counted would have made six.
        QCOMPARE(requestsTo(simulator->newRequests(), "GET", interfacePath).size(), 2);
    }

    // Through the window, by clicks and keys: a camera whose interface answer is nested 50,000
    // deep ends in the error step with its message in the dialog, which stays usable and closes.
    void nestedAnswerThroughTheWindow() {
        const auto simulator = startCamera(QJsonObject{
            {QStringLiteral("rawBodies"),
             QJsonObject{{QStringLiteral("GET ") + interfacePath,
                          QString(50000, QLatin1Char('[')) + QString(50000, QLatin1Char(']'))}}}});
        QVERIFY(simulator->started());
        auto shown = UiTestSupport::showInWindow(
            QStringLiteral("NetworkSettingDialog { id: subject }"), 800, 720);
        QVERIFY2(shown, qPrintable(shown.errors));
        auto *state = shown.subject->property("dialogState").value<NetworkSettingDialogState *>();
        QVERIFY(state);
        // The device is given before the dialog opens, as the first click already leads towards
        // the log-in.
        state->setDevice(camera());
        QVERIFY(UiTestSupport::openPopup(shown.subject));
        // Items are looked up by name at the moment they are used, in the whole window, and a
        // missing one gives null. The main button is the exception: it is found once and clicked
        // through all the steps, since its place and its object stay the same.
        const auto item = [&](const char *name) {
            return UiTestSupport::find<QQuickItem>(shown.window, QLatin1String(name));
        };
        QQuickItem *next = item("mainButton");
        QVERIFY(next);
        UiTestSupport::click(next);
        QVERIFY(waitForStep(*state, Step::enteringPassword));
        // The click gives the field the keyboard focus. The typed text goes to the window and from
        // there to whichever item has it, so the order of click and typing matters.
        UiTestSupport::click(item("userNameField"));
        UiTestSupport::typeText(shown.window, "admin");
        UiTestSupport::click(item("passwordField"));
        UiTestSupport::typeText(shown.window, "admin");
        UiTestSupport::click(next);
        QVERIFY(waitForStep(*state, Step::selectSetting));
        UiTestSupport::click(item("ethernetChoice"));
        UiTestSupport::click(next);
        QVERIFY(waitForStep(*state, Step::showingError));
        QCOMPARE(item("message")->property("text").toString(),
                 AppLocalizations::current().couldNotCommunicateWithNetworkCamera());
        // The message can be on show while the work is still ending. The check for changes waits
        // until nothing more can be sent.
        QVERIFY(UiTestSupport::waitFor([&] { return !state->working(); }, 15000));
        for (const QString &changed : {interfacePath, configurationPath, ipv4Path})
            QCOMPARE(requestsTo(simulator->requests(), "PUT", changed).size(), 0);
        // The same button now closes the dialog. That it still reacts is the point of the test:
        // the deeply nested answer must leave the window working.
        UiTestSupport::click(next);
        QVERIFY(
            UiTestSupport::waitFor([&] { return !shown.subject->property("visible").toBool(); }));
    }

    // The view: the step's texts and buttons, large and small, in both languages.
    void view_data() {
        QTest::addColumn<QString>("language");
        QTest::addColumn<int>("width");
        QTest::newRow("en, large") << "en" << 800;
        QTest::newRow("ja, large") << "ja" << 800;
        QTest::newRow("en, small") << "en" << 400;
        QTest::newRow("ja, small") << "ja" << 400;
    }
    void view() {
        QFETCH(QString, language);
        QFETCH(int, width);
        AppLocalizations::setCurrent(language);
        // The test's own line between its two widths: 800 is large and 400 is small. In the large
        // form the main button sits in the box next to the extra button; in the small one it is in
        // the app bar and the extra button is hidden.
        const bool large = width > 500;
        auto shown = UiTestSupport::showInWindow(
            QStringLiteral("NetworkSettingDialog { id: subject }"), width, 720);
        QVERIFY2(shown, qPrintable(shown.errors));
        QVERIFY(UiTestSupport::openPopup(shown.subject));
        auto *state = shown.subject->property("dialogState").value<NetworkSettingDialogState *>();
        QVERIFY(state);
        auto *message = UiTestSupport::find<QQuickItem>(shown.window, QStringLiteral("message"));
        QVERIFY(message);
        QCOMPARE(
            message->property("text").toString(),
            QStringLiteral("ネットワークの設定を変更します。よろしければ次へを押してください。"));
        auto *closeIcon =
            UiTestSupport::find<QQuickItem>(shown.window, QStringLiteral("closeIcon"));
        auto *mainButton = UiTestSupport::find<QQuickItem>(
            shown.window,
            large ? QStringLiteral("mainButton") : QStringLiteral("appBarMainButton"));
        QVERIFY(mainButton && mainButton->isVisible());
        QCOMPARE(mainButton->property("text").toString(),
                 language == QLatin1String("ja") ? QStringLiteral("次へ") : QStringLiteral("Next"));
        // The extra button exists in both sizes and differs in visibility alone, so it can be
        // looked up once and checked again at later steps.
        auto *extra = UiTestSupport::find<QQuickItem>(shown.window, QStringLiteral("extraButton"));
        QCOMPARE(extra->isVisible(), large);

        // The Wi-Fi page: "設定" waits for the first edit; the close icon is the way out.
        state->previewStep(QStringLiteral("wifiSetting"));
        QCOMPARE(mainButton->property("text").toString(), QStringLiteral("設定"));
        QVERIFY(!mainButton->property("enabled").toBool());
        if (!large)
            QVERIFY(closeIcon->property("enabled").toBool());
        auto *linkStatus =
            UiTestSupport::find<QQuickItem>(shown.window, QStringLiteral("linkStatus"));
        QVERIFY(linkStatus && linkStatus->isVisible());
        QCOMPARE(linkStatus->property("text").toString(), QStringLiteral("切断"));
        auto *scanList = UiTestSupport::find<QQuickItem>(shown.window, QStringLiteral("scanList"));
        // The preview fills the scan list with a sample entry, so the drop-down has a text without
        // any camera behind it.
        QCOMPARE(scanList->property("currentText").toString(), QStringLiteral("Nimbora-Office"));
        auto *ssidField =
            UiTestSupport::find<QQuickItem>(shown.window, QStringLiteral("ssidField"));
        QVERIFY(ssidField && ssidField->isVisible());
        auto *ipField =
            UiTestSupport::find<QQuickItem>(shown.window, QStringLiteral("ipAddressField"));
        QVERIFY(!ipField->isEnabled()); // DHCP on in the preview
        // An edit made through the state has to reach the view: the button that was disabled a few
        // lines above becomes usable without any click in between.
        state->setSsid(QStringLiteral("Office"));
        QVERIFY(mainButton->property("enabled").toBool());

        // The choice and the wired page have a way out before any edit: Cancel in the box, the
        // close icon on a small window.
        for (const char *step : {"selectSetting", "ethSetting"}) {
            state->previewStep(QString::fromLatin1(step));
            QCOMPARE(extra->isVisible(), large);
            if (large) {
                QCOMPARE(extra->property("text").toString(), AppLocalizations::current().cancel());
            } else {
                // The step's name is given as the failure text, because both passes of the loop
                // share this line.
                QVERIFY2(closeIcon->isVisible() && closeIcon->isEnabled(), step);
            }
        }
        // The loop ended on the wired page, so the link box of the Wi-Fi page has to be gone,
        // while the address field checked next is still on show.
        QVERIFY(!linkStatus->isVisible());
        // An address that cannot be given is told under its field.
        state->previewAddressOfThisPC(QStringLiteral("192.168.0.5"));
        QCOMPARE(ipField->property("errorText").toString(),
                 language == QLatin1String("ja")
                     ? QStringLiteral(
                           "192.168.0.5 はこのPCのアドレスです。別のアドレスを指定してください。")
                     : QStringLiteral("192.168.0.5 is an address of this PC. Choose another "
                                      "address."));
        state->previewStep(QStringLiteral("finished"));
        QVERIFY(UiTestSupport::find<QQuickItem>(shown.window, QStringLiteral("checkMark"))
                    ->isVisible());
        QCOMPARE(mainButton->property("text").toString(), language == QLatin1String("ja")
                                                              ? QStringLiteral("完了")
                                                              : QStringLiteral("Finish"));
        UiTestSupport::click(mainButton);
        QVERIFY(
            UiTestSupport::waitFor([&] { return !shown.subject->property("visible").toBool(); }));
        // Hiding the window is not enough: the state has to know that it was closed as well, since
        // that is what ends its work.
        QVERIFY(state->closed());
    }

    // The Wi-Fi page is taller than the window: the mouse wheel brings every field into sight,
    // whole, and the page's view stays inside the window; also when the dialog is opened over
    // another dialog, as the information dialog opens it.
    void wifiPageScrollsByWheel_data() {
        QTest::addColumn<int>("width");
        QTest::addColumn<bool>("overAnotherDialog");
        QTest::newRow("large") << 1024 << false;
        QTest::newRow("small") << 420 << false;
        QTest::newRow("large, over another dialog") << 1024 << true;
        QTest::newRow("small, over another dialog") << 420 << true;
    }
    void wifiPageScrollsByWheel() {
        QFETCH(int, width);
        QFETCH(bool, overAnotherDialog);
        // Ids inside the QML text cannot be reached from here. The alias makes the lower dialog a
        // property of the window, which the test reads back as an object. It is declared in all
        // rows and opened in just two of them.
        auto shown = UiTestSupport::showInWindow(
            QStringLiteral("property alias below: below\n"
                           "ResponsiveDialog { id: below; title: \"Below\" }\n"
                           "NetworkSettingDialog { id: subject }"),
            width, 720);
        QVERIFY2(shown, qPrintable(shown.errors));
        if (overAnotherDialog)
            QVERIFY(UiTestSupport::openPopup(shown.window->property("below").value<QObject *>()));
        QVERIFY(UiTestSupport::openPopup(shown.subject));
        auto *state = shown.subject->property("dialogState").value<NetworkSettingDialogState *>();
        state->previewStep(QStringLiteral("wifiSetting"));
        // The dialog's content item has to be the scrolling view itself, as its height is what the
        // page is measured against and what the wheel moves.
        auto *view = shown.subject->property("contentItem").value<QQuickItem *>();
        QVERIFY(view && view->inherits("QQuickFlickable"));
        // Right after opening, the sizes may still be 0. Comparing before the layout is done would
        // tell nothing about whether the page fits.
        QVERIFY(UiTestSupport::waitFor([&] { return view->height() > 0; }));
        // Laid out, the page is taller than its view: the wheel has to move it.
        QVERIFY(UiTestSupport::waitFor(
            [&] { return view->property("contentHeight").toDouble() > view->height(); }));
        const QRectF inWindow = view->mapRectToScene(QRectF(0, 0, view->width(), view->height()));
        QVERIFY(inWindow.top() >= 0 && inWindow.bottom() <= shown.window->height());

        // The fields are visited one after another without scrolling back, so each search starts
        // from where the last one left the page. A step's failure is reported under the field's
        // name.
        for (const char *name : {"gatewayField", "ssidField", "linkBox", "netmaskField"}) {
            auto *item = UiTestSupport::find<QQuickItem>(shown.subject, QString::fromLatin1(name));
            QVERIFY2(item && item->isVisible(), name);
            QVERIFY2(UiTestSupport::scrollIntoView(item), name);
            // The rectangle is taken relative to the view and not to the scrolled content, so the
            // scroll position is already in it. A field counts as whole when it lies between 0 and
            // the view's height, with one pixel allowed at either end for rounding.
            const QRectF rect =
                item->mapRectToItem(view, QRectF(0, 0, item->width(), item->height()));
            QVERIFY2(rect.top() >= -1 && rect.bottom() <= view->height() + 1, name);
        }
        // The dialog below is modal again once the one above has gone.
        QObject *below = shown.window->property("below").value<QObject *>();
        // With a dialog underneath, that one must have given up being modal while the upper one is
        // open. In the other rows it was never opened, and the condition holds by itself.
        QVERIFY(!below->property("modal").toBool() || !overAnotherDialog);
        // close is called by name, because the popup is a QML object for which this test has no
        // C++ type. The closing may take a while, so the lower dialog's modal state is waited for
        // and not read at once.
        QMetaObject::invokeMethod(shown.subject, "close");
        QVERIFY(UiTestSupport::waitFor([&] { return below->property("modal").toBool(); }));
    }
};

// The test class is declared in a .cpp, so the code that moc makes for its Q_OBJECT has to be
// included after the class, in this same file. Without that include the program would not link.
NIMBORA_LOOPBACK_UI_TEST_MAIN(TestNetworkSettingDialog)
#include "test_network_setting_dialog.moc"
