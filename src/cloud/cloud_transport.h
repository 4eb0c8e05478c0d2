#pragma once

#include <QByteArray>
#include <QNetworkAccessManager>
#include <QNetworkRequest>

#include <QCoroTask>

#include <chrono>

// One request to the cloud service and its answer, bounded in time and size: a service (or a
// proxy) that accepts the connection and never answers, trickles its answer or sends an endless
// body fails the request instead of holding its caller.
class CloudTransport {
public:
    // No byte moving for this long fails the request.
    static constexpr std::chrono::milliseconds transferTimeout{30000};
    // The whole request, however steadily bytes arrive, ends within this.
    static constexpr std::chrono::milliseconds deadline{90000};
    // Both are scaled by the clock, but never below these: a TLS handshake on a loaded machine
    // must not fail a working service, whatever the scale.
    static constexpr std::chrono::milliseconds shortestTransferTimeout{2000};
    static constexpr std::chrono::milliseconds shortestDeadline{5000};
    // Largest answer body accepted; the service's answers are a few kilobytes.
    static constexpr qint64 bodyCap = 4 * 1024 * 1024;

    struct Answer {
        QByteArray body;
        QByteArray contentType;
        int status = 0; // the HTTP status code
    };

    // Replaces the body cap (tests only).
    void setBodyCap(qint64 cap) { _bodyCap = cap; }

    // Sends the request (a form body when body is not null). An answer of any status counts as an
    // answer; RedidAveAPIException when none came within the bounds above (both scaled by the
    // clock) or it was larger than the cap, IOException for the other failures to get one.
    QCoro::Task<Answer> send(QNetworkRequest request, QByteArray verb, QByteArray body);

private:
    QNetworkAccessManager _network;
    qint64 _bodyCap = bodyCap;
};
