// New wired addresses for several cameras at once (the batch behind "Set addresses" and
// `nimbora-cli network set --csv`), on networks this test makes: the test process is the PC,
// joined by a veth link to a site namespace where simulated cameras take their new addresses
// (and leases) for real. The preview's checks of a table of addresses; then whole runs of the
// command: what each row tells, the exit status, and where the cameras answer afterwards. Needs
// root; skips otherwise.

#include "cli_run.h"
#include "core/clock.h"
#include "discovery_camera_simulator.h"
#include "l10n/app_localizations.h"
#include "site_namespace.h"
#include "test_support.h"
#include "ui_test_support.h"
#include "uis/device/set_addresses_dialog.h"
#include "uis/local/local_devices_model.h"
#include "uis/local/site_report_saver.h"
#include "workflows/network_batch.h"

#include <QProcess>
#include <QTemporaryFile>

#include <csignal>
#include <QTest>

namespace {
const QString pc = QStringLiteral("10.37.0.1");
const QStringList cameraAddresses{QStringLiteral("10.37.0.10"), QStringLiteral("10.37.0.11"),
                                  QStringLiteral("10.37.0.12")};
// Not one of the batch: a camera that answers probes at its address.
const QString neighbour = QStringLiteral("10.37.0.40");
// Ends in a newline because it is fed to the command's standard input, where `--password-stdin`
// reads it.
const QByteArray passwordLine = "admin\n";

bool answersAt(const QString &address) {
    return CameraSimulatorProcess::answersAt(address, 1500);
}

// A site of its own: the three cameras of the batch and the neighbour.
struct Site {
    // Declared before `cameras` so that it is destroyed after it: the simulator is started through
    // this namespace's prefix and must end first.
    std::unique_ptr<SiteNamespace> network;
    std::unique_ptr<DiscoveryCameraSimulator> cameras;

    // `firstCamera`: the first camera's "lapi" settings.
    bool start(const QJsonObject &firstCamera = {}) {
        QStringList addresses{QStringLiteral("10.37.0.2/24")};
        for (const QString &address : cameraAddresses + QStringList{neighbour})
            addresses << address + QStringLiteral("/24");
        network = std::make_unique<SiteNamespace>(pc + QStringLiteral("/24"), addresses);
        // Returning here leaves `cameras` null, which the preview tests take as "no site yet".
        if (!network->made())
            return false;
        QList<DiscoveryCameraSimulator::Camera> list;
        int n = 0;
        // The elements of a braced list are evaluated from left to right, so `++n` in the name has
        // taken effect when the serial number reads `n`: the first camera is "Camera 1" with
        // SNBATCH1, the neighbour the fourth with SNBATCH4. Only the first one gets the caller's
        // settings.
        for (const QString &address : cameraAddresses + QStringList{neighbour})
            list.append(
                {address, QStringLiteral("Camera %1").arg(++n), QStringLiteral("NC-100"),
                 QStringLiteral("SNBATCH%1").arg(n),
                 n == 1 ? QJsonObject{{QStringLiteral("lapi"), firstCamera}} : QJsonObject()});
        // Needs the namespace made above, as its prefix puts the simulator inside the site instead
        // of on the PC's side.
        cameras = std::make_unique<DiscoveryCameraSimulator>(
            list,
            QStringList{QStringLiteral("--listen-broadcast"), QStringLiteral("--manage-addresses")},
            network->prefix());
        return cameras->started();
    }
};

// The same cameras as Site::start() simulates, with matching serial numbers. The neighbour is left
// out, so a preview can learn of it only by probing its address.
QList<Device> batchCameras() {
    QList<Device> devices;
    int n = 0;
    for (const QString &address : cameraAddresses) {
        Device device;
        device.ipAddress = address;
        device.serialNumber = QStringLiteral("SNBATCH%1").arg(++n);
        devices << device;
    }
    return devices;
}

// Refusals as numbers, for the table.
using Refusals = QList<int>;
// Plain integers let a whole list of results be one column of the table and be compared in one go.
constexpr int none = int(NetworkBatch::Refusal::none);
constexpr int malformed = int(NetworkBatch::Refusal::malformed);
constexpr int outsideSubnet = int(NetworkBatch::Refusal::outsideSubnet);
constexpr int thisPC = int(NetworkBatch::Refusal::thisPC);
// Expected for three different causes: an address held by a camera of the batch, a known address,
// and one that answers a probe. Only the first has a row to name, so `otherRow` is that row's
// index there and -1 for the other two.
constexpr int anotherCamera = int(NetworkBatch::Refusal::anotherCamera);
} // namespace

// The preview tests share `_previewSite`, made by whichever of them runs first, since they leave
// the cameras where they are. Every test that moves cameras drops it and makes its own site,
// because both use the same addresses on the PC's side and in the site.
class TestNetworkBatchNetns : public QObject {
    Q_OBJECT

    Site _previewSite;

private slots:
    // A skip in this function skips every test of the class, so none runs without the means to
    // make a namespace.
    void initTestCase() {
        if (const QString reason = SiteNamespace::unavailable(); !reason.isEmpty())
            QSKIP(qPrintable(reason));
        // Searches of the local network go out on the link to the site, as broadcasts.
        qunsetenv("NIMBORA_DISCOVERY_BIND");
        qunsetenv("NIMBORA_DISCOVERY_TO");
        // The variable is for the programs started from here, which inherit the environment; the
        // call after it sets the same factor for the code running inside this process.
        qputenv("NIMBORA_TIME_SCALE", "0.02");
        Clock::setTimeScale(0.02);
    }

    // The preview refuses every address that cannot be given, and only those: outside the
    // gateway's subnet, past its end, given twice, this PC's, another camera's of the batch, a
    // known camera's, one that answers a probe.
    void preview_data() {
        QTest::addColumn<QString>("first");
        QTest::addColumn<QString>("netmask");
        QTest::addColumn<QString>("gateway");
        QTest::addColumn<QStringList>("known"); // besides the batch's own cameras
        QTest::addColumn<Refusals>("refusals");
        QTest::addColumn<QList<int>>("otherRows");
        const QString mask = QStringLiteral("255.255.255.0");
        const QString gateway = QStringLiteral("10.37.0.254");
        QTest::newRow("free") << "10.37.0.20" << mask << gateway << QStringList()
                              << Refusals{none, none, none} << QList<int>{-1, -1, -1};
        // Each camera is given the address it has already. It answers there and is in the known
        // list, yet a camera must not count as a conflict with itself.
        QTest::newRow("the cameras keep their addresses")
            << "10.37.0.10" << mask << gateway << QStringList() << Refusals{none, none, none}
            << QList<int>{-1, -1, -1};
        // The rows ask for .11, .12 and .13. The first two belong to the cameras of rows 1 and 2,
        // and are refused although those cameras are to move as well; .13 is free.
        QTest::newRow("onto the next camera's address")
            << "10.37.0.11" << mask << gateway << QStringList()
            << Refusals{anotherCamera, anotherCamera, none} << QList<int>{1, 2, -1};
        QTest::newRow("this PC's address")
            << "10.37.0.1" << mask << gateway << QStringList() << Refusals{thisPC, none, none}
            << QList<int>{-1, -1, -1};
        // The rows ask for .39, .40 and .41: the first is free, the second is the neighbour's,
        // which is not in the known list and is found by the probe, and at the third nothing
        // answers but it is listed as known.
        QTest::newRow("a camera answers a probe, another is known")
            << "10.37.0.39" << mask << gateway << QStringList{QStringLiteral("10.37.0.41")}
            << Refusals{none, anotherCamera, anotherCamera} << QList<int>{-1, -1, -1};
        QTest::newRow("outside the gateway's subnet")
            << "10.37.0.20" << mask << "10.38.0.1" << QStringList()
            << Refusals{outsideSubnet, outsideSubnet, outsideSubnet} << QList<int>{-1, -1, -1};
        // The rows ask for .252, .253 and .254. The last is the gateway's own address, which is
        // refused with the same reason as an address outside the subnet.
        QTest::newRow("the gateway itself")
            << "10.37.0.252" << mask << gateway << QStringList()
            << Refusals{none, none, outsideSubnet} << QList<int>{-1, -1, -1};
        // The gateway is .1 here, so .254 is free and the last usable address of the /24. The next
        // one, .255, is the broadcast address, and the one after it lies beyond the subnet.
        QTest::newRow("past the subnet's end")
            << "10.37.0.254" << mask << "10.37.0.1" << QStringList()
            << Refusals{none, outsideSubnet, outsideSubnet} << QList<int>{-1, -1, -1};
        QTest::newRow("another subnet, checked by the netmask")
            << "10.38.0.5" << mask << "10.38.0.1" << QStringList() << Refusals{none, none, none}
            << QList<int>{-1, -1, -1};
        // With three parts instead of four there is nothing to count on from, so all three rows
        // are malformed and not just the first.
        QTest::newRow("malformed address")
            << "10.37.0" << mask << gateway << QStringList()
            << Refusals{malformed, malformed, malformed} << QList<int>{-1, -1, -1};
        QTest::newRow("netmask with a gap")
            << "10.37.0.20"
            << "255.0.255.0" << gateway << QStringList()
            << Refusals{malformed, malformed, malformed} << QList<int>{-1, -1, -1};
    }
    void preview() {
        QFETCH(QString, first);
        QFETCH(QString, netmask);
        QFETCH(QString, gateway);
        QFETCH(QStringList, known);
        QFETCH(Refusals, refusals);
        QFETCH(QList<int>, otherRows);
        // Made on first use and kept for the following rows, which saves building a namespace and
        // starting a simulator for each. It also lets a single row be run by itself.
        if (!_previewSite.cameras)
            QVERIFY(_previewSite.start());
        const QList<NetworkBatch::Row> rows =
            NetworkBatch::inARow(batchCameras(), first, netmask, gateway);
        QCOMPARE(rows.size(), 3);
        // The batch's own addresses are passed as known too, so each row also tests that a
        // camera's current address is not held against that camera.
        const QList<NetworkBatch::Check> checks =
            TestSupport::await(NetworkBatch::preview(rows, cameraAddresses + known), 20000);
        Refusals got;
        QList<int> others;
        for (const NetworkBatch::Check &check : checks) {
            got << int(check.refusal);
            others << check.otherRow;
        }
        // Comparing whole lists also catches a missing or surplus check, which a comparison row by
        // row could pass over.
        QCOMPARE(got, refusals);
        QCOMPARE(others, otherRows);
    }

    // Rows given the same address: the later one is refused, naming the earlier.
    void previewRepeated() {
        if (!_previewSite.cameras)
            QVERIFY(_previewSite.start());
        QList<NetworkBatch::Row> rows =
            NetworkBatch::inARow(batchCameras(), QStringLiteral("10.37.0.20"),
                                 QStringLiteral("255.255.255.0"), QStringLiteral("10.37.0.254"));
        // The rows were .20, .21 and .22. The third now repeats the first, and the second becomes
        // a DHCP row, so the repeat must be found across a row that has no address at all.
        rows[2].address = QStringLiteral("10.37.0.20");
        rows[1] = NetworkBatch::allByDhcp(batchCameras()).at(1);
        const auto checks = TestSupport::await(NetworkBatch::preview(rows, cameraAddresses), 20000);
        QVERIFY(checks.at(0).refusal == NetworkBatch::Refusal::none);
        QVERIFY(checks.at(1).refusal == NetworkBatch::Refusal::none); // DHCP: nothing to check
        QVERIFY(checks.at(2).refusal == NetworkBatch::Refusal::repeated);
        QCOMPARE(checks.at(2).otherRow, 0);
    }

    // Whole runs of the command on a site of their own: the lines it prints, its exit status, and
    // where the cameras answer afterwards (and where they no longer do).
    void command_data() {
        // `input` goes to the command's standard input; `answering` and `silent` are addresses
        // tried after the run, so that a row tests what became of the cameras and not only what
        // was printed.
        QTest::addColumn<QString>("csv");
        QTest::addColumn<QStringList>("options");
        QTest::addColumn<QByteArray>("input");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("out");
        QTest::addColumn<QStringList>("answering");
        QTest::addColumn<QStringList>("silent");
        const QString header = QStringLiteral("ip,address,netmask,gateway\n");
        const QStringList at = cameraAddresses;
        QTest::newRow("fixed addresses")
            << header + "10.37.0.10,10.37.0.20,255.255.255.0,10.37.0.254\n"
                        "10.37.0.11,10.37.0.21,255.255.255.0,10.37.0.254\n"
            << QStringList() << passwordLine << 0
            << "line 2: 10.37.0.10: changed: The camera answers at 10.37.0.20 now.\n"
               "line 3: 10.37.0.11: changed: The camera answers at 10.37.0.21 now.\n"
               "2 changed, 0 failed\n"
            << QStringList{"10.37.0.20", "10.37.0.21", "10.37.0.12"}
            << QStringList{"10.37.0.10", "10.37.0.11"};
        // The file begins with a byte order mark, uses the long column names and leaves one serial
        // number empty; all of these must be accepted. The new addresses, .100 to .102, are the
        // leases given in the site.
        QTest::newRow("DHCP for all, as the export writes it")
            << QStringLiteral("\uFEFFIP address,Serial number,DHCP\n"
                              "10.37.0.10,SNBATCH1,yes\n10.37.0.11,SNBATCH2,yes\n"
                              "10.37.0.12,,yes\n")
            << QStringList() << passwordLine << 0
            << "line 2: 10.37.0.10: changed: The camera takes its address by DHCP now and "
               "answers at 10.37.0.100.\n"
               "line 3: 10.37.0.11: changed: The camera takes its address by DHCP now and "
               "answers at 10.37.0.101.\n"
               "line 4: 10.37.0.12: changed: The camera takes its address by DHCP now and "
               "answers at 10.37.0.102.\n"
               "3 changed, 0 failed\n"
            << QStringList{"10.37.0.100", "10.37.0.101", "10.37.0.102"} << at;
        // Refused rows are printed before any camera is changed, hence the order 3, 4, 2. One
        // failure is enough for status 1, but it does not hold back the good row.
        QTest::newRow("a taken address refused, the others changed")
            << header + "10.37.0.10,10.37.0.20,255.255.255.0,10.37.0.254\n"
                        "10.37.0.11,10.37.0.1,255.255.255.0,10.37.0.254\n"
                        "10.37.0.12,10.37.0.20,255.255.255.0,10.37.0.254\n"
            << QStringList() << passwordLine << 1
            << "line 3: 10.37.0.11: failed: 10.37.0.1 is an address of this PC. Choose another "
               "address.\n"
               "line 4: 10.37.0.12: failed: 10.37.0.20 is given on line 2 already\n"
               "line 2: 10.37.0.10: changed: The camera answers at 10.37.0.20 now.\n"
               "1 changed, 2 failed\n"
            << QStringList{"10.37.0.20", "10.37.0.11", "10.37.0.12"} << QStringList{"10.37.0.10"};
        QTest::newRow("one moves out of reach")
            << header + "10.37.0.10,10.38.0.5,255.255.255.0,10.38.0.1\n"
                        "10.37.0.11,10.37.0.21,255.255.255.0,10.37.0.254\n"
            << QStringList() << passwordLine << 1
            << "line 2: 10.37.0.10: failed: The camera took the settings, but it no longer "
               "answers from this PC: 10.38.0.5 is on another subnet than this PC.\n"
               "line 3: 10.37.0.11: changed: The camera answers at 10.37.0.21 now.\n"
               "1 changed, 1 failed\n"
            << QStringList{"10.37.0.21"} << QStringList{"10.37.0.10", "10.37.0.11"};
        QTest::newRow("wrong password")
            << QStringLiteral("ip,address,netmask,gateway,dhcp\n"
                              "10.37.0.10,10.37.0.20,255.255.255.0,10.37.0.254,\n"
                              "10.37.0.11,,,,yes\n")
            << QStringList() << QByteArray("wrong\n") << 1
            << "line 2: 10.37.0.10: failed: Password is not correct\n"
               "line 3: 10.37.0.11: failed: Password is not correct\n"
               "0 changed, 2 failed\n"
            << at << QStringList{"10.37.0.20"};
        // Standard input is empty: a dry run needs no password. It does probe the network, which
        // is how the neighbour at .40 is found, and a row that would fail gives status 1 here as
        // well.
        QTest::newRow("dry run, JSON lines")
            << header + "10.37.0.10,10.37.0.20,255.255.255.0,10.37.0.254\n"
                        "10.37.0.11,10.37.0.40,255.255.255.0,10.37.0.254\n"
            << QStringList{"--dry-run", "--json"} << QByteArray() << 1
            << "{\"line\":2,\"ip\":\"10.37.0.10\",\"dhcp\":false,\"address\":\"10.37.0.20\","
               "\"outcome\":"
               "\"ready\"}"
               "\n"
               "{\"line\":3,\"ip\":\"10.37.0.11\",\"dhcp\":false,\"address\":\"10.37.0.40\","
               "\"outcome\":"
               "\"failed\",\"error\":\"Another device already answers at 10.37.0.40. Choose "
               "another address.\"}"
               "\n"
               "{\"summary\":{\"ready\":1,\"notFinished\":0,\"failed\":1,\"interrupted\":false}}"
               "\n"
            << at << QStringList{"10.37.0.20"};
        QTest::newRow("rows that cannot be read")
            << QStringLiteral("IP, Address ,NETMASK,gateway,dhcp,dns,other\n"
                              "10.37.0.99x,10.37.0.20,255.255.255.0,10.37.0.254,,,\n"
                              "10.37.0.10,10.37.0.20,255.255.255.0,10.37.0.254,yes,,\n"
                              "10.37.0.11,10.37.0.21,255.255.255.0,10.37.0.254,,10.37.0.254,\n"
                              "10.37.0.12,10.37.0.22,,10.37.0.254,,,\n"
                              "10.37.0.10,,,,maybe,,\n"
                              "'=10.37.0.12,,,,yes,,x\n")
            << QStringList{"--dry-run"} << QByteArray() << 1
            << "line 2: failed: \"10.37.0.99x\" is not an IPv4 address\n"
               "line 3: failed: 10.37.0.10: dhcp goes without address, netmask and gateway\n"
               "line 4: failed: 10.37.0.11: a DNS server cannot be set: the camera's wired "
               "settings hold none\n"
               "line 5: failed: 10.37.0.12: a fixed address needs address, netmask and gateway "
               "(or dhcp yes)\n"
               "line 6: failed: 10.37.0.10 is already on line 3\n"
               "line 7: failed: \"=10.37.0.12\" is not an IPv4 address\n"
               "0 ready, 6 failed\n"
            << at << QStringList();
    }
    void command() {
        QFETCH(QString, csv);
        QFETCH(QStringList, options);
        QFETCH(QByteArray, input);
        QFETCH(int, status);
        QFETCH(QString, out);
        QFETCH(QStringList, answering);
        QFETCH(QStringList, silent);
        // One site at a time.
        _previewSite.cameras.reset();
        // After the simulator, which runs inside this namespace. The new site needs the same
        // addresses, so the old one must be gone before it starts.
        _previewSite.network.reset();
        Site site;
        QVERIFY(site.start());
        QTemporaryFile file;
        QVERIFY(file.open());
        file.write(csv.toUtf8());
        // The command opens the file by name in a process of its own; text still in this object's
        // buffer would be missing there.
        file.flush();
        const CliRun::Run run = CliRun::cli(
            QStringList{"network", "set", "--csv", file.fileName(), "--password-stdin"} + options,
            input);
        // Printed before the comparison, because a failing QCOMPARE leaves the function and the
        // command's errors would be lost.
        if (run.out != out)
            qWarning().noquote() << run.err;
        QCOMPARE(run.out, out);
        QCOMPARE(run.status, status);
        for (const QString &address : answering)
            QVERIFY2(answersAt(address), qPrintable(address));
        // Tried only after the new addresses have answered. For a moved camera this shows that it
        // left its old address and did not merely gain a second one.
        for (const QString &address : silent)
            QVERIFY2(!answersAt(address), qPrintable(address));
    }

    // The dialog's state: Stop while the first camera is looked for lets it end and starts no
    // other; the summary counts the cameras left as they were.
    void dialogStopsMidway() {
        // The texts compared below are the English ones.
        AppLocalizations::setCurrent(QStringLiteral("en"));
        _previewSite.cameras.reset();
        _previewSite.network.reset();
        Site site;
        // The first camera moves a moment after it answered, so that Stop comes while it is
        // looked for.
        QVERIFY(site.start(QJsonObject{
            {QStringLiteral("network"), QJsonObject{{QStringLiteral("moveDelayMs"), 20000}}}}));
        // No netmask is set below, so the test relies on the one the state supplies itself.
        SetAddressesDialogState state;
        QVariantList devices;
        for (const Device &device : batchCameras())
            devices << QVariant::fromValue(device);
        state.setDevices(devices);
        state.setKnownAddresses(cameraAddresses);
        state.setFirstAddress(QStringLiteral("10.37.0.20"));
        state.setGateway(QStringLiteral("10.37.0.254"));
        state.setPassword(QStringLiteral("admin"));
        // The main action does two jobs in turn: this first call checks the addresses and ends in
        // the previewing step, the second one starts the changes.
        state.mainAction();
        QVERIFY(QTest::qWaitFor(
            [&] { return state.step() == SetAddressesDialogState::Step::previewing; }, 20000));
        QVERIFY(state.mainButtonEnabled());
        // Reads the model afresh at each call, so that the waits below see the text change.
        const auto status = [&](int row) { return state.rows()->rows().at(row).status; };
        QCOMPARE(status(0), QStringLiteral("Ready"));
        state.mainAction();
        // Stop must come after the camera took its settings and before it is found again; this
        // text marks that span.
        QVERIFY(QTest::qWaitFor(
            [&] { return status(0) == QStringLiteral("Looking for the camera..."); }, 20000));
        QCOMPARE(state.secondButtonText(), QStringLiteral("Stop"));
        // While a camera is being changed the dialog can only be stopped, not closed.
        QVERIFY(!state.closable());
        state.secondAction();
        QVERIFY(QTest::qWaitFor(
            [&] { return state.step() == SetAddressesDialogState::Step::finished; }, 20000));
        // Stop does not abandon the camera in progress: it is followed to its new address and
        // counted as changed, which makes 1 + 0 + 2 for the three cameras.
        QCOMPARE(status(0), QStringLiteral("The camera answers at 10.37.0.20."));
        QCOMPARE(status(1), QStringLiteral("Not changed: stopped before it was started."));
        QCOMPARE(status(2), QStringLiteral("Not changed: stopped before it was started."));
        QCOMPARE(state.message(), QStringLiteral("1 changed, 0 failed, 2 not changed."));
        QVERIFY(answersAt(QStringLiteral("10.37.0.20")));
        QVERIFY(answersAt(cameraAddresses.at(1)));
        // The site report's last action: the moved camera's, none for those left as they were.
        const auto &actions = SiteReportSaver::lastActions();
        // Looked up with the device as it was before the move, still with its old address, so the
        // recorded action must be found under that key.
        QCOMPARE(actions.value(LocalDevicesModel::selectionKey(batchCameras().at(0))).outcome,
                 QStringLiteral("address changed"));
        QVERIFY(!actions.contains(LocalDevicesModel::selectionKey(batchCameras().at(1))));
    }

    // Ctrl-C while the first camera is looked for: it ends and is told, the others are not
    // started, and the exit status says the run was interrupted.
    void commandInterrupted() {
        _previewSite.cameras.reset();
        _previewSite.network.reset();
        Site site;
        QVERIFY(site.start(QJsonObject{
            {QStringLiteral("network"), QJsonObject{{QStringLiteral("moveDelayMs"), 20000}}}}));
        QTemporaryFile file;
        QVERIFY(file.open());
        file.write("ip,address,netmask,gateway\n"
                   "10.37.0.10,10.37.0.20,255.255.255.0,10.37.0.254\n"
                   "10.37.0.11,10.37.0.21,255.255.255.0,10.37.0.254\n"
                   "10.37.0.12,10.37.0.22,255.255.255.0,10.37.0.254\n");
        file.flush();
        QProcess process;
        // Started directly and not through CliRun::cli(), as the signal has to reach the process
        // while it is still running.
        process.start(QStringLiteral(NIMBORA_CLI),
                      {"network", "set", "--csv", file.fileName(), "--password-stdin"});
        process.write(passwordLine);
        // Marks the end of the input, so the command does not wait for more after the password.
        process.closeWriteChannel();
        // The first camera took its settings (it moves a moment later).
        QTRY_VERIFY_WITH_TIMEOUT(
            site.cameras->state()[QStringLiteral("wired")][QStringLiteral("Address")].toString() ==
                QStringLiteral("10.37.0.20"),
            20000);
        ::kill(pid_t(process.processId()), SIGINT);
        // The command is expected to end by itself after the signal: it still follows the first
        // camera to its new address and prints a line for every row.
        QVERIFY(process.waitForFinished(20000));
        QCOMPARE(QString::fromUtf8(process.readAllStandardOutput()),
                 QStringLiteral("line 2: 10.37.0.10: changed: The camera answers at 10.37.0.20 "
                                "now.\n"
                                "line 3: 10.37.0.11: notFinished: interrupted before it was "
                                "started\n"
                                "line 4: 10.37.0.12: notFinished: interrupted before it was "
                                "started\n"
                                "1 changed, 2 not finished, 0 failed\n"));
        // The shell convention for a run ended by a signal: 128 plus 2, the number of SIGINT.
        QCOMPARE(process.exitCode(), 130);
        QVERIFY(answersAt(cameraAddresses.at(1)));
    }

    // Files refused as a whole, before any camera is asked.
    void fileRefused_data() {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QString>("err");
        QTest::newRow("not UTF-8") << QByteArray("ip,dhcp\n10.37.0.10,yes\n10.37.0.11,\xff\n")
                                   << "The CSV file is not valid UTF-8 (line 3).";
        // Blank lines alone count as empty, so there is no complaint about a header.
        QTest::newRow("empty") << QByteArray("\n\n") << "The CSV file is empty.";
        // A netmask without an address tells nothing to set: the header must offer either the
        // three columns of a fixed address or dhcp.
        QTest::newRow("no address columns")
            << QByteArray("ip,netmask\n10.37.0.10,255.255.255.0\n")
            << "The CSV header needs the column ip (or \"IP address\") and address, netmask and "
               "gateway, or dhcp. See nimbora-cli network --help.";
        // The header line is 8 bytes long, so the content is 1048584 bytes, 8 more than the limit
        // of 1024 KiB.
        QTest::newRow("too large") << QByteArray("ip,dhcp\n") + QByteArray(1024 * 1024, ' ')
                                   << "The CSV file is larger than 1024 KiB.";
    }
    void fileRefused() {
        QFETCH(QByteArray, content);
        QFETCH(QString, err);
        QTemporaryFile file;
        QVERIFY(file.open());
        file.write(content);
        file.flush();
        // No site is made and no password given: the refusal has to come from the file alone.
        const CliRun::Run run =
            CliRun::cli({"network", "set", "--csv", file.fileName(), "--password-stdin"});
        // Nothing may be printed for single rows; the one message goes to standard error.
        QCOMPARE(run.out, QString());
        QCOMPARE(run.err.trimmed(), err);
        QVERIFY(run.status != 0);
    }
};

// Supplies the main function. The include below it is needed because the class with Q_OBJECT is
// declared in a source file, so its generated code has to be compiled in here.
NIMBORA_UI_TEST_MAIN(TestNetworkBatchNetns)
#include "test_network_batch_netns.moc"
