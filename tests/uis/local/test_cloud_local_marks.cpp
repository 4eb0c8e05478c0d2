/*
 * Runs a local-tab state against a simulated cloud and checks that each project's camera serials
 * decide the registration marks. The single test is one long sequence in which project, login
 * flag, simulator data and failure mode carry over from step to step, so the steps cannot be
 * reordered. A refresh starts a fetch whose answer arrives later; the test therefore polls a mark
 * or the simulator's request log before it compares.
 */
#include "cloud_simulator_process.h"
#include "ui_test_support.h"
#include "uis/app/app_states.h"
#include "uis/local/local_devices_content.h"

using namespace UiTestSupport;
using json = nlohmann::ordered_json;

// The Local tab's registration marks come from the current project's cloud cameras.
class TestCloudLocalMarks : public QObject {
    Q_OBJECT

    std::unique_ptr<CloudSimulatorProcess> sim;
    std::unique_ptr<RedidAveAPICaller> caller;

    int cameraRequests() {
        int count = 0;
        // Counts logged requests whose target contains "/cameras/"; the log runs on until
        // clearRequests(), so later expectations are running totals.
        for (const json &request : sim->requests())
            count += request.at("target").get<std::string>().find("/cameras/") != std::string::npos;
        return count;
    }

    static Device device(const char *serial) {
        Device d;
        d.ipAddress = QStringLiteral("192.168.0.10");
        d.serialNumber = QString::fromLatin1(serial);
        return d;
    }

private slots:
    void initTestCase() {
        sim = std::make_unique<CloudSimulatorProcess>();
        caller = std::make_unique<RedidAveAPICaller>(std::make_shared<MemoryTokenStore>(),
                                                     sim->connection());
        // The simulator is given the token before the caller uses it; the expiry set below lies
        // 3600000 ms, one hour, ahead.
        sim->control("POST", QStringLiteral("tokens"), {{"access_token", "marks-access"}});
        caller->setTokens(QStringLiteral("marks-access"),
                          QDateTime::currentMSecsSinceEpoch() + 3600000, QString());
    }
    void cleanupTestCase() {
        // The caller was built on the simulator's connection, so it goes first.
        caller.reset();
        sim.reset();
    }

    void marks() {
        CommonState &state = AppStates::commonStateProvider();
        state.setCurrentProjectID(QStringLiteral("prj-0001"));
        state.setLoggedIn(true);
        LocalDevicesContentState tab;
        tab.setCloudClient(caller.get());
        using Mark = LocalDevicesContentState::Mark;
        QCOMPARE(tab.getLeadingIcon(device("NMB21000001")), Mark::NotLogin);

        // Redraws while a fetch runs ask for no second one.
        sim->clearRequests();
        for (int i = 0; i < 5; ++i)
            tab.cameraRefresh(state);
        // No project has a serial "X", so its mark leaves NotLogin as soon as a camera list is
        // held.
        QVERIFY(waitFor([&] { return tab.getLeadingIcon(device("X")) != Mark::NotLogin; }));
        QCOMPARE(cameraRequests(), 1);
        QCOMPARE(tab.getLeadingIcon(device("NMB21000001")), Mark::Registered);
        QCOMPARE(tab.getLeadingIcon(device("nmb21000001")), Mark::Unregistered);
        QCOMPARE(tab.getLeadingIcon(device("NMB14000101")), Mark::Unregistered);

        // The next project's cameras replace the list.
        state.setCurrentProjectID(QStringLiteral("prj-0002"));
        tab.cameraRefresh(state);
        QVERIFY(
            waitFor([&] { return tab.getLeadingIcon(device("NMB14000101")) == Mark::Registered; }));

        // A failing fetch keeps the marks.
        sim->control("POST", QStringLiteral("misbehave"), {{"mode", "wrong_types"}});
        tab.cameraRefresh(state);
        // One fetch for each project and the failing one make 3; the short wait after it lets the
        // answer be handled.
        QVERIFY(waitFor([&] { return cameraRequests() == 3; }));
        QTest::qWait(50);
        QCOMPARE(tab.getLeadingIcon(device("NMB14000101")), Mark::Registered);
        sim->control("POST", QStringLiteral("misbehave"), {{"mode", "none"}});

        // A camera past the first page of a large project is marked too.
        json data = sim->control("GET", QStringLiteral("data"));
        json &cameras = data["projects"][1]["cameras"];
        // Indexes run from 0 to 129, so MANY-129 is the last camera of the second project, which
        // is the current one.
        for (int i = 0; i < 130; ++i)
            cameras.push_back({{"id", "cam-many-" + std::to_string(i)},
                               {"name", "Many"},
                               {"model_name", "NC-2100"},
                               {"serial_number", "MANY-" + std::to_string(i)},
                               {"camera_group", "grp-many"}});
        sim->setData(data);
        tab.cameraRefresh(state);
        QVERIFY(
            waitFor([&] { return tab.getLeadingIcon(device("MANY-129")) == Mark::Registered; }));
        QCOMPARE(tab.getLeadingIcon(device("MANY-0")), Mark::Registered);

        // Signed out: "Not Login" at once.
        state.setLoggedIn(false);
        tab.cameraRefresh(state);
        // Compared without waiting, because the refresh has to drop the list before it returns.
        QCOMPARE(tab.getLeadingIcon(device("NMB14000101")), Mark::NotLogin);
    }
};

NIMBORA_LOOPBACK_UI_TEST_MAIN(TestCloudLocalMarks)
#include "test_cloud_local_marks.moc"
