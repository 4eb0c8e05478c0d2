#include "core/clock.h"
#include "discovery/device_discoverer.h"
#include "home_window.h"
#include "l10n/app_localizations.h"
#include "ui_test_support.h"
#include "uis/app/app_states.h"
#include "uis/app/home_page.h"
#include "uis/local/local_devices_content.h"

#include <QAccessible>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPointer>
#include <QQmlApplicationEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

// The home screen driven by keys alone, in the real window: where Tab, the arrows and the
// shortcuts put the focus, and what Enter, Space and Escape open and close. The Local tab lists
// the demonstration site's twelve cameras, as its prober hears them (at loopback addresses of the
// test's own network namespace, where nobody answers their agents).
using namespace UiTestSupport;

namespace {
// The demonstration site's cameras, moved to 127.44.0.x (same last octet), sorted by address.
QList<Device> demoCameras() {
    QFile file(QStringLiteral(NIMBORA_SOURCE_DIR "/tools/demo/site.json"));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QList<Device> cameras;
    const QJsonArray list = QJsonDocument::fromJson(file.readAll())["cameras"].toArray();
    for (const QJsonValue &value : list) {
        const QJsonObject camera = value.toObject();
        cameras.append({QStringLiteral("127.44.0.") + camera["address"].toString().section('.', 3),
                        camera["name"].toString(), camera["model"].toString(),
                        camera["serial"].toString()});
    }
    return DeviceDiscoverer::sortedByAddress(cameras);
}
} // namespace

class TestHomeKeyboard : public QObject {
    Q_OBJECT

    HomeWindow _main;
    QQuickWindow *_window = nullptr;
    HomePageState *_home = nullptr;
    QList<Device> _cameras;

    QQuickItem *item(const QString &name) const { return find<QQuickItem>(_window, name); }
    QQuickItem *focused() const { return _window->activeFocusItem(); }

    // The focused item as a test names it: its object name, or "row <address>" for a camera row.
    QString focusName() const {
        QQuickItem *focus = focused();
        if (!focus)
            return QStringLiteral("(none)");
        const QVariant address = focus->property("ipAddress");
        if (address.isValid())
            return QStringLiteral("row ") + address.toString();
        return focus->objectName().isEmpty() ? QString::fromLatin1(focus->metaObject()->className())
                                             : focus->objectName();
    }

    void key(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        QTest::keyClick(_window, Qt::Key(key), modifiers);
    }

    LocalDevicesContentState *localState() const { return _main.localState(); }

    // Tab pressed until focus comes back to where it started (or 30 times): the names in order.
    QStringList tabCycle(int key = Qt::Key_Tab) {
        QStringList names;
        const QString start = focusName();
        for (int i = 0; i < 30; ++i) {
            this->key(key);
            const QString name = focusName();
            if (name == start)
                break;
            names << name;
        }
        return names;
    }

    bool scanEnded() {
        return waitFor([&] { return localState() && !localState()->scanning(); }, 10000);
    }

    // The Local tab's scan, heard from the site's twelve cameras.
    bool scanSite() { return _main.hear(_cameras); }

    // Tab until the focus is on the named item (at most 30 presses).
    bool tabTo(const QString &name, int key = Qt::Key_Tab) {
        for (int i = 0; i < 30 && focusName() != name; ++i)
            this->key(key);
        return focusName() == name;
    }

    // Tab until the focus is on a row of the Local tab's list.
    bool tabToList() {
        for (int i = 0; i < 30 && !focusName().startsWith(QStringLiteral("row ")); ++i)
            key(Qt::Key_Tab);
        return focusName().startsWith(QStringLiteral("row "));
    }

    // What a screen reader is told of the focused item.
    QString focusedAccessibleName() const {
        QAccessibleInterface *accessible = QAccessible::queryAccessibleInterface(focused());
        return accessible ? accessible->text(QAccessible::Name) : QString();
    }

    bool focusRingShown() const {
        QQuickItem *ring = find<QQuickItem>(focused(), QStringLiteral("focusRing"));
        return ring && ring->isVisible();
    }

    // The named dialog once it is open (null if it does not open).
    QObject *openedDialog(const QString &name) const {
        QObject *dialog = nullptr;
        waitFor([&] {
            dialog = find<QObject>(_window, name);
            return dialog && dialog->property("opened").toBool();
        });
        return dialog && dialog->property("opened").toBool() ? dialog : nullptr;
    }

    // Closed, or gone (dialogs opened by file are destroyed once closed).
    static bool closed(QObject *dialog) {
        const QPointer<QObject> shown(dialog);
        return waitFor([&] { return !shown || !shown->property("visible").toBool(); });
    }

private slots:
    void initTestCase() {
        qputenv("NIMBORA_TIME_SCALE", "0.05");
        Clock::setTimeScale(0.05);
        HomeWindow::aimDiscovery(QStringLiteral("127.44.0.1"), 37071);
        AppLocalizations::setCurrent(QStringLiteral("en"));
        _cameras = demoCameras();
        QCOMPARE(_cameras.size(), 12);
        QVERIFY(_main.open(this));
        _window = _main.window;
        _home = _main.home;
        _window->requestActivate();
        QVERIFY(QTest::qWaitForWindowActive(_window));
        // The first scan, started after the first frame.
        QVERIFY(waitFor([&] { return localState() && localState()->scanning(); }));
        QVERIFY(scanSite());
    }

    void cleanupTestCase() { closeEngine(_main.engine); }

    void init() {
        _home->setTabIndex(HomePageState::LocalTab);
        QVERIFY(waitFor([&] { return localState() != nullptr; }));
        if (localState()->model()->count() != _cameras.size())
            QVERIFY(scanSite());
        QVERIFY(scanEnded());
        // The start-up sign-in check has ended: "Log in" is enabled and takes focus.
        QVERIFY(waitFor([&] { return item(QStringLiteral("logInAction"))->isEnabled(); }));
    }

    // Tab goes through the app bar, the navigation, the find field, "Select all" ("Select
    // unregistered" is disabled while signed out), "Save report…" and the list (one stop for all
    // its rows), then round again; Shift+Tab the same way back.
    void tabOrder() {
        QVERIFY(tabTo(QStringLiteral("addCameraAction")));
        const QStringList forward{"exportListAction", "refreshAction",
                                  "logInAction",      "tabLocal",
                                  "tabCloud",         "tabMore",
                                  "localFindField",   "selectAllAction",
                                  "saveReportAction", "row " + _cameras.first().ipAddress};
        QCOMPARE(tabCycle(), forward);
        QStringList backward(forward.crbegin(), forward.crend());
        QCOMPARE(tabCycle(Qt::Key_Backtab), backward);
        // The app bar's buttons show where the keyboard is, and say what they do.
        QVERIFY(tabTo(QStringLiteral("refreshAction")));
        QVERIFY(focusRingShown());
        QCOMPARE(focusedAccessibleName(), QStringLiteral("Refresh"));
    }

    // Down walks the twelve cameras one by one in address order; the focused row is ringed and
    // named by what it shows. Down at the end and Up at the top stay; Home and End jump.
    void camerasOneByOne() {
        QVERIFY(tabToList());
        key(Qt::Key_Home);
        for (int i = 0; i < _cameras.size(); ++i) {
            if (i > 0)
                key(Qt::Key_Down);
            const Device &camera = _cameras.at(i);
            QCOMPARE(focusName(), "row " + camera.ipAddress);
            QVERIFY(focusRingShown());
            const QString name = focusedAccessibleName();
            QVERIFY2(name.startsWith(camera.ipAddress) && name.contains(camera.deviceName) &&
                         name.contains(camera.serialNumber) &&
                         name.endsWith(QStringLiteral("Not Login")),
                     qPrintable(name));
        }
        key(Qt::Key_Down);
        QCOMPARE(focusName(), "row " + _cameras.last().ipAddress);
        key(Qt::Key_Home);
        QCOMPARE(focusName(), "row " + _cameras.first().ipAddress);
        key(Qt::Key_Up);
        QCOMPARE(focusName(), "row " + _cameras.first().ipAddress);
        key(Qt::Key_End);
        QCOMPARE(focusName(), "row " + _cameras.last().ipAddress);
    }

    // Enter on a row opens that camera's information dialog; Escape closes it and the list scans
    // again.
    void enterOpensTheCamera_data() {
        QTest::addColumn<int>("activation");
        QTest::newRow("Enter") << int(Qt::Key_Return);
        QTest::newRow("keypad Enter") << int(Qt::Key_Enter);
    }

    void enterOpensTheCamera() {
        QFETCH(int, activation);
        QVERIFY(tabToList());
        key(Qt::Key_Home);
        key(Qt::Key_Down);
        key(Qt::Key_Down);
        key(activation);
        QObject *dialog = openedDialog(QStringLiteral("localDeviceInformationDialog"));
        QVERIFY(dialog);
        QCOMPARE(dialog->property("device").value<Device>().ipAddress, _cameras.at(2).ipAddress);
        key(Qt::Key_Escape);
        QVERIFY(closed(dialog));
        QVERIFY(waitFor([&] { return localState()->scanning(); }));
        QVERIFY(scanSite());
    }

    // Space on a row checks or clears it and opens nothing; Shift+Space checks every row from the
    // last one checked; the bar above the list counts them and its check box is named for a
    // screen reader. The checks stay through a rescan.
    void spaceChecksTheRow() {
        QVERIFY(tabToList());
        key(Qt::Key_Home);
        key(Qt::Key_Down);
        key(Qt::Key_Space);
        QCOMPARE(localState()->selectedCount(), 1);
        QVERIFY(localState()->isSelected(1));
        QVERIFY(focusName().startsWith(QStringLiteral("row ")));
        key(Qt::Key_Down);
        key(Qt::Key_Down);
        key(Qt::Key_Down);
        key(Qt::Key_Space, Qt::ShiftModifier);
        QCOMPARE(localState()->selectedCount(), 4);
        for (int row = 1; row <= 4; ++row)
            QVERIFY(localState()->isSelected(row));
        QVERIFY(!localState()->isSelected(0));
        auto *bar = item(QStringLiteral("selectionBar"));
        QVERIFY(bar && bar->isVisible());
        QCOMPARE(
            find<QObject>(bar, QStringLiteral("selectionSummary"))->property("text").toString(),
            QStringLiteral("4 selected"));
        QCOMPARE(focusName(), "row " + _cameras.at(4).ipAddress);
        QQuickItem *check = find<QQuickItem>(focused(), QStringLiteral("rowCheckBox"));
        QVERIFY(check && check->property("checked").toBool());
        QAccessibleInterface *accessible = QAccessible::queryAccessibleInterface(check);
        QVERIFY(accessible);
        QCOMPARE(accessible->text(QAccessible::Name), "Select " + _cameras.at(4).ipAddress);
        key(Qt::Key_Space);
        QCOMPARE(localState()->selectedCount(), 3);
        // The dialogs open at once when asked: none is there.
        QVERIFY(!find<QObject>(_window, QStringLiteral("localDeviceInformationDialog")));
        localState()->refresh();
        QVERIFY(scanSite());
        QCOMPARE(localState()->selectedCount(), 3);
        localState()->clearSelection();
        QVERIFY(!bar->isVisible());
    }

    // Ctrl+F puts the keyboard in the find field, from any tab; typing narrows the list, Down goes
    // on to the first match, Escape in the field clears it.
    void findField() {
        _home->setTabIndex(HomePageState::MoreTab);
        key(Qt::Key_F, Qt::ControlModifier);
        QVERIFY(waitFor([&] { return focusName() == QStringLiteral("localFindField"); }));
        QCOMPARE(_home->tabIndex(), int(HomePageState::LocalTab));
        QVERIFY(scanSite());
        auto *list = item(QStringLiteral("localDevicesList"));
        typeText(_window, QStringLiteral("parking"));
        QCOMPARE(list->property("count").toInt(), 2);
        QCOMPARE(localState()->summary(), QStringLiteral("12 cameras found, 2 shown"));
        key(Qt::Key_Down);
        QVERIFY(focusName().startsWith(QStringLiteral("row ")));
        QVERIFY(focusedAccessibleName().contains(QStringLiteral("Parking-North")));
        key(Qt::Key_Down);
        QVERIFY(focusedAccessibleName().contains(QStringLiteral("Parking-South")));
        key(Qt::Key_F, Qt::ControlModifier);
        QCOMPARE(focusName(), QStringLiteral("localFindField"));
        typeText(_window, QStringLiteral("nothing-like-it"));
        QCOMPARE(list->property("count").toInt(), 0);
        QVERIFY(item(QStringLiteral("localNoMatch"))->isVisible());
        key(Qt::Key_Escape);
        QCOMPARE(item(QStringLiteral("localFindField"))->property("text").toString(), QString());
        QCOMPARE(list->property("count").toInt(), 12);
        QVERIFY(!item(QStringLiteral("localNoMatch"))->isVisible());
    }

    // Ctrl+1, 2, 3 choose the tabs; F5 and Ctrl+R refresh the shown tab (not while a scan runs).
    void tabAndRefreshShortcuts() {
        key(Qt::Key_2, Qt::ControlModifier);
        QCOMPARE(_home->tabIndex(), int(HomePageState::CloudTab));
        key(Qt::Key_3, Qt::ControlModifier);
        QCOMPARE(_home->tabIndex(), int(HomePageState::MoreTab));
        key(Qt::Key_1, Qt::ControlModifier);
        QCOMPARE(_home->tabIndex(), int(HomePageState::LocalTab));
        QVERIFY(waitFor([&] { return localState() != nullptr; }));
        QVERIFY(scanSite());
        for (const auto &[refreshKey, modifiers] :
             {std::pair{Qt::Key_F5, Qt::NoModifier}, std::pair{Qt::Key_R, Qt::ControlModifier}}) {
            QVERIFY(!localState()->scanning());
            key(refreshKey, modifiers);
            QVERIFY(localState()->scanning());
            QVERIFY(scanSite());
        }
    }

    // Ctrl+N opens the add-by-address box with the keyboard in its named field; Escape closes it,
    // Enter there opens the typed camera's dialog.
    void addByAddress() {
        key(Qt::Key_N, Qt::ControlModifier);
        QObject *box = openedDialog(QStringLiteral("ipAddressDialog"));
        QVERIFY(box);
        QCOMPARE(focusName(), QStringLiteral("ipAddressField"));
        QCOMPARE(focusedAccessibleName(), QStringLiteral("IP Address"));
        // The page's keys wait while the box is open.
        key(Qt::Key_2, Qt::ControlModifier);
        QCOMPARE(_home->tabIndex(), int(HomePageState::LocalTab));
        key(Qt::Key_Escape);
        QVERIFY(closed(box));

        key(Qt::Key_N, Qt::ControlModifier);
        QVERIFY(openedDialog(QStringLiteral("ipAddressDialog")));
        typeText(_window, QStringLiteral("10.9.8.7"));
        key(Qt::Key_Return);
        QVERIFY(closed(box));
        QObject *dialog = openedDialog(QStringLiteral("localDeviceInformationDialog"));
        QVERIFY(dialog);
        QCOMPARE(dialog->property("device").value<Device>().ipAddress, QStringLiteral("10.9.8.7"));
        key(Qt::Key_Escape);
        QVERIFY(closed(dialog));
        QVERIFY(scanSite());
    }

    // The navigation: Tab reaches each item, the arrows move along it, Enter or Space chooses.
    void navigation() {
        QVERIFY(tabTo(QStringLiteral("tabLocal")));
        QVERIFY(focusRingShown());
        key(Qt::Key_Down);
        QCOMPARE(focusName(), QStringLiteral("tabCloud"));
        QVERIFY(focusRingShown());
        QCOMPARE(_home->tabIndex(), int(HomePageState::LocalTab));
        key(Qt::Key_Return);
        QCOMPARE(_home->tabIndex(), int(HomePageState::CloudTab));
        key(Qt::Key_Down);
        QCOMPARE(focusName(), QStringLiteral("tabMore"));
        key(Qt::Key_Space);
        QCOMPARE(_home->tabIndex(), int(HomePageState::MoreTab));
        key(Qt::Key_Up);
        key(Qt::Key_Up);
        QCOMPARE(focusName(), QStringLiteral("tabLocal"));
        key(Qt::Key_Space);
        QCOMPARE(_home->tabIndex(), int(HomePageState::LocalTab));
    }

    // On a small window the navigation is a bar at the bottom: Left and Right move along it.
    void bottomBar() {
        _window->resize(420, 720);
        QVERIFY(waitFor([&] { return item(QStringLiteral("navigationBar")) != nullptr; }));
        QVERIFY(tabTo(QStringLiteral("tabLocal")));
        key(Qt::Key_Right);
        QCOMPARE(focusName(), QStringLiteral("tabCloud"));
        key(Qt::Key_Right);
        QCOMPARE(focusName(), QStringLiteral("tabMore"));
        key(Qt::Key_Right);
        QCOMPARE(focusName(), QStringLiteral("tabMore"));
        key(Qt::Key_Left);
        key(Qt::Key_Return);
        QCOMPARE(_home->tabIndex(), int(HomePageState::CloudTab));
        key(Qt::Key_Left);
        key(Qt::Key_Space);
        QCOMPARE(_home->tabIndex(), int(HomePageState::LocalTab));
        _window->resize(1024, 720);
        QVERIFY(waitFor([&] { return item(QStringLiteral("navigationRail")) != nullptr; }));
    }

    // The More tab: the arrows move between its entries (over the dividers), Enter opens one,
    // Escape closes what opened.
    void moreTab() {
        AppStates::commonStateProvider().setProMode(true);
        key(Qt::Key_3, Qt::ControlModifier);
        QVERIFY(tabTo(QStringLiteral("more_decrypt")));
        QVERIFY(focusRingShown());
        QCOMPARE(focusedAccessibleName(), QStringLiteral("Decrypt a registration file"));
        key(Qt::Key_Down);
        QCOMPARE(focusName(), QStringLiteral("more_encrypt"));
        key(Qt::Key_Down);
        QCOMPARE(focusName(), QStringLiteral("more_about"));
        key(Qt::Key_Return);
        QObject *about = openedDialog(QStringLiteral("aboutDialog"));
        QVERIFY(about);
        key(Qt::Key_Escape);
        QVERIFY(closed(about));
        QVERIFY(tabTo(QStringLiteral("more_about")));
        key(Qt::Key_Up);
        QCOMPARE(focusName(), QStringLiteral("more_encrypt"));
        key(Qt::Key_Space);
        QObject *tool = openedDialog(QStringLiteral("changeSettingFileDialog"));
        QVERIFY(tool);
        QVERIFY(tool->property("encrypt").toBool());
        key(Qt::Key_Escape);
        QVERIFY(closed(tool));
        AppStates::commonStateProvider().setProMode(false);
    }
};

NIMBORA_LOOPBACK_UI_TEST_MAIN(TestHomeKeyboard)

#include "test_home_keyboard.moc"
