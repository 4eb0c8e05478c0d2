#include "core/clock.h"
#include "discovery/device_discoverer.h"
#include "discovery_camera_simulator.h"
#include "site_namespace.h"
#include "test_support.h"
#include "uis/app/app_states.h"
#include "uis/local/local_devices_content.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QNetworkInterface>
#include <QRegularExpression>
#include <QTest>

#include <sched.h>

// Discovery as in production (the host's interfaces, broadcast to 255.255.255.255), on networks
// that this test makes for itself: the test process moves into a network namespace of its own (the
// PC), and a second namespace (the site) holds the simulated cameras on two networks, each joined
// to the PC by a veth link. Needs root; skips otherwise.
namespace {
const QString id = QString::number(QCoreApplication::applicationPid());
const QString site = QStringLiteral("nimbora-t%1-site").arg(id);

// Two networks to the site, and a link-local one of the PC's own: more than SiteNamespace makes.
const auto ip = &SiteNamespace::ip;

QStringList addresses(const QList<Device> &devices) {
    QStringList list;
    for (const Device &device : devices)
        list << device.ipAddress;
    list.sort();
    return list;
}
} // namespace

class TestDiscoveryNetns : public QObject {
    Q_OBJECT

    bool _isolated = false;
    bool _siteMade = false;
    std::unique_ptr<DiscoveryCameraSimulator> _cameras;

private slots:
    void initTestCase() {
        if (const QString reason = SiteNamespace::unavailable(); !reason.isEmpty())
            QSKIP(qPrintable(reason));
        // Before any socket: from here on this process is the PC on networks of its own.
        QVERIFY2(unshare(CLONE_NEWNET) == 0, "cannot enter a network namespace of its own");
        _isolated = true;
        qunsetenv("NIMBORA_DISCOVERY_BIND");
        qunsetenv("NIMBORA_DISCOVERY_TO");
        // Tick 50 ms, window 250 ms, sockets 1 s; the simulator and the command line alike.
        qputenv("NIMBORA_TIME_SCALE", "0.05");
        Clock::setTimeScale(0.05);

        QVERIFY(ip("link set lo up"));
        QVERIFY(ip("netns add " + site));
        _siteMade = true;
        QVERIFY(ip("-n " + site + " link set lo up"));
        // Only a link-local address so far: nothing takes part in discovery.
        QVERIFY(ip(QStringLiteral("link add name ll%1 type veth peer name lx%1").arg(id)));
        QVERIFY(ip(QStringLiteral("addr add 169.254.7.1/16 dev ll%1").arg(id)));
        QVERIFY(ip(QStringLiteral("link set ll%1 up").arg(id)));
    }

    void cleanupTestCase() {
        _cameras.reset();
        if (_siteMade)
            ip("netns del " + site);
    }

    // With only loopback and link-local addresses no socket is bound and nothing is sent.
    void nothingWithoutUsableAddress() {
        QVERIFY(_isolated);
        QVERIFY(DeviceDiscoverer::_ipAddresses().isEmpty());
        DeviceDiscoverer discoverer;
        TestSupport::await(discoverer.execute());
        QCOMPARE(discoverer.openSocketCount(), 0);
        QVERIFY(discoverer.devices().isEmpty());
    }

    // Two networks, a camera or two on each.
    void makeNetworks() {
        QVERIFY(_isolated);
        for (const QString &net : {QStringLiteral("1"), QStringLiteral("2")}) {
            const QString pcLink = QStringLiteral("p%1n%2").arg(id, net);
            const QString siteLink = QStringLiteral("s%1n%2").arg(id, net);
            QVERIFY(ip(QStringLiteral("link add name %1 type veth peer name %2 netns %3")
                           .arg(pcLink, siteLink, site)));
            QVERIFY(ip(QStringLiteral("addr add 10.31.%1.1/24 dev %2").arg(net, pcLink)));
            QVERIFY(ip(QStringLiteral("link set %1 up").arg(pcLink)));
            QVERIFY(
                ip(QStringLiteral("-n %1 addr add 10.31.%2.2/24 dev %3").arg(site, net, siteLink)));
            for (const char *host : {"10", "11", "20"})
                QVERIFY(ip(QStringLiteral("-n %1 addr add 10.31.%2.%3/24 dev %4")
                               .arg(site, net, QLatin1String(host), siteLink)));
            QVERIFY(ip(QStringLiteral("-n %1 link set %2 up").arg(site, siteLink)));
        }
        _cameras = std::make_unique<DiscoveryCameraSimulator>(
            QList<DiscoveryCameraSimulator::Camera>{
                {"10.31.1.10", "North", "NC-100", "SN110", {}},
                {"10.31.1.11", "Vendor", "NC-100", "SN111", {{"discoveryProbeKinds", "vendor"}}},
                {"10.31.2.10", "South", "NC-200", "SN210", {}},
                {"10.31.2.11", "Quiet", "NC-200", "SN211", {{"discoverySilent", true}}},
                // 12 s, 600 ms here: after the tab's window, within a socket's life.
                {"10.31.2.20", "Late", "NC-200", "SN220", {{"discoveryDelayMs", 12000}}}},
            QStringList{"--listen-broadcast"}, QStringList{"ip", "netns", "exec", site});
        QVERIFY(_cameras->started());
    }

    // Two local addresses send four datagrams to the broadcast address and hear the cameras of
    // both networks, each once although they answer both probes.
    void hearsBothNetworks() {
        QVERIFY(_cameras && _cameras->started());
        const int probesBefore = int(_cameras->probes().size());
        DeviceDiscoverer discoverer;
        TestSupport::await(discoverer.execute());
        QCOMPARE(discoverer.openSocketCount(), 2);
        QVERIFY(QTest::qWaitFor([&] { return discoverer.openSocketCount() == 0; }, 10000));

        const QStringList probes = _cameras->probes().mid(probesBefore);
        QCOMPARE(probes.size(), 4);
        QCOMPARE(probes
                     .filter(QRegularExpression("^probe standard from 10\\.31\\.1\\.1:3705 to "
                                                "255\\.255\\.255\\.255$"))
                     .size(),
                 1);
        QCOMPARE(probes
                     .filter(QRegularExpression("^probe vendor from 10\\.31\\.1\\.1:3705 to "
                                                "255\\.255\\.255\\.255$"))
                     .size(),
                 1);
        QCOMPARE(probes.filter(QRegularExpression("from 10\\.31\\.2\\.1:3705 ")).size(), 2);

        QCOMPARE(addresses(discoverer.devices()),
                 (QStringList{"10.31.1.10", "10.31.1.11", "10.31.2.10", "10.31.2.20"}));
        for (const Device &device : discoverer.devices()) {
            if (device.ipAddress == QLatin1String("10.31.1.10"))
                QCOMPARE(device, (Device{"10.31.1.10", "North", "NC-100", "SN110"}));
        }
    }

    // The Local tab's scan: the late camera is not listed, and the progress flag clears after
    // the fifth tick.
    void tabScan() {
        QVERIFY(_cameras && _cameras->started());
        CommonState &common = AppStates::commonStateProvider();
        LocalDevicesContentState state;
        QElapsedTimer timer;
        timer.start();
        state.refresh();
        QVERIFY(common.searching());
        QVERIFY(QTest::qWaitFor([&] { return !common.searching(); }, 10000));
        QVERIFY(timer.elapsed() >= 200);
        QVERIFY(!state.scanning());
        QTest::qWait(600); // the late answer has come and gone
        QStringList shown;
        for (const Device &device : state.sortedDevices())
            shown << device.ipAddress;
        QCOMPARE(shown, (QStringList{"10.31.1.10", "10.31.1.11", "10.31.2.10"}));
    }

    // The command line, in the same network: cameras in the tab's order, as JSON.
    void commandLine() {
        QVERIFY(_cameras && _cameras->started());
        QProcess cli;
        cli.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        cli.start(QStringLiteral(NIMBORA_CLI), {"discover", "--seconds", "5", "--json"});
        QVERIFY(cli.waitForFinished(20000));
        QCOMPARE(cli.exitCode(), 0);
        const QJsonArray list = QJsonDocument::fromJson(cli.readAllStandardOutput()).array();
        QStringList shown;
        for (const QJsonValue &value : list)
            shown << value[QStringLiteral("ipAddress")].toString();
        // 5 s are 250 ms here: the late camera is not heard.
        QCOMPARE(shown, (QStringList{"10.31.1.10", "10.31.1.11", "10.31.2.10"}));
        QCOMPARE(list.first().toObject().keys().size(), 4);
        QCOMPARE(list.first()[QStringLiteral("serialNumber")].toString(), QStringLiteral("SN110"));
    }
};

QTEST_GUILESS_MAIN(TestDiscoveryNetns)
#include "test_discovery_netns.moc"
