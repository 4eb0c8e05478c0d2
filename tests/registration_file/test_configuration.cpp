/*
 * Checks how Configuration reads, changes and writes registration files, which are JSON texts
 * encrypted into containers. Content goes in through loadEncrypted() or loadDecrypted() and comes
 * out through decrypted(), encrypted() and the settings; update() writes the settings back into
 * the content and encrypts it again. The key table in AESEncryption is shared by the whole
 * process, so init() reloads it before each test run. Two kinds of bad input are kept apart:
 * content that is no registration file loads as empty, while a setting of the wrong type makes the
 * load throw.
 */
#include "log_capture.h"
#include "registration_file/aes_encryption.h"
#include "registration_file/configuration.h"
#include "test_files.h"
#include "test_support.h"

#include <QFile>
#include <QLoggingCategory>
#include <QTest>

#include <nlohmann/json.hpp>

using namespace TestFiles;

namespace {
// Encrypts with the key table loaded at the time of the call, so a test can state its content as
// plain JSON and still go through loadEncrypted().
QByteArray containerOf(const QByteArray &plain) {
    return AESEncryption::encryptNow(QString::fromUtf8(plain)).toLatin1();
}

QStringList memberNames(const QString &json, const char *object = nullptr) {
    // ordered_json keeps the members in the order of the text. The default json type sorts them by
    // name, which would hide exactly the reordering this helper is there to show.
    const auto parsed = nlohmann::ordered_json::parse(json.toStdString());
    // Without an object name the members of the top level are listed; a name that is missing makes
    // at() throw.
    const auto &members = object ? parsed.at(object) : parsed;
    QStringList names;
    for (auto it = members.begin(); it != members.end(); ++it)
        names.append(QString::fromStdString(it.key()));
    return names;
}

} // namespace

// An unset setting shows in two ways: adminPassword is tested like an optional, while user() and
// userPassword() throw ConfigurationException.
class TestConfiguration : public QObject {
    Q_OBJECT

private slots:
    void init() {
        // Debug messages are switched on so that the log test sees them too.
        QLoggingCategory::setFilterRules(QStringLiteral("*.debug=true"));
        // Drops whatever table the test before has left, so each test starts with the fixture's
        // table, also after the one that unloads it.
        AESEncryption::unload();
        AESEncryption::load(QString::fromLatin1(readFixture("test_key_table.txt")));
    }

    // Reads a stored container instead of one from containerOf(). A mistake made alike in
    // encrypting and decrypting would cancel out in a round trip, but not here.
    void loadsContainerMadeElsewhere() {
        Configuration configuration;
        TestSupport::await(configuration.loadEncrypted(readFixture("python_container.ini")));
        QCOMPARE(configuration.decrypted(), QString::fromUtf8(readFixture("plain.json")));
        // The Japanese letters here and the quotation marks in the user password show that UTF-8
        // and JSON escapes are decoded on the way into the settings.
        QCOMPARE(configuration.adminPassword.value(), QStringLiteral("Adm1n-パス"));
        QCOMPARE(configuration.user(), QStringLiteral("installer"));
        QCOMPARE(configuration.userPassword(), QStringLiteral("s3cret&\"quoted\""));
    }

    // Containers that are not registration files load without an error, with empty content and
    // the settings unset.
    void notARegistrationFile_data() {
        QTest::addColumn<QByteArray>("file");
        QTest::newRow("no serial_num")
            << containerOf("{\"device\":{\"admin_pass\":\"a\",\"user\":\"u\",\"pass\":\"p\"}}");
        // The setting stands at the top level, where it does not count: settings are read from
        // inside "device".
        QTest::newRow("no device") << containerOf("{\"admin_pass\":\"a\"}");
        QTest::newRow("device not an object") << containerOf("{\"device\":\"x\"}");
        QTest::newRow("not JSON") << containerOf("{\"device\":{\"admin_pass\":\"a\",");
        QTest::newRow("JSON array") << containerOf("[{\"device\":{}}]");
        QTest::newRow("plain JSON, not a container") << readFixture("plain.json");
        QTest::newRow("empty file") << QByteArray();
        // The length is given because the first byte is zero and would otherwise end the data at
        // once.
        QTest::newRow("binary") << QByteArray("\x00\xff\xfe\x80", 4);
        // The four settings are present and valid, so the depth of "x" alone is the reason for
        // refusing this content.
        QTest::newRow("a member nested 50,000 deep") << containerOf(
            "{\"device\":{\"admin_pass\":\"a\",\"serial_num\":\"s\",\"user\":\"u\",\"pass\":\"p\","
            "\"x\":" +
            QByteArray(50000, '[') + QByteArray(50000, ']') + "}}");
    }

    void notARegistrationFile() {
        QFETCH(QByteArray, file);
        Configuration configuration;
        TestSupport::await(configuration.loadEncrypted(file));
        QCOMPARE(configuration.decrypted(), QString());
        QVERIFY(!configuration.adminPassword);
        QVERIFY_THROWS_EXCEPTION(ConfigurationException, configuration.user());
        QVERIFY_THROWS_EXCEPTION(ConfigurationException, configuration.userPassword());
    }

    // A null member is present but has no value: the content is accepted and kept, and only that
    // setting stays unset. This differs from a number or an object in the same place, which fails
    // the load.
    void nullSettingsStayUnset() {
        Configuration configuration;
        TestSupport::await(
            configuration.loadEncrypted(containerOf("{\"device\":{\"admin_pass\":null,\"serial_"
                                                    "num\":null,\"user\":\"u\",\"pass\":null}}")));
        QVERIFY(!configuration.decrypted().isEmpty());
        QVERIFY(!configuration.adminPassword);
        QCOMPARE(configuration.user(), QStringLiteral("u"));
        QVERIFY_THROWS_EXCEPTION(ConfigurationException, configuration.userPassword());
        // update needs all three settings
        QVERIFY_THROWS_EXCEPTION(ConfigurationException,
                                 TestSupport::await(configuration.update()));
    }

    // The names are all present, so _parseCheck() would accept such content; it is the type of a
    // single value, 1234 or {}, that must be reported as an error.
    void settingThatIsNotTextFailsTheLoad_data() {
        QTest::addColumn<QByteArray>("file");
        QTest::newRow("admin_pass number")
            << containerOf("{\"device\":{\"admin_pass\":1234,\"serial_num\":\"s\",\"user\":\"u\","
                           "\"pass\":\"p\"}}");
        QTest::newRow("pass object") << containerOf(
            "{\"device\":{\"admin_pass\":\"a\",\"serial_num\":\"s\",\"user\":\"u\",\"pass\":{}}}");
    }

    void settingThatIsNotTextFailsTheLoad() {
        QFETCH(QByteArray, file);
        Configuration configuration;
        QVERIFY_THROWS_EXCEPTION(ConfigurationException,
                                 TestSupport::await(configuration.loadEncrypted(file)));
    }

    void plainFileToContainerAndBack() {
        const QByteArray plain = readFixture("plain.json");
        // A second Configuration does the decrypting, so nothing but the container text passes
        // from one to the other.
        Configuration encrypting;
        TestSupport::await(encrypting.loadDecrypted(plain));
        QVERIFY(!encrypting.encrypted().isEmpty());
        QVERIFY_THROWS_EXCEPTION(ConfigurationException, encrypting.user()); // not read here

        Configuration decrypting;
        TestSupport::await(decrypting.loadEncrypted(encrypting.encrypted().toUtf8()));
        QCOMPARE(decrypting.decrypted(), QString::fromUtf8(plain));
    }

    // Each row fails for its own reason: one of the four required members is missing, the text is
    // a container and so no JSON, or there is no text.
    void plainFileThatIsNotARegistrationFile_data() {
        QTest::addColumn<QByteArray>("file");
        QTest::newRow("no user") << QByteArray(
            "{\"device\":{\"admin_pass\":\"a\",\"serial_num\":\"s\",\"pass\":\"p\"}}");
        QTest::newRow("a container") << readFixture("python_container.ini");
        QTest::newRow("empty") << QByteArray();
    }

    void plainFileThatIsNotARegistrationFile() {
        QFETCH(QByteArray, file);
        Configuration configuration;
        // Refused content does not throw here; the caller can tell it by encrypted() staying
        // empty.
        TestSupport::await(configuration.loadDecrypted(file));
        QCOMPARE(configuration.encrypted(), QString());
    }

    // The content itself is good, so the missing table has to surface as AESEncryptionException
    // and not be taken for a file that is no registration file.
    void plainFileNeedsTheKeyTable() {
        AESEncryption::unload();
        Configuration configuration;
        QVERIFY_THROWS_EXCEPTION(
            AESEncryptionException,
            TestSupport::await(configuration.loadDecrypted(readFixture("plain.json"))));
    }

    void updateChangesOnlyTheThreeSettings() {
        // The extra spaces, the unusual member order and the members besides the settings are
        // deliberate: the result must be compact, but keep the order and the other values. Sorting
        // by name would put "device" before "version" and "admin_pass" before "serial_num".
        const QByteArray spaced = "{ \"version\": 3,\n  \"device\": { \"serial_num\": \"S1\", "
                                  "\"admin_pass\": \"old\", \"extra\": [1, 2.5, \"日本\"],\n"
                                  "    \"user\": \"u1\", \"pass\": \"p1\" },\n  \"tail\": null }";
        Configuration configuration;
        TestSupport::await(configuration.loadEncrypted(containerOf(spaced)));
        configuration.adminPassword = QStringLiteral("新しい\"pass\"");
        TestSupport::await(configuration.update());

        const QString expected = QStringLiteral(
            "{\"version\":3,\"device\":{\"serial_num\":\"S1\",\"admin_pass\":"
            "\"新しい\\\"pass\\\"\",\"extra\":[1,2.5,\"日本\"],\"user\":\"u1\",\"pass\":\"p1\"},"
            "\"tail\":null}");
        QCOMPARE(configuration.decrypted(), expected);
        // The container must hold the new content, not the one loaded.
        QCOMPARE(AESEncryption::decryptNow(configuration.encrypted()), expected);
        QCOMPARE(memberNames(configuration.decrypted(), "device"),
                 (QStringList{"serial_num", "admin_pass", "extra", "user", "pass"}));
    }

    void updateOfTheIndependentFixtureKeepsOrder() {
        Configuration configuration;
        TestSupport::await(configuration.loadEncrypted(readFixture("python_container.ini")));
        const QString before = configuration.decrypted();
        TestSupport::await(configuration.update());
        QCOMPARE(configuration.decrypted(), before); // compact input, nothing changed
        // The next update() encrypts the same text again, so a difference between the two
        // containers can come only from the encryption.
        const QString first = configuration.encrypted();
        TestSupport::await(configuration.update());
        QVERIFY(configuration.encrypted() != first); // new key choice and nonce
    }

    // Without an object to write into, update() does not build one from adminPassword and does not
    // throw for the unset settings. It encrypts the empty content, so the container is not empty
    // but decrypts to an empty text.
    void updateOfContentThatIsNotAnObject() {
        Configuration configuration;
        TestSupport::await(configuration.loadEncrypted("not a container"));
        configuration.adminPassword = QStringLiteral("x");
        TestSupport::await(configuration.update());
        QCOMPARE(configuration.decrypted(), QString());
        QVERIFY(!configuration.encrypted().isEmpty());
        QCOMPARE(AESEncryption::decryptNow(configuration.encrypted()), QString());
    }

    // The check looks for the four member names inside "device" and leaves their values alone:
    // empty texts, numbers, null and objects pass, while a missing name or names at the wrong
    // level do not.
    void parseCheck_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("passes");
        QTest::newRow("four members")
            << "{\"device\":{\"admin_pass\":\"\",\"serial_num\":\"\",\"user\":\"\",\"pass\":\"\"}}"
            << true;
        QTest::newRow("values of any kind")
            << "{\"device\":{\"admin_pass\":1,\"serial_num\":[],\"user\":null,\"pass\":{}}}"
            << true;
        QTest::newRow("missing pass")
            << "{\"device\":{\"admin_pass\":\"\",\"serial_num\":\"\",\"user\":\"\"}}" << false;
        QTest::newRow("members one level too high")
            << "{\"admin_pass\":\"\",\"serial_num\":\"\",\"user\":\"\",\"pass\":\"\",\"device\":{}}"
            << false;
        QTest::newRow("device null") << "{\"device\":null}" << false;
        // The object before the "x" is complete and valid, so the whole text has to be parsed, not
        // just its first value.
        QTest::newRow("trailing garbage") << "{\"device\":{\"admin_pass\":\"\",\"serial_num\":\"\","
                                             "\"user\":\"\",\"pass\":\"\"}} x"
                                          << false;
        QTest::newRow("empty") << "" << false;
        // Beyond a double: refused by the parser with an error of its own kind, still no throw.
        QTest::newRow("number too large")
            << "{\"device\":{\"admin_pass\":1E400,\"serial_num\":\"\",\"user\":\"\",\"pass\":\"\"}}"
            << false;
        // Nesting is bounded (64 levels, the content's object and "device" counted), so that
        // nothing that walks the content recurses without end; brackets in text do not count.
        const auto withMember = [](const QString &value) {
            // The value lands two levels deep, inside the content's object and "device", with the
            // four required members present so that only the value can cause a refusal.
            return "{\"device\":{\"admin_pass\":\"\",\"serial_num\":\"\",\"user\":\"\",\"pass\":"
                   "\"\","
                   "\"x\":" +
                   value + "}}";
        };
        const auto nested = [](int depth) {
            return QString(depth, QLatin1Char('[')) + QString(depth, QLatin1Char(']'));
        };
        // 62 brackets and the two objects around them make 64 levels, the deepest that passes; the
        // next row has 63 + 2 = 65 and fails.
        QTest::newRow("64 levels") << withMember(nested(62)) << true;
        QTest::newRow("65 levels") << withMember(nested(63)) << false;
        QTest::newRow("50,000 levels") << withMember(nested(50000)) << false;
        // The escaped quotation mark in the middle does not end the text. A count that took it for
        // the end would go on to count the two braces after it.
        QTest::newRow("brackets in text")
            << withMember("\"" + QString(100, QLatin1Char('[')) + "\\\"{{\"") << true;
    }

    void parseCheck() {
        QFETCH(QString, text);
        QFETCH(bool, passes);
        QCOMPARE(Configuration::_parseCheck(text), passes);
    }

    void noSecretsInTheLog() {
        const QString sentinel = QStringLiteral("SENTINEL-PASS-91c2");
        // Capturing starts before the first load, so that messages from loading, updating and the
        // failed check are all covered.
        LogCapture capture;
        Configuration configuration;
        TestSupport::await(configuration.loadEncrypted(
            containerOf(QStringLiteral("{\"device\":{\"admin_pass\":\"%1\",\"serial_num\":\"s\","
                                       "\"user\":\"u\",\"pass\":\"p\"}}")
                            .arg(sentinel)
                            .toUtf8())));
        // The new password contains the sentinel as well, so one search of the log covers the old
        // and the new one.
        configuration.adminPassword = sentinel + QStringLiteral("-new");
        TestSupport::await(configuration.update());
        // Broken JSON with the password just before the error: a parser's message can quote the
        // text it read last, which must not reach the log.
        QVERIFY(!Configuration::_parseCheck(QStringLiteral("{\"pass\":\"%1\" oops").arg(sentinel)));
        const QString log = capture.text();
        // Shows that the capture works and that the failure was logged; with an empty log the two
        // checks after it would prove nothing.
        QVERIFY(log.contains(QLatin1String("error(_parse_check):")));
        QVERIFY2(!log.contains(sentinel), qPrintable(log));
        QVERIFY(!log.contains(configuration.encrypted()));
    }
};

QTEST_GUILESS_MAIN(TestConfiguration)
#include "test_configuration.moc"
