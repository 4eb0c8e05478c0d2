/*
 * Checks how secrets reach Settings. The data-driven arguments test writes a secret file, puts its
 * real path into an argument list and passes that list to applyArguments, which returns an error
 * text, empty on success, and takes the options it understands out of the list. Each row therefore
 * checks three results: the text, the remaining arguments and the two secret fields. Two smaller
 * tests cover the environment variables and the help text.
 */
#include "core/settings.h"

#include "test_files.h"

#include <QTemporaryDir>
#include <QtTest>

// The secrets among the settings come from files or the environment, never from the command line,
// where every local user could read them.
class TestSettings : public QObject {
    Q_OBJECT

    QTemporaryDir folder;

private slots:
    void arguments_data() {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("fileContent"); // written to the file named FILE, if any
        QTest::addColumn<QString>("error");       // a part of the error text; "" = accepted
        QTest::addColumn<QString>("clientSecret");
        QTest::addColumn<QString>("keyTable");
        QTest::addColumn<QStringList>("rest");

        // The expected values come from defaults() itself, so a row that must leave a secret alone
        // keeps passing when a default changes.
        const QString defaultSecret = Settings::defaults().clientSecret;
        const QString defaultTable = Settings::defaults().keyTable;
        QTest::newRow("secret from a file, line end dropped")
            << QStringList{"--client-secret-file", "FILE", "discover"} << "from-file\n"
            << ""
            << "from-file" << defaultTable << QStringList{"discover"};
        QTest::newRow("secret file with = form and CRLF")
            << QStringList{"--client-secret-file=FILE"} << "crlf-secret\r\n"
            << ""
            << "crlf-secret" << defaultTable << QStringList{};
        // The option sits between two ordinary words, so the row also shows that the option and
        // its value are cut out while "agent" and "info" keep their order.
        QTest::newRow("key table from a file")
            << QStringList{"agent", "--key-table-file", "FILE", "info"} << "TABLE-TEXT"
            << "" << defaultSecret << "TABLE-TEXT" << QStringList{"agent", "info"};
        // Only the line end is dropped: " a b \n" must give " a b ", because blanks can be part of
        // a secret.
        QTest::newRow("inner spaces and blanks kept")
            << QStringList{"--client-secret-file", "FILE"} << " a b \n"
            << ""
            << " a b " << defaultTable << QStringList{};
        // The expected text is the name of the option to use instead. In rows with an error the
        // last column is not compared.
        QTest::newRow("secret as a value is refused")
            << QStringList{"--client-secret", "s3cret", "cloud"} << ""
            << "--client-secret-file" << defaultSecret << defaultTable << QStringList{};
        QTest::newRow("secret as = value is refused")
            << QStringList{"--client-secret=s3cret"} << ""
            << "no longer accepted" << defaultSecret << defaultTable << QStringList{};
        QTest::newRow("key table as a value is refused")
            << QStringList{"--key-table", "TABLE"} << ""
            << "NIMBORA_KEY_TABLE" << defaultSecret << defaultTable << QStringList{};
        QTest::newRow("missing file")
            << QStringList{"--key-table-file", "MISSING"} << ""
            << "cannot read" << defaultSecret << defaultTable << QStringList{};
        QTest::newRow("file option without its value")
            << QStringList{"--client-secret-file"} << ""
            << "needs a value" << defaultSecret << defaultTable << QStringList{};
        // The host option and its value are consumed as well, leaving "cloud" and "projects", and
        // neither secret changes.
        QTest::newRow("other options untouched")
            << QStringList{"--cloud-host", "example.test:8443", "cloud", "projects"} << ""
            << "" << defaultSecret << defaultTable << QStringList{"cloud", "projects"};
    }
    void arguments() {
        QFETCH(QStringList, arguments);
        QFETCH(QString, fileContent);
        QFETCH(QString, error);
        QFETCH(QString, clientSecret);
        QFETCH(QString, keyTable);
        QFETCH(QStringList, rest);

        // The folder lasts for the whole class, so each row overwrites the same file and no
        // content carries over from the row before.
        const QString file = folder.filePath(QStringLiteral("secret.txt"));
        TestFiles::writeFile(file, fileContent.toUtf8());
        // The replacement is case-sensitive: "--client-secret-file=FILE" gets the path after "=",
        // while the lower-case "file" in the option name stays.
        for (QString &argument : arguments) {
            argument.replace(QStringLiteral("FILE"), file);
            argument.replace(QStringLiteral("MISSING"), folder.filePath(QStringLiteral("none")));
        }
        Settings settings = Settings::defaults();
        const QString result = settings.applyArguments(arguments);
        if (error.isEmpty()) {
            QCOMPARE(result, QString());
            QCOMPARE(arguments, rest);
        } else {
            QVERIFY2(result.contains(error), qPrintable(result));
        }
        // Compared after errors too: a refused or unreadable option must leave both fields at
        // their defaults.
        QCOMPARE(settings.clientSecret, clientSecret);
        QCOMPARE(settings.keyTable, keyTable);
        // Whatever the outcome, an error text never repeats a secret given by mistake.
        QVERIFY(!result.contains(QStringLiteral("s3cret")));
    }

    // The environment variables stay as they were.
    void environment() {
        qputenv("NIMBORA_CLIENT_SECRET", "env-secret");
        qputenv("NIMBORA_KEY_TABLE", "env-table");
        Settings settings = Settings::defaults();
        settings.applyEnvironment();
        // Unset before the comparisons, since a failing QCOMPARE returns at once and would leave
        // both variables set for the rest of the process.
        qunsetenv("NIMBORA_CLIENT_SECRET");
        qunsetenv("NIMBORA_KEY_TABLE");
        QCOMPARE(settings.clientSecret, QStringLiteral("env-secret"));
        QCOMPARE(settings.keyTable, QStringLiteral("env-table"));
    }

    void helpNamesFiles() {
        const QString help = Settings::optionsHelp();
        QVERIFY(help.contains(QStringLiteral("--client-secret-file FILE")));
        QVERIFY(help.contains(QStringLiteral("--key-table-file FILE")));
        // The help must not offer the refused form that takes the secret itself.
        QVERIFY(!help.contains(QStringLiteral("--client-secret VALUE")));
    }
};

QTEST_GUILESS_MAIN(TestSettings)
#include "test_settings.moc"
