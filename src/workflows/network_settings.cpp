/*
 * Changes a camera's network settings by reading them, editing the copy and sending it back, then
 * finds out where the camera answers. The change functions share one path: readForChange fetches
 * the "Data" object or sets how the change ends, and sent turns the setter's result into a Change.
 * The waits (waitForLink, findAt, findBySerial) are coroutines that try, ask stillWanted, check a
 * deadline, sleep and ask again. State is held in the coroutine frames and in the connector passed
 * by reference, which must outlive the call and whose ipAddress findAt and findBySerial overwrite.
 */
#include "workflows/network_settings.h"

#include "core/clock.h"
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
    // Entries are kept whole because onThisPCsNetworks needs the prefix length beside the address.
    // Loopback and inactive interfaces are not filtered out.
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
    const LapiObject *data = NetworkAnswers::dataOf(answer);
    const auto wired = data ? NetworkAnswers::wiredSettings(*data) : std::nullopt;
    // Compares parsed addresses, not text. An answer without data or without wired settings gives
    // false, so findBySerial goes on looking.
    return wired && wired->dhcp && QHostAddress(wired->address).isEqual(QHostAddress(address));
}

using Reader = QCoro::Task<LapiObject> (LocalDeviceConnector::*)();

// The "Data" of a read that is to be changed and sent back; none, with how the change ends, when
// the codes are not good or the answer has no data.
QCoro::Task<std::optional<LapiObject>> readForChange(LocalDeviceConnector &connector, Reader reader,
                                                     const char *what,
                                                     NetworkSettings::Change *ending) {
    // The pointer to a member function lets one routine serve the wired, Wi-Fi and Wi-Fi IPv4
    // reads. Whatever the read throws passes through to the caller of the change.
    const LapiObject answer = co_await (connector.*reader)();
    const NetworkAnswers::Codes codes = NetworkAnswers::codesOf(answer);
    const LapiObject *data = NetworkAnswers::dataOf(answer);
    // Codes are judged before the data: an answer with bad codes and no data counts as refused,
    // not as invalid.
    if (codes == NetworkAnswers::Codes::notGood) {
        qCInfo(lc) << "The camera refused to give its" << what;
        *ending = NetworkSettings::Change::refused;
        co_return std::nullopt;
    }
    if (codes == NetworkAnswers::Codes::missing || !data) {
        qCInfo(lc) << "Invalid information received:" << what << "without codes or data";
        *ending = NetworkSettings::Change::invalid;
        co_return std::nullopt;
    }
    // The answer dies with this coroutine, so the caller gets a copy of its own to edit.
    std::optional<LapiObject> copy = *data;
    co_return copy;
}

NetworkSettings::Change sent(bool accepted, const char *what) {
    qCInfo(lc) << what << accepted;
    return accepted ? NetworkSettings::Change::taken : NetworkSettings::Change::refused;
}

// One search of the local network: the address at which the camera with `serialNumber` answers
// within `wait` (none of `passed`), or none.
QCoro::Task<std::optional<QString>> searchOnce(QString serialNumber, std::chrono::milliseconds wait,
                                               QStringList passed) {
    // The discoverer lives in this coroutine's frame, so each search starts with a fresh one and
    // it is gone once the search returns.
    DeviceDiscoverer discoverer;
    // The clock starts before the probe is sent, so the time taken by execute() counts towards
    // `wait`.
    const QDeadlineTimer limit(wait);
    try {
        co_await discoverer.execute();
    } catch (const std::exception &error) {
        // A failed send does not end the search: the loop below still runs out its time, which
        // paces findBySerial before its next attempt.
        qCInfo(lc).noquote() << "The search could not be sent:" << error.what();
    }
    for (;;) {
        // The whole list is read again after every wake-up, and before the deadline is checked, so
        // a device that arrived during execute() is not missed and even a `wait` of 0 gets one
        // look.
        for (const Device &device : discoverer.devices())
            if (device.serialNumber == serialNumber && !passed.contains(device.ipAddress))
                co_return device.ipAddress;
        if (limit.hasExpired())
            co_return std::nullopt;
        const std::chrono::milliseconds left(limit.remainingTime());
        // Only the time left is waited for, so other devices turning up cannot prolong the search:
        // with 3000 ms in all and a stranger found after 1200 ms, the next wait is at most 1800
        // ms.
        co_await SignalWait(left, &discoverer, &DeviceDiscoverer::deviceFound);
    }
}

} // namespace

QCoro::Task<NetworkSettings::Change>
NetworkSettings::changeWired(LocalDeviceConnector &connector, NetworkAnswers::Ipv4Choice choice) {
    // The initial value is never returned: readForChange sets `ending` whenever it gives back
    // nothing.
    Change ending = Change::taken;
    std::optional<LapiObject> data = co_await readForChange(
        connector, &LocalDeviceConnector::getNetworkInterface, "wired settings", &ending);
    if (!data)
        co_return ending;
    // The order matters: the choice is written only into data whose wired settings could be read,
    // and if either step fails nothing is sent.
    if (!NetworkAnswers::wiredSettings(*data) || !NetworkAnswers::writeWired(*data, choice)) {
        qCInfo(lc) << "Invalid information received: wired settings without their addresses";
        co_return Change::invalid;
    }
    const LapiObject changed = std::move(*data);
    const bool accepted = co_await connector.setNetworkInterface(changed);
    co_return sent(accepted, "setNetworkInterface:");
}

QCoro::Task<NetworkSettings::Change>
NetworkSettings::changeWifiNetwork(LocalDeviceConnector &connector, QString ssid, int authMode,
                                   int encryptType, QString key) {
    Change ending = Change::taken;
    std::optional<LapiObject> configuration = co_await readForChange(
        connector, &LocalDeviceConnector::getWiFiConfiguration, "Wi-Fi configuration", &ending);
    if (!configuration)
        co_return ending;
    // Unlike the other changes, nothing is edited here: the configuration goes out as it was read,
    // and the network, codes and key travel beside it as separate arguments.
    const bool accepted =
        co_await connector.setWiFiConfiguration(*configuration, ssid, authMode, encryptType, key);
    co_return sent(accepted, "setWiFiConfiguration:");
}

QCoro::Task<NetworkSettings::Change>
NetworkSettings::changeWifiIpv4(LocalDeviceConnector &connector,
                                NetworkAnswers::Ipv4Choice choice) {
    Change ending = Change::taken;
    std::optional<LapiObject> ipv4 = co_await readForChange(
        connector, &LocalDeviceConnector::getWiFiIPV4, "Wi-Fi IPv4 settings", &ending);
    if (!ipv4)
        co_return ending;
    NetworkAnswers::writeWifiIpv4(*ipv4, choice);
    const LapiObject changed = std::move(*ipv4);
    const bool accepted = co_await connector.putWiFiIPV4(changed);
    co_return sent(accepted, "putWiFiIPV4:");
}

QCoro::Task<NetworkSettings::Change>
NetworkSettings::switchWifiOn(LocalDeviceConnector &connector) {
    Change ending = Change::taken;
    std::optional<LapiObject> configuration = co_await readForChange(
        connector, &LocalDeviceConnector::getWiFiConfiguration, "Wi-Fi configuration", &ending);
    if (!configuration)
        co_return ending;
    (*configuration)["Enabled"] = 1;
    (*configuration)["Mode"] = 0;
    qCInfo(lc) << "Switching the camera's Wi-Fi on in client mode.";
    // Sent with putWiFiConfiguration, which takes the object alone, since no network or key is
    // chosen here. The members other than the two set above go back as they were read.
    const LapiObject changed = std::move(*configuration);
    const bool accepted = co_await connector.putWiFiConfiguration(changed);
    co_return sent(accepted, "putWiFiConfiguration:");
}

QCoro::Task<NetworkSettings::AddressUse>
NetworkSettings::addressUse(QString address, QString cameraAddress, QStringList knownAddresses) {
    const QHostAddress wanted(address);
    // This must come first: the camera itself may be among `knownAddresses` and would answer the
    // probe, so its own address would otherwise be reported as another device's.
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
    // The floor applies after scaling: a wait scaled down to 200 ms becomes 300 ms, while the
    // unscaled 2000 ms stays as it is.
    const std::chrono::milliseconds wait = std::max(Clock::scaled(probeWait), probeFloor);
    // The probe comes last because it is the only check that costs waiting time. Silence counts as
    // free, so the result speaks of known addresses and answering cameras, not of every kind of
    // device.
    if (co_await UnicastProbe::deviceAt(address, wait)) {
        qCInfo(lc).noquote() << "A camera answers at" << address;
        co_return AddressUse::anotherDevice;
    }
    co_return AddressUse::free;
}

QCoro::Task<QString> NetworkSettings::serialAt(QString address) {
    const std::chrono::milliseconds wait = std::max(Clock::scaled(probeWait), probeFloor);
    const std::optional<Device> device = co_await UnicastProbe::deviceAt(address, wait);
    // Empty also when a camera answers without a serial number, so callers must read empty as "not
    // known", not as "nobody there".
    co_return device ? device->serialNumber : QString();
}

QCoro::Task<bool> NetworkSettings::waitForLink(LocalDeviceConnector &connector, QString ssid,
                                               LapiObject *link) {
    // With a condition that is always true, only the link coming up, the time limit or an
    // exception ends the wait.
    co_return co_await waitForLink(connector, ssid, link, [] { return true; });
}

QCoro::Task<bool> NetworkSettings::waitForLink(LocalDeviceConnector &connector, QString ssid,
                                               LapiObject *link,
                                               std::function<bool()> stillWanted) {
    const QDeadlineTimer limit(Clock::scaled(joinLimit));
    for (;;) {
        try {
            const LapiObject answer = co_await connector.getWiFiLinkStatus();
            if (const LapiObject *data = NetworkAnswers::dataOf(answer)) {
                // Overwritten by every answer that has data, joined or not, so after a false
                // result it holds the last state seen. An answer without data leaves the earlier
                // one in place.
                if (link)
                    *link = *data;
                const NetworkAnswers::WifiLink state = NetworkAnswers::wifiLink(*data);
                // Being connected is not enough: the camera may still be on its former network, so
                // the name must match too. A missing "connected" value counts as not connected.
                if (state.connected.value_or(false) && state.ssid == ssid)
                    co_return true;
            }
        } catch (const AuthenticationException &) {
            // Refused credentials end the wait at once, whereas the handler below treats other
            // failures as "not yet".
            throw;
        } catch (const std::exception &error) {
            qCInfo(lc).noquote() << "The link is not known:" << error.what();
        }
        // Asked after the question and again after the sleep, so no further request goes out once
        // the caller has lost interest. A link that is up returns true before this is asked.
        if (!stillWanted())
            co_return false;
        // Checked after a question, so at least one is always asked. Unscaled and with instant
        // answers, that makes about 31 questions, from 0 to 60 seconds in steps of 2.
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
    // waitForLink returns false both for a timeout and for giving up, and may return true without
    // asking stillWanted, so the cases are told apart here.
    if (!stillWanted()) {
        result.arrival = Arrival::abandoned;
        co_return result;
    }
    if (!result.joined)
        co_return result;
    result.address = fixedAddress;
    if (result.address.isEmpty())
        result.address = NetworkAnswers::wifiLink(link).address.value_or(QString());
    // An empty or unreadable text parses to no protocol, so a missing address, a malformed fixed
    // one and an IPv6 one all end here. `joined` stays true; the address is cleared because the
    // field must be empty when none is known.
    if (QHostAddress(result.address).protocol() != QAbstractSocket::IPv4Protocol) {
        qCWarning(lc) << "The camera's Wi-Fi link tells no address.";
        result.address.clear();
        co_return result;
    }
    // findAt overwrites the ipAddress of the connector it gets, so a separate one is used to keep
    // the caller's in place.
    LocalDeviceConnector wifi;
    wifi.userName = connector.userName;
    wifi.password = connector.password;
    wifi.setPort(connector.port());
    result.arrival = co_await findAt(wifi, result.address, stillWanted);
    if (result.arrival != Arrival::answers || serialNumber.isEmpty())
        co_return result;
    // findAt takes even a refused log-in as an answer, so it proves only that some device is
    // there. The probe asks which one.
    const QString serial = co_await serialAt(result.address);
    // Asked again because the probe may have waited for its full time. An empty serial number,
    // meaning no probe answer, leaves the result at `answers`; only a different one turns it into
    // `silent`.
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
    // Stays set whatever the outcome, so the connector is aimed at `address` even after a failure.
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
        // The pause stands after the try block because co_await is not allowed inside a catch
        // handler.
        if (!stillWanted())
            co_return Arrival::abandoned;
        if (limit.hasExpired())
            break;
        co_await Clock::sleep(findInterval);
        if (!stillWanted())
            co_return Arrival::abandoned;
    }
    // The subnet is looked at only after the search has failed, since a camera on another subnet
    // may still answer through a router. It explains the silence and does not prevent the attempt.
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
    // Rounds that find nothing have no sleep of their own, so this interval sets their pace;
    // without the 50 ms floor, a clock scaled to almost nothing would make them follow each other
    // without pause.
    const std::chrono::milliseconds interval =
        std::max(Clock::scaled(searchInterval), std::chrono::milliseconds(50));
    // Taken before the loop, which overwrites connector.ipAddress with each address it tries.
    const QHostAddress before(connector.ipAddress);
    // Addresses of the camera's other interfaces (its Wi-Fi): it answers there, but its wired
    // settings hold another address.
    QStringList otherInterfaces;
    for (;;) {
        // The last search is cut to the time left: with 1000 ms to go, it lasts 1000 ms instead of
        // 3000.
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
                // With the credentials refused, the wired settings cannot be read, so the address
                // is accepted without the DHCP check.
                co_return found;
            } catch (const std::exception &error) {
                // The address is not added to the skipped ones, so the next round can find it and
                // try again.
                qCInfo(lc).noquote() << "Found at" << *found << "but not reached:" << error.what();
            }
            if (!stillWanted())
                co_return std::nullopt;
        }
        if (limit.hasExpired()) {
            qCWarning(lc)
                << "The camera was not found on the local network after the switch to DHCP.";
            // The connector now points at the last address tried, or still at the starting one if
            // no search found anything.
            co_return std::nullopt;
        }
        // A successful search returns early, so without this pause the loop would find the same
        // address again at once. An unsuccessful one has already used up its interval.
        if (found)
            co_await Clock::sleep(searchInterval);
    }
}
