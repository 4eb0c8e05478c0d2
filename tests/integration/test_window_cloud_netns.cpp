// The cloud workflows through the program's window, as an installer goes through them: the test
// process is the PC in a network namespace of its own (with a private D-Bus session and keyring
// for the sign-in), joined by a veth link to a site namespace that holds the simulated cameras;
// the cloud simulator listens on the PC's end of the link, where both the window and the cameras'
// agents reach it. The window is the program's own App.qml with the program's own settings; the
// test injects only the stand-in browser, the answers of the file dialogs and the time scale, and
// works the window with clicks and keys. Each workflow also meets a refusal (the cloud refusing the
// registration request, another camera's registration file, a camera that never asks for the
// password, an agent refusing the client switch) and tells it for what it is. Needs root; skips
// otherwise.

#include "registration_site.h"
#include "window_site.h"

#include <QFile>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>

namespace {
const QString pcAddress = QStringLiteral("10.36.0.1");
// Its agent needs the admin log-in data and checks the admin password.
const QString passwordCamera = QStringLiteral("10.36.0.10");
// The same, registered on a small window.
const QString smallCamera = QStringLiteral("10.36.0.14");
// Its agent holds the admin rights.
const QString plainCamera = QStringLiteral("10.36.0.11");
// Registered in place of a camera of the project.
const QString replacingCamera = QStringLiteral("10.36.0.12");
// Left unregistered: every operation is opened on it and left at once.
const QString spareCamera = QStringLiteral("10.36.0.13");
const QString adminPassword = QStringLiteral("Site-Admin-7351");

QList<RegistrationSite::Camera> siteCameras() {
    const QJsonObject rightsHeld{{QStringLiteral("apiVersion"), 1},
                                 {QStringLiteral("adminRightsHeld"), true}};
    const QJsonObject lapi{{QStringLiteral("adminPassword"), adminPassword}};
    const QJsonObject rightsNotHeld{{QStringLiteral("apiVersion"), 1},
                                    {QStringLiteral("adminRightsHeld"), false},
                                    {QStringLiteral("checkAdminPassword"), true}};
    return {{passwordCamera, QStringLiteral("WIN-1010"), rightsNotHeld, lapi,
             QStringLiteral("NC-2100"), QStringLiteral("Yard")},
            {smallCamera, QStringLiteral("WIN-1014"), rightsNotHeld, lapi,
             QStringLiteral("NC-2100"), QStringLiteral("Loft")},
            {plainCamera, QStringLiteral("WIN-1011"), rightsHeld, lapi, QStringLiteral("NC-2100"),
             QStringLiteral("Office door")},
            {replacingCamera, QStringLiteral("WIN-1012"), rightsHeld, lapi,
             QStringLiteral("NC-2100"), QStringLiteral("New west gate")},
            {spareCamera, QStringLiteral("WIN-1013"), rightsHeld, lapi, QStringLiteral("NC-1400"),
             QStringLiteral("Spare")}};
}
} // namespace

class TestWindowCloudNetns : public QObject {
    Q_OBJECT

    std::unique_ptr<SiteNamespace> _network;
    std::unique_ptr<RegistrationSite> _site;
    ScriptedFilePicker _files;
    QTemporaryDir _folder;
    WindowDriver _window;

    // The cloud's record of a serial number in the project, or null.
    nlohmann::ordered_json cloudRecord(const QString &serial) { return _site->cloudRecord(serial); }

    // The camera's information, once its dialog has heard the camera's agent.
    bool openCamera(const QString &address) {
        return _window.openCamera(address) && _window.waitForText(QStringLiteral("Admin rights"));
    }

    // The admin password box, once it asks: the password typed and "OK".
    bool answerPasswordBox(const QString &password) {
        return _window.waitForText(QStringLiteral("Enter admin password")) &&
               _window.type(QStringLiteral("adminPasswordField"), password) &&
               _window.click(QStringLiteral("adminPasswordOk"));
    }

    // The restore's password box cancelled: the restore says why it stops, and its end closes it.
    bool cancelPasswordBoxOfRestore() {
        return _window.click(QStringLiteral("adminPasswordCancel")) &&
               _window.waitGone(QStringLiteral("adminPasswordDialog")) &&
               _window.waitForTextOf(QStringLiteral("message"),
                                     QStringLiteral("Admin password not set")) &&
               _window.click(QStringLiteral("endButton")) &&
               _window.waitGone(QStringLiteral("deviceRestorerDialog"));
    }

private slots:
    void initTestCase() {
        if (!qEnvironmentVariableIsSet("NIMBORA_PRIVATE_KEYRING"))
            QSKIP("needs root for network namespaces and a private keyring; run the tests as "
                  "root to include it");
        const QString problem = WindowSite::start(pcAddress, siteCameras(), _network, _site);
        QVERIFY2(problem.isEmpty(), qPrintable(problem));
        QVERIFY2(_window.open(&_files), qPrintable(_window.errors()));
    }

    void cleanup() { _window.tidyAfterFailure(); }

    void cleanupTestCase() {
        _window.close();
        HomePageCloudState::setClientFactory(nullptr);
        _site.reset();
        _network.reset();
    }

    // "Log in": the browser follows the sign-in, the box says so, "Finish" closes it, the account
    // menu shows the user and the projects, and the secure store holds the sign-in.
    void signsIn() {
        QVERIFY(_window.click(QStringLiteral("logInAction")));
        QVERIFY(_window.waitForTextOf(QStringLiteral("logInButton"), QStringLiteral("Finish")));
        QVERIFY(_window.click(QStringLiteral("logInButton")));
        QVERIFY(_window.click(QStringLiteral("accountMenuAction")));
        QVERIFY(_window.waitForText(QStringLiteral("installer@example.com")));
        QVERIFY(_window.shown(QStringLiteral("Harbour Warehouse")));
        QVERIFY(_window.shown(QStringLiteral("Riverside Shop")));
        _window.key(Qt::Key_Escape);
        QVERIFY(_window.waitGone(QStringLiteral("installer@example.com")));
        QVERIFY(!_window.shown(QStringLiteral("logInAction")));
        // The sign-in is kept where the program keeps it, for the next run.
        RedidAveAPICaller nextRun(std::make_shared<KeychainTokenStore>(),
                                  CloudConnection::fromSettings());
        TestSupport::await(nextRun.load());
        QVERIFY(nextRun.hasAccessToken());
    }

    // The Local tab lists every camera of the site; a row opens the camera's information.
    void opensACameraFromTheLocalTab() {
        for (const auto &camera : siteCameras())
            QVERIFY(_window.waitForText(camera.address, 30000));
        QVERIFY(openCamera(spareCamera));
        QVERIFY(_window.shown(QStringLiteral("WIN-1013")));
        QVERIFY(_window.shown(QStringLiteral("Spare")));
        QVERIFY(
            _window.waitForText(QStringLiteral("Admin rights held, Not registered for Nimbora")));
        QVERIFY(_window.waitForEnabled(QStringLiteral("Register for Nimbora")));
        QVERIFY(_window.waitForEnabled(QStringLiteral("Enable Nimbora"), false));
        QVERIFY(_window.waitForEnabled(QStringLiteral("Back up registration file"), false));
        QVERIFY(_window.closeCamera());
    }

    // A camera whose agent needs the admin password: the password box asks for it, a wrong one is
    // refused under the field, the right one lets the registration go on into the chosen group;
    // over the registration dialog in both of its shapes.
    void registersWithTheAdminPassword_data() {
        QTest::addColumn<int>("width");
        QTest::addColumn<QString>("camera");
        QTest::addColumn<QString>("serial");
        QTest::addColumn<QString>("name");
        QTest::newRow("large window") << 1024 << passwordCamera << "WIN-1010"
                                      << "Yard camera";
        QTest::newRow("420 wide") << 420 << smallCamera << "WIN-1014"
                                  << "Loft camera";
    }

    void registersWithTheAdminPassword() {
        QFETCH(int, width);
        QFETCH(QString, camera);
        QFETCH(QString, serial);
        QFETCH(QString, name);
        _window.resize(width, 720);
        QVERIFY(openCamera(camera));
        QVERIFY(_window.click(QStringLiteral("registerEntry")));
        QVERIFY(answerPasswordBox(QStringLiteral("not-it")));
        QVERIFY(_window.waitForTextOf(QStringLiteral("adminPasswordError"),
                                      QStringLiteral("Password is not correct")));
        QVERIFY(answerPasswordBox(adminPassword));
        QVERIFY(_window.waitGone(QStringLiteral("adminPasswordDialog")));

        QVERIFY(_window.waitForTextOf(QStringLiteral("selectedGroupName"),
                                      QStringLiteral("Loading Dock")));
        QVERIFY(_window.click(QStringLiteral("groupButton")));
        QVERIFY(_window.click(QStringLiteral("Office")));
        QVERIFY(_window.waitGone(QStringLiteral("groupList")));
        QVERIFY(
            _window.waitForTextOf(QStringLiteral("selectedGroupName"), QStringLiteral("Office")));
        QVERIFY(_window.type(QStringLiteral("cameraNameField"), name));
        QVERIFY(_window.click(QStringLiteral("nextButton")));
        QVERIFY(_window.waitForTextOf(QStringLiteral("message"),
                                      QStringLiteral("Network camera registration is succeded!"),
                                      30000));
        QCOMPARE(_site->settledRegistration(camera), QStringLiteral("registered"));
        const auto record = cloudRecord(serial);
        QVERIFY(record.is_object());
        QCOMPARE(QString::fromStdString(record.value("name", "")), name);
        QCOMPARE(record.value("camera_group", ""), "grp-0102");
        QVERIFY(_window.click(QStringLiteral("endButton")));
        QVERIFY(_window.waitGone(QStringLiteral("deviceRegistratorDialog")));
        // The information shown follows the camera.
        QVERIFY(_window.waitForText(QStringLiteral("Admin rights held, Nimbora enabled")));
        QVERIFY(_window.waitForEnabled(QStringLiteral("registerEntry"), false));
        QVERIFY(_window.closeCamera());
        _window.resize(1024, 720);
    }

    // A camera whose agent holds the admin rights: no password box, straight to the form.
    void registersWithoutThePassword() {
        QVERIFY(openCamera(plainCamera));
        QVERIFY(_window.click(QStringLiteral("registerEntry")));
        QVERIFY(_window.waitForTextOf(QStringLiteral("selectedGroupName"),
                                      QStringLiteral("Loading Dock")));
        QVERIFY(!_window.shown(QStringLiteral("adminPasswordDialog")));
        QVERIFY(_window.type(QStringLiteral("cameraNameField"), QStringLiteral("Office door")));
        QVERIFY(_window.click(QStringLiteral("nextButton")));
        QVERIFY(_window.waitForTextOf(QStringLiteral("message"),
                                      QStringLiteral("Network camera registration is succeded!"),
                                      30000));
        const auto record = cloudRecord(QStringLiteral("WIN-1011"));
        QVERIFY(record.is_object());
        QCOMPARE(record.value("camera_group", ""), "grp-0101");
        QVERIFY(_window.click(QStringLiteral("endButton")));
        QVERIFY(_window.waitGone(QStringLiteral("deviceRegistratorDialog")));
        QVERIFY(_window.closeCamera());
    }

    // In place of another: the chooser lists the project's cameras, the chosen one's box says
    // "Choose", and the new camera takes its place in the cloud.
    void registersInPlaceOfAnother() {
        QVERIFY(cloudRecord(QStringLiteral("NMB21000002")).is_object());
        QVERIFY(openCamera(replacingCamera));
        QVERIFY(_window.click(QStringLiteral("registerReplacingEntry")));
        QVERIFY(_window.waitForText(QStringLiteral("instead of an already registered one")));
        // "Next" brings the chooser: the project's cameras under their groups.
        QVERIFY(_window.click(QStringLiteral("nextButton")));
        QVERIFY(_window.waitForText(QStringLiteral("Choose a device to replace")));
        QVERIFY(_window.click(QStringLiteral("Dock Gate West")));
        QVERIFY(_window.waitForText(QStringLiteral("NMB21000002")));
        QVERIFY(_window.click(QStringLiteral("chooseButton")));
        QVERIFY(_window.waitGone(QStringLiteral("cameraChooser")));
        QVERIFY(_window.waitForText(
            QStringLiteral("Network camera Dock Gate West (model name NC-2100) has been chosen")));
        QVERIFY(_window.click(QStringLiteral("nextButton")));
        QVERIFY(_window.waitForTextOf(QStringLiteral("message"),
                                      QStringLiteral("Network camera registration is succeded!"),
                                      30000));
        QVERIFY(cloudRecord(QStringLiteral("WIN-1012")).is_object());
        QVERIFY(cloudRecord(QStringLiteral("NMB21000002")).is_null());
        QVERIFY(_window.click(QStringLiteral("endButton")));
        QVERIFY(_window.waitGone(QStringLiteral("deviceRegistratorDialog")));
        QVERIFY(_window.closeCamera());
    }

    // The cloud refuses the registration request: the error step says it is the cloud service's
    // failure, the camera's agent was given no connection information, the cloud holds no record,
    // and "Exit" is the way out.
    void registrationTheCloudRefusesSaysSo() {
        _site->cloud.control(
            "POST", QStringLiteral("misbehave"),
            {{"mode", "status500"},
             {"path", "/api/v1/projects/prj-0001/cameraregistrationrequests_v2/"}});
        const auto behave = qScopeGuard([this] {
            _site->cloud.control("POST", QStringLiteral("misbehave"), {{"mode", "none"}});
        });
        QVERIFY(openCamera(spareCamera));
        QVERIFY(_window.click(QStringLiteral("registerEntry")));
        QVERIFY(_window.waitForTextOf(QStringLiteral("selectedGroupName"),
                                      QStringLiteral("Loading Dock")));
        QVERIFY(_window.type(QStringLiteral("cameraNameField"), QStringLiteral("Spare")));
        QVERIFY(_window.click(QStringLiteral("nextButton")));
        QVERIFY(_window.waitForTextOf(
            QStringLiteral("message"),
            QStringLiteral("The Nimbora cloud service did not accept the registration request. "
                           "Nothing was sent to the network camera. Please try again later.")));
        const QJsonObject agent = _site->agentState(spareCamera);
        QVERIFY2(agent.value(QStringLiteral("connectionInfo")).toString().isEmpty(),
                 qPrintable(QJsonDocument(agent).toJson()));
        QVERIFY(cloudRecord(QStringLiteral("WIN-1013")).is_null());
        QVERIFY(_window.waitForTextOf(QStringLiteral("endButton"), QStringLiteral("Exit")));
        QVERIFY(_window.click(QStringLiteral("endButton")));
        QVERIFY(_window.waitGone(QStringLiteral("deviceRegistratorDialog")));
        QVERIFY(_window.waitForText(QStringLiteral("Not registered for Nimbora")));
        QVERIFY(_window.closeCamera());
    }

    // The registered camera's registration file, through the save dialog: proposed as
    // tavix_cloud_rec.ini, a name without a dot gets ".ini", the snack bar says so.
    void backsUpTheRegistrationFile() {
        _files.requests.clear();
        _files.answers = {_folder.filePath(QStringLiteral("yard"))};
        QVERIFY(openCamera(passwordCamera));
        QVERIFY(_window.click(QStringLiteral("backUpEntry")));
        QVERIFY(_window.waitForText(QStringLiteral("Registration file backed up!")));
        QCOMPARE(_files.requests.size(), 1);
        QVERIFY(_files.requests[0].save);
        QCOMPARE(_files.requests[0].proposedName, QStringLiteral("tavix_cloud_rec.ini"));
        QCOMPARE(_files.requests[0].extensions, QStringList{QStringLiteral("ini")});
        QFile file(_folder.filePath(QStringLiteral("yard.ini")));
        QVERIFY(file.open(QIODevice::ReadOnly));
        QVERIFY(file.size() > 0);
        QVERIFY(_window.closeCamera());
    }

    // The file goes to the camera, whose agent never reports itself registered again: the restore
    // waits for it (bounded) and ends in the error step that says so, never in "finished"; its
    // end closes it. The agent holds the file it was sent.
    void restoreWhereTheCameraNeverComesBack() {
        _site->forget(passwordCamera);
        _site->configureAgent(passwordCamera, {{QStringLiteral("restore"), "never"}});
        const auto putBack = qScopeGuard([&] {
            _site->configureAgent(passwordCamera, {{QStringLiteral("restore"), ""}});
        });
        _files.requests.clear();
        _files.answers = {_folder.filePath(QStringLiteral("yard.ini"))};
        QVERIFY(openCamera(passwordCamera));
        QVERIFY(_window.click(QStringLiteral("restoreEntry")));
        QVERIFY(_window.click(QStringLiteral("nextButton")));
        QVERIFY(answerPasswordBox(adminPassword));
        QVERIFY(_window.waitGone(QStringLiteral("adminPasswordDialog")));
        QVERIFY(_window.waitForTextOf(QStringLiteral("message"),
                                      QStringLiteral("The file was sent, but the network camera "
                                                     "did not come back into service."),
                                      30000));
        QCOMPARE(_site->agentState(passwordCamera).value(QStringLiteral("registration")).toString(),
                 QStringLiteral("never"));
        QVERIFY(_window.click(QStringLiteral("endButton")));
        QVERIFY(_window.waitGone(QStringLiteral("deviceRestorerDialog")));
        QVERIFY(_window.closeCamera());
    }

    // The camera forgets its registration; the backed-up file, chosen in the open dialog after
    // the admin password, brings it back. The password box opens over the restore dialog in both
    // of its shapes.
    void restoresFromTheBackup_data() {
        QTest::addColumn<int>("width");
        QTest::newRow("large window") << 1024;
        QTest::newRow("420 wide") << 420;
    }

    void restoresFromTheBackup() {
        QFETCH(int, width);
        _window.resize(width, 720);
        _site->forget(passwordCamera);
        _files.requests.clear();
        _files.answers = {_folder.filePath(QStringLiteral("yard.ini"))};
        QVERIFY(openCamera(passwordCamera));
        QVERIFY(_window.waitForText(QStringLiteral("Not registered for Nimbora")));
        QVERIFY(_window.click(QStringLiteral("restoreEntry")));
        QVERIFY(_window.waitForText(QStringLiteral("Restoring Nimbora into Yard (10.36.0.10).")));
        QVERIFY(_window.click(QStringLiteral("nextButton")));
        QVERIFY(answerPasswordBox(adminPassword));
        QVERIFY(_window.waitGone(QStringLiteral("adminPasswordDialog")));
        QVERIFY(_window.waitForTextOf(QStringLiteral("message"),
                                      QStringLiteral("Restoration finished!"), 30000));
        QCOMPARE(_files.requests.size(), 1);
        QVERIFY(!_files.requests[0].save);
        QCOMPARE(_site->settledRegistration(passwordCamera), QStringLiteral("registered"));
        QVERIFY(_window.click(QStringLiteral("endButton")));
        QVERIFY(_window.waitGone(QStringLiteral("deviceRestorerDialog")));
        QVERIFY(_window.waitForText(QStringLiteral("Nimbora enabled")));
        QVERIFY(_window.closeCamera());
        _window.resize(1024, 720);
    }

    // Another camera's registration file (the yard camera's back-up, on the spare camera): refused
    // before anything is changed, the message names both serial numbers, the camera's users and
    // its agent are as they were.
    void restoreOfAnotherCamerasFileIsRefused() {
        const QJsonArray usersBefore = _site->localUsers(spareCamera);
        _files.requests.clear();
        _files.answers = {_folder.filePath(QStringLiteral("yard.ini"))};
        QVERIFY(openCamera(spareCamera));
        QVERIFY(_window.click(QStringLiteral("restoreEntry")));
        QVERIFY(_window.click(QStringLiteral("nextButton")));
        QVERIFY(answerPasswordBox(adminPassword));
        QVERIFY(_window.waitGone(QStringLiteral("adminPasswordDialog")));
        QVERIFY(_window.waitForTextOf(
            QStringLiteral("message"),
            QStringLiteral("This file belongs to the camera with serial number WIN-1010, not to "
                           "this camera (serial number WIN-1013). Nothing was changed.")));
        QCOMPARE(_files.requests.size(), 1);
        QCOMPARE(_site->localUsers(spareCamera), usersBefore);
        const QJsonObject agent = _site->agentState(spareCamera);
        QVERIFY2(agent.value(QStringLiteral("registrationFile")).toString().isEmpty() &&
                     agent.value(QStringLiteral("clientStatus")).toInt() == 0,
                 qPrintable(QJsonDocument(agent).toJson()));
        QVERIFY(_window.click(QStringLiteral("endButton")));
        QVERIFY(_window.waitGone(QStringLiteral("deviceRestorerDialog")));
        QVERIFY(_window.waitForText(QStringLiteral("Not registered for Nimbora")));
        QVERIFY(_window.closeCamera());
    }

    // A camera that answers the log-in without asking for a password: the box says so under the
    // field and stays open; its Cancel ends the restore.
    void passwordBoxSaysTheCameraDidNotAsk() {
        _site->configureLocal(spareCamera, {{QStringLiteral("noAuth"), true}});
        const auto asks = qScopeGuard([this] {
            _site->configureLocal(spareCamera, {{QStringLiteral("noAuth"), false}});
        });
        QVERIFY(openCamera(spareCamera));
        QVERIFY(_window.click(QStringLiteral("restoreEntry")));
        QVERIFY(_window.click(QStringLiteral("nextButton")));
        QVERIFY(answerPasswordBox(adminPassword));
        QVERIFY(_window.waitForTextOf(
            QStringLiteral("adminPasswordError"),
            QStringLiteral("The network camera did not ask for a password, so the password could "
                           "not be verified.")));
        QVERIFY(_window.shown(QStringLiteral("adminPasswordDialog")));
        QVERIFY(_window.waitForEnabled(QStringLiteral("adminPasswordCancel")));
        QVERIFY(cancelPasswordBoxOfRestore());
        QVERIFY(_window.closeCamera());
    }

    // The password box cancelled: the restore says why it stops and offers its end.
    void cancelledPasswordEndsTheRestore() {
        QVERIFY(openCamera(spareCamera));
        QVERIFY(_window.click(QStringLiteral("restoreEntry")));
        QVERIFY(_window.click(QStringLiteral("nextButton")));
        QVERIFY(_window.waitForText(QStringLiteral("Enter admin password")));
        QVERIFY(cancelPasswordBoxOfRestore());
        QVERIFY(_window.closeCamera());
    }

    // "Disable Nimbora", then, as the information now says, "Enable Nimbora".
    void switchesTheCloudClientOffAndOn() {
        const auto clientStatus = [this] {
            return _site->agentState(plainCamera).value(QStringLiteral("clientStatus")).toInt();
        };
        QCOMPARE(clientStatus(), 3);
        QVERIFY(openCamera(plainCamera));
        QVERIFY(_window.click(QStringLiteral("Disable Nimbora")));
        QVERIFY(
            _window.waitForTextOf(QStringLiteral("message"), QStringLiteral("Nimbora disabled!")));
        QCOMPARE(clientStatus(), 1);
        QVERIFY(_window.click(QStringLiteral("finishButton")));
        QVERIFY(_window.waitGone(QStringLiteral("clientEnablerDialog")));
        QVERIFY(_window.waitForText(QStringLiteral("Admin rights held, Nimbora disabled")));
        QVERIFY(_window.click(QStringLiteral("Enable Nimbora")));
        QVERIFY(
            _window.waitForTextOf(QStringLiteral("message"), QStringLiteral("Nimbora enabled!")));
        QCOMPARE(clientStatus(), 3);
        QVERIFY(_window.click(QStringLiteral("finishButton")));
        QVERIFY(_window.waitGone(QStringLiteral("clientEnablerDialog")));
        QVERIFY(_window.waitForText(QStringLiteral("Disable Nimbora")));
        QVERIFY(_window.closeCamera());
    }

    // An agent that refuses the switch: the error step says so and "OK" is the way out; the
    // camera's client stays on, and the information asked again afterwards says so.
    void clientSwitchTheAgentRefusesSaysSo() {
        QVERIFY(openCamera(plainCamera));
        QVERIFY(_window.waitForText(QStringLiteral("Admin rights held, Nimbora enabled")));
        _site->configureAgent(plainCamera, {{QStringLiteral("misbehaviour"), "notFound"}});
        auto behave = qScopeGuard([this] {
            _site->configureAgent(plainCamera, {{QStringLiteral("misbehaviour"), ""}});
        });
        QVERIFY(_window.click(QStringLiteral("Disable Nimbora")));
        QVERIFY(_window.waitForTextOf(
            QStringLiteral("message"),
            QStringLiteral("Could not communicate properly with the network camera.")));
        behave.dismiss();
        _site->configureAgent(plainCamera, {{QStringLiteral("misbehaviour"), ""}});
        QCOMPARE(_site->agentState(plainCamera).value(QStringLiteral("clientStatus")).toInt(), 3);
        QVERIFY(_window.waitForTextOf(QStringLiteral("finishButton"), QStringLiteral("OK")));
        QVERIFY(_window.click(QStringLiteral("finishButton")));
        QVERIFY(_window.waitGone(QStringLiteral("clientEnablerDialog")));
        QVERIFY(_window.waitForText(QStringLiteral("Admin rights held, Nimbora enabled")));
        QVERIFY(_window.waitForText(QStringLiteral("Disable Nimbora")));
        QVERIFY(_window.closeCamera());
    }

    // "Export list" writes the rows as shown to the file chosen in the save dialog.
    void exportsTheCameraList() {
        const QString path = _folder.filePath(QStringLiteral("cameras.csv"));
        _files.requests.clear();
        _files.answers = {path};
        QVERIFY(_window.waitForEnabled(QStringLiteral("refreshAction")));
        QVERIFY(_window.click(QStringLiteral("exportListAction")));
        QVERIFY(_window.waitForText(QStringLiteral("5 cameras written to")));
        QCOMPARE(_files.requests.size(), 1);
        QVERIFY(_files.requests[0].proposedName.endsWith(QStringLiteral(".csv")));
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QString csv = QString::fromUtf8(file.readAll());
        for (const auto &camera : siteCameras())
            QVERIFY2(csv.contains(camera.address) && csv.contains(camera.serial), qPrintable(csv));
    }

    // Control, Shift, Alt and the chord's letter: pro mode, said by a snack bar whose "Close"
    // hides it.
    void entersProMode() {
        _window.key(Qt::Key_P, Qt::ControlModifier | Qt::ShiftModifier | Qt::AltModifier);
        QVERIFY(_window.waitForText(QStringLiteral("Moved to pro mode.")));
        QVERIFY(_window.click(QStringLiteral("snackBarClose")));
        QVERIFY(_window.waitGone(QStringLiteral("Moved to pro mode.")));
    }

    // Every operation of the information dialog opens from its entry, on a large and on a small
    // window, and is left at its first step by the way out it shows: Cancel in a box, the close
    // icon on a full window, Escape for the box that every size shows.
    void everyOperationOpensAndHasAWayOut_data() {
        QTest::addColumn<int>("width");
        QTest::addColumn<QString>("camera");
        QTest::addColumn<QString>("entry");
        QTest::addColumn<QString>("dialog");
        QTest::addColumn<QString>("firstText");
        QTest::addColumn<QString>("wayOut");
        struct Operation {
            const char *name;
            QString camera;
            const char *entry;
            const char *dialog;
            const char *firstText;
            const char *boxWayOut;
        };
        const QList<Operation> operations{
            {"register", spareCamera, "registerEntry", "deviceRegistratorDialog",
             "Choose a camera group", "cancelButton"},
            {"register replacing", spareCamera, "registerReplacingEntry", "deviceRegistratorDialog",
             "instead of an already registered one", "cancelButton"},
            {"restore", spareCamera, "restoreEntry", "deviceRestorerDialog",
             "Restoring Nimbora into Spare", "cancelButton"},
            {"SD card", spareCamera, "sdCardEntry", "sdCardFormatterDialog",
             "Formatting a SD card that is inserted", "cancelButton"},
            {"network", spareCamera, "networkEntry", "networkSettingDialog",
             "ネットワークの設定を変更します", "extraButton"},
            {"logs", spareCamera, "logsEntry", "logsReceiverDialog",
             "Retrieving logs from this network camera", "cancelButton"},
            // The switch acts at once: off on the large window, on again on the small one.
            {"client switch", plainCamera, "clientSwitchEntry", "clientEnablerDialog",
             "Nimbora disabled!", nullptr}};
        for (const int width : {1024, 420})
            for (const Operation &operation : operations)
                QTest::addRow("%s, %d wide", operation.name, width)
                    << width << operation.camera << operation.entry << operation.dialog
                    << (!operation.boxWayOut && width <= 500 ? "Nimbora enabled!"
                                                             : operation.firstText)
                    << (!operation.boxWayOut ? "Escape"
                        : width > 500        ? operation.boxWayOut
                                             : "closeIcon");
    }

    void everyOperationOpensAndHasAWayOut() {
        QFETCH(int, width);
        QFETCH(QString, camera);
        QFETCH(QString, entry);
        QFETCH(QString, dialog);
        QFETCH(QString, firstText);
        QFETCH(QString, wayOut);
        _window.resize(width, 720);
        QVERIFY(openCamera(camera));
        QVERIFY(_window.click(entry));
        QVERIFY(_window.waitForText(firstText));
        QVERIFY(_window.shown(dialog));
        if (wayOut == QLatin1String("Escape"))
            _window.key(Qt::Key_Escape);
        else
            QVERIFY(_window.click(wayOut));
        QVERIFY(_window.waitGone(dialog));
        QVERIFY(_window.shown(QStringLiteral("localDeviceInformationDialog")));
        _window.key(Qt::Key_Escape);
        QVERIFY(_window.waitGone(QStringLiteral("localDeviceInformationDialog")));
    }

    // The back-up's save dialog, cancelled: nothing is written, no snack bar.
    void backUpCancelledWritesNothing() {
        _window.resize(1024, 720);
        _files.requests.clear();
        _files.answers = {QString()};
        QVERIFY(openCamera(plainCamera));
        QVERIFY(_window.click(QStringLiteral("backUpEntry")));
        QVERIFY(WindowDriver::waitUntil([this] { return _files.requests.size() == 1; }));
        QVERIFY(_window.waitForEnabled(QStringLiteral("backUpEntry")));
        QVERIFY(!_window.shown(QStringLiteral("Registration file backed up!")));
        QVERIFY(_window.closeCamera());
    }

    // Signed in, by keys alone: the Cloud tab's camera opens its information with the keyboard on
    // Close and its copy buttons on the way; the registration's form takes the keyboard in the
    // camera name, the group list opens on the chosen group and moves with Down, Enter chooses;
    // Escape leaves the registration once the list has closed, and then the information dialog.
    void cloudAndRegistrationDialogsByKeys() {
        _window.resize(1024, 720);
        _window.key(Qt::Key_2, Qt::ControlModifier);
        const QStringList rows{QStringLiteral("groupRow"), QStringLiteral("cameraRow"),
                               QStringLiteral("separatorRow")};
        for (int i = 0; i < 20 && !rows.contains(_window.focusName()); ++i)
            _window.key(Qt::Key_Tab);
        QVERIFY(_window.moveFocusTo(QStringLiteral("cameraRow"), Qt::Key_Down));
        _window.key(Qt::Key_Return);
        QVERIFY(WindowDriver::waitUntil(
            [&] { return _window.shown(QStringLiteral("cloudDeviceInformationDialog")); }));
        QVERIFY(_window.waitForFocus(QStringLiteral("closeButton")));
        // Tab goes round the box: from Close to its first copy button.
        _window.key(Qt::Key_Tab);
        QVERIFY2(_window.focusName().startsWith(QLatin1String("copy_")),
                 qPrintable(_window.focusName()));
        _window.key(Qt::Key_Escape);
        QVERIFY(_window.waitGone(QStringLiteral("cloudDeviceInformationDialog")));

        _window.key(Qt::Key_1, Qt::ControlModifier);
        _window.key(Qt::Key_F, Qt::ControlModifier);
        for (const QChar c : spareCamera)
            _window.key(Qt::Key(c.toLatin1()));
        _window.key(Qt::Key_Return);
        QVERIFY(WindowDriver::waitUntil(
            [&] { return _window.window()->activeFocusItem()->inherits("QQuickItemDelegate"); }));
        _window.key(Qt::Key_Return);
        QVERIFY(WindowDriver::waitUntil(
            [&] { return _window.shown(QStringLiteral("localDeviceInformationDialog")); }));
        QVERIFY(_window.waitForEnabled(QStringLiteral("Register for Nimbora")));
        QVERIFY(_window.moveFocusTo(QStringLiteral("registerEntry"), Qt::Key_Up));
        _window.key(Qt::Key_Return);
        QVERIFY(_window.waitForText(QStringLiteral("Choose a camera group")));
        QVERIFY(_window.waitForFocus(QStringLiteral("cameraNameField")));
        QVERIFY(_window.moveFocusTo(QStringLiteral("groupButton"), Qt::Key_Backtab));
        _window.key(Qt::Key_Return);
        QVERIFY(
            WindowDriver::waitUntil([&] { return _window.shown(QStringLiteral("groupList")); }));
        QVERIFY(_window.waitForFocus(QStringLiteral("groupRow")));
        _window.key(Qt::Key_Down);
        _window.key(Qt::Key_Return);
        QVERIFY(_window.waitGone(QStringLiteral("groupList")));
        QVERIFY(!_window.text(QStringLiteral("selectedGroupName")).isEmpty());
        // Once the group list has closed, the keyboard is back on its button and Escape leaves
        // the registration.
        QVERIFY(_window.waitForFocus(QStringLiteral("groupButton")));
        _window.key(Qt::Key_Escape);
        QVERIFY(_window.waitGone(QStringLiteral("deviceRegistratorDialog")));
        _window.key(Qt::Key_Escape);
        QVERIFY(_window.waitGone(QStringLiteral("localDeviceInformationDialog")));
    }
};

NIMBORA_WINDOW_TEST_MAIN(TestWindowCloudNetns)
#include "test_window_cloud_netns.moc"
