#include "registration_file/aes_encryption.h"
#include "l10n/app_localizations.h"
#include "uis/device/client_enabler_dialog.h"
#include "discovery_camera_simulator.h"
#include "core/settings.h"
#include "camera/tavix_api_caller.h"
#include "test_support.h"
#include "ui_test_support.h"

#include <QGuiApplication>
#include <QJsonObject>
#include <QProcess>
#include <QQmlApplicationEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QTest>

#include <memory>

using TestSupport::await;

namespace {

QJsonObject agentSettings(int clientStatus) {
    return QJsonObject{
        {QStringLiteral("agent"), QJsonObject{{QStringLiteral("clientStatus"), clientStatus}}}};
}

qint64 clientStatusOf(const QString &address) {
    TavixAPICaller agent(address);
    return await(agent.getServerInfo()).clientStatus;
}

} // namespace

class TestClientEnablerDialog : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { AESEncryption::load(Settings::instance().keyTable); }
    void cleanup() { AppLocalizations::setCurrent(QStringLiteral("en")); }

    // The command reaches the camera and the finished step tells which way it went.
    void switches_data() {
        QTest::addColumn<bool>("enabled");
        QTest::addColumn<int>("before");
        QTest::addColumn<qint64>("after");
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("sending");
        QTest::addColumn<QString>("finished");
        QTest::newRow("enable") << true << 1 << qint64(3) << "en"
                                << "Sending information to device..."
                                << "Nimbora enabled!";
        QTest::newRow("disable") << false << 3 << qint64(1) << "en"
                                 << "Sending information to device..."
                                 << "Nimbora disabled!";
        QTest::newRow("enable, ja") << true << 1 << qint64(3) << "ja"
                                    << "デバイスに情報を送信中です..."
                                    << "Nimboraを有効化しました!";
        QTest::newRow("disable, ja") << false << 3 << qint64(1) << "ja"
                                     << "デバイスに情報を送信中です..."
                                     << "Nimboraを無効化しました!";
    }

    void switches() {
        QFETCH(bool, enabled);
        QFETCH(int, before);
        QFETCH(QString, language);
        AppLocalizations::setCurrent(language);
        const QString address = QStringLiteral("127.0.58.2");
        DiscoveryCameraSimulator simulator(
            {{address, QStringLiteral("Door"), QStringLiteral("NC-1"), QStringLiteral("SER1"),
              agentSettings(before)}});
        QVERIFY(simulator.started());

        ClientEnablerDialogState state;
        state.setDevice(Device{address, {}, {}, {}});
        state.setEnabled(enabled);
        QCOMPARE(state.step(), ClientEnablerDialogState::Step::sending);
        QTEST(state.message(), "sending");
        QSignalSpy stepChanged(&state, &ClientEnablerDialogState::stepChanged);
        state.start();
        state.start(); // a second showing sends nothing more
        QVERIFY(QTest::qWaitFor(
            [&] { return state.step() != ClientEnablerDialogState::Step::sending; }, 5000));
        QCOMPARE(state.step(), ClientEnablerDialogState::Step::finished);
        QCOMPARE(state.stepName(), QStringLiteral("finished"));
        QTEST(state.message(), "finished");
        QCOMPARE(stepChanged.count(), 1);
        QTEST(clientStatusOf(address), "after");
    }

    // A camera that cannot be reached no longer passes for a switched one.
    void unreachable_data() {
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("message");
        QTest::newRow("en") << "en"
                            << "Could not communicate properly with the network camera.";
        QTest::newRow("ja") << "ja"
                            << "ネットワークカメラと正しく通信できませんでした。";
    }

    void unreachable() {
        QFETCH(QString, language);
        AppLocalizations::setCurrent(language);
        ClientEnablerDialogState state;
        state.setDevice(Device{QStringLiteral("127.0.58.250"), {}, {}, {}});
        state.setEnabled(true);
        state.start();
        QVERIFY(QTest::qWaitFor(
            [&] { return state.step() != ClientEnablerDialogState::Step::sending; }, 5000));
        QCOMPARE(state.step(), ClientEnablerDialogState::Step::error);
        QTEST(state.message(), "message");
    }

    // Closing the dialog while it sends does not stop the request.
    void closedWhileSending() {
        const QString address = QStringLiteral("127.0.58.3");
        DiscoveryCameraSimulator simulator(
            {{address, QStringLiteral("Door"), QStringLiteral("NC-1"), QStringLiteral("SER1"),
              agentSettings(3)}});
        QVERIFY(simulator.started());
        auto state = std::make_unique<ClientEnablerDialogState>();
        state->setDevice(Device{address, {}, {}, {}});
        state->setEnabled(false);
        state->start();
        state.reset();
        QVERIFY(QTest::qWaitFor([&] { return clientStatusOf(address) == 1; }, 5000));
    }

    // The view: spinner while sending, the message and the button afterwards; a click outside
    // closes it.
    void view() {
        QQmlApplicationEngine engine;
        engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
        engine.loadData(R"(
            import QtQuick
            import QtQuick.Controls
            import Nimbora
            ApplicationWindow {
                width: 360; height: 640; visible: true
                property alias dialog: dialog
                ClientEnablerDialog { id: dialog; clientEnabled: true }
            })");
        QCOMPARE(engine.rootObjects().size(), 1);
        auto *window = qobject_cast<QQuickWindow *>(engine.rootObjects().first());
        QObject *dialog = window->property("dialog").value<QObject *>();
        dialog->setProperty(
            "device", QVariant::fromValue(Device{QStringLiteral("127.0.58.250"), {}, {}, {}}));
        QMetaObject::invokeMethod(dialog, "open");
        QVERIFY(QTest::qWaitFor([&] { return dialog->property("opened").toBool(); }, 3000));
        auto *button = UiTestSupport::find<QQuickItem>(dialog, QStringLiteral("finishButton"));
        QVERIFY(button);
        QVERIFY(QTest::qWaitFor([&] { return button->isVisible(); }, 5000));
        QCOMPARE(button->property("text").toString(), QStringLiteral("OK"));
        auto *message = UiTestSupport::find<QQuickItem>(dialog, QStringLiteral("message"));
        QCOMPARE(message->property("text").toString(),
                 QStringLiteral("Could not communicate properly with the network camera."));
        // The box is centred and smaller than the small window.
        QVERIFY(dialog->property("width").toReal() < window->width());

        QTest::mouseClick(window, Qt::LeftButton, {}, QPoint(5, 5));
        QVERIFY(QTest::qWaitFor([&] { return !dialog->property("visible").toBool(); }, 3000));
    }
};

NIMBORA_LOOPBACK_UI_TEST_MAIN(TestClientEnablerDialog)

#include "test_client_enabler_dialog.moc"
