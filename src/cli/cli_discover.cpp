#include "cli/cli.h"
#include "core/clock.h"
#include "discovery/device_discoverer.h"

#include <QHostAddress>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <stdexcept>

namespace {

QHostAddress parseAddress(const QString &text, const char *option) {
    const QHostAddress address(text);
    if (address.protocol() != QAbstractSocket::IPv4Protocol)
        throw std::invalid_argument(QStringLiteral("%1 needs an IPv4 address, not \"%2\".")
                                        .arg(QLatin1String(option), text)
                                        .toStdString());
    return address;
}

// One scan: probes, listens for S seconds and prints the cameras in the Local tab's order.
QCoro::Task<int> run(QStringList arguments) {
    QString secondsText = QStringLiteral("5");
    Cli::takeOption(arguments, QStringLiteral("--seconds"), secondsText);
    const QStringList binds = Cli::takeOptions(arguments, QStringLiteral("--bind"));
    QString to;
    const bool hasTo = Cli::takeOption(arguments, QStringLiteral("--to"), to);
    const bool json = Cli::takeFlag(arguments, QStringLiteral("--json"));
    if (!arguments.isEmpty())
        throw std::invalid_argument(
            QStringLiteral("Unknown argument: %1").arg(arguments.first()).toStdString());
    bool ok = false;
    const double seconds = secondsText.toDouble(&ok);
    if (!ok || seconds <= 0 || seconds > 3600)
        throw std::invalid_argument("--seconds needs a number of seconds above 0.");

    DeviceDiscoverer discoverer;
    if (!binds.isEmpty()) {
        QList<QHostAddress> addresses;
        for (const QString &bind : binds)
            addresses.append(parseAddress(bind, "--bind"));
        discoverer.setAddresses(addresses);
    }
    if (hasTo)
        discoverer.setDestination(parseAddress(to, "--to"));

    co_await discoverer.execute();
    const std::chrono::milliseconds window(qRound64(seconds * 1000));
    co_await Clock::sleep(window);
    discoverer._endReceivingResponses();

    QList<Device> devices = discoverer.devices();
    std::stable_sort(devices.begin(), devices.end(), [](const Device &a, const Device &b) {
        return DeviceDiscoverer::compareAddresses(a.ipAddress, b.ipAddress) < 0;
    });
    if (json) {
        auto list = nlohmann::ordered_json::array();
        for (const Device &device : devices)
            list.push_back({{"ipAddress", device.ipAddress.toStdString()},
                            {"deviceName", device.deviceName.toStdString()},
                            {"modelName", device.modelName.toStdString()},
                            {"serialNumber", device.serialNumber.toStdString()}});
        Cli::out(QString::fromStdString(list.dump(2)));
    } else {
        for (const Device &device : devices)
            Cli::out(QStringList{device.ipAddress, device.deviceName, device.modelName,
                                 device.serialNumber}
                         .join(QLatin1Char('\t')));
    }
    co_return 0;
}

const CliCommand::Registration registration{
    "discover", "find cameras on the local network with WS-Discovery",
    "discover [--seconds S] [--bind ADDRESS]... [--to ADDRESS] [--json]", run};

} // namespace
