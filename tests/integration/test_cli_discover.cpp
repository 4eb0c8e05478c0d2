#include "discovery_camera_simulator.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QStandardPaths>
#include <QtTest>

#include <memory>

// nimbora-cli discover as a script and a person see it: --csv gives the Local tab's export columns
// that a CSV reader takes back field for field; a terminal gets a progress line while the command
// waits, a pipe gets nothing on standard error.
namespace {
struct Run {
    int status = -1;
    QByteArray out;
    QByteArray err;
};

QProcessEnvironment environment() {
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("NIMBORA_TIME_SCALE"), QStringLiteral("0.01"));
    return environment;
}

Run run(const QString &program, const QStringList &arguments,
        const QProcessEnvironment &processEnvironment = environment()) {
    QProcess process;
    process.setProcessEnvironment(processEnvironment);
    process.start(program, arguments);
    if (!process.waitForFinished(60000))
        return {-1, {}, "timed out"};
    return {process.exitCode(), process.readAllStandardOutput(), process.readAllStandardError()};
}

const QStringList kDiscover{
    QStringLiteral("discover"), QStringLiteral("--bind"),      QStringLiteral("127.0.0.1"),
    QStringLiteral("--to"),     QStringLiteral("127.0.58.50"), QStringLiteral("--seconds"),
    QStringLiteral("3")};
// Discovery reads answers as Latin-1 and as written (quotes and Japanese are the writer test's
// part); a comma is what the CSV output must quote here.
const QString kName = QStringLiteral("Gate,north");
} // namespace

class TestCliDiscover : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<DiscoveryCameraSimulator> _simulator;

private slots:
    void initTestCase() {
        _simulator = std::make_unique<DiscoveryCameraSimulator>(
            QList<DiscoveryCameraSimulator::Camera>{{QStringLiteral("127.0.58.50"),
                                                     kName,
                                                     QStringLiteral("NC-200"),
                                                     QStringLiteral("SIM-CSV-50"),
                                                     {}}},
            QStringList{QStringLiteral("--parts"), QStringLiteral("ws-discovery")});
        QVERIFY(_simulator->started());
    }
    void cleanupTestCase() { _simulator.reset(); }

    void csvReadsBackWithPython() {
        if (QStandardPaths::findExecutable(QStringLiteral("python3")).isEmpty())
            QSKIP("python3 is needed to read the output back (scripts/bootstrap)");
        const Run discovered =
            run(QStringLiteral(NIMBORA_CLI), kDiscover + QStringList{QStringLiteral("--csv")});
        QCOMPARE(discovered.status, 0);
        QVERIFY(discovered.out.endsWith("\r\n"));

        QProcess python;
        python.start(QStringLiteral("python3"),
                     {QStringLiteral("-c"),
                      QStringLiteral("import csv, io, json, sys\n"
                                     "text = sys.stdin.buffer.read().decode('utf-8')\n"
                                     "print(json.dumps(list(csv.reader(io.StringIO(text, "
                                     "newline='')))))\n")});
        python.write(discovered.out);
        python.closeWriteChannel();
        QVERIFY(python.waitForFinished(30000));
        const QJsonArray rows = QJsonDocument::fromJson(python.readAllStandardOutput()).array();
        QCOMPARE(rows.size(), 2);
        QCOMPARE(rows.at(0).toArray().toVariantList(),
                 (QVariantList{"IP address", "Device name", "Model name", "Serial number",
                               "Registration"}));
        QCOMPARE(rows.at(1).toArray().toVariantList(),
                 (QVariantList{"127.0.58.50", kName, "NC-200", "SIM-CSV-50", ""}));
    }

    void jsonAndCsvExcludeEachOther() {
        const Run both =
            run(QStringLiteral(NIMBORA_CLI),
                kDiscover + QStringList{QStringLiteral("--csv"), QStringLiteral("--json")});
        QCOMPARE(both.status, 1);
        QVERIFY2(both.err.contains("exclude each other"), both.err.constData());
    }

    // The progress line: drawn and cleared on a terminal, never in a pipe; the result is the same.
    void progressOnlyOnATerminal_data() {
        QTest::addColumn<bool>("terminal");
        QTest::newRow("terminal") << true;
        QTest::newRow("pipe") << false;
    }

    void progressOnlyOnATerminal() {
        QFETCH(bool, terminal);
        Run discovered;
        if (terminal) {
            if (QStandardPaths::findExecutable(QStringLiteral("script")).isEmpty())
                QSKIP("script (util-linux) is needed for a terminal");
            // script gives the command a terminal for both output streams.
            discovered = run(QStringLiteral("script"),
                             {QStringLiteral("-qefc"),
                              QStringLiteral(NIMBORA_CLI " ") + kDiscover.join(QLatin1Char(' ')),
                              QStringLiteral("/dev/null")});
            QCOMPARE(discovered.status, 0);
            QVERIFY2(discovered.out.contains("\rSearching for cameras: 3 s left, "),
                     discovered.out.constData());
            // Cleared before the list is printed.
            const qsizetype cleared = discovered.out.lastIndexOf("\r\x1b[K");
            QVERIFY(cleared >= 0);
            QVERIFY(discovered.out.indexOf("127.0.58.50", cleared) > cleared);
        } else {
            discovered = run(QStringLiteral(NIMBORA_CLI), kDiscover);
            QCOMPARE(discovered.status, 0);
            QCOMPARE(discovered.err, QByteArray());
            QVERIFY(discovered.out.startsWith("127.0.58.50\t"));
        }
    }

    // A run that logs a warning (here the clock ignoring a time scale of 0) keeps it with the rest
    // of the log on standard error: standard output is exactly the one JSON document.
    void jsonStaysOneDocumentWhenTheRunWarns() {
        QProcessEnvironment warns = environment();
        warns.insert(QStringLiteral("NIMBORA_TIME_SCALE"), QStringLiteral("0"));
        QStringList arguments = kDiscover;
        arguments.last() = QStringLiteral("0.5"); // real seconds now
        arguments << QStringLiteral("--json");
        const Run discovered = run(QStringLiteral(NIMBORA_CLI), arguments, warns);
        QCOMPARE(discovered.status, 0);
        QVERIFY2(discovered.err.startsWith("WARNING: ") &&
                     discovered.err.contains("Ignoring NIMBORA_TIME_SCALE"),
                 discovered.err.constData());
        QJsonParseError error;
        const QJsonDocument document = QJsonDocument::fromJson(discovered.out, &error);
        QVERIFY2(error.error == QJsonParseError::NoError,
                 qPrintable(error.errorString() + QStringLiteral(": ") + discovered.out));
        QVERIFY(document.isArray());
        QCOMPARE(document.array().size(), 1);
        QCOMPARE(document.array().at(0)[QStringLiteral("ipAddress")].toString(),
                 QStringLiteral("127.0.58.50"));
    }
};

QTEST_GUILESS_MAIN(TestCliDiscover)
#include "test_cli_discover.moc"
