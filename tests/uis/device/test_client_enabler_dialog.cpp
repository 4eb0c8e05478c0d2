/*
 * Tests the dialog that switches a camera's client on or off: one command per dialog, a step that
 * moves from sending to finished or error, and a message for each. A test sets the device and the
 * direction, calls start() and waits for the step to leave sending. Success is judged by asking
 * the simulated camera for its status afterwards, not by the dialog's own word. Other cases cover
 * an address where nothing answers, exceptions thrown by the command, a preview, and a dialog
 * destroyed while it sends. The last test drives the view, where opening the dialog starts the
 * command.
 */
#include "camera/tavix_api_caller.h"
#include "core/settings.h"
#include "discovery_camera_simulator.h"
#include "l10n/app_localizations.h"
#include "odd_exceptions.h"
#include "registration_file/aes_encryption.h"
#include "test_support.h"
#include "ui_test_support.h"
#include "uis/device/client_enabler_dialog.h"

#include <QGuiApplication>
#include <QJsonObject>
#include <QProcess>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QTest>

#include <functional>
#include <memory>
#include <stdexcept>

#include <QCoroTimer>

using TestSupport::await;

namespace {

// The simulator expects the status inside the "agent" object of a camera's settings. In the tests
// below 1 goes with a disabled client and 3 with an enabled one.
QJsonObject agentSettings(int clientStatus) {
    return QJsonObject{
        {QStringLiteral("agent"), QJsonObject{{QStringLiteral("clientStatus"), clientStatus}}}};
}

// Asks through a caller of its own, so the answer is what the camera holds and does not depend on
// the dialog state under test.
qint64 clientStatusOf(const QString &address) {
    TavixAPICaller agent(address);
    return await(agent.getServerInfo()).clientStatus;
}

// A switch whose command throws what no peer answer leads to: a programming error or an exception
// kind of another library.
class ThrowingEnabler : public ClientEnablerDialogState {
public:
    // Has to be set before start(): calling an empty std::function would throw
    // std::bad_function_call and test another exception than the row names.
    std::function<void()> thrower;

protected:
    QCoro::Task<> sendCommand() override {
        // Even a wait of 0 ms suspends the coroutine, so the exception is thrown from the event
        // loop after start() has returned. That is where a forgotten catch would leave the dialog
        // in its sending step.
        co_await QCoro::sleepFor(std::chrono::milliseconds(0));
        thrower();
    }
};

} // namespace

class TestClientEnablerDialog : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { AESEncryption::load(Settings::instance().keyTable); }
    void cleanup() { AppLocalizations::setCurrent(QStringLiteral("en")); }

    // The command reaches the camera and the finished step tells which way it went.
    void switches_data() {
        // Each row starts from the opposite status (1 before enabling, 3 before disabling), so the
        // final status can only come from the command.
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
        // The sending step and its text are there before start(), so the dialog has something to
        // show from its first frame.
        QCOMPARE(state.step(), ClientEnablerDialogState::Step::sending);
        QTEST(state.message(), "sending");
        // Attached after the setters, so the single change expected below is the one from sending
        // to finished. A second command from the repeated start() would be likely to add another.
        QSignalSpy stepChanged(&state, &ClientEnablerDialogState::stepChanged);
        state.start();
        state.start(); // a second showing sends nothing more
        QVERIFY(QTest::qWaitFor(
            [&] { return state.step() != ClientEnablerDialogState::Step::sending; }, 5000));
        QCOMPARE(state.step(), ClientEnablerDialogState::Step::finished);
        QCOMPARE(state.stepName(), QStringLiteral("finished"));
        QTEST(state.message(), "finished");
        QCOMPARE(stepChanged.count(), 1);
        // Read last, after the step has changed: by the time the dialog says finished the camera
        // must already have the new status.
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
        // No simulator is started for this address in this test, so the command gets no useful
        // answer and must end in the error step.
        state.setDevice(Device{QStringLiteral("127.0.58.250"), {}, {}, {}});
        state.setEnabled(true);
        state.start();
        QVERIFY(QTest::qWaitFor(
            [&] { return state.step() != ClientEnablerDialogState::Step::sending; }, 5000));
        QCOMPARE(state.step(), ClientEnablerDialogState::Step::error);
        QTEST(state.message(), "message");
    }

    // Whatever the command throws, the dialog ends in its error step with a button that closes.
    void throwsSomethingElse_data() { OddExceptions::addRows(); }

    void throwsSomethingElse() {
        QFETCH(int, kind);
        ThrowingEnabler state;
        state.thrower = [kind] { OddExceptions::throwKind(kind); };
        state.setDevice(Device{QStringLiteral("127.0.58.250"), {}, {}, {}});
        state.setEnabled(true);
        state.start();
        // Waits for the end of the busy state rather than for a certain step, so if the dialog
        // ended in a wrong step the comparison below would name it.
        QVERIFY(QTest::qWaitFor([&] { return !state.busy(); }, 5000));
        QCOMPARE(state.step(), ClientEnablerDialogState::Step::error);
        // ended() and failed() are checked besides the step because a view can depend on them: an
        // exception must not leave a dialog without its closing button.
        QVERIFY(state.ended());
        QVERIFY(state.failed());
        QCOMPARE(state.endButtonText(), QStringLiteral("OK"));
    }

    // A previewed step never sends the command.
    void previewSendsNothing() {
        const QString address = QStringLiteral("127.0.58.4");
        DiscoveryCameraSimulator simulator(
            {{address, QStringLiteral("Door"), QStringLiteral("NC-1"), QStringLiteral("SER1"),
              agentSettings(1)}});
        QVERIFY(simulator.started());
        ClientEnablerDialogState state;
        state.setDevice(Device{address, {}, {}, {}});
        state.setEnabled(true);
        state.previewStep(QStringLiteral("finished"));
        // start() after a preview must do nothing, since a shown dialog calls it in any case. The
        // camera began with 1 and would read 3 had the command gone out.
        state.start();
        QCOMPARE(state.step(), ClientEnablerDialogState::Step::finished);
        QCOMPARE(state.message(), QStringLiteral("Nimbora enabled!"));
        QCOMPARE(clientStatusOf(address), qint64(1));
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
        // The state goes before the event loop has run again, so the request is still under way.
        // The running command must therefore carry its address and direction itself instead of
        // reading them from the dialog.
        state.reset();
        // Nothing is left to signal the end, so the camera is polled until its status has gone
        // from 3 to 1.
        QVERIFY(QTest::qWaitFor([&] { return clientStatusOf(address) == 1; }, 5000));
    }

    // The view: spinner while sending, the message and the button afterwards; a click outside
    // closes it.
    void view() {
        const UiTestSupport::ShownWindow shown = UiTestSupport::showInWindow(
            QStringLiteral("ClientEnablerDialog { id: subject; clientEnabled: true }"), 360, 640);
        QVERIFY2(shown, qPrintable(shown.errors));
        QQuickWindow *window = shown.window;
        QObject *dialog = shown.subject;
        // Set before opening, because opening starts the command and it needs the address by then.
        dialog->setProperty(
            "device", QVariant::fromValue(Device{QStringLiteral("127.0.58.250"), {}, {}, {}}));
        QVERIFY(UiTestSupport::openPopup(dialog));
        auto *button = UiTestSupport::find<QQuickItem>(dialog, QStringLiteral("finishButton"));
        QVERIFY(button);
        // The button is hidden while sending, so its appearance marks the end of the command.
        // Nothing answers at this address, hence the error text and "OK".
        QVERIFY(QTest::qWaitFor([&] { return button->isVisible(); }, 5000));
        QCOMPARE(button->property("text").toString(), QStringLiteral("OK"));
        auto *message = UiTestSupport::find<QQuickItem>(dialog, QStringLiteral("message"));
        QCOMPARE(message->property("text").toString(),
                 QStringLiteral("Could not communicate properly with the network camera."));
        // The box is centred and smaller than the small window.
        QVERIFY(dialog->property("width").toReal() < window->width());

        // The corner lies outside the centred box; by now the command is over and the dialog may
        // be closed this way.
        QTest::mouseClick(window, Qt::LeftButton, {}, QPoint(5, 5));
        QVERIFY(QTest::qWaitFor([&] { return !dialog->property("visible").toBool(); }, 3000));
    }
};

NIMBORA_LOOPBACK_UI_TEST_MAIN(TestClientEnablerDialog)

#include "test_client_enabler_dialog.moc"
