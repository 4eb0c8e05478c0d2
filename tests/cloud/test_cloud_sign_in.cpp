// The sign-in's redirect listeners: on both loopback addresses, deaf to requests without this
// sign-in's state, and bounded in what idle or piled-up connections may cost.

#include "cloud/cloud_sign_in.h"
#include "cloud/redirect_listener.h"
#include "core/clock.h"
#include "core/commons.h"
#include "log_capture.h"
#include "raw_http.h"
#include "test_support.h"

#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <QTimer>
#include <QUrlQuery>

#include <qcoroabstractsocket.h>

#include <memory>
#include <vector>

using TestSupport::await;

namespace {
const QString page = QStringLiteral("Authenticated. Please close this website.");

quint16 freePort() {
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    return probe.serverPort();
}

bool ipv6LoopbackAvailable() {
    QTcpServer probe;
    return probe.listen(QHostAddress::LocalHostIPv6, 0);
}

CloudConnection connectionOn(quint16 port) {
    CloudConnection connection;
    connection.host = QStringLiteral("cloud.invalid");
    connection.clientId = QStringLiteral("client");
    connection.redirectPort = port;
    return connection;
}

using RawHttp::request;

bool awaitConnected(QTcpSocket &socket, const QHostAddress &address, quint16 port) {
    socket.connectToHost(address, port);
    return await(qCoro(socket).waitForConnected(5000));
}
} // namespace

class TestCloudSignIn : public QObject {
    Q_OBJECT

private slots:
    // Only the redirect with this sign-in's state ends the wait, whichever loopback address it
    // comes to; anything else is answered and ignored.
    void redirects_data() {
        QTest::addColumn<QStringList>("targets");
        QTest::addColumn<bool>("ipv6");
        QTest::addColumn<QString>("code");

        QTest::newRow("IPv4") << QStringList{"/oauth/redirect/?code=c1&state={state}"} << false
                              << "c1";
        QTest::newRow("IPv6") << QStringList{"/oauth/redirect/?code=c2&state={state}"} << true
                              << "c2";
        QTest::newRow("forged state, missing state, then the real one")
            << QStringList{"/oauth/redirect/?code=bad&state=forged", "/oauth/redirect/?code=bad",
                           "/oauth/redirect/?code=c3&state={state}"}
            << false << "c3";
        QTest::newRow("empty state is no state")
            << QStringList{"/oauth/redirect/?code=bad&state=", "/oauth/redirect/?state={state}"}
            << true << "";
    }
    void redirects() {
        QFETCH(QStringList, targets);
        QFETCH(bool, ipv6);
        QFETCH(QString, code);
        if (ipv6 && !ipv6LoopbackAvailable())
            QSKIP("no IPv6 loopback here");
        const quint16 port = freePort();
        CloudSignIn signIn;
        QSignalSpy redirected(&signIn, &CloudSignIn::redirected);
        const QString address = signIn.begin(connectionOn(port), page);
        const QString state = QUrlQuery(QUrl(address)).queryItemValue(QStringLiteral("state"));
        QVERIFY(!state.isEmpty());
        const QHostAddress host(ipv6 ? QHostAddress::LocalHostIPv6 : QHostAddress::LocalHost);
        for (const QString &pattern : targets) {
            const QByteArray answer =
                request(host, port, QString(pattern).replace("{state}", state).toUtf8());
            QVERIFY2(answer.startsWith("HTTP/1.1 200 OK\r\n"), answer.constData());
            if (redirected.isEmpty())
                QVERIFY(signIn.isListening());
        }
        QTRY_COMPARE(redirected.size(), 1);
        QCOMPARE(signIn.code(), code);
        QVERIFY(!signIn.isListening());
        QCOMPARE(signIn.state(), state);
        signIn.clear();
        QVERIFY(signIn.code().isEmpty() && signIn.codeVerifier().isEmpty() &&
                signIn.state().isEmpty());
    }

    // Another program holding the IPv6 twin of the port would receive the code of a browser that
    // tries IPv6 first: the sign-in refuses to start.
    void ipv6TwinTaken() {
        if (!ipv6LoopbackAvailable())
            QSKIP("no IPv6 loopback here");
        QTcpServer squatter;
        QVERIFY(squatter.listen(QHostAddress::LocalHostIPv6, 0));
        CloudSignIn signIn;
        QVERIFY_THROWS_EXCEPTION(RedidAveAPIException,
                                 signIn.begin(connectionOn(squatter.serverPort()), page));
        QVERIFY(!signIn.isListening());
        QTcpServer again; // the IPv4 side was let go
        QVERIFY(again.listen(QHostAddress::LocalHost, squatter.serverPort()));
    }

    // A connection that sends nothing is dropped; the sign-in goes on waiting.
    void idleConnectionDropped() {
        const quint16 port = freePort();
        CloudSignIn signIn;
        QSignalSpy redirected(&signIn, &CloudSignIn::redirected);
        const QString address = signIn.begin(connectionOn(port), page);
        const QString state = QUrlQuery(QUrl(address)).queryItemValue(QStringLiteral("state"));
        QTcpSocket idle;
        QVERIFY(awaitConnected(idle, QHostAddress(QHostAddress::LocalHost), port));
        idle.write("GET /oauth/redirect/?co"); // a head that never ends
        QTRY_VERIFY_WITH_TIMEOUT(idle.state() == QAbstractSocket::UnconnectedState, 20000);
        QVERIFY(signIn.isListening());
        request(QHostAddress(QHostAddress::LocalHost), port,
                ("/oauth/redirect/?code=c9&state=" + state).toUtf8());
        QTRY_COMPARE(redirected.size(), 1);
        QCOMPARE(signIn.code(), QStringLiteral("c9"));
    }

    // A head that trickles in, one byte at a time well within the idle timeout, is dropped at the
    // head deadline: the listener cannot be held by a connection that keeps sending.
    void tricklingHeadIsDropped() {
        const quint16 port = freePort();
        CloudSignIn signIn;
        signIn.begin(connectionOn(port), page);
        QTcpSocket slow;
        QVERIFY(awaitConnected(slow, QHostAddress(QHostAddress::LocalHost), port));
        QTimer trickle;
        connect(&trickle, &QTimer::timeout, &slow, [&slow] { slow.write("x"); });
        trickle.start(int(Clock::scaled(RedirectListener::idleTimeout).count() / 4));
        LogCapture capture;
        QTRY_VERIFY_WITH_TIMEOUT(slow.state() == QAbstractSocket::UnconnectedState, 20000);
        QVERIFY2(capture.text().contains(QStringLiteral("did not arrive in time")),
                 qPrintable(capture.text()));
        QVERIFY(signIn.isListening());
    }

    // Another local user fills the listener with connections that send a byte now and then; the
    // browser, arriving next to them, still gets its redirect served at once, each newcomer taking
    // the place of the connection that has waited longest.
    void heldConnectionsCannotKeepTheRedirectOut() {
        // Real time here, so that the held connections outlive the browser's visit.
        struct RealTime {
            const double scale = Clock::timeScale();
            RealTime() { Clock::setTimeScale(1.0); }
            ~RealTime() { Clock::setTimeScale(scale); }
        };
        auto realTime = std::make_unique<RealTime>();
        const quint16 port = freePort();
        CloudSignIn signIn;
        QSignalSpy redirected(&signIn, &CloudSignIn::redirected);
        const QString address = signIn.begin(connectionOn(port), page);
        const QString state = QUrlQuery(QUrl(address)).queryItemValue(QStringLiteral("state"));
        const QHostAddress host(QHostAddress::LocalHost);

        std::vector<std::unique_ptr<QTcpSocket>> pile;
        for (int i = 0; i < 2 * RedirectListener::maxOpenConnections; ++i) {
            pile.push_back(std::make_unique<QTcpSocket>());
            QVERIFY(awaitConnected(*pile.back(), host, port));
            pile.back()->write("GET /");
        }
        QTimer trickle;
        connect(&trickle, &QTimer::timeout, this, [&pile] {
            for (const auto &socket : pile)
                socket->write("x");
        });
        trickle.start(200);
        LogCapture capture;
        const QByteArray answer =
            request(host, port, "/oauth/redirect/?code=c7&state=" + state.toUtf8());
        QVERIFY2(answer.startsWith("HTTP/1.1 200"), answer.constData());
        QTRY_COMPARE(redirected.size(), 1);
        QCOMPARE(signIn.code(), QStringLiteral("c7"));
        QVERIFY2(capture.text().contains(QStringLiteral("oldest connection waiting")),
                 qPrintable(capture.text()));
    }
};

QTEST_GUILESS_MAIN(TestCloudSignIn)
#include "test_cloud_sign_in.moc"
