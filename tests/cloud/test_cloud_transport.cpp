// The cloud transport against peers that stall, trickle or never stop: every request ends, within
// its bounds, in an answer or a clear failure.

#include "cloud/cloud_transport.h"
#include "core/commons.h"
#include "scripted_http_peer.h"
#include "test_support.h"

#include <QNetworkRequest>
#include <QTest>
#include <QUrl>

#include <memory>

using TestSupport::await;
using Behaviour = ScriptedHttpPeer::Behaviour;

// The table stores its cells as QVariant, so the type needs a metatype for addColumn and QFETCH;
// the macro has to stand at global scope, before those uses.
Q_DECLARE_METATYPE(ScriptedHttpPeer::Behaviour)

namespace {
// The outcome of one GET: "answer: <body size>" or the failure's text.
QString outcomeOf(CloudTransport &transport, const QString &url) {
    // RedidAveAPIException is caught here too, being a kind of IOException; className() then tells
    // the derived failure from the plain one, and the expected texts rely on that difference.
    try {
        // Braces are needed: with parentheses this line would declare a function taking a QUrl,
        // not a request.
        const QNetworkRequest request{QUrl(url)};
        const QByteArray verb("GET");
        const QByteArray noBody;
        const CloudTransport::Answer answer = await(transport.send(request, verb, noBody));
        return QStringLiteral("answer: %1").arg(answer.body.size());
    } catch (const IOException &error) {
        return error.className();
    }
}
} // namespace

class TestCloudTransport : public QObject {
    Q_OBJECT

private slots:
    void boundedAnswers_data() {
        QTest::addColumn<Behaviour>("behaviour");
        QTest::addColumn<QByteArray>("answer");
        QTest::addColumn<QString>("expected");

        // Exactly as long as the cap that boundedAnswers() sets, so this row passes and the same
        // body plus "b", 1001 bytes, fails.
        const QByteArray at = QByteArray(1000, 'a');
        QTest::newRow("body at the cap")
            << Behaviour::answer << "HTTP/1.1 200 OK\r\nContent-Length: 1000\r\n\r\n" + at
            << "answer: 1000";
        // The HTTP status does not make a failure at this level: the four bytes of "Oops" are
        // handed back as the body.
        QTest::newRow("error status with a body is an answer")
            << Behaviour::answer << QByteArray("HTTP/1.1 500 Oops\r\nContent-Length: 4\r\n\r\nOops")
            << "answer: 4";
        // No length is announced, so the excess can only be found by counting the bytes as they
        // arrive.
        QTest::newRow("body one byte past the cap")
            << Behaviour::answer << "HTTP/1.1 200 OK\r\nConnection: close\r\n\r\n" + at + "b"
            << "RedidAveAPIException";
        // Size and time failures share one class, so this table cannot tell which bound ended a
        // request; failureTexts() checks that by message.
        QTest::newRow("announced length past the cap")
            << Behaviour::trickle
            << QByteArray("HTTP/1.1 200 OK\r\nContent-Length: 999999999\r\n\r\n")
            << "RedidAveAPIException";
        QTest::newRow("endless body")
            << Behaviour::endless << QByteArray("HTTP/1.1 200 OK\r\nConnection: close\r\n\r\n")
            << "RedidAveAPIException";
        QTest::newRow("accepts and stays silent")
            << Behaviour::silent << QByteArray() << "RedidAveAPIException";
        // Bytes keep coming, each before the transfer timeout: only the deadline ends it.
        QTest::newRow("trickles for ever")
            << Behaviour::trickle << QByteArray("HTTP/1.1 200 OK\r\nContent-Length: 500\r\n\r\n")
            << "RedidAveAPIException";
    }
    void boundedAnswers() {
        QFETCH(Behaviour, behaviour);
        QFETCH(QByteArray, answer);
        QFETCH(QString, expected);
        ScriptedHttpPeer peer;
        peer.behaviour = behaviour;
        peer.answer = answer;
        CloudTransport transport;
        // Must match the length of the body built in boundedAnswers_data(), or the rows at and
        // just past the cap lose their meaning.
        transport.setBodyCap(1000);
        QCOMPARE(outcomeOf(transport, peer.url()), expected);
        // The peer is new for each row, so this counts one row's requests: a failed or oversized
        // answer must not be followed by a retry.
        QCOMPARE(peer.requests, 1);
    }

    // The failure texts tell time from size.
    void failureTexts() {
        ScriptedHttpPeer peer;
        peer.behaviour = Behaviour::silent;
        CloudTransport transport;
        const QNetworkRequest request{QUrl(peer.url())};
        const QByteArray verb("GET");
        const QByteArray noBody;
        try {
            await(transport.send(request, verb, noBody));
            // Reached only if send() returned an answer; it also leaves the function, so the
            // endless half below is not run.
            QFAIL("a silent peer gave an answer");
        } catch (const RedidAveAPIException &error) {
            QCOMPARE(error.message(), QStringLiteral("The service did not answer in time."));
        }
        // The same transport is used again, so a request that ran out of time must leave it able
        // to send the next one. No cap is set in this test, so the endless body has to run into
        // the transport's default.
        peer.behaviour = Behaviour::endless;
        peer.answer = "HTTP/1.1 200 OK\r\nConnection: close\r\n\r\n";
        try {
            await(transport.send(request, verb, noBody));
            QFAIL("an endless body gave an answer");
        } catch (const RedidAveAPIException &error) {
            QCOMPARE(error.message(), QStringLiteral("The answer is too large."));
        }
    }

    // A service (or anything on the way) that redirects elsewhere gets the token, the form and its
    // secrets sent nowhere: the request fails, and the other host receives nothing.
    void redirectsToAnotherHostAreNotFollowed_data() {
        QTest::addColumn<QByteArray>("status");
        QTest::newRow("302") << QByteArray("302 Found");
        QTest::newRow("307 keeps the body") << QByteArray("307 Temporary Redirect");
        QTest::newRow("308 keeps the body") << QByteArray("308 Permanent Redirect");
    }
    void redirectsToAnotherHostAreNotFollowed() {
        QFETCH(QByteArray, status);
        ScriptedHttpPeer elsewhere;
        ScriptedHttpPeer service;
        service.answer = "HTTP/1.1 " + status +
                         "\r\nLocation: " + elsewhere.url("/token").toUtf8() +
                         "\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
        CloudTransport transport;
        QNetworkRequest request{QUrl(service.url("/token"))};
        request.setRawHeader("Authorization", "Bearer sentinel-access-token");
        const QByteArray verb("POST");
        const QByteArray form("client_secret=sentinel-secret&code=sentinel-code");
        try {
            const CloudTransport::Answer answer = await(transport.send(request, verb, form));
            QVERIFY2(answer.status >= 300 && answer.status < 400,
                     qPrintable(QStringLiteral("status %1").arg(answer.status)));
        } catch (const IOException &) {
        }
        QCOMPARE(service.requests, 1);
        QCOMPARE(elsewhere.requests, 0);
    }

    void refusedConnectionIsAnIOException() {
        quint16 port = 0;
        {
            // Lives only for this block: once it is destroyed nothing listens on its port, and the
            // connection below is refused.
            ScriptedHttpPeer closed;
            port = closed.port();
        }
        CloudTransport transport;
        const QString outcome =
            outcomeOf(transport, QStringLiteral("http://127.0.0.1:%1/").arg(port));
        // The plain class is expected, not RedidAveAPIException: a connection that never came
        // about is kept apart from a service that answered badly or too late.
        QCOMPARE(outcome, QStringLiteral("IOException"));
    }

    // A transport deleted while its request waits for the answer (its client went away) ends that
    // request with a failure instead of leaving the caller suspended for ever.
    void requestEndsWhenTheTransportGoesAway() {
        ScriptedHttpPeer peer;
        peer.behaviour = Behaviour::silent;
        // Held by pointer so that it can be destroyed in the middle of the request.
        auto transport = std::make_unique<CloudTransport>();
        const QNetworkRequest request{QUrl(peer.url())};
        const QByteArray verb("GET");
        const QByteArray noBody;
        // The task starts running at once and is kept without being awaited, which leaves this
        // function free to delete the transport while the request is pending.
        QCoro::Task<CloudTransport::Answer> sending = transport->send(request, verb, noBody);
        // Waits until the peer has seen the request; deleting the transport earlier would test a
        // request not yet sent.
        QTRY_COMPARE(peer.requests, 1);
        transport.reset();
        try {
            // The task can only be moved, not copied. Awaiting it after the deletion shows that
            // the suspended request is resumed with an exception.
            await(std::move(sending));
            QFAIL("a request of a deleted transport gave an answer");
        } catch (const IOException &error) {
            QCOMPARE(error.className(), QStringLiteral("IOException"));
            QCOMPARE(error.message(), QStringLiteral("The request was dropped with its client."));
        }
    }
};

QTEST_GUILESS_MAIN(TestCloudTransport)
#include "test_cloud_transport.moc"
