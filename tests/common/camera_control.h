#pragma once

// A simulated camera's control paths, reached by its address alone: for tests that follow a camera
// as it moves, or that run it through a process of their own. What a camera holds is its "lapi"
// state (GET /simulator/state); PUT /simulator/settings merges changes into its "lapi" settings.

#include <QByteArray>
#include <QEventLoop>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QString>
#include <QTimer>
#include <QUrl>

namespace CameraControl {

// One request to a control path at that address: the answer's body, or a null array when nothing
// answers there successfully within timeoutMs.
inline QByteArray send(const QString &address, const QByteArray &method, const QString &path,
                       const QByteArray &body = {}, int timeoutMs = 5000) {
    QNetworkAccessManager network;
    QNetworkRequest request(QUrl(QStringLiteral("http://%1%2").arg(address, path)));
    request.setTransferTimeout(timeoutMs);
    QNetworkReply *reply = network.sendCustomRequest(request, method, body);
    QEventLoop loop;
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    QTimer::singleShot(timeoutMs, &loop, &QEventLoop::quit);
    loop.exec();
    const QByteArray answer = reply->isFinished() && reply->error() == QNetworkReply::NoError
                                  ? reply->readAll()
                                  : QByteArray();
    delete reply;
    return answer;
}

// The "lapi" state of the camera at that address; empty when nothing answers there.
inline QJsonObject lapiState(const QString &address) {
    return QJsonDocument::fromJson(send(address, "GET", QStringLiteral("/simulator/state")))
        .object();
}

// Whether a camera's local API answers at that address.
inline bool answersAt(const QString &address) {
    return !send(address, "GET", QStringLiteral("/simulator/state")).isNull();
}

// Merges changes into the "lapi" settings of the camera at that address (each member replaced
// whole); true when it took them.
inline bool configure(const QString &address, const QJsonObject &changes) {
    return !send(address, "PUT", QStringLiteral("/simulator/settings"),
                 QJsonDocument(changes).toJson())
                .isNull();
}

} // namespace CameraControl
