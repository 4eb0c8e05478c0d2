#include "cli_run.h"

#include <QRegularExpression>
#include <QtTest>

using CliRun::Run;

// nimbora-cli's help: the table of commands, and each command's page, asked for in either way,
// printed whatever else the command line holds, with nothing asked of a camera, the cloud or the
// terminal.
namespace {
const QStringList commands{"agent",   "cloud",    "discover", "file",   "lapi", "logs",
                           "network", "register", "restore",  "sdcard", "wifi"};
} // namespace

class TestCliHelp : public QObject {
    Q_OBJECT

private slots:
    // One row per command, in alphabetical order, the summary beside the name, no row wider than a
    // terminal.
    void overviewIsATable() {
        const Run run = CliRun::cli({QStringLiteral("--help")});
        QCOMPARE(run.status, 0);
        QCOMPARE(run.err, QString());
        const QString table =
            run.out.section(QStringLiteral("Commands:\n"), 1).section(QStringLiteral("\n\n"), 0, 0);
        QStringList named;
        static const QRegularExpression row(QStringLiteral("^  ([a-z]+) +(\\S.*)$"));
        const QStringList lines = table.split(QLatin1Char('\n'));
        for (const QString &line : lines) {
            const QRegularExpressionMatch match = row.match(line);
            if (match.hasMatch())
                named << match.captured(1);
            else // a summary's second line, under the summaries
                QVERIFY2(line.startsWith(QStringLiteral("            ")), qPrintable(line));
        }
        QCOMPARE(named, commands);
        for (const QString &line : lines)
            QVERIFY2(line.size() <= 80, qPrintable(line));
        QCOMPARE(CliRun::cli({QStringLiteral("help")}).out, run.out);
    }

    void commandPage_data() {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("command");
        for (const QString &command : commands) {
            QTest::newRow(qPrintable(command + QStringLiteral(" --help")))
                << QStringList{command, QStringLiteral("--help")} << command;
            QTest::newRow(qPrintable(QStringLiteral("help ") + command))
                << QStringList{QStringLiteral("help"), command} << command;
        }
        // The options a command would act on do not matter: nothing is started.
        QTest::newRow("register with a camera")
            << QStringList{"register", "127.0.0.9", "--project", "P", "--group",
                           "G",        "--name",    "N",         "-h"}
            << "register";
        QTest::newRow("register without its required option")
            << QStringList{"register", "--help"} << "register";
        QTest::newRow("wifi join with a key to read")
            << QStringList{"wifi", "join", "127.0.0.9", "--ssid", "S", "--key-stdin", "--help"}
            << "wifi";
        QTest::newRow("discover with settings before it")
            << QStringList{"--cloud-host", "cloud.nimbora.example", "discover", "--help"}
            << "discover";
    }

    // Usage, options and an example; status 0; nothing on standard error (a command that went on
    // would complain there: its standard input is empty, no camera answers at 127.0.0.9).
    void commandPage() {
        QFETCH(QStringList, arguments);
        QFETCH(QString, command);
        const Run run = CliRun::cli(arguments, QByteArray());
        QCOMPARE(run.status, 0);
        QCOMPARE(run.err, QString());
        QVERIFY2(
            run.out.startsWith(QStringLiteral("Usage: nimbora-cli ") + command + QLatin1Char(' ')),
            qPrintable(run.out));
        QVERIFY(run.out.contains(QStringLiteral("\nOptions:\n")));
        QVERIFY(run.out.contains(QStringLiteral("\n  --help\n")));
        static const QRegularExpression example(QStringLiteral("\nExamples?:\n  nimbora-cli "));
        QVERIFY2(example.match(run.out).hasMatch(), qPrintable(run.out));
        QCOMPARE(run.out, CliRun::cli({command, QStringLiteral("--help")}).out);
    }

    // What the register page promises about the CSV file and the batch.
    void registerPageTellsTheColumns() {
        const QString page =
            CliRun::cli({QStringLiteral("register"), QStringLiteral("--help")}).out;
        for (const char *text : {"\"IP address\"", "\"Serial number\"", "\"Device name\"",
                                 "--report FILE", "--dry-run", "JSON lines", "Ctrl-C"})
            QVERIFY2(page.contains(QLatin1String(text)), text);
        // The wifi codes stand on the wifi page, not amid the usage lines.
        const Run wifi = CliRun::cli({QStringLiteral("wifi"), QStringLiteral("--help")});
        QVERIFY(wifi.out.section(QStringLiteral("\n\n"), 0, 0).indexOf(QStringLiteral("Codes:")) <
                0);
        QVERIFY(wifi.out.contains(QStringLiteral("Codes: --auth 0 OPEN")));
    }

    void unknownCommandPage() {
        const Run run = CliRun::cli({QStringLiteral("help"), QStringLiteral("nosuch")});
        QCOMPARE(run.status, 2);
        QVERIFY2(run.err.contains(QStringLiteral("Unknown command \"nosuch\"")),
                 qPrintable(run.err));
    }
};

QTEST_GUILESS_MAIN(TestCliHelp)
#include "test_cli_help.moc"
