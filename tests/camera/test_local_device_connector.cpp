// The local API transport: challenge parsing, the Authorization header, the digest handshake
// against a simulated camera, and the log-in probe.

#include "camera/local_device_connector.h"
#include "camera_simulator_process.h"
#include "scripted_http_peer.h"
#include "test_support.h"

#include <QRegularExpression>
#include <QSet>
#include <QtTest>

using TestSupport::await;

namespace {
const QString cameraAddress = QStringLiteral("127.0.7.1");
const QString loginPath = QStringLiteral("/LAPI/V1.0/System/Security/Login");

// A missing header arrives as JSON null, and toString turns that into an empty string. Tests that
// must tell "not sent" from "sent empty" therefore check isNull on the request itself.
QString authorizationOf(const QJsonValue &request) {
    return request[QStringLiteral("authorization")].toString();
}

// Finds name="value" directly after the leading "Digest " or after ", ". That anchor keeps a
// search for nonce from matching inside cnonce="...". The name goes into the pattern unescaped, so
// it must hold no regular expression characters. A parameter that is absent and one that is empty
// both give an empty string, and a value ends at its first quote, even an escaped one.
QString parameterOf(const QString &authorization, const QString &name) {
    const QRegularExpression pattern(QStringLiteral("(?:^Digest |, )%1=\"([^\"]*)\"").arg(name));
    return pattern.match(authorization).captured(1);
}
} // namespace

// All tests share one simulator process, started once and put back to neutral before each run,
// while each test builds its own connector or DigestAuthentication. The nonce count lives in those
// objects, so expected counts start at 00000000 in each test whatever ran before.
class TestLocalDeviceConnector : public QObject {
    Q_OBJECT

    std::unique_ptr<CameraSimulatorProcess> camera;

    // A connector aimed at the simulated camera with the admin's password.
    std::unique_ptr<LocalDeviceConnector> connector(const QString &password = "admin") {
        // The user name is left at the connector's default, which answersTheChallengeOfTheCamera
        // expects to be "admin". The connector is new on each call, so its nonce count starts at
        // 0.
        auto made = std::make_unique<LocalDeviceConnector>();
        made->ipAddress = cameraAddress;
        made->password = password;
        return made;
    }

    // Puts the camera's misbehaviours back to none.
    void resetCamera() {
        // Names the neutral value of each setting the tests change. A test that introduces another
        // setting has to add it here, or the change can reach the tests after it, because they
        // talk to the same process.
        QVERIFY(camera->configure({{"noAuth", false},
                                   {"noChallenge", false},
                                   {"base64Nonce", false},
                                   {"noQop", false},
                                   {"notJson", false},
                                   {"silent", false},
                                   {"responseCode", 0},
                                   {"statusCode", 0},
                                   {"httpStatus", 0},
                                   {"rawBodies", QJsonObject()},
                                   {"digestVariant", QString()},
                                   {"digestUri", QString()}}));
        // Tests compare exact request counts and index into the list, so requests recorded by the
        // test before must be gone.
        camera->clearRequests();
    }

private slots:
    void initTestCase() {
        camera = std::make_unique<CameraSimulatorProcess>(QList<CameraSimulatorProcess::Camera>{
            CameraSimulatorProcess::lapiCamera(cameraAddress)});
        // A failure in initTestCase makes Qt Test skip the test functions, so a simulator that did
        // not start is reported once instead of as a series of transport errors.
        QVERIFY2(camera->started(), "the camera simulator did not start");
    }
    void cleanupTestCase() { camera.reset(); }
    // Qt Test calls init before each data row as well as before each plain test, so a setting made
    // for one row does not reach the next. If the reset fails, the test function is not run.
    void init() { resetCamera(); }

    void parsesChallenges_data() {
        QTest::addColumn<QString>("header");
        QTest::addColumn<QStringList>("expected"); // key=value, sorted by key

        QTest::newRow("quoted") << R"(Digest realm="Cam", nonce="abc123", qop="auth")"
                                << QStringList{"nonce=abc123", "qop=auth", "realm=Cam"};
        QTest::newRow("unquoted") << R"(Digest realm=Cam, qop=auth, nonce=abc123, algorithm=MD5)"
                                  << QStringList{"algorithm=MD5", "nonce=abc123", "qop=auth",
                                                 "realm=Cam"};
        QTest::newRow("no qop") << R"(Digest realm="Cam", nonce="abc123")"
                                << QStringList{"nonce=abc123", "realm=Cam"};
        // A piece has to be split at its first "=" alone. Splitting at each one would cut
        // "YWJjZA==" down to "YWJjZA", and the digest would then be worked out over a nonce the
        // camera never issued.
        QTest::newRow("base64 nonce keeps its padding")
            << R"(Digest realm="Cam", nonce="YWJjZA==", qop="auth")"
            << QStringList{"nonce=YWJjZA==", "qop=auth", "realm=Cam"};
        QTest::newRow("piece without = is ignored")
            << R"(Digest realm="Cam", stale, nonce="n")" << QStringList{"nonce=n", "realm=Cam"};
        QTest::newRow("without the Digest word")
            << R"(realm="Cam", nonce="n")" << QStringList{"nonce=n", "realm=Cam"};
        QTest::newRow("later key replaces earlier")
            << R"(Digest nonce="first", nonce="second")" << QStringList{"nonce=second"};
        QTest::newRow("empty value")
            << R"(Digest realm="", nonce=n)" << QStringList{"nonce=n", "realm="};
        QTest::newRow("empty header") << "" << QStringList{};
        // A comma separates parameters only outside quotes. Here the realm holds ", " and the qop
        // holds ",", so splitting the header at commas would tear both apart, while the bare n1
        // and MD5 do end at the next comma.
        QTest::newRow("commas without blanks, values bare or quoted")
            << R"(Digest realm="Cam, Inc.",qop="auth,auth-int",nonce=n1,algorithm=MD5,opaque=o)"
            << QStringList{"algorithm=MD5", "nonce=n1", "opaque=o", "qop=auth,auth-int",
                           "realm=Cam, Inc."};
        // Keys come out in lower case, which lets callers look up "realm" and "nonce" however the
        // camera spells them. The backslashes before the inner quotes are removed, giving the
        // realm a "b".
        QTest::newRow("names in any case, escaped quote")
            << "digest Realm=\"a \\\"b\\\"\", NONCE=\"n\""
            << QStringList{"nonce=n", "realm=a \"b\""};
        // Each scheme word starts a new challenge, so parameters of different challenges must not
        // mix; merged into one map, the last nonce "x" would win. Basic and SHA-512-256 cannot be
        // answered, and of the two left SHA-256 is preferred to MD5, which gives nonce "s".
        QTest::newRow("several challenges: the strongest answerable")
            << R"(Basic realm="Cam", Digest realm="Cam", nonce="m", algorithm=MD5, Digest realm="Cam", nonce="s", algorithm=SHA-256, Digest realm="Cam", nonce="x", algorithm=SHA-512-256)"
            << QStringList{"algorithm=SHA-256", "nonce=s", "realm=Cam"};
        QTest::newRow("a qop list without auth is passed over")
            << R"(Digest realm="Cam", nonce="i", qop="auth-int", Digest realm="Cam", nonce="m")"
            << QStringList{"nonce=m", "realm=Cam"};
    }
    void parsesChallenges() {
        QFETCH(QString, header);
        QFETCH(QStringList, expected);
        const QMap<QString, QString> parameters = DigestAuthentication::challengeParameters(header);
        QStringList actual;
        // QMap iterates in ascending key order, so the result does not depend on the order in the
        // header, and the expected lists have to be written in that order.
        for (auto it = parameters.cbegin(); it != parameters.cend(); ++it)
            actual << it.key() + "=" + it.value();
        QCOMPARE(actual, expected);
    }

    void tellsUnanswerableChallenges_data() {
        QTest::addColumn<QString>("header");
        QTest::addColumn<bool>("answerable");
        QTest::newRow("MD5") << R"(Digest realm="Cam", nonce="n", qop="auth")" << true;
        QTest::newRow("MD5-sess") << R"(Digest realm="Cam", nonce="n", algorithm=MD5-sess)" << true;
        // The algorithm name is accepted quoted and in lower case, so it has to be compared
        // without regard to case.
        QTest::newRow("SHA-256-sess")
            << R"(Digest realm="Cam", nonce="n", algorithm="sha-256-sess")" << true;
        QTest::newRow("qop list with auth")
            << R"(Digest realm="Cam", nonce="n", qop="auth-int, auth")" << true;
        QTest::newRow("Basic only") << R"(Basic realm="Cam")" << false;
        QTest::newRow("Bearer and Negotiate") << R"(Bearer realm="Cam", Negotiate)" << false;
        // The name has to match as a whole. A test for a trailing "-256", for instance, would take
        // this for an algorithm that can be answered.
        QTest::newRow("unknown algorithm")
            << R"(Digest realm="Cam", nonce="n", algorithm=SHA-512-256)" << false;
        // "auth-int" contains the text "auth", so qop must be compared entry by entry. A plain
        // substring search would wrongly call this challenge answerable.
        QTest::newRow("auth-int only")
            << R"(Digest realm="Cam", nonce="n", qop="auth-int")" << false;
        QTest::newRow("empty") << "" << false;
    }
    void tellsUnanswerableChallenges() {
        QFETCH(QString, header);
        QFETCH(bool, answerable);
        QCOMPARE(DigestAuthentication::answerableChallenge(header).has_value(), answerable);
    }

    // Each row fixes all inputs of the digest, the two random draws included, so the whole header
    // can be compared as text. This also pins the order of the parameters and the quotes around
    // each value, nc and algorithm among them.
    void buildsTheAuthorizationHeader_data() {
        QTest::addColumn<QString>("user");
        QTest::addColumn<QString>("password");
        QTest::addColumn<QString>("challenge");
        QTest::addColumn<QString>("method");
        QTest::addColumn<QString>("path");
        QTest::addColumn<QList<quint32>>("draws");
        QTest::addColumn<QString>("expected");

        // The two draws become the cnonce, eight hexadecimal digits each: 0x12345678 and
        // 0x9abcdef0 give 123456789abcdef0. The challenge names no algorithm, and the header
        // states MD5.
        QTest::newRow("qop auth")
            << "admin"
            << "secret"
            << R"(Digest realm="Nimbora Camera", nonce="0123456789abcdef0123456789abcdef", qop="auth")"
            << "PUT" << loginPath << QList<quint32>{0x12345678u, 0x9abcdef0u}
            << R"(Digest username="admin", realm="Nimbora Camera", qop="auth", nonce="0123456789abcdef0123456789abcdef", algorithm="MD5", cnonce="123456789abcdef0", nc="00000000", uri="/LAPI/V1.0/System/Security/Login", response="c500bbc60e3215145e58413600be8aa2")";
        // The header keeps qop="", cnonce and nc although the challenge offered no qop; they are
        // not left out. Draws of 0 show that each half of the cnonce is padded to eight digits.
        QTest::newRow("no qop: empty qop in header and formula")
            << "admin"
            << "secret"
            << R"(Digest realm="Nimbora Camera", nonce="0123456789abcdef0123456789abcdef")"
            << "GET"
            << "/LAPI/V1.1/System/Security/User" << QList<quint32>{0u, 0u}
            << R"(Digest username="admin", realm="Nimbora Camera", qop="", nonce="0123456789abcdef0123456789abcdef", algorithm="MD5", cnonce="0000000000000000", nc="00000000", uri="/LAPI/V1.1/System/Security/User", response="78caf5a6ac7aa647bb366e9bdd4b3ce8")";
        // 4294967294 is one below the bound passed to the random source, so fffffffe is the
        // highest value either half of the cnonce can take.
        QTest::newRow("UTF-8 credentials, Base64 nonce, highest draws")
            << "ユーザー"
            << "pässwörd"
            << R"(Digest realm="Cam", nonce="YWJjZGVmZ2hpamtsbW5vcA==", qop="auth")"
            << "POST"
            << "/LAPI/V1.1/System/Security/User" << QList<quint32>{4294967294u, 4294967294u}
            << R"(Digest username="ユーザー", realm="Cam", qop="auth", nonce="YWJjZGVmZ2hpamtsbW5vcA==", algorithm="MD5", cnonce="fffffffefffffffe", nc="00000000", uri="/LAPI/V1.1/System/Security/User", response="fd0fec10e9d5dbc27ee8bb41ef6b992b")";
        // Expected values worked out with Python's hashlib.
        QTest::newRow("SHA-256, qop list answered with auth, opaque echoed")
            << "admin"
            << "secret"
            << R"(Digest realm="Cam",qop="auth,auth-int",nonce=abc,algorithm=SHA-256,opaque="xyz")"
            << "GET"
            << "/LAPI/x" << QList<quint32>{1u, 2u}
            << R"(Digest username="admin", realm="Cam", qop="auth", nonce="abc", algorithm="SHA-256", cnonce="0000000100000002", nc="00000000", uri="/LAPI/x", response="7cff281c94f246a97b5798341c1d74cf31a103e27afccf68929506a70153bf42", opaque="xyz")";
        QTest::newRow("MD5-sess")
            << "admin"
            << "secret"
            << R"(Digest realm="Cam", nonce="n1", qop="auth", algorithm=MD5-sess)"
            << "PUT" << loginPath << QList<quint32>{0u, 0xffu}
            << R"(Digest username="admin", realm="Cam", qop="auth", nonce="n1", algorithm="MD5-sess", cnonce="00000000000000ff", nc="00000000", uri="/LAPI/V1.0/System/Security/Login", response="6be5f1fb8d483da2ec9041882601ae79")";
        // The path argument goes into uri exactly as given, query included. Whether to pass the
        // path alone or the whole target is thus the caller's choice, which
        // serverDemandingTheWholeTarget depends on.
        QTest::newRow("the strongest of two challenges, SHA-256-sess, whole target as uri")
            << "admin"
            << "secret"
            << R"(Digest realm="Cam", nonce="m", qop="auth", algorithm=MD5, Digest realm="Cam", nonce="s", qop="auth", algorithm=SHA-256-sess)"
            << "GET"
            << "/LAPI/x?FilePath=a" << QList<quint32>{0u, 0u}
            << R"(Digest username="admin", realm="Cam", qop="auth", nonce="s", algorithm="SHA-256-sess", cnonce="0000000000000000", nc="00000000", uri="/LAPI/x?FilePath=a", response="88ff0888fb5da417df8bca5303631f3d04910e66dc179e347cfbaac29811cfdb")";
        // The quote is escaped with a backslash in the header, since a bare one would end the
        // username value early.
        QTest::newRow("a quote in the user name is escaped")
            << "ad\"min"
            << "secret"
            << R"(Digest realm="Cam", nonce="n", qop="auth")"
            << "GET"
            << "/" << QList<quint32>{0u, 0u}
            << "Digest username=\"ad\\\"min\", realm=\"Cam\", qop=\"auth\", nonce=\"n\", "
               "algorithm=\"MD5\", cnonce=\"0000000000000000\", nc=\"00000000\", uri=\"/\", "
               "response=\"52e8a782ec742b8a3a511a674dd7ec54\"";
    }
    void buildsTheAuthorizationHeader() {
        QFETCH(QString, user);
        QFETCH(QString, password);
        QFETCH(QString, challenge);
        QFETCH(QString, method);
        QFETCH(QString, path);
        QFETCH(QList<quint32>, draws);
        QFETCH(QString, expected);

        DigestAuthentication digest;
        QList<quint32> bounds;
        // Replaces the random source with the row's draws and records the bound asked for each
        // time. takeFirst needs a non-empty list, so each row has to supply as many draws as
        // authorization makes, which is two.
        digest.setRandomSource([&](quint32 bound) {
            bounds << bound;
            return draws.takeFirst();
        });
        QCOMPARE(digest.authorization(user, password, method, path,
                                      DigestAuthentication::challengeParameters(challenge)),
                 expected);
        // Two draws, each below 4294967295.
        QCOMPARE(bounds, (QList<quint32>{4294967295u, 4294967295u}));
        // The header carries the count before it is raised: the first one says nc="00000000", and
        // afterwards the count stands at 1.
        QCOMPARE(digest.nonceCount(), 1);
    }

    // The same challenge is answered again and again, so the count can advance only through the
    // DigestAuthentication object. No random source is set here, which leaves the built-in one in
    // use for the cnonce check at the end.
    void countsNoncesInHexadecimal() {
        DigestAuthentication digest;
        const auto parameters =
            DigestAuthentication::challengeParameters(R"(Digest realm="r", nonce="n", qop="auth")");
        auto authorization = [&] {
            return digest.authorization("admin", "", "GET", "/", parameters);
        };
        QStringList counts;
        // Eighteen headers carry the counts 0 to 17. Index 10 must read 0000000a and the last, 17,
        // must read 00000011; decimal output would give 00000010 and 00000017 instead.
        for (int i = 0; i < 18; ++i)
            counts << parameterOf(authorization(), "nc");
        QCOMPARE(counts.first(), "00000000");
        QCOMPARE(counts[10], "0000000a");
        QCOMPARE(counts.last(), "00000011");
        // Real draws: always 16 lower-case hexadecimal digits.
        const QString cnonce = parameterOf(authorization(), "cnonce");
        QVERIFY2(QRegularExpression("^[0-9a-f]{16}$").match(cnonce).hasMatch(), qPrintable(cnonce));
    }

    void decodesAnswersByTheirCharset_data() {
        QTest::addColumn<QByteArray>("contentType");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("expected");

        QTest::newRow("no content type: ISO-8859-1")
            << QByteArray() << QByteArray("caf\xe9") << QString::fromUtf8("café");
        // JSON gets no special treatment: without a charset the two UTF-8 bytes c3 a9 are read as
        // two ISO-8859-1 characters, "Ã" and "©". Callers see such text for a camera that sends
        // UTF-8 without saying so.
        QTest::newRow("json without charset: ISO-8859-1")
            << QByteArray("application/json") << QByteArray("caf\xc3\xa9")
            << QString::fromUtf8("cafÃ©");
        QTest::newRow("utf-8") << QByteArray("application/json; charset=utf-8")
                               << QByteArray("caf\xc3\xa9") << QString::fromUtf8("café");
        // Covers three variations at once: no blank after the semicolon, quotes around the
        // charset, and upper case.
        QTest::newRow("quoted upper-case charset")
            << QByteArray("text/plain;charset=\"UTF-8\"") << QByteArray("caf\xc3\xa9")
            << QString::fromUtf8("café");
        QTest::newRow("unknown charset: ISO-8859-1")
            << QByteArray("text/plain; charset=x-unknown") << QByteArray("caf\xe9")
            << QString::fromUtf8("café");
    }
    void decodesAnswersByTheirCharset() {
        QFETCH(QByteArray, contentType);
        QFETCH(QByteArray, body);
        QFETCH(QString, expected);
        LapiResponse response;
        // A null QByteArray stands for "no such header" and leaves the entry out altogether, which
        // differs from a header with an empty value. The header goes in under its lower-case name.
        if (!contentType.isNull())
            response.headers.insert("content-type", contentType);
        response.body = body;
        QCOMPARE(response.text(), expected);
    }

    // Follows one full handshake: the request first goes out without credentials, the camera
    // refuses it with a challenge, and the same request is sent again with the digest answer. The
    // caller sees the second response alone.
    void answersTheChallengeOfTheCamera() {
        auto lapi = connector();
        const LapiResponse response =
            await(lapi->_requestHTTPPut(cameraAddress, loginPath, QString()));
        QCOMPARE(response.statusCode, 200);
        const QJsonArray requests = camera->newRequests();
        QCOMPARE(requests.size(), 2);
        // The first request must not carry an Authorization header, as no nonce is known before
        // the camera has sent its challenge.
        QVERIFY(requests[0]["authorization"].isNull());
        const QString authorization = authorizationOf(requests[1]);
        QVERIFY(authorization.startsWith("Digest username=\"admin\", realm=\"Nimbora Camera\", "
                                         "qop=\"auth\", nonce=\""));
        QCOMPARE(parameterOf(authorization, "nc"), "00000000");
        QCOMPARE(parameterOf(authorization, "uri"), loginPath);
        // An empty text is still a body, with its content type.
        for (const QJsonValue &request : requests) {
            QCOMPARE(request["contentType"].toString(), "text/plain; charset=utf-8");
            QCOMPARE(request["body"].toString(), QString());
        }
    }

    void sendsBodiesAsUtf8Text() {
        auto lapi = connector();
        const QString body = QString::fromUtf8(R"({"Name":"カメラ é"})");
        // The text holds characters outside ISO-8859-1, so it comes through unchanged only if it
        // is encoded as UTF-8, as the content type declares.
        await(lapi->_requestHTTPPut(cameraAddress, "/LAPI/V1.0/Anything", body));
        const QJsonArray requests = camera->newRequests();
        QCOMPARE(requests.size(), 2);
        QCOMPARE(requests[1]["body"].toString(), body);
        QCOMPARE(requests[1]["contentType"].toString(), "text/plain; charset=utf-8");
    }

    void getWithQueryAuthenticatesThePathAlone() {
        auto lapi = connector();
        const LapiResponse response =
            await(lapi->_requestHTTPGet(cameraAddress, "/LAPI/V1.0/System/FileDownload/FileStream",
                                        "FilePath=/tmp/log files.tgz"));
        // The camera accepted the digest (no 401): it has no such file, hence 404.
        QCOMPARE(response.statusCode, 404);
        const QJsonArray requests = camera->newRequests();
        QCOMPARE(requests.size(), 2);
        // The blank in the query is encoded as %20 on the wire while the slashes stay as they are.
        // The uri of the digest below leaves the query out, so target and uri differ on purpose.
        QCOMPARE(requests[1]["target"].toString(),
                 "/LAPI/V1.0/System/FileDownload/FileStream?FilePath=/tmp/log%20files.tgz");
        QCOMPARE(parameterOf(authorizationOf(requests[1]), "uri"),
                 "/LAPI/V1.0/System/FileDownload/FileStream");
    }

    void firstAnswerWithoutChallengeIsKept() {
        QVERIFY(camera->configure({{"noAuth", true}}));
        auto lapi = connector();
        QVERIFY(await(lapi->logIn()));
        const QJsonArray requests = camera->newRequests();
        // The first answer is not a refusal, so it is returned as it is. No authorization header
        // was built, which is why the nonce count is still 0 below.
        QCOMPARE(requests.size(), 1);
        QVERIFY(requests[0]["authorization"].isNull());
        QCOMPARE(lapi->nonceCount(), 0);
    }

    // Five calls are authorized in turn: log-in, GET, log-in, a refused log-in and a log-in again,
    // using the counts 0 to 4. The count belongs to the connector and not to a nonce, so neither a
    // new nonce nor a changed password sets it back.
    void nonceCountRunsOnAcrossRequestsAndLogIns() {
        auto lapi = connector();
        QVERIFY(await(lapi->logIn()));
        await(lapi->_requestHTTPGet(cameraAddress, "/LAPI/V1.1/System/Security/User"));
        QVERIFY(await(lapi->logIn()));
        // A wrong password still spends its count.
        lapi->password = "wrong";
        QVERIFY_THROWS_EXCEPTION(AuthenticationException, await(lapi->logIn()));
        lapi->password = "admin";
        QVERIFY(await(lapi->logIn()));

        QStringList counts;
        QSet<QString> nonces;
        for (const QJsonValue &request : camera->newRequests()) {
            // Each call opens with a request without credentials. Those spend no count and are
            // left out here.
            if (request["authorization"].isNull())
                continue;
            counts << parameterOf(authorizationOf(request), "nc");
            nonces << parameterOf(authorizationOf(request), "nonce");
        }
        QCOMPARE(counts, (QStringList{"00000000", "00000001", "00000002", "00000003", "00000004"}));
        // Every request met a fresh nonce; the count did not restart.
        QCOMPARE(nonces.size(), 5);
        QCOMPARE(lapi->nonceCount(), 5);
    }

    void overlappingRequestsNeverShareACount() {
        auto lapi = connector();
        // QCoro tasks start running when they are called, so all three requests are under way
        // before the first await. Each must take its own count when its header is built; reading
        // the count and raising it on either side of a suspension could hand the same one out
        // twice.
        auto first = lapi->logIn();
        auto second = lapi->_requestHTTPGet(cameraAddress, "/LAPI/V1.1/System/Security/User");
        auto third = lapi->logIn();
        QVERIFY(await(std::move(first)));
        QCOMPARE(await(std::move(second)).statusCode, 200);
        QVERIFY(await(std::move(third)));
        QStringList counts;
        for (const QJsonValue &request : camera->newRequests())
            if (!request["authorization"].isNull())
                counts << parameterOf(authorizationOf(request), "nc");
        // The order in which overlapping requests reach the camera is not fixed, so the counts are
        // sorted first. Sorting them as text works because they all have eight digits.
        counts.sort();
        QCOMPARE(counts, (QStringList{"00000000", "00000001", "00000002"}));
    }

    void wrongPasswordFailsWithAuthenticationException() {
        auto lapi = connector("not the password");
        try {
            await(lapi->logIn());
            QFAIL("logIn accepted a wrong password");
        } catch (const AuthenticationException &error) {
            QCOMPARE(QString::fromUtf8(error.what()), "AuthenticationException: Password error.");
        }
        // One request without credentials and one with them. A second refusal that does not call
        // the nonce stale ends the log-in, with no further try.
        QCOMPARE(camera->newRequests().size(), 2);
        // The fields keep their values after a failure.
        QCOMPARE(lapi->password, "not the password");
        QCOMPARE(lapi->ipAddress, cameraAddress);
    }

    // Each row changes the form of the challenge, yet the log-in must still take two requests: the
    // first digest answer has to be right, not reached by a retry. In the "no qop" row the
    // expected value is empty.
    void challengeVariantsAuthenticate_data() {
        QTest::addColumn<QJsonObject>("settings");
        QTest::addColumn<QString>("qop");
        QTest::newRow("standard") << QJsonObject{} << "auth";
        QTest::newRow("Base64 nonce ending in =") << QJsonObject{{"base64Nonce", true}} << "auth";
        QTest::newRow("no qop") << QJsonObject{{"noQop", true}} << "";
        QTest::newRow("opaque") << QJsonObject{{"digestVariant", "opaque"}} << "auth";
        QTest::newRow("SHA-256") << QJsonObject{{"digestVariant", "sha256"}} << "auth";
        QTest::newRow("SHA-256-sess") << QJsonObject{{"digestVariant", "sha256sess"}} << "auth";
        QTest::newRow("MD5-sess") << QJsonObject{{"digestVariant", "md5sess"}} << "auth";
        QTest::newRow("qop list") << QJsonObject{{"digestVariant", "qopList"}} << "auth";
        QTest::newRow("no blanks, bare values")
            << QJsonObject{{"digestVariant", "tight"}} << "auth";
        QTest::newRow("MD5 and SHA-256 offered")
            << QJsonObject{{"digestVariant", "several"}} << "auth";
    }
    void challengeVariantsAuthenticate() {
        QFETCH(QJsonObject, settings);
        QFETCH(QString, qop);
        QVERIFY(camera->configure(settings));
        auto lapi = connector();
        QVERIFY(await(lapi->logIn()));
        const QJsonArray requests = camera->newRequests();
        QCOMPARE(requests.size(), 2);
        QCOMPARE(parameterOf(authorizationOf(requests[1]), "qop"), qop);
    }

    // Three requests are expected: one without credentials, one whose nonce the camera calls
    // stale, and one answering the new challenge. That retry happens once and has to use the new
    // nonce, hence the comparison of the two.
    void staleNonceIsAnsweredOnceMore() {
        QVERIFY(camera->configure({{"digestVariant", "stale"}}));
        auto lapi = connector();
        QVERIFY(await(lapi->logIn()));
        const QJsonArray requests = camera->newRequests();
        QCOMPARE(requests.size(), 3);
        const QString first = parameterOf(authorizationOf(requests[1]), "nonce");
        const QString second = parameterOf(authorizationOf(requests[2]), "nonce");
        // The check for an empty value matters: a second request without an Authorization header
        // would give "", which also differs from the later nonce.
        QVERIFY(!first.isEmpty() && first != second);
        camera->clearRequests();
        // A wrong password is still a wrong password: the camera never calls its nonce stale.
        lapi->password = "wrong";
        QVERIFY_THROWS_EXCEPTION(AuthenticationException, await(lapi->logIn()));
        QCOMPARE(camera->newRequests().size(), 2);
        camera->configure({{"digestVariant", QString()}});
    }

    void serverDemandingTheWholeTarget() {
        // The simulator now expects the digest's uri to be the whole target, query included, where
        // the connector first offers the path alone.
        QVERIFY(camera->configure({{"digestUri", "target"}}));
        auto lapi = connector();
        // Without a query the path is the whole target: one authorized request.
        QVERIFY(await(lapi->logIn()));
        QCOMPARE(camera->newRequests().size(), 2);
        camera->clearRequests();
        const LapiResponse response = await(lapi->_requestHTTPGet(
            cameraAddress, "/LAPI/V1.0/System/Diagnosis/PackStatus", "FilePath=/tmp/a b.tgz"));
        QCOMPARE(response.statusCode, 200);
        const QJsonArray requests = camera->newRequests();
        // One request without credentials, one with the path as uri, which is refused, and one
        // with path and query as uri, which is accepted. The fallback is tried only where the two
        // forms differ, so a target without a query never costs the extra request.
        QCOMPARE(requests.size(), 3);
        QCOMPARE(parameterOf(authorizationOf(requests[1]), "uri"),
                 "/LAPI/V1.0/System/Diagnosis/PackStatus");
        QCOMPARE(parameterOf(authorizationOf(requests[2]), "uri"),
                 "/LAPI/V1.0/System/Diagnosis/PackStatus?FilePath=/tmp/a%20b.tgz");
        // A wrong password with a query: both forms refused, then the password is wrong.
        camera->clearRequests();
        lapi->password = "wrong";
        QVERIFY_THROWS_EXCEPTION(
            AuthenticationException,
            await(lapi->_requestHTTPGet(cameraAddress, "/LAPI/V1.0/System/Diagnosis/PackStatus",
                                        "FilePath=x")));
        // The fallback runs once here too: without credentials, path alone, whole target. Only
        // after both forms are refused is the password reported as wrong.
        QCOMPARE(camera->newRequests().size(), 3);
        camera->configure({{"digestUri", QString()}});
    }

    void unanswerableChallengeIsNotAWrongPassword_data() {
        QTest::addColumn<QString>("variant");
        QTest::newRow("Basic") << "basic";
        QTest::newRow("auth-int only") << "authInt";
        QTest::newRow("SHA-512-256") << "sha512";
    }
    // The three variants match rows that tellsUnanswerableChallenges expects to be false. The
    // error has a type of its own, so a caller can avoid asking the user for another password when
    // no password would help.
    void unanswerableChallengeIsNotAWrongPassword() {
        QFETCH(QString, variant);
        QVERIFY(camera->configure({{"digestVariant", variant}}));
        auto lapi = connector();
        try {
            await(lapi->logIn());
            QFAIL("the log-in went through");
        } catch (const UnsupportedAuthenticationException &error) {
            QCOMPARE(QString::fromUtf8(error.what()),
                     "UnsupportedAuthenticationException: The camera asks for an authentication "
                     "this program does not support.");
        }
        // Nothing was sent with the password.
        QCOMPARE(camera->newRequests().size(), 1);
        camera->configure({{"digestVariant", QString()}});
    }

    void failuresOfTheTransport_data() {
        QTest::addColumn<QString>("address");
        QTest::addColumn<QJsonObject>("settings");
        QTest::addColumn<QString>("printed"); // start of what() of the error
        // A 401 without a challenge is neither a wrong password nor a transport failure: it gives
        // a LAPIException whose message is empty, so what() holds the type name and nothing after
        // the colon and blank.
        QTest::newRow("401 without challenge")
            << cameraAddress << QJsonObject{{"noChallenge", true}} << "LAPIException: ";
        QTest::newRow("silent camera")
            << cameraAddress << QJsonObject{{"silent", true}} << "HttpClientException: ";
        QTest::newRow("nobody listening")
            << "127.0.7.99" << QJsonObject{} << "HttpClientException: ";
    }
    void failuresOfTheTransport() {
        QFETCH(QString, address);
        QFETCH(QJsonObject, settings);
        QFETCH(QString, printed);
        QVERIFY(camera->configure(settings));
        auto lapi = connector();
        lapi->ipAddress = address;
        // Shortens the wait for the "silent camera" row, which otherwise ends only when the
        // default transfer timeout runs out.
        lapi->setTransferTimeout(std::chrono::milliseconds(300));
        try {
            await(lapi->logIn());
            QFAIL("logIn did not fail");
        } catch (const IOException &error) {
            QVERIFY2(QString::fromUtf8(error.what()).startsWith(printed), error.what());
            if (printed.startsWith("LAPIException"))
                QCOMPARE(error.message(), QString());
        }
    }

    // logIn returns true only when the body is a JSON object whose Response object has a
    // ResponseCode that is the number 0. Anything else in these rows gives false and not an
    // exception, even a body that cannot be parsed.
    void logInJudgesTheResponseCodeOnly_data() {
        QTest::addColumn<QJsonObject>("settings");
        QTest::addColumn<bool>("expected");
        // rawBodies maps "METHOD path" to the body the camera sends for that request, so this key
        // has to match the log-in request exactly.
        const QString login = "PUT " + loginPath;
        QTest::newRow("codes 0") << QJsonObject{} << true;
        QTest::newRow("response code 1") << QJsonObject{{"responseCode", 1}} << false;
        // StatusCode and, in the next row, the HTTP status have no influence: with ResponseCode 0
        // the log-in counts as successful even on HTTP 500.
        QTest::newRow("status code not 0") << QJsonObject{{"statusCode", 7}} << true;
        QTest::newRow("HTTP 500 with code 0") << QJsonObject{{"httpStatus", 500}} << true;
        QTest::newRow("not JSON") << QJsonObject{{"notJson", true}} << false;
        QTest::newRow("empty body")
            << QJsonObject{{"rawBodies", QJsonObject{{login, ""}}}} << false;
        QTest::newRow("no Response")
            << QJsonObject{{"rawBodies", QJsonObject{{login, "{}"}}}} << false;
        QTest::newRow("no ResponseCode")
            << QJsonObject{{"rawBodies", QJsonObject{{login, R"({"Response":{}})"}}}} << false;
        // The text "0" is not converted. Reading the code leniently, or with a default of 0 when
        // it is missing, would turn malformed answers into successful log-ins.
        QTest::newRow("code as text")
            << QJsonObject{{"rawBodies",
                            QJsonObject{{login, R"({"Response":{"ResponseCode":"0"}})"}}}}
            << false;
        QTest::newRow("Response not an object")
            << QJsonObject{{"rawBodies", QJsonObject{{login, R"({"Response":0})"}}}} << false;
        QTest::newRow("array") << QJsonObject{{"rawBodies", QJsonObject{{login, "[0]"}}}} << false;
    }
    void logInJudgesTheResponseCodeOnly() {
        QFETCH(QJsonObject, settings);
        QFETCH(bool, expected);
        QVERIFY(camera->configure(settings));
        auto lapi = connector();
        QCOMPARE(await(lapi->logIn()), expected);
    }

    // A peer that redirects the request elsewhere gets neither the request nor the digest answer
    // sent on, and its redirect is no answer: the other host, which would accept anything,
    // receives nothing.
    void redirectsAreNotFollowed_data() {
        QTest::addColumn<QByteArray>("status");
        // Clients commonly turn a 302 into a GET, while 307 and 308 ask for the same method and
        // body again. The rows thus cover both ways in which a request could be sent on.
        QTest::newRow("302") << QByteArray("302 Found");
        QTest::newRow("307") << QByteArray("307 Temporary Redirect");
        QTest::newRow("308") << QByteArray("308 Permanent Redirect");
    }
    void redirectsAreNotFollowed() {
        QFETCH(QByteArray, status);
        ScriptedHttpPeer elsewhere;
        // This is a body logIn accepts. If the redirect were followed, logIn would return true and
        // the expected exception would be missing, so the test cannot pass by accident.
        const QByteArray accepted = R"({"Response":{"ResponseCode":0}})";
        elsewhere.answer =
            "HTTP/1.1 200 OK\r\nContent-Length: " + QByteArray::number(accepted.size()) +
            "\r\nConnection: close\r\n\r\n" + accepted;
        // The second peer comes after elsewhere because its Location header is built from the URL
        // of that one, which must already be known.
        ScriptedHttpPeer peer;
        peer.answer = "HTTP/1.1 " + status + "\r\nLocation: " + elsewhere.url(loginPath).toUtf8() +
                      "\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
        auto lapi = connector();
        lapi->ipAddress = QStringLiteral("127.0.0.1");
        lapi->setPort(peer.port());
        QVERIFY_THROWS_EXCEPTION(HttpClientException, await(lapi->logIn()));
        QCOMPARE(peer.requests, 1);
        QCOMPARE(elsewhere.requests, 0);
    }

    void connectorMayGoWhileARequestRuns() {
        QVERIFY(camera->configure({{"silent", true}}));
        auto lapi = connector();
        lapi->setTransferTimeout(std::chrono::milliseconds(300));
        // The task has begun its request by the time logIn returns, so the connector is destroyed
        // while the coroutine is suspended. From there on the coroutine must not touch members of
        // the connector; what it needs, the shortened timeout included, has to outlive it. The
        // request then still ends with its ordinary timeout error.
        QCoro::Task<bool> running = lapi->logIn();
        lapi.reset();
        QVERIFY_THROWS_EXCEPTION(HttpClientException, await(std::move(running)));
    }
};

// Runs the tests under a QCoreApplication, which gives the network requests an event loop without
// needing a display. The moc file is included below because the Q_OBJECT class is defined in this
// source file and not in a header.
QTEST_GUILESS_MAIN(TestLocalDeviceConnector)
#include "test_local_device_connector.moc"
