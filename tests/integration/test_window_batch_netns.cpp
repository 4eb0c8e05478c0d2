// A whole site from the window, as an installer does it: five cameras of the Local tab checked by
// clicks (one, then Shift for a range) and keys (Space on the focused row), "Register selected…"
// with a name pattern and the admin password typed once, one camera failing on purpose (its agent
// never redeems the connection information), "Retry failed" once the fault is gone, and "Save
// report…" from the dialog and from the Local tab; the cloud simulator's records and the report
// files are checked. The test process is the PC in a network namespace of its own, joined by a
// veth link to a site namespace with the simulated cameras. Needs root; skips otherwise.

#include "registration_site.h"
#include "window_site.h"

#include <QFile>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>

namespace {
const QString pcAddress = QStringLiteral("10.37.0.1");
const QString adminPassword = QStringLiteral("Site-Admin-4417");

QString address(int i) {
    return QStringLiteral("10.37.0.") + QString::number(10 + i);
}
QString serial(int i) {
    return QStringLiteral("SITE-") + QString::number(2000 + i);
}

// Six cameras; the batch takes the first five. The second needs the admin password, the fourth
// fails until the test lets its agent redeem.
QList<RegistrationSite::Camera> siteCameras() {
    const QJsonObject rightsHeld{{QStringLiteral("apiVersion"), 1},
                                 {QStringLiteral("adminRightsHeld"), true}};
    const QJsonObject rightsNotHeld{{QStringLiteral("apiVersion"), 1},
                                    {QStringLiteral("adminRightsHeld"), false},
                                    {QStringLiteral("checkAdminPassword"), true}};
    const QJsonObject lapi{{QStringLiteral("adminPassword"), adminPassword}};
    QList<RegistrationSite::Camera> cameras;
    for (int i = 0; i < 6; ++i) {
        QJsonObject agent = i == 1 ? rightsNotHeld : rightsHeld;
        if (i == 3)
            agent.insert(QStringLiteral("redeem"), QStringLiteral("never"));
        cameras.append({address(i), serial(i), agent, lapi, QStringLiteral("NC-2100"),
                        QStringLiteral("Camera-%1").arg(i)});
    }
    return cameras;
}

QList<QStringList> csvRows(const QString &path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QString text = QString::fromUtf8(file.readAll());
    text.remove(QChar(0xFEFF));
    QList<QStringList> rows;
    for (const QString &line : text.split(QStringLiteral("\r\n"), Qt::SkipEmptyParts))
        rows.append(line.split(QLatin1Char(',')));
    return rows;
}
} // namespace

class TestWindowBatchNetns : public QObject {
    Q_OBJECT

    std::unique_ptr<SiteNamespace> _network;
    std::unique_ptr<RegistrationSite> _site;
    ScriptedFilePicker _files;
    QTemporaryDir _folder;
    WindowDriver _window;

    // The check box of the Local tab's row of that camera.
    QQuickItem *rowCheckBox(const QString &cameraAddress) {
        QQuickItem *found = nullptr;
        WindowDriver::waitUntil([&] {
            for (QQuickItem *box :
                 UiTestSupport::findAll(_window.window(), QStringLiteral("rowCheckBox")))
                if (box->isVisible() &&
                    box->parentItem()->parentItem()->property("ipAddress").toString() ==
                        cameraAddress)
                    found = box;
            return found != nullptr;
        });
        return found;
    }

    bool clickCheckBox(const QString &cameraAddress, Qt::KeyboardModifiers modifiers = {}) {
        QQuickItem *box = rowCheckBox(cameraAddress);
        if (!box)
            return false;
        const QPointF middle = box->mapToScene(QPointF(box->width() / 2, box->height() / 2));
        QTest::mouseClick(_window.window(), Qt::LeftButton, modifiers, middle.toPoint());
        QTest::qWait(20);
        return true;
    }

private slots:
    void initTestCase() {
        if (!qEnvironmentVariableIsSet("NIMBORA_PRIVATE_KEYRING"))
            QSKIP("needs root for network namespaces and a private keyring; run the tests as "
                  "root to include it");
        const QString problem = WindowSite::start(pcAddress, siteCameras(), _network, _site);
        QVERIFY2(problem.isEmpty(), qPrintable(problem));
        QVERIFY2(_window.open(&_files), qPrintable(_window.errors()));
        QVERIFY(_window.click(QStringLiteral("logInAction")));
        QVERIFY(_window.waitForTextOf(QStringLiteral("logInButton"), QStringLiteral("Finish")));
        QVERIFY(_window.click(QStringLiteral("logInButton")));
        QVERIFY(_window.waitGone(QStringLiteral("logInButton")));
    }

    void cleanup() { _window.tidyAfterFailure(); }

    void cleanupTestCase() {
        _window.close();
        HomePageCloudState::setClientFactory(nullptr);
        _site.reset();
        _network.reset();
    }

    // Five cameras checked by a click, a Shift-click and Space; registered together with a name
    // pattern and the admin password typed once; the one whose agent never redeems fails with
    // the workflow's words, "Retry failed" registers it once the fault is gone; the report tells
    // every camera's outcome, and the cloud holds the five.
    void registersFiveCamerasWithOneRetried() {
        for (int i = 0; i < 6; ++i)
            QVERIFY(_window.waitForText(address(i), 30000));
        QVERIFY(_window.waitForText(QStringLiteral("0 registered"), 30000));
        QVERIFY(_window.waitForEnabled(QStringLiteral("refreshAction")));

        QVERIFY(clickCheckBox(address(0)));
        QVERIFY(_window.waitForTextOf(QStringLiteral("selectionSummary"),
                                      QStringLiteral("1 selected")));
        QVERIFY(clickCheckBox(address(3), Qt::ShiftModifier));
        QVERIFY(_window.waitForTextOf(QStringLiteral("selectionSummary"),
                                      QStringLiteral("4 selected")));
        // The keyboard: from the find field down to the list (at the row last clicked), one row
        // further, Space.
        QVERIFY(_window.click(QStringLiteral("localFindField")));
        _window.key(Qt::Key_Down);
        _window.key(Qt::Key_Down);
        _window.key(Qt::Key_Space);
        QVERIFY(_window.waitForTextOf(QStringLiteral("selectionSummary"),
                                      QStringLiteral("5 selected")));
        QVERIFY(!rowCheckBox(address(5))->property("checked").toBool());
        // Clicking a row itself still opens the camera.
        QVERIFY(_window.openCamera(address(5)));
        QVERIFY(_window.closeCamera());
        QVERIFY(_window.waitForTextOf(QStringLiteral("selectionSummary"),
                                      QStringLiteral("5 selected")));

        QVERIFY(_window.click(QStringLiteral("registerSelectedButton")));
        QVERIFY(_window.waitForText(QStringLiteral("Register the selected cameras")));
        QVERIFY(_window.waitForEnabled(QStringLiteral("registerButton"), false));
        // One camera needs the admin password: Register waits for it.
        QVERIFY(_window.type(QStringLiteral("batchPasswordField"), adminPassword));
        QVERIFY(_window.type(QStringLiteral("namePatternField"), QStringLiteral("Entrance-{n}")));
        QVERIFY(_window.click(QStringLiteral("applyPatternButton")));
        QVERIFY(_window.waitForText(QStringLiteral("Entrance-5")));
        QVERIFY(_window.click(QStringLiteral("registerButton")));
        QVERIFY(_window.waitForText(QStringLiteral("4 registered, 1 failed"), 60000));
        QVERIFY(_window.waitForText(
            QStringLiteral("Failed: Registration error occured. Check network connection of "
                           "the network camera.")));
        QVERIFY(_site->cloudRecord(serial(3)).is_null());

        _site->configureAgent(address(3), {{QStringLiteral("redeem"), QString()}});
        QVERIFY(_window.click(QStringLiteral("retryButton")));
        QVERIFY(_window.waitForText(QStringLiteral("5 registered, 0 failed"), 60000));

        for (int i = 0; i < 5; ++i) {
            const auto record = _site->cloudRecord(serial(i));
            QVERIFY2(record.is_object(), qPrintable(serial(i)));
            QCOMPARE(record.value("camera_group", ""), std::string("grp-0101"));
            QCOMPARE(QString::fromStdString(record.value("name", "")),
                     QStringLiteral("Entrance-%1").arg(i + 1));
            QVERIFY(_window.waitForText(QStringLiteral("Registered (camera %1)")
                                            .arg(QString::fromStdString(record.value("id", "")))));
        }
        QVERIFY(_site->cloudRecord(serial(5)).is_null());

        // The report of the batch.
        const QString batchReport = _folder.filePath(QStringLiteral("batch.csv"));
        _files.answers = {batchReport};
        QVERIFY(_window.click(QStringLiteral("saveReportButton")));
        QVERIFY(_window.waitForText(QStringLiteral("Report of 5 cameras written to")));
        QList<QStringList> rows = csvRows(batchReport);
        QCOMPARE(rows.size(), 6);
        QCOMPARE(rows.first(), (QStringList{"IP address", "Device name", "Model name",
                                            "Serial number", "Registration", "Group", "Name",
                                            "Camera ID", "Outcome", "Reason", "Time"}));
        for (int i = 0; i < 5; ++i) {
            const QStringList &row = rows.at(i + 1);
            QCOMPARE(row.size(), 11);
            QCOMPARE(row.at(0), address(i));
            QCOMPARE(row.at(3), serial(i));
            QCOMPARE(row.at(4), QStringLiteral("Registered"));
            QCOMPARE(row.at(5), QStringLiteral("Loading Dock"));
            QCOMPARE(row.at(6), QStringLiteral("Entrance-%1").arg(i + 1));
            QCOMPARE(row.at(7),
                     QString::fromStdString(_site->cloudRecord(serial(i)).value("id", "")));
            QCOMPARE(row.at(8), QStringLiteral("registered"));
            QVERIFY2(QDateTime::fromString(row.at(10), Qt::ISODate).isValid(),
                     qPrintable(row.at(10)));
        }

        QVERIFY(_window.click(QStringLiteral("closeButton")));
        QVERIFY(_window.waitGone(QStringLiteral("Register the selected cameras")));

        // From the Local tab at any time: every camera listed, the five with their batch action.
        QVERIFY(_window.waitForText(QStringLiteral("5 registered"), 30000));
        const QString siteReport = _folder.filePath(QStringLiteral("site.csv"));
        _files.answers = {siteReport};
        QVERIFY(_window.click(QStringLiteral("saveReportAction")));
        QVERIFY(_window.waitForText(QStringLiteral("Report of 6 cameras written to")));
        rows = csvRows(siteReport);
        QCOMPARE(rows.size(), 7);
        for (int i = 0; i < 6; ++i) {
            const QStringList &row = rows.at(i + 1);
            QCOMPARE(row.at(0), address(i));
            QCOMPARE(row.at(4),
                     i < 5 ? QStringLiteral("Registered") : QStringLiteral("Unregistered"));
            QCOMPARE(row.at(8), i < 5 ? QStringLiteral("registered") : QString());
        }
    }

    // On a small window the dialog fills it, a card per camera: the sixth camera, checked alone,
    // registered from there.
    void registersFromTheCardsOfASmallWindow() {
        _window.resize(420, 800);
        const auto restore = qScopeGuard([this] { _window.resize(1024, 720); });
        QVERIFY(_window.click(QStringLiteral("clearSelectionAction")));
        QVERIFY(_window.waitGone(QStringLiteral("selectionBar")));
        QVERIFY(clickCheckBox(address(5)));
        QVERIFY(_window.waitForTextOf(QStringLiteral("selectionSummary"),
                                      QStringLiteral("1 selected")));
        QVERIFY(_window.click(QStringLiteral("registerSelectedButton")));
        QVERIFY(_window.waitForTextOf(QStringLiteral("appBarTitle"),
                                      QStringLiteral("Register the selected cameras")));
        QVERIFY(_window.waitForText(QStringLiteral("Camera-5, NC-2100, ") + serial(5)));
        QVERIFY(!_window.shown(QStringLiteral("tableHead")));
        QVERIFY(_window.click(QStringLiteral("registerButton")));
        QVERIFY(_window.waitForText(QStringLiteral("1 registered, 0 failed"), 60000));
        const auto record = _site->cloudRecord(serial(5));
        QVERIFY(record.is_object());
        QCOMPARE(record.value("name", ""), std::string("Camera-5"));
        QVERIFY(_window.click(QStringLiteral("closeButton")));
        QVERIFY(_window.waitGone(QStringLiteral("Register the selected cameras")));
    }
};

NIMBORA_WINDOW_TEST_MAIN(TestWindowBatchNetns)
#include "test_window_batch_netns.moc"
