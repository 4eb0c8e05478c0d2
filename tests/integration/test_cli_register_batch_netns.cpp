// nimbora-cli register --csv as a site's batch: the list the program exports read back, the
// report file, JSON lines, the dry run, and Ctrl-C on a terminal (a pty) in the middle of a batch
// against slow cameras. In a network namespace of the test's own with simulated cameras and cloud
// on loopback and the sign-in in a private keyring; needs root, skips otherwise.

#include "cli_run.h"
#include "cloud/redid_ave_api_caller.h"
#include "cloud/token_store.h"
#include "core/settings.h"
#include "private_keyring_main.h"
#include "registration_file/aes_encryption.h"
#include "registration_site.h"
#include "test_support.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <functional>
#include <poll.h>
#include <pty.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

using CliRun::Run;
using TestSupport::await;
using json = nlohmann::ordered_json;

namespace {

QString address(int index) {
    return QStringLiteral("127.0.64.%1").arg(10 + index);
}
QString serial(int index) {
    return QStringLiteral("BAT-%1").arg(1000 + index);
}

const QString adminPassword = QStringLiteral("Sentinel-Batch-7731");

// 0-3: exported and registered back; 4-9: the dry run; 10-17: Ctrl-C; 18-19: JSON lines.
constexpr int exported = 4;
constexpr int dryReady = 4;
constexpr int dryOtherPassword = 5;
constexpr int dryNotListening = 6;
constexpr int drySerialDiffers = 7;
constexpr int dryUnreachable = 8; // no camera answers there
constexpr int firstInterrupted = 10;
constexpr int firstJson = 18;
constexpr int cameraCount = 20;

// The cameras' names: one the export quotes for its comma, two that it guards as a spreadsheet
// would take them for formulas. (No blanks: a WS-Discovery scope ends at one.)
QString exportedName(int index) {
    static const QStringList names{"Gate-0", "=Door-1", "Gate,2", "+Gate-3"};
    return names.at(index);
}

QList<RegistrationSite::Camera> siteCameras() {
    QList<RegistrationSite::Camera> cameras;
    for (int i = 0; i < cameraCount; ++i) {
        if (i == dryUnreachable)
            continue;
        // Listening for far longer than any run (the simulator counts on the scaled clock).
        QJsonObject agent{{"apiVersion", 1},
                          {"adminRightsHeld", false},
                          {"checkAdminPassword", true},
                          {"enabled", 100000000}};
        QJsonObject lapi{{"adminPassword", adminPassword}};
        if (i == dryOtherPassword)
            lapi.insert("adminPassword", "another-password");
        if (i == dryNotListening)
            agent.insert("enabled", 0);
        // Ctrl-C: 12 and 13 never appear in their group; 14 and 15 are slow to answer a probe.
        if (i == firstInterrupted + 2 || i == firstInterrupted + 3)
            agent.insert("redeem", "never");
        if (i == firstJson + 1)
            agent.insert("redeemDelayMs", 10000);
        RegistrationSite::Camera camera{address(i), serial(i), agent, lapi};
        if (i < exported)
            camera.name = exportedName(i);
        if (i == firstInterrupted + 4 || i == firstInterrupted + 5)
            camera.settings.insert("discoveryDelayMs", 100000000);
        cameras.append(camera);
    }
    return cameras;
}

// nimbora-cli on a pseudo-terminal, as a person runs it: standard input, output and error are the
// terminal, Ctrl-C is the terminal's interrupt character.
class PtyRun {
public:
    ~PtyRun() {
        if (_pid > 0) {
            ::kill(_pid, SIGKILL);
            ::waitpid(_pid, nullptr, 0);
        }
        if (_master >= 0)
            ::close(_master);
    }

    bool start(const QStringList &arguments, const QMap<QString, QString> &environment) {
        QList<QByteArray> argv{QByteArrayLiteral(NIMBORA_CLI)};
        for (const QString &argument : arguments)
            argv << argument.toUtf8();
        QList<QByteArray> variables;
        for (auto it = environment.cbegin(); it != environment.cend(); ++it)
            variables << (it.key() + QLatin1Char('=') + it.value()).toUtf8();
        _pid = ::forkpty(&_master, nullptr, nullptr, nullptr);
        if (_pid == 0) {
            for (QByteArray &variable : variables)
                ::putenv(variable.data());
            std::vector<char *> pointers;
            for (QByteArray &argument : argv)
                pointers.push_back(argument.data());
            pointers.push_back(nullptr);
            ::execv(pointers[0], pointers.data());
            ::_exit(127);
        }
        return _pid > 0;
    }

    // Reads what the program writes until `done` holds for it; false when it does not within a
    // minute or the program ends first.
    bool waitFor(const std::function<bool(const QByteArray &)> &done) {
        QElapsedTimer timer;
        timer.start();
        while (!done(_output)) {
            if (timer.elapsed() > 60000 || !readSome(100))
                return done(_output);
        }
        return true;
    }

    void type(const QByteArray &bytes) {
        QCOMPARE(::write(_master, bytes.data(), bytes.size()), bytes.size());
    }

    // Reads until the program ends; its exit status, or -1 (killed, or still running after a
    // minute).
    int finish() {
        QElapsedTimer timer;
        timer.start();
        while (timer.elapsed() < 60000 && readSome(100)) {
        }
        int status = 0;
        while (timer.elapsed() < 60000) {
            if (::waitpid(_pid, &status, WNOHANG) == _pid) {
                _pid = -1;
                return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
            }
            readSome(100);
        }
        return -1;
    }

    bool echoOn() const {
        termios state{};
        return ::tcgetattr(_master, &state) == 0 && (state.c_lflag & ECHO) != 0;
    }

    QString output() const { return QString::fromUtf8(_output); }

private:
    pid_t _pid = -1;
    int _master = -1;
    QByteArray _output;

    // False once the terminal's other side is closed.
    bool readSome(int milliseconds) {
        pollfd descriptor{_master, POLLIN, 0};
        if (::poll(&descriptor, 1, milliseconds) <= 0)
            return true;
        char buffer[4096];
        const ssize_t size = ::read(_master, buffer, sizeof buffer);
        if (size <= 0)
            return false;
        _output.append(buffer, size);
        return true;
    }
};

QByteArray readFile(const QString &path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void writeFile(const QString &path, const QString &text) {
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(text.toUtf8());
}

// A CSV file's lines split into fields (quotes as the export writes them).
QList<QStringList> csvRows(const QByteArray &content) {
    QList<QStringList> rows;
    for (QString line :
         QString::fromUtf8(content).split(QStringLiteral("\r\n"), Qt::SkipEmptyParts)) {
        QStringList fields;
        QString field;
        bool quoted = false;
        for (qsizetype i = 0; i < line.size(); ++i) {
            const QChar c = line.at(i);
            if (quoted && c == QLatin1Char('"') && i + 1 < line.size() &&
                line.at(i + 1) == QLatin1Char('"')) {
                field += c;
                ++i;
            } else if (c == QLatin1Char('"')) {
                quoted = !quoted;
            } else if (c == QLatin1Char(',') && !quoted) {
                fields << field;
                field.clear();
            } else {
                field += c;
            }
        }
        rows << (fields << field);
    }
    return rows;
}

} // namespace

class TestCliRegisterBatch : public QObject {
    Q_OBJECT

    std::unique_ptr<RegistrationSite> site;
    QTemporaryDir files;

    QProcessEnvironment environment() const {
        QProcessEnvironment extra;
        extra.insert(QStringLiteral("NIMBORA_CLOUD_HOST"), site->cloud.host());
        extra.insert(QStringLiteral("NIMBORA_CA_CERTIFICATES"), site->cloud.caFile());
        return extra;
    }
    Run cli(const QStringList &arguments, const QByteArray &input = {}) {
        return CliRun::cli(arguments, input, environment());
    }
    Run batch(const QString &csv, const QStringList &more = {}) {
        return cli(QStringList{QStringLiteral("register"), QStringLiteral("--csv"), csv,
                               QStringLiteral("--project"), QStringLiteral("prj-0001"),
                               QStringLiteral("--password-stdin")} +
                       more,
                   adminPassword.toUtf8() + '\n');
    }
    QString path(const QString &name) const { return files.filePath(name); }

    json cloudRecord(const QString &serialNumber) {
        for (const json &entry : site->cloudCameras())
            if (entry.value("serial_number", "") == serialNumber.toStdString())
                return entry;
        return nullptr;
    }

    // The camera's line of discover --csv (signed in: with its registration mark).
    QStringList discovered(int index) {
        const Run run =
            cli({QStringLiteral("discover"), QStringLiteral("--csv"), QStringLiteral("--bind"),
                 QStringLiteral("127.0.0.1"), QStringLiteral("--to"), address(index),
                 QStringLiteral("--seconds"), QStringLiteral("30"), QStringLiteral("--project"),
                 QStringLiteral("prj-0001")});
        [&] { QVERIFY2(run.status == 0, qPrintable(run.err)); }();
        return run.out.split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
    }

private slots:
    void initTestCase() {
        if (!qEnvironmentVariableIsSet("NIMBORA_PRIVATE_KEYRING"))
            QSKIP("needs root for a private network namespace");
        AESEncryption::load(Settings::instance().keyTable);
        site = std::make_unique<RegistrationSite>(siteCameras(), QStringList(),
                                                  QStringLiteral("lapi,agent,ws-discovery"));
        QVERIFY(site->started());
        RedidAveAPICaller signedIn(std::make_shared<KeychainTokenStore>(),
                                   site->cloud.connection());
        signedIn.setTokens(QStringLiteral("site-access"),
                           QDateTime::currentMSecsSinceEpoch() + 3600000, QString());
        await(signedIn.save());
    }
    void cleanupTestCase() { site.reset(); }

    // The export's own columns read back: discover --csv (the Local tab's "Export list"), a group
    // column added, register --csv. The device names become the cameras' names as they were
    // (not as the export guards them), the report holds every row, and the Registration column
    // tells the change.
    void exportedListRegistersBack() {
        QStringList lines;
        for (int i = 0; i < exported; ++i) {
            const QStringList found = discovered(i);
            QCOMPARE(found.size(), 2);
            if (lines.isEmpty())
                lines << found.first() + QStringLiteral(",Group");
            QVERIFY2(found.last().endsWith(QStringLiteral(",Unregistered")),
                     qPrintable(found.last()));
            lines << found.last() + QStringLiteral(",Office");
        }
        QCOMPARE(lines.first(), QStringLiteral("IP address,Device name,Model name,Serial number,"
                                               "Registration,Group"));
        const QString list = path(QStringLiteral("site.csv"));
        writeFile(list, lines.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n"));
        const QString report = path(QStringLiteral("report.csv"));

        const Run run = batch(list, {QStringLiteral("--report"), report});
        QVERIFY2(run.status == 0, qPrintable(run.out + run.err));
        QVERIFY2(run.out.endsWith(QStringLiteral("\n4 registered, 0 failed\n")),
                 qPrintable(run.out));

        const QList<QStringList> rows = csvRows(readFile(report));
        QCOMPARE(rows.size(), exported + 1);
        // The export's columns, then what became of the camera.
        QCOMPARE(rows.first(), (QStringList{"IP address", "Device name", "Model name",
                                            "Serial number", "Registration", "Group", "Name",
                                            "Camera ID", "Outcome", "Reason", "Time"}));
        for (int i = 0; i < exported; ++i) {
            const json record = cloudRecord(serial(i));
            QVERIFY2(record.is_object(), qPrintable(serial(i)));
            QCOMPARE(QString::fromStdString(record.value("name", "")), exportedName(i));
            QCOMPARE(record.value("camera_group", ""), std::string("grp-0102"));
            QStringList row;
            for (const QStringList &candidate : rows)
                if (candidate.first() == address(i))
                    row = candidate;
            QCOMPARE(row.size(), 11);
            // The report guards a formula-like name as the export does; register reads it back.
            const QString name =
                i == 1 || i == 3 ? QStringLiteral("'") + exportedName(i) : exportedName(i);
            QCOMPARE(
                row.mid(0, 10),
                (QStringList{address(i), "", "", serial(i), "Registered", "grp-0102", name,
                             QString::fromStdString(record.value("id", "")), "registered", ""}));
            QVERIFY2(QDateTime::fromString(row.at(10), Qt::ISODate).isValid(),
                     qPrintable(row.at(10)));
        }
        const QStringList after = discovered(0);
        QVERIFY2(after.last().endsWith(QStringLiteral(",Registered")), qPrintable(after.last()));
    }

    // Header lines: names match whatever the case and spacing (and a byte-order mark), other
    // columns are ignored; a missing or twice-named column is refused before any row.
    void headers_data() {
        QTest::addColumn<QString>("header");
        QTest::addColumn<QString>("refusal"); // "" when accepted
        QTest::newRow("short names") << "ip,group,name"
                                     << "";
        QTest::newRow("export's names") << "IP address,Group,Device name"
                                        << "";
        QTest::newRow("case and blanks") << " Ip Address ,GROUP,Name,Serial Number,Registration"
                                         << "";
        QTest::newRow("byte-order mark") << QStringLiteral("\uFEFFIP address,group,name") << "";
        QTest::newRow("name wins over device name") << "ip,Device name,group,name"
                                                    << "";
        QTest::newRow("no group") << "ip,name"
                                  << "\"group\" is missing";
        QTest::newRow("no address") << "address,group,name"
                                    << "\"ip\" is missing";
        QTest::newRow("no name") << "ip,group,Model name"
                                 << "\"name\" is missing";
        QTest::newRow("address twice") << "ip,IP address,group,name"
                                       << "names the column \"IP address\" twice (columns 1 and 2)";
    }

    void headers() {
        QFETCH(QString, header);
        QFETCH(QString, refusal);
        const qsizetype columns = header.count(QLatin1Char(',')) + 1;
        QStringList row(columns, QStringLiteral("x"));
        row[0] = QStringLiteral("not-an-address");
        const QString list = path(QStringLiteral("header.csv"));
        writeFile(list,
                  header + QLatin1Char('\n') + row.join(QLatin1Char(',')) + QLatin1Char('\n'));
        const Run run = batch(list);
        QCOMPARE(run.status, 1);
        if (refusal.isEmpty()) {
            QCOMPARE(run.out, QStringLiteral("line 2: failed: \"not-an-address\" is not an IPv4 "
                                             "address\n0 registered, 1 failed\n"));
        } else {
            QCOMPARE(run.out, QString());
            QVERIFY2(run.err.contains(refusal), qPrintable(run.err));
        }
    }

    // A dry run asks every camera what a registration would need and registers none: the same
    // lines per row (as JSON lines too), every problem found.
    void dryRunFindsEveryProblem() {
        const QString list = path(QStringLiteral("dry.csv"));
        writeFile(list,
                  QStringLiteral("ip,group,name,serial\n"
                                 "%1,Office,Ready,\n"
                                 "%2,Office,Other password,\n"
                                 "%3,Office,Not listening,\n"
                                 "%4,Office,Wrong serial,WRONG-7\n"
                                 "%5,Office,Nobody there,\n"
                                 "%6,Roof,Unknown group,\n")
                      .arg(address(dryReady), address(dryOtherPassword), address(dryNotListening),
                           address(drySerialDiffers), address(dryUnreachable), address(9)));
        site->cloud.clearRequests();
        const Run run = batch(list, {QStringLiteral("--dry-run"), QStringLiteral("--json")});
        QCOMPARE(run.status, 1);
        const QStringList lines = run.out.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        QCOMPARE(lines.size(), 7);
        QHash<int, json> byLine;
        for (const QString &line : lines.mid(0, 6)) {
            const json object = json::parse(line.toStdString(), nullptr, false);
            QVERIFY2(object.is_object(), qPrintable(line));
            byLine.insert(object.value("line", 0), object);
        }
        struct Expected {
            int line;
            const char *outcome;
            const char *error; // a part of it
        };
        for (const Expected &expected :
             {Expected{2, "ready", ""}, Expected{3, "failed", "Password is not correct"},
              Expected{4, "failed", "not listening for a registration"},
              Expected{5, "failed", "serial number is BAT-1007, not WRONG-7"},
              Expected{6, "failed", "did not answer the discovery probe"},
              Expected{7, "failed", "no camera group \"Roof\""}}) {
            const json object = byLine.value(expected.line);
            QCOMPARE(object.value("outcome", ""), std::string(expected.outcome));
            QVERIFY2(object.value("error", "").find(expected.error) != std::string::npos,
                     object.dump().c_str());
        }
        QCOMPARE(byLine.value(2).value("serialNumber", ""), serial(dryReady).toStdString());
        QCOMPARE(byLine.value(2).contains("error"), false);
        const json summary = json::parse(lines.last().toStdString(), nullptr, false);
        const json expectedSummary{
            {"summary", {{"ready", 1}, {"notFinished", 0}, {"failed", 5}, {"interrupted", false}}}};
        QVERIFY2(summary == expectedSummary, summary.dump().c_str());

        // Nothing registered, nothing requested, nothing sent.
        QCOMPARE(
            site->requestCount("POST", "/api/v1/projects/prj-0001/cameraregistrationrequests_v2/"),
            0);
        for (int i : {dryReady, dryOtherPassword, dryNotListening, drySerialDiffers}) {
            QVERIFY(cloudRecord(serial(i)).is_null());
            QCOMPARE(
                site->agentState(address(i)).value(QStringLiteral("connectionInfo")).toString(),
                QString());
        }

        // The same rows as lines for people.
        const Run text = batch(list, {QStringLiteral("--dry-run")});
        QCOMPARE(text.status, 1);
        QVERIFY2(
            text.out.startsWith(
                QStringLiteral("line 7: failed: %1: no camera group \"Roof\"\n").arg(address(9))),
            qPrintable(text.out));
        QVERIFY(text.out.contains(
            QStringLiteral("line 2: %1: ready: would register %2 as \"Ready\" in group grp-0102\n")
                .arg(address(dryReady), serial(dryReady))));
        QVERIFY(text.out.contains(QStringLiteral("line 3: %1: failed: Password is not correct\n")
                                      .arg(address(dryOtherPassword))));
        QVERIFY(text.out.endsWith(QStringLiteral("\n1 ready, 5 failed\n")));
        QVERIFY(!text.out.contains(adminPassword) && !text.err.contains(adminPassword));
    }

    // --json with --csv: one JSON object per row as it ends, then the summary object.
    void jsonLines() {
        const QString list = path(QStringLiteral("json.csv"));
        writeFile(list, QStringLiteral("ip,group,name\n%1,Office,First\n%2,grp-0101,Second\n"
                                       "%3,Office,\n")
                            .arg(address(firstJson), address(firstJson + 1), address(9)));
        const Run run = batch(list, {QStringLiteral("--json")});
        QCOMPARE(run.status, 1);
        // The second camera shows up in its group a few checks late; the progress lines count
        // the checks made.
        const qsizetype waited =
            run.err.indexOf(QStringLiteral("line 3: %1: not in the group yet after check ")
                                .arg(address(firstJson + 1)));
        QVERIFY2(waited >= 0, qPrintable(run.err));
        QVERIFY2(run.err.mid(waited)
                     .section(QLatin1Char('\n'), 0, 0)
                     .endsWith(QStringLiteral("after check 1 of 15")),
                 qPrintable(run.err));
        const QStringList lines = run.out.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        QCOMPARE(lines.size(), 4);
        const json badRow{
            {"line", 4},
            {"outcome", "failed"},
            {"error", (address(9) + QStringLiteral(": the name is empty")).toStdString()}};
        QVERIFY2(json::parse(lines.at(0).toStdString(), nullptr, false) == badRow,
                 qPrintable(lines.at(0)));
        for (int i = 0; i < 2; ++i) {
            const json record = cloudRecord(serial(firstJson + i));
            QVERIFY(record.is_object());
            const json expected{{"line", 2 + i},
                                {"ipAddress", address(firstJson + i).toStdString()},
                                {"serialNumber", serial(firstJson + i).toStdString()},
                                {"cameraGroup", i == 0 ? "grp-0102" : "grp-0101"},
                                {"name", i == 0 ? "First" : "Second"},
                                {"cameraId", record.value("id", "")},
                                {"outcome", "registered"}};
            QVERIFY2(lines.contains(QString::fromStdString(expected.dump())), qPrintable(run.out));
        }
        const json summary{
            {"summary",
             {{"registered", 2}, {"notFinished", 0}, {"failed", 1}, {"interrupted", false}}}};
        QVERIFY2(json::parse(lines.last().toStdString(), nullptr, false) == summary,
                 qPrintable(lines.last()));
    }

    // Ctrl-C on the terminal in the middle of a batch: two cameras stand in their group, two have
    // their connection information but are not in their group yet, two are in the middle of a slow
    // discovery probe, one is not started. No new camera is started; the probes end (they are
    // bounded); the waiting ones get a last check; every row has its line and a report row; the
    // summary counts them; the status is 130; the terminal echoes again.
    void interruptedBatchAccountsForEveryRow() {
        QStringList lines{QStringLiteral("ip,group,name,serial")};
        for (int i = firstInterrupted; i < firstInterrupted + 7; ++i) {
            const bool probed = i == firstInterrupted + 4 || i == firstInterrupted + 5;
            lines << QStringLiteral("%1,Office,Batch %2,%3")
                         .arg(address(i))
                         .arg(i)
                         .arg(probed ? QString() : serial(i));
        }
        lines << QStringLiteral("%1,Roof,Unknown group,").arg(address(9));
        const QString list = path(QStringLiteral("interrupted.csv"));
        writeFile(list, lines.join(QLatin1Char('\n')) + QLatin1Char('\n'));
        const QString report = path(QStringLiteral("interrupted-report.csv"));

        PtyRun terminal;
        // Real time for the command: the cameras' checks are two seconds apart and a probe gets
        // five seconds, so the run is surely in the middle when the interrupt comes.
        QMap<QString, QString> variables{{"NIMBORA_TIME_SCALE", "1"},
                                         {"NIMBORA_CLOUD_HOST", site->cloud.host()},
                                         {"NIMBORA_CA_CERTIFICATES", site->cloud.caFile()}};
        QVERIFY(terminal.start(
            {"register", "--csv", list, "--project", "prj-0001", "--jobs", "2", "--report", report},
            variables));
        QVERIFY2(terminal.waitFor(
                     [](const QByteArray &out) { return out.contains("Admin password: "); }),
                 qPrintable(terminal.output()));
        // Echo is off by the time the prompt shows.
        QVERIFY(!terminal.echoOn());
        terminal.type(adminPassword.toUtf8() + '\n');
        const auto line = [](int index) {
            return QStringLiteral("line %1: ").arg(index - firstInterrupted + 2);
        };
        const QByteArray registered10 =
            (line(firstInterrupted) + address(firstInterrupted) + QStringLiteral(": registered"))
                .toUtf8();
        const QByteArray registered11 =
            (line(firstInterrupted + 1) + address(firstInterrupted + 1) +
             QStringLiteral(": registered"))
                .toUtf8();
        const QByteArray probing = (line(firstInterrupted + 5) + address(firstInterrupted + 5) +
                                    QStringLiteral(": asking the camera for its serial number"))
                                       .toUtf8();
        QVERIFY2(terminal.waitFor([&](const QByteArray &out) {
            return out.contains(registered10) && out.contains(registered11) &&
                   out.contains(probing);
        }),
                 qPrintable(terminal.output()));
        terminal.type("\x03");
        QCOMPARE(terminal.finish(), 130);
        const QString out = terminal.output();
        QVERIFY2(out.contains(QStringLiteral("Interrupted: no new camera is started")),
                 qPrintable(out));
        const std::pair<int, const char *> ended[] = {
            {firstInterrupted + 2, "not finished: interrupted while waiting for the camera in its "
                                   "group"},
            {firstInterrupted + 3, "not finished: interrupted while waiting for the camera in its "
                                   "group"},
            {firstInterrupted + 4, "failed: The camera did not answer the discovery probe"},
            {firstInterrupted + 5, "failed: The camera did not answer the discovery probe"},
            {firstInterrupted + 6, "not finished: interrupted before it was started"}};
        for (const auto &[index, text] : ended)
            QVERIFY2(out.contains(line(index) + address(index) + QStringLiteral(": ") +
                                  QLatin1String(text)),
                     qPrintable(out));
        QVERIFY2(out.contains(QStringLiteral("\r\n2 registered, 3 not finished, 3 failed\r\n")),
                 qPrintable(out));
        QVERIFY(!out.contains(adminPassword));
        QVERIFY(terminal.echoOn());

        // The report: the header and a row for each of the eight, as they ended.
        const QList<QStringList> rows = csvRows(readFile(report));
        QCOMPARE(rows.size(), 9);
        QMap<QString, QString> outcomes;
        for (const QStringList &row : rows.mid(1))
            outcomes[row.first().isEmpty() ? QStringLiteral("(bad row)") : row.first()] = row.at(8);
        QCOMPARE(outcomes.value(address(firstInterrupted)), QStringLiteral("registered"));
        QCOMPARE(outcomes.value(address(firstInterrupted + 3)), QStringLiteral("not finished"));
        QCOMPARE(outcomes.value(address(firstInterrupted + 4)), QStringLiteral("failed"));
        QCOMPARE(outcomes.value(address(firstInterrupted + 6)), QStringLiteral("not finished"));
        QCOMPARE(outcomes.value(QStringLiteral("(bad row)")), QStringLiteral("failed"));
        // The one not started was not asked for anything.
        QCOMPARE(site->agentState(address(firstInterrupted + 6))
                     .value(QStringLiteral("connectionInfo"))
                     .toString(),
                 QString());
    }

    // Ctrl-C at the admin password prompt (echo off): the program ends at once and gives the
    // terminal back as it found it.
    void interruptAtThePromptRestoresEcho() {
        const QString list = path(QStringLiteral("prompt.csv"));
        writeFile(list, QStringLiteral("ip,group,name\n%1,Office,Prompted\n").arg(address(9)));
        PtyRun terminal;
        QVERIFY(terminal.start({"register", "--csv", list, "--project", "prj-0001"},
                               {{"NIMBORA_CLOUD_HOST", site->cloud.host()},
                                {"NIMBORA_CA_CERTIFICATES", site->cloud.caFile()}}));
        QVERIFY2(terminal.waitFor(
                     [](const QByteArray &out) { return out.contains("Admin password: "); }),
                 qPrintable(terminal.output()));
        QVERIFY(!terminal.echoOn());
        terminal.type("\x03");
        QCOMPARE(terminal.finish(), 130);
        QVERIFY(terminal.echoOn());
        QVERIFY2(terminal.output().contains(QStringLiteral("nimbora-cli register: interrupted")),
                 qPrintable(terminal.output()));
        QVERIFY(cloudRecord(serial(9)).is_null());
    }

    // Ctrl-C while discover waits for answers: the cameras found so far are printed, then the
    // status says it was interrupted.
    void interruptedDiscoveryPrintsWhatItFound() {
        PtyRun terminal;
        QVERIFY(terminal.start(
            {"discover", "--bind", "127.0.0.1", "--to", address(0), "--seconds", "3600"},
            {{"NIMBORA_TIME_SCALE", "1"}}));
        QVERIFY2(terminal.waitFor([](const QByteArray &out) { return out.contains(" 1 found"); }),
                 qPrintable(terminal.output()));
        terminal.type("\x03");
        QCOMPARE(terminal.finish(), 130);
        const QString out = terminal.output();
        QVERIFY2(out.contains(address(0) + QStringLiteral("\t") + exportedName(0)),
                 qPrintable(out));
        QVERIFY2(out.contains(QStringLiteral("Interrupted: the search was cut short; 1 found.")),
                 qPrintable(out));
    }
};

NIMBORA_PRIVATE_KEYRING_TEST_MAIN(TestCliRegisterBatch)

#include "test_cli_register_batch_netns.moc"
