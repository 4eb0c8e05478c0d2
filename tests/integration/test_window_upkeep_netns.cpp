// The on-site upkeep through the program's window, in Japanese, as an installer goes through it:
// the test process is the PC in a network namespace of its own, joined by a veth link to a site
// namespace where a simulated camera lives (and may take a new address). The window is the
// program's own App.qml; the test injects only the answers of the file dialogs and the time scale,
// and works the window with clicks and keys: the SD card's format and quotas, the log archive and
// the registration-file tools in pro mode, and, on a window 420 pixels wide, the wired settings
// and then a Wi-Fi network. Each refusal is told for what it is: a wired change the camera
// refuses changed nothing, a refused quota change leaves a formatted card without its quotas, a
// password changed on the camera while it packs its logs ends the retrieval at once. Needs root;
// skips otherwise.

#include "camera_control.h"
#include "camera_simulator_process.h"
#include "l10n/app_localizations.h"
#include "site_namespace.h"
#include "window_driver.h"

#include <QCryptographicHash>
#include <QFile>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>

namespace {
const QString pcAddress = QStringLiteral("10.37.0.1");
const QString cameraAddress = QStringLiteral("10.37.0.10");
const QString movedAddress = QStringLiteral("10.37.0.60");

// The camera sees its simulator's usual Wi-Fi networks ("Nimbora-Office" among them).
QJsonObject lapiSettings() {
    return {{QStringLiteral("sdCard"), QJsonObject{{QStringLiteral("capacityMB"), 30000},
                                                   {QStringLiteral("formatOffAirMs"), 60000},
                                                   {QStringLiteral("quotaOffAirMs"), 10000}}},
            {QStringLiteral("logs"), QJsonObject{{QStringLiteral("packPolls"), 2}}}};
}

// What the camera at that address holds, and changes to its settings (it moves in this test).
using CameraControl::configure;
using CameraControl::lapiState;
} // namespace

class TestWindowUpkeepNetns : public QObject {
    Q_OBJECT

    std::unique_ptr<SiteNamespace> _network;
    std::unique_ptr<CameraSimulatorProcess> _camera;
    ScriptedFilePicker _files;
    QTemporaryDir _folder;
    WindowDriver _window;

    // The camera's user name and password, and "Next".
    bool logIn(const QString &next) {
        return _window.type(QStringLiteral("userNameField"), QStringLiteral("admin")) &&
               _window.type(QStringLiteral("passwordField"), QStringLiteral("admin")) &&
               _window.click(next);
    }

private slots:
    void initTestCase() {
        if (!qEnvironmentVariableIsSet("NIMBORA_PRIVATE_KEYRING"))
            QSKIP("needs root for network namespaces; run the tests as root to include it");
        // The site's own first address keeps the subnet on its link when the camera moves.
        _network = std::make_unique<SiteNamespace>(
            pcAddress + QStringLiteral("/24"),
            QStringList{QStringLiteral("10.37.0.2/24"), cameraAddress + QStringLiteral("/24")});
        QVERIFY2(_network->made(), "cannot make the site's network");
        WindowDriver::prepareForSite();
        _camera = std::make_unique<CameraSimulatorProcess>(
            QList<CameraSimulatorProcess::Camera>{
                {cameraAddress, QStringLiteral("Gate"), QStringLiteral("NC-100"),
                 QStringLiteral("SNUPK1"), QJsonObject{{"lapi", lapiSettings()}}}},
            QStringList{QStringLiteral("--listen-broadcast"), QStringLiteral("--manage-addresses")},
            _network->prefix());
        QVERIFY(_camera->started());
        // The desktop's language: Japanese.
        AppLocalizations::setCurrent(QStringLiteral("ja"));
        QVERIFY2(_window.open(&_files), qPrintable(_window.errors()));
    }

    void cleanup() { _window.tidyAfterFailure(); }

    void cleanupTestCase() {
        _window.close();
        _camera.reset();
        _network.reset();
    }

    // Confirmation, log-in, the format and the camera's restart, the quota page with the free
    // space, a Nimbora quota typed in, and the camera holds the quotas.
    void formatsTheSdCardWithQuotas() {
        QVERIFY(_window.openCamera(cameraAddress));
        QVERIFY(_window.click(QStringLiteral("sdCardEntry")));
        QVERIFY(_window.waitForText(
            QStringLiteral("ネットワークカメラに挿入されているSDカードをフォーマットします。")));
        QVERIFY(_window.click(QStringLiteral("nextButton")));
        QVERIFY(_window.waitForText(QStringLiteral("本当にフォーマットしてよいですか?")));
        QVERIFY(_window.click(QStringLiteral("confirmationOk")));
        QVERIFY(_window.waitGone(QStringLiteral("formatConfirmationBox")));
        QVERIFY(logIn(QStringLiteral("nextButton")));
        QVERIFY(_window.waitForText(QStringLiteral("このSDカードには29GBの空き"), 30000));
        QVERIFY(_window.type(QStringLiteral("nimboraQuotaField"), QStringLiteral("20")));
        QVERIFY(_window.waitForTextOf(QStringLiteral("videoQuotaField"), QStringLiteral("5")));
        QVERIFY(_window.click(QStringLiteral("nextButton")));
        QVERIFY(_window.waitForTextOf(QStringLiteral("message"),
                                      QStringLiteral("このSDカードを正常にフォーマットしました!"),
                                      30000));
        const QJsonObject card = _camera->state()[QStringLiteral("sdCard")].toObject();
        QCOMPARE(card[QStringLiteral("formats")].toInt(), 1);
        QVERIFY2(card[QStringLiteral("quotaChanges")].toInt() >= 2,
                 qPrintable(QJsonDocument(card).toJson()));
        QVERIFY(_window.click(QStringLiteral("endButton")));
        QVERIFY(_window.waitGone(QStringLiteral("sdCardFormatterDialog")));
        QVERIFY(_window.closeCamera());
    }

    // The quota change refused after the format: the error step says the card is formatted but
    // its quotas were not set; no quota change was taken, and the end button closes.
    void quotasTheCameraRefusesSaySo() {
        QJsonObject card = lapiSettings()[QStringLiteral("sdCard")].toObject();
        card.insert(QStringLiteral("quotaRefused"), true);
        configure(cameraAddress, {{QStringLiteral("sdCard"), card}});
        const auto accepts = qScopeGuard([] { configure(cameraAddress, lapiSettings()); });
        const QJsonObject before = _camera->state()[QStringLiteral("sdCard")].toObject();
        QVERIFY(_window.openCamera(cameraAddress));
        QVERIFY(_window.click(QStringLiteral("sdCardEntry")));
        QVERIFY(_window.click(QStringLiteral("nextButton")));
        QVERIFY(_window.click(QStringLiteral("confirmationOk")));
        QVERIFY(_window.waitGone(QStringLiteral("formatConfirmationBox")));
        QVERIFY(logIn(QStringLiteral("nextButton")));
        QVERIFY(_window.waitForText(QStringLiteral("このSDカードには29GBの空き"), 30000));
        QVERIFY(_window.type(QStringLiteral("nimboraQuotaField"), QStringLiteral("10")));
        QVERIFY(_window.click(QStringLiteral("nextButton")));
        QVERIFY(_window.waitForTextOf(
            QStringLiteral("message"),
            QStringLiteral(
                "SDカードはフォーマットされましたが、割り当て領域は設定されませんでした。"
                "後ほど再度お試しください。"),
            30000));
        const QJsonObject after = _camera->state()[QStringLiteral("sdCard")].toObject();
        QCOMPARE(after[QStringLiteral("formats")].toInt(),
                 before[QStringLiteral("formats")].toInt() + 1);
        QCOMPARE(after[QStringLiteral("quotaChanges")], before[QStringLiteral("quotaChanges")]);
        QVERIFY(!_window.shown(QStringLiteral("nextButton")));
        QVERIFY(_window.click(QStringLiteral("endButton")));
        QVERIFY(_window.waitGone(QStringLiteral("sdCardFormatterDialog")));
        QVERIFY(_window.closeCamera());
    }

    // Pro mode's "ログを取得": log-in, the archive packed and saved where the save dialog says.
    void retrievesTheLogsInProMode() {
        const QString path = _folder.filePath(QStringLiteral("gate.tgz"));
        _files.requests.clear();
        _files.answers = {path};
        _window.key(Qt::Key_P, Qt::ControlModifier | Qt::ShiftModifier | Qt::AltModifier);
        QVERIFY(_window.waitForText(QStringLiteral("プロモードに入りました。")));
        QVERIFY(_window.openCamera(cameraAddress));
        QVERIFY(_window.click(QStringLiteral("logsEntry")));
        QVERIFY(_window.click(QStringLiteral("nextButton")));
        QVERIFY(logIn(QStringLiteral("nextButton")));
        QVERIFY(_window.waitForTextOf(QStringLiteral("message"),
                                      QStringLiteral("ログの取得が完了しました!"), 30000));
        QCOMPARE(_files.requests.size(), 1);
        QCOMPARE(_files.requests[0].proposedName, QStringLiteral("logs.tgz"));
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QJsonObject logs = _camera->state()[QStringLiteral("logs")].toObject();
        QCOMPARE(QString::fromLatin1(
                     QCryptographicHash::hash(file.readAll(), QCryptographicHash::Sha256).toHex()),
                 logs[QStringLiteral("archiveSha256")].toString());
        QVERIFY(_window.click(QStringLiteral("endButton")));
        QVERIFY(_window.waitGone(QStringLiteral("logsReceiverDialog")));
        QVERIFY(_window.closeCamera());
    }

    // The More tab's tools in pro mode: a plain registration file encrypted, the container
    // decrypted again, each through the open and the save dialog.
    void encryptsAndDecryptsARegistrationFile() {
        const QString plain =
            QStringLiteral(NIMBORA_SOURCE_DIR "/tests/fixtures/registration_files/plain.json");
        const QString container = _folder.filePath(QStringLiteral("site.ini"));
        const QString decrypted = _folder.filePath(QStringLiteral("site.json"));
        QVERIFY(_window.click(QStringLiteral("tabMore")));
        for (const auto &[entry, input, output] :
             {std::tuple{QStringLiteral("more_encrypt"), plain, container},
              std::tuple{QStringLiteral("more_decrypt"), container, decrypted}}) {
            _files.requests.clear();
            _files.answers = {input, output};
            QVERIFY(_window.click(entry));
            QVERIFY(_window.click(QStringLiteral("nextButton")));
            QVERIFY(_window.waitForTextOf(QStringLiteral("message"),
                                          QStringLiteral("処理が完了しました!")));
            QCOMPARE(_files.requests.size(), 2);
            QVERIFY(!_files.requests[0].save);
            QVERIFY(_files.requests[1].save);
            QVERIFY(_window.click(QStringLiteral("endButton")));
            QVERIFY(_window.waitGone(QStringLiteral("changeSettingFileDialog")));
        }
        QFile original(plain);
        QFile result(decrypted);
        QVERIFY(original.open(QIODevice::ReadOnly) && result.open(QIODevice::ReadOnly));
        QCOMPARE(QJsonDocument::fromJson(result.readAll()),
                 QJsonDocument::fromJson(original.readAll()));
        QVERIFY(_window.click(QStringLiteral("tabLocal")));
    }

    // On a window 420 pixels wide: an address the camera refuses (its network's own) is said to
    // have changed nothing, and the error step's "OK" is the way out.
    void wiredChangeTheCameraRefusesSaysSo() {
        _window.resize(420, 720);
        QVERIFY(_window.openCamera(cameraAddress));
        QVERIFY(_window.click(QStringLiteral("networkEntry")));
        QVERIFY(_window.click(QStringLiteral("appBarMainButton")));
        QVERIFY(logIn(QStringLiteral("appBarMainButton")));
        QVERIFY(_window.click(QStringLiteral("ethernetChoice")));
        QVERIFY(_window.click(QStringLiteral("appBarMainButton")));
        QVERIFY(_window.type(QStringLiteral("ipAddressField"), QStringLiteral("10.37.0.0")));
        QVERIFY(_window.click(QStringLiteral("appBarMainButton")));
        QVERIFY(_window.waitForTextOf(
            QStringLiteral("message"),
            QStringLiteral("ネットワークカメラが設定を受け付けませんでした。")));
        QCOMPARE(lapiState(cameraAddress)[QStringLiteral("wired")][QStringLiteral("Address")],
                 cameraAddress);
        QVERIFY(_window.waitForTextOf(QStringLiteral("appBarMainButton"), QStringLiteral("OK")));
        QVERIFY(_window.click(QStringLiteral("appBarMainButton")));
        QVERIFY(_window.waitGone(QStringLiteral("networkSettingDialog")));
        QVERIFY(_window.closeCamera());
        _window.resize(1024, 720);
    }

    // On a window 420 pixels wide: a fixed address on the wired page moves the camera, a new scan
    // finds it there, and its Wi-Fi page joins a scanned network; the link box follows.
    void changesTheWiredSettingsThenJoinsAWifiNetwork() {
        _window.resize(420, 720);
        QVERIFY(_window.openCamera(cameraAddress));
        QVERIFY(_window.click(QStringLiteral("networkEntry")));
        QVERIFY(_window.waitForText(QStringLiteral("ネットワークの設定を変更します")));
        QVERIFY(_window.click(QStringLiteral("appBarMainButton")));
        QVERIFY(logIn(QStringLiteral("appBarMainButton")));
        QVERIFY(_window.click(QStringLiteral("ethernetChoice")));
        QVERIFY(_window.click(QStringLiteral("appBarMainButton")));
        QVERIFY(_window.waitForTextOf(QStringLiteral("ipAddressField"), cameraAddress));
        QVERIFY(_window.type(QStringLiteral("ipAddressField"), movedAddress));
        QVERIFY(_window.click(QStringLiteral("appBarMainButton")));
        // Done only once the camera answers at its new address, and the dialog says where.
        QVERIFY(_window.waitForTextOf(QStringLiteral("message"),
                                      QStringLiteral("ネットワーク設定を完了しました。\n"
                                                     "カメラは %1 で応答しています。")
                                          .arg(movedAddress),
                                      30000));
        QVERIFY(WindowDriver::waitUntil([] {
            return lapiState(movedAddress)[QStringLiteral("wired")][QStringLiteral("Address")] ==
                   movedAddress;
        }));
        QVERIFY(_window.waitForTextOf(QStringLiteral("appBarMainButton"), QStringLiteral("完了")));
        QVERIFY(_window.click(QStringLiteral("appBarMainButton")));
        QVERIFY(_window.waitGone(QStringLiteral("networkSettingDialog")));
        QVERIFY(_window.closeCamera());

        // The scan after the dialog lists the camera at its new address.
        QVERIFY(_window.waitForText(movedAddress, 30000));
        QVERIFY(_window.openCamera(movedAddress));
        QVERIFY(_window.click(QStringLiteral("networkEntry")));
        QVERIFY(_window.click(QStringLiteral("appBarMainButton")));
        QVERIFY(logIn(QStringLiteral("appBarMainButton")));
        QVERIFY(_window.click(QStringLiteral("wifiChoice")));
        QVERIFY(_window.click(QStringLiteral("appBarMainButton")));
        QVERIFY(_window.waitForEnabled(QStringLiteral("scanList"), true, 30000));
        QVERIFY(_window.click(QStringLiteral("scanList")));
        QVERIFY(_window.click(QStringLiteral("Nimbora-Office")));
        QVERIFY(
            _window.waitForTextOf(QStringLiteral("ssidField"), QStringLiteral("Nimbora-Office")));
        QVERIFY(_window.type(QStringLiteral("wifiKeyField"), QStringLiteral("office-wifi-key")));
        QVERIFY(_window.click(QStringLiteral("appBarMainButton")));
        QVERIFY(_window.waitForTextOf(QStringLiteral("linkStatus"), QStringLiteral("接続"), 30000));
        QCOMPARE(_window.text(QStringLiteral("linkSsid")), QStringLiteral("Nimbora-Office"));
        QCOMPARE(_window.text(QStringLiteral("signalPercent")), QStringLiteral("72"));
        QCOMPARE(
            lapiState(movedAddress)[QStringLiteral("wifi")][QStringLiteral("lastJoin")].toString(),
            QStringLiteral("connected"));
        // The network's DHCP server gave the camera an address on a subnet this PC is not on.
        QVERIFY(_window.waitForTextOf(
            QStringLiteral("message"),
            QStringLiteral("カメラは設定を受け付けましたが、このPCからWiFiでは届きません: "
                           "192.168.60.60 はこのPCとは別のサブネットです。"),
            30000));
        QVERIFY(_window.click(QStringLiteral("appBarMainButton")));
        QVERIFY(_window.waitGone(QStringLiteral("networkSettingDialog")));
        QVERIFY(_window.closeCamera());
        _window.resize(1024, 720);
    }

    // The admin password changed on the camera while it packs the archive (pro mode, the camera at
    // its new address): "パスワードが正しくありません" at once, no further poll, nothing saved.
    void passwordChangedWhilePackingSaysSo() {
        const QString path = _folder.filePath(QStringLiteral("refused.tgz"));
        _files.requests.clear();
        _files.answers = {path};
        // The camera counts the polls of each archive it is asked for.
        QJsonObject logs = lapiSettings()[QStringLiteral("logs")].toObject();
        logs.insert(QStringLiteral("passwordChangedAtPoll"), 1);
        configure(movedAddress, {{QStringLiteral("logs"), logs}});
        QVERIFY(_window.openCamera(movedAddress));
        QVERIFY(_window.click(QStringLiteral("logsEntry")));
        QVERIFY(_window.click(QStringLiteral("nextButton")));
        QVERIFY(logIn(QStringLiteral("nextButton")));
        QVERIFY(_window.waitForTextOf(QStringLiteral("message"),
                                      QStringLiteral("パスワードが正しくありません"), 30000));
        QCOMPARE(lapiState(movedAddress)[QStringLiteral("logs")][QStringLiteral("polls")].toInt(),
                 1);
        QVERIFY(!QFile::exists(path));
        QVERIFY(_window.click(QStringLiteral("endButton")));
        QVERIFY(_window.waitGone(QStringLiteral("logsReceiverDialog")));
        QVERIFY(_window.closeCamera());
    }
};

NIMBORA_WINDOW_TEST_MAIN(TestWindowUpkeepNetns)
#include "test_window_upkeep_netns.moc"
