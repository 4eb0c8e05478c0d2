/*
 * Exercises the local device list from address comparison up to the shown window: sort order,
 * registration marks, the scan's life, the row model and the view. Scans use real sockets towards
 * a simulated camera, while some tests feed extra answers straight into the discoverer to control
 * their order. All times are scaled by 0.05, and the waits and bounds below count on ticks of 50
 * ms. The destination address, the common state and the language are shared by the tests, so
 * init() puts them back before each one.
 */
#include "core/clock.h"
#include "discovery/device_discoverer.h"
#include "discovery_camera_simulator.h"
#include "l10n/app_localizations.h"
#include "ui_test_support.h"
#include "uis/app/app_states.h"
#include "uis/local/local_devices_content.h"

#include <QAbstractItemModelTester>
#include <QPointer>
#include <QProcess>
#include <QQmlApplicationEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QTest>

using namespace UiTestSupport;

// The test runs in a network namespace of its own (see main below) with only its loopback up;
// every prober is aimed at a simulated camera on a loopback address.
namespace {
const QHostAddress proberAddress(QStringLiteral("127.33.0.1"));
const QString cameraAddress = QStringLiteral("127.33.0.20");
const QString lateCameraAddress = QStringLiteral("127.33.0.30");
// Read by the discoverer setup when that runs, so a test redirects its scan by assigning this
// before refresh().
QString destination = cameraAddress;

Device device(const QString &ip, const QString &serial = QStringLiteral("SN1")) {
    return {ip, QStringLiteral("Name"), QStringLiteral("Model"), serial};
}

CommonState &common() {
    return AppStates::commonStateProvider();
}

int sign(int value) {
    // Comparison results are checked by sign alone: -7 and -1 both count as "before".
    return value < 0 ? -1 : (value > 0 ? 1 : 0);
}
} // namespace

class TestLocalDevicesContent : public QObject {
    Q_OBJECT

    std::unique_ptr<DiscoveryCameraSimulator> _simulator;

    // Runs the state's scan to its end.
    static bool waitForScanEnd(const LocalDevicesContentState &state) {
        // Gives false if the scan still runs when the limit of 10000 ms is reached, far beyond the
        // scaled window of 250 ms.
        return waitFor([&] { return !state.scanning(); }, 10000);
    }

private slots:
    void initTestCase() {
        // Tick 50 ms, window 250 ms, sockets 1 s; the simulator alike.
        qputenv("NIMBORA_TIME_SCALE", "0.05");
        // The environment variable and the clock carry the same factor; with different ones the
        // simulator's delays would no longer fit the scan's window. Both are set before the
        // simulator is created.
        Clock::setTimeScale(0.05);
        // Installed before the first scan, since the setup decides where the discoverer sends and
        // from which address.
        LocalDevicesContentState::setDiscovererSetup([](DeviceDiscoverer &discoverer) {
            discoverer.setAddresses({proberAddress});
            discoverer.setDestination(QHostAddress(destination));
            discoverer.setLocalPort(37061);
        });
        _simulator =
            std::make_unique<DiscoveryCameraSimulator>(QList<DiscoveryCameraSimulator::Camera>{
                {cameraAddress, "Lobby", "NC-200", "SN20", {}},
                // Answers after 12 s (600 ms here): well after the window of 5 ticks.
                {lateCameraAddress, "Late", "NC-200", "SN30", {{"discoveryDelayMs", 12000}}}});
        QVERIFY(_simulator->started());
    }

    void init() {
        // These values outlive a test: the late-camera test leaves another destination behind, and
        // the mark and subtitle tests leave the language Japanese.
        destination = cameraAddress;
        common().setSearching(false);
        common().setLoggedIn(false);
        AppLocalizations::setCurrent(QStringLiteral("en"));
    }

    void compareDevices_data() {
        QTest::addColumn<QString>("a");
        QTest::addColumn<QString>("b");
        QTest::addColumn<int>("order");

        QTest::newRow(".3 before .20") << "192.168.1.3"
                                       << "192.168.1.20" << -1;
        // As text "20" would come after "100", because '2' is greater than '1'; the numbers decide
        // here.
        QTest::newRow(".20 before .100") << "192.168.1.20"
                                         << "192.168.1.100" << -1;
        QTest::newRow(".100 after .3") << "192.168.1.100"
                                       << "192.168.1.3" << 1;
        QTest::newRow(".9 before .10") << "192.168.0.9"
                                       << "192.168.0.10" << -1;
        QTest::newRow("first octet decides") << "10.0.0.5"
                                             << "192.168.1.2" << -1;
        QTest::newRow("equal") << "10.0.0.5"
                               << "10.0.0.5" << 0;
        // Both last parts read as the number 5. The two texts differ, so this row can also show
        // whether sorting keeps the given order of equal keys.
        QTest::newRow("leading zero: equal keys") << "10.0.0.05"
                                                  << "10.0.0.5" << 0;
        // A key cut to 32 bits would turn the first part into 300 - 256 = 44 and sort it before
        // 255; the expected 1 needs a wider key.
        QTest::newRow("beyond 32 bits still numeric") << "300.0.0.1"
                                                      << "255.0.0.1" << 1;
        // Only four numeric parts make a numeric key. One side without it is enough to compare
        // both as text, where '9' comes after '1'.
        QTest::newRow("three parts: text") << "9.0.0"
                                           << "10.0.0.1" << 1;
        // The texts agree up to the last part, where 'x' has a higher character code than '1'.
        QTest::newRow("not a number: text") << "192.168.1.x"
                                            << "192.168.1.100" << 1;
        QTest::newRow("text order by character code") << "camera-b"
                                                      << "camera-a" << 1;
        QTest::newRow("prefix sorts first") << "cam"
                                            << "camera" << -1;
        // An empty address has no numeric key either, and as text it comes before a string with
        // characters in it.
        QTest::newRow("empty before any text") << ""
                                               << "10.0.0.1" << -1;
    }

    void compareDevices() {
        QFETCH(QString, a);
        QFETCH(QString, b);
        QFETCH(int, order);
        QCOMPARE(sign(LocalDevicesContentState::_compareDevices(device(a), device(b))), order);
        // Swapping the arguments must swap the sign; a comparison without this symmetry would make
        // the sort order depend on the input order.
        QCOMPARE(sign(LocalDevicesContentState::_compareDevices(device(b), device(a))), -order);
        // A whole scan's list sorts the same way, equal addresses staying in the order given.
        const auto addresses = [](const QList<Device> &devices) {
            QStringList list;
            for (const Device &each : devices)
                list.append(each.ipAddress);
            return list;
        };
        const QList<Device> aFirst{device(a), device(b)};
        const QList<Device> bFirst{device(b), device(a)};
        // For order 0 both checks expect the list as it was given: {a, b} here and {b, a} below.
        // That holds only with a stable sort.
        QCOMPARE(addresses(DeviceDiscoverer::sortedByAddress(aFirst)),
                 order <= 0 ? QStringList({a, b}) : QStringList({b, a}));
        QCOMPARE(addresses(DeviceDiscoverer::sortedByAddress(bFirst)),
                 order >= 0 ? QStringList({b, a}) : QStringList({a, b}));
    }

    void marks_data() {
        QTest::addColumn<bool>("listHeld");
        QTest::addColumn<QStringList>("cloudSerials");
        QTest::addColumn<QString>("serial");
        QTest::addColumn<int>("mark");
        QTest::addColumn<QString>("english");
        QTest::addColumn<QString>("japanese");

        using Mark = LocalDevicesContentState::Mark;
        QTest::newRow("no list held")
            << false << QStringList{} << "SN1" << int(Mark::NotLogin) << "Not Login"
            << "未ログイン";
        // A held list without cameras gives the same mark as no list at all, not Unregistered.
        QTest::newRow("empty list")
            << true << QStringList{} << "SN1" << int(Mark::NotLogin) << "Not Login"
            << "未ログイン";
        QTest::newRow("serial registered")
            << true << QStringList{"SN0", "SN1"} << "SN1" << int(Mark::Registered) << "Registered"
            << "登録済";
        QTest::newRow("serial not registered")
            << true << QStringList{"SN0"} << "SN1" << int(Mark::Unregistered) << "Unregistered"
            << "未登録";
        QTest::newRow("case matters")
            << true << QStringList{"sn1"} << "SN1" << int(Mark::Unregistered) << "Unregistered"
            << "未登録";
    }

    void marks() {
        QFETCH(bool, listHeld);
        QFETCH(QStringList, cloudSerials);
        QFETCH(QString, serial);
        QFETCH(int, mark);
        LocalDevicesContentState state;
        if (listHeld) {
            // A list is held before the row's own one arrives, so the empty row shows that taking
            // an empty list replaces the old one rather than leaving it.
            state._takeCloudCameras({QStringLiteral("placeholder")});
            state._takeCloudCameras(cloudSerials);
        }
        QCOMPARE(int(state.getLeadingIcon(device(QStringLiteral("10.0.0.1"), serial))), mark);
        QTEST(state.markTooltip(mark), "english");
        // The state stays the same object, so the tooltip has to be looked up in the current
        // language at each call.
        AppLocalizations::setCurrent(QStringLiteral("ja"));
        QTEST(state.markTooltip(mark), "japanese");
    }

    // Signing out drops the held list at once: every row shows "Not Login".
    void signingOutClearsMarks() {
        // init() has set the login flag to false, so the refresh below sees a signed-out user
        // although a list was put in by hand. The mark is compared right after it, without a wait.
        LocalDevicesContentState state;
        state._takeCloudCameras({QStringLiteral("SN1")});
        QCOMPARE(state.getLeadingIcon(device(QStringLiteral("10.0.0.1"))),
                 LocalDevicesContentState::Mark::Registered);
        state.cameraRefresh(common());
        QCOMPARE(state.getLeadingIcon(device(QStringLiteral("10.0.0.1"))),
                 LocalDevicesContentState::Mark::NotLogin);
    }

    void subtitle() {
        // The "%20" in the name stays as it is: the subtitle shows the name without decoding it.
        const Device camera{"10.0.0.1", "Front%20door", "NC-200", "SN1"};
        QCOMPARE(
            LocalDevicesContentState::subtitle(camera),
            QStringLiteral("Device name: Front%20door, Model name: NC-200, Serial number: SN1"));
        AppLocalizations::setCurrent(QStringLiteral("ja"));
        QCOMPARE(LocalDevicesContentState::subtitle(camera),
                 QStringLiteral("デバイス名: Front%20door, 型番: NC-200, シリアルナンバー: SN1"));
    }

    // A scan raises the searching flag, lists the camera as its answer arrives and ends at the
    // fifth tick: flag down, sockets closed.
    void scan() {
        LocalDevicesContentState state;
        QSignalSpy rowsChanged(&state, &LocalDevicesContentState::rowsChanged);
        // The flag and the scan are checked directly after this call, so both must be up before it
        // returns.
        state.refresh();
        QVERIFY(common().searching());
        QVERIFY(state.scanning());
        // A QPointer turns null if the discoverer is deleted. It is still used after the scan's
        // end, so the state must keep the discoverer until then.
        QPointer<DeviceDiscoverer> discoverer = state.discoverer();
        QVERIFY(discoverer);
        QVERIFY(waitForScanEnd(state));
        QVERIFY(!common().searching());
        QCOMPARE(discoverer->openSocketCount(), 0);
        QCOMPARE(state.deviceCount(), 1);
        QCOMPARE(state.model()->count(), 1);
        const LocalDevicesModel::Row &row = state.model()->rows().first();
        QCOMPARE(row.device.ipAddress, cameraAddress);
        QCOMPARE(row.subtitle,
                 QStringLiteral("Device name: Lobby, Model name: NC-200, Serial number: SN20"));
        QCOMPARE(row.mark, int(LocalDevicesContentState::Mark::NotLogin));
        QCOMPARE(row.tooltip, QStringLiteral("Not Login"));
        QCOMPARE(row.device, (Device{cameraAddress, "Lobby", "NC-200", "SN20"}));
        // No redraw from the ticker after the end.
        const int redraws = rowsChanged.size();
        // 200 ms would hold four more ticks of 50 ms; a ticker left running would add redraws to
        // the count.
        QTest::qWait(200);
        QCOMPARE(rowsChanged.size(), redraws);
    }

    // A camera that answers after the fifth tick is not listed.
    void lateCameraNotListed() {
        destination = lateCameraAddress;
        LocalDevicesContentState state;
        state.refresh();
        // The scan ends after about 250 ms and the next wait adds 500, so the checks run at about
        // 750 ms, later than the camera's answer at 600 ms.
        QVERIFY(waitForScanEnd(state));
        QTest::qWait(500); // its answer has come and gone
        QCOMPARE(state.deviceCount(), 0);
        QVERIFY(state.discoverer()->devices().isEmpty());
    }

    // Leaving the tab during a scan stops it at once and clears the flag; so does destroying it.
    void leaveDuringScan() {
        LocalDevicesContentState state;
        state.refresh();
        QPointer<DeviceDiscoverer> discoverer = state.discoverer();
        state.leave();
        QVERIFY(!common().searching());
        QVERIFY(!state.scanning());
        // Both outcomes are accepted: the discoverer is already deleted, or it still exists with
        // its sockets closed.
        QVERIFY(!discoverer || discoverer->openSocketCount() == 0);
        state.refresh(); // a tab that is gone does not scan again
        QVERIFY(!common().searching());
        state.comeBack(); // shown again: a fresh scan
        QVERIFY(common().searching());
        QVERIFY(state.scanning());
        state.leave();
        QVERIFY(!common().searching());

        // Created on the heap so that it can be destroyed in the middle of its scan; the
        // destructor has to lower the shared flag, as no later call could.
        auto *other = new LocalDevicesContentState;
        other->refresh();
        QVERIFY(common().searching());
        delete other;
        QVERIFY(!common().searching());
    }

    // A refresh during a scan replaces it: the earlier sockets close at once and the window of
    // five ticks starts again.
    void refreshDuringScan() {
        LocalDevicesContentState state;
        state.refresh();
        // Keeps hold of the first discoverer, because state.discoverer() gives the second one
        // after the next refresh.
        QPointer<DeviceDiscoverer> first = state.discoverer();
        // 120 ms lies past the ticks at 50 and 100 ms and well before the end at 250 ms.
        QTest::qWait(120); // two ticks into the first scan
        QVERIFY(state.scanning());
        state.refresh();
        QVERIFY(!first || first->openSocketCount() == 0);
        QVERIFY(state.discoverer() != first);
        QElapsedTimer sinceSecond;
        sinceSecond.start();
        QVERIFY(waitForScanEnd(state));
        // A window carried over from the first scan would end after about 250 - 120 = 130 ms. A
        // fresh one takes about 250 ms, so a bound of 200 tells them apart.
        QVERIFY(sinceSecond.elapsed() >= 200); // five ticks of 50 ms, not three
        QVERIFY(!common().searching());
        QCOMPARE(state.deviceCount(), 1);
    }

    // Rows go in at their sorted place one insertion each; a list that loses rows removes them;
    // nothing resets the view (it keeps its position and makes only the rows on screen).
    void modelUpdates() {
        LocalDevicesModel model;
        // The tester follows the model's signals and reports a broken row count or index as a test
        // failure, so each update below is also checked for consistency.
        QAbstractItemModelTester tester(&model,
                                        QAbstractItemModelTester::FailureReportingMode::QtTest);
        QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);
        QSignalSpy removed(&model, &QAbstractItemModel::rowsRemoved);
        QSignalSpy reset(&model, &QAbstractItemModel::modelReset);
        QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
        // The address doubles as the subtitle, so two rows for one address differ in nothing but
        // the mark.
        const auto row = [](const QString &ip, int mark = 0) {
            return LocalDevicesModel::Row{device(ip), ip, mark, QString()};
        };
        const auto shown = [&] {
            QStringList list;
            for (int i = 0; i < model.rowCount(); ++i)
                list << model.index(i).data(LocalDevicesModel::IpAddressRole).toString();
            return list;
        };
        // The signals carry parent, first and last row. The range is inclusive, so first 2 and
        // last 4 make 4 - 2 + 1 = 3 rows, and the sum does not depend on how rows are grouped into
        // signals.
        const auto rowsIn = [](const QSignalSpy &spy) {
            int rows = 0;
            for (const QList<QVariant> &signal : spy)
                rows += signal.at(2).toInt() - signal.at(1).toInt() + 1;
            return rows;
        };

        model.update({row("10.0.0.5"), row("10.0.0.9")});
        // The first update inserts 2 rows and this one adds .1, .7 and .12, which makes 5. The
        // rows for .5 and .9 stay in place without a change signal.
        model.update(
            {row("10.0.0.1"), row("10.0.0.5"), row("10.0.0.7"), row("10.0.0.9"), row("10.0.0.12")});
        QCOMPARE(shown(),
                 (QStringList{"10.0.0.1", "10.0.0.5", "10.0.0.7", "10.0.0.9", "10.0.0.12"}));
        QCOMPARE(rowsIn(inserted), 5);
        QCOMPARE(changed.size(), 0);

        // Same addresses, but the mark of .5 goes from 0 to 1: one change signal and no insertion
        // or removal.
        model.update({row("10.0.0.1"), row("10.0.0.5", 1), row("10.0.0.7"), row("10.0.0.9"),
                      row("10.0.0.12")});
        QCOMPARE(changed.size(), 1);
        QCOMPARE(model.index(1).data(LocalDevicesModel::MarkRole).toInt(), 1);

        // A new scan that heard fewer, and one more.
        model.update({row("10.0.0.5"), row("10.0.0.8"), row("10.0.0.9")});
        QCOMPARE(shown(), (QStringList{"10.0.0.5", "10.0.0.8", "10.0.0.9"}));
        QCOMPARE(rowsIn(removed), 3);
        QCOMPARE(rowsIn(inserted), 6);
        QCOMPARE(reset.size(), 0);
        QCOMPARE(model.devices().size(), 3);
        QCOMPARE(model.deviceAt(1).value<Device>().ipAddress, QStringLiteral("10.0.0.8"));
        // With 3 rows the valid indexes are 0 to 2. Outside them the model gives an invalid
        // QVariant, which the caller can test for.
        QVERIFY(!model.deviceAt(3).isValid());
        QVERIFY(!model.deviceAt(-1).isValid());
    }

    // Each camera goes in at its place in the display order, in one insertion of one row.
    void insertInPlace_data() {
        QTest::addColumn<QStringList>("arrivals");
        QTest::addColumn<QList<int>>("insertedAt");
        QTest::addColumn<QStringList>("shown");

        QTest::newRow("ascending")
            << QStringList{"10.0.0.1", "10.0.0.2", "10.0.0.3"} << QList<int>{0, 1, 2}
            << QStringList{"10.0.0.1", "10.0.0.2", "10.0.0.3"};
        QTest::newRow("descending")
            << QStringList{"10.0.0.3", "10.0.0.2", "10.0.0.1"} << QList<int>{0, 0, 0}
            << QStringList{"10.0.0.1", "10.0.0.2", "10.0.0.3"};
        // .100 arrives first at 0, .3 goes before it at 0, and .20 fits between them at 1. Text
        // order would have put .100 first.
        QTest::newRow("numeric, not text")
            << QStringList{"192.168.1.100", "192.168.1.3", "192.168.1.20"} << QList<int>{0, 0, 1}
            << QStringList{"192.168.1.3", "192.168.1.20", "192.168.1.100"};
        // .05 has the same key as .5, so it goes behind the row already there, at 1; .1 then goes
        // in front of both at 0.
        QTest::newRow("equal keys keep arrival order")
            << QStringList{"10.0.0.5", "10.0.0.05", "10.0.0.1"} << QList<int>{0, 1, 0}
            << QStringList{"10.0.0.1", "10.0.0.5", "10.0.0.05"};
        // "9.0.0" is compared as text: '9' is after '1' and before 'c', so it lands between the
        // address and "camera", at 1.
        QTest::newRow("text after numbers")
            << QStringList{"camera", "10.0.0.1", "9.0.0"} << QList<int>{0, 0, 1}
            << QStringList{"10.0.0.1", "9.0.0", "camera"};
    }

    void insertInPlace() {
        QFETCH(QStringList, arrivals);
        QFETCH(QList<int>, insertedAt);
        LocalDevicesModel model;
        QAbstractItemModelTester tester(&model,
                                        QAbstractItemModelTester::FailureReportingMode::QtTest);
        QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);
        QSignalSpy counts(&model, &LocalDevicesModel::countChanged);
        QList<int> at;
        // insert() returns the index it chose, which is compared with the row's expectation and
        // with the signal's own range.
        for (const QString &ip : arrivals)
            at << model.insert({device(ip), ip, 0, QString()});
        QCOMPARE(at, insertedAt);
        QCOMPARE(inserted.size(), arrivals.size());
        for (int i = 0; i < inserted.size(); ++i) {
            // First and last are both the expected index, so each signal stands for exactly one
            // row.
            QCOMPARE(inserted.at(i).at(1).toInt(), insertedAt.at(i));
            QCOMPARE(inserted.at(i).at(2).toInt(), insertedAt.at(i));
        }
        QCOMPARE(counts.size(), arrivals.size());
        QStringList shownOrder;
        for (const Device &shownDevice : model.devices())
            shownOrder << shownDevice.ipAddress;
        QTEST(shownOrder, "shown");
    }

    // Marks change only the rows whose mark changes, in one redraw.
    void marksRedrawChangedRowsOnly() {
        LocalDevicesModel model;
        // The serial is made from the last digit of the address, .2 giving "SN2". Mark 0 and
        // tooltip "t0" match what the first setMarks() call computes.
        for (const char *ip : {"10.0.0.1", "10.0.0.2", "10.0.0.3", "10.0.0.4"})
            model.insert({device(ip, QStringLiteral("SN") + QString(ip).right(1)), ip, 0, "t0"});
        QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
        const auto tooltip = [](int mark) { return QStringLiteral("t%1").arg(mark); };
        // The computed marks and tooltips equal those held, so no signal may be sent.
        model.setMarks([](const Device &) { return 0; }, tooltip);
        QCOMPARE(changed.size(), 0);
        // The bool result becomes mark 1 for SN2 and SN3. They sit at rows 1 and 2, side by side,
        // and are reported as one range.
        model.setMarks(
            [](const Device &d) { return d.serialNumber == "SN2" || d.serialNumber == "SN3"; },
            tooltip);
        QCOMPARE(changed.size(), 1);
        QCOMPARE(changed.first().at(0).toModelIndex().row(), 1);
        QCOMPARE(changed.first().at(1).toModelIndex().row(), 2);
        QCOMPARE(model.index(2).data(LocalDevicesModel::TooltipRole).toString(),
                 QStringLiteral("t1"));
        QCOMPARE(model.index(3).data(LocalDevicesModel::MarkRole).toInt(), 0);
    }

    // While a scan runs, each camera that answers goes into the list at its place by an insertion
    // of its own; a later scan drops the cameras it did not hear; nothing resets the list.
    void scanInsertsInPlace() {
        LocalDevicesContentState state;
        QSignalSpy inserted(state.model(), &QAbstractItemModel::rowsInserted);
        QSignalSpy removed(state.model(), &QAbstractItemModel::rowsRemoved);
        QSignalSpy reset(state.model(), &QAbstractItemModel::modelReset);
        state.refresh();
        QPointer<DeviceDiscoverer> discoverer = state.discoverer();
        // Hands an answer to the discoverer as if it had come over the network. The serial is "S"
        // and the last part of the address, so .9 gives "S9".
        const auto answer = [&](const QString &ip) {
            discoverer->_addDiscoveredDevice(
                ip, ("onvif://www.onvif.org/serial/S" + ip.section('.', 3) + " ").toLatin1());
        };
        // Answers arrive between ticks, out of order.
        QVERIFY(waitFor([&] { return state.deviceCount() == 1; })); // the simulated camera
        answer(QStringLiteral("127.33.0.9"));
        answer(QStringLiteral("127.33.0.100"));
        // Waiting for two more insertions puts .9 and .100 into the list before .25 is heard. That
        // makes .25 the last insertion, at index 2 behind .9 and .20.
        const int ticksSeen = int(inserted.size());
        QVERIFY(waitFor([&] { return int(inserted.size()) == ticksSeen + 2; }));
        answer(QStringLiteral("127.33.0.25"));
        QVERIFY(waitForScanEnd(state));
        QCOMPARE(state.model()->count(), 4);
        QStringList order;
        for (const Device &shownDevice : state.sortedDevices())
            order << shownDevice.ipAddress;
        QCOMPARE(order, (QStringList{"127.33.0.9", cameraAddress, "127.33.0.25", "127.33.0.100"}));
        QCOMPARE(inserted.size(), 4);
        for (const QList<QVariant> &signal : inserted)
            QCOMPARE(signal.at(1).toInt(), signal.at(2).toInt());
        QCOMPARE(inserted.last().at(1).toInt(), 2); // .25 between .20 and .100
        QCOMPARE(reset.size(), 0);

        // The next scan hears only the simulated camera: the others go at its first tick.
        state.refresh();
        QVERIFY(waitForScanEnd(state));
        QCOMPARE(state.sortedDevices(),
                 (QList<Device>{{cameraAddress, "Lobby", "NC-200", "SN20"}}));
        int removedRows = 0;
        // The dropped rows need not be adjacent: .9 was at 0 while .25 and .100 were at 2 and 3.
        // The row lengths are summed, so the number of signals does not matter.
        for (const QList<QVariant> &signal : removed)
            removedRows += signal.at(2).toInt() - signal.at(1).toInt() + 1;
        QCOMPARE(removedRows, 3);
        // Still 4 after the second scan: the simulated camera's row was kept, not removed and
        // inserted again.
        QCOMPARE(inserted.size(), 4);
        QCOMPARE(reset.size(), 0);
    }

    // The view lists the rows sorted, with their subtitles, in the language in force.
    void view_data() {
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("firstSubtitle");
        QTest::newRow("en") << "en"
                            << "Device name: A, Model name: M, Serial number: S3";
        QTest::newRow("ja") << "ja"
                            << "デバイス名: A, 型番: M, シリアルナンバー: S3";
    }

    void view() {
        QFETCH(QString, language);
        AppLocalizations::setCurrent(language);
        QQmlApplicationEngine engine;
        engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
        engine.loadData("import QtQuick\nimport QtQuick.Controls\nimport Nimbora\n"
                        "ApplicationWindow { width: 800; height: 600; visible: true\n"
                        "  LocalDevicesContent { objectName: 'content'; anchors.fill: parent } }");
        QCOMPARE(engine.rootObjects().size(), 1);
        auto *window = qobject_cast<QQuickWindow *>(engine.rootObjects().first());
        QVERIFY(QTest::qWaitForWindowExposed(window));
        auto *content = find<QQuickItem>(window, QStringLiteral("content"));
        QVERIFY(content);
        // The QML component owns its state; the test reaches it through this property to feed
        // answers and to read the model.
        auto *state = content->property("contentState").value<LocalDevicesContentState *>();
        QVERIFY(state);
        // The first showing starts a scan by itself.
        QVERIFY(waitFor([&] { return state->scanning(); }));
        QVERIFY(common().searching());
        // Answers in arrival order; the list shows them sorted.
        for (const QString ip : {"192.168.1.100", "192.168.1.3", "192.168.1.20"})
            state->discoverer()->_addDiscoveredDevice(
                ip, "onvif://www.onvif.org/name/A onvif://www.onvif.org/hardware/M "
                    "onvif://www.onvif.org/serial/S" +
                        ip.section('.', 3).left(1).toLatin1() + " ");
        QVERIFY(waitForScanEnd(*state));
        auto *list = find<QQuickItem>(window, QStringLiteral("localDevicesList"));
        QVERIFY(list);
        // Three answers were fed in and the simulated camera gave the fourth. The simulated
        // camera's address starts with 127 and so sorts to row 0.
        QVERIFY(waitFor([&] { return list->property("count").toInt() == 4; }));
        QStringList addresses;
        for (const Device &shown : state->model()->devices())
            addresses << shown.ipAddress;
        QCOMPARE(addresses,
                 (QStringList{cameraAddress, "192.168.1.3", "192.168.1.20", "192.168.1.100"}));
        const QModelIndex second = state->model()->index(1);
        QTEST(second.data(LocalDevicesModel::SubtitleRole).toString(), "firstSubtitle");
        QCOMPARE(second.data(LocalDevicesModel::TooltipRole).toString(),
                 language == "en" ? QStringLiteral("Not Login") : QStringLiteral("未ログイン"));

        // Pointing at a registration mark shows what it means in the window's one tooltip, made
        // then; leaving the mark hides it.
        const auto shownTip = [&]() -> QObject * {
            QObject *tip = nullptr;
            // A popup is not an item itself, so the search looks for an item whose parent object
            // is a visible tooltip. The callback's true result tells the walk that one was found.
            walk(window, [&](QObject *object) {
                QObject *popup = object->parent();
                if (qobject_cast<QQuickItem *>(object) && popup &&
                    popup->inherits("QQuickToolTip") && popup->property("visible").toBool())
                    tip = popup;
                return tip != nullptr;
            });
            return tip;
        };
        QVERIFY(!shownTip());
        const QList<QQuickItem *> marks = findAll(window, QStringLiteral("registrationMark"));
        QVERIFY(!marks.isEmpty());
        // No cloud list is held in this test, so the rows share one mark text. The tip of
        // whichever mark comes first can be compared with the tooltip of row 1.
        QTest::mouseMove(window, centreOf(marks.first()));
        QVERIFY(waitFor([&] { return shownTip(); }));
        QCOMPARE(shownTip()->property("text"), second.data(LocalDevicesModel::TooltipRole));
        QTest::mouseMove(window, QPoint(window->width() - 20, window->height() - 20));
        QVERIFY(waitFor([&] { return !shownTip(); }));

        // Choosing a camera opens its dialog; closing the dialog starts a new scan at once.
        const QVariant chosen = state->model()->deviceAt(1);
        // The device is passed as the QVariant that deviceAt() returned, and the dialog opens by
        // itself later, hence the polling below.
        QVERIFY(QMetaObject::invokeMethod(content, "_showDeviceDialog", Q_ARG(QVariant, chosen)));
        QObject *dialog = nullptr;
        QVERIFY(waitFor([&] {
            dialog = find<QObject>(window, QStringLiteral("localDeviceInformationDialog"));
            return dialog && dialog->property("opened").toBool();
        }));
        QCOMPARE(dialog->property("device").value<Device>().ipAddress,
                 QStringLiteral("192.168.1.3"));
        // The earlier scan has ended and opening the dialog must not start another; the scan
        // awaited after closing is then a new one.
        QVERIFY(!common().searching());
        QVERIFY(QMetaObject::invokeMethod(dialog, "close"));
        QVERIFY(waitFor([&] { return state->scanning(); }));
        QVERIFY(common().searching());
        // Lets this last scan end before the engine and the window are destroyed.
        QVERIFY(waitForScanEnd(*state));
    }
};

NIMBORA_LOOPBACK_UI_TEST_MAIN(TestLocalDevicesContent)

#include "test_local_devices_content.moc"
