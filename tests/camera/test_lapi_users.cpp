// RSA-protected secrets and the camera's users: encryption against a private key held here, and
// the user operations against a simulated camera that decrypts what it receives.

#include "camera/local_device_connector.h"
#include "camera_simulator_process.h"
#include "log_capture.h"
#include "test_support.h"

#include <QtTest>

#include <openssl/bn.h>
#include <openssl/core_names.h>
#include <openssl/evp.h>
#include <openssl/rsa.h>

using TestSupport::await;

namespace {
const QString cameraAddress = QStringLiteral("127.0.7.2");
const QString userPath = QStringLiteral("/LAPI/V1.1/System/Security/User");
const QString rsaPath = QStringLiteral("/LAPI/V1.1/System/Security/RSA");

// A private key of the test and its public half as a camera publishes it.
struct TestKey {
    std::shared_ptr<EVP_PKEY> key;
    PublicKey published;

    // Generates a key pair, then reads n and e back as numbers and prints them in hexadecimal, the
    // form in which PublicKey holds them. BN_bn2hex prints whole bytes in upper case, so 65537
    // becomes "010001" with its leading zero. The modulus is lowered here, and readsTheKeyTexts
    // raises it again to try both cases.
    explicit TestKey(int bits) {
        key.reset(EVP_RSA_gen(bits), EVP_PKEY_free);
        // Null pointers make EVP_PKEY_get_bn_param allocate the numbers. They then belong to this
        // constructor, as do the two strings from BN_bn2hex, hence the four frees at the end.
        BIGNUM *n = nullptr;
        BIGNUM *e = nullptr;
        EVP_PKEY_get_bn_param(key.get(), OSSL_PKEY_PARAM_RSA_N, &n);
        EVP_PKEY_get_bn_param(key.get(), OSSL_PKEY_PARAM_RSA_E, &e);
        char *nHex = BN_bn2hex(n);
        char *eHex = BN_bn2hex(e);
        published.modulusText = QString::fromLatin1(nHex).toLower();
        published.exponentText = QString::fromLatin1(eHex);
        OPENSSL_free(nHex);
        OPENSSL_free(eHex);
        BN_free(n);
        BN_free(e);
    }

    // Undoes the PKCS #1 v1.5 padding with the private key, independently of the code under test.
    // Failures come back as bracketed texts instead of exceptions, so the comparison in the
    // calling test fails and prints which step went wrong.
    QByteArray decrypt(const QByteArray &cipher) const {
        std::unique_ptr<EVP_PKEY_CTX, decltype(&EVP_PKEY_CTX_free)> context(
            EVP_PKEY_CTX_new(key.get(), nullptr), EVP_PKEY_CTX_free);
        EVP_PKEY_decrypt_init(context.get());
        EVP_PKEY_CTX_set_rsa_padding(context.get(), RSA_PKCS1_PADDING);
        size_t length = 0;
        const auto *in = reinterpret_cast<const unsigned char *>(cipher.constData());
        // With a null output the call merely reports an upper bound for the plaintext, which is
        // the modulus size and not the real length.
        if (EVP_PKEY_decrypt(context.get(), nullptr, &length, in, size_t(cipher.size())) <= 0)
            return "(no size)";
        QByteArray out(qsizetype(length), '\0');
        if (EVP_PKEY_decrypt(context.get(), reinterpret_cast<unsigned char *>(out.data()), &length,
                             in, size_t(cipher.size())) <= 0)
            return "(refused)";
        // The second call has set length to the true plaintext size, for example 8 for "admin123",
        // while the buffer still has the size of the modulus. Without the cut the result would
        // carry trailing zero bytes.
        out.truncate(qsizetype(length));
        return out;
    }
};

// Generating a key is slow, so the tests share one, made on first use. They get a const reference;
// a test that wants altered key texts has to copy the published half first, as readsTheKeyTexts
// does with its own key.
const TestKey &key2048() {
    static const TestKey key(2048);
    return key;
}
} // namespace

// One simulator process serves the whole class, and init() clears its canned bodies and request
// record but not its users. The order of the slots therefore matters: changesUsersOnTheCamera
// expects exactly two users afterwards, so it has to run before secretsStayOutOfTheLog adds
// another. Qt Test runs slots in the order of their declaration.
class TestLapiUsers : public QObject {
    Q_OBJECT

    std::unique_ptr<CameraSimulatorProcess> camera;

    // Leaves userName at the connector's default; the tests that log in as somebody else build
    // their own connector and set it.
    std::unique_ptr<LocalDeviceConnector> connector() {
        auto made = std::make_unique<LocalDeviceConnector>();
        made->ipAddress = cameraAddress;
        made->password = "admin";
        return made;
    }

    // Replaces the camera's answer to one request, named as method, space and path, for example
    // "GET /LAPI/V1.1/System/Security/User". A failing QVERIFY in here returns from this helper
    // and not from the calling test, which would run on against the camera's normal answer
    // although already marked as failed.
    void answerWith(const QString &request, const QString &body) {
        QVERIFY(camera->configure({{"rawBodies", QJsonObject{{request, body}}}}));
    }

private slots:
    void initTestCase() {
        camera = std::make_unique<CameraSimulatorProcess>(QList<CameraSimulatorProcess::Camera>{
            CameraSimulatorProcess::lapiCamera(cameraAddress)});
        QVERIFY2(camera->started(), "the camera simulator did not start");
    }
    void cleanupTestCase() { camera.reset(); }
    // Without this, a body set by answerWith would still be served to the next test, or to the
    // next data row, since Qt Test calls init() before each row as well.
    void init() {
        QVERIFY(camera->configure({{"rawBodies", QJsonObject()}}));
        camera->clearRequests();
    }

    void encryptsForThePrivateKey_data() {
        QTest::addColumn<QString>("secret");
        QTest::newRow("ASCII") << "admin123";
        QTest::newRow("UTF-8") << QString::fromUtf8("pässwörd カメラ");
        QTest::newRow("empty") << "";
        // PKCS #1 v1.5 padding takes at least 11 bytes, so a 256-byte modulus leaves 256 - 11 =
        // 245. The row with 246 bytes in refusesWhatCannotBeEncrypted_data covers the other side
        // of this limit.
        QTest::newRow("longest for 2048 bits") << QString(245, QLatin1Char('x'));
    }
    void encryptsForThePrivateKey() {
        QFETCH(QString, secret);
        const TestKey &key = key2048();
        // Base64 turns 3 bytes into 4 characters and pads the last group: 256 bytes make 86
        // groups, and 86 * 4 = 344.
        const QString first = key.published.encryptedBase64(secret);
        const QString second = key.published.encryptedBase64(secret);
        // 256 bytes in Base64, without line breaks.
        QCOMPARE(first.size(), 344);
        QVERIFY(!first.contains('\n'));
        // Random filler: two encryptions differ and both decrypt to the secret's UTF-8 bytes.
        QVERIFY(first != second);
        QCOMPARE(key.decrypt(QByteArray::fromBase64(first.toLatin1())), secret.toUtf8());
        QCOMPARE(key.decrypt(QByteArray::fromBase64(second.toLatin1())), secret.toUtf8());
    }

    void keepsLeadingZeroBytes() {
        // About one encryption in 256 starts with a zero byte; every one must stay k bytes long.
        const TestKey &key = key2048();
        int withLeadingZero = 0;
        // The chance of a leading zero is at least 1 in 256, so 3000 rounds give a dozen or more
        // of them on average. The chance of meeting none, which would fail the final check by bad
        // luck, is about 1 in 125,000 at most.
        for (int i = 0; i < 3000; ++i) {
            const QByteArray cipher = key.published.encrypt("secret");
            // A result turned from a number into bytes without padding would be 255 bytes long in
            // such a round and fail here.
            QCOMPARE(cipher.size(), 256);
            if (cipher.at(0) == '\0') {
                ++withLeadingZero;
                QCOMPARE(key.decrypt(cipher), QByteArray("secret"));
            }
        }
        QVERIFY(withLeadingZero > 0);
    }

    void readsTheKeyTexts() {
        // A 1024-bit key gives 128 bytes; upper-case digits and the exponent 010001 (65537) work.
        const TestKey key(1024);
        PublicKey published = key.published;
        published.modulusText = published.modulusText.toUpper();
        QCOMPARE(published.exponentText, "010001");
        const QByteArray cipher = published.encrypt("x");
        // 1024 bits / 8 = 128: the length follows the modulus received and is not fixed at 256.
        QCOMPARE(cipher.size(), 128);
        QCOMPARE(key.decrypt(cipher), QByteArray("x"));
        // The key object keeps the texts exactly as received, exponent first.
        QCOMPARE(QString::fromStdString(published.toJson().dump()),
                 QString(R"({"RSAPublicKeyE":"010001","RSAPublicKeyN":"%1"})")
                     .arg(published.modulusText));
    }

    void refusesWhatCannotBeEncrypted_data() {
        QTest::addColumn<QString>("modulus");
        QTest::addColumn<QString>("exponent");
        QTest::addColumn<QByteArray>("secret");
        const PublicKey &key = key2048().published;
        QTest::newRow("secret longer than k - 11")
            << key.modulusText << key.exponentText << QByteArray(246, 'x');
        // Overwrites the first two digits, so the text keeps its 512 characters and the refusal
        // can come from the characters alone.
        QTest::newRow("modulus not hexadecimal")
            << QString("zz" + key.modulusText.mid(2)) << key.exponentText << QByteArray("x");
        // The prefix has to be refused, not skipped: the digits behind it are a valid modulus.
        QTest::newRow("hexadecimal with 0x")
            << QString("0x" + key.modulusText) << key.exponentText << QByteArray("x");
        QTest::newRow("empty modulus") << QString() << key.exponentText << QByteArray("x");
    }
    void refusesWhatCannotBeEncrypted() {
        QFETCH(QString, modulus);
        QFETCH(QString, exponent);
        QFETCH(QByteArray, secret);
        // The modulus comes first here, while the JSON form puts the exponent first. Both are
        // QStrings, so swapping them would still compile.
        const PublicKey key{modulus, exponent};
        QVERIFY_THROWS_EXCEPTION(RSAException, key.encrypt(secret));
    }

    void fetchesTheCameraKey() {
        auto lapi = connector();
        const PublicKey key = await(lapi->getPublicKey());
        QCOMPARE(key.exponentText, "010001");
        // 512 hexadecimal digits are 256 bytes, a 2048-bit key. The 344 characters expected of the
        // PIN in changesUsersOnTheCamera rest on this size.
        QCOMPARE(key.modulusText.size(), 512);
    }

    void refusesKeyAnswersWithoutAKey_data() {
        QTest::addColumn<QString>("body");
        QTest::newRow("not JSON") << "<html></html>";
        // Holds both key texts, but Data sits at the top level instead of inside Response, so it
        // must not be found.
        QTest::newRow("no Response")
            << R"({"Data":{"RSAPublicKeyE":"010001","RSAPublicKeyN":"ab"}})";
        QTest::newRow("no Data") << R"({"Response":{"ResponseCode":0}})";
        QTest::newRow("exponent without modulus")
            << R"({"Response":{"Data":{"RSAPublicKeyE":"010001"}}})";
        QTest::newRow("empty exponent")
            << R"({"Response":{"Data":{"RSAPublicKeyE":"","RSAPublicKeyN":"ab"}}})";
        // The value is the right exponent as a number, yet it must not be converted to text.
        QTest::newRow("exponent not a string")
            << R"({"Response":{"Data":{"RSAPublicKeyE":65537,"RSAPublicKeyN":"ab"}}})";
        QTest::newRow("Data not an object") << R"({"Response":{"Data":[]}})";
    }
    void refusesKeyAnswersWithoutAKey() {
        QFETCH(QString, body);
        answerWith("GET " + rsaPath, body);
        auto lapi = connector();
        try {
            await(lapi->getPublicKey());
            QFAIL("a key was made");
        } catch (const LAPIException &error) {
            // The prefix is followed by an empty message: a reply without a usable key is reported
            // with no further detail.
            QCOMPARE(QString::fromUtf8(error.what()), "LAPIException: ");
        }
        // Nothing is sent when the key is missing.
        QVERIFY_THROWS_EXCEPTION(LAPIException, await(lapi->addUser("operator", "pw", 1)));
        // Looks for POST because addUser fetches the key by GET first, and those requests do reach
        // the camera. The body set above still answers them, so addUser has to stop before it
        // sends the user.
        for (const QJsonValue &request : camera->newRequests())
            QVERIFY(request["method"].toString() != "POST");
    }

    void walksTheUserList_data() {
        QTest::addColumn<QString>("body");
        QTest::addColumn<QStringList>("expected"); // id:name:level

        const QString a = R"({"UerID":0,"UserName":"admin","Level":0})";
        const QString b = R"({"UerID":1,"UserName":"guest","Level":1})";
        const QString c = R"({"UerID":2,"UserName":"viewer","Level":2})";
        // The first argument brings its own trailing comma, so an empty text leaves Num out and
        // the JSON stays valid.
        const auto list = [](const QString &num, const QString &entries) {
            return QString(
                       R"({"Response":{"ResponseCode":0,"Data":{%1"UserDetailInfoList":[%2]}}})")
                .arg(num, entries);
        };
        QTest::newRow("three users") << list(R"("Num":3,)", a + "," + b + "," + c)
                                     << QStringList{"0:admin:0", "1:guest:1", "2:viewer:2"};
        // A defective entry is passed over without ending the walk: the viewer behind it is still
        // listed.
        QTest::newRow("second without Level")
            << list(R"("Num":3,)", a + R"(,{"UerID":1,"UserName":"guest"},)" + c)
            << QStringList{"0:admin:0", "2:viewer:2"};
        QTest::newRow("no Num") << list("", a + "," + b) << QStringList{};
        // Num caps the walk, so the guest is left out although the list holds it. Without a usable
        // Num the result is empty, as the row above shows.
        QTest::newRow("Num below the list")
            << list(R"("Num":1,)", a + "," + b) << QStringList{"0:admin:0"};
        // The end of the array has to stop the walk too; trusting Num would mean a billion steps
        // past two entries.
        QTest::newRow("Num beyond the list")
            << list(R"("Num":1000000000,)", a + "," + b) << QStringList{"0:admin:0", "1:guest:1"};
        QTest::newRow("null entry") << list(R"("Num":2,)", "null," + b) << QStringList{"1:guest:1"};
        // The first three entries have one wrong field apiece: an ID as text, a fractional ID and
        // a number as name. None is converted or rounded.
        QTest::newRow("non-integer fields")
            << list(R"("Num":4,)", R"({"UerID":"1","UserName":"a","Level":0},)"
                                   R"({"UerID":1.5,"UserName":"b","Level":0},)"
                                   R"({"UerID":1,"UserName":7,"Level":0},)" +
                                       c)
            << QStringList{"2:viewer:2"};
        // These are 2^32 and 2^64 - 1. Cut down to 32 bits they would turn into the plausible IDs
        // 0 and -1, so such entries must be dropped instead.
        QTest::newRow("integers beyond the range")
            << list(R"("Num":3,)", R"({"UerID":4294967296,"UserName":"a","Level":0},)"
                                   R"({"UerID":18446744073709551615,"UserName":"b","Level":0},)" +
                                       c)
            << QStringList{"2:viewer:2"};
        QTest::newRow("Num not a number") << list(R"("Num":"2",)", a + "," + b) << QStringList{};
        // The object has a key "0", so it could pass for an array if its elements were looked up
        // by text.
        QTest::newRow("list not an array")
            << R"({"Response":{"Data":{"Num":1,"UserDetailInfoList":{"0":{}}}}})" << QStringList{};
        // getUsers answers an unreadable body with an empty list, whereas getPublicKey throws a
        // LAPIException for one.
        QTest::newRow("not JSON") << "Internal error" << QStringList{};
        QTest::newRow("empty body") << "" << QStringList{};
    }
    void walksTheUserList() {
        QFETCH(QString, body);
        QFETCH(QStringList, expected);
        answerWith("GET " + userPath, body);
        auto lapi = connector();
        QStringList actual;
        for (const User &user : await(lapi->getUsers()))
            actual << QString("%1:%2:%3").arg(user.id).arg(user.name).arg(user.level);
        QCOMPARE(actual, expected);
    }

    // Takes one user through adding, a new password and level, and a permission change. After each
    // step it checks both what was sent and what the camera stored. The later steps need the user
    // from the first.
    void changesUsersOnTheCamera() {
        auto lapi = connector();
        const QString password = QString::fromUtf8("Pässwort-1");
        QVERIFY(await(lapi->addUser("operator", password, 1)));
        QJsonArray requests = camera->newRequests();
        // The record also holds the key fetch that comes before, so the request to look at is the
        // last one.
        const QJsonObject added = requests.last().toObject();
        QCOMPARE(added["method"].toString(), "POST");
        QCOMPARE(added["target"].toString(), userPath);
        QCOMPARE(added["contentType"].toString(), "text/plain; charset=utf-8");
        // The exact bytes: key object, PIN, numbers for ID and Level.
        const QJsonObject sent =
            QJsonDocument::fromJson(added["body"].toString().toUtf8()).object();
        // The PIN differs on each run, so the expected text is rebuilt around the values just
        // received. Comparing texts and not objects also fixes the order of the keys, which
        // QJsonObject does not keep.
        const QJsonObject sentKey = sent["RSAPublicKey"].toObject();
        const QString pin = sent["PIN"].toString();
        QCOMPARE(pin.size(), 344);
        QCOMPARE(added["body"].toString(),
                 QString(R"({"RSAPublicKey":{"RSAPublicKeyE":"%1","RSAPublicKeyN":"%2"},)"
                         R"("PIN":"%3","ID":-1,"UserName":"operator","Level":1})")
                     .arg(sentKey["RSAPublicKeyE"].toString(), sentKey["RSAPublicKeyN"].toString(),
                          pin));
        // The camera decrypted the PIN.
        const QJsonObject user = camera->user("operator");
        QCOMPARE(user["Password"].toString(), password);
        QCOMPARE(user["Level"].toInt(), 1);

        const QList<User> users = await(lapi->getUsers());
        // The camera starts with one user, and this test has added the second at index 1.
        QCOMPARE(users.size(), 2);
        QCOMPARE(users[1].name, "operator");
        const QString id = QString::number(users[1].id);

        camera->clearRequests();
        // ID and level are texts in this call and go out quoted, as the end of the body below
        // shows, while addUser sends both as numbers. The camera still stores the level as the
        // number 2.
        QVERIFY(await(lapi->setUserPassword(id, "operator", "second", "2")));
        requests = camera->newRequests();
        const QString body = requests.last()["body"].toString();
        QVERIFY2(
            body.startsWith("{\"RSAPublicKey\":{\"RSAPublicKeyE\":\"010001\",\"RSAPublicKeyN\":\""),
            qPrintable(body));
        QVERIFY2(
            body.endsWith(
                QString("\",\"ID\":\"%1\",\"UserName\":\"operator\",\"Level\":\"2\"}").arg(id)),
            qPrintable(body));
        QCOMPARE(camera->user("operator")["Password"].toString(), "second");
        QCOMPARE(camera->user("operator")["Level"].toInt(), 2);
        // The new password works for the digest.
        LocalDeviceConnector asOperator;
        asOperator.ipAddress = cameraAddress;
        asOperator.userName = "operator";
        asOperator.password = "second";
        QVERIFY(await(asOperator.logIn()));

        camera->clearRequests();
        QVERIFY(await(lapi->setUserPermission("operator", 4071)));
        requests = camera->newRequests();
        QCOMPARE(requests.last()["method"].toString(), "PUT");
        QCOMPARE(requests.last()["target"].toString(),
                 "/LAPI/V1.0/System/Security/User/BasePermission");
        QCOMPARE(requests.last()["body"].toString(),
                 R"({"UserName":"operator","BasePermission":4071})");
        QCOMPARE(camera->user("operator")["BasePermission"].toInt(), 4071);
    }

    // Nothing is asserted while the capture is active: the outcomes are kept in variables and
    // checked after it has ended. An early return would otherwise skip the log check, and the
    // failure would be reported while messages are still being captured.
    void secretsStayOutOfTheLog() {
        auto capture = std::make_unique<LogCapture>();
        // The search below is case-sensitive and looks for "SENTINEL", so the user name "sentinel"
        // may appear in the log while even a shortened password that keeps this start is found.
        const QString sentinel = "SENTINEL-pw-7731";
        auto lapi = connector();
        const bool added = await(lapi->addUser("sentinel", sentinel, 1));
        const QList<User> users = await(lapi->getUsers());
        LocalDeviceConnector asSentinel;
        asSentinel.ipAddress = cameraAddress;
        asSentinel.userName = "sentinel";
        asSentinel.password = sentinel;
        const bool loggedIn = await(asSentinel.logIn());
        // A rejected password must stay out of the log as well, so this one keeps the searched
        // word.
        asSentinel.password = sentinel + "-wrong";
        bool refused = false;
        try {
            await(asSentinel.logIn());
        } catch (const AuthenticationException &) {
            refused = true;
        }
        const QStringList messages = capture->messages();
        capture.reset();
        QVERIFY(added && loggedIn && refused);
        QVERIFY(!users.isEmpty());
        // Guards against an empty capture, with which the loop below would pass without having
        // checked a message.
        QVERIFY(messages.size() > 5);
        for (const QString &message : messages)
            QVERIFY2(!message.contains("SENTINEL"), qPrintable(message));
    }

    void judgesUserChangesByTheirShape_data() {
        QTest::addColumn<QString>("method");
        QTest::addColumn<QString>("body");
        QTest::addColumn<bool>("expected");
        const QString permissionPath = "/LAPI/V1.0/System/Security/User/BasePermission";
        // Unlike logIn, which turns a ResponseCode of 1 into false, these calls succeed as soon as
        // the answer is a JSON object; even "{}" will do.
        QTest::newRow("add: code 1 is still an object")
            << "POST " + userPath << R"({"Response":{"ResponseCode":1}})" << true;
        QTest::newRow("add: empty body") << "POST " + userPath << "" << false;
        QTest::newRow("add: array") << "POST " + userPath << "[]" << false;
        QTest::newRow("permission: object") << "PUT " + permissionPath << "{}" << true;
        QTest::newRow("permission: not JSON") << "PUT " + permissionPath << "<html/>" << false;
    }
    void judgesUserChangesByTheirShape() {
        QFETCH(QString, method);
        QFETCH(QString, body);
        QFETCH(bool, expected);
        // For addUser this replaces the answer to the POST alone. The key is still fetched from
        // the camera as usual, so the result depends on the final answer.
        answerWith(method, body);
        auto lapi = connector();
        const bool result = method.startsWith("POST")
                                ? await(lapi->addUser("shape", "pw", 1))
                                : await(lapi->setUserPermission("admin", 4071));
        QCOMPARE(result, expected);
    }
};

QTEST_GUILESS_MAIN(TestLapiUsers)
#include "test_lapi_users.moc"
