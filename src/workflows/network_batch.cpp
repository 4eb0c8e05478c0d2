#include "workflows/network_batch.h"

#include "camera/local_device_connector.h"
#include "workflows/network_settings.h"

#include <QHash>
#include <QHostAddress>
#include <QLoggingCategory>

#include <algorithm>
#include <optional>
#include <vector>

namespace {
Q_LOGGING_CATEGORY(lc, "network_batch")

// How many new addresses are probed at the same time (each probe holds a socket for its wait).
constexpr qsizetype probesAtOnce = 100;

// A dotted IPv4 address ("10.0.0.1"; not "10.1", "0x0a000001" or " 10.0.0.1").
std::optional<quint32> dotted(const QString &text) {
    QHostAddress address;
    if (!address.setAddress(text) || address.protocol() != QAbstractSocket::IPv4Protocol ||
        address.toString() != text)
        return std::nullopt;
    return address.toIPv4Address();
}

// A netmask whose ones are contiguous, /1 to /30 (room for a gateway and a camera).
std::optional<quint32> netmaskOf(const QString &text) {
    const std::optional<quint32> mask = dotted(text);
    if (!mask)
        return std::nullopt;
    const quint32 inverted = ~*mask;
    if ((inverted & (inverted + 1)) != 0 || *mask == 0 || inverted < 3)
        return std::nullopt;
    return mask;
}

// The fixed address's own checks: its form and its place in the gateway's subnet.
NetworkBatch::Refusal formRefusal(const NetworkBatch::Row &row) {
    const std::optional<quint32> address = dotted(row.address);
    const std::optional<quint32> mask = netmaskOf(row.netmask);
    const std::optional<quint32> gateway = dotted(row.gateway);
    if (!address || !mask || !gateway)
        return NetworkBatch::Refusal::malformed;
    const quint32 host = *address & ~*mask;
    const quint32 first = *address >> 24;
    const bool usable = host != 0 && host != ~*mask && first != 0 && first < 224;
    // 0.0.0.0: no gateway, and so no subnet to be outside of.
    const bool inGatewaysSubnet =
        *gateway == 0 || ((*gateway & *mask) == (*address & *mask) && *gateway != *address);
    return usable && inGatewaysSubnet ? NetworkBatch::Refusal::none
                                      : NetworkBatch::Refusal::outsideSubnet;
}

} // namespace

QList<NetworkBatch::Row> NetworkBatch::inARow(const QList<Device> &cameras, const QString &first,
                                              const QString &netmask, const QString &gateway) {
    if (first.isEmpty())
        return allByDhcp(cameras);
    const std::optional<quint32> start = dotted(first);
    QList<Row> rows;
    for (qsizetype i = 0; i < cameras.size(); ++i) {
        Row row{cameras.at(i).ipAddress, cameras.at(i).serialNumber, false, {}, netmask, gateway};
        if (start && quint64(*start) + quint64(i) <= 0xFFFFFFFFu)
            row.address = QHostAddress(quint32(*start + quint32(i))).toString();
        else if (i == 0)
            row.address = first; // shown as typed, and refused as malformed
        rows.append(row);
    }
    return rows;
}

QList<NetworkBatch::Row> NetworkBatch::allByDhcp(const QList<Device> &cameras) {
    QList<Row> rows;
    for (const Device &camera : cameras)
        rows.append(Row{camera.ipAddress, camera.serialNumber, true, {}, {}, {}});
    return rows;
}

QCoro::Task<QList<NetworkBatch::Check>> NetworkBatch::preview(QList<Row> rows,
                                                              QStringList knownAddresses) {
    QList<Check> checks(rows.size());
    QList<qsizetype> toProbe;
    // Where each camera of the batch answers now, and the rows given each new address so far (by
    // the address as dotted text, the one form the checks let through).
    QHash<QString, int> holders;
    for (qsizetype i = 0; i < rows.size(); ++i)
        holders.insert(QHostAddress(rows.at(i).ipAddress).toString(), int(i));
    QHash<QString, int> given;
    for (qsizetype i = 0; i < rows.size(); ++i) {
        const Row &row = rows.at(i);
        if (row.dhcp)
            continue;
        Check &check = checks[i];
        check.refusal = formRefusal(row);
        if (check.refusal != Refusal::none)
            continue;
        if (const auto earlier = given.constFind(row.address); earlier != given.cend()) {
            check = Check{Refusal::repeated, *earlier};
            continue;
        }
        given.insert(row.address, int(i));
        // Another camera of the batch holds it now (it may move away, but only later, if at all).
        if (const auto holder = holders.constFind(row.address);
            holder != holders.cend() && *holder != int(i)) {
            check = Check{Refusal::anotherCamera, *holder};
            continue;
        }
        toProbe.append(i);
    }
    // This PC's addresses, the known cameras' and a probe of the address: probesAtOnce rows at a
    // time (each probe holds a socket while it waits).
    for (qsizetype first = 0; first < toProbe.size(); first += probesAtOnce) {
        std::vector<std::pair<qsizetype, QCoro::Task<NetworkSettings::AddressUse>>> probes;
        for (qsizetype k = first; k < std::min(first + probesAtOnce, toProbe.size()); ++k) {
            const Row &row = rows.at(toProbe.at(k));
            probes.emplace_back(toProbe.at(k), NetworkSettings::addressUse(
                                                   row.address, row.ipAddress, knownAddresses));
        }
        for (auto &[index, probe] : probes) {
            const NetworkSettings::AddressUse use = co_await std::move(probe);
            if (use == NetworkSettings::AddressUse::thisPC)
                checks[index].refusal = Refusal::thisPC;
            else if (use == NetworkSettings::AddressUse::anotherDevice)
                checks[index].refusal = Refusal::anotherCamera;
        }
    }
    co_return checks;
}

bool NetworkBatch::ended(Outcome outcome) {
    switch (outcome) {
    case Outcome::waiting:
    case Outcome::checking:
    case Outcome::changing:
    case Outcome::finding:
        return false;
    default:
        return true;
    }
}

bool NetworkBatch::changed(Outcome outcome) {
    return outcome == Outcome::answers || outcome == Outcome::anotherSubnet ||
           outcome == Outcome::silent || outcome == Outcome::notFoundByDhcp ||
           outcome == Outcome::searchStopped;
}

QCoro::Task<NetworkBatch::Outcome> NetworkBatch::checkPassword(QString ipAddress, QString userName,
                                                               QString password) {
    LocalDeviceConnector connector;
    connector.ipAddress = ipAddress;
    connector.userName = userName;
    connector.password = password;
    try {
        co_return co_await connector.logIn() ? Outcome::waiting : Outcome::passwordNotCorrect;
    } catch (const AuthenticationException &) {
        co_return Outcome::passwordNotCorrect;
    } catch (const UnsupportedAuthenticationException &) {
        co_return Outcome::authenticationNotSupported;
    } catch (const std::exception &error) {
        qCInfo(lc).noquote() << ipAddress << "log-in failed:" << error.what();
    }
    co_return Outcome::communicationFailed;
}

QCoro::Task<NetworkBatch::Result> NetworkBatch::apply(Row row, QString userName, QString password,
                                                      std::function<void(Outcome)> progress,
                                                      std::function<bool()> stillWanted) {
    progress(Outcome::checking);
    const Outcome proof = co_await checkPassword(row.ipAddress, userName, password);
    if (proof != Outcome::waiting)
        co_return Result{proof, row.ipAddress};
    LocalDeviceConnector connector;
    connector.ipAddress = row.ipAddress;
    connector.userName = userName;
    connector.password = password;
    if (!stillWanted())
        co_return Result{Outcome::stopped, row.ipAddress};
    progress(Outcome::changing);

    // DHCP gives an address not known here: the camera is searched for by its serial number.
    QString serial = row.serialNumber;
    try {
        if (row.dhcp && serial.isEmpty())
            serial = co_await NetworkSettings::serialAt(row.ipAddress);
        // DHCP keeps the addresses the camera holds; a fixed address sends all three.
        const NetworkAnswers::Ipv4Choice choice{row.dhcp, row.address, row.netmask, row.gateway,
                                                !row.dhcp};
        switch (co_await NetworkSettings::changeWired(connector, choice)) {
        case NetworkSettings::Change::taken:
            break;
        case NetworkSettings::Change::refused:
            qCInfo(lc).noquote() << row.ipAddress << "refused the settings.";
            co_return Result{Outcome::refused, row.ipAddress};
        case NetworkSettings::Change::invalid:
            co_return Result{Outcome::invalidInformation, row.ipAddress};
        }
    } catch (const AuthenticationException &) {
        co_return Result{Outcome::passwordNotCorrect, row.ipAddress};
    } catch (const std::exception &error) {
        qCInfo(lc).noquote() << row.ipAddress << "could not be changed:" << error.what();
        co_return Result{Outcome::communicationFailed, row.ipAddress};
    }

    progress(Outcome::finding);
    if (row.dhcp && !serial.isEmpty()) {
        const std::optional<QString> found =
            co_await NetworkSettings::findBySerial(connector, serial, stillWanted);
        if (found)
            co_return Result{Outcome::answers, *found};
        co_return Result{stillWanted() ? Outcome::notFoundByDhcp : Outcome::searchStopped,
                         row.ipAddress};
    }
    // A fixed address, or DHCP for a camera that tells no serial number: where it was.
    const QString target = row.dhcp ? row.ipAddress : row.address;
    switch (co_await NetworkSettings::findAt(connector, target, stillWanted)) {
    case NetworkSettings::Arrival::answers:
        co_return Result{Outcome::answers, target};
    case NetworkSettings::Arrival::anotherSubnet:
        co_return Result{Outcome::anotherSubnet, target};
    case NetworkSettings::Arrival::abandoned:
        co_return Result{Outcome::searchStopped, target};
    case NetworkSettings::Arrival::silent:
        break;
    }
    co_return Result{row.dhcp ? Outcome::notFoundByDhcp : Outcome::silent, target};
}

QCoro::Task<> NetworkBatch::applyAll(QList<Row> rows, QList<Check> checks, QString userName,
                                     QString password, std::function<void(int, Result)> onRow,
                                     std::function<bool()> startMore,
                                     std::function<bool()> keepLooking) {
    for (qsizetype i = 0; i < rows.size(); ++i) {
        if (i < checks.size() && checks.at(i).refusal != Refusal::none)
            continue;
        const int index = int(i);
        if (!startMore()) {
            onRow(index, Result{Outcome::stopped, rows.at(i).ipAddress});
            continue;
        }
        const QString at = rows.at(i).ipAddress;
        auto progress = [onRow, index, at](Outcome step) { onRow(index, Result{step, at}); };
        const Row row = rows.at(i);
        const Result result = co_await apply(row, userName, password, progress, keepLooking);
        onRow(index, result);
    }
}
