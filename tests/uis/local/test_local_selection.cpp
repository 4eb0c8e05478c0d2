/*
 * Replays short scripts of user actions against the state behind the Local tab and checks which
 * cameras end up checked. Each data row gets a fresh state filled with the same five cameras, and
 * its actions are applied in order through the state's own calls or, for rescans, by updating its
 * model. Afterwards the selection is read back by several routes, namely the model's rows, the
 * count, the summary text, the device list and the role on the shown rows, and these must agree.
 */
#include "l10n/app_localizations.h"
#include "ui_test_support.h"
#include "uis/app/app_states.h"
#include "uis/local/local_devices_content.h"

#include <QAbstractItemModelTester>
#include <QSignalSpy>
#include <QTest>

// The check marks of the Local tab: by the rows the list shows (through the find field), held by
// camera so that a rescan or the find field does not lose them.
namespace {
using Mark = LocalDevicesContentState::Mark;

LocalDevicesModel::Row row(const QString &ip, const QString &name, const QString &serial,
                           Mark mark) {
    return {Device{ip, name, QStringLiteral("NC-100"), serial}, QString(), int(mark),
            QStringLiteral("tip")};
}

// A small site in display order; the camera at .50 tells no serial number.
QList<LocalDevicesModel::Row> site() {
    // The expected lists depend on these positions and values: rows 0, 1 and 3 are unregistered,
    // "door" matches rows 1 and 2, and "192.168" hides row 0 alone.
    return {row("10.0.0.5", "Lobby", "ZZ005", Mark::Unregistered),
            row("192.168.1.3", "Front door", "XY003", Mark::Unregistered),
            row("192.168.1.20", "Back door", "AB020", Mark::Registered),
            row("192.168.1.50", "Yard", "", Mark::Unregistered),
            row("192.168.1.100", "Warehouse", "AB100", Mark::Registered)};
}

// Keeps the order in which the model returns its rows, so comparing the result also checks the
// order.
QStringList selectedAddresses(const LocalDevicesModel &model) {
    QStringList addresses;
    for (const LocalDevicesModel::Row &row : model.selectedRows())
        addresses << row.device.ipAddress;
    return addresses;
}
} // namespace

class TestLocalSelection : public QObject {
    Q_OBJECT

private slots:
    // Qt Test runs this before each data row; the English summary text compared below depends on
    // it.
    void init() { AppLocalizations::setCurrent(QStringLiteral("en")); }

    // Each case is a sequence of the user's actions ("toggle:1" by shown row, "range:3",
    // "find:door", "all", "unregistered", "clear", "rescanWithout:<address>", "rescan") and the
    // cameras checked at its end, top to bottom.
    void actions_data() {
        QTest::addColumn<QStringList>("actions");
        QTest::addColumn<QStringList>("selected");

        QTest::newRow("one click") << QStringList{"toggle:1"} << QStringList{"192.168.1.3"};
        QTest::newRow("click twice clears") << QStringList{"toggle:1", "toggle:1"} << QStringList{};
        QTest::newRow("shift-click: the range from the last click")
            << QStringList{"toggle:1", "range:3"}
            << QStringList{"192.168.1.3", "192.168.1.20", "192.168.1.50"};
        QTest::newRow("shift-click upwards")
            << QStringList{"toggle:3", "range:1"}
            << QStringList{"192.168.1.3", "192.168.1.20", "192.168.1.50"};
        // After "all", toggling row 1 unchecks it, and the range then gives rows 1 to 3 that same
        // unchecked state, leaving rows 0 and 4.
        QTest::newRow("shift-click from a cleared row clears the range")
            << QStringList{"all", "toggle:1", "range:3"}
            << QStringList{"10.0.0.5", "192.168.1.100"};
        QTest::newRow("shift-click without a start: that row")
            << QStringList{"range:2"} << QStringList{"192.168.1.20"};
        QTest::newRow("select all") << QStringList{"all"}
                                    << QStringList{"10.0.0.5", "192.168.1.3", "192.168.1.20",
                                                   "192.168.1.50", "192.168.1.100"};
        QTest::newRow("select all takes only the shown rows")
            << QStringList{"find:door", "all"} << QStringList{"192.168.1.3", "192.168.1.20"};
        // The two "toggle:0" hit different cameras: Lobby in the full list, then Front door once
        // "door" hides Lobby. "find:" carries an empty value and shows all rows again.
        QTest::newRow("checks stay while the find field hides them")
            << QStringList{"toggle:0", "find:door", "toggle:0", "find:"}
            << QStringList{"10.0.0.5", "192.168.1.3"};
        // With Lobby hidden, shown rows 0 to 2 are .3, .20 and .50; counting in the full list
        // would wrongly start at 10.0.0.5.
        QTest::newRow("range over the shown rows only")
            << QStringList{"find:192.168", "toggle:0", "range:2"}
            << QStringList{"192.168.1.3", "192.168.1.20", "192.168.1.50"};
        // Row 2 is a registered camera, so its check has to disappear.
        QTest::newRow("select unregistered replaces the checks")
            << QStringList{"toggle:2", "unregistered"}
            << QStringList{"10.0.0.5", "192.168.1.3", "192.168.1.50"};
        QTest::newRow("clear") << QStringList{"all", "clear"} << QStringList{};
        QTest::newRow("a rescan that misses a camera keeps its check for its return")
            << QStringList{"toggle:1", "toggle:3", "rescanWithout:192.168.1.3"}
            << QStringList{"192.168.1.50"};
        QTest::newRow("...and it comes back checked")
            << QStringList{"toggle:1", "toggle:3", "rescanWithout:192.168.1.3", "rescan"}
            << QStringList{"192.168.1.3", "192.168.1.50"};
        QTest::newRow("a camera that moved keeps its check by its serial number")
            << QStringList{"toggle:1", "moveFrontDoor"} << QStringList{"192.168.1.4"};
    }

    void actions() {
        QFETCH(QStringList, actions);
        QFETCH(QStringList, selected);
        LocalDevicesContentState state;
        // Attached before the first update, so the testers also watch the models being filled.
        QAbstractItemModelTester modelTester(state.model());
        QAbstractItemModelTester filterTester(state.shownModel());
        state.model()->update(site());
        // Created after the first update, so signals from filling the list do not count as
        // selection changes.
        QSignalSpy changes(&state, &LocalDevicesContentState::selectionChanged);
        for (const QString &action : actions) {
            const QString name = action.section(QLatin1Char(':'), 0, 0);
            const QString value = action.section(QLatin1Char(':'), 1);
            if (name == QLatin1String("toggle"))
                state.toggleSelected(value.toInt());
            else if (name == QLatin1String("range"))
                state.selectRange(value.toInt());
            else if (name == QLatin1String("find"))
                state.setFilterText(value);
            else if (name == QLatin1String("all"))
                state.selectAll();
            else if (name == QLatin1String("unregistered"))
                state.selectUnregistered();
            else if (name == QLatin1String("clear"))
                state.clearSelection();
            else if (name == QLatin1String("rescan"))
                state.model()->update(site());
            else if (name == QLatin1String("rescanWithout")) {
                // site() builds a new list on each call, so a later "rescan" brings the removed
                // camera back.
                QList<LocalDevicesModel::Row> rows = site();
                rows.removeIf([&](const auto &r) { return r.device.ipAddress == value; });
                state.model()->update(rows);
            } else if (name == QLatin1String("moveFrontDoor")) {
                QList<LocalDevicesModel::Row> rows = site();
                // Only the address changes; the serial number XY003 stays and ties the check to
                // the camera.
                rows[1].device.ipAddress = QStringLiteral("192.168.1.4");
                state.model()->update(rows);
            } else
                QFAIL(qPrintable(action));
        }
        QCOMPARE(selectedAddresses(*state.model()), selected);
        QCOMPARE(state.selectedCount(), selected.size());
        QCOMPARE(state.selectionSummary(), QStringLiteral("%1 selected").arg(selected.size()));
        QCOMPARE(state.selectedDevices().size(), selected.size());
        // An empty end result does not require a signal here, while a non-empty one needs at least
        // one.
        if (!selected.isEmpty())
            QVERIFY(!changes.isEmpty());
        // The shown rows tell their check through the role the list draws.
        for (int shown = 0; shown < state.shownModel()->rowCount(); ++shown) {
            // Rows are walked in the filtered model, so a find text still set at the end limits
            // this check to the rows it shows.
            const QModelIndex index = state.shownModel()->index(shown, 0);
            QCOMPARE(index.data(LocalDevicesModel::SelectedRole).toBool(),
                     selected.contains(index.data(LocalDevicesModel::IpAddressRole).toString()));
        }
    }
};

// The Q_OBJECT class is defined in this .cpp, so the moc output is included after it to supply its
// meta-object code.
NIMBORA_UI_TEST_MAIN(TestLocalSelection)
#include "test_local_selection.moc"
