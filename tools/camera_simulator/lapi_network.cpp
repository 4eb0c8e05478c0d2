// The camera's wired interface: its IPv4 settings (DHCP or a fixed address, netmask, gateway),
// read and changed over the local API. A change of address really moves the camera: once the answer
// is out, its discovery, local API and agent listen on the new address (camera_mover.h).
//
// Settings ("settings"."lapi"."network", all optional):
//   netmask ("255.255.255.0"), gateway (the subnet's first address): the starting wired settings,
//   dhcp (false): the camera starts with DHCP on,
//   dhcpFirst, dhcpLast (the subnet's .100 to .199): the addresses a DHCP switch leases from,
//   dhcpNetmask, dhcpGateway (the current ones): what the DHCP server hands out with them,
//   moveDelayMs (0, scaled by NIMBORA_TIME_SCALE): how long after answering the camera moves,
//   refused: every change is answered with a non-zero response code and changes nothing.
// The address of the PC that asks counts as taken, as the camera's address conflict check finds it.
// State ("state"."lapi"."wired"): IPGetType (2 DHCP, 0 fixed), Address, Netmask, Gateway.

#include "camera_mover.h"
#include "lapi_server.h"

#include "core/clock.h"

#include <QCryptographicHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLoggingCategory>
#include <QTimer>

namespace {
Q_LOGGING_CATEGORY(lc, "lapi_network")

constexpr int failed = 1;
constexpr int dhcp = 2;
constexpr int fixedAddress = 0;

QJsonObject networkSettings(const LapiContext &context) {
    return context.settings().value(QStringLiteral("network")).toObject();
}

quint32 subnetOf(quint32 address, quint32 mask) {
    return address & mask;
}

QString addressText(quint32 address) {
    return QHostAddress(address).toString();
}

// A dotted IPv4 address ("10.0.0.1"; not "10.1" or "0x0a000001").
bool isDottedIPv4(const QString &text, QHostAddress *parsed = nullptr) {
    const QHostAddress address(text);
    if (address.protocol() != QAbstractSocket::IPv4Protocol || text.count(QLatin1Char('.')) != 3)
        return false;
    if (parsed)
        *parsed = address;
    return true;
}

QJsonObject wiredState(LapiContext &context) {
    QJsonObject state = context.state();
    QJsonObject wired = state.value(QStringLiteral("wired")).toObject();
    if (!wired.isEmpty())
        return wired;
    const QJsonObject settings = networkSettings(context);
    const quint32 address = context.camera.address.toIPv4Address();
    QString netmask = settings.value(QStringLiteral("netmask")).toString();
    if (CameraMover::prefixLength(netmask) < 0)
        netmask = QStringLiteral("255.255.255.0");
    const quint32 mask = QHostAddress(netmask).toIPv4Address();
    QString gateway = settings.value(QStringLiteral("gateway")).toString();
    if (!isDottedIPv4(gateway))
        gateway = addressText(subnetOf(address, mask) + 1);
    wired = QJsonObject{
        {QStringLiteral("IPGetType"),
         settings.value(QStringLiteral("dhcp")).toBool() ? dhcp : fixedAddress},
        {QStringLiteral("Address"), context.camera.address.toString()},
        {QStringLiteral("Netmask"), netmask},
        {QStringLiteral("Gateway"), gateway},
    };
    state.insert(QStringLiteral("wired"), wired);
    context.setState(state);
    return wired;
}

void setWiredState(LapiContext &context, const QJsonObject &wired) {
    QJsonObject state = context.state();
    state.insert(QStringLiteral("wired"), wired);
    context.setState(state);
}

QString macAddressOf(const SimulatedCamera &camera) {
    const QByteArray hash =
        QCryptographicHash::hash(camera.serial.toUtf8(), QCryptographicHash::Sha256);
    QStringList bytes{QStringLiteral("48"), QStringLiteral("ea"), QStringLiteral("63")};
    for (int i = 0; i < 3; ++i)
        bytes << QString::fromLatin1(hash.mid(i, 1).toHex());
    return bytes.join(QLatin1Char(':'));
}

// The interface as the camera gives it, members in the camera's order: the program writes this
// object back, changed, with its members in this order, and nothing else is taken.
nlohmann::ordered_json interfaceData(LapiContext &context) {
    using Json = nlohmann::ordered_json;
    const QJsonObject wired = wiredState(context);
    Json address = Json::object();
    for (const char *member : {"Address", "Netmask", "Gateway"})
        address[member] = wired.value(QLatin1String(member)).toString().toStdString();
    Json ipv4 = Json::object();
    ipv4["IPGetType"] = wired.value(QStringLiteral("IPGetType")).toInt();
    ipv4["AddressNum"] = 1;
    ipv4["AddressList"] = Json::array({address});
    Json data = Json::object();
    data["ID"] = 1;
    data["Name"] = "eth0";
    data["MTU"] = 1500;
    data["MACAddress"] = macAddressOf(context.camera).toStdString();
    data["IPv4"] = ipv4;
    data["IPv6"] = Json{{"Enabled", 0}};
    return data;
}

LapiReply interfaceSettings(LapiContext &context, const LapiRequest &) {
    return context.orderedEnvelope(interfaceData(context));
}

// The first address of the DHCP range that no other camera holds (the camera's own one when it
// already leases from the range); 0 when the range is empty or taken.
quint32 leaseFor(LapiContext &context, const QJsonObject &wired, quint32 mask) {
    const QJsonObject settings = networkSettings(context);
    const quint32 current = context.camera.address.toIPv4Address();
    const quint32 subnet = subnetOf(current, mask);
    QHostAddress first(subnet + 100);
    QHostAddress last(subnet + 199);
    isDottedIPv4(settings.value(QStringLiteral("dhcpFirst")).toString(), &first);
    isDottedIPv4(settings.value(QStringLiteral("dhcpLast")).toString(), &last);
    const quint32 from = first.toIPv4Address();
    const quint32 to = last.toIPv4Address();
    if (wired.value(QStringLiteral("IPGetType")).toInt() == dhcp && current >= from &&
        current <= to)
        return current;
    for (quint64 candidate = from; candidate <= to; ++candidate)
        if (!CameraMover::addressTaken(context.camera, QHostAddress(quint32(candidate))))
            return quint32(candidate);
    return 0;
}

// Changes the wired settings. The camera judges what it is given: a fixed address must be a
// usable address of its network (not its network or broadcast address), the netmask contiguous,
// the gateway on the same network (or 0.0.0.0 for none), and no other camera may hold the
// address. A refused change is answered with a non-zero response code and changes nothing.
LapiReply changeInterface(LapiContext &context, const LapiRequest &request) {
    const QJsonObject body = QJsonDocument::fromJson(request.body).object();
    const QJsonObject ipv4 = body.value(QStringLiteral("IPv4")).toObject();
    const QJsonValue getType = ipv4.value(QStringLiteral("IPGetType"));
    const QJsonArray list = ipv4.value(QStringLiteral("AddressList")).toArray();
    const QJsonObject entry = list.isEmpty() ? QJsonObject() : list.first().toObject();
    if (!getType.isDouble() || (getType.toInt() != dhcp && getType.toInt() != fixedAddress)) {
        qCInfo(lc) << "Interface change refused: IPGetType missing or unknown";
        return context.envelope(QJsonValue(), failed);
    }
    QJsonObject wired = wiredState(context);
    QHostAddress address;
    QString netmask;
    QString gateway;
    if (getType.toInt() == dhcp) {
        const QJsonObject settings = networkSettings(context);
        netmask = settings.value(QStringLiteral("dhcpNetmask"))
                      .toString(wired.value(QStringLiteral("Netmask")).toString());
        gateway = settings.value(QStringLiteral("dhcpGateway"))
                      .toString(wired.value(QStringLiteral("Gateway")).toString());
        if (CameraMover::prefixLength(netmask) < 0)
            netmask = QStringLiteral("255.255.255.0");
        const quint32 lease = leaseFor(context, wired, QHostAddress(netmask).toIPv4Address());
        if (lease == 0) {
            qCInfo(lc) << "Interface change refused: no free address in the DHCP range";
            return context.envelope(QJsonValue(), failed);
        }
        address = QHostAddress(lease);
    } else {
        netmask = entry.value(QStringLiteral("Netmask")).toString();
        gateway = entry.value(QStringLiteral("Gateway")).toString();
        QHostAddress gatewayAddress;
        const int prefix = CameraMover::prefixLength(netmask);
        if (!isDottedIPv4(entry.value(QStringLiteral("Address")).toString(), &address) ||
            prefix < 1 || prefix > 30 || !isDottedIPv4(gateway, &gatewayAddress)) {
            qCInfo(lc) << "Interface change refused: address, netmask or gateway malformed";
            return context.envelope(QJsonValue(), failed);
        }
        const quint32 mask = QHostAddress(netmask).toIPv4Address();
        const quint32 value = address.toIPv4Address();
        const quint32 host = value & ~mask;
        const quint32 gatewayValue = gatewayAddress.toIPv4Address();
        // Loopback addresses are usable only by cameras simulated on loopback.
        const bool loopbackAllowed = context.camera.address.isLoopback();
        const quint32 firstOctet = value >> 24;
        const bool usable = host != 0 && host != ~mask && firstOctet != 0 && firstOctet < 224 &&
                            (firstOctet != 127 || loopbackAllowed);
        const bool gatewayFits =
            gatewayValue == 0 ||
            (subnetOf(gatewayValue, mask) == subnetOf(value, mask) && gatewayValue != value);
        if (!usable || !gatewayFits) {
            qCInfo(lc) << "Interface change refused:" << address.toString() << netmask << gateway;
            return context.envelope(QJsonValue(), failed);
        }
    }
    if (CameraMover::addressTaken(context.camera, address)) {
        qCInfo(lc) << "Interface change refused: another camera holds" << address.toString();
        return context.envelope(QJsonValue(), failed);
    }
    if (address.isEqual(request.peer, QHostAddress::ConvertV4MappedToIPv4)) {
        qCInfo(lc) << "Interface change refused: the PC holds" << address.toString();
        return context.envelope(QJsonValue(), failed);
    }
    if (networkSettings(context).value(QStringLiteral("refused")).toBool()) {
        qCInfo(lc) << "Interface change refused, as the settings ask";
        return context.envelope(QJsonValue(), failed);
    }
    wired.insert(QStringLiteral("IPGetType"), getType.toInt());
    wired.insert(QStringLiteral("Address"), address.toString());
    wired.insert(QStringLiteral("Netmask"), netmask);
    wired.insert(QStringLiteral("Gateway"), gateway);
    setWiredState(context, wired);

    LapiReply reply = context.envelope();
    if (!address.isEqual(context.camera.address)) {
        SimulatedCamera *camera = &context.camera;
        const int prefix = CameraMover::prefixLength(netmask);
        const int delay = networkSettings(context).value(QStringLiteral("moveDelayMs")).toInt(0);
        lapiAfterAnswer([camera, address, prefix, delay] {
            QTimer::singleShot(
                delay > 0 ? Clock::scaled(std::chrono::milliseconds(delay))
                          : std::chrono::milliseconds(0),
                [camera, address, prefix] { CameraMover::move(*camera, address, prefix); });
        });
    }
    return reply;
}

const LapiHandlerRegistration getRoute{"GET", "/LAPI/V1.0/Network/Interfaces/1", interfaceSettings};
const LapiHandlerRegistration putRoute{
    "PUT", "/LAPI/V1.0/Network/Interfaces/1", changeInterface, [](LapiContext &context) {
        return std::vector<nlohmann::ordered_json>{interfaceData(context)};
    }};
} // namespace
