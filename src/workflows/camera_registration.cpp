/*
 * Carries out the single steps of registering a camera: probing for its serial number, fetching
 * the connection information from the cloud, handing it to the camera's agent, and polling the
 * cloud until the camera appears. The steps share no state; what one yields, the caller passes to
 * the next. The polling is layered: confirm spaces out the attempts, readForCheck turns failures
 * into an empty reading, readCameras joins the pages, and judge compares the result with the
 * expected serial number and group. A caller with its own timing can use readForCheck and judge
 * directly and keep one Confirmation per camera between readings.
 */
#include "workflows/camera_registration.h"

#include "camera/tavix_api_caller.h"
#include "core/clock.h"
#include "discovery/unicast_probe.h"

#include <QHostAddress>

#include <QLoggingCategory>

namespace {
Q_LOGGING_CATEGORY(lc, "camera_registration")
} // namespace

namespace CameraRegistration {

std::optional<Camera> findInGroup(const QList<Camera> &cameras, const QString &serialNumber,
                                  const QString &cameraGroupId) {
    for (const Camera &camera : cameras) {
        if (camera.serialNumber == serialNumber && camera.cameraGroup == cameraGroupId) {
            qCInfo(lc).noquote() << "serialNumber: " + camera.serialNumber + " == " + serialNumber;
            qCInfo(lc).noquote() << "cameraGroup: " + camera.cameraGroup + " == " + cameraGroupId;
            return camera;
        }
    }
    return std::nullopt;
}

QCoro::Task<QList<Camera>> readCameras(QPointer<RedidAveAPICaller> cloud, QString projectId,
                                       RedidAveAPICaller::ListReading reading) {
    QList<Camera> cameras;
    for (int page = 1; page <= maxCameraPages; ++page) {
        // Tested anew for each page: the client can be destroyed while a page is awaited, and the
        // QPointer is null from then on.
        if (!cloud)
            throw RedidAveAPIException(QStringLiteral("no cloud client"));
        const RedidAveAPICaller::CameraPage answer =
            co_await cloud->getCamerasPage(projectId, page, reading);
        cameras += answer.cameras;
        if (RedidAveAPICaller::isLastPage(page, answer.cameras.size(), answer.count))
            break;
    }
    co_return cameras;
}

QCoro::Task<QString> requestConnectionInfo(QPointer<RedidAveAPICaller> cloud,
                                           RegistrationTarget target) {
    if (!cloud)
        throw RedidAveAPIException(QStringLiteral("no cloud client"));
    const QString projectId = target.projectId;
    const QString group = target.cameraGroupId;
    const QString name = target.name;
    const std::optional<QString> replacing = target.replacingCameraID;
    const QString connectionInfo =
        co_await cloud->startCameraRegistration(projectId, group, name, replacing);
    if (connectionInfo.isEmpty())
        throw RedidAveAPIException(QStringLiteral("The answer holds no connection information."));
    co_return connectionInfo;
}

QCoro::Task<QString> probeSerial(QString ipAddress) {
    using namespace std::chrono_literals;
    // The floor of 50 ms keeps a strongly shortened clock from leaving no time for an answer: if
    // scaling made 5 ms of the 5000, the probe would still wait 50.
    const std::optional<Device> device =
        co_await UnicastProbe::deviceAt(ipAddress, std::max(Clock::scaled(probeWait), 50ms));
    // Empty also when a device answered without giving a serial number, so the caller cannot tell
    // the two cases apart.
    co_return device ? device->serialNumber : QString();
}

QCoro::Task<> send(QString ipAddress, quint16 agentPort, bool adminPasswordNeeded,
                   QString adminPassword, QString connectionInfo) {
    TavixAPICaller agent;
    agent.setIpAddress(ipAddress);
    agent.setPort(agentPort);
    if (adminPasswordNeeded) {
        // Awaited before the connection information goes out: if this throws, the agent gets none.
        co_await agent.setLogInInfo(adminPassword);
        qCCritical(lc) << "Log in info sent.";
    }
    co_await agent.setConnectionInfo(connectionInfo);
    qCCritical(lc) << "Connection info sent.";
}

QSet<QString> cameraIds(const QList<Camera> &cameras) {
    QSet<QString> ids;
    for (const Camera &camera : cameras)
        ids.insert(camera.id);
    return ids;
}

// Meant to be called with the same Confirmation after each successful reading. A sighting in
// another group survives later readings that show nothing, but is dropped once the camera stands
// in its own group: seen in B at reading 3 and in A at reading 4, it ends as found, with elsewhere
// empty.
void judge(const QList<Camera> &cameras, const QString &serialNumber, const QString &cameraGroupId,
           const QSet<QString> &earlierIds, Confirmation &confirmation) {
    confirmation.listUnreadable = false;
    if (std::optional<Camera> found = findInGroup(cameras, serialNumber, cameraGroupId)) {
        confirmation.found = found;
        confirmation.elsewhere.reset();
        return;
    }
    for (const Camera &camera : cameras) {
        if (camera.serialNumber == serialNumber && !earlierIds.contains(camera.id)) {
            qCInfo(lc).noquote() << "serialNumber: " + camera.serialNumber +
                                        " in another group: " + camera.cameraGroup;
            confirmation.elsewhere = camera;
            return;
        }
    }
}

QCoro::Task<CheckReading> readForCheck(QPointer<RedidAveAPICaller> cloud, QString projectId,
                                       Renewal renew) {
    CheckReading reading;
    for (bool renewed = false;;) {
        try {
            // Strict, so that an error page fails the reading and is not judged as a list that
            // lacks the camera.
            reading.cameras =
                co_await readCameras(cloud, projectId, RedidAveAPICaller::ListReading::strict);
            co_return reading;
        } catch (const CloudStatusException &error) {
            qCCritical(lc).noquote() << "exception: " + QString::fromUtf8(error.what());
            // Status 401 falls out of the handler on purpose, because C++ allows no co_await
            // inside a catch block; the renewal has to come after it.
            if (error.status() != 401)
                co_return reading;
        } catch (const std::exception &error) {
            // A lost connection or a garbled answer costs this reading only.
            qCCritical(lc).noquote() << "exception: " + QString::fromUtf8(error.what());
            co_return reading;
        } catch (...) {
            qCCritical(lc) << "exception: unknown";
            co_return reading;
        }
        // The access token was refused: renewed once, the reading is made again.
        if (renewed || !renew || !(co_await renew())) {
            // Reached by a second 401 after a renewal, by a missing renew callback, or by a
            // renewal that returned false. One call therefore makes two readings at most.
            reading.unauthorized = true;
            co_return reading;
        }
        renewed = true;
        qCInfo(lc) << "the access token was renewed";
    }
}

QCoro::Task<Confirmation> confirm(QPointer<RedidAveAPICaller> cloud, QString projectId,
                                  QString serialNumber, QString cameraGroupId,
                                  QSet<QString> earlierIds, std::function<bool()> stillWanted,
                                  std::function<void(int attempt)> onAttempt, Renewal renew) {
    const auto wanted = [&stillWanted] { return !stillWanted || stillWanted(); };
    Confirmation confirmation;
    for (int attempt = 0; attempt < checkAttempts; ++attempt) {
        // Asked before the wait and again after it, since the caller may lose interest during the
        // sleep. Stopping returns a fresh Confirmation, dropping what earlier attempts saw.
        if (!wanted())
            co_return Confirmation{};
        if (onAttempt)
            onAttempt(attempt);
        qCInfo(lc).noquote() << "check count: " + QString::number(attempt);
        // The wait comes before the reading, so 15 attempts at 2000 ms mean about 30 seconds
        // unscaled, plus the time of the readings.
        co_await Clock::sleep(checkInterval);
        if (!wanted() || !cloud)
            co_return Confirmation{};
        const CheckReading reading = co_await readForCheck(cloud, projectId, renew);
        if (!reading.cameras) {
            // Stays set only if no later reading succeeds, as judge clears it.
            confirmation.listUnreadable = true;
            if (reading.unauthorized)
                break;
            continue;
        }
        judge(*reading.cameras, serialNumber, cameraGroupId, earlierIds, confirmation);
        // A camera seen in another group does not end the loop; it may still turn up in the right
        // one.
        if (confirmation.found)
            break;
    }
    co_return confirmation;
}

} // namespace CameraRegistration
