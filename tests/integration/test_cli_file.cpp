/*
 * Runs nimbora-cli file as a child process on files in a temporary folder and checks exit status,
 * messages and written files. initTestCase copies the fixtures there, and the cli helper hands the
 * program its key table through an environment variable. roundTrip compares the results byte for
 * byte, check covers the recognition of both forms, and failures makes sure that an error leaves
 * no output behind.
 */
#include "test_files.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

// nimbora-cli file: the dialog's conversions and the form check, as a program.
using namespace TestFiles;

namespace {
// The texts are trimmed at both ends; a run that times out has status -1.
struct Result {
    int status;
    QString out;
    QString err;
};
} // namespace

class TestCliFile : public QObject {
    Q_OBJECT

private:
    QTemporaryDir _dir;

    QString path(const QString &name) const { return _dir.filePath(name); }

    // The table argument selects the key table: null, the default, means the fixture's table, the
    // word builtin removes the variable, and other text is passed on as it stands. Removing it
    // matters because the variable could be inherited from the environment the test was started
    // in.
    Result cli(const QStringList &arguments, const QString &table = {}) {
        QProcess process;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        if (table == QLatin1String("builtin"))
            environment.remove(QStringLiteral("NIMBORA_KEY_TABLE"));
        else
            environment.insert(QStringLiteral("NIMBORA_KEY_TABLE"),
                               table.isNull()
                                   ? QString::fromLatin1(readFile(kFixtures + "test_key_table.txt"))
                                   : table);
        process.setProcessEnvironment(environment);
        process.start(QStringLiteral(NIMBORA_CLI), QStringList{"file"} + arguments);
        if (!process.waitForFinished(30000))
            return {-1, {}, QStringLiteral("timed out")};
        return {process.exitCode(), QString::fromUtf8(process.readAllStandardOutput()).trimmed(),
                QString::fromUtf8(process.readAllStandardError()).trimmed()};
    }

private slots:
    void initTestCase() {
        QVERIFY(_dir.isValid());
        writeFile(path("plain.json"), readFile(kFixtures + "plain.json"));
        writeFile(path("container.ini"), readFile(kFixtures + "python_container.ini"));
        // Valid JSON with a device member, but not enough to count as a registration file.
        writeFile(path("other.json"), "{\"device\":{}}");
    }

    void roundTrip() {
        // The output name has no extension, so the program adds one: sealed becomes sealed.ini. A
        // name that has one, such as opened.txt below, is kept.
        Result encrypted = cli({"encrypt", path("plain.json"), "-o", path("sealed")});
        QCOMPARE(encrypted.status, 0);
        QCOMPARE(encrypted.out, QStringLiteral("Wrote ") + path("sealed.ini"));
        Result decrypted = cli({"decrypt", path("sealed.ini"), "-o", path("opened.txt")});
        QCOMPARE(decrypted.status, 0);
        QCOMPARE(readFile(path("opened.txt")), readFile(kFixtures + "plain.json"));

        // The fixture's container must open to the same bytes as the plain fixture, and here the
        // added extension is .json.
        QCOMPARE(cli({"decrypt", path("container.ini"), "--output", path("python")}).status, 0);
        QCOMPARE(readFile(path("python.json")), readFile(kFixtures + "plain.json"));
    }

    void check_data() {
        QTest::addColumn<QString>("file");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("json");
        QTest::newRow("plain") << "plain.json" << 0
                               << "\"registrationFile\":true,\"form\":\"plain\"}";
        QTest::newRow("container")
            << "container.ini" << 0 << "\"registrationFile\":true,\"form\":\"container\"}";
        QTest::newRow("neither") << "other.json" << 1
                                 << "\"registrationFile\":false,\"form\":null}";
    }

    void check() {
        QFETCH(QString, file);
        QFETCH(int, status);
        QFETCH(QString, json);
        const Result text = cli({"check", path(file)});
        QCOMPARE(text.status, status);
        // A recognised file is reported on standard output, a refused one on standard error.
        if (status == 0)
            QVERIFY2(text.out.startsWith(path(file) + ": registration file, "),
                     qPrintable(text.out));
        else
            QVERIFY(text.err.contains("not a registration file"));
        // With --json the result comes on standard output even when the status is 1. Only its end
        // is compared, so whatever stands before registrationFile is left open.
        const Result machine = cli({"check", "--json", path(file)});
        QCOMPARE(machine.status, status);
        QVERIFY2(machine.out.endsWith(json), qPrintable(machine.out));
    }

    // Failures: a non-zero status and one clear line on standard error.
    void failures_data() {
        // A leading @ marks a name that failures turns into a path in the temporary folder, so @x
        // becomes x inside it.
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("table");
        QTest::addColumn<QString>("message");
        QTest::newRow("wrong form for encryption")
            << QStringList{"encrypt", "@container.ini", "-o", "@x"} << QString()
            << "is not a registration file in plain JSON form";
        QTest::newRow("wrong form for decryption")
            << QStringList{"decrypt", "@plain.json", "-o", "@x"} << QString()
            << "is not a registration file in container form";
        QTest::newRow("missing input")
            << QStringList{"encrypt", "@gone.json", "-o", "@x"} << QString() << "Cannot read";
        QTest::newRow("unwritable output")
            << QStringList{"encrypt", "@plain.json", "-o", "@no folder/x"} << QString()
            << "Cannot write";
        QTest::newRow("no output") << QStringList{"encrypt", "@plain.json"} << QString()
                                   << "Usage: file encrypt IN -o OUT";
        QTest::newRow("unknown action")
            << QStringList{"open", "@plain.json"} << QString() << "Usage: file encrypt";
        QTest::newRow("key table that does not load")
            << QStringList{"encrypt", "@plain.json", "-o", "@x"} << "bm90IGEgdGFibGU="
            << "key table does not load";
        QTest::newRow("empty key table")
            << QStringList{"decrypt", "@container.ini", "-o", "@x"} << ""
            << "key table does not load";
        // The container opens with the fixture's table, as roundTrip shows. With another table it
        // is not recognised, and the message is that of a wrong form.
        QTest::newRow("built-in table, container of another table")
            << QStringList{"decrypt", "@container.ini", "-o", "@x"} << "builtin"
            << "is not a registration file in container form";
    }

    void failures() {
        QFETCH(QStringList, arguments);
        QFETCH(QString, table);
        QFETCH(QString, message);
        for (QString &argument : arguments) {
            if (argument.startsWith(QLatin1Char('@')))
                argument = path(argument.mid(1));
        }
        const Result result = cli(arguments, table.isNull() ? QString() : table);
        QVERIFY(result.status != 0);
        QVERIFY2(result.err.contains(message), qPrintable(result.err));
        // cli has already trimmed the final line break, so no line break left means a single line.
        QCOMPARE(result.err.count(QLatin1Char('\n')), 0);
        // Encryption would write x.ini and decryption x.json, so both names are checked.
        QVERIFY(!QFile::exists(path("x.ini")) && !QFile::exists(path("x.json")));
    }
};

QTEST_GUILESS_MAIN(TestCliFile)
#include "test_cli_file.moc"
