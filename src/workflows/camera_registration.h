#pragma once

#include "cloud/redid_ave_api_caller.h"

#include <QCoroTask>
#include <QList>
#include <QPointer>
#include <QSet>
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
// How long a unicast discovery probe waits for the camera's answer.
constexpr std::chrono::milliseconds probeWait{5000};

// The project's camera list is read page by page, each page as large as the service gives; the
// reading stops at the number of cameras the service reports, at an empty page, or here.
constexpr int maxCameraPages = 100;

// Every camera of the project, page after page (the service gives at most 100 a page). Errors of
// the cloud client pass; a strict reading also fails on a page that is no list (an error status,
// not JSON), with CloudStatusException for an error status.
QCoro::Task<QList<Camera>>
readCameras(QPointer<RedidAveAPICaller> cloud, QString projectId,
            RedidAveAPICaller::ListReading reading = RedidAveAPICaller::ListReading::lenient);

// The serial number from a WS-Discovery probe sent to the camera's address alone (a camera typed in
// by its address); "" when the camera does not answer within probeWait.
QCoro::Task<QString> probeSerial(QString ipAddress);

// The first camera whose serial number and group id equal the given ones (exact text equality).
// Logs both comparisons when one is found.
std::optional<Camera> findInGroup(const QList<Camera> &cameras, const QString &serialNumber,
                                  const QString &cameraGroupId);

// The connection information for the target. Errors of the cloud client pass; an answer without
// connection information fails with RedidAveAPIException (nothing may go to the camera then). The
// connection information is never logged.
QCoro::Task<QString> requestConnectionInfo(QPointer<RedidAveAPICaller> cloud,
                                           RegistrationTarget target);

// Hands the admin log-in data (only when adminPasswordNeeded) and then the connection information
// to the agent of the camera at ipAddress. Errors of the agent client and of the cipher pass.
QCoro::Task<> send(QString ipAddress, quint16 agentPort, bool adminPasswordNeeded,
                   QString adminPassword, QString connectionInfo);

// Asked when the service refuses a reading as unauthorized (its access token expired): true when
// the token has been renewed and the reading may be made again. The command line renews once per
// run; the window keeps its one token.
using Renewal = std::function<QCoro::Task<bool>()>;

// One reading of the camera list for a check: the cameras, or none when the list could not be read
// (no connection, an error status, an answer that is no list). `unauthorized` tells a refused token
// that could not be renewed: later readings cannot do better.
struct CheckReading {
    std::optional<QList<Camera>> cameras;
    bool unauthorized = false;
};
QCoro::Task<CheckReading> readForCheck(QPointer<RedidAveAPICaller> cloud, QString projectId,
                                       Renewal renew);

// How the checks ended.
struct Confirmation {
    // The camera in its group: registered.
    std::optional<Camera> found;
    // Not found: a record with the serial number in another group, new since the registration
    // began (not among the records read before it).
    std::optional<Camera> elsewhere;
    // Not found, and the last reading could not read the cloud's camera list.
    bool listUnreadable = false;
};

// What one successful reading tells about a camera: found, or seen elsewhere (see Confirmation).
void judge(const QList<Camera> &cameras, const QString &serialNumber, const QString &cameraGroupId,
           const QSet<QString> &earlierIds, Confirmation &confirmation);

// Reads the project's cameras up to checkAttempts times, checkInterval apart, until a camera
// with serialNumber stands in cameraGroupId. A reading that fails costs only its attempt, but a
// refused token that cannot be renewed ends the checks. earlierIds are the records of the project
// before the registration (a record among them in another group is not news). onAttempt(n) is
// called before each attempt, n from 0; the checking stops (nothing found) as soon as
// stillWanted() is false.
QCoro::Task<Confirmation> confirm(QPointer<RedidAveAPICaller> cloud, QString projectId,
                                  QString serialNumber, QString cameraGroupId,
                                  QSet<QString> earlierIds, std::function<bool()> stillWanted,
                                  std::function<void(int attempt)> onAttempt = {},
                                  Renewal renew = {});

// The ids of the cameras.
QSet<QString> cameraIds(const QList<Camera> &cameras);

} // namespace CameraRegistration
