/*
 * Opens the real home window with accessibility switched on, flattens its accessibility tree into
 * a list of plain records and checks that list. collect() walks the tree, tree() takes a fresh
 * snapshot on each call, and faults() turns a snapshot into readable lines, so an empty result
 * means that the controls pass. The window, its language and the common state are shared by all
 * the tests, and screens() puts language and pro mode back at its end. No camera is needed:
 * discovery is aimed at a loopback address and the found devices are handed to the discoverer
 * directly.
 */
#include "core/clock.h"
#include "discovery/device_discoverer.h"
#include "home_window.h"
#include "l10n/app_localizations.h"
#include "ui_test_support.h"
#include "uis/app/app_states.h"
#include "uis/app/home_page.h"
#include "uis/components/accessible_state.h"
#include "uis/local/local_devices_content.h"

#include <QAccessible>
#include <QQmlApplicationEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

#include <functional>

// The home screen as a screen reader meets it, through the accessibility interfaces the platform's
// bridge (AT-SPI on Linux) reads: every control shown has a name, a disabled control is told as
// disabled, the rows say what they show, a snack bar is an alert with its text.
using namespace UiTestSupport;

namespace {
// The roles that faults() holds to the naming rule. Others, such as plain text or grouping nodes,
// are passed over, so a control with a role not listed here goes unchecked until its role is
// added.
bool isControl(QAccessible::Role role) {
    switch (role) {
    case QAccessible::PushButton:
    case QAccessible::CheckBox:
    case QAccessible::RadioButton:
    case QAccessible::ComboBox:
    case QAccessible::PageTab:
    case QAccessible::ListItem:
    case QAccessible::List:
    case QAccessible::EditableText:
    case QAccessible::MenuItem:
    case QAccessible::ProgressBar:
    case QAccessible::AlertMessage:
        return true;
    default:
        return false;
    }
}

// Holds copies, not interface pointers, so a snapshot stays readable after the window changes.
// disabled is what a screen reader is told, enabledItem is what the Qt Quick item itself says;
// faults() compares the two.
struct Node {
    QAccessible::Role role;
    QString name;
    QString objectName;
    bool disabled;
    bool enabledItem;
};

// Every node of the tree below the window that is not invisible.
void collect(QAccessibleInterface *node, QList<Node> &nodes, int depth = 0) {
    // An invisible node ends the walk for everything below it as well. The window is depth 0, and
    // nodes deeper than 60 are left out, which bounds the recursion.
    if (!node || depth > 60 || node->state().invisible)
        return;
    // An object that is not a Qt Quick item, such as the window itself, counts as enabled, so it
    // can't be reported as wrongly told.
    auto *item = qobject_cast<QQuickItem *>(node->object());
    nodes.append({node->role(), node->text(QAccessible::Name),
                  node->object() ? node->object()->objectName() : QString(),
                  bool(node->state().disabled), item ? item->isEnabled() : true});
    for (int i = 0; i < node->childCount(); ++i)
        collect(node->child(i), nodes, depth + 1);
}
} // namespace

class TestHomeAccessibility : public QObject {
    Q_OBJECT

    HomeWindow _main;
    QQuickWindow *_window = nullptr;
    HomePageState *_home = nullptr;

    // Can be null while the Local tab's content does not exist, so the tests wait for it before
    // using it.
    LocalDevicesContentState *localState() const { return _main.localState(); }

    QList<Node> tree() const {
        QList<Node> nodes;
        collect(QAccessible::queryAccessibleInterface(_window), nodes);
        return nodes;
    }

    // The controls without a name and the disabled ones told as enabled, one line each.
    QStringList faults() const {
        QStringList found;
        for (const Node &node : tree()) {
            if (!isControl(node.role))
                continue;
            // The role is printed as its number, with the object name if there is one, so that
            // even a control without a name can be found from the failure text.
            const QString what = QStringLiteral("role %1 '%2'")
                                     .arg(int(node.role))
                                     .arg(node.objectName.isEmpty() ? node.name : node.objectName);
            // Trimmed first, so a name made only of spaces counts as missing.
            if (node.name.trimmed().isEmpty())
                found << "no name: " + what;
            // Looks one way only: a control told as disabled while its item is enabled is not
            // reported.
            if (!node.enabledItem && !node.disabled)
                found << "disabled but told as enabled: " + what;
        }
        return found;
    }

    // Returns the first match in tree order, or null. The pointer leads into the caller's list and
    // is good only as long as that list lives.
    const Node *named(const QString &objectName, const QList<Node> &nodes) const {
        for (const Node &node : nodes)
            if (node.objectName == objectName)
                return &node;
        return nullptr;
    }

private slots:
    void initTestCase() {
        // The time scale and the discovery address are set before the window opens, because
        // opening it leads to the first scan, which has to use them.
        qputenv("NIMBORA_TIME_SCALE", "0.05");
        Clock::setTimeScale(0.05);
        HomeWindow::aimDiscovery(QStringLiteral("127.45.0.1"), 37081);
        AccessibleState::install();
        // Switches Qt's accessibility on for this process, with no need for a screen reader to be
        // running.
        QAccessible::setActive(true);
        QVERIFY(_main.open(this));
        _window = _main.window;
        _home = _main.home;
        // The window starts this scan by itself; the tests begin once it is under way.
        QVERIFY(waitFor([&] { return localState() && localState()->scanning(); }));
    }

    void screens_data() {
        QTest::addColumn<QString>("language");
        QTest::addColumn<int>("tab");
        QTest::addColumn<bool>("proMode");
        QTest::newRow("Local, en") << "en" << int(HomePageState::LocalTab) << false;
        QTest::newRow("Local, ja") << "ja" << int(HomePageState::LocalTab) << false;
        QTest::newRow("Cloud") << "en" << int(HomePageState::CloudTab) << false;
        QTest::newRow("More, pro mode") << "ja" << int(HomePageState::MoreTab) << true;
    }

    // Every control of the screen is named, disabled ones are told so — during a scan (refresh
    // and add disabled) and after it.
    void screens() {
        QFETCH(QString, language);
        QFETCH(int, tab);
        QFETCH(bool, proMode);
        AppLocalizations::setCurrent(language);
        AppStates::commonStateProvider().setProMode(proMode);
        _home->setTabIndex(tab);
        if (tab == HomePageState::LocalTab) {
            QVERIFY(waitFor([&] { return localState() != nullptr; }));
            // The first scan, or that of an earlier row, may have ended by now, and the checks
            // below need one running to find the refresh button disabled.
            if (!localState()->scanning())
                localState()->refresh();
            for (const char *ip : {"127.45.0.7", "127.45.0.3"})
                localState()->discoverer()->_addDiscoveredDevice(
                    ip, "onvif://www.onvif.org/name/Gate onvif://www.onvif.org/serial/S" +
                            QByteArray(ip).right(1) + " ");
            QVERIFY(waitFor([&] { return localState()->model()->count() == 2; }));
            // During the scan.
            QVERIFY(AppStates::commonStateProvider().searching());
            // Kept in a variable because refresh and progress below point into it.
            const QList<Node> scanning = tree();
            const Node *refresh = named(QStringLiteral("refreshAction"), scanning);
            QVERIFY(refresh);
            QVERIFY(refresh->disabled);
            // The expected name follows the row's language, which shows that the screen reader's
            // text is translated too.
            QCOMPARE(refresh->name,
                     language == "en" ? QStringLiteral("Refresh") : QStringLiteral("更新"));
            const Node *progress = named(QStringLiteral("searchingProgress"), scanning);
            QVERIFY(progress);
            QCOMPARE(progress->role, QAccessible::ProgressBar);
            QVERIFY(!progress->name.isEmpty());
            const QStringList during = faults();
            QVERIFY2(during.isEmpty(), qPrintable(during.join('\n')));
            QVERIFY(waitFor([&] { return !localState()->scanning(); }));
            // The rows say what a sighted user reads.
            bool rowsNamed = false;
            // Finds the row by the address its name starts with, then looks for "Gate", the name
            // sent in the scopes above.
            for (const Node &node : tree())
                if (node.role == QAccessible::ListItem && node.name.startsWith("127.45.0.3"))
                    rowsNamed = node.name.contains(QStringLiteral("Gate"));
            QVERIFY(rowsNamed);
            // The temporary list lives to the end of this expression, so the pointer into it can
            // still be used here.
            QVERIFY(!named(QStringLiteral("refreshAction"), tree())->disabled);
        }
        // For the Cloud and More rows this is the only check; for Local it covers the state after
        // the scan.
        const QStringList after = faults();
        QVERIFY2(after.isEmpty(), qPrintable(after.join('\n')));
        AppStates::commonStateProvider().setProMode(false);
        AppLocalizations::setCurrent(QStringLiteral("en"));
    }

    // QtTest runs this after the last test, so the window is still open for the snack bar test
    // declared below.
    void cleanupTestCase() { closeEngine(_main.engine); }

    // A snack bar is an alert whose text is read.
    void snackBarIsAnAlert() {
        QObject *host = _window->property("snackBarHost").value<QObject *>();
        QVERIFY(
            QMetaObject::invokeMethod(host, "show", Q_ARG(QVariant, QStringLiteral("Copied!"))));
        QVERIFY(waitFor([&] { return host->property("showing").toBool(); }));
        bool alert = false;
        // Takes a new snapshot at each try, as the alert may join the tree later than showing
        // turns true.
        QVERIFY(waitFor([&] {
            for (const Node &node : tree())
                alert = alert || (node.role == QAccessible::AlertMessage &&
                                  node.name == QStringLiteral("Copied!"));
            return alert;
        }));
        // AlertMessage is among the checked roles, so the snack bar itself is covered along with
        // the screen behind it.
        const QStringList found = faults();
        QVERIFY2(found.isEmpty(), qPrintable(found.join('\n')));
        QVERIFY(QMetaObject::invokeMethod(host, "close"));
    }
};

NIMBORA_LOOPBACK_UI_TEST_MAIN(TestHomeAccessibility)

#include "test_home_accessibility.moc"
