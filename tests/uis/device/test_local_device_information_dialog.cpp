/*
 * Drives the state object behind the local device information dialog, and the QML dialog itself,
 * through countdown, status flags, offered operations, back-up and copying. Most tests build a
 * Fixture, which gives the state a hand-moved clock, names a camera and opens it; the test then
 * passes in a ServerInfo or lets a simulator on a loopback address answer. Expected texts are read
 * back from the state or from a spy on the snack bars. Login, language, pro mode and the installed
 * file picker are shared by the whole process, so what one test sets can reach the next unless it
 * is put back.
 */
#include "camera/tavix_api_caller.h"
#include "core/settings.h"
#include "discovery_camera_simulator.h"
#include "l10n/app_localizations.h"
#include "odd_exceptions.h"
#include "registration_file/aes_encryption.h"
#include "snack_bar_spy.h"
#include "test_support.h"
#include "ui_test_support.h"
#include "uis/app/app_states.h"
#include "uis/components/file_picker.h"
#include "uis/components/snack_bars.h"
#include "uis/device/local_device_information_dialog.h"

#include <QClipboard>
#include <QFile>
#include <QGuiApplication>
#include <QJsonObject>
#include <QProcess>
#include <QQmlComponent>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <memory>
#include <stdexcept>

#include <QCoroTimer>

using TestSupport::await;
using namespace std::chrono_literals;

namespace {

const QString nobodyThere = QStringLiteral("127.0.57.250");

// A dialog state whose clock is the test's, opened for a camera whose agent is not there (the
// test hands it the agent's answers itself).
struct Fixture {
    // Declared before the state because members are destroyed in reverse order: the clock callable
    // given to the state reads this field, which must outlive it.
    QDateTime now = QDateTime(QDate(2026, 12, 15), QTime(9, 0));
    LocalDeviceInformationDialogState state;

    explicit Fixture(const QString &address = nobodyThere) {
        // The callable holds this Fixture's address, so a Fixture must stay where it was built and
        // not be copied or moved. The clock and the device are set before open(), which works with
        // both.
        state.setNow([this] { return now; });
        state.setDevice(Device{address, QStringLiteral("Door"), QStringLiteral("NC-1"),
                               QStringLiteral("SER1")});
        state.open();
    }
    // Moves the clock first and ticks second, so the tick sees the new time. With 0ms it is a bare
    // tick: whatever changes then was caused by something other than time passing.
    void advance(std::chrono::milliseconds by) {
        now = now.addMSecs(by.count());
        state.tick();
    }
};

// Stands in for an agent's answer. Fields not set here keep the defaults of ServerInfo, and the
// admin rights count as not held unless a test asks for them.
ServerInfo info(qint64 apiVersion, qint64 enabled, qint64 clientStatus, bool admin = false) {
    ServerInfo result;
    result.apiVersion = apiVersion;
    result.enabled = enabled;
    result.clientStatus = clientStatus;
    result.adminRightsHeld = admin;
    return result;
}

// The simulator's counterpart of info(): settings nested under the key "agent", for tests in which
// the answer travels over the network instead of being handed to the state.
QJsonObject agentSettings(int clientStatus, int enabled = 300) {
    return QJsonObject{
        {QStringLiteral("agent"), QJsonObject{{QStringLiteral("clientStatus"), clientStatus},
                                              {QStringLiteral("enabled"), enabled},
                                              {QStringLiteral("apiVersion"), 1}}}};
}

// A back-up whose steps throw what no peer answer leads to: a programming error or an exception
// kind of another library.
class ThrowingBackUp : public LocalDeviceInformationDialogState {
public:
    // Set this before calling backUp(). An empty std::function throws std::bad_function_call when
    // called, and the test would then exercise that exception instead of the chosen one.
    std::function<void()> thrower;

protected:
    QCoro::Task<> backUpSteps() override {
        co_await QCoro::sleepFor(0ms); // thrown after a suspension, as a peer's answer would be
        thrower();
    }
};

} // namespace

// Qt Test runs the private slots. A slot whose name ends in _data fills a table, and the slot of
// the same name without the ending runs once for every row of it.
class TestLocalDeviceInformationDialog : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { AESEncryption::load(Settings::instance().keyTable); }

    // Qt Test calls this after each test function and after each data row, also when a check
    // failed, so the next run starts signed out, in English and without a scripted picker.
    void cleanup() {
        CommonState &common = AppStates::commonStateProvider();
        common.setLoggedIn(false);
        AppLocalizations::setCurrent(QStringLiteral("en"));
        // Tests install a picker that lives on their own stack and is already destroyed here.
        // Without this line a later back-up would reach a dead object.
        FilePicker::install(nullptr);
    }

    // Until the agent has answered: unknown listening, no status line.
    void beforeTheAgentAnswers() {
        Fixture f;
        QCOMPARE(f.state.listeningText(), QStringLiteral("Listening status unknown"));
        QCOMPARE(f.state.statusLine(), QString());
        QVERIFY(!f.state.listeningKnown());
        // Time alone must not start a countdown: five seconds pass, yet with no answer there is no
        // figure to count from. The ticker keeps running all the same.
        f.advance(5s);
        QCOMPARE(f.state.listeningText(), QStringLiteral("Listening status unknown"));
        QVERIFY(f.state.tickerActive());
    }

    // The countdown: minutes and seconds without leading zeros, then "Time expired." once the
    // remaining time is negative, and the ticker stops.
    void countdown_data() {
        QTest::addColumn<qint64>("enabled");
        // Offsets from the start, paired by index with the texts, so both lists need the same
        // length. The last pair has to be an expired one, because countdown() checks for expiry
        // after its loop.
        QTest::addColumn<QList<qint64>>("afterMs");
        QTest::addColumn<QStringList>("texts");
        // Seconds are cut, not rounded, while expiry looks at the exact milliseconds. After 74500
        // ms, 500 ms remain and show as 0:0; after 75000 ms exactly 0 remain, still 0:0; after
        // 75001 ms the remainder is -1 ms and the time has expired.
        QTest::newRow("75 seconds")
            << qint64(75) << QList<qint64>{0, 1000, 2000, 60000, 74500, 75000, 75001}
            << QStringList{"1:15 left until Listening",
                           "1:14 left until Listening",
                           "1:13 left until Listening",
                           "0:15 left until Listening",
                           "0:0 left until Listening",
                           "0:0 left until Listening",
                           "Time expired."};
        // After 240000 ms, 60 s remain, shown as 1:0; after 299999 ms a single millisecond
        // remains, shown as 0:0.
        QTest::newRow("300 seconds")
            << qint64(300) << QList<qint64>{0, 1000, 240000, 299999, 301000}
            << QStringList{"5:0 left until Listening", "4:59 left until Listening",
                           "1:0 left until Listening", "0:0 left until Listening", "Time expired."};
        // Zero is not yet expired: the text changes only when a later tick finds the remainder
        // below zero.
        QTest::newRow("0 seconds") << qint64(0) << QList<qint64>{0, 1000}
                                   << QStringList{"0:0 left until Listening", "Time expired."};
        // A negative figure still counts as an answer, so the first tick says expired and not
        // unknown.
        QTest::newRow("negative") << qint64(-3) << QList<qint64>{0} << QStringList{"Time expired."};
    }

    void countdown() {
        QFETCH(qint64, enabled);
        QFETCH(QList<qint64>, afterMs);
        QFETCH(QStringList, texts);
        Fixture f;
        const QDateTime start = f.now;
        f.state.takeServerInfo(info(1, enabled, 0));
        for (int i = 0; i < afterMs.size(); ++i) {
            // Set from the start and not added up: the entry 60000 after 2000 means one minute in
            // all, not 62 seconds.
            f.now = start.addMSecs(afterMs[i]);
            f.state.tick();
            QCOMPARE(f.state.listeningText(), texts[i]);
        }
        QVERIFY(f.state.expired());
        QVERIFY(!f.state.tickerActive());
    }

    void countdownInJapanese() {
        AppLocalizations::setCurrent(QStringLiteral("ja"));
        Fixture f;
        QCOMPARE(f.state.listeningText(), QStringLiteral("待ち受け状態不明"));
        // 75 s give 1 minute 15 seconds, and client status 3 together with the admin rights gives
        // both halves of the status line.
        f.state.takeServerInfo(info(1, 75, 3, true));
        QCOMPARE(f.state.listeningText(), QStringLiteral("あと1分15秒待ち受け中"));
        QCOMPARE(f.state.statusLine(), QStringLiteral("admin権限あり, Nimbora有効"));
        // One second beyond the 75, so the remainder is -1 s.
        f.advance(76s);
        QCOMPARE(f.state.listeningText(), QStringLiteral("待ち受け終了"));
    }

    // A confirmed registration ends the listening at the next tick.
    void updateRemainTime() {
        Fixture f;
        f.state.takeServerInfo(info(1, 300, 0));
        f.advance(1s);
        QCOMPARE(f.state.listeningText(), QStringLiteral("4:59 left until Listening"));
        f.state._updateRemainTime();
        // The clock stands still here and 299 s would remain by it, so only the confirmed
        // registration can have ended the countdown.
        f.advance(0ms);
        QCOMPARE(f.state.listeningText(), QStringLiteral("Time expired."));
        QVERIFY(!f.state.tickerActive());
    }

    // A later reading (after a workflow closed): a running countdown takes the agent's new
    // figure; one that a confirmed registration ended stays ended, even before the next tick.
    void laterReading_data() {
        QTest::addColumn<bool>("registrationConfirmed");
        QTest::addColumn<QString>("text");
        QTest::newRow("running") << false << "1:40 left until Listening";
        QTest::newRow("ended by a registration") << true << "Time expired.";
    }
    void laterReading() {
        QFETCH(bool, registrationConfirmed);
        Fixture f;
        f.state.takeServerInfo(info(1, 300, 0));
        f.advance(10s);
        // No tick follows before the next reading, so the end must be remembered by the call
        // itself and not only by the tick that shows it.
        if (registrationConfirmed)
            f.state._updateRemainTime();
        // After 10 s the running countdown has 290 s left. The new figure replaces that and counts
        // from the present moment: 100 s, shown as 1:40.
        f.state.takeServerInfo(info(1, 100, 3, true));
        f.advance(0ms);
        QTEST(f.state.listeningText(), "text");
        // The flags come from the new reading in both rows; only the countdown refuses it once a
        // registration has ended it.
        QCOMPARE(f.state.statusLine(), QStringLiteral("Admin rights held, Nimbora enabled"));
        QCOMPARE(f.state.tickerActive(), !registrationConfirmed);
    }

    // clientStatus onto the flags: 2 and unknown values leave the previous reading.
    void clientStatus_data() {
        // Handed to one dialog in this order, so the earlier readings prepare the flags that the
        // last one changes or leaves alone.
        QTest::addColumn<QList<qint64>>("readings");
        QTest::addColumn<bool>("registered");
        QTest::addColumn<bool>("clientEnabled");
        QTest::addColumn<QString>("statusLine");
        QTest::newRow("0") << QList<qint64>{0} << false << false
                           << "Admin rights not held, Not registered for Nimbora";
        QTest::newRow("1") << QList<qint64>{1} << true << false
                           << "Admin rights not held, Nimbora disabled";
        QTest::newRow("3") << QList<qint64>{3} << true << true
                           << "Admin rights not held, Nimbora enabled";
        // With no earlier reading to keep, the flags stay at their initial false, which reads as
        // not registered.
        QTest::newRow("2 on a fresh dialog") << QList<qint64>{2} << false << false
                                             << "Admin rights not held, Not registered for Nimbora";
        QTest::newRow("2 after 3")
            << QList<qint64>{3, 2} << true << true << "Admin rights not held, Nimbora enabled";
        // Reading 1 sets registered and not enabled; 7 is no known value, so both flags stand and
        // the line still says disabled.
        QTest::newRow("7 after 1")
            << QList<qint64>{1, 7} << true << false << "Admin rights not held, Nimbora disabled";
        QTest::newRow("0 after 3") << QList<qint64>{3, 0} << false << false
                                   << "Admin rights not held, Not registered for Nimbora";
    }

    void clientStatus() {
        QFETCH(QList<qint64>, readings);
        Fixture f;
        for (const qint64 status : readings)
            f.state.takeServerInfo(info(1, 60, status));
        QTEST(f.state.registered(), "registered");
        QTEST(f.state.clientEnabled(), "clientEnabled");
        QTEST(f.state.statusLine(), "statusLine");
    }

    // Which operations are offered.
    void enabledRules_data() {
        // The rows fit three rules: registering needs a login and an unregistered camera,
        // restoring needs only an unregistered camera, and switching and backing up need a
        // registered camera with API version 1 or more. The switch text names the action, so an
        // enabled client shows "Disable Nimbora".
        QTest::addColumn<bool>("loggedIn");
        QTest::addColumn<qint64>("clientStatus");
        QTest::addColumn<qint64>("apiVersion");
        QTest::addColumn<bool>("answered");
        QTest::addColumn<bool>("register");
        QTest::addColumn<bool>("restore");
        QTest::addColumn<bool>("switchAndBackUp");
        QTest::addColumn<QString>("switchText");
        QTest::newRow("signed in, unregistered")
            << true << qint64(0) << qint64(1) << true << true << true << false << "Enable Nimbora";
        QTest::newRow("not signed in, unregistered") << false << qint64(0) << qint64(1) << true
                                                     << false << true << false << "Enable Nimbora";
        QTest::newRow("registered, disabled")
            << true << qint64(1) << qint64(1) << true << false << false << true << "Enable Nimbora";
        QTest::newRow("registered, enabled") << true << qint64(3) << qint64(2) << true << false
                                             << false << true << "Disable Nimbora";
        QTest::newRow("registered, API version 0") << true << qint64(3) << qint64(0) << true
                                                   << false << false << false << "Disable Nimbora";
        // Without an answer the two numbers in the row are not used. The dialog then treats the
        // camera as unregistered, so restoring is offered and backing up is not.
        QTest::newRow("no answer yet, signed in")
            << true << qint64(0) << qint64(0) << false << true << true << false << "Enable Nimbora";
        QTest::newRow("no answer yet, signed out") << false << qint64(0) << qint64(0) << false
                                                   << false << true << false << "Enable Nimbora";
    }

    void enabledRules() {
        QFETCH(bool, loggedIn);
        QFETCH(qint64, clientStatus);
        QFETCH(qint64, apiVersion);
        QFETCH(bool, answered);
        AppStates::commonStateProvider().setLoggedIn(loggedIn);
        Fixture f;
        if (answered)
            f.state.takeServerInfo(info(apiVersion, 60, clientStatus));
        QTEST(f.state.registerEnabled(), "register");
        QTEST(f.state.restoreEnabled(), "restore");
        QTEST(f.state.clientSwitchEnabled(), "switchAndBackUp");
        // Checked against the same column as the switch, since both operations follow one rule; a
        // change to only one of them fails here.
        QTEST(f.state.backUpEnabled(), "switchAndBackUp");
        QTEST(f.state.clientSwitchText(), "switchText");
    }

    // The admin password is asked for by the registration when the agent (version 1 or more)
    // does not hold the admin rights.
    void adminPasswordNeeded_data() {
        QTest::addColumn<qint64>("apiVersion");
        QTest::addColumn<bool>("admin");
        QTest::addColumn<bool>("needed");
        QTest::newRow("v0") << qint64(0) << false << false;
        QTest::newRow("v1 without rights") << qint64(1) << false << true;
        QTest::newRow("v1 with rights") << qint64(1) << true << false;
        // Version 3 shows that the rule is a lower bound and not a match on version 1.
        QTest::newRow("v3 without rights") << qint64(3) << false << true;
    }

    void adminPasswordNeeded() {
        QFETCH(qint64, apiVersion);
        QFETCH(bool, admin);
        Fixture f;
        f.state.takeServerInfo(info(apiVersion, 60, 0, admin));
        QTEST(f.state.adminPasswordNeeded(), "needed");
    }

    // The dialog follows the application state while open: signing in and pro mode show at once.
    void followsCommonState() {
        Fixture f;
        QSignalSpy changed(&f.state, &LocalDeviceInformationDialogState::changed);
        // Nobody is signed in at this point, so the later change can only come from setLoggedIn().
        QVERIFY(!f.state.registerEnabled());
        AppStates::commonStateProvider().setLoggedIn(true);
        // At least one signal is asked for, not an exact number, so extra notifications do no
        // harm.
        QVERIFY(changed.count() > 0);
        QVERIFY(f.state.registerEnabled());
        AppStates::commonStateProvider().setProMode(true);
        QVERIFY(f.state.logsShown());
    }

    // The server information comes from the camera's agent once, on opening.
    void readsTheAgent() {
        // The simulator has to be up before the Fixture is built, because opening the dialog
        // already sends the question.
        DiscoveryCameraSimulator simulator(
            {{QStringLiteral("127.0.57.2"), QStringLiteral("Door"), QStringLiteral("NC-1"),
              QStringLiteral("SER1"), agentSettings(1, 600)}});
        QVERIFY(simulator.started());
        Fixture f(QStringLiteral("127.0.57.2"));
        QVERIFY(QTest::qWaitFor([&] { return f.state.listeningKnown(); }, 5000));
        QCOMPARE(f.state.statusLine(), QStringLiteral("Admin rights not held, Nimbora disabled"));
        QCOMPARE(f.state.apiVersion(), qint64(1));
        QVERIFY(f.state.clientSwitchEnabled());
        // Only the ending is compared, so the test does not depend on the exact figure the agent
        // reports.
        QVERIFY(f.state.listeningText().endsWith(QStringLiteral(" left until Listening")));
    }

    // An unreachable or misbehaving agent leaves the dialog as it was.
    void agentFailures_data() {
        QTest::addColumn<QString>("misbehaviour");
        QTest::newRow("refuse") << "refuse";
        QTest::newRow("noBlankLine") << "noBlankLine";
        QTest::newRow("nonUtf8") << "nonUtf8";
    }

    void agentFailures() {
        QFETCH(QString, misbehaviour);
        // Client status 3 is chosen so that a reading wrongly accepted would show: it would switch
        // restoring off and backing up on, the reverse of what is checked below.
        QJsonObject settings = agentSettings(3);
        QJsonObject agent = settings.value(QStringLiteral("agent")).toObject();
        agent.insert(QStringLiteral("misbehaviour"), misbehaviour);
        // toObject() returns a copy, so the changed agent object has to be put back or the
        // simulator would behave normally.
        settings.insert(QStringLiteral("agent"), agent);
        DiscoveryCameraSimulator simulator(
            {{QStringLiteral("127.0.57.3"), QStringLiteral("Door"), QStringLiteral("NC-1"),
              QStringLiteral("SER1"), settings}});
        QVERIFY(simulator.started());
        Fixture f(QStringLiteral("127.0.57.3"));
        // A failed reading leaves no visible trace to wait for. Awaiting one directly gives the
        // test a definite moment after which nothing may have changed.
        await(f.state.receiveServerInfo());
        QVERIFY(!f.state.listeningKnown());
        QCOMPARE(f.state.listeningText(), QStringLiteral("Listening status unknown"));
        QCOMPARE(f.state.statusLine(), QString());
        QVERIFY(f.state.restoreEnabled());
        QVERIFY(!f.state.backUpEnabled());
    }

    // An answer that arrives after the dialog has closed changes nothing.
    void answerAfterClosing() {
        DiscoveryCameraSimulator simulator(
            {{QStringLiteral("127.0.57.4"), QStringLiteral("Door"), QStringLiteral("NC-1"),
              QStringLiteral("SER1"), agentSettings(3)}});
        QVERIFY(simulator.started());
        Fixture f(QStringLiteral("127.0.57.4"));
        // No event loop runs between opening and closing, so the answer cannot have been handled
        // yet and must arrive after the close.
        f.state.close();
        QVERIFY(!f.state.tickerActive());
        // qWait keeps handling events, which lets the late answer come in; a plain sleep would
        // hold it back and prove nothing.
        QTest::qWait(300);
        QVERIFY(!f.state.listeningKnown());
        QVERIFY(!f.state.registered());
    }

    // Back-up: the agent's bytes unchanged in the chosen file, ".ini" added to a name without a
    // dot, the snack bar.
    void backUp_data() {
        QTest::addColumn<QString>("chosen");
        QTest::addColumn<QString>("written");
        QTest::newRow("no dot") << "backup"
                                << "backup.ini";
        QTest::newRow("ini") << "camera.ini"
                             << "camera.ini";
        QTest::newRow("other extension") << "camera.dat"
                                         << "camera.dat";
        // The name already contains a dot, even if nothing follows it, so no extension is added.
        QTest::newRow("trailing dot") << "camera."
                                      << "camera.";
        // Only the last part of the path is searched for a dot. The one in "folder.d" does not
        // count, and "backup" still gets its extension.
        QTest::newRow("dot only in the folder") << "folder.d/backup"
                                                << "folder.d/backup.ini";
        QTest::newRow("existing file replaced") << "existing.ini"
                                                << "existing.ini";
    }

    void backUp() {
        QFETCH(QString, chosen);
        QFETCH(QString, written);
        DiscoveryCameraSimulator simulator(
            {{QStringLiteral("127.0.57.5"), QStringLiteral("Door"), QStringLiteral("NC-1"),
              QStringLiteral("SER1"), agentSettings(3)}});
        QVERIFY(simulator.started());
        QTemporaryDir dir;
        QDir(dir.path()).mkpath(QStringLiteral("folder.d"));
        {
            // The inner block destroys this file object, which flushes and closes it, before the
            // back-up writes to the same path.
            QFile existing(dir.filePath(QStringLiteral("existing.ini")));
            QVERIFY(existing.open(QIODevice::WriteOnly));
            // If the back-up wrote over the old content without cutting the file, leftover filler
            // beyond a shorter new content would break the comparison.
            existing.write(QByteArray(5000, 'x'));
        }
        ScriptedFilePicker picker;
        picker.answers << dir.filePath(chosen);
        FilePicker::install(&picker);
        SnackBarSpy snackBars;

        Fixture f(QStringLiteral("127.0.57.5"));
        await(f.state.backUp());

        // The expected bytes are fetched separately from the same simulator, so the comparison
        // relies on it giving the same configuration to both requests.
        TavixAPICaller agent(QStringLiteral("127.0.57.5"));
        const QByteArray expected = await(agent.getConfig());
        // Without this check, two empty results would compare equal and the test would pass on
        // nothing.
        QVERIFY(!expected.isEmpty());
        QFile file(dir.filePath(written));
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), expected);
        QCOMPARE(picker.requests.size(), 1);
        QCOMPARE(picker.requests[0].title, QStringLiteral("Enter file name to save a file"));
        QCOMPARE(picker.requests[0].proposedName, QStringLiteral("tavix_cloud_rec.ini"));
        QCOMPARE(picker.requests[0].extensions, QStringList{QStringLiteral("ini")});
        QCOMPARE(snackBars.texts, QStringList{QStringLiteral("Registration file backed up!")});
        QVERIFY(!f.state.backingUp());
    }

    // Cancelling, an unwritable file and an unreachable agent.
    void backUpFailures() {
        DiscoveryCameraSimulator simulator(
            {{QStringLiteral("127.0.57.6"), QStringLiteral("Door"), QStringLiteral("NC-1"),
              QStringLiteral("SER1"), agentSettings(3)}});
        QVERIFY(simulator.started());
        QTemporaryDir dir;
        ScriptedFilePicker picker;
        // Answers are used up in order: the empty one stands for a cancelled dialog, the second
        // names a folder that does not exist, so the file cannot be created.
        picker.answers << QString() << dir.filePath(QStringLiteral("missing/folder/file.ini"));
        FilePicker::install(&picker);
        SnackBarSpy snackBars;
        Fixture f(QStringLiteral("127.0.57.6"));
        QSignalSpy writeFailed(&f.state, &LocalDeviceInformationDialogState::writeFailed);

        await(f.state.backUp()); // cancelled
        QCOMPARE(QDir(dir.path()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries).size(), 0);
        QCOMPARE(snackBars.texts, QStringList());
        QCOMPARE(writeFailed.count(), 0);

        await(f.state.backUp()); // cannot be written
        // A write failure is reported through this signal alone; the snack bar list checked next
        // stays empty.
        QCOMPARE(writeFailed.count(), 1);
        QCOMPARE(snackBars.texts, QStringList());

        Fixture unreachable(nobodyThere);
        await(unreachable.state.backUp());
        // The count is still that of the two earlier back-ups. The configuration is fetched before
        // the user is asked for a name, so a failed fetch never reaches the picker.
        QCOMPARE(picker.requests.size(), 2); // no save dialog without a file to save
        QCOMPARE(snackBars.texts, QStringList{QStringLiteral(
                                      "Could not communicate properly with the network camera.")});
        QVERIFY(!unreachable.state.backingUp());
    }

    // Whatever the back-up throws, the entry becomes usable again and the user is told.
    void backUpThrowsSomethingElse_data() { OddExceptions::addRows(); }

    void backUpThrowsSomethingElse() {
        QFETCH(int, kind);
        // Used without a Fixture and never opened: the overridden steps contact no camera, and the
        // test is about how backUp() handles what they throw.
        ThrowingBackUp state;
        state.thrower = [kind] { OddExceptions::throwKind(kind); };
        SnackBarSpy snackBars;
        state.setDevice(Device{nobodyThere, {}, {}, {}});
        // The exception must end inside backUp(). If it came out through the awaited task, the two
        // checks below would not be reached.
        await(state.backUp());
        QVERIFY(!state.backingUp());
        QCOMPARE(snackBars.texts, QStringList{QStringLiteral(
                                      "Could not communicate properly with the network camera.")});
    }

    // Copying a row: "{title} copied!" in the language in force, also for an empty value.
    void copyText_data() {
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("expected");
        QTest::newRow("en") << "en"
                            << "IP address"
                            << "IP address copied!";
        QTest::newRow("ja") << "ja"
                            << "シリアルナンバー"
                            << "シリアルナンバーをコピーしました!";
    }

    void copyText() {
        QFETCH(QString, language);
        QFETCH(QString, title);
        AppLocalizations::setCurrent(language);
        SnackBarSpy snackBars;
        Fixture f;
        f.state._copyText(title);
        // value(0) gives an empty string when no snack bar was shown, so that case fails the
        // comparison instead of reading past the end of the list.
        QTEST(snackBars.texts.value(0), "expected");
    }

    // At the window's default size in pro mode the last entry, "Retrieve logs", is either whole
    // in sight or its pane shows a scroll bar; the mouse wheel brings it whole into sight.
    void lastEntryAtTheDefaultSize() {
        AppStates::commonStateProvider().setProMode(true);
        const UiTestSupport::ShownWindow shown = UiTestSupport::showInWindow(
            QStringLiteral("LocalDeviceInformationDialog { id: subject }"), 1024, 720);
        QVERIFY2(shown, qPrintable(shown.errors));
        QObject *dialog = shown.subject;
        dialog->setProperty("device", QVariant::fromValue(Device{nobodyThere, {}, {}, {}}));
        QVERIFY(UiTestSupport::openPopup(dialog));
        QQuickItem *logs = nullptr;
        // More than one item may carry this name, and only a visible one can be measured and
        // pressed.
        for (QQuickItem *item : UiTestSupport::findAll(dialog, QStringLiteral("logsEntry")))
            if (item->isVisible())
                logs = item;
        auto *pane = UiTestSupport::find<QQuickItem>(dialog, QStringLiteral("operationsPane"));
        QVERIFY(logs && pane);
        QCOMPARE(logs->property("text").toString(), QStringLiteral("Retrieve logs"));
        // Brings the entry into the pane's coordinates, where a negative top or a bottom beyond
        // the pane's height means it is cut off. In a pane 600 high, an entry from 580 to 628 is
        // not whole, and 20 of it are in sight.
        const QRectF rect = logs->mapRectToItem(pane, QRectF(0, 0, logs->width(), logs->height()));
        const bool whole = rect.top() >= 0 && rect.bottom() <= pane->height();
        QQuickItem *bar = nullptr;
        UiTestSupport::walk(pane, [&](QObject *object) {
            auto *item = qobject_cast<QQuickItem *>(object);
            // The scroll bar is recognised by its class name, which needs no private Qt header.
            // The orientation check passes over a horizontal bar.
            if (item && item->inherits("QQuickScrollBar") &&
                item->property("orientation").toInt() == Qt::Vertical)
                bar = item;
            // Returning true ends the walk at the first vertical bar.
            return bar != nullptr;
        });
        QVERIFY(bar);
        // Shown for good, not only while the pane moves (ScrollBar.AlwaysOn).
        QVERIFY2(whole || (bar->isVisible() && bar->property("policy").toInt() == 2),
                 "cut off without a scroll bar");
        // The part of the entry in sight takes a press even along the pane's bottom edge (no
        // hidden horizontal scroll bar lies over it).
        const QRectF inSight = rect.intersected(QRectF(0, 0, pane->width(), pane->height()));
        // The press lands 3 above the lower edge of the visible part, so that part must be higher
        // than this for the point to lie on the entry.
        QVERIFY(inSight.height() > 4);
        // Mouse events take window coordinates, hence the mapping out of the pane. With 20 in
        // sight at the bottom of a pane 600 high, the press falls at 597 in the pane.
        const QPoint edge =
            pane->mapToScene(QPointF(inSight.center().x(), inSight.bottom() - 3)).toPoint();
        QTest::mousePress(logs->window(), Qt::LeftButton, Qt::NoModifier, edge);
        QTRY_VERIFY(logs->property("pressed").toBool());
        // Released in the window's corner, away from the entry, so that the press does not become
        // a click and start the entry's action.
        QTest::mouseRelease(logs->window(), Qt::LeftButton, Qt::NoModifier, QPoint(1, 1));
        QVERIFY(UiTestSupport::scrollIntoView(logs));
        // cleanup() does not touch pro mode, so the test switches it off itself.
        AppStates::commonStateProvider().setProMode(false);
    }

    // The view: its rows and entries, for a camera typed in by address, on both window sizes.
    void view_data() {
        QTest::addColumn<int>("width");
        QTest::addColumn<bool>("boxShown");
        QTest::newRow("large") << 1024 << true;
        QTest::newRow("small") << 400 << false;
    }

    void view() {
        QFETCH(int, width);
        QFETCH(bool, boxShown);
        AppStates::commonStateProvider().setLoggedIn(true);
        // Opened at a width of 100, which is neither of the tested ones, so both rows have to
        // reach their layout through a resize.
        const UiTestSupport::ShownWindow shown = UiTestSupport::showInWindow(
            QStringLiteral("LocalDeviceInformationDialog { id: subject }"), 100, 700);
        QVERIFY2(shown, qPrintable(shown.errors));
        // The layout follows the window's width as it changes.
        shown.window->setWidth(width);
        QObject *dialog = shown.subject;
        dialog->setProperty("device", QVariant::fromValue(Device{nobodyThere, {}, {}, {}}));
        QVERIFY(UiTestSupport::openPopup(dialog));

        auto *box = UiTestSupport::find<QQuickItem>(dialog, QStringLiteral("deviceInformationBox"));
        QVERIFY(box);
        QCOMPARE(box->isVisible(), boxShown);
        auto *dialogState =
            dialog->property("dialogState").value<LocalDeviceInformationDialogState *>();
        QVERIFY(dialogState);
        QCOMPARE(dialogState->device().ipAddress, nobodyThere);

        // Looks among all items of that name for one on show and gives null when there is none, so
        // callers must allow for an entry that is hidden.
        const auto visibleItem = [&](const QString &name) -> QQuickItem * {
            for (QQuickItem *item : UiTestSupport::findAll(dialog, name))
                if (item->isVisible())
                    return item;
            return nullptr;
        };
        QQuickItem *registerEntry = visibleItem(QStringLiteral("registerEntry"));
        QVERIFY(registerEntry);
        // Signed in and with no answer from the agent, the camera counts as unregistered:
        // registering is offered and backing up is not.
        QVERIFY(registerEntry->isEnabled());
        QVERIFY(!visibleItem(QStringLiteral("backUpEntry"))->isEnabled());
        // The logs entry may show only in pro mode. The mode is not set in this test, so the check
        // accepts either setting and fails only when the entry shows with the mode off.
        QVERIFY(!visibleItem(QStringLiteral("logsEntry")) ||
                AppStates::commonStateProvider().proMode());

        // Copying the empty device name puts an empty text on the clipboard.
        QGuiApplication::clipboard()->setText(QStringLiteral("before"));
        QQuickItem *copy = visibleItem(QStringLiteral("copy_Device name"));
        QVERIFY(copy);
        // Functions written in QML take their untyped parameters as QVariant, so the arguments
        // must be passed as that type or the call finds no match.
        QMetaObject::invokeMethod(dialog, "_copyText",
                                  Q_ARG(QVariant, QStringLiteral("Device name")),
                                  Q_ARG(QVariant, QString()));
        // The clipboard held "before", so an empty text proves that the empty value was really
        // copied and not skipped.
        QCOMPARE(QGuiApplication::clipboard()->text(), QString());

        // The dialog is known here only as a QObject, so its signal is given by name and looked up
        // at run time.
        QSignalSpy closed(dialog, SIGNAL(closed()));
        QMetaObject::invokeMethod(dialog, "close");
        // wait() notices only signals sent while it waits. If the dialog closed at once inside
        // close(), the wait runs out and the count shows that the signal came.
        QVERIFY(closed.wait(3000) || closed.count() == 1);
        QVERIFY(!dialogState->tickerActive());
    }
};

NIMBORA_LOOPBACK_UI_TEST_MAIN(TestLocalDeviceInformationDialog)

#include "test_local_device_information_dialog.moc"
