#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QUrl>

#include <QCoroTask>

// How a simulated camera's agent talks to the cloud service: one JSON POST over HTTPS, trusting
// the system's CAs and those of NIMBORA_CA_CERTIFICATES (read at every request, so a CA file that
// the cloud writes after the cameras started is found).
namespace AgentCloudClient {

struct Answer {
    int status = 0;   // 0: no answer (connection or TLS failure)
    QJsonObject body; // the answer's JSON object, empty when it is none
    QString error;    // what went wrong, for the camera's state
};

QCoro::Task<Answer> post(QUrl url, QJsonObject body);

} // namespace AgentCloudClient
