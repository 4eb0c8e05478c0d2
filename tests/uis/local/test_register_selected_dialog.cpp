#include "core/settings.h"
#include "l10n/app_localizations.h"
#include "registration_file/aes_encryption.h"
#include "registration_site.h"
#include "test_support.h"
#include "uis/app/app_states.h"
#include "uis/local/register_selected_dialog.h"
#include "uis/local/site_report_saver.h"

#include <QSignalSpy>
#include <QTest>

// "Register selected…" against the cloud simulator and simulated cameras whose agents redeem at
// it: what the table offers, and what the cloud holds once the batch has run.
using Step = RegisterSelectedDialogState::Step;
using RowState = RegisterSelectedRows::RowState;
using json = nlohmann::ordered_json;

namespace {

constexpr int cameraCount = 40;

QString address(int i) {
    return QStringLiteral("127.0.62.") + QString::number(10 + i);
}
QString serial(int i) {
    return QStringLiteral("BATCH-") + QString::number(1000 + i);
}

QList<RegistrationSite::Camera> siteCameras() {
    QList<RegistrationSite::Camera> cameras;
    for (int i = 0; i < cameraCount; ++i)
        cameras.append({address(i), serial(i), QJsonObject{{"adminRightsHeld", true}}, {}});
    return cameras;
}

} // namespace

class TestRegisterSelectedDialog : public QObject {
    Q_OBJECT

    std::unique_ptr<RegistrationSite> site;
    int next = 0;

    // The next `count` cameras no row has had, as the Local tab hands them over.
    QList<Device> take(int count) {
        QList<Device> devices;
        for (int i = 0; i < count; ++i, ++next)
            devices.append(Device{address(next), QStringLiteral("Cam %1").arg(next),
                                  QStringLiteral("NC-2100"), serial(next)});
        return devices;
    }

    std::unique_ptr<RegisterSelectedDialogState> open(const QList<Device> &devices) {
        auto state = std::make_unique<RegisterSelectedDialogState>();
        state->setCloudClient(site->client.get());
        state->setDeviceList(devices);
        state->start();
        if (!QTest::qWaitFor([&] { return state->step() != Step::preparing; }, 30000))
            return nullptr;
        return state;
    }

    static bool ran(RegisterSelectedDialogState &state) {
        return QTest::qWaitFor([&] { return state.step() == Step::done; }, 60000);
    }

    // Puts a camera's record into the project, as a registration of another day left it.
    void registerBefore(const Device &device, const std::string &group, const std::string &name) {
        json data = site->cloud.control("GET", QStringLiteral("data"));
        data["projects"][0]["cameras"].push_back(
            {{"id", "cam-before-" + device.serialNumber.toStdString()},
             {"name", name},
             {"model_name", "NC-2100"},
             {"serial_number", device.serialNumber.toStdString()},
             {"camera_group", group}});
        site->cloud.setData(data);
    }

    static QList<RowState> states(const RegisterSelectedDialogState &state) {
        QList<RowState> list;
        for (const auto &row : state.rowsConst())
            list << row.state;
        return list;
    }

private slots:
    void initTestCase() {
        AESEncryption::load(Settings::instance().keyTable);
        site = std::make_unique<RegistrationSite>(siteCameras());
        QVERIFY(site->started());
        AppStates::commonStateProvider().setCurrentProjectID(QStringLiteral("prj-0001"));
    }
    void init() {
        AppLocalizations::setCurrent(QStringLiteral("en"));
        site->resetCloud();
    }
    void cleanupTestCase() { site.reset(); }

    // Names: from the device names at first, after a pattern with its running number on demand,
    // each one editable; the number counts only the new cameras that are checked.
    void patternNames_data() {
        QTest::addColumn<QString>("pattern");
        QTest::addColumn<int>("number");
        QTest::addColumn<QString>("name");
        QTest::newRow("running number") << "Entrance-{n}" << 3 << "Entrance-3";
        QTest::newRow("number inside") << "Cam {n} north" << 12 << "Cam 12 north";
        QTest::newRow("twice") << "{n}/{n}" << 2 << "2/2";
        QTest::newRow("no {n}: after a hyphen") << "Lobby" << 1 << "Lobby-1";
        QTest::newRow("blanks around do not count") << "  Gate-{n} " << 4 << "Gate-4";
    }
    void patternNames() {
        QFETCH(QString, pattern);
        QFETCH(int, number);
        QFETCH(QString, name);
        QCOMPARE(RegisterSelectedDialogState::patternName(pattern, number), name);
    }

    // The table as it opens and as the user fills it: names, groups for all or per row, a
    // registered camera offered only in its record's place, an agent registered elsewhere left
    // out, and the password asked once when one camera needs it.
    void table() {
        const QList<Device> devices = take(5);
        registerBefore(devices.at(1), "grp-0101", "Old lobby");
        site->configureAgent(devices.at(2).ipAddress, {{"clientStatus", 3}});
        site->configureAgent(devices.at(3).ipAddress, {{"adminRightsHeld", false}});
        auto state = open(devices);
        QVERIFY(state);
        QCOMPARE(state->step(), Step::choosing);
        QCOMPARE(state->groupNames(), (QStringList{"Loading Dock", "Office"}));
        const auto &rows = state->rowsConst();
        QCOMPARE(rows.at(0).name, QStringLiteral("Cam %1").arg(next - 5));
        QVERIFY(rows.at(0).included);
        // Registered before: unchecked, in place of its record when checked.
        QVERIFY(!rows.at(1).included);
        QVERIFY(rows.at(1).record);
        QVERIFY(state->rows()
                    ->index(1)
                    .data(RegisterSelectedRows::NoteRole)
                    .toString()
                    .contains(QStringLiteral("\"Old lobby\" in Loading Dock")));
        // The agent says registered, the project does not know it: left out, with the reason.
        QCOMPARE(rows.at(2).state, RowState::leftOut);
        QVERIFY(!rows.at(2).included);
        state->setRowIncluded(2, true);
        QVERIFY(!state->rowsConst().at(2).included);
        // One camera needs the admin password: asked once, Register waits for it.
        QVERIFY(state->passwordNeeded());
        QVERIFY(!state->registerEnabled());
        state->setAdminPassword(QStringLiteral("admin"));
        QVERIFY(state->registerEnabled());
        state->setRowIncluded(3, false);
        QVERIFY(!state->passwordNeeded());

        state->setNamePattern(QStringLiteral("Entrance-{n}"));
        state->applyNamePattern();
        QCOMPARE(state->rowsConst().at(0).name, QStringLiteral("Entrance-1"));
        QCOMPARE(state->rowsConst().at(4).name, QStringLiteral("Entrance-2"));
        state->setRowName(4, QString());
        QVERIFY(!state->registerEnabled());
        state->useDeviceNames();
        QVERIFY(state->registerEnabled());

        QVERIFY(state->sameGroupForAll());
        state->setCommonGroupIndex(1);
        for (const auto &row : state->rowsConst())
            QCOMPARE(row.groupIndex, 1);
        state->setRowGroup(0, 0);
        QVERIFY(!state->sameGroupForAll());
        state->setSameGroupForAll(true);
        QCOMPARE(state->rowsConst().at(0).groupIndex, 1);
    }

    // What the batch ends with, by camera: each case sets up the cameras (agent settings), the
    // user's choices, and the outcome every row should reach, checked against the cloud's
    // records.
    void runs_data() {
        QTest::addColumn<QList<QJsonObject>>("agents");
        QTest::addColumn<QString>("pattern");      // "" keeps the device names
        QTest::addColumn<QList<int>>("groups");    // per row, empty: Office for all
        QTest::addColumn<QString>("password");     // typed when asked
        QTest::addColumn<int>("registeredBefore"); // this row's camera has a record, -1 none
        QTest::addColumn<bool>("replace");         // ... and is checked to go in its place
        QTest::addColumn<QList<RowState>>("ends");
        QTest::addColumn<QStringList>("outcomes"); // the rows' outcome words, "" any

        const QJsonObject plain;
        const QJsonObject needsPassword{{"adminRightsHeld", false}, {"checkAdminPassword", true}};
        const QJsonObject unreachable{{"misbehaviour", "refuse"}};
        const QString registrationError = QStringLiteral(
            "Failed: Registration error occured. Check network connection of the network camera.");
        using S = RowState;
        QTest::newRow("three new cameras, one group for all")
            << QList<QJsonObject>{plain, plain, plain} << "" << QList<int>{} << "" << -1 << false
            << QList<S>{S::registered, S::registered, S::registered} << QStringList{"", "", ""};
        QTest::newRow("a name pattern and a group per row")
            << QList<QJsonObject>{plain, plain, plain} << "Entrance-{n}" << QList<int>{0, 1, 0}
            << "" << -1 << false << QList<S>{S::registered, S::registered, S::registered}
            << QStringList{"", "", ""};
        QTest::newRow("one camera needs the password: proven there, not asked of the others")
            << QList<QJsonObject>{plain, needsPassword, plain} << "" << QList<int>{} << "admin"
            << -1 << false << QList<S>{S::registered, S::registered, S::registered}
            << QStringList{"", "", ""};
        QTest::newRow("a wrong password fails only that camera, as a wrong password")
            << QList<QJsonObject>{plain, needsPassword, plain} << "" << QList<int>{} << "nope" << -1
            << false << QList<S>{S::registered, S::failed, S::registered}
            << QStringList{"", "Failed: Password is not correct", ""};
        QTest::newRow("a registered camera is left out unless checked")
            << QList<QJsonObject>{plain, plain} << "" << QList<int>{} << "" << 0 << false
            << QList<S>{S::pending, S::registered} << QStringList{"", ""};
        QTest::newRow("a registered camera checked goes in its record's place")
            << QList<QJsonObject>{plain, plain} << "" << QList<int>{} << "" << 0 << true
            << QList<S>{S::registered, S::registered} << QStringList{"", ""};
        QTest::newRow("one camera failing, the others registered")
            << QList<QJsonObject>{plain, unreachable, plain} << "" << QList<int>{} << "" << -1
            << false << QList<S>{S::registered, S::failed, S::registered}
            << QStringList{"", registrationError, ""};
    }

    void runs() {
        QFETCH(QList<QJsonObject>, agents);
        QFETCH(QString, pattern);
        QFETCH(QList<int>, groups);
        QFETCH(QString, password);
        QFETCH(int, registeredBefore);
        QFETCH(bool, replace);
        QFETCH(QList<RowState>, ends);
        QFETCH(QStringList, outcomes);

        const QList<Device> devices = take(int(agents.size()));
        for (qsizetype i = 0; i < agents.size(); ++i)
            site->configureAgent(devices.at(i).ipAddress, agents.at(i));
        if (registeredBefore >= 0)
            registerBefore(devices.at(registeredBefore), "grp-0101", "Before");
        auto state = open(devices);
        QVERIFY(state);
        QCOMPARE(state->step(), Step::choosing);
        state->setCommonGroupIndex(1);
        for (qsizetype i = 0; i < groups.size(); ++i)
            state->setRowGroup(int(i), groups.at(i));
        if (!pattern.isEmpty()) {
            state->setNamePattern(pattern);
            state->applyNamePattern();
        }
        if (replace)
            state->setRowIncluded(registeredBefore, true);
        if (state->passwordNeeded())
            state->setAdminPassword(password);
        QVERIFY(state->registerEnabled());
        state->registerCameras();
        QVERIFY(ran(*state));

        QCOMPARE(states(*state), ends);
        int number = 0;
        for (qsizetype i = 0; i < devices.size(); ++i) {
            const auto &row = state->rowsConst().at(i);
            const json entry = site->cloudRecord(devices.at(i).serialNumber);
            if (!outcomes.at(i).isEmpty())
                QCOMPARE(row.outcome, outcomes.at(i));
            if (ends.at(i) != RowState::registered) {
                // Nothing new in the cloud for a camera that failed or was left out.
                if (int(i) != registeredBefore)
                    QVERIFY2(entry.is_null(), entry.dump().c_str());
                continue;
            }
            QVERIFY2(entry.is_object(), qPrintable(devices.at(i).serialNumber));
            QCOMPARE(row.outcome, QStringLiteral("Registered (camera %1)")
                                      .arg(QString::fromStdString(entry.value("id", ""))));
            if (replace && int(i) == registeredBefore) {
                // In place of its record: the record's group and name.
                QCOMPARE(entry.value("camera_group", ""), std::string("grp-0101"));
                QCOMPARE(entry.value("name", ""), std::string("Before"));
                continue;
            }
            ++number;
            const int group = groups.isEmpty() ? 1 : groups.at(i);
            QCOMPARE(entry.value("camera_group", ""),
                     std::string(group == 0 ? "grp-0101" : "grp-0102"));
            const QString name = pattern.isEmpty()
                                     ? devices.at(i).deviceName
                                     : RegisterSelectedDialogState::patternName(pattern, number);
            QCOMPARE(QString::fromStdString(entry.value("name", "")), name);
        }
        const bool passwordRefused =
            outcomes.contains(QStringLiteral("Failed: Password is not correct"));
        QCOMPARE(state->passwordError(),
                 passwordRefused ? QStringLiteral("Password is not correct") : QString());
        QCOMPARE(state->retryEnabled(), ends.contains(RowState::failed));
        // The site report remembers each camera's last batch action.
        for (qsizetype i = 0; i < devices.size(); ++i) {
            const auto action = SiteReportSaver::lastActions().value(
                LocalDevicesModel::selectionKey(devices.at(i)));
            QCOMPARE(action.outcome, ends.at(i) == RowState::registered
                                         ? QStringLiteral("registered")
                                     : ends.at(i) == RowState::failed ? QStringLiteral("failed")
                                                                      : QString());
        }
    }

    // "Retry failed" runs again only the cameras that failed, with the password typed anew, and
    // leaves the registered ones as they are.
    void retry() {
        const QList<Device> devices = take(3);
        // Its agent keeps the connection information and never redeems it.
        site->configureAgent(devices.at(1).ipAddress, {{"redeem", "never"}});
        site->configureAgent(devices.at(2).ipAddress,
                             {{"adminRightsHeld", false}, {"checkAdminPassword", true}});
        auto state = open(devices);
        QVERIFY(state);
        state->setAdminPassword(QStringLiteral("wrong"));
        state->registerCameras();
        QVERIFY(ran(*state));
        QCOMPARE(states(*state),
                 (QList<RowState>{RowState::registered, RowState::failed, RowState::failed}));
        QCOMPARE(state->passwordError(), QStringLiteral("Password is not correct"));
        const int requests =
            site->requestCount("POST", "/api/v1/projects/prj-0001/cameraregistrationrequests_v2/");
        site->configureAgent(devices.at(1).ipAddress, {{"redeem", ""}});
        state->setAdminPassword(QStringLiteral("admin"));
        QVERIFY(state->passwordError().isEmpty());
        QVERIFY(state->retryEnabled());
        state->retryFailed();
        QVERIFY(ran(*state));
        QCOMPARE(states(*state), (QList<RowState>{RowState::registered, RowState::registered,
                                                  RowState::registered}));
        // Two requests more: the registered camera was not asked again.
        QCOMPARE(
            site->requestCount("POST", "/api/v1/projects/prj-0001/cameraregistrationrequests_v2/"),
            requests + 2);
        QVERIFY(!state->retryEnabled());
        QVERIFY(state->summary().startsWith(QStringLiteral("3 registered")));
    }

    // Cancel midway, one camera at a time: the camera in hand ends, no new one starts, and the
    // summary names the cameras left; nothing was asked for them.
    void cancelMidway() {
        const QList<Device> devices = take(4);
        auto state = open(devices);
        QVERIFY(state);
        state->setJobsAtOnce(1);
        state->registerCameras();
        QCOMPARE(state->step(), Step::running);
        QVERIFY(state->stoppable());
        QVERIFY(QTest::qWaitFor(
            [&] { return state->rowsConst().at(0).state == RowState::registered; }, 30000));
        state->stop();
        QCOMPARE(state->step(), Step::stopping);
        QVERIFY(!state->closable());
        QVERIFY(ran(*state));
        const QList<RowState> ended = states(*state);
        QCOMPARE(ended.first(), RowState::registered);
        QCOMPARE(ended.last(), RowState::notStarted);
        QStringList left;
        for (qsizetype i = 0; i < ended.size(); ++i)
            if (ended.at(i) == RowState::notStarted) {
                left << devices.at(i).ipAddress;
                QCOMPARE(site->agentState(devices.at(i).ipAddress)
                             .value(QStringLiteral("connectionInfo"))
                             .toString(),
                         QString());
                QVERIFY(site->cloudRecord(devices.at(i).serialNumber).is_null());
            }
        QVERIFY(!left.isEmpty());
        QVERIFY2(state->summary().endsWith(QStringLiteral("Not started: ") +
                                           left.join(QStringLiteral(", "))),
                 qPrintable(state->summary()));
        QVERIFY(state->retryEnabled());
    }

    // A project without groups, or one whose lists cannot be read: the dialog says so and offers
    // only its end.
    void opening_data() {
        QTest::addColumn<int>("status"); // of the groups' answer; 0: an empty list
        QTest::addColumn<QString>("message");
        QTest::newRow("no group") << 0
                                  << "There is no camera group to register. Please create a "
                                     "camera group in the web app and try again.";
        QTest::newRow("groups unreadable")
            << 500
            << "The camera groups of the project could not be read. Check the network connection "
               "and try again.";
    }
    void opening() {
        QFETCH(int, status);
        QFETCH(QString, message);
        const std::string path = "/api/v1/projects/prj-0001/camera_groups/";
        if (status == 0)
            site->cloud.answer(QString::fromStdString(path), 200, R"({"count":0,"results":[]})");
        else
            site->cloud.answer(QString::fromStdString(path), status, "{}");
        auto state = open(take(1));
        QVERIFY(state);
        QCOMPARE(state->step(), Step::showingError);
        QVERIFY(state->ended());
        QCOMPARE(state->message(), message);
    }
};

QTEST_GUILESS_MAIN(TestRegisterSelectedDialog)
#include "test_register_selected_dialog.moc"
