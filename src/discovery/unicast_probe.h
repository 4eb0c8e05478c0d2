#pragma once

#include "core/commons.h"

#include <QCoroTask>
#include <QString>

#include <chrono>
#include <optional>

// A WS-Discovery probe sent to one address alone: whether a camera answers there, and which.
namespace UnicastProbe {

// Sends the probes to `address` (from any local address and a port of the system's choosing) and
// waits up to `wait` (taken as given) for the answer of the camera at that address; none when it
// does not answer in time or no probe could be sent.
QCoro::Task<std::optional<Device>> deviceAt(QString address, std::chrono::milliseconds wait);

} // namespace UnicastProbe
