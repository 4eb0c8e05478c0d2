#pragma once

#include "cloud/redid_ave_api_caller.h"

#include <QCoroTask>
#include <QList>
#include <QPointer>
#include <QString>

#include <chrono>
#include <functional>
#include <optional>

// What a camera is registered as: the project, the camera group and the name it gets, and the
// registered camera it takes the place of, if any.
struct RegistrationTarget {
    QString projectId;
    QString cameraGroupId;
    QString name;
    std::optional<QString> replacingCameraID;
};

// The steps of a camera registration once the user has chosen where the camera goes: ask the
// cloud for the connection information, hand the admin log-in data and the connection information
// to the camera's agent, and watch the project's camera list until the camera stands in its group.
// The registration dialog and the command line both run these, each with its own presentation.
namespace CameraRegistration {

// Number of readings of the camera list, and the wait before each.
constexpr int checkAttempts = 15;
constexpr std::chrono::milliseconds checkInterval{2000};
// A camera without a serial number cannot be looked for: it counts as registered after this wait.
constexpr std::chrono::milliseconds noSerialWait{5000};

// The project's camera list is read page by page, each page as large as the service gives; the
// reading stops at the number of cameras the service reports, at an empty page, or here.
constexpr int maxCameraPages = 100;

// Every camera of the project, page after page (the service gives at most 100 a page). Errors of
// the cloud client pass.
QCoro::Task<QList<Camera>> readCameras(QPointer<RedidAveAPICaller> cloud, QString projectId);

// The first camera whose serial number and group id equal the given ones (exact text equality).
// Logs both comparisons when one is found.
std::optional<Camera> findInGroup(const QList<Camera> &cameras, const QString &serialNumber,
                                  const QString &cameraGroupId);

// The connection information for the target ("" when the cloud gave none). Errors of the cloud
// client pass. The connection information is never logged.
QCoro::Task<QString> requestConnectionInfo(QPointer<RedidAveAPICaller> cloud,
                                           RegistrationTarget target);

// Hands the admin log-in data (only when adminPasswordNeeded) and then the connection information
// to the agent of the camera at ipAddress. Errors of the agent client and of the cipher pass.
QCoro::Task<> send(QString ipAddress, quint16 agentPort, bool adminPasswordNeeded,
                   QString adminPassword, QString connectionInfo);

// Reads the project's cameras up to checkAttempts times, checkInterval apart, until a camera
// with serialNumber stands in cameraGroupId: that camera then, none when every attempt missed. A
// failed reading (no connection, a malformed answer) costs only its attempt. onAttempt(n) is called
// before each attempt, n from 0; the checking stops (none) as soon as stillWanted() is false.
QCoro::Task<std::optional<Camera>> confirm(QPointer<RedidAveAPICaller> cloud, QString projectId,
                                           QString serialNumber, QString cameraGroupId,
                                           std::function<bool()> stillWanted,
                                           std::function<void(int attempt)> onAttempt = {});

} // namespace CameraRegistration
