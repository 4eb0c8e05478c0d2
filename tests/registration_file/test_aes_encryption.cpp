/*
 * Tests the encryption of registration files: AES-GCM against known answers, exchange with an
 * independent implementation, damaged containers, loading of the key table and what reaches the
 * log. A container is the Base64 form of a zlib stream holding ciphertext, key name, nonce and
 * tag, each in Base64 and joined by commas; helpers take one apart and rebuild it so that a test
 * can alter a single field. The loaded keys are static state shared by the tests, so init()
 * reloads the fixture table before every run. Tests then choose their own starting point: unload()
 * leaves the table empty until the next load, while forget() lets the next use load it from the
 * settings.
 */
#include "core/settings.h"
#include "log_capture.h"
#include "registration_file/aes_encryption.h"
#include "registration_file/back_up_check.h"
#include "test_files.h"
#include "test_support.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLoggingCategory>
#include <QProcess>
#include <QRegularExpression>
#include <QSet>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

using namespace TestFiles;

namespace {
// The key table is itself a container, so it goes to load() as it stands and can also be taken
// apart with fieldsOf.
QString fixtureTable() {
    return QString::fromLatin1(readFixture(QStringLiteral("test_key_table.txt")));
}

// The fixture's keys in clear, as hex text by name. They let a test open a container without going
// through the loaded table, and give the log tests the values to search for.
QJsonObject fixtureKeys() {
    return QJsonDocument::fromJson(readFixture(QStringLiteral("test_keys.json"))).object();
}

// A name that is not in the file gives an empty array, not an error.
QByteArray fixtureKey(const QString &name) {
    return QByteArray::fromHex(fixtureKeys().value(name).toString().toLatin1());
}

// The four fields of a container, Base64-decoded, opened independently of the code under test
// except for zlib.
QList<QByteArray> fieldsOf(const QString &container) {
    // Undoes the layers from the outside in: Base64, zlib, the commas, then Base64 for each field.
    // Splitting at commas works because the Base64 alphabet has none. The number of fields is not
    // checked here, so callers that depend on four compare the size themselves.
    const QByteArray joined =
        AESEncryption::zlibDecompress(QByteArray::fromBase64(container.toLatin1()));
    QList<QByteArray> fields;
    for (const QByteArray &field : joined.split(','))
        fields.append(QByteArray::fromBase64(field));
    return fields;
}

// A container from the given fields, Base64-encoded each.
QString containerOf(const QList<QByteArray> &fields) {
    // The inverse of fieldsOf, for any number of fields. The outer layers come out well formed, so
    // a container built from altered fields is refused for the field and not for its wrapping.
    QByteArrayList encoded;
    for (const QByteArray &field : fields)
        encoded.append(field.toBase64());
    return QString::fromLatin1(AESEncryption::zlibCompress(encoded.join(',')).toBase64());
}

// Puts a table text into the settings while it lives, the previous one back afterwards.
class SettingsTable {
public:
    // The old text is saved in the initialiser, before the body overwrites it. Only the setting
    // changes: nothing is decoded until AESEncryption is next used or loaded.
    explicit SettingsTable(const QString &table)
        : _saved(Settings::instance().keyTable) {
        Settings::instance().keyTable = table;
    }
    // Runs on every way out of the scope, including the early return of a failed QCOMPARE, so one
    // failing test does not pass its table on to the next.
    ~SettingsTable() { Settings::instance().keyTable = _saved; }
    // A copy would put the old text back a second time, possibly over a table set in between.
    SettingsTable(const SettingsTable &) = delete;
    SettingsTable &operator=(const SettingsTable &) = delete;

private:
    QString _saved;
};

QString fixtureContainer() {
    return QString::fromLatin1(readFixture(QStringLiteral("python_container.ini")));
}

QString fixturePlain() {
    return QString::fromUtf8(readFixture(QStringLiteral("plain.json")));
}

} // namespace

class TestAESEncryption : public QObject {
    Q_OBJECT

private slots:
    // Qt Test calls this before each test function and again before each of its data rows, so a
    // row may unload or replace the table without affecting the next one.
    void init() {
        QLoggingCategory::setFilterRules(QStringLiteral("aes_encryption.debug=true"));
        AESEncryption::unload();
        AESEncryption::load(fixtureTable());
    }

    // Known answers from NIST's CAVP GCM files (gcmEncryptExtIV256): nonces of 8 and 1024 bits,
    // which like our 16-byte nonces derive the first counter block by GHASH, and one 96-bit case.
    void gcmKnownAnswer_data() {
        QTest::addColumn<QByteArray>("key");
        QTest::addColumn<QByteArray>("nonce");
        QTest::addColumn<QByteArray>("plain");
        QTest::addColumn<QByteArray>("cipherText");
        QTest::addColumn<QByteArray>("tag");
        QTest::newRow("8-bit nonce")
            << QByteArray::fromHex(
                   "9473c28f6e978eb15e1967b888282aa6b078d320034fe5f40f8bb68674f1ecda")
            << QByteArray::fromHex("0a") << QByteArray::fromHex("2d2e2798c10bcfcce742e92d3c390fef")
            << QByteArray::fromHex("c4e5ab2c6a4316e57c6c37d2c2acb42c")
            << QByteArray::fromHex("03337df7e1e68d77706abef9edaf5e07");
        QTest::newRow("1024-bit nonce")
            << QByteArray::fromHex(
                   "d0c267c19f30d80b8914bbbfb72f73b8d3cd5f6a787015848a7b30e38f16f18b")
            << QByteArray::fromHex(
                   "b6dcda95ac99777625ae87f8a3a9dd64d79bbd5f4a0e54ca1a9fa2e3f45f5fc2"
                   "cea7b614126ff0affd3e17356ea01609dda13fd8ddf3df4fcb1849b8b3692c5d"
                   "4fad309108bcbe24010fbe9cfb4f5d197f4c53b09590ac7b1f7ba099e1f34854"
                   "d0fca9cc91f81f9b6c9ae0dc63ea7d2a4a7da5ed6857276b68e0f2b851508d3d")
            << QByteArray::fromHex("b8b6883644e234df243291074fe36f81")
            << QByteArray::fromHex("ff4fb3f3f9a251d482c2bef3e2d0eced")
            << QByteArray::fromHex("bd063809f7e1c4720ef2ea63db996c21");
        // With no text to encrypt the ciphertext is empty and the tag is the whole result, so this
        // row tests the authentication part by itself.
        QTest::newRow("96-bit nonce, empty text")
            << QByteArray::fromHex(
                   "b52c505a37d78eda5dd34f20c22540ea1b58963cf8e5bf8ffa85f9f2492505b4")
            << QByteArray::fromHex("516c33929df5a3284ff463d7") << QByteArray() << QByteArray()
            << QByteArray::fromHex("bdc1ac884d332457a1d2664f168c76f0");
    }

    void gcmKnownAnswer() {
        QFETCH(QByteArray, key);
        QFETCH(QByteArray, nonce);
        QFETCH(QByteArray, plain);
        QFETCH(QByteArray, cipherText);
        QFETCH(QByteArray, tag);
        // Each direction is compared with the published values and not just with the other one,
        // since a mistake made alike in both would cancel out in a round trip.
        const auto sealed = AESEncryption::gcmEncrypt(key, nonce, plain);
        QCOMPARE(sealed.cipherText.toHex(), cipherText.toHex());
        QCOMPARE(sealed.tag.toHex(), tag.toHex());
        QCOMPARE(AESEncryption::gcmDecrypt(key, nonce, cipherText, tag), plain);
        QByteArray badTag = tag;
        // Flipping one bit must make decryption throw instead of returning the text.
        badTag[0] = char(badTag[0] ^ 1);
        QVERIFY_THROWS_EXCEPTION(AESEncryptionException,
                                 AESEncryption::gcmDecrypt(key, nonce, cipherText, badTag));
    }

    // A container and a table made by Python's cryptography package open with our code.
    void opensIndependentContainer() {
        const QString plain = QString::fromUtf8(readFixture(QStringLiteral("plain.json")));
        const QString container = QString::fromLatin1(readFixture("python_container.ini"));
        QCOMPARE(AESEncryption::keyNames(), (QStringList{"1", "2", "3", "4"}));
        QCOMPARE(TestSupport::await(AESEncryption().decryptCloudRecIni(container)), plain);
    }

    // The reverse: our container opens with the independent implementation (when Python with the
    // cryptography package is at hand), and its layers are what the format says.
    void independentImplementationOpensOurs() {
        const QString plain = QString::fromUtf8(readFixture(QStringLiteral("plain.json")));
        const QString container = TestSupport::await(AESEncryption().encryptCloudRecIni(plain));

        const QList<QByteArray> fields = fieldsOf(container);
        QCOMPARE(fields.size(), 4);
        // GCM adds no padding, so the ciphertext has exactly as many bytes as the UTF-8 text. The
        // text's own length in characters would be the wrong measure for anything beyond ASCII.
        QCOMPARE(fields[0].size(), plain.toUtf8().size());
        QCOMPARE(fields[2].size(), 16);
        QCOMPARE(fields[3].size(), 16);
        const QByteArray zlibStream = QByteArray::fromBase64(container.toLatin1());
        QCOMPARE(zlibStream.left(2).toHex(), QByteArray("789c")); // zlib, window 15, level 6
        // The key name stands readable in the second field. The key is taken from the fixture's
        // JSON file under that name, so neither the loaded table nor its lookup takes part in this
        // check.
        QCOMPARE(AESEncryption::gcmDecrypt(fixtureKey(QString::fromUtf8(fields[1])), fields[2],
                                           fields[0], fields[3]),
                 plain.toUtf8());

        // The layout checks above have already run at this point, so a machine without Python
        // still gets that half of the test. A missing package makes the import exit with a nonzero
        // code, which also leads to the skip.
        const QString python = QStandardPaths::findExecutable(QStringLiteral("python3"));
        if (python.isEmpty() || QProcess::execute(python, {"-c", "import cryptography"}) != 0)
            QSKIP("python3 with the cryptography package is not installed");
        QTemporaryDir dir;
        QFile file(dir.filePath(QStringLiteral("ours.ini")));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(container.toLatin1());
        // Closing writes out the buffered bytes before the other process reads the file.
        file.close();
        QProcess process;
        process.start(python, {kFixtures + "make_fixtures.py", "open", kFixtures + "test_keys.json",
                               file.fileName()});
        QVERIFY(process.waitForFinished(30000));
        QCOMPARE(process.exitCode(), 0);
        QCOMPARE(QString::fromUtf8(process.readAllStandardOutput()), plain);
    }

    void roundTrip_data() {
        QTest::addColumn<QString>("plain");
        QTest::newRow("registration file")
            << QString::fromUtf8(readFixture(QStringLiteral("plain.json")));
        QTest::newRow("Japanese") << QStringLiteral(
            "登録情報ファイル「カメラ１」の管理者パスワード");
        QTest::newRow("empty") << QString();
        // Commas separate the fields of a container, but they do not clash with commas in the
        // text, which is encrypted and Base64-encoded before the fields are joined.
        QTest::newRow("commas and newlines") << QStringLiteral("a,b,c\nd,,e\r\n");
        QTest::newRow("1 MB") << QString(1024 * 1024, QLatin1Char('x'));
    }

    void roundTrip() {
        QFETCH(QString, plain);
        // One object serves all four calls, as nothing from one encryption may carry over into the
        // next.
        const AESEncryption cipher;
        const QString first = TestSupport::await(cipher.encryptCloudRecIni(plain));
        const QString second = TestSupport::await(cipher.encryptCloudRecIni(plain));
        QVERIFY(first != second); // a new nonce (and key choice) each time
        // The container has to be one unbroken line of Base64, without the line wrapping some
        // encoders add.
        QVERIFY(!first.contains(QLatin1Char('\n')));
        QCOMPARE(TestSupport::await(cipher.decryptCloudRecIni(first)), plain);
        QCOMPARE(TestSupport::await(cipher.decryptCloudRecIni(second)), plain);
    }

    // The key is drawn at random for each container. If the four are drawn evenly, the chance that
    // a given one never comes up in 400 draws is 0.75 to the power of 400, about 1 in 10 to the
    // power of 50, so a missing name points to the choice and not to bad luck.
    void allFourKeysAndNoOther() {
        QSet<QString> names;
        for (int i = 0; i < 400; ++i)
            names.insert(QString::fromUtf8(fieldsOf(AESEncryption::encryptNow("x")).at(1)));
        QCOMPARE(names, (QSet<QString>{"1", "2", "3", "4"}));
    }

    // Containers that must not open; each gives "" without an error.
    void damagedContainer_data() {
        QTest::addColumn<QString>("container");
        const QList<QByteArray> good = fieldsOf(AESEncryption::encryptNow("registration"));
        // Works on a copy of the good fields and rebuilds the container, so each row differs from
        // a valid one in a single field.
        auto changed = [&](int field, auto change) {
            QList<QByteArray> fields = good;
            change(fields[field]);
            return containerOf(fields);
        };
        // Changes the lowest bit of the first byte, so the field keeps its length but must not be
        // empty.
        auto flip = [](QByteArray &data) { data[0] = char(data[0] ^ 0x01); };
        QTest::newRow("ciphertext altered") << changed(0, flip);
        QTest::newRow("tag altered") << changed(3, flip);
        QTest::newRow("nonce altered") << changed(2, flip);
        // GCM as a standard also knows 12-byte tags, so a library could accept the shortened one.
        // The format asks for 16 bytes, and this row holds it to that.
        QTest::newRow("tag shortened to 12 bytes")
            << changed(3, [](QByteArray &tag) { tag.truncate(12); });
        QTest::newRow("key name not in the table")
            << changed(1, [](QByteArray &name) { name = "9"; });
        // Here the name is found in the table but belongs to a different key, so the refusal has
        // to come from the tag. The choice between "2" and "1" makes sure that the name really
        // changes, whichever key was drawn.
        QTest::newRow("key name of another key")
            << changed(1, [](QByteArray &name) { name = name == "1" ? "2" : "1"; });
        QTest::newRow("three fields") << containerOf(good.mid(0, 3));
        QTest::newRow("not Base64") << QStringLiteral("@@@@");
        QTest::newRow("not zlib") << QString::fromLatin1(QByteArray("plain text").toBase64());
        // A zlib stream ends in a 4-byte checksum. Cutting 6 bytes removes it and the last 2 bytes
        // of the compressed data as well.
        QTest::newRow("truncated zlib") << QString::fromLatin1(
            QByteArray::fromBase64(containerOf(good).toLatin1()).chopped(6).toBase64());
        QTest::newRow("empty") << QString();
        QTest::newRow("non-Latin-1") << QStringLiteral("登録");
    }

    void damagedContainer() {
        QFETCH(QString, container);
        // Decryption reports failure as an empty string and does not throw, unlike encryption and
        // load().
        QCOMPARE(TestSupport::await(AESEncryption().decryptCloudRecIni(container)), QString());
    }

    // The counterpart of the row with three fields: fewer than four are refused, while a fifth is
    // passed over.
    void fieldsAfterTheFourthAreIgnored() {
        QList<QByteArray> fields = fieldsOf(AESEncryption::encryptNow("registration"));
        fields.append("extra");
        QCOMPARE(AESEncryption::decryptNow(containerOf(fields)), QStringLiteral("registration"));
    }

    // The byte FF does not occur in UTF-8. The container is sealed directly from bytes because
    // encryptNow takes a QString, which could not carry that byte. The tag is valid, so decryption
    // succeeds, and only the conversion to text replaces the byte.
    void malformedUtf8BecomesReplacementCharacters() {
        const QString container = AESEncryption::seal(QByteArray("ab\xff", 3), "1", fixtureKey("1"),
                                                      AESEncryption::randomBytes(16));
        QCOMPARE(AESEncryption::decryptNow(container), QStringLiteral("ab\uFFFD"));
    }

    void valuesFromHexString_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QByteArray>("bytes");
        QTest::newRow("mixed case") << "0aFF" << QByteArray("\x0a\xff", 2);
        // 64 digits make 32 bytes, the length of an AES-256 key; each pair "77" becomes the byte
        // 0x77.
        QTest::newRow("64 digits") << QString(64, QLatin1Char('7')) << QByteArray(32, '\x77');
        // The text is read in pairs: "zz" and "1g" are dropped whole and "11" gives 0x11. The good
        // digit of "1g" is not joined to the next pair.
        QTest::newRow("non-hex pair skipped") << "zz1g11" << QByteArray("\x11", 1);
        // A general number parser would accept "-1" and "+1". Both pairs have to be skipped, which
        // leaves "ab".
        QTest::newRow("sign is not a digit") << "-1+1ab" << QByteArray("\xab", 1);
    }

    void valuesFromHexString() {
        QFETCH(QString, text);
        QFETCH(QByteArray, bytes);
        QCOMPARE(AESEncryption::_valuesFromHexString(text), bytes);
    }

    // An empty text or an odd number of digits is an error, whereas a pair that is not hex is
    // merely skipped, as the rows above show.
    void valuesFromHexStringErrors_data() {
        QTest::addColumn<QString>("text");
        QTest::newRow("empty") << QString();
        QTest::newRow("63 digits") << QString(63, QLatin1Char('a'));
        QTest::newRow("one digit") << "f";
    }

    void valuesFromHexStringErrors() {
        QFETCH(QString, text);
        QVERIFY_THROWS_EXCEPTION(AESEncryptionException, AESEncryption::_valuesFromHexString(text));
    }

    void encryptionNeedsTheTable() {
        // Made while the table is still loaded, so the empty result at the end is due to the
        // missing keys and not to a bad container.
        const QString container = AESEncryption::encryptNow("registration");
        AESEncryption::unload();
        QVERIFY(!AESEncryption::isLoaded());
        QVERIFY_THROWS_EXCEPTION(AESEncryptionException,
                                 TestSupport::await(AESEncryption().encryptCloudRecIni("x")));
        // Without keys the two directions behave differently: encryption throws, decryption gives
        // an empty string.
        QCOMPARE(AESEncryption::decryptNow(container), QString());
    }

    // A key table with keys of the wrong length still loads; using such a key fails.
    void keyOfWrongLength() {
        AESEncryption::unload();
        const QByteArray tableKey = AESEncryption::randomBytes(32);
        // "00ff" is two bytes instead of 32. All four keys are equally short because encryptNow
        // draws one at random, and a single good key would let the call succeed now and then.
        AESEncryption::load(AESEncryption::makeKeyTable(
            {{"1", "00ff"}, {"2", "00ff"}, {"3", "00ff"}, {"4", "00ff"}}, tableKey,
            AESEncryption::randomBytes(16)));
        QCOMPARE(AESEncryption::keyNames().size(), 4);
        QVERIFY_THROWS_EXCEPTION(AESEncryptionException, AESEncryption::encryptNow("x"));
    }

    void builtInTableFromSettings() {
        AESEncryption::unload();
        Settings &settings = Settings::instance();
        const QString saved = settings.keyTable;
        settings.keyTable = Settings::defaults().keyTable;
        TestSupport::await(AESEncryption::init());
        // The setting goes back before the first check, because a failed QCOMPARE leaves the
        // function at once and would otherwise skip this line.
        settings.keyTable = saved;
        QCOMPARE(AESEncryption::keyNames(), (QStringList{"1", "2", "3", "4"}));
        // Each encryption draws a key, so 40 rounds reach practically all of them: with even
        // draws, a given key is left out about once in 100,000 runs.
        for (int i = 0; i < 40; ++i) // every key is a usable 256-bit key
            QCOMPARE(AESEncryption::decryptNow(AESEncryption::encryptNow("x")),
                     QStringLiteral("x"));
    }

    void initWithAnotherTableFromSettings() {
        AESEncryption::unload();
        Settings &settings = Settings::instance();
        const QString saved = settings.keyTable;
        settings.keyTable = fixtureTable();
        TestSupport::await(AESEncryption::init());
        settings.keyTable = saved;
        // The fixture and the built-in table use the same key names, so comparing names would not
        // tell them apart. Opening the fixture's container does, as that takes the key values.
        QCOMPARE(
            AESEncryption::decryptNow(QString::fromLatin1(readFixture("python_container.ini"))),
            QString::fromUtf8(readFixture("plain.json")));
    }

    // Nobody loads the table, as in the program: whichever use comes first decodes the table of
    // the settings.
    void firstUseLoadsTheSettingsTable_data() {
        // The row's text selects the branch in the test. The last branch has no condition of its
        // own, so a new row without a branch would run the back-up check instead.
        QTest::addColumn<QString>("use");
        for (const char *use : {"ensureLoaded", "encryptNow", "decryptNow", "encryptCloudRecIni",
                                "decryptCloudRecIni", "backUpCheck"})
            QTest::newRow(use) << QString::fromLatin1(use);
    }

    void firstUseLoadsTheSettingsTable() {
        QFETCH(QString, use);
        // forget() and not unload(): after unload() the table would stay empty and none of these
        // uses would load it. It also clears what init() loaded just before.
        AESEncryption::forget();
        QVERIFY(!AESEncryption::isLoaded());
        // Has to be in place before the first use, since that is when the settings are read, and
        // it stays to the end of the test.
        const SettingsTable table(fixtureTable());
        if (use == QLatin1String("ensureLoaded")) {
            QVERIFY(AESEncryption::ensureLoaded());
        } else if (use == QLatin1String("encryptNow")) {
            QCOMPARE(fieldsOf(AESEncryption::encryptNow(QStringLiteral("x"))).size(), 4);
        } else if (use == QLatin1String("decryptNow")) {
            QCOMPARE(AESEncryption::decryptNow(fixtureContainer()), fixturePlain());
        } else if (use == QLatin1String("encryptCloudRecIni")) {
            const QString container =
                TestSupport::await(AESEncryption().encryptCloudRecIni(QStringLiteral("x")));
            QCOMPARE(fieldsOf(container).size(), 4);
        } else if (use == QLatin1String("decryptCloudRecIni")) {
            QCOMPARE(TestSupport::await(AESEncryption().decryptCloudRecIni(fixtureContainer())),
                     fixturePlain());
        } else {
            QVERIFY(TestSupport::await(BackUpCheck::check(fixtureContainer().toLatin1())) ==
                    BackUpCheck::Verdict::usable);
        }
        // The settings' table it is, not the built-in one: its container opens.
        QCOMPARE(AESEncryption::keyNames(), (QStringList{"1", "2", "3", "4"}));
        QCOMPARE(AESEncryption::decryptNow(fixtureContainer()), fixturePlain());
    }

    // A settings table that gives no key: every use fails as without a table, tries again and
    // says so once, without key material; the next use after a repair loads.
    void badTableAtFirstUse_data() {
        const QByteArray tableKey = AESEncryption::randomBytes(32);
        // In a key table the name field holds the table's own key as hex, where a registration
        // file has a short name such as "1". The helper seals any JSON in this form, so a row can
        // fail on its content while encryption and tag are in order.
        auto sealed = [&](const QByteArray &json) {
            return AESEncryption::seal(json, tableKey.toHex(), tableKey,
                                       AESEncryption::randomBytes(16));
        };
        QList<QByteArray> altered = fieldsOf(fixtureTable());
        altered[0][0] = char(altered[0][0] ^ 1);
        const QByteArray key1 = fixtureKeys().value("1").toString().toLatin1();
        QTest::addColumn<QString>("table");
        QTest::newRow("empty") << QString();
        QTest::newRow("not Base64") << QStringLiteral("not a key table");
        QTest::newRow("altered") << containerOf(altered);
        // A sound container of the wrong kind: its name field holds a key name and not a key in
        // hex.
        QTest::newRow("registration file") << fixtureContainer();
        // This one decrypts and parses, yet gives no key. It has to count as a failure just as an
        // unreadable table does.
        QTest::newRow("no keys") << sealed(R"({"other":1})");
        // The parser's message would quote the key value next to the error.
        QTest::newRow("not JSON") << sealed(R"({"keys":{"1":")" + key1 + R"(" "2":)");
    }

    void badTableAtFirstUse() {
        QFETCH(QString, table);
        AESEncryption::forget();
        {
            // The block ends the faulty setting and the capture together, before the repaired
            // table is set below.
            const SettingsTable bad(table);
            LogCapture capture;
            QVERIFY(!AESEncryption::ensureLoaded());
            QVERIFY_THROWS_EXCEPTION(AESEncryptionException,
                                     TestSupport::await(AESEncryption().encryptCloudRecIni("x")));
            QCOMPARE(AESEncryption::decryptNow(fixtureContainer()), QString());
            // The verdict has to say that the table is missing. Calling the back-up unusable would
            // blame the file, which is in fact good.
            QVERIFY(TestSupport::await(BackUpCheck::check(fixtureContainer().toLatin1())) ==
                    BackUpCheck::Verdict::keyTableMissing);
            QVERIFY(!AESEncryption::isLoaded());
            const QStringList failures = capture.messages().filter(
                QRegularExpression(QStringLiteral("^The registration-file key table (could not "
                                                  "be loaded|holds no key)")));
            // One message for each of the four uses above: ensureLoaded, encryption, decryption
            // and the back-up check. Fewer would mean that a use did not try again, more that one
            // use reported twice. Asking isLoaded adds none.
            QCOMPARE(failures.size(), 4);
            for (const QString &name : fixtureKeys().keys()) {
                const QString value = fixtureKeys().value(name).toString();
                // Hex digits can be written in either case, so the search ignores it.
                QVERIFY2(!capture.text().contains(value, Qt::CaseInsensitive), qPrintable(name));
            }
        }
        // There is no forget() or load() in between: a failed attempt must leave the next use free
        // to read the settings again.
        const SettingsTable repaired(fixtureTable());
        QCOMPARE(AESEncryption::decryptNow(fixtureContainer()), fixturePlain());
    }

    // Once loaded, the table stays: a later use decodes nothing, even with other settings.
    void secondUseDecodesNothing() {
        AESEncryption::forget();
        // The guard also undoes the direct assignment further down, since it restores the text
        // saved here, whatever the setting holds by then.
        const SettingsTable table(fixtureTable());
        QVERIFY(AESEncryption::ensureLoaded());
        // Same key names as the fixture, other values: decoding it again would replace the keys.
        Settings::instance().keyTable = Settings::defaults().keyTable;
        // Starts after the first load, so the lines written while the keys were stored are not in
        // it and any "key added" comes from a second decoding.
        LogCapture capture;
        QVERIFY(AESEncryption::ensureLoaded());
        QCOMPARE(AESEncryption::decryptNow(fixtureContainer()), fixturePlain());
        QVERIFY(TestSupport::await(BackUpCheck::check(fixtureContainer().toLatin1())) ==
                BackUpCheck::Verdict::usable);
        QVERIFY(!capture.text().contains(QLatin1String("key added")));
    }

    // An unloaded table stays empty until the next load: tests and tools that need a missing table
    // or switch tables get what they set, whatever the settings hold.
    void unloadedTableIsNotDecodedAtUse() {
        // The settings hold a good table on purpose, so that the empty result below can only come
        // from unload() and not from a table that would not load.
        const SettingsTable table(fixtureTable());
        AESEncryption::unload();
        QVERIFY(!AESEncryption::ensureLoaded());
        QCOMPARE(AESEncryption::decryptNow(fixtureContainer()), QString());
        AESEncryption::load(fixtureTable());
        QCOMPARE(AESEncryption::decryptNow(fixtureContainer()), fixturePlain());
    }

    // Tables that do not load: an error, keeping the keys stored before the failure.
    void badTable_data() {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<QStringList>("keysKept");
        QTest::newRow("not JSON") << QByteArray("{\"keys\":") << QStringList();
        QTest::newRow("not an object") << QByteArray("[1,2]") << QStringList();
        QTest::newRow("keys not an object") << QByteArray("{\"keys\":\"1\"}") << QStringList();
        // Keys are stored one by one in order: "1" goes in, the number 5 under "2" raises the
        // error, and "3" is not reached. What was stored before the error is not rolled back.
        QTest::newRow("value not text after a good one")
            << QByteArray("{\"keys\":{\"1\":\"aa\",\"2\":5,\"3\":\"bb\"}}") << QStringList{"1"};
    }

    void badTable() {
        QFETCH(QByteArray, json);
        QFETCH(QStringList, keysKept);
        // Clears the fixture keys from init(), so that the names compared at the end come from
        // this load alone.
        AESEncryption::unload();
        const QByteArray tableKey = AESEncryption::randomBytes(32);
        // Sealed correctly, so the container opens and the error can only come from the JSON
        // inside.
        const QString table =
            AESEncryption::seal(json, tableKey.toHex(), tableKey, AESEncryption::randomBytes(16));
        QVERIFY_THROWS_EXCEPTION(AESEncryptionException, AESEncryption::load(table));
        QCOMPARE(AESEncryption::keyNames(), keysKept);
    }

    void tableSpecialCases() {
        const QByteArray tableKey = AESEncryption::randomBytes(32);
        auto table = [&](const QByteArray &json) {
            return AESEncryption::seal(json, tableKey.toHex(), tableKey,
                                       AESEncryption::randomBytes(16));
        };
        AESEncryption::unload();
        // JSON without a "keys" entry is accepted by load() without an exception, but nothing is
        // stored, so the table still counts as not loaded.
        AESEncryption::load(table(R"({"other":1})"));
        QVERIFY(!AESEncryption::isLoaded());
        // A null value is passed over and the next key is still stored, whereas a number in the
        // same place is an error, as in badTable.
        AESEncryption::load(table(R"({"keys":{"1":null,"2":"ab"}})"));
        QCOMPARE(AESEncryption::keyNames(), QStringList{"2"});

        QString altered = table(R"({"keys":{"1":"ab"}})");
        QList<QByteArray> fields = fieldsOf(altered);
        fields[0][0] = char(fields[0][0] ^ 1);
        // The flipped bit breaks the tag check. For a key table that raises an error, while the
        // same damage in a registration file gives an empty string.
        QVERIFY_THROWS_EXCEPTION(AESEncryptionException, AESEncryption::load(containerOf(fields)));
        QVERIFY_THROWS_EXCEPTION(AESEncryptionException, AESEncryption::load(QStringLiteral("")));
    }

    // Neither key values nor plain text reach the log, in success or failure.
    void noSecretsInTheLog() {
        const QString sentinel = QStringLiteral("SENTINEL-PASSWORD-7f3a");
        // Started before the first call, so it covers encryption, decryption, a failed decryption
        // and a reload of the table.
        LogCapture capture;
        const QString container = AESEncryption::encryptNow(sentinel);
        QCOMPARE(AESEncryption::decryptNow(container), sentinel);
        QList<QByteArray> fields = fieldsOf(container);
        // Damages the tag so that the failure path writes its messages too.
        fields[3][0] = char(fields[3][0] ^ 1);
        QCOMPARE(AESEncryption::decryptNow(containerOf(fields)), QString());
        // Loading handles every key value in clear, so it is repeated while the capture is
        // running.
        AESEncryption::unload();
        AESEncryption::load(fixtureTable());
        const QString log = capture.text();
        // The text has 22 ASCII characters, and GCM keeps the length, hence 22. These two lines
        // also prove that the capture hears the cipher's debug output; otherwise the checks for
        // absence below would pass on an empty log.
        QVERIFY(log.contains(QLatin1String("secretBox.cipherText.length: 22")));
        QVERIFY(log.contains(QLatin1String("iv.length: 16")));
        QVERIFY(!log.contains(sentinel));
        QVERIFY(!log.contains(container));
        for (const QString &name : fixtureKeys().keys()) {
            const QString value = fixtureKeys().value(name).toString();
            QVERIFY2(!log.contains(value, Qt::CaseInsensitive), qPrintable(name));
        }
    }
};

QTEST_GUILESS_MAIN(TestAESEncryption)
#include "test_aes_encryption.moc"
