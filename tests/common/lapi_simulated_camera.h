#pragma once

// One simulated camera for the local API tests: CameraSimulatorProcess with a single camera whose
// "lapi" settings are given. New tests use CameraSimulatorProcess::lapiCamera.
#include "camera_simulator_process.h"

class LapiSimulatedCamera : public CameraSimulatorProcess {
public:
    explicit LapiSimulatedCamera(const QString &address, const QJsonObject &lapiSettings = {})
        : CameraSimulatorProcess({lapiCamera(address, lapiSettings)}) {}
};
