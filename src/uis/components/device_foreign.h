#pragma once

#include "core/commons.h"

#include <QQmlEngine>

// A camera as a QML value type: `property device device`, read as `device.ipAddress`. The record
// lives with the models, which stay free of QtQml; this is where it is registered, once.
struct DeviceForeign {
    Q_GADGET
    QML_FOREIGN(Device)
    QML_VALUE_TYPE(device)
};
