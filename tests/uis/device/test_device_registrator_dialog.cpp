/*
 * Drives the state object behind the device registration dialog through whole registrations, with
 * no window, against a local site that plays the cloud service and the cameras' agents. A typical
 * test takes a camera, sets the misbehaviour it wants on cloud or agent, builds a state with
 * makeState, calls start(), waits until the state asks for input, then calls next() and waits for
 * the end. The outcome is judged from three sides: the step and message of the state, the requests
 * the cloud counted, and the connection information the agent holds. The site is shared by the
 * tests, so init() resets the cloud before each test function and data row. Request counts are
 * taken as differences, because opening the dialog already reads the camera list.
 */
#include "core/settings.h"
#include "l10n/app_localizations.h"
#include "log_capture.h"
#include "registration_dialog_rows.h"
#include "registration_file/aes_encryption.h"
#include "test_support.h"
#include "uis/device/device_registrator_dialog.h"

#include <QSignalSpy>
#include <QTest>

using Step = DeviceRegistratorDialogState::Step;
using json = nlohmann::ordered_json;

namespace {

// A test that runs a registration draws its camera here with take() and uses the returned number
// for both address(camera) and serial(camera), so the agent it configures is the one the state
// talks to.
RowCameras rowCameras(QStringLiteral("127.0.61."), QStringLiteral("REG-"), 36);

// These two paths are used both to count requests and to aim misbehaviour at them, so they must
// agree with what the client really asks for. A wrong path would make a count of 0 look like a
// request that was not sent.
const std::string camerasPath = "/api/v1/projects/prj-0001/cameras/";
const std::string requestPath = "/api/v1/projects/prj-0001/cameraregistrationrequests_v2/";

} // namespace

// The site is created once in initTestCase() and lives until cleanupTestCase(). States are locals
// of the test functions and hold a plain pointer to the site's client, so they must be gone before
// the site is released.
class TestDeviceRegistratorDialog : public QObject {
    Q_OBJECT

    std::unique_ptr<RegistrationSite> site;

    // serial: "known" from discovery, "probed" (typed in by its address, the camera answers a
    // probe) or "silent" (typed in at an address where nothing answers).
    std::unique_ptr<DeviceRegistratorDialogState>
    makeState(int camera, bool replacing, bool adminPasswordNeeded,
              const QString &serial = QStringLiteral("known")) {
        // Only "known" hands the serial over with the device. For "probed" and "silent" the device
        // gets an empty serial, and the state has to learn it from the address during the
        // workflow.
        const bool withSerial = serial == QLatin1String("known");
        // The silent address lies in the same range as the row cameras, but must stay one where no
        // camera listens. With "silent", the device in the dialog and the camera number of the
        // test therefore point to different addresses.
        const QString address = serial == QLatin1String("silent") ? QStringLiteral("127.0.61.250")
                                                                  : rowCameras.address(camera);
        // The state is returned before start(), so a caller can still exchange the client, attach
        // spies or arrange the password answer. Signals sent during the opening would otherwise be
        // missed.
        auto state = std::make_unique<DeviceRegistratorDialogState>();
        state->setCloudClient(site->client.get());
        state->setProjectId(QStringLiteral("prj-0001"));
        state->setDevice(Device{address, QStringLiteral("Entrance"), QStringLiteral("NC-2100"),
                                withSerial ? rowCameras.serial(camera) : QString()});
        state->setReplacing(replacing);
        state->setAdminPasswordNeeded(adminPasswordNeeded);
        return state;
    }

    // Puts count more cameras into the project, each in a group of its own, so that a camera
    // added later stands past the first page of the list (100 cameras).
    void addOtherCameras(int count) {
        // Reads the whole cloud data, appends to the first project and writes everything back. It
        // has to run before start(), since the state keeps the list it reads at opening. The
        // serials "OTHER-0", "OTHER-1" and so on and the group "grp-other" match neither the
        // camera under test nor a group the tests choose.
        json data = site->cloud.control("GET", QStringLiteral("data"));
        for (int i = 0; i < count; ++i)
            data["projects"][0]["cameras"].push_back(
                {{"id", "cam-other-" + std::to_string(i)},
                 {"name", "Other"},
                 {"model_name", "NC-2100"},
                 {"serial_number", "OTHER-" + std::to_string(i)},
                 {"camera_group", "grp-other"}});
        site->cloud.setData(data);
    }

    // Looks at the current step between rounds of the event loop, so a step that comes and goes
    // between two looks is not seen. Wait here only for steps that last, either because they need
    // input, are final, or are held up by a slow cloud or agent; for passing steps record
    // stepChanged instead. Returns false on timeout, so the result belongs in a QVERIFY.
    static bool waitForStep(DeviceRegistratorDialogState &state, std::function<bool(Step)> done,
                            int timeoutMs = 30000) {
        return QTest::qWaitFor([&] { return done(state.step()); }, timeoutMs);
    }
    // Waits for a final step, good or bad, so callers compare the step afterwards. A dialog closed
    // by stop() before anything was sent does not count as ended, as stopping() checks, and
    // waiting for it here would run into the timeout.
    static bool waitUntilEnded(DeviceRegistratorDialogState &state) {
        return QTest::qWaitFor([&] { return state.ended(); }, 30000);
    }
    // Waits for the end of the opening: the first step that is neither prepering nor
    // enteringPassword. An error step satisfies this too, so where the test depends on the form
    // being shown, it compares the step next.
    static bool waitUntilAsking(DeviceRegistratorDialogState &state) {
        return waitForStep(state, [](Step step) {
            return step != Step::prepering && step != Step::enteringPassword;
        });
    }

private slots:
    // Qt Test runs this once before the first test and runs no test function if it fails, so a
    // site that does not start is reported here and not as a timeout in row after row. The default
    // for the cameras is adminRightsHeld true; rows that need a password turn it off for their own
    // camera.
    void initTestCase() {
        AESEncryption::load(Settings::instance().keyTable);
        // The cameras answer a probe of their address, which tells a typed-in camera's serial.
        site = std::make_unique<RegistrationSite>(
            rowCameras.site(QJsonObject{{QStringLiteral("adminRightsHeld"), true}}, QJsonObject{}),
            QStringList(), QStringLiteral("lapi,agent,ws-discovery"));
        QVERIFY(site->started());
    }
    // Runs before each test function and each data row and undoes what an earlier one may have
    // left: presentation() ends in Japanese, one row of checking() unloads the key table, and
    // several tests add cameras to the cloud. Without the reset, the fixed counts, such as ahead +
    // 3 cameras in confirmsPastTheFirstPage(), would not hold.
    void init() {
        AppLocalizations::setCurrent(QStringLiteral("en"));
        AESEncryption::load(Settings::instance().keyTable);
        site->resetCloud();
    }
    void cleanupTestCase() { site.reset(); }

    // A new registration from the opening to the confirmation: the request names the group and
    // the name chosen, the agent redeems, the camera stands in the group and the opener hears it.
    void registersANewCamera() {
        const int camera = rowCameras.take();
        auto state = makeState(camera, false, false);
        // Attached before start(), so that the final count of 1 covers the whole life of the
        // workflow and also shows that the signal is not sent twice.
        QSignalSpy finished(state.get(), &DeviceRegistratorDialogState::finished);
        QCOMPARE(state->step(), Step::prepering);
        state->start();
        QVERIFY(waitUntilAsking(*state));
        QCOMPARE(state->step(), Step::introducing);
        QCOMPARE(state->cameraGroupNames(), (QStringList{"Loading Dock", "Office"}));
        // The first group is selected without any action of the user. Choosing index 1 then has to
        // change the group that goes into the request: the cloud entry is expected in "grp-0102"
        // below, which is Office.
        QCOMPARE(state->selectedGroupName(), QStringLiteral("Loading Dock"));
        state->selectCameraGroup(1);
        QCOMPARE(state->selectedGroupName(), QStringLiteral("Office"));
        // The non-ASCII letter checks that the name survives the encoding of the request and the
        // way back through the cloud's JSON.
        state->setCameraName(QStringLiteral("Back door ä"));
        QVERIFY(state->nextEnabled());
        state->next();
        QVERIFY(waitUntilEnded(*state));
        QCOMPARE(state->step(), Step::finished);
        QCOMPARE(finished.count(), 1);

        // The comparisons in the loop run only for the entry with this camera's serial. Without
        // the flag, a list that lacks the camera would pass with nothing compared; the dump then
        // shows what the list did hold.
        bool found = false;
        for (const json &entry : site->cloudCameras()) {
            if (entry.value("serial_number", "") == rowCameras.serial(camera).toStdString()) {
                QCOMPARE(entry.value("camera_group", ""), std::string("grp-0102"));
                QCOMPARE(entry.value("name", ""), std::string("Back door ä"));
                QCOMPARE(entry.value("model_name", ""), std::string("NC-2100"));
                found = true;
            }
        }
        QVERIFY2(found, site->cloudCameras().dump().c_str());
        const QJsonObject agent = site->agentState(rowCameras.address(camera));
        QCOMPARE(agent.value(QStringLiteral("clientStatus")).toInt(), 3);
        QCOMPARE(agent.value(QStringLiteral("enabled")).toInt(), 0);
        // A single request for the whole run: the workflow must repeat the readings of the list,
        // not the registration request.
        QCOMPARE(site->requestCount("POST", requestPath), 1);
    }

    // How the registration ends, by what the cloud, the agent and the device do: the step (who
    // failed), the camera lists read after sending, and whether the agent got connection
    // information at all (never when the cloud refused the request).
    void checking_data() {
        // Each row streams its values in the order in which the columns are added here, and QFETCH
        // takes them by name and exact type. A new column therefore has to be put at the same
        // place in every row.
        QTest::addColumn<QJsonObject>("agent");   // agent settings for the row
        QTest::addColumn<QString>("cloudMode");   // misbehaviour of the registration request
        QTest::addColumn<json>("redemption");     // redemption misbehaviour of the cloud
        QTest::addColumn<int>("garbledReadings"); // camera lists answered with wrong types
        QTest::addColumn<int>("checkStatus");     // status of every check's answer (0: as usual)
        QTest::addColumn<QString>("serial");      // see makeState
        QTest::addColumn<bool>("adminPasswordNeeded");
        QTest::addColumn<QString>("adminPassword"); // "<cancel>": the dialog is cancelled
        QTest::addColumn<bool>("keyTableLoaded");
        QTest::addColumn<Step>("end");
        QTest::addColumn<int>("readings"); // camera lists read after sending; -1 any
        QTest::addColumn<bool>("sent");    // the agent holds connection information
        QTest::addColumn<QString>("message");

        const QJsonObject none;
        const json noRedemption = json::object();
        // The messages are compared as whole strings, so a change of wording in the localizations
        // has to be made here as well.
        const QString done = QStringLiteral("Network camera registration is succeded!");
        const QString cameraNetwork = QStringLiteral(
            "Registration error occured. Check network connection of the network camera.");
        const QString cloudRefused = QStringLiteral(
            "The Nimbora cloud service did not accept the registration request. Nothing was sent "
            "to the network camera. Please try again later.");
        const QString listUnreadable =
            QStringLiteral("The camera list of the Nimbora cloud service could not be read, so "
                           "the registration could not be confirmed.");
        // The plain case that the other rows vary: default agent, default cloud, serial known. The
        // agent has redeemed by the first reading, so one GET of the list is enough.
        QTest::newRow("found at the first reading")
            << none << "" << noRedemption << 0 << 0 << "known" << false << "" << true
            << Step::finished << 1 << true << done;
        QTest::newRow("typed in by address: the probe tells the serial, found")
            << none << "" << noRedemption << 0 << 0 << "probed" << false << "" << true
            << Step::finished << 1 << true << done;
        // Without a serial there is nothing to look for in the camera list, so the workflow ends
        // before the registration request: 0 readings, no POST and nothing held by the agent.
        QTest::newRow("typed in by address, nothing answers the probe: nothing requested")
            << none << "" << noRedemption << 0 << 0 << "silent" << false << "" << true
            << Step::showingErrorNoSerial << 0 << false
            << "The network camera did not tell its serial number, so its registration cannot "
               "be checked. Nothing was requested.";
        // The camera is hidden for nine readings of the list, so the tenth is the first that can
        // show it: 9 + 1 = 10, still below the limit of 15.
        QTest::newRow("shows up late: a later reading finds it")
            << none << "" << json{{"hidden_for_reads", 9}} << 0 << 0 << "known" << false << ""
            << true << Step::finished << 10 << true << done;
        // The agent takes the connection information but does not use it. The camera stays out of
        // the list, all 15 readings are used up, and the error is put down to the camera's
        // network.
        QTest::newRow("never redeemed: gives up after the 15th reading")
            << QJsonObject{{"redeem", "never"}} << "" << noRedemption << 0 << 0 << "known" << false
            << "" << true << Step::showingError << 15 << true << cameraNetwork;
        // Finding the serial in another group does not end the search: all 15 readings are made,
        // as the camera could still appear in the chosen group. Only after the last one is the
        // other group reported, with its name and id.
        QTest::newRow("redeemed into another group: says which")
            << none << "" << json{{"group", "grp-0102"}} << 0 << 0 << "known" << false << "" << true
            << Step::showingErrorOtherGroup << 15 << true
            << "The network camera was registered in another camera group: Office (grp-0102).";
        // Two readings with wrong types count as failed attempts and do not end the workflow; the
        // third is readable and has the camera, hence 2 + 1 = 3.
        QTest::newRow("garbled readings cost only their attempts")
            << none << "" << noRedemption << 2 << 0 << "known" << false << "" << true
            << Step::finished << 3 << true << done;
        // A 500 is taken as passing, so the readings go on up to the limit. As none of them could
        // be read, the message speaks of the cloud's list and not of the camera.
        QTest::newRow("checks answered 500: the cloud's list could not be read")
            << none << "" << noRedemption << 0 << 500 << "known" << false << "" << true
            << Step::showingErrorCloudList << 15 << true << listUnreadable;
        // Unlike the 500 above, a 401 ends the checks at once: a further reading would use the
        // same token. The information was already sent, so the agent holds it although the
        // registration is not confirmed.
        QTest::newRow("checks answered 401: the window's one token, no second reading")
            << none << "" << noRedemption << 0 << 401 << "known" << false << "" << true
            << Step::showingErrorCloudList << 1 << true << listUnreadable;
        QTest::newRow("admin password proven and sent")
            << QJsonObject{{"checkAdminPassword", true}} << "" << noRedemption << 0 << 0 << "known"
            << true << "admin" << true << Step::finished << 1 << true << done;
        // Cancelling the password does not cancel the registration. The information still reaches
        // the agent (sent is true), but the camera does not appear in the list, so the row ends
        // like one that is never redeemed.
        QTest::newRow("cancelled admin password: goes on with an empty one, refused")
            << QJsonObject{{"checkAdminPassword", true}} << "" << noRedemption << 0 << 0 << "known"
            << true << "<cancel>" << true << Step::showingError << 15 << true << cameraNetwork;
        // In this row and the next three the POST is made and counted once, but gives no usable
        // connection information. The workflow must then stop before it contacts the agent: 0
        // readings, nothing held, and a message that blames the cloud.
        QTest::newRow("registration request answered 500: the cloud's failure")
            << none << "status500" << noRedemption << 0 << 0 << "known" << false << "" << true
            << Step::showingErrorCloudRequest << 0 << false << cloudRefused;
        QTest::newRow("registration request answered with HTML: the cloud's failure")
            << none << "html" << noRedemption << 0 << 0 << "known" << false << "" << true
            << Step::showingErrorCloudRequest << 0 << false << cloudRefused;
        QTest::newRow("registration answer without connection_info: nothing sent")
            << none << "no_connection_info" << noRedemption << 0 << 0 << "known" << false << ""
            << true << Step::showingErrorCloudRequest << 0 << false << cloudRefused;
        QTest::newRow("registration answer of wrong types: the cloud's failure")
            << none << "wrong_types" << noRedemption << 0 << 0 << "known" << false << "" << true
            << Step::showingErrorCloudRequest << 0 << false << cloudRefused;
        // The cloud accepts the request here, so the failure belongs to the sending step. As
        // nothing was delivered, the list is not read at all.
        QTest::newRow("agent unreachable")
            << QJsonObject{{"misbehaviour", "refuse"}} << "" << noRedemption << 0 << 0 << "known"
            << false << "" << true << Step::showingError << 0 << false << cameraNetwork;
        // The key table is removed after the opening, so the form still appears and the request is
        // still made. The failure comes when the information is to be sent, and the agent must be
        // left without it.
        QTest::newRow("no key table for the log-in data")
            << none << "" << noRedemption << 0 << 0 << "known" << true << "<cancel>" << false
            << Step::showingError << 0 << false << cameraNetwork;
    }

    void checking() {
        QFETCH(QJsonObject, agent);
        QFETCH(QString, cloudMode);
        QFETCH(json, redemption);
        QFETCH(int, garbledReadings);
        QFETCH(int, checkStatus);
        QFETCH(QString, serial);
        QFETCH(bool, adminPasswordNeeded);
        QFETCH(QString, adminPassword);
        QFETCH(bool, keyTableLoaded);
        QFETCH(Step, end);
        QFETCH(int, readings);
        QFETCH(bool, sent);
        QFETCH(QString, message);

        const int camera = rowCameras.take();
        // The site's default says that the rights are already held. A row that tests the password
        // has to take them away, or the camera would not depend on the password at all.
        if (adminPasswordNeeded)
            agent.insert(QStringLiteral("adminRightsHeld"), false);
        site->configureAgent(rowCameras.address(camera), agent);
        site->cloud.control("POST", QStringLiteral("redemption"), redemption);
        // An answer without connection_info is well-formed and has a success status, so it is
        // given as a fixed 201 response. The other modes are misbehaviours the cloud plays by
        // name, limited to the registration path so that the camera and group lists keep working.
        if (cloudMode == QLatin1String("no_connection_info"))
            site->cloud.answer(QString::fromStdString(requestPath), 201,
                               R"({"id":"crr-1","name":"x","camera_group":"grp-0101"})");
        else if (!cloudMode.isEmpty())
            site->cloud.control("POST", QStringLiteral("misbehave"),
                                {{"mode", cloudMode.toStdString()}, {"path", requestPath}});
        // Set before start(), yet the opening must still reach introducing below, so this has to
        // affect the checks after sending and not the list read at opening.
        if (checkStatus > 0)
            site->answerChecksWith(checkStatus);

        auto state = makeState(camera, false, adminPasswordNeeded, serial);
        QSignalSpy finished(state.get(), &DeviceRegistratorDialogState::finished);
        // Has to be arranged before start(), because the password is asked for during the opening.
        // No value means cancel; an empty string is an answer of its own. In rows that need no
        // password the question does not come up.
        answerAdminPassword(*state, adminPassword == QLatin1String("<cancel>")
                                        ? std::nullopt
                                        : std::optional<QString>(adminPassword));
        state->start();
        QVERIFY(waitUntilAsking(*state));
        QCOMPARE(state->step(), Step::introducing);
        state->setCameraName(QStringLiteral("Row camera"));
        // Must come after the opening, so that only the later use of the table fails. The next
        // init() loads it again.
        if (!keyTableLoaded)
            AESEncryption::unload();
        // Installed after the opening, which reads the same path and would otherwise use up the
        // garbled answers itself. The path is matched as a prefix, so a query string behind it
        // does not matter, and after the given number of times the real list is served again.
        if (garbledReadings > 0)
            site->cloud.control("POST", QStringLiteral("override"),
                                {{"path", camerasPath},
                                 {"prefix", true},
                                 {"method", "GET"},
                                 {"status", 200},
                                 {"body", R"({"results":[{"id":1,"name":2,"camera_group":3}]})"},
                                 {"times", garbledReadings}});
        // The opening has read the list too, so the count starts here. The project fits on one
        // page in these rows, which makes one GET equal to one reading.
        const int readingsBefore = site->requestCount("GET", camerasPath);
        state->next();
        QVERIFY(waitUntilEnded(*state));
        QCOMPARE(state->step(), end);
        QCOMPARE(state->message(), message);
        // The opener may hear of a registration only when it was confirmed; in the error steps the
        // signal must not be sent, even where the agent already holds its information.
        QCOMPARE(finished.count(), end == Step::finished ? 1 : 0);
        if (readings >= 0)
            QCOMPARE(site->requestCount("GET", camerasPath) - readingsBefore, readings);
        // The request goes out once even in the rows where it is refused. Only the device without
        // a serial ends before it.
        QCOMPARE(site->requestCount("POST", requestPath),
                 serial == QLatin1String("silent") ? 0 : 1);
        // Asks the agent itself what it holds, independent of the message shown. For "silent" this
        // is the row camera, which the state was not pointed at, and it must be empty as well.
        const QString held = site->agentState(rowCameras.address(camera))
                                 .value(QStringLiteral("connectionInfo"))
                                 .toString();
        QCOMPARE(!held.isEmpty(), sent);
    }

    // "Cancel" or the close icon in a waiting step: before anything goes to the camera the
    // workflow ends there and the dialog closes; from the sending on it stops waiting and ends in
    // a step that tells what the camera was sent, and checks no more.
    void stopping_data() {
        // A row holds the workflow in the step it wants to stop, either by a slow cloud path or by
        // the agent's behaviour. Equal values for stopIn and end mean that the dialog closes and
        // the step stays as it was.
        QTest::addColumn<QJsonObject>("agent");
        QTest::addColumn<QString>("slowPath"); // a cloud path answered late
        QTest::addColumn<Step>("stopIn");
        QTest::addColumn<Step>("end"); // stopIn: the dialog closes
        QTest::addColumn<bool>("sent");
        QTest::addColumn<QString>("message");
        const QJsonObject none;
        QTest::newRow("preparing: closes") << none << QString::fromStdString(camerasPath)
                                           << Step::prepering << Step::prepering << false << "";
        QTest::newRow("receiving: closes, nothing goes to the camera")
            << none << QString::fromStdString(requestPath) << Step::receiving << Step::receiving
            << false << "";
        // The agent reads the information but does not close the connection, so the state cannot
        // know whether it arrived. That is why this message says "may have reached", while the one
        // for checking says "was sent".
        QTest::newRow("sending: the information may have reached the camera")
            << QJsonObject{{"misbehaviour", "neverClose"}} << "" << Step::sending
            << Step::stoppedWaiting << true
            << "Stopped waiting for the registration. The connection information may have "
               "reached the network camera, which may then register itself. The camera list of "
               "the Nimbora cloud service will show it once it is registered.";
        QTest::newRow("checking: the camera was sent its information")
            << QJsonObject{{"redeem", "never"}} << "" << Step::checking << Step::stoppedWaiting
            << true
            << "Stopped waiting for the registration. The connection information was sent to "
               "the network camera, which may still register itself. The camera list of the "
               "Nimbora cloud service will show it once it is registered.";
    }

    void stopping() {
        QFETCH(QJsonObject, agent);
        QFETCH(QString, slowPath);
        QFETCH(Step, stopIn);
        QFETCH(Step, end);
        QFETCH(bool, sent);
        QFETCH(QString, message);
        const int camera = rowCameras.take();
        site->configureAgent(rowCameras.address(camera), agent);
        // The delay of 1500 ms keeps prepering or receiving open long enough for the stop to fall
        // into it, and is shorter than the 2500 ms waited afterwards, so the late answer does
        // arrive and must be ignored.
        if (!slowPath.isEmpty())
            site->cloud.control(
                "POST", QStringLiteral("misbehave"),
                {{"mode", "slow"}, {"path", slowPath.toStdString()}, {"delay_ms", 1500}});
        auto state = makeState(camera, false, false);
        QSignalSpy closeRequested(state.get(), &DeviceRegistratorDialogState::closeRequested);
        QSignalSpy finished(state.get(), &DeviceRegistratorDialogState::finished);
        state->start();
        // The state is in prepering from the start, so that row stops right after start(). The
        // others first have to go through the form and reach the step in question.
        if (stopIn != Step::prepering) {
            QVERIFY(waitUntilAsking(*state));
            state->setCameraName(QStringLiteral("Stopped"));
            state->next();
            QVERIFY(waitForStep(*state, [&](Step step) { return step == stopIn; }));
        }
        QVERIFY(state->stoppable());
        // The checks below follow without running the event loop, so stop() has to take effect
        // before it returns: step, message and signal are expected at once.
        state->stop();
        QCOMPARE(state->step(), end);
        // Exactly one of two things happens: the dialog is asked to close and the step does not
        // change, or it stays open in a final step that explains what was sent and can no longer
        // be stopped.
        QCOMPARE(closeRequested.count(), end == stopIn ? 1 : 0);
        QCOMPARE(state->ended(), end != stopIn);
        if (end != stopIn) {
            QVERIFY(!state->stoppable());
            QCOMPARE(state->message(), message);
        }
        // Counted after the stop. One more request is allowed below, since a reading already on
        // its way may reach the cloud's count late; a second one would mean that the checks go on.
        const int readings = site->requestCount("GET", camerasPath);
        // Long enough for the answer held back, the send and all fifteen checks had the workflow
        // gone on.
        QTest::qWait(2500);
        QCOMPARE(state->step(), end);
        QCOMPARE(finished.count(), 0);
        QVERIFY(site->requestCount("GET", camerasPath) - readings <= 1);
        // Read after the wait, so that information sent late, after a stop in receiving, would be
        // noticed here.
        const QString held = site->agentState(rowCameras.address(camera))
                                 .value(QStringLiteral("connectionInfo"))
                                 .toString();
        QCOMPARE(!held.isEmpty(), sent);
    }

    // What opening finds decides the first step.
    void opening_data() {
        // The rows cross the two modes with the password, then with what the group list answers.
        // The password must not change which step comes first, only add enteringPassword before
        // it.
        QTest::addColumn<bool>("replacing");
        QTest::addColumn<bool>("adminPasswordNeeded");
        QTest::addColumn<QString>("groupsAnswer"); // "": as the data has it
        QTest::addColumn<bool>("withClient");
        QTest::addColumn<Step>("first");
        QTest::newRow("new") << false << false << "" << true << Step::introducing;
        QTest::newRow("new, admin password") << false << true << "" << true << Step::introducing;
        QTest::newRow("replacing") << true << false << "" << true << Step::introducingWhenReplacing;
        QTest::newRow("replacing, admin password")
            << true << true << "" << true << Step::introducingWhenReplacing;
        QTest::newRow("no camera group")
            << false << false << R"({"results":[]})" << true << Step::showingErrorNoCameraGroup;
        // The same empty answer as in the row before, but a replacement takes its group from the
        // camera it replaces, so a project without groups does not stop it.
        QTest::newRow("replacing needs no group")
            << true << false << R"({"results":[]})" << true << Step::introducingWhenReplacing;
        // An unreadable answer is not the same as an empty one: it must not tell the user to
        // create a group, and therefore ends in the general error.
        QTest::newRow("groups of wrong types")
            << false << false << R"({"results":[{"id":5,"name":6}]})" << true << Step::showingError;
        QTest::newRow("no cloud client") << false << false << "" << false << Step::showingError;
    }

    void opening() {
        QFETCH(bool, replacing);
        QFETCH(bool, adminPasswordNeeded);
        QFETCH(QString, groupsAnswer);
        QFETCH(bool, withClient);
        QFETCH(Step, first);
        if (!groupsAnswer.isEmpty())
            site->cloud.answer(QStringLiteral("/api/v1/projects/prj-0001/camera_groups/"), 200,
                               groupsAnswer.toUtf8());
        // Uses camera 0 without take(), as the test does not go past the opening: next() is not
        // called, so nothing is registered for it.
        auto state = makeState(0, replacing, adminPasswordNeeded);
        if (!withClient)
            state->setCloudClient(nullptr);
        // Steps are recorded by signal because enteringPassword is answered right away and could
        // pass unseen between two looks of waitForStep.
        QList<Step> steps;
        connect(state.get(), &StepDialogState::stepChanged, state.get(),
                [&] { steps.append(state->step()); });
        // The password is cancelled in the rows that ask for it, and the opening must still arrive
        // at the same first step.
        answerAdminPassword(*state, std::nullopt);
        state->start();
        QVERIFY(waitForStep(*state, [&](Step step) { return step == first; }));
        QCOMPARE(steps.contains(Step::enteringPassword), adminPasswordNeeded);
        // The groups are kept only where the form needs them, in a new registration that reached
        // introducing. Replacing leaves the list empty even when the cloud has groups, as do the
        // error steps.
        QCOMPARE(state->cameraGroups().isEmpty(), replacing || first != Step::introducing);
    }

    // "Next" of a new registration stops when the list read at opening has the device in the
    // chosen group, or when there is no group; the device in another group does not stop it.
    void receivable_data() {
        // Index 0 is "grp-0101" and index 1 is "grp-0102". The site's data starts with three
        // cameras and a page holds 100, so with 150 ahead the old camera is number 154, on the
        // second page, and with 230 it is number 234, on the third.
        QTest::addColumn<QString>("existingGroup"); // group of a camera with the device's serial
        QTest::addColumn<int>("chosenIndex");
        QTest::addColumn<int>("ahead"); // cameras of the project ahead of that camera
        QTest::addColumn<Step>("after");
        QTest::newRow("in the chosen group") << "grp-0101" << 0 << 0 << Step::showingErrorCheck;
        // Only the chosen group counts: the serial is in the project, but in "grp-0102" while
        // "grp-0101" is selected, so the request goes out. The next row has the same data with
        // index 1 chosen and is stopped.
        QTest::newRow("in another group") << "grp-0102" << 0 << 0 << Step::receiving;
        QTest::newRow("chosen its group later") << "grp-0102" << 1 << 0 << Step::showingErrorCheck;
        QTest::newRow("in the chosen group, on the second page")
            << "grp-0101" << 0 << 150 << Step::showingErrorCheck;
        QTest::newRow("in another group, on the third page")
            << "grp-0102" << 0 << 230 << Step::receiving;
    }

    void receivable() {
        QFETCH(QString, existingGroup);
        QFETCH(int, chosenIndex);
        QFETCH(int, ahead);
        QFETCH(Step, after);
        const int camera = rowCameras.take();
        // In the rows that get past the check the agent must not redeem, so the old entry prepared
        // here stays the only one with this serial.
        site->configureAgent(rowCameras.address(camera), QJsonObject{{"redeem", "never"}});
        // Added before the old camera, so that it stands last and lands on the page the row names.
        // The data is fetched again afterwards, because writing back an earlier copy would lose
        // these cameras.
        addOtherCameras(ahead);
        json data = site->cloud.control("GET", QStringLiteral("data"));
        data["projects"][0]["cameras"].push_back(
            {{"id", "cam-old"},
             {"name", "Old"},
             {"model_name", "NC-2100"},
             {"serial_number", rowCameras.serial(camera).toStdString()},
             {"camera_group", existingGroup.toStdString()}});
        site->cloud.setData(data);
        auto state = makeState(camera, false, false);
        state->start();
        QVERIFY(waitUntilAsking(*state));
        state->selectCameraGroup(chosenIndex);
        state->setCameraName(QStringLiteral("Again"));
        // Recording starts only after the opening, so the first entry is the step that next() led
        // to.
        QList<Step> steps;
        connect(state.get(), &StepDialogState::stepChanged, state.get(),
                [&] { steps.append(state->step()); });
        state->next();
        // No event loop runs between next() and this line. The check works on the list already
        // read at opening and must decide at once, without asking the cloud again.
        QVERIFY(!steps.isEmpty());
        QCOMPARE(steps.first(), after);
        QVERIFY(waitUntilEnded(*state));
        QCOMPARE(site->requestCount("POST", requestPath), after == Step::receiving ? 1 : 0);
    }

    // A project of more than one page: the camera that redeems stands past the first page and is
    // found there; every reading reads each page once.
    void confirmsPastTheFirstPage_data() {
        // The new camera is added behind the ahead cameras and the three of the site: 150 gives
        // position 154 on page 2, 240 gives 244 on page 3, and 97 fills the first page exactly (97
        // + 3 = 100), leaving the camera alone as number 101.
        QTest::addColumn<int>("ahead");
        QTest::addColumn<int>("pages");
        QTest::newRow("second page") << 150 << 2;
        QTest::newRow("third page") << 240 << 3;
        QTest::newRow("a full first page, the camera alone on the second") << 97 << 2;
    }

    void confirmsPastTheFirstPage() {
        QFETCH(int, ahead);
        QFETCH(int, pages);
        const int camera = rowCameras.take();
        addOtherCameras(ahead);
        auto state = makeState(camera, false, false);
        state->start();
        QVERIFY(waitUntilAsking(*state));
        // Shows that the opening already joined all pages into one list; the 3 are the cameras the
        // site's data comes with.
        QCOMPARE(state->cameras().size(), ahead + 3);
        state->setCameraName(QStringLiteral("Far down"));
        const int readingsBefore = site->requestCount("GET", camerasPath);
        state->next();
        QVERIFY(waitUntilEnded(*state));
        QCOMPARE(state->step(), Step::finished);
        // The camera is found at the first reading, so the difference is the cost of one reading:
        // a GET for each page. A reading that stopped at the first page would not find it; one
        // that fetched a page twice would raise the count.
        QCOMPARE(site->requestCount("GET", camerasPath) - readingsBefore, pages);
    }

    // "Next" with an empty group list (a form shown without groups) says that there is none.
    void noGroupAtNext() {
        // start() is not called, so the group list was not filled. Client and name are set, which
        // leaves the missing group as the thing the check has to report. It is called directly
        // because it both returns the verdict and sets the error step.
        DeviceRegistratorDialogState bare;
        bare.setCloudClient(site->client.get());
        bare.setCameraName(QStringLiteral("Name"));
        QVERIFY(!bare._checkConnectionInfoReceivable());
        QCOMPARE(bare.step(), Step::showingErrorNoCameraGroup);
    }

    // Replacing: the request takes the replaced camera's group and name and names it; the new
    // camera takes its place in the list and is looked for in its group.
    void replaces() {
        const int camera = rowCameras.take();
        auto state = makeState(camera, true, false);
        int chooserRequests = 0;
        connect(state.get(), &DeviceRegistratorDialogState::cameraChooserRequested, state.get(),
                [&] { ++chooserRequests; });
        state->start();
        QVERIFY(waitUntilAsking(*state));
        QCOMPARE(state->step(), Step::introducingWhenReplacing);
        QVERIFY(state->nextEnabled());
        // This name must not show up in the request: the body compared below carries the name of
        // the replaced camera.
        state->setCameraName(QStringLiteral("typed but not used"));
        // In this mode the first "Next" sends nothing. It moves to choosing and asks the opener,
        // by signal, to show the chooser; the second "Next" starts the registration, and is
        // enabled only once a camera was chosen.
        state->next();
        QCOMPARE(state->step(), Step::choosing);
        QCOMPARE(chooserRequests, 1);
        QVERIFY(!state->nextEnabled());
        QCOMPARE(state->message(), QStringLiteral("Choose a network camera to replace."));
        state->next(); // disabled: nothing happens
        QCOMPARE(state->step(), Step::choosing);
        // The chooser can be asked for again while the step stays the same, for instance after it
        // was closed without a choice.
        state->_showCloudDeviceChooserDialog();
        QCOMPARE(chooserRequests, 2);

        // This is the second camera in the cloud's data, which is why the result is looked up at
        // index 1 below. Its id, name and group are the three values the request has to carry.
        const Camera replaced{QStringLiteral("cam-1002"), QStringLiteral("Dock Gate West"),
                              QStringLiteral("NC-2100"), QStringLiteral("NMB21000002"),
                              QStringLiteral("grp-0101")};
        state->chooseCamera(QVariant::fromValue(replaced));
        QVERIFY(state->nextEnabled());
        QCOMPARE(state->message(),
                 QStringLiteral("Network camera Dock Gate West (model name NC-2100) has been "
                                "chosen as replacement source. If you want to register Entrance "
                                "(%1) isntead of that, press Next button.")
                     .arg(rowCameras.address(camera)));
        const auto before = site->cloudCameras();
        state->next();
        QVERIFY(waitUntilEnded(*state));
        QCOMPARE(state->step(), Step::finished);

        // Goes through the cloud's record of requests and keeps the last one to the registration
        // path. If there was none, the form stays empty and the comparison of the body fails.
        json form;
        for (const json &request : site->cloud.requests())
            if (request.value("target", "") == requestPath)
                form = request;
        // Compared as one string, so the order of the fields and the encoding of spaces as "+" are
        // fixed too. The group comes from the replaced camera, as no group list is loaded in this
        // mode.
        QCOMPARE(
            form.value("body", ""),
            std::string("name=Dock+Gate+West&camera_group=grp-0101&replacing_camera=cam-1002"));
        const auto after = site->cloudCameras();
        // The same size and the new serial at the old index together show that the entry was taken
        // over, and not a second camera added beside it.
        QCOMPARE(after.size(), before.size());
        QCOMPARE(after[1].value("serial_number", ""), rowCameras.serial(camera).toStdString());
        QCOMPARE(after[1].value("name", ""), std::string("Dock Gate West"));
        QCOMPARE(after[1].value("camera_group", ""), std::string("grp-0101"));
    }

    // The name field: empty disables "Next" again.
    void cameraName_data() {
        QTest::addColumn<QStringList>("typed");
        QTest::addColumn<bool>("valid");
        QTest::newRow("nothing typed") << QStringList{} << false;
        QTest::newRow("a name") << QStringList{"a"} << true;
        QTest::newRow("a name, then emptied") << QStringList{"a", ""} << false;
        // The text is not trimmed: a single space counts as a name, and only the empty string is
        // refused.
        QTest::newRow("blank is a name") << QStringList{" "} << true;
    }

    void cameraName() {
        QFETCH(QStringList, typed);
        QFETCH(bool, valid);
        // previewStep puts the state straight into the form, so the rule for the name can be
        // tested without a cloud client or an opening.
        DeviceRegistratorDialogState state;
        state.previewStep(QStringLiteral("introducing"));
        for (const QString &text : typed)
            state.setCameraName(text);
        QCOMPARE(state.cameraNameValid(), valid);
        QCOMPARE(state.nextEnabled(), valid);
        // The disabled button is not the only guard: next() itself must do nothing while the name
        // is invalid.
        if (!valid) {
            state.next();
            QCOMPARE(state.step(), Step::introducing);
        }
    }

    // What each step offers: the close icon, the spinner, the buttons and the texts.
    void presentation_data() {
        // The rows fall into three kinds. Steps that ask are closable and offer "Next"; waiting
        // steps are busy and offer neither; final steps have all three flags off. A new step needs
        // a row here with its text in both languages.
        QTest::addColumn<QString>("step");
        QTest::addColumn<bool>("closable");
        QTest::addColumn<bool>("busy");
        QTest::addColumn<bool>("nextVisible");
        QTest::addColumn<QString>("english");
        QTest::addColumn<QString>("japanese");
        QTest::newRow("prepering") << "prepering" << false << true << false << "Prepering..."
                                   << "準備中...";
        QTest::newRow("enteringPassword")
            << "enteringPassword" << false << true << false << "Waiting for admin password..."
            << "adminパスワード入力待ち";
        // The form explains itself by its fields, so this step has an empty message in both
        // languages.
        QTest::newRow("introducing") << "introducing" << true << false << true << ""
                                     << "";
        QTest::newRow("introducingWhenReplacing")
            << "introducingWhenReplacing" << true << false << true
            << "Starting registration for network camera Entrance (192.168.0.10) instead of an "
               "already registered one. Choose a network camera that you want to replace with "
               "this network camera."
            << "既に登録されている他のネットワークカメラの交換用として、ネットワークカメラ "
               "Entrance (192.168.0.10)の登録を開始します。交換元のネットワークカメラを選択して"
               "ください。";
        QTest::newRow("choosing") << "choosing" << true << false << true
                                  << "Choose a network camera to replace."
                                  << "交換するネットワークカメラを選択してください。";
        QTest::newRow("receiving")
            << "receiving" << false << true << false << "Receiving information from Nimbora..."
            << "Nimboraから情報を受信中です...";
        QTest::newRow("sending") << "sending" << false << true << false
                                 << "Sending information to network camera..."
                                 << "ネットワークカメラに情報を送信中です...";
        QTest::newRow("checking") << "checking" << false << true << false
                                  << "Checking network camera registration."
                                  << "ネットワークカメラの登録を確認中です...";
        QTest::newRow("finished") << "finished" << false << false << false
                                  << "Network camera registration is succeded!"
                                  << "ネットワークカメラの登録に成功しました!";
        QTest::newRow("showingError")
            << "showingError" << false << false << false
            << "Registration error occured. Check network connection of the network camera."
            << "登録エラーが発生しました。ネットワークカメラのネットワーク接続を確認してください。";
        QTest::newRow("showingErrorCheck")
            << "showingErrorCheck" << false << false << false
            << "The camera is already registered in the group. If you want to register again, "
               "please delete the registered camera."
            << "グループに登録済のカメラです。登録しなおす場合は登録カメラを削除してください。";
        QTest::newRow("showingErrorNoCameraGroup")
            << "showingErrorNoCameraGroup" << false << false << false
            << "There is no camera group to register. Please create a camera group in the web "
               "app and try again."
            << "登録先のカメラグループがありません。ウェブアプリでカメラグループを作成してから再度"
               "お試しください。";
        QTest::newRow("showingErrorCloudRequest")
            << "showingErrorCloudRequest" << false << false << false
            << "The Nimbora cloud service did not accept the registration request. Nothing was "
               "sent to the network camera. Please try again later."
            << "Nimboraクラウドサービスが登録要求を受け付けませんでした。ネットワークカメラには何"
               "も送信していません。しばらくしてから再度お試しください。";
        QTest::newRow("showingErrorCloudList")
            << "showingErrorCloudList" << false << false << false
            << "The camera list of the Nimbora cloud service could not be read, so the "
               "registration could not be confirmed."
            << "Nimboraクラウドサービスのカメラ一覧を読み取れなかったため、登録を確認できませんで"
               "した。";
        QTest::newRow("showingErrorOtherGroup")
            << "showingErrorOtherGroup" << false << false << false
            << "The network camera was registered in another camera group: Office (grp-2)."
            << "ネットワークカメラは別のカメラグループに登録されました: Office (grp-2)";
        // This step has two texts, depending on how far the sending got. The preview shows the one
        // for information that was sent; the other is covered by stopping().
        QTest::newRow("stoppedWaiting")
            << "stoppedWaiting" << false << false << false
            << "Stopped waiting for the registration. The connection information was sent to the "
               "network camera, which may still register itself. The camera list of the Nimbora "
               "cloud service will show it once it is registered."
            << "登録の確認を中止しました。接続情報はネットワークカメラに送信済みのため、ネットワー"
               "ク"
               "カメラが登録を完了する場合があります。登録されると、Nimboraクラウドサービスのカメ"
               "ラ一覧に表示されます。";
        QTest::newRow("showingErrorNoSerial")
            << "showingErrorNoSerial" << false << false << false
            << "The network camera did not tell its serial number, so its registration cannot be "
               "checked. Nothing was requested."
            << "ネットワークカメラがシリアル番号を返さないため、登録を確認できません。登録は要求"
               "していません。";
    }

    void presentation() {
        QFETCH(QString, step);
        QFETCH(bool, closable);
        QFETCH(bool, busy);
        QFETCH(bool, nextVisible);
        QFETCH(QString, english);
        QFETCH(QString, japanese);
        // The language is set before a fresh state is built, and both languages run through the
        // same flags, which must not depend on it. The last pass leaves Japanese set; init() goes
        // back to English for the next row.
        for (const QString &language : {QStringLiteral("en"), QStringLiteral("ja")}) {
            AppLocalizations::setCurrent(language);
            DeviceRegistratorDialogState state;
            state.previewStep(step);
            // The name given to previewStep must come back from stepName(), which also catches a
            // name that was not recognised and left the state in another step.
            QCOMPARE(state.stepName(), step);
            QCOMPARE(state.closable(), closable);
            QCOMPARE(state.busy(), busy);
            QCOMPARE(state.nextVisible(), nextVisible);
            QCOMPARE(state.message(), language == QLatin1String("en") ? english : japanese);
        }
    }

    // Neither the admin password nor the connection information reaches the log.
    void secretsStayOutOfTheLog() {
        const int camera = rowCameras.take();
        const QString password = QStringLiteral("SENTINEL-ADMIN-7");
        site->configureAgent(rowCameras.address(camera),
                             QJsonObject{{"checkAdminPassword", false}});
        // The capture starts before the state exists, so that what is logged during the opening
        // and the password check is included.
        auto capture = std::make_unique<LogCapture>();
        auto state = makeState(camera, false, true);
        // The camera's local API takes the sentinel as its admin password.
        answerAdminPassword(*state, password);
        state->start();
        QVERIFY(waitForStep(*state, [](Step step) { return step == Step::enteringPassword; }));
        // A wrong password keeps the dialog open; the sentinel is refused, then cancelled.
        QVERIFY(QTest::qWaitFor([&] { return !state->adminPasswordState()->checking(); }, 10000));
        // If the password was accepted, the state has already moved on and there is nothing to
        // cancel. If it was refused, the workflow would stay in enteringPassword until the wait
        // below timed out, so the test cancels and goes on.
        if (state->step() == Step::enteringPassword)
            state->adminPasswordState()->cancel();
        QVERIFY(waitUntilAsking(*state));
        state->setCameraName(QStringLiteral("Logged"));
        state->next();
        QVERIFY(waitUntilEnded(*state));
        // The token is not known beforehand, as the cloud issues it during the run. It is read
        // from what the agent received, which is JSON with a token field, and then searched for in
        // the log.
        const QString connectionInfo = site->agentState(rowCameras.address(camera))
                                           .value(QStringLiteral("connectionInfo"))
                                           .toString();
        const QString token = QJsonDocument::fromJson(connectionInfo.toUtf8())
                                  .object()
                                  .value(QStringLiteral("token"))
                                  .toString();
        // The text is copied out before the capture is released, and the capture ends before the
        // checks, so they work on a finished log.
        const QString text = capture->text();
        capture.reset();
        // An empty token would make the search below meaningless; this also shows that the
        // information did reach the agent.
        QVERIFY(!token.isEmpty());
        QVERIFY(!text.contains(token));
        // Searches for the beginning of the password only, so a shortened or partly masked form
        // would be found too.
        QVERIFY(!text.contains(QStringLiteral("SENTINEL")));
        // Guards the checks above: with an empty or unconnected log they would pass without
        // proving anything. This line shows that the sending step was captured.
        QVERIFY(text.contains(QStringLiteral("Connection info sent.")));
    }
};

// Runs with a core application and no GUI, which is enough because only the state is tested and no
// widget is created. The class is declared in a source file, so its generated moc code has to be
// included below it.
QTEST_GUILESS_MAIN(TestDeviceRegistratorDialog)
#include "test_device_registrator_dialog.moc"
