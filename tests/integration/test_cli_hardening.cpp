#include "core/settings.h"
#include "discovery_camera_simulator.h"
#include "registration_file/aes_encryption.h"
#include "test_files.h"

#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <csignal>
#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

// nimbora-cli against what a rogue camera or an odd file can do: back-ups that are no registration
// file, secrets written for every local user to read, device names that drive the terminal, and
// secrets given on the command line.
using namespace TestFiles;

namespace {
struct Run {
    int status = -1;
    QByteArray out;
    QByteArray err;
};

Run cli(const QStringList &arguments, const QProcessEnvironment &extra = {}) {
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("NIMBORA_KEY_TABLE"),
                       QString::fromLatin1(readFile(kFixtures + "test_key_table.txt")));
    for (const QString &key : extra.keys())
        environment.insert(key, extra.value(key));
    process.setProcessEnvironment(environment);
    process.start(QStringLiteral(NIMBORA_CLI), arguments);
    if (!process.waitForFinished(60000))
        return {-1, {}, "timed out"};
    return {process.exitCode(), process.readAllStandardOutput(), process.readAllStandardError()};
}

mode_t modeOf(const QString &path) {
    struct stat info {};
    if (::stat(QFile::encodeName(path).constData(), &info) != 0)
        return mode_t(-1);
    return info.st_mode & 07777;
}

bool hasControlBytes(const QByteArray &text) {
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        // Line ends and the tabs between columns are the output's own.
        if ((byte < 0x20 && byte != '\n' && byte != '\t') || byte == 0x7f)
            return true;
    }
    return false;
}

// Read as Latin-1 from the answer, as every discovery answer is.
const QString evilName = QStringLiteral("\x1b[2J\x1b]0;owned\x07"
                                        "Door\x1b[31m");
} // namespace

class TestCliHardening : public QObject {
    Q_OBJECT

    QTemporaryDir _dir;
    std::unique_ptr<DiscoveryCameraSimulator> _simulator;
    mode_t _savedUmask = 0;

    QString path(const QString &name) const { return _dir.filePath(name); }

private slots:
    void initTestCase() {
        _savedUmask = ::umask(0); // the children inherit the most permissive umask
        const QString table = QString::fromLatin1(readFile(kFixtures + "test_key_table.txt"));
        AESEncryption::load(table);
        const auto agent = [](const QJsonObject &values) {
            return QJsonObject{{QStringLiteral("agent"), values}};
        };
        const QJsonObject registered{{QStringLiteral("clientStatus"), 3}};
        QJsonObject html = registered;
        html.insert(QStringLiteral("configBody"),
                    QStringLiteral("<html><body>502 Bad Gateway</body></html>"));
        QJsonObject empty = registered;
        empty.insert(QStringLiteral("configBody"), QString());
        // The simulator makes its registration files with the table the tests use.
        qputenv("NIMBORA_KEY_TABLE", table.toUtf8());
        _simulator =
            std::make_unique<DiscoveryCameraSimulator>(QList<DiscoveryCameraSimulator::Camera>{
                {QStringLiteral("127.0.58.40"), evilName, QStringLiteral("NC-\x1b[1m1"),
                 QStringLiteral("SER\x07-40"), agent(registered)},
                {QStringLiteral("127.0.58.41"), QStringLiteral("Html"), QStringLiteral("NC-1"),
                 QStringLiteral("SER-41"), agent(html)},
                {QStringLiteral("127.0.58.42"), QStringLiteral("Empty"), QStringLiteral("NC-1"),
                 QStringLiteral("SER-42"), agent(empty)}});
        QVERIFY(_simulator->started());
    }
    void cleanupTestCase() {
        _simulator.reset();
        ::umask(_savedUmask);
    }

    void backUp_data() {
        QTest::addColumn<QString>("address");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("error"); // a part of the one line on standard error
        QTest::newRow("registration file") << "127.0.58.40" << 0 << "";
        QTest::newRow("HTML page") << "127.0.58.41" << 1 << "nothing was written";
        QTest::newRow("zero bytes") << "127.0.58.42" << 1 << "empty registration file";
    }
    void backUp() {
        QFETCH(QString, address);
        QFETCH(int, status);
        QFETCH(QString, error);
        const QString output = path(QStringLiteral("backup-%1.ini").arg(address));
        const Run run = cli({"agent", "backup", address, "-o", output});
        QCOMPARE(run.status, status);
        if (status == 0) {
            QCOMPARE(run.err, QByteArray());
            QCOMPARE(modeOf(output), mode_t(0600));
            QVERIFY(!AESEncryption::decryptNow(QString::fromUtf8(readFile(output))).isEmpty());
        } else {
            QCOMPARE(run.err.count('\n'), 1);
            QVERIFY2(run.err.contains(error.toUtf8()), run.err.constData());
            QVERIFY(!QFile::exists(output));
        }
    }

    // Decrypted and encrypted files hold the passwords: owner-only, whatever the umask (0 here).
    void fileConversionsOwnerOnly_data() {
        QTest::addColumn<QString>("action");
        QTest::addColumn<QString>("input");
        QTest::newRow("decrypt") << "decrypt"
                                 << "sealed.ini";
        QTest::newRow("encrypt") << "encrypt"
                                 << "plain.json";
    }
    void fileConversionsOwnerOnly() {
        QFETCH(QString, action);
        QFETCH(QString, input);
        writeFile(path("plain.json"), readFile(kFixtures + "plain.json"));
        writeFile(path("sealed.ini"), readFile(kFixtures + "python_container.ini"));
        const QString output = path(QStringLiteral("out-%1.txt").arg(action));
        writeFile(output, "world-readable before");
        QCOMPARE(::chmod(QFile::encodeName(output).constData(), 0644), 0);
        const Run run = cli({"file", action, path(input), "-o", output});
        QCOMPARE(run.status, 0);
        QCOMPARE(modeOf(output), mode_t(0600));
        QVERIFY(readFile(output) != "world-readable before");
    }

    // "-o name" without a dot gets the extension; a file of that completed name is not replaced.
    void completedNameIsNotReplaced() {
        writeFile(path("sealed.ini"), readFile(kFixtures + "python_container.ini"));
        writeFile(path("taken.json"), "keep me");
        const Run run = cli({"file", "decrypt", path("sealed.ini"), "-o", path("taken")});
        QCOMPARE(run.status, 1);
        QVERIFY2(run.err.contains("exists already"), run.err.constData());
        QCOMPARE(readFile(path("taken.json")), QByteArray("keep me"));
    }

    // A signal that ends the program at a password prompt (Ctrl-C among them) leaves the
    // terminal's echo on, as it was before the prompt.
    void echoComesBackWhenASignalEndsThePrompt_data() {
        QTest::addColumn<int>("signal");
        QTest::newRow("SIGINT (Ctrl-C)") << SIGINT;
        QTest::newRow("SIGTERM") << SIGTERM;
        QTest::newRow("SIGHUP") << SIGHUP;
        QTest::newRow("SIGQUIT") << SIGQUIT;
    }
    void echoComesBackWhenASignalEndsThePrompt() {
        QFETCH(int, signal);
        const int master = ::posix_openpt(O_RDWR | O_NOCTTY);
        QVERIFY(master >= 0 && ::grantpt(master) == 0 && ::unlockpt(master) == 0);
        const QByteArray terminalName = ::ptsname(master);
        const int terminal = ::open(terminalName.constData(), O_RDWR | O_NOCTTY);
        QVERIFY(terminal >= 0);
        const auto echoOn = [terminal] {
            termios settings{};
            return ::tcgetattr(terminal, &settings) == 0 && (settings.c_lflag & ECHO);
        };
        QVERIFY(echoOn());

        QProcess process;
        // The program's standard input is the terminal, which becomes its controlling one.
        process.setChildProcessModifier([terminalName] {
            ::setsid();
            const int fd = ::open(terminalName.constData(), O_RDWR);
            ::ioctl(fd, TIOCSCTTY, 0);
            ::dup2(fd, STDIN_FILENO);
        });
        process.start(QStringLiteral(NIMBORA_CLI), {"lapi", "login", "127.0.0.1", "--port", "9"});
        QVERIFY(process.waitForStarted());
        // The prompt has turned the echo off.
        QTRY_VERIFY_WITH_TIMEOUT(!echoOn(), 20000);
        ::kill(pid_t(process.processId()), signal);
        QVERIFY(process.waitForFinished(20000));
        // Ctrl-C and SIGTERM end the command in order (status 128 + the signal); the others take
        // their default course once the echo is back.
        if (signal == SIGINT || signal == SIGTERM) {
            QCOMPARE(process.exitStatus(), QProcess::NormalExit);
            QCOMPARE(process.exitCode(), 128 + signal);
        } else {
            QCOMPARE(process.exitStatus(), QProcess::CrashExit);
        }
        QVERIFY(echoOn());
        ::close(terminal);
        ::close(master);
    }

    // A camera whose name, model and serial carry escape sequences and control characters: one
    // line per camera, no control byte on the terminal, the escapes readable.
    void discoverEscapesNames() {
        QProcessEnvironment environment;
        environment.insert(QStringLiteral("NIMBORA_TIME_SCALE"), QStringLiteral("0.01"));
        const Run run =
            cli({"discover", "--bind", "127.0.0.1", "--to", "127.0.58.40", "--seconds", "60"},
                environment);
        QCOMPARE(run.status, 0);
        QCOMPARE(run.out.count('\n'), 1);
        QVERIFY2(!hasControlBytes(run.out), run.out.toPercentEncoding().constData());
        const QString line = QString::fromUtf8(run.out).trimmed();
        QCOMPARE(line.split(QLatin1Char('\t')).size(), 4);
        QVERIFY2(line.contains(QStringLiteral("\\x1b[2J\\x1b]0;owned\\x07Door\\x1b[31m")),
                 qPrintable(line));
        QVERIFY(line.contains(QStringLiteral("NC-\\x1b[1m1")));
        QVERIFY(line.contains(QStringLiteral("SER\\x07-40")));

        // The JSON output carries the name as it is, JSON-escaped.
        const Run json = cli(
            {"discover", "--bind", "127.0.0.1", "--to", "127.0.58.40", "--seconds", "60", "--json"},
            environment);
        QCOMPARE(json.status, 0);
        QVERIFY(!hasControlBytes(json.out));
        QVERIFY(json.out.contains("\\u001b[2J"));
    }

    // Secrets are never taken from the command line; files and the environment are.
    void secretsNotOnTheCommandLine_data() {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("output"); // a part of stdout (status 0) or stderr
        QTest::newRow("--client-secret refused")
            << QStringList{"--client-secret", "s3cret-value", "file", "check", "PLAIN"} << 2
            << "--client-secret-file";
        QTest::newRow("--key-table refused")
            << QStringList{"--key-table=TABLE", "file", "check", "PLAIN"} << 2
            << "--key-table-file";
        QTest::newRow("--key-table-file read")
            << QStringList{"--key-table-file", "TABLEFILE", "file", "check", "SEALED"} << 0
            << "registration file, container form";
        QTest::newRow("--key-table-file missing")
            << QStringList{"--key-table-file", "NOFILE", "file", "check", "SEALED"} << 2
            << "cannot read";
    }
    void secretsNotOnTheCommandLine() {
        QFETCH(QStringList, arguments);
        QFETCH(int, status);
        QFETCH(QString, output);
        writeFile(path("plain.json"), readFile(kFixtures + "plain.json"));
        writeFile(path("sealed.ini"), readFile(kFixtures + "python_container.ini"));
        writeFile(path("table.txt"), readFile(kFixtures + "test_key_table.txt") + "\n");
        for (QString &argument : arguments) {
            argument.replace(QStringLiteral("TABLEFILE"), path("table.txt"));
            argument.replace(QStringLiteral("NOFILE"), path("none.txt"));
            argument.replace(QStringLiteral("PLAIN"), path("plain.json"));
            argument.replace(QStringLiteral("SEALED"), path("sealed.ini"));
        }
        // Without the environment's table, only the file can open the container.
        QProcessEnvironment environment;
        environment.insert(QStringLiteral("NIMBORA_KEY_TABLE"), QStringLiteral("not a table"));
        const Run run = cli(arguments, environment);
        QCOMPARE(run.status, status);
        const QByteArray text = status == 0 ? run.out : run.err;
        QVERIFY2(text.contains(output.toUtf8()), text.constData());
        QVERIFY(!run.err.contains("s3cret-value"));
    }
};

QTEST_GUILESS_MAIN(TestCliHardening)
#include "test_cli_hardening.moc"
