// Local API answers are bounded: a camera (or anything at its address) that sends an endless or
// huge body, or trickles its answer, fails the request instead of filling memory or holding a
// dialog for ever. Downloads may ask for a larger cap.

#include "camera/local_device_connector.h"
#include "core/clock.h"
#include "scripted_http_peer.h"
#include "test_support.h"

#include <QTest>

using TestSupport::await;
using Behaviour = ScriptedHttpPeer::Behaviour;
using namespace std::chrono_literals;

Q_DECLARE_METATYPE(ScriptedHttpPeer::Behaviour)

class TestLapiAnswerLimits : public QObject {
    Q_OBJECT

private slots:
    void bodyCap_data() {
        QTest::addColumn<Behaviour>("behaviour");
        QTest::addColumn<QByteArray>("answer");
        QTest::addColumn<qint64>("cap"); // 0: the default limits
        QTest::addColumn<QString>("expected");

        const QByteArray head = "HTTP/1.1 200 OK\r\nConnection: close\r\n\r\n";
        QTest::newRow("at the cap")
            << Behaviour::answer << head + QByteArray(1000, 'a') << qint64(1000) << "200: 1000";
        QTest::newRow("one byte past the cap")
            << Behaviour::answer << head + QByteArray(1001, 'a') << qint64(1000) << "too large";
        QTest::newRow("announced length past the cap")
            << Behaviour::trickle
            << QByteArray("HTTP/1.1 200 OK\r\nContent-Length: 999999999\r\n\r\n") << qint64(1000)
            << "too large";
        QTest::newRow("endless body, default limits")
            << Behaviour::endless << head << qint64(0) << "too large";
        // A download (the log archive) passes a cap of its own, larger than the default.
        const qsizetype large = LapiLimits::answerBodyCap + 1024;
        QTest::newRow("past the default cap with a download's cap")
            << Behaviour::answer << head + QByteArray(large, 'z') << qint64(1024 * 1024 * 1024)
            << QStringLiteral("200: %1").arg(large);
        QTest::newRow("past the default cap")
            << Behaviour::answer << head + QByteArray(large, 'z') << qint64(0) << "too large";
    }
    void bodyCap() {
        QFETCH(Behaviour, behaviour);
        QFETCH(QByteArray, answer);
        QFETCH(qint64, cap);
        QFETCH(QString, expected);
        ScriptedHttpPeer peer;
        peer.behaviour = behaviour;
        peer.answer = answer;
        LocalDeviceConnector connector;
        connector.setPort(peer.port());
        LapiLimits limits;
        if (cap > 0)
            limits.bodyCap = cap;
        QString outcome;
        try {
            const LapiResponse response = await(connector._requestHTTPGet(
                QStringLiteral("127.0.0.1"), QStringLiteral("/LAPI/V1.0/Anything"), QString(),
                limits));
            outcome = QStringLiteral("%1: %2").arg(response.statusCode).arg(response.body.size());
        } catch (const HttpClientException &error) {
            QCOMPARE(error.message(), QStringLiteral("The camera's answer is too large."));
            outcome = QStringLiteral("too large");
        }
        QCOMPARE(outcome, expected);
    }

    // A camera that keeps sending a byte now and then never trips the transfer timeout; the
    // overall deadline ends the request.
    void deadline_data() {
        QTest::addColumn<Behaviour>("behaviour");
        QTest::addColumn<bool>("ownDeadline"); // the deadline given with the request
        QTest::newRow("trickling answer") << Behaviour::trickle << false;
        QTest::newRow("trickling answer, the request's own deadline") << Behaviour::trickle << true;
        QTest::newRow("silent camera") << Behaviour::silent << false;
    }
    void deadline() {
        QFETCH(Behaviour, behaviour);
        QFETCH(bool, ownDeadline);
        ScriptedHttpPeer peer;
        peer.behaviour = behaviour;
        peer.answer = "HTTP/1.1 200 OK\r\nContent-Length: 100000\r\n\r\n";
        LocalDeviceConnector connector;
        connector.setPort(peer.port());
        LapiLimits limits;
        if (ownDeadline)
            limits.deadline = 400ms;
        else
            connector.setDeadline(400ms);
        const QString host = QStringLiteral("127.0.0.1");
        const QString path = QStringLiteral("/LAPI/V1.0/Anything");
        try {
            await(connector._requestHTTPGet(host, path, QString(), limits));
            QFAIL("the request did not fail");
        } catch (const HttpClientException &error) {
            QCOMPARE(error.message(), QStringLiteral("The camera did not answer in time."));
        }
    }

    // The default bounds (30 s without a byte, 120 s in all) follow the clock's scale, held to
    // their shortest (2 s and 5 s): at a hundredth, a silent camera fails at the shortest
    // transfer timeout and a trickling one at the shortest deadline, well within the guard of
    // the wait (20 s); unscaled, neither would.
    void boundsFollowTheClock_data() {
        QTest::addColumn<Behaviour>("behaviour");
        QTest::newRow("silent camera") << Behaviour::silent;
        QTest::newRow("trickling answer") << Behaviour::trickle;
    }
    void boundsFollowTheClock() {
        QFETCH(Behaviour, behaviour);
        Clock::setTimeScale(0.01);
        ScriptedHttpPeer peer;
        peer.behaviour = behaviour;
        peer.answer = "HTTP/1.1 200 OK\r\nContent-Length: 100000\r\n\r\n";
        LocalDeviceConnector connector;
        connector.setPort(peer.port());
        const QString host = QStringLiteral("127.0.0.1");
        const QString path = QStringLiteral("/LAPI/V1.0/Anything");
        const LapiLimits limits;
        QString message;
        try {
            await(connector._requestHTTPGet(host, path, QString(), limits));
        } catch (const HttpClientException &error) {
            message = error.message();
        }
        Clock::setTimeScale(1);
        QCOMPARE(message, QStringLiteral("The camera did not answer in time."));
    }
};

QTEST_GUILESS_MAIN(TestLapiAnswerLimits)
#include "test_lapi_answer_limits.moc"
