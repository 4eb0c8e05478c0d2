/*
 * Holds the separate stages of registering a camera, without state of its own between calls.
 * requestConnectionInfo() gets the connection text from the cloud, send() passes it to the camera,
 * and confirm() polls the cloud's camera list through readCameras() and findInGroup() until the
 * camera shows up. The coroutines take their arguments by value, so these stay valid across each
 * suspension.
 */
#include "workflows/camera_registration.h"

#include "camera/tavix_api_caller.h"
#include "core/clock.h"

#include <QLoggingCategory>

namespace {
Q_LOGGING_CATEGORY(lc, "camera_registration")
} // namespace

namespace CameraRegistration {

std::optional<Camera> findInGroup(const QList<Camera> &cameras, const QString &serialNumber,
                                  const QString &cameraGroupId) {
    for (const Camera &camera : cameras) {
        // Both must match: the same serial number listed under another group is no hit. The first
        // match wins.
        if (camera.serialNumber == serialNumber && camera.cameraGroup == cameraGroupId) {
            qCInfo(lc).noquote() << "serialNumber: " + camera.serialNumber + " == " + serialNumber;
            qCInfo(lc).noquote() << "cameraGroup: " + camera.cameraGroup + " == " + cameraGroupId;
            return camera;
        }
    }
    return std::nullopt;
}

QCoro::Task<QList<Camera>> readCameras(QPointer<RedidAveAPICaller> cloud, QString projectId) {
    QList<Camera> cameras;
    // Pages count from 1. The cap ends the loop even if no answer is ever recognised as the last
    // page; the cameras gathered so far are then returned.
    for (int page = 1; page <= maxCameraPages; ++page) {
        // Tested on every turn, because the client can be destroyed while the previous page is
        // awaited.
        if (!cloud)
            throw RedidAveAPIException(QStringLiteral("no cloud client"));
        const RedidAveAPICaller::CameraPage answer =
            co_await cloud->getCamerasPage(projectId, page);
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
    co_return co_await cloud->startCameraRegistration(projectId, group, name, replacing);
}

QCoro::Task<> send(QString ipAddress, quint16 agentPort, bool adminPasswordNeeded,
                   QString adminPassword, QString connectionInfo) {
    // Lives in the coroutine's frame and so outlasts both awaits below.
    TavixAPICaller agent;
    agent.setIpAddress(ipAddress);
    agent.setPort(agentPort);
    // The password goes first; if that call throws, the connection info is not sent and the
    // exception reaches the caller.
    if (adminPasswordNeeded) {
        co_await agent.setLogInInfo(adminPassword);
        qCCritical(lc) << "Log in info sent.";
    }
    co_await agent.setConnectionInfo(connectionInfo);
    qCCritical(lc) << "Connection info sent.";
}

QCoro::Task<std::optional<Camera>> confirm(QPointer<RedidAveAPICaller> cloud, QString projectId,
                                           QString serialNumber, QString cameraGroupId,
                                           std::function<bool()> stillWanted,
                                           std::function<void(int attempt)> onAttempt) {
    // Without a stillWanted function the check counts as wanted throughout.
    const auto wanted = [&stillWanted] { return !stillWanted || stillWanted(); };
    for (int attempt = 0; attempt < checkAttempts; ++attempt) {
        if (!wanted())
            co_return std::nullopt;
        if (onAttempt)
            onAttempt(attempt);
        qCInfo(lc).noquote() << "check count: " + QString::number(attempt);
        // The pause comes before the query, so even the first check waits one checkInterval, and a
        // run without a hit lasts at least checkAttempts times that.
        co_await Clock::sleep(checkInterval);
        // Asked again because the wish or the client may have gone during the pause. If the client
        // goes later, while pages are read, readCameras() throws, and the next attempt ends here.
        if (!wanted() || !cloud)
            co_return std::nullopt;
        try {
            const QList<Camera> cameras = co_await readCameras(cloud, projectId);
            if (std::optional<Camera> found = findInGroup(cameras, serialNumber, cameraGroupId))
                co_return found;
        } catch (const std::exception &error) {
            // A lost connection or a garbled answer costs this attempt only.
            qCCritical(lc).noquote() << "exception: " + QString::fromUtf8(error.what());
        } catch (...) {
            qCCritical(lc) << "exception: unknown";
        }
    }
    // Used-up attempts give the same empty result as a withdrawn wish or a lost client, so a
    // caller that must tell them apart has to check that itself.
    co_return std::nullopt;
}

} // namespace CameraRegistration
