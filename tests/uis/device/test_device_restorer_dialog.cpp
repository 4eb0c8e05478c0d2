/*
 * Runs the state behind the restore dialog, without a window, from the first step to an end step
 * against a RegistrationSite that plays the cameras, their agents and the cloud. A test writes an
 * encrypted registration file to a temporary directory, queues its path in a scripted file picker,
 * arranges the admin password answer and calls next(). It then checks the step reached, the local
 * users on the camera and the file the agent received. The site, the picker and the loaded key
 * table are shared by all tests, so init() resets what it can and tests that touch a camera take
 * one of their own.
 */
#include "camera/tavix_api_caller.h"
#include "core/settings.h"
#include "l10n/app_localizations.h"
#include "log_capture.h"
#include "registration_dialog_rows.h"
#include "registration_file/aes_encryption.h"
#include "test_support.h"
#include "uis/components/file_picker.h"
#include "uis/device/device_restorer_dialog.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using Step = DeviceRestorerDialogState::Step;
using TestSupport::await;

namespace {

// One full run calls take() 18 times: 2 rows of restores, 12 of failures, 2 of registeredAgain,
// and one each for the stop and log tests. A new test or data row that takes a camera adds to
// that.
RowCameras rowCameras(QStringLiteral("127.0.62."), QStringLiteral("RST-"), 26);

// Every camera starts with a second local user "cloud" (id 5, level 2) besides admin.
QList<RegistrationSite::Camera> siteCameras() {
    // The values are picked to be told apart later: level 2 differs from the level 1 given to a
    // user the restore adds, and the password "old" from any password in a file. Id 5 is the
    // highest, so an added user is expected at id 6.
    const QJsonArray users{QJsonObject{{"UerID", 0},
                                       {"UserName", "admin"},
                                       {"Level", 0},
                                       {"Password", "admin"},
                                       {"BasePermission", 4095}},
                           QJsonObject{{"UerID", 5},
                                       {"UserName", "cloud"},
                                       {"Level", 2},
                                       {"Password", "old"},
                                       {"BasePermission", 4071}}};
    return rowCameras.site(QJsonObject{}, QJsonObject{{QStringLiteral("users"), users}});
}

// The four fields of a container: cipher text, key name, nonce, tag.
QList<QByteArray> containerFields(const QString &container) {
    // Undoes the layers from the outside in: base64 over the whole, then zlib, then a comma-joined
    // list whose parts are base64 again. No key is needed, because the cipher text is only split
    // off, not decrypted.
    const QByteArray joined =
        AESEncryption::zlibDecompress(QByteArray::fromBase64(container.toLatin1()));
    QList<QByteArray> fields;
    // Splitting on commas cannot cut a field in two, since the base64 alphabet has no comma.
    for (const QByteArray &part : joined.split(','))
        fields.append(QByteArray::fromBase64(part));
    return fields;
}

// Needs the key table loaded. Text that does not parse as a JSON object gives an empty object, so
// a caller's comparison with an expected value then fails instead of crashing.
QJsonObject contentOf(const QString &container) {
    return QJsonDocument::fromJson(AESEncryption::decryptNow(container).toUtf8()).object();
}

} // namespace

// Qt Test calls the private slots by name: a slot ending in _data fills the table for the slot
// without that ending, which then runs once per row.
class TestDeviceRestorerDialog : public QObject {
    Q_OBJECT

    std::unique_ptr<RegistrationSite> site;
    // Installed by pointer for the whole program, so it has to outlive each dialog state that asks
    // for a file; cleanupTestCase() takes it out again before it is destroyed.
    ScriptedFilePicker picker;
    // Removed from the disk together with the test object. Names are shared by all tests, so most
    // files carry the camera number to stay distinct.
    QTemporaryDir files;

    // The file is flushed and closed when the local QFile goes out of scope, so the bytes are on
    // disk before the caller hands the path to the picker. A second write under the same name
    // replaces the first.
    QString writeFile(const QString &name, const QByteArray &bytes) {
        const QString path = files.filePath(name);
        QFile file(path);
        file.open(QIODevice::WriteOnly);
        file.write(bytes);
        return path;
    }

    // Builds a valid container, so the key table must be loaded when it is called. The admin
    // password in it, "file-admin", deliberately differs from the camera's "admin", which lets
    // restores() see that it was replaced; "extra" is a key that must pass through the restore
    // unchanged.
    static QString registrationFile(const QString &serial, const QString &user,
                                    const QString &password) {
        const QJsonObject content{
            {QStringLiteral("device"), QJsonObject{{"admin_pass", "file-admin"},
                                                   {"serial_num", serial},
                                                   {"user", user},
                                                   {"pass", password}}},
            {QStringLiteral("extra"), QStringLiteral("kept")}};
        return AESEncryption::encryptNow(
            QString::fromUtf8(QJsonDocument(content).toJson(QJsonDocument::Compact)));
    }

    // The body of the last registration file the agent received, as sent.
    QString lastSentFile(const QString &address) {
        // The agent's state lists its requests oldest first as the loop reads it, so walking from
        // the end finds the latest file. Bodies are kept as base64, and an empty string means that
        // no file was sent, which failures() relies on.
        const QJsonArray requests =
            site->agentState(address).value(QStringLiteral("requests")).toArray();
        for (qsizetype i = requests.size() - 1; i >= 0; --i) {
            const QJsonObject request = requests[i].toObject();
            if (request.value(QStringLiteral("path")).toString() == QLatin1String("/QR_coad"))
                return QString::fromUtf8(QByteArray::fromBase64(
                    request.value(QStringLiteral("bodyBase64")).toString().toLatin1()));
        }
        return {};
    }

    // The steps the state went through are appended to `steps` when given.
    std::unique_ptr<DeviceRestorerDialogState> run(int camera, std::optional<QString> password,
                                                   const QString &filePath,
                                                   QList<Step> *steps = nullptr) {
        auto state = std::make_unique<DeviceRestorerDialogState>();
        // Connected before the device is set, so a step change caused by setDevice() would show up
        // in the list too. The lambda holds the raw pointer because the local unique_ptr is gone
        // once the state is returned, while the connection lives as long as the state.
        if (steps)
            connect(state.get(), &StepDialogState::stepChanged, state.get(),
                    [steps, raw = state.get()] { steps->append(raw->step()); });
        state->setDevice(Device{rowCameras.address(camera), QStringLiteral("Entrance"),
                                QStringLiteral("NC-2100"), rowCameras.serial(camera)});
        // The password answer and the file path are both in place before next() starts the
        // workflow, which asks for them on its own.
        answerAdminPassword(*state, password);
        picker.answers = {filePath};
        state->next();
        // A timeout does not fail the test here: the state is returned as it is, the warning names
        // the step it hung in, and the caller's comparison of the step fails.
        const bool ended = QTest::qWaitFor([&] { return state->ended(); }, 30000);
        if (!ended)
            qWarning() << "still in" << state->stepName();
        return state;
    }

private slots:
    void initTestCase() {
        // The key table comes first because the tests encrypt and decrypt registration files with
        // it.
        AESEncryption::load(Settings::instance().keyTable);
        FilePicker::install(&picker);
        site = std::make_unique<RegistrationSite>(siteCameras());
        QVERIFY(site->started());
    }
    // Runs before each test and each data row. The noKeyTable row unloads the key table and
    // presentation() leaves the language on Japanese, so both are set again here; the picker's
    // requests are cleared so that restores() can expect exactly one.
    void init() {
        AppLocalizations::setCurrent(QStringLiteral("en"));
        AESEncryption::load(Settings::instance().keyTable);
        site->resetCloud();
        picker.requests.clear();
    }
    void cleanupTestCase() {
        // The pointer is withdrawn while the picker still exists, so nothing is left pointing at a
        // destroyed member.
        FilePicker::install(nullptr);
        site.reset();
    }

    // The file's user brought in line on the camera, the proven admin password in the file, a new
    // container sent.
    void restores_data() {
        QTest::addColumn<QString>("user");
        QTest::addColumn<int>("id");
        QTest::addColumn<int>("level");
        QTest::addColumn<int>("permission");
        QTest::addColumn<int>("userCount");
        QTest::newRow("existing user keeps its id and level") << "cloud" << 5 << 2 << 4071 << 2;
        // The camera starts with ids 0 and 5, so the new user is expected at id 6 and the count
        // goes from 2 to 3. Level 1 is what sets an added user apart from "cloud", which keeps its
        // level 2.
        QTest::newRow("missing user is added at level 1 with 4071")
            << "installer" << 6 << 1 << 4071 << 3;
    }

    void restores() {
        QFETCH(QString, user);
        QFETCH(int, id);
        QFETCH(int, level);
        QFETCH(int, permission);
        QFETCH(int, userCount);
        const int camera = rowCameras.take();
        // Kept in a variable as well as written to disk, because the checks at the end compare its
        // fields with those of the container that was sent.
        const QString container = registrationFile(rowCameras.serial(camera), user, "file-pass");
        const QString path =
            writeFile(QStringLiteral("restore-%1.ini").arg(camera), container.toUtf8());
        QList<Step> steps;
        auto state = run(camera, QStringLiteral("admin"), path, &steps);
        QCOMPARE(state->step(), Step::finished);
        // Finished only after waiting for the camera to report itself registered again; each step
        // is told once, as it is entered (the device named in the first is no step change).
        QCOMPARE(steps, (QList<Step>{Step::enteringPassword, Step::waitingFile, Step::sending,
                                     Step::waitingForCamera, Step::finished}));
        // A single request proves that the user is asked for the file once; its filter and title
        // are part of what the dialog promises.
        QCOMPARE(picker.requests.size(), 1);
        QCOMPARE(picker.requests.first().extensions, QStringList{QStringLiteral("ini")});
        QCOMPARE(picker.requests.first().title,
                 QStringLiteral("Choose a file to use for restoration."));

        const QJsonArray users = site->localUsers(rowCameras.address(camera));
        QCOMPARE(users.size(), userCount);
        // For "cloud" the password goes from "old" to "file-pass" while id, level and permission
        // stay as they were; for "installer" the whole entry is new.
        const QJsonObject restored = site->localUser(rowCameras.address(camera), user);
        QCOMPARE(restored.value(QStringLiteral("UerID")).toInt(), id);
        QCOMPARE(restored.value(QStringLiteral("Level")).toInt(), level);
        QCOMPARE(restored.value(QStringLiteral("Password")).toString(),
                 QStringLiteral("file-pass"));
        QCOMPARE(restored.value(QStringLiteral("BasePermission")).toInt(), permission);

        QString sent;
        // The lambda stores each reading in `sent`, so once the wait succeeds the variable already
        // holds the file that the checks below decode.
        QVERIFY(QTest::qWaitFor(
            [&] { return !(sent = lastSentFile(rowCameras.address(camera))).isEmpty(); }));
        const QJsonObject device = contentOf(sent).value(QStringLiteral("device")).toObject();
        // The file said "file-admin"; what reaches the agent is the password just proven against
        // the camera. The user and the unknown key "extra" must come through as they were.
        QCOMPARE(device.value(QStringLiteral("admin_pass")).toString(), QStringLiteral("admin"));
        QCOMPARE(device.value(QStringLiteral("user")).toString(), user);
        QCOMPARE(contentOf(sent).value(QStringLiteral("extra")).toString(), QStringLiteral("kept"));
        const QList<QByteArray> before = containerFields(container);
        const QList<QByteArray> after = containerFields(sent);
        // Index 0 is the cipher text and 2 the nonce. The cipher text would change anyway, as the
        // admin password inside did, so it is the nonce check that shows the content was not
        // encrypted again under the old nonce.
        QCOMPARE(after.size(), 4);
        QVERIFY(after.at(2) != before.at(2)); // a new nonce
        QVERIFY(after.at(0) != before.at(0));
    }

    // Where the workflow ends when something is missing or fails, and whether the camera was left
    // untouched (no user changed, nothing sent to its agent).
    void failures_data() {
        // The first column is a keyword that failures() turns into one broken condition. A new row
        // needs a matching branch there: without one, the run has a valid file and the right
        // password, and would finish.
        QTest::addColumn<QString>("failure");
        QTest::addColumn<Step>("end");
        QTest::addColumn<bool>("untouched");
        QTest::newRow("admin password dialog cancelled")
            << "cancelAdmin" << Step::showingErrorAdmin << true;
        QTest::newRow("file dialog cancelled")
            << "cancelFile" << Step::showingErrorNotSelectFile << true;
        QTest::newRow("not a registration file")
            << "garbage" << Step::showingErrorNotIniFile << true;
        QTest::newRow("plain JSON, not a container")
            << "plain" << Step::showingErrorNotIniFile << true;
        QTest::newRow("file cannot be read") << "missing" << Step::showingErrorNotIniFile << true;
        QTest::newRow("user of the wrong type")
            << "nullUser" << Step::showingErrorNotIniFile << true;
        QTest::newRow("key table not loaded") << "noKeyTable" << Step::showingErrorKeyTable << true;
        QTest::newRow("file of another camera")
            << "otherCamera" << Step::showingErrorOtherCamera << true;
        QTest::newRow("file whose user is admin")
            << "adminUser" << Step::showingErrorAdminUser << true;
        QTest::newRow("agent does not answer: nothing changed")
            << "noAgent" << Step::showingErrorAgent << true;
        // The last two rows fail after the checks have passed, when changes to the camera may
        // already have begun, so they do not claim that it was left untouched.
        QTest::newRow("local API fails after the check")
            << "lapiFails" << Step::showingErrorSocket << false;
        QTest::newRow("agent never comes back registered")
            << "neverBack" << Step::showingErrorNotBack << false;
    }

    void failures() {
        QFETCH(QString, failure);
        QFETCH(Step, end);
        QFETCH(bool, untouched);
        const int camera = rowCameras.take();
        const QString address = rowCameras.address(camera);
        // Every row starts from a valid file for this camera, and each branch below then breaks
        // one thing. The file is written before the noKeyTable branch unloads the table that
        // encrypting needs.
        QString path =
            writeFile(QStringLiteral("ok-%1.ini").arg(camera),
                      registrationFile(rowCameras.serial(camera), "cloud", "p").toUtf8());
        if (failure == QLatin1String("garbage"))
            path = writeFile(QStringLiteral("garbage.ini"), "not a registration file at all");
        // All four device fields are present and are strings, so the refusal can only come from
        // the missing container around them.
        if (failure == QLatin1String("plain"))
            path = writeFile(
                QStringLiteral("plain.ini"),
                R"({"device":{"admin_pass":"a","serial_num":"s","user":"u","pass":"p"}})");
        if (failure == QLatin1String("missing"))
            path = files.filePath(QStringLiteral("nowhere.ini"));
        // The user is the number 7 in a properly encrypted container, so decryption works and the
        // type is what fails. The serial number "s" does not match the camera either, yet the
        // expected end is showingErrorNotIniFile, so the content has to be checked before the
        // serial number.
        if (failure == QLatin1String("nullUser"))
            path = writeFile(
                QStringLiteral("null-user.ini"),
                AESEncryption::encryptNow(
                    R"({"device":{"admin_pass":"a","serial_num":"s","user":7,"pass":"p"}})")
                    .toUtf8());
        // An empty path is how the scripted picker stands for a cancelled file dialog.
        if (failure == QLatin1String("cancelFile"))
            path.clear();
        if (failure == QLatin1String("otherCamera"))
            path = writeFile(QStringLiteral("other-%1.ini").arg(camera),
                             registrationFile(QStringLiteral("RST-9999"), "cloud", "p").toUtf8());
        // The serial number is the right one, so the file passes the check against the camera and
        // only its user can have it refused.
        if (failure == QLatin1String("adminUser"))
            path = writeFile(
                QStringLiteral("admin-%1.ini").arg(camera),
                registrationFile(rowCameras.serial(camera), "admin", "Taken-Over").toUtf8());
        if (failure == QLatin1String("neverBack"))
            site->configureAgent(address, QJsonObject{{"restore", "never"}});
        if (failure == QLatin1String("noAgent"))
            site->configureAgent(address, QJsonObject{{"misbehaviour", "refuse"}});
        if (failure == QLatin1String("noKeyTable"))
            AESEncryption::unload();

        // Built here instead of through run(), because the lapiFails row has to attach to the
        // state between its creation and next().
        auto state = std::make_unique<DeviceRestorerDialogState>();
        state->setDevice(
            Device{address, QStringLiteral("Entrance"), {}, rowCameras.serial(camera)});
        QList<Step> steps;
        connect(state.get(), &StepDialogState::stepChanged, state.get(),
                [&] { steps.append(state->step()); });
        answerAdminPassword(*state, failure == QLatin1String("cancelAdmin")
                                        ? std::nullopt
                                        : std::optional<QString>(QStringLiteral("admin")));
        if (failure == QLatin1String("lapiFails")) {
            // Once the password is proven, the camera stops answering its local API properly.
            connect(
                state.get(), &DeviceRestorerDialogState::adminPasswordRequested, state.get(), [&] {
                    connect(state->adminPasswordState(),
                            &AdminPasswordInputterDialogState::finished, state.get(), [&] {
                                site->configureLocal(address, QJsonObject{{"noChallenge", true}});
                            });
                });
        }
        picker.answers = {path};
        // The simulated camera's request list keeps growing, so its length now marks where this
        // run's own requests begin.
        const int requestsBefore = site->localState(address).value("requests").toArray().size();
        const QJsonArray usersBefore = site->localUsers(address);
        state->next();
        QVERIFY(QTest::qWaitFor([&] { return state->ended(); }, 30000));
        QCOMPARE(state->step(), end);
        // The end step alone would not show a pass through finished on the way, so the recorded
        // steps are searched as well.
        QVERIFY(!steps.contains(Step::finished));
        QCOMPARE(steps.first(), Step::enteringPassword);
        // The agent answers again before lastSentFile() reads its state below.
        if (failure == QLatin1String("noAgent"))
            site->configureAgent(address, QJsonObject{{"misbehaviour", ""}});
        if (untouched) {
            // Only the admin password check reached the camera (a log-in: challenge and answer),
            // and no file its agent.
            const QJsonArray requests = site->localState(address).value("requests").toArray();
            // With 3 requests before and 5 after, only those at index 3 and 4 are examined. A
            // target containing "User" would mean that the local users had been read or changed.
            for (qsizetype i = requestsBefore; i < requests.size(); ++i)
                QVERIFY(!requests[i].toObject().value("target").toString().contains("User"));
            QCOMPARE(site->localUsers(address), usersBefore);
            QVERIFY(lastSentFile(address).isEmpty());
        }
        // The message has to name both serial numbers, the file's and the camera's, so that the
        // user can tell which file was picked by mistake.
        if (failure == QLatin1String("otherCamera"))
            QCOMPARE(state->message(),
                     QStringLiteral("This file belongs to the camera with serial number RST-9999, "
                                    "not to this camera (serial number %1). Nothing was changed.")
                         .arg(rowCameras.serial(camera)));
        if (failure == QLatin1String("neverBack")) {
            // The agent took the file and stayed out of service.
            const QJsonObject agent = site->agentState(address);
            // The file arrived, so the failure lies in the wait that follows: client status 0 is
            // out of service, against the 3 that registeredAgain() expects of a registered camera.
            QVERIFY(!agent.value("registrationFile").toString().isEmpty());
            QCOMPARE(agent.value("registration").toString(), QStringLiteral("never"));
            QCOMPARE(agent.value("clientStatus").toInt(), 0);
            site->configureAgent(address, QJsonObject{{"restore", ""}});
        }
        if (failure == QLatin1String("lapiFails"))
            site->configureLocal(address, QJsonObject{{"noChallenge", false}});
    }

    // The wait for the camera once the file is sent may be stopped: the step says the file was
    // sent, and the agent is asked no more.
    void stopsWaitingForTheCamera() {
        const int camera = rowCameras.take();
        const QString address = rowCameras.address(camera);
        // An agent that never returns holds the state in waitingForCamera long enough to be
        // stopped; with a normal one it could finish first.
        site->configureAgent(address, QJsonObject{{"restore", "never"}});
        auto state = std::make_unique<DeviceRestorerDialogState>();
        state->setDevice(
            Device{address, QStringLiteral("Entrance"), {}, rowCameras.serial(camera)});
        answerAdminPassword(*state, std::optional<QString>(QStringLiteral("admin")));
        picker.answers = {
            writeFile(QStringLiteral("stop-%1.ini").arg(camera),
                      registrationFile(rowCameras.serial(camera), "cloud", "p").toUtf8())};
        QVERIFY(!state->stoppable());
        state->next();
        // Also returns when the state has ended, so a workflow that fails early shows at once in
        // the comparison below and not after 30 seconds.
        QVERIFY(QTest::qWaitFor(
            [&] { return state->step() == Step::waitingForCamera || state->ended(); }, 30000));
        QCOMPARE(state->step(), Step::waitingForCamera);
        QVERIFY(state->stoppable());
        state->stop();
        // Checked directly after stop(), with no wait in between, so the step must change within
        // the call.
        QCOMPARE(state->step(), Step::stoppedWaiting);
        QVERIFY(state->ended());
        QCOMPARE(state->message(),
                 QStringLiteral("Stopped waiting. The file was sent to the network camera, which "
                                "may still come back into service; its information will show it."));
        // Longer than the whole wait for the camera on this clock: the step stays.
        QTest::qWait(1500);
        // A wait still running in the background would by now have moved the step on to
        // showingErrorNotBack.
        QCOMPARE(state->step(), Step::stoppedWaiting);
        QVERIFY(!site->agentState(address).value("registrationFile").toString().isEmpty());
        site->configureAgent(address, QJsonObject{{"restore", ""}});
    }

    // A registered camera backed up, made to forget its registration and restored is registered
    // again, with the file's local user; once the cloud has deleted the registration it is not.
    void registeredAgain_data() {
        QTest::addColumn<bool>("deletedOnTheCloud");
        QTest::newRow("registration exists") << false;
        QTest::newRow("registration deleted on the cloud") << true;
    }

    void registeredAgain() {
        QFETCH(bool, deletedOnTheCloud);
        const int camera = rowCameras.take();
        const QString address = rowCameras.address(camera);
        TavixAPICaller agent(address);
        // A real registration is made first: the cloud issues the connection info, the agent takes
        // the admin password and then that info, and settledRegistration() confirms the result.
        // Only then does the backup hold a password that the cloud knows.
        const QString info = await(site->client->startCameraRegistration(
            QStringLiteral("prj-0001"), QStringLiteral("grp-0101"), QStringLiteral("Restored")));
        await(agent.setLogInInfo(QStringLiteral("admin")));
        await(agent.setConnectionInfo(info));
        QCOMPARE(site->settledRegistration(address), QStringLiteral("registered"));
        const QByteArray backup = await(agent.getConfig());
        const QString cloudPassword = contentOf(QString::fromUtf8(backup))
                                          .value("device")
                                          .toObject()
                                          .value("pass")
                                          .toString();
        // The password in the backup and that of the camera's "cloud" user are the same, which
        // makes it a fair reference for the comparison after the restore.
        QCOMPARE(site->localUser(address, "cloud").value("Password").toString(), cloudPassword);

        site->forget(address);
        // Confirms the starting point: without this, a camera that had kept its registration or
        // its user would pass the checks below with no restore at all.
        QCOMPARE(await(agent.getServerInfo()).clientStatus, qint64(0));
        QVERIFY(site->localUser(address, "cloud").isEmpty());
        if (deletedOnTheCloud) {
            // `data` is a local copy and `cameras` a reference into it, so the erasure reaches the
            // cloud only through setData(). The loop stops right after erase(), since the iterator
            // is no longer valid then.
            auto data = site->cloud.control("GET", QStringLiteral("data"));
            auto &cameras = data["projects"][0]["cameras"];
            for (auto it = cameras.begin(); it != cameras.end(); ++it)
                if (it->value("serial_number", "") == rowCameras.serial(camera).toStdString()) {
                    cameras.erase(it);
                    break;
                }
            site->cloud.setData(data);
        }

        const QString path = writeFile(QStringLiteral("backup-%1.ini").arg(camera), backup);
        auto state = run(camera, QStringLiteral("admin"), path);
        // Finished only once the camera reports itself registered again.
        QCOMPARE(state->step(), deletedOnTheCloud ? Step::showingErrorNotBack : Step::finished);
        const QString registration = site->settledRegistration(address);
        // The comparison holds for both rows: registered when the cloud still has the camera,
        // anything else when it does not. The actual value is printed if it fails.
        QVERIFY2((registration == QLatin1String("registered")) == !deletedOnTheCloud,
                 qPrintable(registration));
        QCOMPARE(await(agent.getServerInfo()).clientStatus, qint64(deletedOnTheCloud ? 0 : 3));
        // Checked for both rows: the local user is put back even when the cloud no longer knows
        // the camera. Its level is 1, not the 2 the camera started with, because forget() removed
        // the user and the restore had to add it.
        const QJsonObject user = site->localUser(address, "cloud");
        QCOMPARE(user.value("Password").toString(), cloudPassword);
        QCOMPARE(user.value("Level").toInt(), 1);
        QCOMPARE(user.value("BasePermission").toInt(), 4071);
    }

    // What each step shows and offers, in both languages.
    void presentation_data() {
        // Steps are given by name because previewStep() takes a string. An empty button means that
        // neither the next button nor an end button belongs to the step.
        QTest::addColumn<QString>("step");
        QTest::addColumn<bool>("closable");
        QTest::addColumn<bool>("busy");
        QTest::addColumn<QString>("button"); // "next", the end button's text, or ""
        QTest::addColumn<QString>("english");
        QTest::addColumn<QString>("japanese");
        QTest::newRow("introducing")
            << "introducing" << true << false << "next"
            << "Restoring Nimbora into Entrance (192.168.0.10). Press \"Next\" button and choose "
               "a coonfig file.\n\nIf you delete the registration on the cloud side, it cannot "
               "be restored using this function. Please re-register with Nimbora."
            << "Entrance (192.168.0.10)に対してNimboraの復旧を行います。 "
               "\"次へ\"ボタンを押し、登録情報ファイルを選択してください。\n\nクラウド側の登録を削"
               "除"
               "した場合は、本機能では復旧できません。Nimboraに再登録してください。";
        QTest::newRow("enteringPassword") << "enteringPassword" << false << true << ""
                                          << "Waiting for admin password..."
                                          << "adminパスワード入力待ち";
        QTest::newRow("waitingFile") << "waitingFile" << false << true << ""
                                     << "waiting for ini file"
                                     << "登録情報ファイル選択待ち";
        // Unlike the steps that wait for a password, a file or the camera, this one is not busy;
        // it cannot be closed and has no button either.
        QTest::newRow("sending") << "sending" << false << false << ""
                                 << "Sending information to device..."
                                 << "デバイスに情報を送信中です...";
        QTest::newRow("waitingForCamera")
            << "waitingForCamera" << false << true << ""
            << "Waiting for the network camera to come back into service..."
            << "ネットワークカメラのサービス復帰を待っています...";
        QTest::newRow("finished") << "finished" << false << false << "Finish"
                                  << "Restoration finished!"
                                  << "復旧が完了しました!";
        QTest::newRow("showingErrorNotSelectFile")
            << "showingErrorNotSelectFile" << false << false << "Exit"
            << "No file selected."
            << "ファイルが選択されていません";
        QTest::newRow("showingErrorAdmin") << "showingErrorAdmin" << false << false << "Exit"
                                           << "Admin password not set"
                                           << "adminパスワードが設定されていません";
        QTest::newRow("showingErrorSocket") << "showingErrorSocket" << false << false << "Exit"
                                            << "There was a problem sending the file"
                                            << "ファイル送信で問題が発生しました";
        QTest::newRow("showingErrorNotIniFile")
            << "showingErrorNotIniFile" << false << false << "Exit"
            << "It is not an nimbora configuration file."
            << "Nimboraの登録情報ファイルではありません";
        QTest::newRow("showingErrorKeyTable")
            << "showingErrorKeyTable" << false << false << "Exit"
            << "The key table for registration files is not loaded."
            << "登録情報ファイルの鍵テーブルが読み込まれていません";
        // The test sets no device, so the serial numbers in this text, like the device name in the
        // introducing row, come from previewStep() and have to match its samples.
        QTest::newRow("showingErrorOtherCamera")
            << "showingErrorOtherCamera" << false << false << "Exit"
            << "This file belongs to the camera with serial number NMB21000007, not to this camera "
               "(serial number NMB21000042). Nothing was changed."
            << "このファイルはシリアル番号 NMB21000007 のカメラのものです。このカメラ(シリアル番号 "
               "NMB21000042)のものではありません。何も変更されていません。";
        QTest::newRow("showingErrorAdminUser")
            << "showingErrorAdminUser" << false << false << "Exit"
            << "This file would change the camera's admin account, so it is not used. Nothing was "
               "changed."
            << "このファイルはカメラのadminアカウントを変更するため、使用できません。何も変更され"
               "ていません。";
        QTest::newRow("showingErrorSerialUnknown")
            << "showingErrorSerialUnknown" << false << false << "Exit"
            << "The serial number of the network camera could not be learned, so the file cannot "
               "be checked against it. Nothing was changed."
            << "ネットワークカメラのシリアル番号を取得できないため、ファイルを確認できません。何も"
               "変更されていません。";
        QTest::newRow("showingErrorAgent")
            << "showingErrorAgent" << false << false << "Exit"
            << "The network camera's cloud agent does not answer. Nothing was changed."
            << "ネットワークカメラのクラウドエージェントが応答しません。何も変更されていません。";
        QTest::newRow("showingErrorNotBack")
            << "showingErrorNotBack" << false << false << "Exit"
            << "The file was sent, but the network camera did not come back into service."
            << "ファイルは送信されましたが、ネットワークカメラがサービスに復帰しませんでした。";
        QTest::newRow("stoppedWaiting")
            << "stoppedWaiting" << false << false << "Exit"
            << "Stopped waiting. The file was sent to the network camera, which may still come "
               "back into service; its information will show it."
            << "待機を中止しました。ファイルはネットワークカメラに送信済みのため、ネットワークカメ"
               "ラ"
               "がサービスに復帰する場合があります。復帰したかどうかはデバイス情報に表示されます。";
    }

    void presentation() {
        QFETCH(QString, step);
        QFETCH(bool, closable);
        QFETCH(bool, busy);
        QFETCH(QString, button);
        QFETCH(QString, english);
        QFETCH(QString, japanese);
        DeviceRestorerDialogState fresh;
        QCOMPARE(fresh.step(), Step::introducing);
        for (const QString &language : {QStringLiteral("en"), QStringLiteral("ja")}) {
            // Set before the state is created, and a new state is made for each language, so no
            // text from the first pass can carry over to the second.
            AppLocalizations::setCurrent(language);
            DeviceRestorerDialogState state;
            state.previewStep(step);
            QCOMPARE(state.closable(), closable);
            QCOMPARE(state.busy(), busy);
            QCOMPARE(state.nextVisible(), button == QLatin1String("next"));
            // The button column holds only the English text, so the end button is compared in that
            // language alone, while the message is compared in both.
            if (state.ended() && language == QLatin1String("en"))
                QCOMPARE(state.endButtonText(), button);
            QCOMPARE(state.message(), language == QLatin1String("en") ? english : japanese);
        }
    }

    // The admin password, the file's user password and the file's content stay out of the log.
    void secretsStayOutOfTheLog() {
        const int camera = rowCameras.take();
        site->configureLocal(rowCameras.address(camera), QJsonObject{});
        // User and password both contain SENTINEL, so one search covers the two. "file-admin", the
        // admin password inside the file, is searched for separately.
        const QString path = writeFile(
            QStringLiteral("secret.ini"),
            registrationFile(rowCameras.serial(camera), "SENTINEL-USER", "SENTINEL-PASS").toUtf8());
        // Started after the file is written and before the run, so it covers the whole restore.
        // The step is checked as well, because a run that stopped early would have had little to
        // log.
        auto capture = std::make_unique<LogCapture>();
        auto state = run(camera, QStringLiteral("admin"), path);
        QCOMPARE(state->step(), Step::finished);
        // The text is copied out before the capture is destroyed, and the searches work on that
        // copy.
        const QString text = capture->text();
        capture.reset();
        QVERIFY(!text.contains(QStringLiteral("SENTINEL")));
        QVERIFY(!text.contains(QStringLiteral("file-admin")));
    }
};

// Starts a QCoreApplication and no GUI application, so the states under test must work without any
// window. The .moc include below is needed because the Q_OBJECT class is defined in a source file.
QTEST_GUILESS_MAIN(TestDeviceRestorerDialog)
#include "test_device_restorer_dialog.moc"
