/*
 * Tests the client of the camera's agent over loopback sockets, mostly against a small in-process
 * server that records requests and plays back chosen bytes, and at the end against the simulator
 * process. Calls are stored as functions in the test tables, so one test body can run different
 * operations and compare either the bytes sent or the text of the exception. The time bounds and
 * the AES key table are state shared by the whole process: they are set once at the start, and a
 * test that changes them has to restore them before it ends, even when a check fails.
 */
#include "camera/tavix_api_caller.h"
#include "camera_simulator_process.h"
#include "core/clock.h"
#include "core/commons.h"
#include "core/settings.h"
#include "log_capture.h"
#include "registration_file/aes_encryption.h"
#include "test_support.h"

#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>

#include <functional>
#include <memory>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

using TestSupport::await;
using namespace std::chrono_literals;

namespace {

// A tiny agent: takes one request per connection (header and Content-Length body), keeps its
// bytes, answers with the given bytes and ends the connection (or keeps it open).
class TestAgent : public QObject {
public:
    // Port 0 lets the system choose a free port, so a test has to pass port() on to its caller. If
    // the server cannot listen, the whole run is aborted.
    explicit TestAgent(const QString &address) {
        if (!_server.listen(QHostAddress(address), 0))
            qFatal("test agent cannot listen on %s", qPrintable(address));
        // One signal may stand for several waiting connections, so the queue is emptied each time.
        connect(&_server, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket *socket = _server.nextPendingConnection())
                take(socket);
        });
    }

    quint16 port() const { return _server.serverPort(); }

    // Carries no Content-Length: closing the connection is what marks the end of the answer.
    QByteArray answer = "HTTP/1.1 200 OK\r\nConnection: close\r\n\r\n{}";
    bool closeAfterAnswer = true;
    // Gets an entry only once a request is complete, and before the answer is written.
    QList<QByteArray> requests;
    // Counted on acceptance, before any byte is read, so a connection that sends nothing is
    // noticed as well.
    int connections = 0;

private:
    void take(QTcpSocket *socket) {
        ++connections;
        // TCP may deliver a request in pieces, so they are gathered here. The lambda holds the
        // shared pointer, which keeps the buffer alive as long as the socket's connection.
        auto buffer = std::make_shared<QByteArray>();
        connect(socket, &QTcpSocket::readyRead, socket, [this, socket, buffer] {
            *buffer += socket->readAll();
            const qsizetype end = buffer->indexOf("\r\n\r\n");
            if (end < 0)
                return;
            // Stays 0 without a Content-Length line, and the request is then complete at the blank
            // line. "Content-Length: " is 16 characters, hence mid(16), and trimmed() drops the CR
            // that splitting at LF leaves behind.
            qsizetype length = 0;
            for (const QByteArray &line : buffer->left(end).split('\n'))
                if (line.startsWith("Content-Length: "))
                    length = line.mid(16).trimmed().toLongLong();
            // The 4 stands for the blank line itself. With a 17-byte body, the request is complete
            // once the buffer holds end + 21 bytes.
            if (buffer->size() < end + 4 + length)
                return;
            requests.append(*buffer);
            socket->write(answer);
            // Closes only after the pending bytes are written, so the answer is not cut off.
            if (closeAfterAnswer)
                socket->disconnectFromHost();
        });
        // The server is the socket's parent and would delete it in the end; this frees it as soon
        // as the connection is over.
        connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
    }

    QTcpServer _server;
};

// A port on the address with nothing listening.
quint16 closedPort(const QString &address) {
    // The system picks a free port, and the server then gives it up, so a connection to it is
    // refused at once instead of timing out.
    QTcpServer server;
    server.listen(QHostAddress(address), 0);
    const quint16 port = server.serverPort();
    server.close();
    return port;
}

// Both builders spell out the header lines in their exact order, since the test compares whole
// requests byte for byte. Even a GET carries a Content-Length, of 0.
QByteArray getRequest(const QByteArray &path) {
    return "GET " + path + " HTTP/1.1\r\nConnection: close\r\nContent-Length: 0\r\n\r\n";
}

QByteArray postRequest(const QByteArray &path, const QByteArray &body) {
    return "POST " + path +
           " HTTP/1.1\r\nConnection: close\r\nContent-Length: " + QByteArray::number(body.size()) +
           "\r\n\r\n" + body;
}

using Operation = std::function<QCoro::Task<>(TavixAPICaller &)>;

// Turns the outcome into text that a single QCOMPARE can check. Only TavixAPIException is caught;
// any other exception goes on to the test. The callable is taken by value and so outlives the
// coroutine it starts.
QString failureOf(Operation operation, TavixAPICaller &caller) {
    try {
        await(operation(caller));
    } catch (const TavixAPIException &e) {
        return e.message();
    }
    // A text of its own, so that success cannot be confused with an exception whose message is
    // empty.
    return QStringLiteral("(no failure)");
}

// Uses blocking waits and no event loop. That works because the simulator is another process; a
// TestAgent in this thread could not answer in the meantime. A failed connection, or an answer
// that is not a JSON object, gives an empty object.
QJsonObject simulatorState(TavixAPICaller &caller) {
    // The simulator's control path answers the same way as the agent's own paths.
    QTcpSocket socket;
    socket.connectToHost(QHostAddress(caller.ipAddress()), caller.port());
    if (!socket.waitForConnected(5000))
        return {};
    socket.write(getRequest("/simulator/state"));
    QByteArray answer;
    // Ends when the peer closes the connection, or after 5 s without new data. The read after the
    // loop collects whatever arrived with the close.
    while (socket.waitForReadyRead(5000))
        answer += socket.readAll();
    answer += socket.readAll();
    return QJsonDocument::fromJson(answer.mid(answer.indexOf("\r\n\r\n") + 4)).object();
}

} // namespace

// Needed for the tables that hold operations as a column; the macro has to stand outside the
// anonymous namespace.
Q_DECLARE_METATYPE(Operation)

class TestTavixAPICaller : public QObject {
    Q_OBJECT

    // The production bounds (10 s to connect, 30 s for the exchange), scaled for the duration.
    struct ShortBounds {
        // Members are initialised before the constructor's body runs, so these two hold the bounds
        // that were in force before setBounds() replaces them.
        const std::chrono::milliseconds connect = TavixAPICaller::connectBound();
        const std::chrono::milliseconds exchange = TavixAPICaller::exchangeBound();
        ShortBounds() { TavixAPICaller::setBounds(10s, 30s); }
        // Runs on every way out of a test, including the early return of a failed QVERIFY or
        // QCOMPARE, so short bounds do not leak into the next test.
        ~ShortBounds() { TavixAPICaller::setBounds(connect, exchange); }
    };

    // Restarted by init() for each row and read by cleanup(), so the 5 s limit applies to a single
    // row and not to a whole table.
    QElapsedTimer _elapsed;

private slots:
    void initTestCase() {
        // Long bounds by default, so that a wait that does not end when it should shows; the
        // tests of the bounds themselves shorten them.
        QVERIFY(Clock::timeScale() < 1.0);
        // Dividing by the time scale cancels the scaling applied later. At a scale of 0.1, 10000 /
        // 0.1 sets 100000 ms, which scales back to 10 s of real time.
        TavixAPICaller::setBounds(std::chrono::milliseconds(qint64(10000 / Clock::timeScale())),
                                  std::chrono::milliseconds(qint64(30000 / Clock::timeScale())));
        // The log-in data and the registration files are encrypted with this table, so it has to
        // be loaded before the tests that use them.
        AESEncryption::load(Settings::instance().keyTable);
    }

    void init() { _elapsed.start(); }

    // Nothing but the bound tests may come near the bounds.
    void cleanup() {
        // The exemption goes by the function's name, and the match is case-sensitive. A new test
        // that waits for a long bound needs the lower-case word in its name, or has to end within
        // 5 s.
        if (!QByteArray(QTest::currentTestFunction()).contains("never"))
            QVERIFY2(_elapsed.elapsed() < 5000, qPrintable(QString::number(_elapsed.elapsed())));
    }

    // The bytes that every operation writes, exactly.
    void requestBytes_data() {
        QTest::addColumn<Operation>("operation");
        QTest::addColumn<QByteArray>("expected");

        // An Operation returns a task without a value, so the getters are wrapped in a coroutine
        // that awaits the result and drops it. The setters already return such a task and are
        // passed straight through.
        QTest::newRow("getServerInfo")
            << Operation([](TavixAPICaller &c) -> QCoro::Task<> { co_await c.getServerInfo(); })
            << getRequest("/ServerInfo");
        QTest::newRow("getConfig")
            << Operation([](TavixAPICaller &c) -> QCoro::Task<> { co_await c.getConfig(); })
            << getRequest("/Config");
        // Written out by hand instead of through postRequest(), so that the length is checked
        // against a fixed number: {"Enabled":false} is 17 bytes and the variant with true is 16.
        QTest::newRow("setClientEnabled(false): 17 bytes")
            << Operation([](TavixAPICaller &c) { return c.setClientEnabled(false); })
            << QByteArray("POST /Enabled HTTP/1.1\r\nConnection: close\r\nContent-Length: "
                          "17\r\n\r\n{\"Enabled\":false}");
        QTest::newRow("setClientEnabled(true): 16 bytes")
            << Operation([](TavixAPICaller &c) { return c.setClientEnabled(true); })
            << QByteArray("POST /Enabled HTTP/1.1\r\nConnection: close\r\nContent-Length: "
                          "16\r\n\r\n{\"Enabled\":true}");
        // The text has 5 characters but 10 bytes in UTF-8: 3 + 3 + 1 + 2 + 1. A length taken from
        // the QString would make the agent cut the body in half.
        QTest::newRow("setConnectionInfo counts UTF-8 bytes") << Operation([](TavixAPICaller &c) {
            return c.setConnectionInfo(QStringLiteral("接続=ä1"));
        }) << postRequest("/QR_coad", QStringLiteral("接続=ä1").toUtf8());
        QTest::newRow("setConnectionInfo empty")
            << Operation([](TavixAPICaller &c) { return c.setConnectionInfo(QString()); })
            << postRequest("/QR_coad", "");
        // The size of 8 is given because the literal contains a zero byte, at which a plain C
        // string would end. The body also holds a CR LF CR LF of its own, which must go out like
        // any other bytes.
        QTest::newRow("setIniFileValues sends the bytes unchanged")
            << Operation([](TavixAPICaller &c) {
                   return c.setIniFileValues(QByteArray("a\0\xff\r\n\r\nz", 8));
               })
            << postRequest("/QR_coad", QByteArray("a\0\xff\r\n\r\nz", 8));
    }

    void requestBytes() {
        QFETCH(Operation, operation);
        QFETCH(QByteArray, expected);
        TestAgent agent(QStringLiteral("127.0.55.1"));
        TavixAPICaller caller(QStringLiteral("127.0.55.1"));
        caller.setPort(agent.port());
        await(operation(caller));
        QVERIFY(QTest::qWaitFor([&] { return !agent.requests.isEmpty(); }, 5000));
        QCOMPARE(agent.requests.value(0), expected);
        // One operation is one connection: no retry and no probe beforehand.
        QCOMPARE(agent.connections, 1);
    }

    // The switch's answer: a success status is the switch done; any other is the agent's refusal.
    void clientSwitchAnswer_data() {
        // Unlike getConfig(), which returns the body of a 404 as it would any other, the switch
        // looks at the status. The 204 row shows that success needs no body.
        QTest::addColumn<QByteArray>("answer");
        QTest::addColumn<bool>("taken");
        QTest::newRow("200") << QByteArray("HTTP/1.1 200 OK\r\n\r\n{\"result\":\"ok\"}") << true;
        QTest::newRow("204") << QByteArray("HTTP/1.1 204 No Content\r\n\r\n") << true;
        QTest::newRow("404") << QByteArray("HTTP/1.1 404 Not Found\r\n\r\n<html></html>") << false;
        QTest::newRow("400") << QByteArray("HTTP/1.1 400 Bad Request\r\n\r\n{}") << false;
        QTest::newRow("no status line") << QByteArray("garbage") << false;
    }

    void clientSwitchAnswer() {
        QFETCH(QByteArray, answer);
        QFETCH(bool, taken);
        TestAgent agent(QStringLiteral("127.0.55.1"));
        agent.answer = answer;
        TavixAPICaller caller(QStringLiteral("127.0.55.1"));
        caller.setPort(agent.port());
        // Stays empty when nothing is thrown, which is what a row with a taken switch expects.
        QString failure;
        try {
            await(caller.setClientEnabled(false));
        } catch (const TavixAPIException &e) {
            failure = e.message();
        }
        // A refusal by status and an answer that is no HTTP at all give the same text, so the
        // message does not tell them apart.
        QCOMPARE(failure, taken ? QString() : QStringLiteral("Invalid data received."));
    }

    // The log-in data travel as a container of compact JSON with "User" before "Password".
    void logInInfo() {
        TestAgent agent(QStringLiteral("127.0.55.1"));
        TavixAPICaller caller(QStringLiteral("127.0.55.1"));
        caller.setPort(agent.port());
        // The password holds a non-ASCII letter and a quotation mark, so that both the UTF-8
        // encoding and the JSON escaping are put to the test.
        await(caller.setLogInInfo(QStringLiteral("pä\"ss")));
        const QByteArray request = agent.requests.value(0);
        const qsizetype end = request.indexOf("\r\n\r\n");
        const QByteArray body = request.mid(end + 4);
        // The encrypted body's length is not written down here, so the header is checked against
        // the size of the body that arrived.
        QCOMPARE(request.left(end + 4),
                 "POST /LogIn HTTP/1.1\r\nConnection: close\r\nContent-Length: " +
                     QByteArray::number(body.size()) + "\r\n\r\n");
        // Compared as text and not as a parsed object, because parsing would hide the order of the
        // members and any extra spaces.
        QCOMPARE(AESEncryption::decryptNow(QString::fromUtf8(body)),
                 QStringLiteral("{\"User\":\"admin\",\"Password\":\"pä\\\"ss\"}"));
    }

    // Without a key table the log-in data cannot be encrypted: the cipher's error, and no
    // connection is made.
    void logInInfoWithoutKeyTable() {
        TestAgent agent(QStringLiteral("127.0.55.1"));
        TavixAPICaller caller(QStringLiteral("127.0.55.1"));
        caller.setPort(agent.port());
        // Takes the table away from the whole process, not just from this caller.
        AESEncryption::unload();
        bool failed = false;
        try {
            await(caller.setLogInInfo(QStringLiteral("secret")));
        } catch (const AESEncryptionException &) {
            failed = true;
        }
        // Reloaded before the first check: a failing QVERIFY returns at once and would leave the
        // later tests without a table.
        AESEncryption::load(Settings::instance().keyTable);
        QVERIFY(failed);
        // Lets the event loop run, so that a connection made by mistake would be accepted and
        // counted before the check for 0.
        QTest::qWait(50);
        QCOMPARE(agent.connections, 0);
    }

    // The answer is split at its first CR LF CR LF; the header block is not interpreted.
    void answerSplitting_data() {
        QTest::addColumn<QByteArray>("answer");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("failure");

        QTest::newRow("plain") << QByteArray("HTTP/1.1 200 OK\r\nX: y\r\n\r\nabc")
                               << QByteArray("abc") << QString();
        // The second blank line belongs to the body: splitting at the last one would return only
        // "B".
        QTest::newRow("only the first blank line splits")
            << QByteArray("HTTP/1.1 200 OK\r\n\r\nA\r\n\r\nB") << QByteArray("A\r\n\r\nB")
            << QString();
        QTest::newRow("404 with a body is returned like success")
            << QByteArray("HTTP/1.1 404 Not Found\r\nContent-Length: 7\r\n\r\nmissing")
            << QByteArray("missing") << QString();
        QTest::newRow("blank line at the very end: empty body")
            << QByteArray("HTTP/1.1 200 OK\r\n\r\n") << QByteArray() << QString();
        QTest::newRow("nothing but the blank line")
            << QByteArray("\r\n\r\n") << QByteArray() << QString();
        // The sizes are explicit because of the zero byte: "H" and the blank line make 5 bytes,
        // and 3 bytes of body follow.
        QTest::newRow("binary body kept")
            << QByteArray("H\r\n\r\n\0\xff\x01", 8) << QByteArray("\0\xff\x01", 3) << QString();
        // The header promises 2 bytes and they do arrive, but without a blank line nothing marks
        // where the body starts, so the exchange fails.
        QTest::newRow("no blank line") << QByteArray("HTTP/1.1 200 OK\r\nContent-Length: 2\r\n{}")
                                       << QByteArray() << QStringLiteral("Invalid data received.");
        // Only the last LF is missing, so a search for anything shorter than the full four bytes
        // would wrongly accept this answer.
        QTest::newRow("almost a blank line")
            << QByteArray("H\r\n\r") << QByteArray() << QStringLiteral("Invalid data received.");
        QTest::newRow("LF LF is not a blank line")
            << QByteArray("H\n\nbody") << QByteArray() << QStringLiteral("Invalid data received.");
        QTest::newRow("closed without an answer")
            << QByteArray() << QByteArray() << QStringLiteral("Invalid data received.");
    }

    void answerSplitting() {
        QFETCH(QByteArray, answer);
        QFETCH(QByteArray, body);
        QFETCH(QString, failure);
        TestAgent agent(QStringLiteral("127.0.55.1"));
        agent.answer = answer;
        TavixAPICaller caller(QStringLiteral("127.0.55.1"));
        caller.setPort(agent.port());
        try {
            const QByteArray received = await(caller.getConfig());
            // Catches a row that should have failed but returned a body. The opposite case, an
            // unexpected exception, fails in the handler, where its message is compared with an
            // empty text.
            QVERIFY2(failure.isEmpty(), "expected a failure");
            QCOMPARE(received, body);
        } catch (const TavixAPIException &e) {
            QCOMPARE(e.message(), failure);
            // The text form puts the class name before the message; the message alone stays free
            // of it.
            QCOMPARE(e.toString(), QStringLiteral("TavixAPIException: ") + failure);
        }
    }

    // What getServerInfo makes of a body: integers only for the numbers, a bool only for the flag.
    void serverInfo_data() {
        // Each field is judged by itself: one of the wrong kind falls back to 0 or false, and the
        // others keep their values. A body that is not a JSON object at all gives the defaults and
        // no exception.
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<qint64>("apiVersion");
        QTest::addColumn<qint64>("enabled");
        QTest::addColumn<qint64>("clientStatus");
        QTest::addColumn<bool>("adminRightsHeld");

        QTest::newRow("all given")
            << QByteArray(
                   R"({"APIVersion":2,"Enabled":75,"ClientStatus":3,"AdminRightsHeld":true})")
            << qint64(2) << qint64(75) << qint64(3) << true;
        // Neither rounded nor cut to 2: the version falls back to 0, while the valid 10 beside it
        // is kept.
        QTest::newRow("2.5 is not an integer") << QByteArray(R"({"APIVersion":2.5,"Enabled":10})")
                                               << qint64(0) << qint64(10) << qint64(0) << false;
        // 1e2 equals 100, yet 0 is expected, so the written form of the number counts and not only
        // its value. A parser that reports just the value would lose this difference.
        QTest::newRow("exponent is not an integer")
            << QByteArray(R"({"Enabled":1e2})") << qint64(0) << qint64(0) << qint64(0) << false;
        QTest::newRow("text \"1\" is not an integer")
            << QByteArray(R"({"APIVersion":"1","ClientStatus":"3"})") << qint64(0) << qint64(0)
            << qint64(0) << false;
        QTest::newRow("bool is not an integer")
            << QByteArray(R"({"APIVersion":true})") << qint64(0) << qint64(0) << qint64(0) << false;
        QTest::newRow("AdminRightsHeld false")
            << QByteArray(R"({"AdminRightsHeld":false,"ClientStatus":1})") << qint64(0) << qint64(0)
            << qint64(1) << false;
        QTest::newRow("AdminRightsHeld 1 is not a bool")
            << QByteArray(R"({"AdminRightsHeld":1})") << qint64(0) << qint64(0) << qint64(0)
            << false;
        QTest::newRow("negative integer kept")
            << QByteArray(R"({"Enabled":-5})") << qint64(0) << qint64(-5) << qint64(0) << false;
        QTest::newRow("unknown status kept for the dialog to judge")
            << QByteArray(R"({"ClientStatus":2})") << qint64(0) << qint64(0) << qint64(2) << false;
        QTest::newRow("array") << QByteArray("[1,2,3]") << qint64(0) << qint64(0) << qint64(0)
                               << false;
        QTest::newRow("empty body") << QByteArray() << qint64(0) << qint64(0) << qint64(0) << false;
        QTest::newRow("not JSON") << QByteArray("<html>") << qint64(0) << qint64(0) << qint64(0)
                                  << false;
        QTest::newRow("null") << QByteArray("null") << qint64(0) << qint64(0) << qint64(0) << false;
        // This is 2^64 - 1, which does not fit a signed 64-bit integer, so it counts as no integer
        // and gives 0. The signed extremes in the next rows do fit, and are held to the bound
        // instead.
        QTest::newRow("too large for 64 bits") << QByteArray(R"({"Enabled":18446744073709551615})")
                                               << qint64(0) << qint64(0) << qint64(0) << false;
        // Seconds become milliseconds on the screen: a huge count is held to a bound first.
        QTest::newRow("largest 64-bit seconds held to the bound")
            << QByteArray(R"({"Enabled":9223372036854775807})") << qint64(0)
            << ServerInfo::maxEnabledSeconds << qint64(0) << false;
        // The bound works in both directions, so a huge negative count becomes the negative bound
        // and not 0.
        QTest::newRow("smallest 64-bit seconds held to the bound")
            << QByteArray(R"({"Enabled":-9223372036854775808})") << qint64(0)
            << -ServerInfo::maxEnabledSeconds << qint64(0) << false;
        // The smallest value that is changed: 1000000001 comes back as 1000000000.
        QTest::newRow("one past the bound") << QByteArray(R"({"Enabled":1000000001})") << qint64(0)
                                            << ServerInfo::maxEnabledSeconds << qint64(0) << false;
    }

    void serverInfo() {
        QFETCH(QByteArray, body);
        QFETCH(qint64, apiVersion);
        QFETCH(qint64, enabled);
        QFETCH(qint64, clientStatus);
        QFETCH(bool, adminRightsHeld);
        TestAgent agent(QStringLiteral("127.0.55.1"));
        agent.answer = "HTTP/1.1 200 OK\r\n\r\n" + body;
        TavixAPICaller caller(QStringLiteral("127.0.55.1"));
        caller.setPort(agent.port());
        const ServerInfo info = await(caller.getServerInfo());
        QCOMPARE(info.apiVersion, apiVersion);
        QCOMPARE(info.enabled, enabled);
        QCOMPARE(info.clientStatus, clientStatus);
        QCOMPARE(info.adminRightsHeld, adminRightsHeld);
    }

    // A peer on the LAN that answers with an endless or huge body cannot make the program read
    // it whole: past the cap the exchange fails, and the log gets sizes, never the bytes.
    void answerCap_data() {
        QTest::addColumn<QString>("request");
        QTest::addColumn<qsizetype>("answerSize");
        QTest::addColumn<QString>("failure");
        // The cap covers the whole answer, header included, and an answer of exactly this size is
        // still accepted.
        const qsizetype cap = TavixAPICaller::maxAnswerSize;
        QTest::newRow("GET exactly at the cap") << "GET" << cap << QString();
        QTest::newRow("GET one byte past the cap")
            << "GET" << cap + 1 << QStringLiteral("Invalid data received.");
        QTest::newRow("GET of megabytes")
            << "GET" << qsizetype(8 * 1024 * 1024) << QStringLiteral("Invalid data received.");
        QTest::newRow("POST at the cap") << "POST" << cap << QString();
        QTest::newRow("POST one byte past the cap")
            << "POST" << cap + 1 << QStringLiteral("Invalid data received.");
    }
    void answerCap() {
        QFETCH(QString, request);
        QFETCH(qsizetype, answerSize);
        QFETCH(QString, failure);
        const QByteArray head = "HTTP/1.1 200 OK\r\n\r\n";
        TestAgent agent(QStringLiteral("127.0.55.1"));
        // The header's size is taken off, so that header and body together make answerSize. With
        // the 19-byte header, the row at the cap sends a body of cap - 19 bytes.
        agent.answer = head + QByteArray(answerSize - head.size(), 'x');
        TavixAPICaller caller(QStringLiteral("127.0.55.1"));
        caller.setPort(agent.port());
        auto capture = std::make_unique<LogCapture>();
        // Both kinds of request are tried because both read an answer. Each lambda has a type of
        // its own, so the two are wrapped as Operation before the conditional can choose between
        // them.
        const Operation operation =
            request == QLatin1String("GET")
                ? Operation([](TavixAPICaller &c) -> QCoro::Task<> { co_await c.getConfig(); })
                : Operation([](TavixAPICaller &c) { return c.setClientEnabled(true); });
        const QString outcome = failureOf(operation, caller);
        const QStringList messages = capture->messages();
        // The messages have been copied by now, and the capture ends before the first check, so
        // output from the checks themselves is not swallowed.
        capture.reset();
        QCOMPARE(outcome, failure.isEmpty() ? QStringLiteral("(no failure)") : failure);
        // Each chunk is logged as its size and a short prefix.
        qsizetype logged = 0;
        // Adds up characters over all messages. The limit of 64 KiB is far below the 8 MiB of the
        // largest row, so logging whole chunks there would show.
        for (const QString &message : messages)
            logged += message.size();
        QVERIFY2(logged < 64 * 1024, qPrintable(QString::number(logged)));
    }

    void serverInfoNotUtf8() {
        // Calls the parser directly, with no agent. The byte 0xff cannot occur in UTF-8, and such
        // a body is an error, while valid text that is not JSON only gives the defaults.
        QVERIFY_THROWS_EXCEPTION(TavixAPIException,
                                 ServerInfo::fromBody(QByteArray("{\"Enabled\":\xff}")));
        try {
            // 0xc3 opens a two-byte sequence, but "(" cannot continue it: a malformed sequence, as
            // opposed to a byte that is never allowed.
            ServerInfo::fromBody(QByteArray("\xc3("));
        } catch (const TavixAPIException &e) {
            QCOMPARE(e.message(), QStringLiteral("GET /ServerInfo is unimplemented."));
        }
    }

    // Unreachable agents: every operation fails with the connection text, the POSTs included (a
    // command that never reached the camera must not pass for a sent one).
    void unreachable_data() {
        QTest::addColumn<Operation>("operation");
        QTest::newRow("getServerInfo")
            << Operation([](TavixAPICaller &c) -> QCoro::Task<> { co_await c.getServerInfo(); });
        QTest::newRow("getConfig")
            << Operation([](TavixAPICaller &c) -> QCoro::Task<> { co_await c.getConfig(); });
        QTest::newRow("setClientEnabled")
            << Operation([](TavixAPICaller &c) { return c.setClientEnabled(true); });
        QTest::newRow("setLogInInfo")
            << Operation([](TavixAPICaller &c) { return c.setLogInInfo(QStringLiteral("pw")); });
        QTest::newRow("setConnectionInfo") << Operation(
            [](TavixAPICaller &c) { return c.setConnectionInfo(QStringLiteral("x")); });
        QTest::newRow("setIniFileValues")
            << Operation([](TavixAPICaller &c) { return c.setIniFileValues("file"); });
    }

    void unreachable() {
        QFETCH(Operation, operation);
        TavixAPICaller caller(QStringLiteral("127.0.55.2"));
        // The port was free a moment ago, so the system refuses the connection and the test does
        // not wait for a bound.
        caller.setPort(closedPort(QStringLiteral("127.0.55.2")));
        QCOMPARE(failureOf(operation, caller), QStringLiteral("Could not connect to device."));

        // A host name in place of an IP address ends with the same text as a refused connection.
        TavixAPICaller notAnAddress(QStringLiteral("camera.example"));
        QCOMPARE(failureOf(operation, notAnAddress),
                 QStringLiteral("Could not connect to device."));
    }

    // An agent that answers but never ends the connection, or never answers at all, cannot keep a
    // request waiting beyond the exchange bound.
    void neverCloses_data() {
        QTest::addColumn<Operation>("operation");
        QTest::addColumn<bool>("answers");
        for (const bool answers : {true, false}) {
            const char *suffix = answers ? " answers" : " silent";
            // The name is built in a temporary. That is enough, since newRow() keeps a copy of its
            // own.
            QTest::newRow(QByteArray("getServerInfo").append(suffix).constData())
                << Operation([](TavixAPICaller &c) -> QCoro::Task<> { co_await c.getServerInfo(); })
                << answers;
            QTest::newRow(QByteArray("setClientEnabled").append(suffix).constData())
                << Operation([](TavixAPICaller &c) { return c.setClientEnabled(false); })
                << answers;
        }
    }

    void neverCloses() {
        QFETCH(Operation, operation);
        QFETCH(bool, answers);
        // Has to live until the end of the function: the bound read further down must be the one
        // the request ran under.
        const ShortBounds shortBounds;
        TestAgent agent(QStringLiteral("127.0.55.3"));
        agent.closeAfterAnswer = false;
        // With an empty answer the agent still reads the request and keeps the connection open,
        // but sends nothing.
        if (!answers)
            agent.answer.clear();
        TavixAPICaller caller(QStringLiteral("127.0.55.3"));
        caller.setPort(agent.port());
        QElapsedTimer elapsed;
        elapsed.start();
        // Expected even in the rows where a full answer arrives. The client waits for the
        // connection to end, so an answer without a close runs into the bound, which gives the
        // connection text.
        QCOMPARE(failureOf(operation, caller), QStringLiteral("Could not connect to device."));
        const auto bound = Clock::scaled(TavixAPICaller::exchangeBound()).count();
        // The lower limit shows that the bound ended the wait and not some earlier error; 5 ms are
        // allowed for timer rounding. The upper limit leaves 3 s for a busy machine.
        QVERIFY2(elapsed.elapsed() >= bound - 5, qPrintable(QString::number(elapsed.elapsed())));
        QVERIFY2(elapsed.elapsed() < bound + 3000, qPrintable(QString::number(elapsed.elapsed())));
    }

    // A connection attempt that is never answered (the agent's queue is full) ends within the
    // connection bound.
    void connectionNeverAnswered() {
        const ShortBounds shortBounds;
        // A plain socket is used because QTcpServer would accept the connections by itself and so
        // keep emptying the queue.
        const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
        QVERIFY(fd >= 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        // toIPv4Address() gives host byte order, while the socket structure wants network order.
        address.sin_addr.s_addr = htonl(QHostAddress(QStringLiteral("127.0.55.4")).toIPv4Address());
        address.sin_port = 0;
        QCOMPARE(::bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof address), 0);
        // With a backlog of 0 the system holds hardly any finished connections. Once the queue is
        // full, Linux leaves further attempts unanswered instead of refusing them.
        QCOMPARE(::listen(fd, 0), 0);
        socklen_t length = sizeof address;
        ::getsockname(fd, reinterpret_cast<sockaddr *>(&address), &length);
        // The system chose the port during bind(), so it has to be read back and turned into host
        // order.
        const quint16 port = ntohs(address.sin_port);
        // Fill the queue: the listener never accepts.
        std::vector<std::unique_ptr<QTcpSocket>> fillers;
        // Three attempts are more than the queue can hold. The sockets stay in the vector until
        // the test ends, because closing them could free a place.
        for (int i = 0; i < 3; ++i) {
            fillers.push_back(std::make_unique<QTcpSocket>());
            fillers.back()->connectToHost(QHostAddress(QStringLiteral("127.0.55.4")), port);
        }
        // connectToHost() only starts an attempt; the fillers need the event loop to take their
        // places before the caller comes.
        QTest::qWait(100);

        TavixAPICaller caller(QStringLiteral("127.0.55.4"));
        caller.setPort(port);
        QElapsedTimer elapsed;
        elapsed.start();
        QCOMPARE(failureOf([](TavixAPICaller &c) -> QCoro::Task<> { co_await c.getServerInfo(); },
                           caller),
                 QStringLiteral("Could not connect to device."));
        // Only an upper limit, and a generous one: the wait is measured against the longer
        // exchange bound plus 3 s.
        QVERIFY(elapsed.elapsed() < Clock::scaled(TavixAPICaller::exchangeBound()).count() + 3000);
        ::close(fd);
    }

    // Neither the admin password nor the connection information reaches the log, whether the
    // agent answers or cannot be reached.
    void secretsStayOutOfTheLog() {
        // Started before the first request and kept through both the answered and the refused
        // ones. The agent and the caller are gone before the messages are read, so what they log
        // on destruction is searched too.
        auto capture = std::make_unique<LogCapture>();
        const QString password = QStringLiteral("SENTINEL-PASSWORD-1");
        const QString connection = QStringLiteral("SENTINEL-CONNECTION-2");
        {
            TestAgent agent(QStringLiteral("127.0.55.1"));
            agent.answer = "HTTP/1.1 200 OK\r\n\r\n{\"result\":\"ok\"}";
            TavixAPICaller caller(QStringLiteral("127.0.55.1"));
            caller.setPort(agent.port());
            await(caller.setLogInInfo(password));
            await(caller.setConnectionInfo(connection));
            // The same caller now points at a closed port, so the code that logs a failed
            // connection also runs with both secrets.
            caller.setPort(closedPort(QStringLiteral("127.0.55.1")));
            QCOMPARE(failureOf([&](TavixAPICaller &c) { return c.setLogInInfo(password); }, caller),
                     QStringLiteral("Could not connect to device."));
            QCOMPARE(failureOf([&](TavixAPICaller &c) { return c.setConnectionInfo(connection); },
                               caller),
                     QStringLiteral("Could not connect to device."));
        }
        const QStringList messages = capture->messages();
        capture.reset();
        // Without this, a capture that recorded nothing would pass the loop below without a single
        // check.
        QVERIFY(messages.size() > 4);
        for (const QString &message : messages) {
            // Both secrets contain this word, so one search covers them, even if a message shows
            // only the start of either.
            QVERIFY2(!message.contains(QStringLiteral("SENTINEL")), qPrintable(message));
        }
    }

    // Several requests to one camera may be under way at once; each keeps its own answer.
    void concurrentRequests() {
        TestAgent agent(QStringLiteral("127.0.55.1"));
        agent.answer = "HTTP/1.1 200 OK\r\n\r\n{\"Enabled\":9}";
        TavixAPICaller caller(QStringLiteral("127.0.55.1"));
        caller.setPort(agent.port());
        // The lambda captures by reference and is itself a coroutine, so it is kept in a variable
        // that outlives the task. A temporary would be gone while the coroutine still reads its
        // captures.
        auto both = [&]() -> QCoro::Task<QList<qint64>> {
            auto first = caller.getServerInfo();
            // Both tasks are started before the first is awaited, so the requests overlap;
            // awaiting the first one here would run them one after the other.
            auto second = caller.getServerInfo();
            const ServerInfo a = co_await std::move(first);
            const ServerInfo b = co_await std::move(second);
            co_return QList<qint64>{a.enabled, b.enabled};
        };
        QCOMPARE(await(both()), (QList<qint64>{9, 9}));
        // Concurrent requests do not share a connection: each opens its own.
        QCOMPARE(agent.connections, 2);
    }

    // Against the simulated camera: its agent reports, switches, registers and restores.
    void simulatedCamera() {
        CameraSimulatorProcess simulator(
            {{QStringLiteral("127.0.55.10"), QStringLiteral("Door"), QStringLiteral("NC-1"),
              QStringLiteral("SER-55-10"),
              QJsonObject{
                  {QStringLiteral("agent"), QJsonObject{{QStringLiteral("apiVersion"), 2},
                                                        {QStringLiteral("enabled"), 600}}}}}});
        QVERIFY(simulator.started());
        // No port is set here, so this test also covers the caller's default port, on which the
        // simulated agent listens.
        TavixAPICaller caller(QStringLiteral("127.0.55.10"));

        ServerInfo info = await(caller.getServerInfo());
        QCOMPARE(info.apiVersion, qint64(2));
        // A range, not an exact value: the simulator was started with 600, and time may have
        // passed since then.
        QVERIFY(info.enabled > 0 && info.enabled <= 600);
        QCOMPARE(info.clientStatus, qint64(0));
        QCOMPARE(info.adminRightsHeld, false);
        // An unregistered camera has no file to give: the body is empty, which is not an error.
        QCOMPARE(await(caller.getConfig()), QByteArray());

        // Switching is refused while the camera is not registered.
        await(caller.setClientEnabled(true));
        // The switch call itself does not throw, so only the status shows that nothing changed.
        QCOMPARE(await(caller.getServerInfo()).clientStatus, qint64(0));

        await(caller.setLogInInfo(QStringLiteral("admin-pw")));
        // Read through the simulator's own control path, which shows that the password was
        // decrypted correctly at the other end.
        QCOMPARE(simulatorState(caller).value(QStringLiteral("adminPassword")).toString(),
                 QStringLiteral("admin-pw"));
        await(caller.setConnectionInfo(QStringLiteral("connection-information")));
        info = await(caller.getServerInfo());
        // In this sequence the status is 0 before registration, 3 once registered and 1 after
        // switching off.
        QCOMPARE(info.clientStatus, qint64(3));
        QCOMPARE(info.adminRightsHeld, true);

        const QByteArray file = await(caller.getConfig());
        // The file comes as encrypted text: the bytes become a QString for decryption, and the
        // plain text goes back to UTF-8 for the JSON parser.
        const QJsonObject content =
            QJsonDocument::fromJson(AESEncryption::decryptNow(QString::fromUtf8(file)).toUtf8())
                .object();
        QCOMPARE(
            content.value(QStringLiteral("device")).toObject().value(QStringLiteral("serial_num")),
            QJsonValue(QStringLiteral("SER-55-10")));

        await(caller.setClientEnabled(false));
        QCOMPARE(await(caller.getServerInfo()).clientStatus, qint64(1));
        await(caller.setClientEnabled(true));
        QCOMPARE(await(caller.getServerInfo()).clientStatus, qint64(3));

        // A whole registration file restores the camera from it.
        const QString restored = AESEncryption::encryptNow(QStringLiteral(
            R"({"device":{"admin_pass":"new","serial_num":"SER-55-10","user":"u","pass":"p"}})"));
        await(caller.setIniFileValues(restored.toUtf8()));
        // Polled for up to 5 s, so the test does not depend on the simulator having stored the
        // file by the time it answers.
        QVERIFY(QTest::qWaitFor(
            [&] {
                return simulatorState(caller).value(QStringLiteral("registrationFile")) ==
                       QJsonValue(restored);
            },
            5000));
    }

    // The simulated camera's misbehaviours, as the client sees them.
    void simulatedMisbehaviour_data() {
        // All rows call getServerInfo(), so the texts show which layer failed: the connection, the
        // splitting of the answer, or the reading of its body.
        QTest::addColumn<QString>("misbehaviour");
        QTest::addColumn<QString>("failure");
        QTest::newRow("refuse") << "refuse"
                                << "Could not connect to device.";
        QTest::newRow("neverClose") << "neverClose"
                                    << "Could not connect to device.";
        QTest::newRow("noBlankLine") << "noBlankLine"
                                     << "Invalid data received.";
        QTest::newRow("nonUtf8") << "nonUtf8"
                                 << "GET /ServerInfo is unimplemented.";
        // The status line is not looked at, so a 404 page is read as a body without usable fields
        // and gives the defaults instead of an exception.
        QTest::newRow("notFound gives the defaults") << "notFound" << QString();
    }

    void simulatedMisbehaviour() {
        QFETCH(QString, misbehaviour);
        QFETCH(QString, failure);
        const ShortBounds shortBounds; // for the camera that never closes
        // Each row starts a simulator of its own on the same address; it is destroyed at the end
        // of the function, before the next row needs the address. The client status of 3 differs
        // from the default 0, so a report that got through would be noticed below.
        CameraSimulatorProcess simulator(
            {{QStringLiteral("127.0.55.11"), QStringLiteral("Gate"), QStringLiteral("NC-2"),
              QStringLiteral("SER-55-11"),
              QJsonObject{{QStringLiteral("agent"),
                           QJsonObject{{QStringLiteral("misbehaviour"), misbehaviour},
                                       {QStringLiteral("clientStatus"), 3}}}}}});
        QVERIFY(simulator.started());
        TavixAPICaller caller(QStringLiteral("127.0.55.11"));
        try {
            const ServerInfo info = await(caller.getServerInfo());
            QVERIFY2(failure.isEmpty(), "expected a failure");
            // Compares the whole structure with a default one, so a single field taken from the
            // answer would fail the row.
            QCOMPARE(info, ServerInfo());
        } catch (const TavixAPIException &e) {
            QCOMPARE(e.message(), failure);
        }
    }
};

// The sockets, timers and coroutines need the event loop of a QCoreApplication, but no GUI.
QTEST_GUILESS_MAIN(TestTavixAPICaller)
#include "test_tavix_api_caller.moc"
