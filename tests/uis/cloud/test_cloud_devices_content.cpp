/*
 * Tests the cloud device list at three levels: the pure ordering of groups and cameras, the state
 * object that reads a project from a simulator process, and the QML view on top of it. One
 * simulator and one API caller are created at the start and shared; init() puts the simulator,
 * language, project and sign-in back before each row. Cases then make the simulator answer badly,
 * or swap the caller, and compare the list before and after. The view cases run the whole path:
 * reading, opening a camera's dialog, choosing or closing, failing, trying again and signing out.
 */
#include "cloud_simulator_process.h"
#include "core/clock.h"
#include "l10n/app_localizations.h"
#include "ui_test_support.h"
#include "uis/app/app_states.h"
#include "uis/cloud/cloud_device_information_dialog.h"
#include "uis/cloud/cloud_devices_content.h"
#include "uis/components/custom_uis.h"
#include "uis/components/snack_bars.h"

#include <QClipboard>
#include <QQmlContext>
#include <QSignalSpy>

using namespace UiTestSupport;
using json = nlohmann::ordered_json;

namespace {
// "G" for a group, its name; the camera's name; "-" for a separator.
QString describe(const QList<CloudDevicesContentState::Item> &items) {
    QStringList out;
    for (const auto &item : items) {
        // An item is a variant, and get_if returns null for an alternative it does not hold.
        // Whatever is neither group nor camera is written as a separator.
        if (const auto *group = std::get_if<CameraGroup>(&item))
            out << QStringLiteral("[%1]").arg(group->name);
        else if (const auto *camera = std::get_if<Camera>(&item))
            out << camera->name;
        else
            out << QStringLiteral("-");
    }
    return out.join(QLatin1Char(','));
}

// Derives the other fields from the name: camera("Door", "g") gets "door" as its first field and
// "SN-Door" as its serial number, the text informationDialogRowsCopyAndChoose later expects on the
// clipboard.
Camera camera(const char *name, const char *group) {
    return Camera{QString::fromLatin1(name).toLower(), QString::fromLatin1(name),
                  QStringLiteral("NC-1"), QStringLiteral("SN-") + QLatin1String(name),
                  QString::fromLatin1(group)};
}
} // namespace

class TestCloudDevicesContent : public QObject {
    Q_OBJECT

    std::unique_ptr<CloudSimulatorProcess> sim;
    // Built from the simulator's connection, so cleanupTestCase releases it before the simulator.
    std::unique_ptr<RedidAveAPICaller> caller;
    // Replaced by each row of views. The last one is deleted in cleanupTestCase before the caller,
    // because its QML context refers to that caller.
    QQmlApplicationEngine *engine = nullptr;

private slots:
    void initTestCase() {
        // A silent service fails a read at the transport's shortest bounds.
        Clock::setTimeScale(0.01);
        sim = std::make_unique<CloudSimulatorProcess>();
        caller = std::make_unique<RedidAveAPICaller>(std::make_shared<MemoryTokenStore>(),
                                                     sim->connection());
        // The simulator has to know the token before the caller uses it. The caller gets the same
        // one with an expiry 3600000 ms, one hour, ahead.
        sim->control("POST", QStringLiteral("tokens"), {{"access_token", "ui-access"}});
        caller->setTokens(QStringLiteral("ui-access"),
                          QDateTime::currentMSecsSinceEpoch() + 3600000, QString());
    }
    // Runs before every data row as well as every plain case. It undoes what earlier ones leave
    // behind, such as the second project chosen by refreshReadsTheCurrentProject or the sign-out
    // at the end of views.
    void init() {
        sim->control("POST", QStringLiteral("misbehave"), {{"mode", "none"}});
        AppLocalizations::setCurrent(QStringLiteral("en"));
        CommonState &state = AppStates::commonStateProvider();
        state.setCurrentProjectID(QStringLiteral("prj-0001"));
        state.setLoggedIn(true);
        state.setSearching(false);
    }
    void cleanupTestCase() {
        delete engine;
        caller.reset();
        sim.reset();
    }

    void arrange_data() {
        QTest::addColumn<QList<CameraGroup>>("groups");
        QTest::addColumn<QList<Camera>>("cameras");
        QTest::addColumn<QString>("expected");
        const CameraGroup g{QStringLiteral("g"), QStringLiteral("G")};
        const CameraGroup h{QStringLiteral("h"), QStringLiteral("H")};
        // Within a group the camera that comes later in the input is listed first, so A, B becomes
        // B, A, with a separator only between the two.
        QTest::newRow("a group's cameras in reverse, separated")
            << QList<CameraGroup>{g} << QList<Camera>{camera("A", "g"), camera("B", "g")}
            << "[G],B,-,A";
        // X names a group that is not in the list, so it goes behind everything, set off by a
        // separator because A is a camera. G has no cameras but keeps its heading.
        QTest::newRow("camera of an unknown group at the end")
            << QList<CameraGroup>{g, h} << QList<Camera>{camera("X", "zz"), camera("A", "h")}
            << "[G],[H],A,-,X";
        // A and C are gathered under G although B stands between them in the input. The heading
        // [H] divides A from B, so no separator is added there.
        QTest::newRow("no separator before a group")
            << QList<CameraGroup>{g, h}
            << QList<Camera>{camera("A", "g"), camera("B", "h"), camera("C", "g")}
            << "[G],C,-,A,[H],B";
        QTest::newRow("empty group")
            << QList<CameraGroup>{g, h} << QList<Camera>{camera("A", "h")} << "[G],[H],A";
        QTest::newRow("nothing") << QList<CameraGroup>{} << QList<Camera>{} << "";
        // With no groups at all, both cameras count as belonging to an unknown one. These keep
        // their input order, A before B, unlike the reversed order inside a group.
        QTest::newRow("cameras without groups")
            << QList<CameraGroup>{} << QList<Camera>{camera("A", "g"), camera("B", "g")} << "A,-,B";
    }
    void arrange() {
        QFETCH(QList<CameraGroup>, groups);
        QFETCH(QList<Camera>, cameras);
        QFETCH(QString, expected);
        QCOMPARE(describe(CloudDevicesContentState::arrange(groups, cameras)), expected);
    }

    void refreshReadsTheCurrentProject() {
        CloudDevicesContentState list;
        list.setCaller(caller.get());
        QSignalSpy searching(&AppStates::commonStateProvider(), &CommonState::changed);
        TestSupport::await(list.refresh());
        QCOMPARE(
            describe(list.items()),
            QStringLiteral("[Loading Dock],Dock Gate West,-,Dock Gate East,[Office],Reception"));
        QVERIFY(!AppStates::commonStateProvider().searching());
        // The flag being off afterwards does not show that it was ever on. Turning it on and off
        // gives at least two change signals; other state changes may add more.
        QVERIFY(searching.size() >= 2);
        // Index 0 is the group heading, so index 1 is the first camera.
        const QVariantMap row = list.itemMaps().at(1).toMap();
        QCOMPARE(row.value(QStringLiteral("subtitle")).toString(),
                 QStringLiteral("Model name: NC-2100"));

        // The list is not told about the new project; refresh() has to look up the current one
        // each time it runs.
        AppStates::commonStateProvider().setCurrentProjectID(QStringLiteral("prj-0002"));
        TestSupport::await(list.refresh());
        QCOMPARE(describe(list.items()), QStringLiteral("[Sales Floor],Counter"));
    }

    // A failing refresh keeps what was shown, never leaves the progress bar on, and says that the
    // list could not be read; the next refresh that succeeds clears that.
    void failedRefreshKeepsItemsAndClearsSearching_data() {
        QTest::addColumn<QString>("misbehaviour");
        QTest::newRow("wrong types") << "wrong_types";
        QTest::newRow("unreachable") << "unreachable";
        QTest::newRow("silent") << "silent";
        QTest::newRow("closes mid-answer") << "close_mid_answer";
        QTest::newRow("not JSON") << "not_json";
        QTest::newRow("HTML error page") << "html";
        QTest::newRow("error status with a JSON body") << "status500";
        QTest::newRow("huge body") << "huge_body";
        QTest::newRow("no results member") << "no_results";
        QTest::newRow("refused token") << "expired";
    }
    void failedRefreshKeepsItemsAndClearsSearching() {
        QFETCH(QString, misbehaviour);
        CloudDevicesContentState list;
        list.setCaller(caller.get());
        TestSupport::await(list.refresh());
        const QString before = describe(list.items());
        QVERIFY(!before.isEmpty());

        // Declared outside the branch because the refresh after the branches still uses it. The
        // list gets the shared caller back before this one is destroyed.
        std::unique_ptr<RedidAveAPICaller> broken;
        if (misbehaviour == QLatin1String("unreachable")) {
            CloudConnection connection = sim->connection();
            connection.host = QStringLiteral("127.0.0.1:%1").arg(CloudSimulatorProcess::freePort());
            broken = std::make_unique<RedidAveAPICaller>(std::make_shared<MemoryTokenStore>(),
                                                         connection);
            list.setCaller(broken.get());
        } else if (misbehaviour == QLatin1String("no_results")) {
            // Every path under /api/ now answers with status 200 and an empty object: valid JSON
            // and a success status, so only the absent results member can make the read fail.
            sim->control("POST", QStringLiteral("override"),
                         {{"path", "/api/"}, {"prefix", true}, {"status", 200}, {"body", "{}"}});
        } else if (misbehaviour == QLatin1String("expired")) {
            sim->control("POST", QStringLiteral("expire"), json::object());
        } else {
            // The remaining rows use their data value directly as the simulator's mode, so a new
            // row of this kind needs no branch here.
            sim->control("POST", QStringLiteral("misbehave"),
                         {{"mode", misbehaviour.toStdString()}});
        }
        TestSupport::await(list.refresh());
        QCOMPARE(describe(list.items()), before);
        QVERIFY(!AppStates::commonStateProvider().searching());
        QVERIFY(list.failed());
        QCOMPARE(list.errorText(), QStringLiteral("Could not communicate properly with Nimbora."));

        // Read again once the service behaves.
        sim->control("POST", QStringLiteral("misbehave"), {{"mode", "none"}});
        // Needed after the "expired" row, where the token was refused. Likewise, setting the
        // caller again matters for the "unreachable" row, whose list still uses the broken one.
        sim->control("POST", QStringLiteral("tokens"), {{"access_token", "ui-access"}});
        list.setCaller(caller.get());
        TestSupport::await(list.refresh());
        QVERIFY(!list.failed());
        QVERIFY(list.errorText().isEmpty());
        QCOMPARE(describe(list.items()), before);
    }

    // A project without cameras or groups is an empty list, not a failure.
    void emptyProjectIsNoFailure() {
        // Differs from the "no results member" row only in having results, though empty, and a
        // count; that is what separates an empty project from a failure.
        sim->control("POST", QStringLiteral("override"),
                     {{"path", "/api/"},
                      {"prefix", true},
                      {"status", 200},
                      {"body", R"({"count":0,"results":[]})"}});
        CloudDevicesContentState list;
        list.setCaller(caller.get());
        TestSupport::await(list.refresh());
        QVERIFY(list.items().isEmpty());
        QVERIFY(!list.failed());
    }

    void informationDialogRowsCopyAndChoose() {
        AppLocalizations::setCurrent(QStringLiteral("ja"));
        CloudDeviceInformationDialogState dialog;
        const Camera chosenCamera = camera("Door", "g");
        dialog.setCamera(QVariant::fromValue(chosenCamera));
        const QVariantList rows = dialog.rows();
        QCOMPARE(rows.size(), 3);
        QCOMPARE(rows.at(2).toMap().value(QStringLiteral("title")).toString(),
                 QStringLiteral("シリアルナンバー"));
        QSignalSpy snack(&SnackBars::instance(), &SnackBars::shown);
        // The argument is an index into rows(), so 2 is the serial number checked above. Its value
        // goes to the clipboard, while the snack bar names its title in the current language.
        dialog.copy(2);
        QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("SN-Door"));
        QCOMPARE(snack.size(), 1);
        QCOMPARE(snack.at(0).at(0).toString(), QStringLiteral("シリアルナンバーをコピーしました!"));

        QSignalSpy chosen(&dialog, &CloudDeviceInformationDialogState::chosen);
        dialog.choose();
        QCOMPARE(chosen.size(), 1);
        QCOMPARE(chosen.at(0).at(0).value<Camera>(), chosenCamera);
    }

    // The views: the signed-out hint, the rows, and "Choose" only for a list that lets one choose.
    void views_data() {
        QTest::addColumn<int>("width");
        QTest::addColumn<bool>("choosable");
        QTest::newRow("large, plain") << 1024 << false;
        QTest::newRow("large, choosable") << 1024 << true;
        QTest::newRow("small, plain") << 420 << false;
        QTest::newRow("small, choosable") << 420 << true;
    }
    void views() {
        QFETCH(int, width);
        QFETCH(bool, choosable);
        // Deleting the old engine closes the previous row's window along with it. On the first row
        // the pointer is null and delete does nothing.
        delete engine;
        engine = new QQmlApplicationEngine;
        engine->addImportPath(QStringLiteral("qrc:/qt/qml"));
        // Must come before loadData, because the cloudClient binding looks up testCaller while the
        // window is being created.
        engine->rootContext()->setContextProperty(QStringLiteral("testCaller"), caller.get());
        engine->loadData(QStringLiteral(R"(
            import QtQuick
            import QtQuick.Controls
            import Nimbora
            ApplicationWindow {
                width: %1; height: 700; visible: true
                property alias list: list
                property var chosenCameras: []
                CloudDevicesContent {
                    id: list
                    anchors.fill: parent
                    cloudClient: testCaller
                    choosable: %2
                    onChosen: camera => chosenCameras.push(camera)
                }
            })")
                             .arg(width)
                             .arg(choosable ? "true" : "false")
                             .toUtf8());
        QCOMPARE(engine->rootObjects().size(), 1);
        auto *window = qobject_cast<QQuickWindow *>(engine->rootObjects().first());
        QVERIFY(QTest::qWaitForWindowExposed(window));

        // Signed in: the list reads the project at once.
        QVERIFY(waitFor([&] { return findAll(window, QStringLiteral("cameraRow")).size() == 3; }));
        // The project has two cameras in Loading Dock and one in Office, so three camera rows
        // under two headings, and only the Loading Dock pair needs a separator.
        QCOMPARE(findAll(window, QStringLiteral("groupRow")).size(), 2);
        QCOMPARE(findAll(window, QStringLiteral("separatorRow")).size(), 1);
        QVERIFY(!find<QQuickItem>(window, QStringLiteral("cloudLogInHint"))->isVisible());

        click(findAll(window, QStringLiteral("cameraRow")).first());
        // A QPointer turns null when its object is destroyed, which lets the wait further down
        // tell a dialog that is gone from one merely hidden.
        QPointer<QObject> dialog;
        QVERIFY(waitFor([&] {
            dialog = find<QObject>(window, QStringLiteral("cloudDeviceInformationDialog"));
            return dialog && dialog->property("opened").toBool();
        }));
        const bool large = CustomUis::largeScreen(width);
        QQuickItem *choose = find<QQuickItem>(window, large ? QStringLiteral("chooseButton")
                                                            : QStringLiteral("chooseIcon"));
        // The control has to exist in a plain list too; only its visibility follows choosable.
        // Which of the two is looked up depends on the same largeScreen() test for the window's
        // width.
        QVERIFY(choose);
        QCOMPARE(choose->isVisible(), choosable);
        if (choosable) {
            // "Choose" closes the dialog itself.
            click(choose);
            QVERIFY(
                waitFor([&] { return window->property("chosenCameras").toList().size() == 1; }));
        } else {
            click(find<QQuickItem>(window, large ? QStringLiteral("closeButton")
                                                 : QStringLiteral("closeIcon")));
        }
        // Closed, and gone.
        QVERIFY(waitFor([&] { return !dialog; }));

        // A failed read: the rows stay, with why above them and "Try again", which reads again.
        QQuickItem *failure = find<QQuickItem>(window, QStringLiteral("cloudFailure"));
        QVERIFY(!failure->isVisible());
        sim->control("POST", QStringLiteral("misbehave"), {{"mode", "not_json"}});
        // The alias on the window exposes the list to C++, and refresh is called by name as QML
        // would call it.
        QMetaObject::invokeMethod(window->property("list").value<QObject *>(), "refresh");
        QVERIFY(waitFor([&] { return failure->isVisible(); }));
        QCOMPARE(find<QQuickItem>(window, QStringLiteral("cloudFailureText"))
                     ->property("text")
                     .toString(),
                 QStringLiteral("Could not communicate properly with Nimbora."));
        QCOMPARE(findAll(window, QStringLiteral("cameraRow")).size(), 3);
        sim->control("POST", QStringLiteral("misbehave"), {{"mode", "none"}});
        // A click on a disabled button has no effect, so the test waits until it is enabled. The
        // simulator is put right first, so that this one retry succeeds.
        QVERIFY(waitFor([&] {
            return find<QQuickItem>(window, QStringLiteral("cloudTryAgainButton"))->isEnabled();
        }));
        click(find<QQuickItem>(window, QStringLiteral("cloudTryAgainButton")));
        QVERIFY(waitFor([&] { return !failure->isVisible(); }));

        // Signed out: only the hint, though items were read before.
        AppStates::commonStateProvider().setLoggedIn(false);
        // The rows read earlier still belong to the list, so hiding them has to follow from the
        // sign-in state and not from the list being empty.
        QVERIFY(waitFor([&] {
            return find<QQuickItem>(window, QStringLiteral("cloudLogInHint"))->isVisible();
        }));
        QVERIFY(!find<QQuickItem>(window, QStringLiteral("cloudDeviceList"))->isVisible());
    }
};

NIMBORA_LOOPBACK_UI_TEST_MAIN(TestCloudDevicesContent)
#include "test_cloud_devices_content.moc"
