#pragma once

// Earlier name of the camera simulator fixture; new tests use CameraSimulatorProcess.
#include "camera_simulator_process.h"

using DiscoveryCameraSimulator = CameraSimulatorProcess;
