#include "cloud/cloud_tokens.h"
#include "cloud/redid_ave_api_caller.h"
#include "cloud_simulator_process.h"
#include "core/http_body.h"
#include "core/settings.h"
#include "raw_http.h"
#include "test_support.h"

#include <qcoroabstractsocket.h>
#include <QDateTime>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <QTimer>
#include <QUrlQuery>

using TestSupport::await;
using json = nlohmann::ordered_json;

namespace {
// Every log message of the run, to check what is (and is never) written.
QStringList &logLines() {
    static QStringList lines;
    return lines;
}

// Keeps only the text; type and context are dropped, and nothing is passed on to the handler that
// was installed before.
void captureLog(QtMsgType, const QMessageLogContext &, const QString &message) {
    logLines().append(message);
}

// A raw HTTP request to the redirect listener (which runs in this thread); gives the whole
// answer once the listener closes the connection.
QByteArray rawRequest(quint16 port, const QByteArray &target) {
    return RawHttp::request(QHostAddress(QHostAddress::LocalHost), port, target);
}

// Tells from outside whether something accepts connections on the port, so a test need not rely on
// the caller's own isListening(). Connection, error and the 5 second timer each end the wait, and
// only the first leaves the socket connected.
bool portOpen(quint16 port) {
    QTcpSocket socket;
    QEventLoop loop;
    QObject::connect(&socket, &QTcpSocket::connected, &loop, &QEventLoop::quit);
    QObject::connect(&socket, &QTcpSocket::errorOccurred, &loop, &QEventLoop::quit);
    QTimer::singleShot(5000, &loop, &QEventLoop::quit);
    socket.connectToHost(QHostAddress::LocalHost, port);
    // The nested loop keeps events of this thread running, which matters because the listener
    // being probed lives in the same thread.
    loop.exec();
    return socket.state() == QAbstractSocket::ConnectedState;
}

// The headers of a recorded request, in order.
QStringList headerNames(const json &request) {
    // Each header is recorded as an array with its name at index 0. Names are lower-cased because
    // HTTP does not distinguish their case.
    QStringList names;
    for (const json &header : request.at("headers"))
        names.append(QString::fromStdString(header.at(0).get<std::string>()).toLower());
    return names;
}

// The ids() overloads flatten a list into one string, so that a single comparison covers content,
// order and length. Two projects give "p1=One,p2=Two", and an empty list gives an empty string.
QString ids(const QList<Project> &list) {
    QStringList out;
    for (const auto &item : list)
        out.append(item.id + QLatin1Char('=') + item.name);
    return out.join(QLatin1Char(','));
}
QString ids(const QList<CameraGroup> &list) {
    QStringList out;
    for (const auto &item : list)
        out.append(item.id + QLatin1Char('=') + item.name);
    return out.join(QLatin1Char(','));
}
// Camera entries carry all five fields, as in "c1=A/M/S1/g1", so a value read into the wrong field
// shows up.
QString ids(const QList<Camera> &list) {
    QStringList out;
    for (const auto &item : list)
        out.append(item.id + QLatin1Char('=') + item.name + QLatin1Char('/') + item.modelName +
                   QLatin1Char('/') + item.serialNumber + QLatin1Char('/') + item.cameraGroup);
    return out.join(QLatin1Char(','));
}

// The callers pass text ending in Z, so the result does not depend on the time zone of the
// machine. The milliseconds are kept.
qint64 utcMs(const char *text) {
    return QDateTime::fromString(QLatin1String(text), Qt::ISODateWithMs).toMSecsSinceEpoch();
}
} // namespace

class TestCloudCamApiCaller : public QObject {
    Q_OBJECT

    std::unique_ptr<CloudSimulatorProcess> sim;
    // The simulator's data as it was at the start. Tests that need other data change a copy of it,
    // because init() sends this one back before the next test.
    json initialData;

    // Without a store the caller gets a memory store of its own, so nothing saved by one caller
    // can turn up in another. Tests about saving pass their own store in order to look into it or
    // share it.
    std::unique_ptr<RedidAveAPICaller> newCaller(std::shared_ptr<TokenStore> store = {}) {
        if (!store)
            store = std::make_shared<MemoryTokenStore>();
        return std::make_unique<RedidAveAPICaller>(store, sim->connection());
    }

    // A caller holding a fresh, valid token pair issued by the simulator.
    std::unique_ptr<RedidAveAPICaller> signedInCaller() {
        auto caller = newCaller();
        // The simulator has to know the pair before the caller uses it, otherwise requests would
        // be refused as in listsFromService(). The caller gets the same two strings and an expiry
        // one hour (3,600,000 ms) ahead by the real clock.
        sim->control("POST", QStringLiteral("tokens"),
                     {{"access_token", "test-access"}, {"refresh_token", "test-refresh"}});
        caller->setTokens(QStringLiteral("test-access"),
                          QDateTime::currentMSecsSinceEpoch() + 3600000,
                          QStringLiteral("test-refresh"));
        return caller;
    }

private slots:
    // The data is fetched here, before any test can change it; init() relies on that to restore
    // it.
    void initTestCase() {
        qInstallMessageHandler(captureLog);
        sim = std::make_unique<CloudSimulatorProcess>();
        initialData = sim->control("GET", QStringLiteral("data"));
    }
    void cleanupTestCase() { sim.reset(); }
    // Runs before every test and every data row. Emptying the recorded requests and the log lets
    // tests count requests from zero and search the log for their own messages only.
    void init() {
        sim->control("POST", QStringLiteral("misbehave"), {{"mode", "none"}});
        sim->setData(initialData);
        sim->clearRequests();
        logLines().clear();
    }

    // --- The sign-in and its redirect listener ---

    void authorizationAddress() {
        // Checks the address the browser would be given. The fixed part is compared literally up
        // to "state="; the values after it are checked by length or by name.
        auto caller = newCaller();
        QString opened;
        // This opener only records the address. No browser runs, so no redirect comes and the
        // listener stays open until it is cancelled.
        caller->setUrlOpener([&](const QString &url) { opened = url; });
        await(caller->authorize([] {}));
        const quint16 port = caller->connection().redirectPort;
        const QString expected =
            QStringLiteral("https://") + sim->host() +
            QStringLiteral("/oauth/authorize/?response_type=code&client_id=") +
            Settings::defaults().clientId +
            QStringLiteral("&redirect_url=http%3a%2f%2flocalhost%3a") + QString::number(port) +
            QStringLiteral("%2foauth%2fredirect%2f&scope=ident+read+write&state=");
        QVERIFY2(opened.startsWith(expected), qPrintable(opened));
        const QUrlQuery query{QUrl(opened)};
        QVERIFY(query.queryItemValue(QStringLiteral("state")).size() >= 22);
        // The S256 method sends a SHA-256 hash in unpadded base64url: 32 bytes make 43 characters.
        QCOMPARE(query.queryItemValue(QStringLiteral("code_challenge")).size(), 43);
        QCOMPARE(query.queryItemValue(QStringLiteral("code_challenge_method")),
                 QStringLiteral("S256"));
        QVERIFY(caller->isListening());
        // Cancelling has to give the port back as well, which is why a real connection attempt
        // follows.
        caller->cancelAuthorization();
        QVERIFY(!portOpen(port));
    }

    void listener_data() {
        QTest::addColumn<QStringList>("targets");
        QTest::addColumn<QString>("code");
        QTest::addColumn<bool>("listeningAfterFirst");
        QTest::addColumn<QString>("logged");
        // Which request's page says "Authenticated" (-1: none); every other one says the sign-in
        // did not complete.
        QTest::addColumn<int>("acceptedAt");

        QTest::newRow("code") << QStringList{"/oauth/redirect/?code=c0de-1&state={state}"}
                              << "c0de-1" << false << "uri: /oauth/redirect/" << 0;
        QTest::newRow("error only")
            << QStringList{"/oauth/redirect/?error=access_denied&state={state}"} << "" << false
            << "error: access_denied" << -1;
        QTest::newRow("error beside a code")
            << QStringList{"/oauth/redirect/?code=c0de-7&error=server_error&state={state}"}
            << "c0de-7" << false << "error: server_error" << -1;
        QTest::newRow("no code") << QStringList{"/oauth/redirect/?state={state}"} << "" << false
                                 << "uri: /oauth/redirect/" << -1;
        QTest::newRow("other path first")
            << QStringList{"/favicon.ico", "/oauth/redirect/?code=c0de-2&state={state}"} << "c0de-2"
            << true << "uri: /favicon.ico" << 1;
        // A stray redirect (any web page can make the browser send one) is answered and ignored;
        // the real one still ends the sign-in.
        QTest::newRow("wrong state first")
            << QStringList{"/oauth/redirect/?code=c0de-3&state=forged",
                           "/oauth/redirect/?code=c0de-5&state={state}"}
            << "c0de-5" << true << "state mismatch" << 1;
        QTest::newRow("no state first")
            << QStringList{"/oauth/redirect/?code=c0de-4", "/oauth/redirect/?error=x",
                           "/oauth/redirect/?code=c0de-6&state={state}"}
            << "c0de-6" << true << "state mismatch" << 2;
    }
    void listener() {
        QFETCH(QStringList, targets);
        QFETCH(QString, code);
        QFETCH(bool, listeningAfterFirst);
        QFETCH(QString, logged);
        QFETCH(int, acceptedAt);

        auto caller = newCaller();
        QString opened;
        caller->setUrlOpener([&](const QString &url) { opened = url; });
        int redirects = 0;
        await(caller->authorize([&] { ++redirects; }));
        const QString state = QUrlQuery(QUrl(opened)).queryItemValue(QStringLiteral("state"));
        const quint16 port = caller->connection().redirectPort;

        for (int i = 0; i < targets.size(); ++i) {
            const QByteArray target = QString(targets.at(i)).replace("{state}", state).toUtf8();
            const QByteArray answer = rawRequest(port, target);
            QVERIFY2(answer.startsWith("HTTP/1.1 200 OK\r\n"), answer.constData());
            QVERIFY(answer.contains("Content-Type: text/html; charset=utf-8\r\n"));
            QVERIFY2(answer.contains("\r\n\r\n<!DOCTYPE html>\n<html lang=\"en\"><head><meta "
                                     "charset=\"utf-8\"><title>Nimbora Assistant</title></head>"),
                     answer.constData());
            QVERIFY2(answer.endsWith(i == acceptedAt
                                         ? "<p>Authenticated. Please close this website.</p>"
                                           "</body></html>\n"
                                         : "<p>The sign-in did not complete. Please return to "
                                           "Nimbora Assistant and try again.</p></body></html>\n"),
                     answer.constData());
            QTRY_VERIFY(logLines().join('\n').contains(QStringLiteral("uri: ")));
            if (i + 1 < targets.size()) {
                QCOMPARE(redirects, 0);
                QCOMPARE(caller->isListening(), listeningAfterFirst);
            }
        }
        QTRY_COMPARE(redirects, 1);
        QCOMPARE(caller->code(), code);
        QVERIFY(!caller->isListening());
        QTRY_VERIFY(!portOpen(port));
        const QString log = logLines().join('\n');
        QVERIFY2(log.contains(logged), qPrintable(log));
        // The code travels in the query, which is never logged.
        QVERIFY(!log.contains(QStringLiteral("c0de")));
    }

    void listenerPageInJapanese() {
        auto caller = newCaller();
        caller->setRedirectPages(
            {QStringLiteral("ja"),
             QStringLiteral("認証されました。このウェブサイトを閉じてください。"),
             QStringLiteral("サインインは完了しませんでした。")});
        QString opened;
        caller->setUrlOpener([&](const QString &url) { opened = url; });
        await(caller->authorize([] {}));
        const quint16 port = caller->connection().redirectPort;
        const QByteArray stray = rawRequest(port, "/favicon.ico");
        QVERIFY(stray.contains("<html lang=\"ja\">"));
        QVERIFY(stray.endsWith(
            QStringLiteral("<p>サインインは完了しませんでした。</p></body></html>\n").toUtf8()));
        const QString state = QUrlQuery(QUrl(opened)).queryItemValue(QStringLiteral("state"));
        const QByteArray redirect =
            rawRequest(port, "/oauth/redirect/?code=c0de-ja&state=" + state.toUtf8());
        QVERIFY(redirect.endsWith(
            QStringLiteral(
                "<p>認証されました。このウェブサイトを閉じてください。</p></body></html>\n")
                .toUtf8()));
    }

    void listenerPortTaken() {
        // Port 0 lets the system choose a free port. The server keeps it for the whole test, so
        // the caller's own attempt to listen on it has to fail.
        QTcpServer squatter;
        QVERIFY(squatter.listen(QHostAddress::LocalHost, 0));
        CloudConnection connection = sim->connection();
        connection.redirectPort = squatter.serverPort();
        RedidAveAPICaller caller(std::make_shared<MemoryTokenStore>(), connection);
        bool opened = false;
        caller.setUrlOpener([&](const QString &) { opened = true; });
        // The failure has to come before the browser is opened: otherwise the user would sign in
        // and be redirected to a port the caller does not own.
        QVERIFY_THROWS_EXCEPTION(RedidAveAPIException, await(caller.authorize([] {})));
        QVERIFY(!opened);
        QVERIFY(!caller.isListening());
    }

    void signInThroughBrowser() {
        auto store = std::make_shared<MemoryTokenStore>();
        auto caller = newCaller(store);
        caller->setUrlOpener(sim->browser());
        bool redirected = false;
        await(caller->authorize([&] { redirected = true; }));
        QTRY_VERIFY_WITH_TIMEOUT(redirected, 15000);
        const QString code = caller->code();
        QVERIFY(!code.isEmpty());
        QVERIFY(await(caller->prepareBearerToken()));
        // The code is good for one exchange only: it is not kept.
        QVERIFY(caller->code().isEmpty());
        QVERIFY(caller->hasAccessToken());
        QCOMPARE(await(caller->getAuthenticatedUser()), QStringLiteral("installer@example.com"));

        // The code exchange: the form fields in their order, the verifier last.
        const json requests = sim->requests();
        json exchange;
        for (const json &request : requests) {
            if (request.at("target") == "/api/v1/auth/oauth/token/")
                exchange = request;
        }
        const QString body = QString::fromStdString(exchange.at("body").get<std::string>());
        const Settings defaults = Settings::defaults();
        const QString expected = QStringLiteral("grant_type=authorization_code&client_id=") +
                                 defaults.clientId + QStringLiteral("&client_secret=") +
                                 defaults.clientSecret +
                                 QStringLiteral("&redirect_uri=http%3A%2F%2Flocalhost%3A") +
                                 QString::number(caller->connection().redirectPort) +
                                 QStringLiteral("%2Foauth%2Fredirect%2F&code=");
        QVERIFY2(body.startsWith(expected), qPrintable(body));
        QVERIFY(body.contains(QStringLiteral("&code_verifier=")));
        QVERIFY(!headerNames(exchange).contains(QStringLiteral("authorization")));

        await(caller->save());
        QCOMPARE(
            store->values().value(CloudTokens::keyFor(CloudTokens::accessTokenKey, caller->host())),
            caller->accessToken());
        const QString log = logLines().join('\n');
        QVERIFY(!log.contains(caller->accessToken()));
        QVERIFY(!log.contains(caller->refreshToken()));
        QVERIFY(!log.contains(code));
    }

    // A code must be exchanged with the verifier of its own sign-in.
    void exchangeWithWrongVerifierFails() {
        // The first sign-in really delivers a code. The second replaces the verifier but never
        // gets a redirect, so any code still at hand belongs to the first and does not fit the new
        // verifier.
        auto caller = newCaller();
        caller->setUrlOpener(sim->browser());
        bool redirected = false;
        await(caller->authorize([&] { redirected = true; }));
        QTRY_VERIFY_WITH_TIMEOUT(redirected, 15000);
        // An opener that does nothing keeps the second sign-in from receiving a code of its own.
        caller->setUrlOpener([](const QString &) {});
        await(caller->authorize([] {})); // a new sign-in: a new verifier
        caller->cancelAuthorization();
        QVERIFY(!await(caller->prepareBearerToken()));
        QVERIFY(caller->accessToken().isEmpty());
        // A failed exchange ends the sign-in too: nothing of it is kept.
        QVERIFY(caller->code().isEmpty());
    }

    // --- Token answers ---

    void tokenAnswers_data() {
        // Three outcomes are told apart: a complete answer is taken over, an answer without the
        // needed keys gives false, and a key with a value of the wrong type throws.
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("contentType");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("outcome"); // "true", "false" or "type error"

        QTest::newRow("all three keys")
            << 200 << QByteArray("application/json")
            << QByteArray(R"({"access_token":"A2","expires_in":60,"refresh_token":"R2"})")
            << "true";
        // All three keys are required. Even with status 200 the new access token is not used when
        // the refresh token is missing.
        QTest::newRow("missing refresh_token")
            << 200 << QByteArray("application/json")
            << QByteArray(R"({"access_token":"A2","expires_in":60})") << "false";
        QTest::newRow("OAuth error object")
            << 400 << QByteArray("application/json") << QByteArray(R"({"error":"invalid_grant"})")
            << "false";
        QTest::newRow("HTML error page") << 500 << QByteArray("text/html")
                                         << QByteArray("<html><body>Oops</body></html>") << "false";
        QTest::newRow("array") << 200 << QByteArray("application/json") << QByteArray("[1,2]")
                               << "false";
        // Text that looks like a number is not converted: "60" is a type error, not 60 seconds.
        QTest::newRow("expires_in as text")
            << 200 << QByteArray("application/json")
            << QByteArray(R"({"access_token":"A2","expires_in":"60","refresh_token":"R2"})")
            << "type error";
        QTest::newRow("refresh_token as number")
            << 200 << QByteArray("application/json")
            << QByteArray(R"({"access_token":"A2","expires_in":60,"refresh_token":7})")
            << "type error";
        // The byte E9 is a letter in Latin-1 but malformed as UTF-8 at this place, so the row
        // passes only if the charset in the content type is followed.
        QTest::newRow("Latin-1 answer")
            << 200 << QByteArray("application/json; charset=iso-8859-1")
            << QByteArray("{\"access_token\":\"A\xe9\",\"expires_in\":60,\"refresh_token\":\"R2\"}")
            << "true";
    }
    void tokenAnswers() {
        QFETCH(int, status);
        QFETCH(QByteArray, contentType);
        QFETCH(QByteArray, body);
        QFETCH(QString, outcome);

        auto caller = newCaller();
        // A fixed clock makes the new expiry exact. The old values A1, 5 and R1 differ from those
        // in the table, so it is visible whether an answer was taken over or left alone.
        caller->setNow([] { return qint64(1000000); });
        caller->setTokens(QStringLiteral("A1"), 5, QStringLiteral("R1"));
        sim->answer(QStringLiteral("/api/v1/auth/oauth/token/"), status, body, contentType);
        if (outcome == QLatin1String("type error")) {
            QVERIFY_THROWS_EXCEPTION(CloudTypeError, await(caller->refreshBearerToken()));
        } else {
            QCOMPARE(await(caller->refreshBearerToken()), outcome == QLatin1String("true"));
        }
        if (outcome == QLatin1String("true")) {
            // Not compared with "A2" directly, because the Latin-1 row delivers an A followed by
            // an accented letter.
            QVERIFY(caller->accessToken().startsWith(QLatin1Char('A')) &&
                    caller->accessToken() != QLatin1String("A1"));
            // expires_in is in seconds and the expiry in milliseconds: 60 seconds after 1,000,000
            // is 1,060,000.
            QCOMPARE(caller->expires(), qint64(1000000 + 60000));
            QCOMPARE(caller->refreshToken(), QStringLiteral("R2"));
        } else {
            // Nothing of a refused or malformed answer is taken over.
            QCOMPARE(caller->accessToken(), QStringLiteral("A1"));
            // The expiry must stay with the old token; a new expiry next to an old token would
            // make it look valid for the wrong time.
            QCOMPARE(caller->expires(), qint64(5));
            QCOMPARE(caller->refreshToken(), QStringLiteral("R1"));
        }
        // The refresh form, in its order.
        const json request = sim->requests().back();
        const Settings defaults = Settings::defaults();
        // The whole body is compared, so an additional field would fail too. The old refresh token
        // R1 is what gets sent, whatever the answer turns out to be.
        QCOMPARE(QString::fromStdString(request.at("body").get<std::string>()),
                 QStringLiteral("grant_type=refresh_token&client_id=%1&client_secret=%2"
                                "&refresh_token=R1")
                     .arg(defaults.clientId, defaults.clientSecret));
        QVERIFY(!logLines().join('\n').contains(QStringLiteral("A2")));
    }

    // Uses the simulator's own token answer instead of a canned one. The expiry has to be one hour
    // after the moment of receipt, with the half second preserved rather than rounded away.
    void expiryArithmetic() {
        auto caller = signedInCaller();
        const qint64 received = utcMs("2026-12-15T12:00:00.500Z");
        caller->setNow([&] { return received; });
        QVERIFY(await(caller->refreshBearerToken()));
        QCOMPARE(caller->expires(), utcMs("2026-12-15T13:00:00.500Z"));
    }

    // The limit itself is already too late: a token is valid only while the time is strictly
    // before the expiry.
    void hasAccessToken_data() {
        QTest::addColumn<qint64>("offset");
        QTest::addColumn<bool>("valid");
        QTest::newRow("a millisecond before expiry") << qint64(-1) << true;
        QTest::newRow("at the expiry millisecond") << qint64(0) << false;
        QTest::newRow("after expiry") << qint64(1) << false;
    }
    void hasAccessToken() {
        QFETCH(qint64, offset);
        QFETCH(bool, valid);
        auto caller = newCaller();
        const qint64 expiry = utcMs("2026-12-15T13:00:00.500Z");
        caller->setTokens(QStringLiteral("A"), expiry, QStringLiteral("R"));
        // The clock is set relative to the expiry. An offset of -1 makes it 13:00:00.499, the last
        // millisecond at which the token counts as valid.
        caller->setNow([&] { return expiry + offset; });
        QCOMPARE(caller->hasAccessToken(), valid);
        // This call empties both tokens. In the row just before the expiry the clock has not
        // moved, so the change from true to false comes from the call.
        caller->initLogInfo();
        QVERIFY(!caller->hasAccessToken());
        QVERIFY(caller->accessToken().isEmpty() && caller->refreshToken().isEmpty());
    }

    // With no refresh token there is nothing to ask for, so the result is false without a request
    // and without an exception.
    void refreshWithoutRefreshTokenSendsNothing() {
        auto caller = newCaller();
        QVERIFY(!await(caller->refreshBearerToken()));
        QCOMPARE(sim->requests().size(), size_t(0));
    }

    // --- The store ---

    // Tokens are kept per host: the built-in host under the store's own names, any other host
    // under names that carry it. Signing in to a test host leaves the real sign-in as it was, and
    // no host is ever given another host's tokens.
    void tokensAreBoundToTheirHost() {
        auto store = std::make_shared<MemoryTokenStore>();
        const auto callerFor = [&store](const QString &host) {
            CloudConnection connection;
            connection.host = host;
            return std::make_unique<RedidAveAPICaller>(store, connection);
        };
        const QString builtIn = Settings::defaults().cloudHost;
        auto real = callerFor(builtIn);
        real->setTokens(QStringLiteral("real-access"), 1, QStringLiteral("real-refresh"));
        await(real->save());
        auto test = callerFor(QStringLiteral("Test.Example:8443"));
        test->setTokens(QStringLiteral("test-access"), 2, QStringLiteral("test-refresh"));
        await(test->save());

        const QHash<QString, QString> expected{
            {QStringLiteral("accessTokenProduction"), QStringLiteral("real-access")},
            {QStringLiteral("expiresProduction"), QStringLiteral("1")},
            {QStringLiteral("refreshTokenProduction"), QStringLiteral("real-refresh")},
            {QStringLiteral("accessTokenProduction@test.example:8443"),
             QStringLiteral("test-access")},
            {QStringLiteral("expiresProduction@test.example:8443"), QStringLiteral("2")},
            {QStringLiteral("refreshTokenProduction@test.example:8443"),
             QStringLiteral("test-refresh")}};
        QCOMPARE(store->values(), expected);

        const struct {
            QString host;
            QString accessToken;
        } reads[] = {{builtIn, QStringLiteral("real-access")},
                     {builtIn.toUpper(), QStringLiteral("real-access")},
                     {QStringLiteral("test.example:8443"), QStringLiteral("test-access")},
                     {QStringLiteral("test.example"), QString()},
                     {QStringLiteral("elsewhere.example"), QString()}};
        for (const auto &read : reads) {
            auto reader = callerFor(read.host);
            await(reader->load());
            QCOMPARE(reader->accessToken(), read.accessToken);
        }

        await(test->removeSaved());
        QCOMPARE(store->values().size(), 3);
        QCOMPARE(store->values().value(QStringLiteral("accessTokenProduction")),
                 QStringLiteral("real-access"));
    }

    void storeRoundTrip() {
        auto store = std::make_shared<MemoryTokenStore>();
        auto caller = newCaller(store);
        caller->setTokens(QStringLiteral("acc"), 1765800000500, QStringLiteral("ref"));
        await(caller->save());
        QCOMPARE(
            store->values().value(CloudTokens::keyFor(CloudTokens::expiresKey, caller->host())),
            QStringLiteral("1765800000500"));

        auto second = newCaller(store);
        await(second->load());
        QCOMPARE(second->accessToken(), QStringLiteral("acc"));
        QCOMPARE(second->expires(), qint64(1765800000500));
        QCOMPARE(second->refreshToken(), QStringLiteral("ref"));

        // A stored expiry that is not a number leaves the one in hand.
        await(store->write(CloudTokens::keyFor(CloudTokens::expiresKey, caller->host()),
                           QStringLiteral("tomorrow")));
        second->setTokens(QStringLiteral("x"), 42, QStringLiteral("y"));
        await(second->load());
        QCOMPARE(second->expires(), qint64(42));
        QCOMPARE(second->accessToken(), QStringLiteral("acc"));

        await(caller->removeSaved());
        QVERIFY(store->values().isEmpty());
        // Missing entries leave the fields as they are.
        await(second->load());
        QCOMPARE(second->accessToken(), QStringLiteral("acc"));
    }

    // --- Resources ---

    void lists_data() {
        // The rows follow a few rules: an entry lacking a required key is skipped, a value of the
        // wrong type throws, and a body that is not JSON or has no results gives an empty list.
        // Unknown keys are ignored.
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("expected"); // "type error" for a failure

        // A next address is present, yet the two entries already reach the count of 2, so no
        // second page may be requested.
        QTest::newRow("projects with paging keys")
            << "projects"
            << QByteArray(
                   R"({"count":2,"next":"https://x/?page=2","previous":null,)"
                   R"("results":[{"id":"p1","name":"One","extra":1},{"id":"p2","name":"Two"}]})")
            << "p1=One,p2=Two";
        QTest::newRow("project without name skipped")
            << "projects"
            << QByteArray(
                   R"({"results":[{"id":"p1","name":"One"},{"id":"p2"},{"id":"p3","name":"Three"}]})")
            << "p1=One,p3=Three";
        QTest::newRow("projects: not JSON") << "projects" << QByteArray("<html>502</html>") << "";
        QTest::newRow("projects: no results")
            << "projects" << QByteArray(R"({"detail":"x"})") << "";
        QTest::newRow("projects: id as number")
            << "projects" << QByteArray(R"({"results":[{"id":1,"name":"One"}]})") << "type error";
        QTest::newRow("projects: results not a list")
            << "projects" << QByteArray(R"({"results":{"id":"p1"}})") << "type error";
        // The count of 3 includes the nameless entry although only two groups come out, and one
        // request still has to be enough.
        QTest::newRow("groups with a nameless entry")
            << "groups"
            << QByteArray(
                   R"({"count":3,"results":[{"id":"g1","name":"G"},{"name":"x"},{"id":"g2","name":"H"}]})")
            << "g1=G,g2=H";
        QTest::newRow("groups: not JSON") << "groups" << QByteArray("Bad Gateway") << "";
        // A list at the top level counts as an answer without results and gives an empty list,
        // unlike a wrong type inside results, which throws.
        QTest::newRow("groups: a JSON list") << "groups" << QByteArray("[]") << "";
        QTest::newRow("groups: entry not an object")
            << "groups" << QByteArray(R"({"results":["g1"]})") << "type error";
        QTest::newRow("camera without camera_group skipped")
            << "cameras"
            << QByteArray(
                   R"({"results":[)"
                   R"({"id":"c1","name":"A","model_name":"M","serial_number":"S1","camera_group":"g1"},)"
                   R"({"id":"c2","name":"B","model_name":"M","serial_number":"S2"},)"
                   R"({"id":"c3","name":"C","model_name":"M","serial_number":"S3","camera_group":"g2","x":0}]})")
            << "c1=A/M/S1/g1,c3=C/M/S3/g2";
        // Null is not the same as missing: a camera without the key would be skipped, but a key
        // holding null is a value of the wrong type.
        QTest::newRow("cameras: null serial number")
            << "cameras"
            << QByteArray(
                   R"({"results":[{"id":"c1","name":"A","model_name":"M","serial_number":null,"camera_group":"g1"}]})")
            << "type error";
        QTest::newRow("cameras: not JSON") << "cameras" << QByteArray("") << "";
    }
    void lists() {
        QFETCH(QString, kind);
        QFETCH(QByteArray, body);
        QFETCH(QString, expected);
        auto caller = signedInCaller();
        // Groups and cameras belong to a project and have its id in the path; the list of projects
        // does not.
        const QString path =
            kind == QLatin1String("projects")
                ? QStringLiteral("/api/v1/projects/")
                : QStringLiteral("/api/v1/projects/prj-0001/%1/")
                      .arg(kind == QLatin1String("groups") ? QStringLiteral("camera_groups")
                                                           : QStringLiteral("cameras"));
        sim->answer(path, 200, body);
        // Wraps the three calls in one, so that the same expression can be checked for its result
        // or for the exception it throws.
        const auto run = [&]() -> QString {
            if (kind == QLatin1String("projects"))
                return ids(await(caller->getProjects()));
            if (kind == QLatin1String("groups"))
                return ids(await(caller->getCameraGroups(QStringLiteral("prj-0001"))));
            return ids(await(caller->getCameras(QStringLiteral("prj-0001"))));
        };
        if (expected == QLatin1String("type error")) {
            QVERIFY_THROWS_EXCEPTION(CloudTypeError, run());
        } else {
            QCOMPARE(run(), expected);
        }
        // One request only, with the list query and exactly the two headers, in order.
        const json requests = sim->requests();
        // Holds for the failing rows too: a bad answer is not asked for again. The control calls
        // that prepared the simulator are not among the recorded requests.
        QCOMPARE(requests.size(), size_t(1));
        QCOMPARE(QString::fromStdString(requests.at(0).at("target").get<std::string>()),
                 path + QStringLiteral("?page=1&page_size=100"));
        const QStringList names = headerNames(requests.at(0));
        // Needed for the next check: for a missing header indexOf gives -1, and -1 + 1 = 0 would
        // match an accept header in first place.
        QVERIFY(names.indexOf(QStringLiteral("authorization")) >= 0);
        QCOMPARE(names.indexOf(QStringLiteral("accept")),
                 names.indexOf(QStringLiteral("authorization")) + 1);
        // Guards against a second accept header being added next to the caller's own.
        QCOMPARE(names.count(QStringLiteral("accept")), 1);
    }

    // Every page of a project's camera groups, in order, each page read once: the list ends at
    // the count the service reports (no read past a full last page).
    void readsEveryPageOfGroups_data() {
        QTest::addColumn<int>("groups");
        // The number of requests expected at 100 entries a page: 230 groups take 100 + 100 + 30,
        // so three. An empty list still costs one request, because only the answer shows that it
        // is empty.
        QTest::addColumn<int>("pages");
        QTest::addColumn<bool>("strict");
        QTest::newRow("none") << 0 << 1 << false;
        QTest::newRow("one short page") << 3 << 1 << false;
        // The critical case: the page is full, but the reported count of 100 has been reached, so
        // page 2 must not be requested.
        QTest::newRow("one full page") << 100 << 1 << true;
        QTest::newRow("one more than a page") << 101 << 2 << false;
        QTest::newRow("three pages") << 230 << 3 << false;
        QTest::newRow("three pages, strict") << 230 << 3 << true;
    }
    void readsEveryPageOfGroups() {
        QFETCH(int, groups);
        QFETCH(int, pages);
        QFETCH(bool, strict);
        // A copy, so that initialData stays as it was for the tests that follow.
        json data = initialData;
        json list = json::array();
        QStringList expected;
        for (int i = 1; i <= groups; ++i) {
            list.push_back(
                {{"id", "grp-" + std::to_string(i)}, {"name", "Bay " + std::to_string(i)}});
            // The marker %1 occurs twice and one arg() call fills both, giving "grp-7=Bay 7" for
            // the seventh group.
            expected << QStringLiteral("grp-%1=Bay %1").arg(i);
        }
        data["projects"][0]["camera_groups"] = list;
        sim->setData(data);
        auto caller = signedInCaller();
        // For well-formed pages both ways of reading have to give the same list with the same
        // requests.
        const auto reading = strict ? RedidAveAPICaller::ListReading::strict
                                    : RedidAveAPICaller::ListReading::lenient;
        QCOMPARE(ids(await(caller->getCameraGroups(QStringLiteral("prj-0001"), reading))),
                 expected.join(QLatin1Char(',')));
        QStringList targets;
        for (const json &request : sim->requests())
            targets << QString::fromStdString(request.at("target").get<std::string>());
        // The complete list of expected addresses. Comparing it as a whole reveals a page that was
        // left out, read twice or read out of order.
        QStringList read;
        for (int page = 1; page <= pages; ++page)
            read << QStringLiteral("/api/v1/projects/prj-0001/camera_groups/?page=%1&page_size=100")
                        .arg(page);
        QCOMPARE(targets, read);
    }

    // The end of a list: an empty page, the reported count, or without one a page not full.
    void lastPage_data() {
        QTest::addColumn<int>("page");
        QTest::addColumn<int>("entries");
        // -1 stands for an answer without a count.
        QTest::addColumn<int>("count");
        QTest::addColumn<bool>("last");
        // An empty page ends the list even though 300 entries were announced. Without this rule a
        // count that is too high would keep the reading going for ever.
        QTest::newRow("empty page") << 2 << 0 << 300 << true;
        // Two full pages before it and 30 entries on it make 2 * 100 + 30 = 230, which is the
        // count. In the next row 100 + 100 = 200 falls short of 230, so reading goes on.
        QTest::newRow("count reached") << 3 << 30 << 230 << true;
        QTest::newRow("count not reached") << 2 << 100 << 230 << false;
        QTest::newRow("full page, count reached") << 1 << 100 << 100 << true;
        QTest::newRow("no count, full page") << 1 << 100 << -1 << false;
        // Without a count only the size of the page can tell: 99 entries are fewer than the 100
        // asked for, so nothing follows.
        QTest::newRow("no count, short page") << 2 << 99 << -1 << true;
    }
    void lastPage() {
        QFETCH(int, page);
        QFETCH(int, entries);
        QFETCH(int, count);
        QFETCH(bool, last);
        QCOMPARE(RedidAveAPICaller::isLastPage(page, entries, count), last);
    }

    // Reads the simulator's unchanged data, so the names and numbers expected here depend on what
    // it starts with.
    void listsFromService() {
        auto caller = signedInCaller();
        QCOMPARE(ids(await(caller->getProjects())),
                 QStringLiteral("prj-0001=Harbour Warehouse,prj-0002=Riverside Shop"));
        QCOMPARE(ids(await(caller->getCameraGroups(QStringLiteral("prj-0002")))),
                 QStringLiteral("grp-0201=Sales Floor"));
        QCOMPARE(await(caller->getCameras(QStringLiteral("prj-0001"))).size(), 3);
        // A refused token is an answer like any other: empty lists.
        caller->setTokens(QStringLiteral("wrong"), caller->expires(), QString());
        QVERIFY(await(caller->getProjects()).isEmpty());
    }

    void malformedUtf8IsAnError() {
        auto caller = signedInCaller();
        // The byte FF cannot occur in UTF-8. Such a body throws, whereas readable text that is not
        // JSON gives an empty list.
        sim->answer(QStringLiteral("/api/v1/projects/"), 200, QByteArray("{\"results\":[\xff]}"));
        QVERIFY_THROWS_EXCEPTION(FormatException, await(caller->getProjects()));
    }

    void authenticatedUser_data() {
        // Unlike the lists, this call has no empty result to fall back on: an answer without a
        // usable e-mail address throws. A value of the wrong type is still reported separately as
        // a type error.
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("expected"); // the e-mail, "refused" or "type error"
        QTest::newRow("e-mail") << QByteArray(R"({"user":{"email":"a@b.example","id":3}})")
                                << "a@b.example";
        QTest::newRow("no e-mail") << QByteArray(R"({"user":{"id":3}})") << "refused";
        // An empty address is treated like a missing one, so a caller never gets an empty string
        // as the signed-in user.
        QTest::newRow("empty e-mail") << QByteArray(R"({"user":{"email":""}})") << "refused";
        QTest::newRow("refused token") << QByteArray(R"({"detail":"Invalid token."})") << "refused";
        QTest::newRow("HTML") << QByteArray("<html><body>Error</body></html>") << "refused";
        // The same kind of damage gives a FormatException when lists are read; here it has to come
        // out as a refusal.
        QTest::newRow("malformed UTF-8")
            << QByteArray("{\"user\":{\"email\":\"\xfe\"}}") << "refused";
        QTest::newRow("user not an object")
            << QByteArray(R"({"user":"a@b.example"})") << "type error";
        QTest::newRow("e-mail a number") << QByteArray(R"({"user":{"email":5}})") << "type error";
    }
    void authenticatedUser() {
        QFETCH(QByteArray, body);
        QFETCH(QString, expected);
        auto caller = signedInCaller();
        sim->answer(QStringLiteral("/api/v1/auth/"), 200, body);
        if (expected == QLatin1String("refused"))
            QVERIFY_THROWS_EXCEPTION(RedidAveAPIException, await(caller->getAuthenticatedUser()));
        else if (expected == QLatin1String("type error"))
            QVERIFY_THROWS_EXCEPTION(CloudTypeError, await(caller->getAuthenticatedUser()));
        else
            QCOMPARE(await(caller->getAuthenticatedUser()), expected);
    }

    void unreachableService() {
        CloudConnection connection = sim->connection();
        // Only the host is replaced by a local port from freePort(), so that the connection itself
        // fails and no answer arrives.
        connection.host = QStringLiteral("127.0.0.1:%1").arg(CloudSimulatorProcess::freePort());
        RedidAveAPICaller caller(std::make_shared<MemoryTokenStore>(), connection);
        caller.setTokens(QStringLiteral("A"), 1, QStringLiteral("R"));
        // The same failure surfaces in two ways: the user query turns it into the API's own
        // exception, while the lists and the refresh let the IOException through.
        QVERIFY_THROWS_EXCEPTION(RedidAveAPIException, await(caller.getAuthenticatedUser()));
        QVERIFY_THROWS_EXCEPTION(IOException, await(caller.getProjects()));
        QVERIFY_THROWS_EXCEPTION(IOException, await(caller.refreshBearerToken()));
    }

    void untrustedCertificateIsRefused() {
        CloudConnection connection = sim->connection();
        // With no authority to check against, the simulator's certificate has to be refused during
        // the TLS handshake. The simulator therefore records no request at all.
        connection.caCertificates.clear(); // the simulator's CA is not trusted now
        RedidAveAPICaller caller(std::make_shared<MemoryTokenStore>(), connection);
        QVERIFY_THROWS_EXCEPTION(RedidAveAPIException, await(caller.getAuthenticatedUser()));
        QCOMPARE(sim->requests().size(), size_t(0));
    }

    void registration_data() {
        QTest::addColumn<QString>("name");
        // A null string means that no camera is replaced; the test turns it into an empty
        // optional, and the form then has no replacing_camera field at all.
        QTest::addColumn<QString>("replacing");
        QTest::addColumn<QString>("form");
        QTest::newRow("new camera") << "Door" << QString() << "name=Door&camera_group=grp-0102";
        QTest::newRow("replacing")
            << "Reception"
            << "cam-1003"
            << "name=Reception&camera_group=grp-0102&replacing_camera=cam-1003";
        // Form encoding writes a blank as + and other characters as their UTF-8 bytes, so the
        // accented letter becomes %C3%A9.
        QTest::newRow("blanks and non-ASCII")
            << "Café Nord 2" << QString() << "name=Caf%C3%A9+Nord+2&camera_group=grp-0102";
        // Unescaped, the & and = would split the name into further fields and the + would be read
        // back as a blank.
        QTest::newRow("reserved characters")
            << "a&b=c+d" << QString() << "name=a%26b%3Dc%2Bd&camera_group=grp-0102";
    }
    void registration() {
        QFETCH(QString, name);
        QFETCH(QString, replacing);
        QFETCH(QString, form);
        auto caller = signedInCaller();
        const std::optional<QString> replacingId =
            replacing.isNull() ? std::nullopt : std::optional<QString>(replacing);
        const QString info = await(caller->startCameraRegistration(
            QStringLiteral("prj-0001"), QStringLiteral("grp-0102"), name, replacingId));
        QVERIFY(!info.isEmpty());
        const json request = sim->requests().back();
        QCOMPARE(QString::fromStdString(request.at("target").get<std::string>()),
                 QStringLiteral("/api/v1/projects/prj-0001/cameraregistrationrequests_v2/"));
        // The whole form is compared, so the order of the fields and the absence of others are
        // checked as well.
        QCOMPARE(QString::fromStdString(request.at("body").get<std::string>()), form);
        // The connection information is never logged.
        QVERIFY(!logLines().join('\n').contains(info));
    }

    void registrationAnswers_data() {
        // Neither answer throws: a refused registration is reported as an empty string, although
        // the status is 400.
        QTest::addColumn<QByteArray>("body");
        QTest::newRow("no connection_info") << QByteArray(R"({"camera_group":["Invalid pk"]})");
        QTest::newRow("not JSON") << QByteArray("<html>Forbidden</html>");
    }
    void registrationAnswers() {
        QFETCH(QByteArray, body);
        auto caller = signedInCaller();
        sim->answer(QStringLiteral("/api/v1/projects/prj-0001/cameraregistrationrequests_v2/"), 400,
                    body);
        // An empty and a null string compare equal in Qt, so this does not distinguish between
        // them. The fourth argument is left out here, which means that no camera is replaced.
        QCOMPARE(await(caller->startCameraRegistration(
                     QStringLiteral("prj-0001"), QStringLiteral("grp-0101"), QStringLiteral("X"))),
                 QString());
    }

    // A registration request's connection information, redeemed as a camera would, puts the
    // camera into the group (in place of the replaced one).
    void registrationRedeemed_data() {
        QTest::addColumn<QString>("replacing");
        // Existing cameras appear by id. The new one appears by serial number and group, because
        // the test does not choose its id.
        QTest::addColumn<QString>("expected");
        QTest::newRow("new camera") << QString() << "cam-1001,cam-1002,cam-1003,NEW-SN/grp-0102";
        QTest::newRow("replacing") << "cam-1003"
                                   << "cam-1001,cam-1002,NEW-SN/grp-0102";
    }
    void registrationRedeemed() {
        QFETCH(QString, replacing);
        QFETCH(QString, expected);
        auto caller = signedInCaller();
        const std::optional<QString> replacingId =
            replacing.isNull() ? std::nullopt : std::optional<QString>(replacing);
        const QString info = await(
            caller->startCameraRegistration(QStringLiteral("prj-0001"), QStringLiteral("grp-0102"),
                                            QStringLiteral("New"), replacingId));
        // Plays the part of the camera: it hands the information back together with its own serial
        // number and model.
        const json answer = sim->control("POST", QStringLiteral("redeem"),
                                         {{"connection_info", info.toStdString()},
                                          {"serial_number", "NEW-SN"},
                                          {"model_name", "NC-9"}});
        QVERIFY(answer.contains("camera"));
        QStringList seen;
        for (const Camera &camera : await(caller->getCameras(QStringLiteral("prj-0001")))) {
            seen << (camera.serialNumber == QLatin1String("NEW-SN")
                         ? camera.serialNumber + QLatin1Char('/') + camera.cameraGroup
                         : camera.id);
        }
        QCOMPARE(seen.join(QLatin1Char(',')), expected);
        // A connection information is good once.
        const json again =
            sim->control("POST", QStringLiteral("redeem"),
                         {{"connection_info", info.toStdString()}, {"serial_number", "NEW-SN"}});
        // The second attempt with the same information must not yield a camera.
        QVERIFY(!again.contains("camera"));
    }

    // A project id is one path segment, whatever it holds.
    void projectIdStaysInItsSegment_data() {
        // Each id holds characters that mean something in an address. Unescaped, "../prj-0002"
        // would lead to another project, "?" and "#" would cut the path short, and "%" could be
        // taken for the start of an escape.
        QTest::addColumn<QString>("id");
        QTest::newRow("slash") << "a/b";
        QTest::newRow("dot dot slash") << "../prj-0002";
        QTest::newRow("query and fragment") << "p?x=1#y";
        QTest::newRow("percent and blank") << "50% off";
    }
    void projectIdStaysInItsSegment() {
        QFETCH(QString, id);
        json data = sim->control("GET", QStringLiteral("data"));
        // The additional braces around the camera make cameras an array with one object in it
        // instead of a bare object.
        data["projects"].push_back({{"id", id.toStdString()},
                                    {"name", "Tricky"},
                                    {"camera_groups", json::array()},
                                    {"cameras",
                                     {{{"id", "c9"},
                                       {"name", "Z"},
                                       {"model_name", "M"},
                                       {"serial_number", "S9"},
                                       {"camera_group", "g9"}}}}});
        sim->setData(data);
        auto caller = signedInCaller();
        // The camera comes back only if the simulator decodes the path to exactly this id, so the
        // escaping is checked from the receiving side as well.
        QCOMPARE(ids(await(caller->getCameras(id))), QStringLiteral("c9=Z/M/S9/g9"));
        const QString target =
            QString::fromStdString(sim->requests().back().at("target").get<std::string>());
        const QString path = target.left(target.indexOf(QLatin1Char('?')));
        const QStringList segments = path.split(QLatin1Char('/'));
        // The path begins and ends with a slash, which gives an empty part at either end: "", api,
        // v1, projects, the id, cameras, "" make seven. A slash let through from the id would make
        // more.
        QCOMPARE(segments.size(), 7);
        QCOMPARE(QUrl::fromPercentEncoding(segments.at(4).toUtf8()), id);
        QCOMPARE(segments.at(5), QStringLiteral("cameras"));
    }

    // "." and ".." would be path steps however they are written: they are refused unsent.
    void projectIdThatIsAPathStep() {
        auto caller = signedInCaller();
        QVERIFY_THROWS_EXCEPTION(RedidAveAPIException,
                                 await(caller->getCameras(QStringLiteral(".."))));
        QVERIFY_THROWS_EXCEPTION(RedidAveAPIException,
                                 await(caller->getCameraGroups(QStringLiteral("."))));
        // An exception alone could also follow from an answer; the empty record shows that nothing
        // was sent.
        QCOMPARE(sim->requests().size(), size_t(0));
    }
};

// Starts a core application without a user interface, which provides the event handling that the
// sockets and timers need. The .moc file has to be included because the Q_OBJECT class is defined
// in this source file and not in a header.
QTEST_GUILESS_MAIN(TestCloudCamApiCaller)
#include "test_redid_ave_api_caller.moc"
