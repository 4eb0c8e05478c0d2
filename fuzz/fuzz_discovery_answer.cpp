// WS-Discovery answers as they arrive from the network: any bytes from any sender. A listed camera
// must have a serial number, and no scope value may run past a separator or into a tag.

#include "discovery/device_discoverer.h"
#include "fuzz_common.h"

#include <QCoreApplication>
#include <QLoggingCategory>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace {
bool clean(const QString &value) {
    for (const QChar c : value)
        if (c == u' ' || c == u'\t' || c == u'\r' || c == u'\n' || c == u'<')
            return false;
    return true;
}
} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
    fuzzApplicationSetUp();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    DeviceDiscoverer discoverer;
    const QByteArray answer(reinterpret_cast<const char *>(data), qsizetype(size));
    // The same bytes twice from one sender and once from another: at most one camera each.
    discoverer._addDiscoveredDevice(QStringLiteral("192.168.0.5"), answer);
    discoverer._addDiscoveredDevice(QStringLiteral("192.168.0.5"), answer);
    discoverer._addDiscoveredDevice(QStringLiteral("192.168.0.6"), answer);
    if (discoverer.devices().size() > 2)
        std::abort();
    for (const Device &device : discoverer.devices())
        if (device.serialNumber.isEmpty() || !clean(device.serialNumber) ||
            !clean(device.deviceName) || !clean(device.modelName))
            std::abort();
    return 0;
}
