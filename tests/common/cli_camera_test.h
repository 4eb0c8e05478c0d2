#pragma once

// What the nimbora-cli tests of a camera workflow (sdcard, logs) share: one simulated camera on a
// loopback address, slow waits a thousand times faster in the command and in the camera, and the
// password line the command reads from standard input.

#include "camera_simulator_process.h"
#include "cli_run.h"

#include <QTest>

#include <memory>

namespace CliCameraTest {

inline const QByteArray passwordLine = "admin\n";
inline const QString communicationFailed =
    QStringLiteral("Could not communicate properly with the network camera.");

// Scales this process's slow waits, and so those of the commands and the simulator it starts, then
// starts the camera at `address` (a failed start fails the calling test).
inline void startCamera(std::unique_ptr<CameraSimulatorProcess> &camera, const QString &address) {
    qputenv("NIMBORA_TIME_SCALE", "0.001");
    camera = std::make_unique<CameraSimulatorProcess>(
        QList<CameraSimulatorProcess::Camera>{CameraSimulatorProcess::lapiCamera(address)});
    QVERIFY2(camera->started(), "the camera simulator did not start");
}

} // namespace CliCameraTest
