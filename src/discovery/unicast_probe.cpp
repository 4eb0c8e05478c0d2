/*
 * Sends a probe to one address and reads the discoverer's device list until an entry carries that
 * address. The list holds the answer; the wait on deviceFound only sets when it is read again. A
 * failed send and a late answer both end in nullopt.
 */
#include "discovery/unicast_probe.h"

#include "core/signal_wait.h"
#include "discovery/device_discoverer.h"

#include <QDeadlineTimer>
#include <QHostAddress>
#include <QLoggingCategory>

namespace {
Q_LOGGING_CATEGORY(lc, "unicast_probe")

std::optional<Device> answerFrom(const DeviceDiscoverer &discoverer, const QString &address) {
    for (const Device &device : discoverer.devices())
        if (device.ipAddress == address)
            return device;
    return std::nullopt;
}
} // namespace

QCoro::Task<std::optional<Device>> UnicastProbe::deviceAt(QString address,
                                                          std::chrono::milliseconds wait) {
    DeviceDiscoverer discoverer;
    discoverer.setAddresses({QHostAddress(QHostAddress::AnyIPv4)});
    discoverer.setLocalPort(0);
    discoverer.setDestination(QHostAddress(address));
    // Started before the sends, so they use up the wait too: of 3000 ms, 200 ms spent in execute()
    // leave 2800 ms.
    const QDeadlineTimer limit(wait);
    try {
        co_await discoverer.execute();
    } catch (const std::exception &error) {
        qCInfo(lc).noquote() << "No probe could be sent to" << address << error.what();
        co_return std::nullopt;
    }
    for (;;) {
        // Looked up before the expiry test, so an answer that arrives during execute() or the last
        // wait still counts.
        if (std::optional<Device> device = answerFrom(discoverer, address))
            co_return device;
        if (limit.hasExpired())
            co_return std::nullopt;
        const std::chrono::milliseconds left(limit.remainingTime());
        co_await SignalWait(left, &discoverer, &DeviceDiscoverer::deviceFound);
    }
}
