#include "workflows/network_settings.h"

#include "core/clock.h"
#include "core/json_values.h"
#include "core/signal_wait.h"
#include "discovery/device_discoverer.h"
#include "discovery/unicast_probe.h"

#include <QDeadlineTimer>
#include <QHostAddress>
#include <QLoggingCategory>
#include <QNetworkInterface>

#include <algorithm>

namespace {
Q_LOGGING_CATEGORY(lc, "network_settings")

QList<QNetworkAddressEntry> ipv4Entries() {
    QList<QNetworkAddressEntry> entries;
    const QList<QNetworkInterface> interfaces = QNetworkInterface::allInterfaces();
    for (const QNetworkInterface &interface : interfaces)
        for (const QNetworkAddressEntry &entry : interface.addressEntries())
            if (entry.ip().protocol() == QAbstractSocket::IPv4Protocol)
                entries << entry;
    return entries;
}

// Whether a wired settings answer tells DHCP and `address` as the interface's first address.
bool leasedAt(const LapiObject &answer, const QString &address) {
    const auto response = answer.is_object() ? answer.find("Response") : answer.end();
    if (response == answer.end() || !response->is_object())
        return false;
    const auto data = response->find("Data");
    if (data == response->end() || !data->is_object())
        return false;
    const auto ipv4 = data->find("IPv4");
    if (ipv4 == data->end() || !ipv4->is_object())
        return false;
    const auto getType = JsonValues::integerMember(*ipv4, "IPGetType");
    const auto list = ipv4->find("AddressList");
    if (!getType || *getType != 2 || list == ipv4->end() || !list->is_array() || list->empty() ||
        !(*list)[0].is_object())
        return false;
    const auto held = (*list)[0].find("Address");
    return held != (*list)[0].end() && held->is_string() &&
           QHostAddress(QString::fromStdString(held->get<std::string>()))
               .isEqual(QHostAddress(address));
}

// One search of the local network: the address at which the camera with `serialNumber` answers
// within `wait` (none of `passed`), or none.
QCoro::Task<std::optional<QString>> searchOnce(QString serialNumber, std::chrono::milliseconds wait,
                                               QStringList passed) {
    DeviceDiscoverer discoverer;
    const QDeadlineTimer limit(wait);
    try {
        co_await discoverer.execute();
    } catch (const std::exception &error) {
        qCInfo(lc).noquote() << "The search could not be sent:" << error.what();
    }
    for (;;) {
        for (const Device &device : discoverer.devices())
            if (device.serialNumber == serialNumber && !passed.contains(device.ipAddress))
                co_return device.ipAddress;
        if (limit.hasExpired())
            co_return std::nullopt;
        const std::chrono::milliseconds left(limit.remainingTime());
        co_await SignalWait(left, &discoverer, &DeviceDiscoverer::deviceFound);
    }
}

} // namespace

QCoro::Task<NetworkSettings::AddressUse>
NetworkSettings::addressUse(QString address, QString cameraAddress, QStringList knownAddresses) {
    const QHostAddress wanted(address);
    if (wanted.isEqual(QHostAddress(cameraAddress)))
        co_return AddressUse::free;
    for (const QNetworkAddressEntry &entry : ipv4Entries())
        if (entry.ip().isEqual(wanted)) {
            qCInfo(lc).noquote() << address << "is an address of this PC.";
            co_return AddressUse::thisPC;
        }
    for (const QString &known : knownAddresses)
        if (QHostAddress(known).isEqual(wanted)) {
            qCInfo(lc).noquote() << "A camera found on the network holds" << address;
            co_return AddressUse::anotherDevice;
        }
    const std::chrono::milliseconds wait = std::max(Clock::scaled(probeWait), probeFloor);
    if (co_await UnicastProbe::deviceAt(address, wait)) {
        qCInfo(lc).noquote() << "A camera answers at" << address;
        co_return AddressUse::anotherDevice;
    }
    co_return AddressUse::free;
}

QCoro::Task<QString> NetworkSettings::serialAt(QString address) {
    const std::chrono::milliseconds wait = std::max(Clock::scaled(probeWait), probeFloor);
    const std::optional<Device> device = co_await UnicastProbe::deviceAt(address, wait);
    co_return device ? device->serialNumber : QString();
}

QCoro::Task<bool> NetworkSettings::waitForLink(LocalDeviceConnector &connector, QString ssid,
                                               LapiObject *link) {
    co_return co_await waitForLink(connector, ssid, link, [] { return true; });
}

QCoro::Task<bool> NetworkSettings::waitForLink(LocalDeviceConnector &connector, QString ssid,
                                               LapiObject *link,
                                               std::function<bool()> stillWanted) {
    const QDeadlineTimer limit(Clock::scaled(joinLimit));
    for (;;) {
        try {
            const LapiObject answer = co_await connector.getWiFiLinkStatus();
            const auto response = answer.is_object() ? answer.find("Response") : answer.end();
            const bool hasData = response != answer.end() && response->is_object() &&
                                 response->contains("Data") && (*response)["Data"].is_object();
            if (hasData) {
                const LapiObject &data = (*response)["Data"];
                if (link)
                    *link = data;
                const auto connected = JsonValues::integerMember(data, "Connected");
                const auto name = data.find("SSID");
                if (connected && *connected != 0 && name != data.end() && name->is_string() &&
                    QString::fromStdString(name->get<std::string>()) == ssid)
                    co_return true;
            }
        } catch (const AuthenticationException &) {
            throw;
        } catch (const std::exception &error) {
            qCInfo(lc).noquote() << "The link is not known:" << error.what();
        }
        if (!stillWanted())
            co_return false;
        if (limit.hasExpired()) {
            qCInfo(lc) << "The camera's Wi-Fi link did not come up in time.";
            co_return false;
        }
        co_await Clock::sleep(joinInterval);
        if (!stillWanted())
            co_return false;
    }
}

QCoro::Task<NetworkSettings::WifiArrival>
NetworkSettings::findOnWifi(LocalDeviceConnector &connector, QString ssid, QString fixedAddress,
                            QString serialNumber, std::function<bool()> stillWanted) {
    WifiArrival result;
    LapiObject link;
    result.joined = co_await waitForLink(connector, ssid, &link, stillWanted);
    if (!stillWanted()) {
        result.arrival = Arrival::abandoned;
        co_return result;
    }
    if (!result.joined)
        co_return result;
    result.address = fixedAddress;
    if (result.address.isEmpty()) {
        const auto address = link.find("Address");
        if (address != link.end() && address->is_string())
            result.address = QString::fromStdString(address->get<std::string>());
    }
    if (QHostAddress(result.address).protocol() != QAbstractSocket::IPv4Protocol) {
        qCWarning(lc) << "The camera's Wi-Fi link tells no address.";
        result.address.clear();
        co_return result;
    }
    LocalDeviceConnector wifi;
    wifi.userName = connector.userName;
    wifi.password = connector.password;
    wifi.setPort(connector.port());
    result.arrival = co_await findAt(wifi, result.address, stillWanted);
    if (result.arrival != Arrival::answers || serialNumber.isEmpty())
        co_return result;
    const QString serial = co_await serialAt(result.address);
    if (!stillWanted()) {
        result.arrival = Arrival::abandoned;
    } else if (!serial.isEmpty() && serial != serialNumber) {
        qCWarning(lc).noquote() << "Another camera answers at" << result.address;
        result.arrival = Arrival::silent;
    }
    co_return result;
}

bool NetworkSettings::onThisPCsNetworks(const QString &address) {
    const QHostAddress wanted(address);
    for (const QNetworkAddressEntry &entry : ipv4Entries())
        if (wanted.isInSubnet(entry.ip(), entry.prefixLength()))
            return true;
    return false;
}

QCoro::Task<NetworkSettings::Arrival> NetworkSettings::findAt(LocalDeviceConnector &connector,
                                                              QString address,
                                                              std::function<bool()> stillWanted) {
    connector.ipAddress = address;
    const QDeadlineTimer limit(Clock::scaled(findLimit));
    for (;;) {
        try {
            co_await connector.logIn();
            co_return Arrival::answers;
        } catch (const AuthenticationException &) {
            co_return Arrival::answers;
        } catch (const std::exception &error) {
            qCInfo(lc).noquote() << "Not at" << address << "yet:" << error.what();
        }
        if (!stillWanted())
            co_return Arrival::abandoned;
        if (limit.hasExpired())
            break;
        co_await Clock::sleep(findInterval);
        if (!stillWanted())
            co_return Arrival::abandoned;
    }
    const bool reachable = onThisPCsNetworks(address);
    qCWarning(lc).noquote() << "The camera does not answer at" << address
                            << (reachable ? "" : "(another subnet than this PC's)");
    co_return reachable ? Arrival::silent : Arrival::anotherSubnet;
}

QCoro::Task<std::optional<QString>>
NetworkSettings::findBySerial(LocalDeviceConnector &connector, QString serialNumber,
                              std::function<bool()> stillWanted) {
    // Floors keep a scaled search long enough for a camera that takes a moment to move.
    const QDeadlineTimer limit(std::max(Clock::scaled(findLimit), searchFloor));
    const std::chrono::milliseconds interval =
        std::max(Clock::scaled(searchInterval), std::chrono::milliseconds(50));
    const QHostAddress before(connector.ipAddress);
    // Addresses of the camera's other interfaces (its Wi-Fi): it answers there, but its wired
    // settings hold another address.
    QStringList otherInterfaces;
    for (;;) {
        const std::chrono::milliseconds left(std::max<qint64>(limit.remainingTime(), 0));
        const std::optional<QString> found =
            co_await searchOnce(serialNumber, std::min(interval, left), otherInterfaces);
        if (!stillWanted())
            co_return std::nullopt;
        if (found) {
            // The camera may still answer where it was until its lease is in force: there it
            // counts only once it tells that it holds that address by DHCP.
            const bool moved = !QHostAddress(*found).isEqual(before);
            connector.ipAddress = *found;
            try {
                const LapiObject answer = co_await connector.getNetworkInterface();
                if (leasedAt(answer, *found)) {
                    qCInfo(lc).noquote() << "The camera answers at" << *found;
                    co_return found;
                }
                if (moved) {
                    qCInfo(lc).noquote() << "Found at" << *found << "on another interface.";
                    otherInterfaces << *found;
                } else {
                    qCInfo(lc).noquote() << "Found at" << *found << "before its lease.";
                }
            } catch (const AuthenticationException &) {
                co_return found;
            } catch (const std::exception &error) {
                qCInfo(lc).noquote() << "Found at" << *found << "but not reached:" << error.what();
            }
            if (!stillWanted())
                co_return std::nullopt;
        }
        if (limit.hasExpired()) {
            qCWarning(lc)
                << "The camera was not found on the local network after the switch to DHCP.";
            co_return std::nullopt;
        }
        if (found)
            co_await Clock::sleep(searchInterval);
    }
}
