// The camera's Wi-Fi client: the networks it sees, its configuration (the network to join, with
// the key sent RSA-encrypted), its IPv4 settings and its live link.
//
// Joining: a configuration written with "Enabled" 1 and "Mode" 0 drops the link and, after
// joinDelayMs, joins the network named in "NormalCfg" when the camera sees it, its codes match and
// the key is right (an open network needs none); otherwise the link stays down. The scan is
// refused (response code 1, no "Data") while Wi-Fi is disabled or not in client mode.
//
// Settings ("settings"."lapi"."wifi", all optional):
//   enabled (false): Wi-Fi is on when the camera starts,
//   joinDelayMs (3000, scaled by NIMBORA_TIME_SCALE): from the configuration to the link,
//   networks: the visible networks, each {"SSID", "AuthMode", "EncryptType", "SignalOnPCT",
//     "Key", and what its DHCP server hands out: "Address", "Netmask", "Gateway"}; by default
//     three networks (see README.md),
//   refused: every change of the configuration or the IPv4 settings is answered with a non-zero
//     response code and changes nothing.
// While the link is up the camera's parts listen on its address too (followLink), unless the
// network has "isolated": true.
// A fixed address that the asking PC holds is refused (an address conflict).
// State ("state"."lapi"."wifi"): Enabled, Mode, NormalCfg {SSID, EncryptType, AuthMode}, Key (the
// key the camera holds, decrypted), IPv4 {IPGetType, Address, Netmask, Gateway}, link
// {Connected, SSID, Address, Netmask, Gateway, SignalOnPCT}, lastJoin ("connected",
// "not visible", "wrong security", "wrong key", "pending" or ""), and joins (a counter).

#include "lapi_server.h"

#include "camera_mover.h"

#include "core/clock.h"

#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLoggingCategory>
#include <QTimer>

namespace {
Q_LOGGING_CATEGORY(lc, "lapi_wifi")

constexpr int failed = 1;
// The "IPGetType" value for DHCP. The other value changeIpv4() takes is 0, a fixed address.
constexpr int dhcp = 2;
// The key of this module's object both in the camera's settings and in its state.
const QString wifiKey = QStringLiteral("wifi");

// Read afresh at each call, so a changed setting counts from the next request or join on. Without
// a "wifi" object the result is empty, and each reader falls back to its own default.
QJsonObject wifiSettings(const LapiContext &context) {
    return context.settings().value(wifiKey).toObject();
}

// The networks the camera sees, with the addresses their DHCP servers give this camera.
QJsonArray visibleNetworks(const LapiContext &context) {
    // An array that is present but empty counts as configured and means that the camera sees no
    // network. A missing or non-array value gives the default three.
    const QJsonValue configured = wifiSettings(context).value(QStringLiteral("networks"));
    QJsonArray networks =
        configured.isArray()
            ? configured.toArray()
            : QJsonArray{
                  QJsonObject{{QStringLiteral("SSID"), QStringLiteral("Nimbora-Office")},
                              {QStringLiteral("AuthMode"), 2},
                              {QStringLiteral("EncryptType"), 2},
                              {QStringLiteral("SignalOnPCT"), 72},
                              {QStringLiteral("Key"), QStringLiteral("office-wifi-key")}},
                  QJsonObject{{QStringLiteral("SSID"), QStringLiteral("Warehouse")},
                              {QStringLiteral("AuthMode"), 2},
                              {QStringLiteral("EncryptType"), 4},
                              {QStringLiteral("SignalOnPCT"), 41},
                              {QStringLiteral("Key"), QStringLiteral("warehouse-wifi-key")}},
                  QJsonObject{{QStringLiteral("SSID"), QStringLiteral("Guest")},
                              {QStringLiteral("AuthMode"), 0},
                              {QStringLiteral("EncryptType"), 0},
                              {QStringLiteral("SignalOnPCT"), 18}},
              };
    const int host = std::max(2, int(context.camera.address.toIPv4Address() & 0xff));
    for (qsizetype i = 0; i < networks.size(); ++i) {
        QJsonObject network = networks[i].toObject();
        const QString subnet = QStringLiteral("192.168.%1.").arg(60 + i);
        // Each of the three values is filled in on its own, so a configured network may give just
        // one of them and get the defaults for the rest.
        if (!network.contains(QStringLiteral("Address")))
            network.insert(QStringLiteral("Address"), subnet + QString::number(host));
        if (!network.contains(QStringLiteral("Netmask")))
            network.insert(QStringLiteral("Netmask"), QStringLiteral("255.255.255.0"));
        if (!network.contains(QStringLiteral("Gateway")))
            network.insert(QStringLiteral("Gateway"), subnet + QStringLiteral("1"));
        // toObject() gave a copy, so the completed network has to be written back into the array.
        networks[i] = network;
    }
    return networks;
}

// The link when no network is joined. It has the same fields as connectedLink(), so linkStatus()
// answers with one shape whether the link is up or down.
QJsonObject disconnectedLink() {
    return QJsonObject{
        {QStringLiteral("Connected"), 0},       {QStringLiteral("SSID"), QString()},
        {QStringLiteral("Address"), QString()}, {QStringLiteral("Netmask"), QString()},
        {QStringLiteral("Gateway"), QString()}, {QStringLiteral("SignalOnPCT"), 0},
    };
}

// Returns the Wi-Fi state and stores the defaults the first time it is asked for. The result is a
// copy: a handler that changes it must pass it to setWifiState(), or the change is lost.
QJsonObject wifiState(LapiContext &context) {
    QJsonObject state = context.state();
    QJsonObject wifi = state.value(wifiKey).toObject();
    // A stored state is never empty, because the defaults below fill it. From then on the stored
    // "Enabled" counts, and the "enabled" setting is not read again.
    if (!wifi.isEmpty())
        return wifi;
    const bool enabled = wifiSettings(context).value(QStringLiteral("enabled")).toBool(false);
    wifi = QJsonObject{
        {QStringLiteral("Enabled"), enabled ? 1 : 0},
        {QStringLiteral("Mode"), 0},
        {QStringLiteral("NormalCfg"), QJsonObject{{QStringLiteral("SSID"), QString()},
                                                  {QStringLiteral("EncryptType"), 0},
                                                  {QStringLiteral("AuthMode"), 0}}},
        {QStringLiteral("Key"), QString()},
        {QStringLiteral("IPv4"), QJsonObject{{QStringLiteral("IPGetType"), dhcp},
                                             {QStringLiteral("Address"), QString()},
                                             {QStringLiteral("Netmask"), QString()},
                                             {QStringLiteral("Gateway"), QString()}}},
        {QStringLiteral("link"), disconnectedLink()},
        {QStringLiteral("lastJoin"), QString()},
        {QStringLiteral("joins"), 0},
    };
    // Only the "wifi" entry is replaced, so whatever else the state object holds is kept.
    state.insert(wifiKey, wifi);
    context.setState(state);
    return wifi;
}

// Reads the whole state again just before writing it, so that entries beside "wifi" keep their
// current values. The "wifi" entry itself is replaced as a whole by the caller's copy.
void setWifiState(LapiContext &context, const QJsonObject &wifi) {
    QJsonObject state = context.state();
    state.insert(wifiKey, wifi);
    context.setState(state);
}

// The link as the camera's IPv4 settings make it on `network`.
QJsonObject connectedLink(const QJsonObject &wifi, const QJsonObject &network) {
    const QJsonObject ipv4 = wifi.value(QStringLiteral("IPv4")).toObject();
    const bool byDhcp = ipv4.value(QStringLiteral("IPGetType")).toInt() == dhcp;
    // Both sides are const objects that outlive the reference, so nothing is copied. With DHCP the
    // three addresses come from the network's entry, otherwise from the camera's stored settings.
    // SSID and signal come from the network either way.
    const QJsonObject &source = byDhcp ? network : ipv4;
    return QJsonObject{
        {QStringLiteral("Connected"), 1},
        {QStringLiteral("SSID"), network.value(QStringLiteral("SSID"))},
        {QStringLiteral("Address"), source.value(QStringLiteral("Address"))},
        {QStringLiteral("Netmask"), source.value(QStringLiteral("Netmask"))},
        {QStringLiteral("Gateway"), source.value(QStringLiteral("Gateway"))},
        {QStringLiteral("SignalOnPCT"), network.value(QStringLiteral("SignalOnPCT")).toInt()},
    };
}

// The Wi-Fi interface follows the link: the camera listens at the link's address while the link
// is up (unless the network keeps its clients apart, "isolated"), and nowhere on Wi-Fi otherwise.
// From a request's handler (`answering`) the listener moves once the answer is out.
void followLink(LapiContext &context, const QJsonObject &wifi, bool answering) {
    const QJsonObject link = wifi.value(QStringLiteral("link")).toObject();
    const bool client = wifi.value(QStringLiteral("Enabled")).toInt() == 1 &&
                        wifi.value(QStringLiteral("Mode")).toInt() == 0;
    const bool up = client && link.value(QStringLiteral("Connected")).toInt() != 0;
    QHostAddress networkAddress;
    bool isolated = false;
    const QJsonArray networks = visibleNetworks(context);
    for (const QJsonValue &network : networks)
        if (network[QStringLiteral("SSID")] == link.value(QStringLiteral("SSID"))) {
            networkAddress = QHostAddress(network[QStringLiteral("Address")].toString());
            isolated = network[QStringLiteral("isolated")].toBool();
        }
    QHostAddress to;
    if (up && !isolated)
        to = QHostAddress(link.value(QStringLiteral("Address")).toString());
    if (to.protocol() != QAbstractSocket::IPv4Protocol)
        to = QHostAddress();
    if (to == context.camera.wifiAddress)
        return;
    const int prefix = CameraMover::prefixLength(link.value(QStringLiteral("Netmask")).toString());
    SimulatedCamera *camera = &context.camera;
    auto move = [camera, to, prefix, networkAddress] {
        CameraMover::moveWifi(*camera, to, prefix, networkAddress);
    };
    if (answering)
        lapiAfterAnswer(move);
    else
        move();
}

// What joining the configured network gives, after the join delay.
void completeJoin(SimulatedCamera *camera, int join) {
    LapiContext context{*camera};
    QJsonObject wifi = wifiState(context);
    if (wifi.value(QStringLiteral("joins")).toInt() != join)
        return; // a newer configuration replaced this one
    const QJsonObject config = wifi.value(QStringLiteral("NormalCfg")).toObject();
    const QString ssid = config.value(QStringLiteral("SSID")).toString();
    QString outcome = QStringLiteral("not visible");
    const QJsonArray networks = visibleNetworks(context);
    for (const QJsonValue &value : networks) {
        const QJsonObject network = value.toObject();
        if (network.value(QStringLiteral("SSID")).toString() != ssid)
            continue;
        const int authMode = network.value(QStringLiteral("AuthMode")).toInt();
        const int encryptType = network.value(QStringLiteral("EncryptType")).toInt();
        if (config.value(QStringLiteral("AuthMode")).toInt() != authMode ||
            config.value(QStringLiteral("EncryptType")).toInt() != encryptType) {
            outcome = QStringLiteral("wrong security");
            break;
        }
        const bool open = authMode == 0 && encryptType == 0;
        if (!open && wifi.value(QStringLiteral("Key")).toString() !=
                         network.value(QStringLiteral("Key")).toString()) {
            outcome = QStringLiteral("wrong key");
            break;
        }
        outcome = QStringLiteral("connected");
        wifi.insert(QStringLiteral("link"), connectedLink(wifi, network));
        break;
    }
    wifi.insert(QStringLiteral("lastJoin"), outcome);
    setWifiState(context, wifi);
    followLink(context, wifi, false);
    qCInfo(lc) << camera->address.toString() << "Wi-Fi join:" << outcome;
}

// Drops the link and, when Wi-Fi is on in client mode with a network named, joins it later.
void startJoin(LapiContext &context, QJsonObject &wifi) {
    // The counter is raised even when no join follows, so that switching Wi-Fi off also cancels a
    // join that is still waiting.
    const int join = wifi.value(QStringLiteral("joins")).toInt() + 1;
    wifi.insert(QStringLiteral("joins"), join);
    wifi.insert(QStringLiteral("link"), disconnectedLink());
    const bool client = wifi.value(QStringLiteral("Enabled")).toInt() == 1 &&
                        wifi.value(QStringLiteral("Mode")).toInt() == 0;
    const QString ssid =
        wifi.value(QStringLiteral("NormalCfg")).toObject().value(QStringLiteral("SSID")).toString();
    // With nothing to join, the earlier outcome is cleared as well, so that an old "connected"
    // does not stand beside a link that is down.
    if (!client || ssid.isEmpty()) {
        wifi.insert(QStringLiteral("lastJoin"), QString());
        return;
    }
    wifi.insert(QStringLiteral("lastJoin"), QStringLiteral("pending"));
    // A missing or non-integer delay gives 3000. A negative one is raised to 0 below, which still
    // runs the join from the event loop, after the handler has stored the state.
    const int delay = wifiSettings(context).value(QStringLiteral("joinDelayMs")).toInt(3000);
    // The lambda keeps a pointer to the camera and not the context, which lives only as long as
    // the request. The camera must therefore stay at the same address until the timer has fired.
    SimulatedCamera *camera = &context.camera;
    // The application object is the timer's context: the call is made in its thread and is dropped
    // if the application is destroyed first.
    QTimer::singleShot(Clock::scaled(std::chrono::milliseconds(std::max(delay, 0))),
                       QCoreApplication::instance(),
                       [camera, join] { completeJoin(camera, join); });
}

using Json = nlohmann::ordered_json;

// The configuration as the camera gives it, members in the camera's order.
Json configurationData(LapiContext &context) {
    const QJsonObject wifi = wifiState(context);
    const QJsonObject normal = wifi.value(QStringLiteral("NormalCfg")).toObject();
    Json normalCfg = Json::object();
    normalCfg["SSID"] = normal.value(QStringLiteral("SSID")).toString().toStdString();
    normalCfg["EncryptType"] = normal.value(QStringLiteral("EncryptType")).toInt();
    normalCfg["AuthMode"] = normal.value(QStringLiteral("AuthMode")).toInt();
    Json apCfg = Json::object();
    apCfg["SSID"] = (QStringLiteral("CAM-") + context.camera.serial).toStdString();
    apCfg["Channel"] = 6;
    Json data = Json::object();
    data["Enabled"] = wifi.value(QStringLiteral("Enabled")).toInt();
    data["Mode"] = wifi.value(QStringLiteral("Mode")).toInt();
    data["NormalCfg"] = normalCfg;
    data["APCfg"] = apCfg;
    return data;
}

LapiReply configuration(LapiContext &context, const LapiRequest &) {
    return context.orderedEnvelope(configurationData(context));
}

// What the camera takes back: the object it gave, in its order, either as it stands
// (the program switching the mode) or with a key: "NormalCfg"."Key" after the members of
// "NormalCfg" and the key object "RSAPublicKey" ({"RSAPublicKeyE", "RSAPublicKeyN"}) last.
std::vector<Json> configurationForms(LapiContext &context) {
    const Json plain = configurationData(context);
    Json keyed = plain;
    keyed["NormalCfg"]["Key"] = "";
    keyed["RSAPublicKey"] = Json::object();
    keyed["RSAPublicKey"]["RSAPublicKeyE"] = "";
    keyed["RSAPublicKey"]["RSAPublicKeyN"] = "";
    return {plain, keyed};
}

// The Wi-Fi IPv4 settings as the camera gives them, members in the camera's order.
Json ipv4Data(LapiContext &context) {
    const QJsonObject ipv4 = wifiState(context).value(QStringLiteral("IPv4")).toObject();
    Json data = Json::object();
    data["IPGetType"] = ipv4.value(QStringLiteral("IPGetType")).toInt();
    for (const char *member : {"Address", "Netmask", "Gateway"})
        data[member] = ipv4.value(QLatin1String(member)).toString().toStdString();
    return data;
}

bool isInteger(const QJsonValue &value) {
    return value.isDouble() && value.toDouble() == double(value.toInt());
}

// A new configuration. A key ("NormalCfg"."Key") must come encrypted with the camera's own key
// ("RSAPublicKey"); without one the camera keeps the key it holds.
LapiReply changeConfiguration(LapiContext &context, const LapiRequest &request) {
    const QJsonObject body = QJsonDocument::fromJson(request.body).object();
    const QJsonValue enabled = body.value(QStringLiteral("Enabled"));
    const QJsonValue mode = body.value(QStringLiteral("Mode"));
    const QJsonValue normal = body.value(QStringLiteral("NormalCfg"));
    if (wifiSettings(context).value(QStringLiteral("refused")).toBool()) {
        qCInfo(lc) << "Wi-Fi configuration refused, as the settings ask";
        return context.envelope(QJsonValue(), failed);
    }
    if (!isInteger(enabled) || !isInteger(mode) || (!normal.isUndefined() && !normal.isObject())) {
        qCInfo(lc) << "Wi-Fi configuration refused: Enabled, Mode or NormalCfg malformed";
        return context.envelope(QJsonValue(), failed);
    }
    QJsonObject wifi = wifiState(context);
    QJsonObject config = wifi.value(QStringLiteral("NormalCfg")).toObject();
    QString key = wifi.value(QStringLiteral("Key")).toString();
    if (normal.isObject()) {
        const QJsonObject sent = normal.toObject();
        const QJsonValue ssid = sent.value(QStringLiteral("SSID"));
        const QJsonValue encryptType = sent.value(QStringLiteral("EncryptType"));
        const QJsonValue authMode = sent.value(QStringLiteral("AuthMode"));
        if (!ssid.isString() || !isInteger(encryptType) || !isInteger(authMode) ||
            encryptType.toInt() < 0 || encryptType.toInt() > 4 || authMode.toInt() < 0 ||
            authMode.toInt() > 2) {
            qCInfo(lc) << "Wi-Fi configuration refused: SSID or codes malformed";
            return context.envelope(QJsonValue(), failed);
        }
        if (sent.contains(QStringLiteral("Key"))) {
            const std::optional<QString> decrypted = lapiDecryptedSecret(
                context.camera, body.value(QStringLiteral("RSAPublicKey")).toObject(),
                sent.value(QStringLiteral("Key")).toString());
            if (!decrypted) {
                qCInfo(lc) << "Wi-Fi configuration refused: the key is not for this camera";
                return context.envelope(QJsonValue(), failed);
            }
            key = *decrypted;
        }
        config.insert(QStringLiteral("SSID"), ssid);
        config.insert(QStringLiteral("EncryptType"), encryptType.toInt());
        config.insert(QStringLiteral("AuthMode"), authMode.toInt());
    }
    wifi.insert(QStringLiteral("Enabled"), enabled.toInt());
    wifi.insert(QStringLiteral("Mode"), mode.toInt());
    wifi.insert(QStringLiteral("NormalCfg"), config);
    wifi.insert(QStringLiteral("Key"), key);
    startJoin(context, wifi);
    setWifiState(context, wifi);
    followLink(context, wifi, true);
    return context.envelope();
}

LapiReply ipv4Settings(LapiContext &context, const LapiRequest &) {
    return context.orderedEnvelope(ipv4Data(context));
}

bool isDottedIPv4(const QJsonValue &value) {
    const QString text = value.toString();
    return value.isString() && text.count(QLatin1Char('.')) == 3 &&
           QHostAddress(text).protocol() == QAbstractSocket::IPv4Protocol;
}

// New Wi-Fi IPv4 settings: DHCP, or a fixed address with a contiguous netmask and a gateway
// (all dotted IPv4 addresses). A live link takes a fixed address at once.
LapiReply changeIpv4(LapiContext &context, const LapiRequest &request) {
    const QJsonObject body = QJsonDocument::fromJson(request.body).object();
    const QJsonValue getType = body.value(QStringLiteral("IPGetType"));
    if (wifiSettings(context).value(QStringLiteral("refused")).toBool()) {
        qCInfo(lc) << "Wi-Fi IPv4 refused, as the settings ask";
        return context.envelope(QJsonValue(), failed);
    }
    if (!isInteger(getType) || (getType.toInt() != dhcp && getType.toInt() != 0)) {
        qCInfo(lc) << "Wi-Fi IPv4 refused: IPGetType missing or unknown";
        return context.envelope(QJsonValue(), failed);
    }
    QJsonObject wifi = wifiState(context);
    QJsonObject ipv4 = wifi.value(QStringLiteral("IPv4")).toObject();
    ipv4.insert(QStringLiteral("IPGetType"), getType.toInt());
    if (getType.toInt() == 0) {
        const QJsonValue address = body.value(QStringLiteral("Address"));
        const QJsonValue netmask = body.value(QStringLiteral("Netmask"));
        const QJsonValue gateway = body.value(QStringLiteral("Gateway"));
        const quint32 mask = QHostAddress(netmask.toString()).toIPv4Address();
        const bool contiguous = (~mask & (~mask + 1)) == 0 && mask != 0;
        if (!isDottedIPv4(address) || !isDottedIPv4(netmask) || !contiguous ||
            !isDottedIPv4(gateway)) {
            qCInfo(lc) << "Wi-Fi IPv4 refused: address, netmask or gateway malformed";
            return context.envelope(QJsonValue(), failed);
        }
        if (QHostAddress(address.toString())
                .isEqual(request.peer, QHostAddress::ConvertV4MappedToIPv4)) {
            qCInfo(lc) << "Wi-Fi IPv4 refused: the PC holds" << address.toString();
            return context.envelope(QJsonValue(), failed);
        }
        // As for the wired interface: a usable address of its network, the gateway on it (or
        // none), and an address no camera holds, this one's wired address included.
        const QHostAddress parsed(address.toString());
        const quint32 ip = parsed.toIPv4Address();
        const quint32 gatewayIp = QHostAddress(gateway.toString()).toIPv4Address();
        const quint32 host = ip & ~mask;
        const quint32 firstOctet = ip >> 24;
        // Loopback addresses are usable only by cameras simulated on loopback.
        const bool loopbackAllowed = context.camera.address.isLoopback();
        const bool usable = host != 0 && host != ~mask && firstOctet != 0 && firstOctet < 224 &&
                            (firstOctet != 127 || loopbackAllowed);
        const bool gatewayFits =
            gatewayIp == 0 || ((gatewayIp & mask) == (ip & mask) && gatewayIp != ip);
        if (!usable || !gatewayFits || parsed == context.camera.address ||
            CameraMover::addressTaken(context.camera, parsed)) {
            qCInfo(lc) << "Wi-Fi IPv4 refused:" << address.toString()
                       << "is not a free, usable address of its network";
            return context.envelope(QJsonValue(), failed);
        }
        ipv4.insert(QStringLiteral("Address"), address);
        ipv4.insert(QStringLiteral("Netmask"), netmask);
        ipv4.insert(QStringLiteral("Gateway"), gateway);
    }
    wifi.insert(QStringLiteral("IPv4"), ipv4);
    QJsonObject link = wifi.value(QStringLiteral("link")).toObject();
    if (link.value(QStringLiteral("Connected")).toInt() != 0) {
        const QJsonArray networks = visibleNetworks(context);
        for (const QJsonValue &network : networks)
            if (network[QStringLiteral("SSID")] == link.value(QStringLiteral("SSID")))
                wifi.insert(QStringLiteral("link"), connectedLink(wifi, network.toObject()));
    }
    setWifiState(context, wifi);
    followLink(context, wifi, true);
    return context.envelope();
}

// Reads the networks at each call, so a changed "networks" setting shows in the next scan. An
// empty list is a success with "Num" 0, unlike the refusal while Wi-Fi is off.
LapiReply scan(LapiContext &context, const LapiRequest &) {
    const QJsonObject wifi = wifiState(context);
    if (wifi.value(QStringLiteral("Enabled")).toInt() != 1 ||
        wifi.value(QStringLiteral("Mode")).toInt() != 0)
        return context.envelope(QJsonValue(), failed);
    QJsonArray infos;
    const QJsonArray networks = visibleNetworks(context);
    for (const QJsonValue &value : networks) {
        const QJsonObject network = value.toObject();
        // The fields are picked one by one so that the network's key and its DHCP values do not
        // reach the client.
        infos.append(QJsonObject{
            {QStringLiteral("SSID"), network.value(QStringLiteral("SSID"))},
            {QStringLiteral("AuthMode"), network.value(QStringLiteral("AuthMode"))},
            {QStringLiteral("EncryptType"), network.value(QStringLiteral("EncryptType"))},
            {QStringLiteral("SignalOnPCT"), network.value(QStringLiteral("SignalOnPCT"))},
        });
    }
    return context.envelope(
        QJsonObject{{QStringLiteral("Num"), infos.size()}, {QStringLiteral("ScanInfos"), infos}});
}

// The live link; its signal is the network's as the settings give it now, so a test can make it
// fade or grow.
LapiReply linkStatus(LapiContext &context, const LapiRequest &) {
    const QJsonObject wifi = wifiState(context);
    // With Wi-Fi off (or not a client) there is no link, whatever was joined before.
    if (wifi.value(QStringLiteral("Enabled")).toInt() != 1 ||
        wifi.value(QStringLiteral("Mode")).toInt() != 0)
        return context.envelope(disconnectedLink());
    QJsonObject link = wifi.value(QStringLiteral("link")).toObject();
    if (link.value(QStringLiteral("Connected")).toInt() != 0) {
        const QJsonArray networks = visibleNetworks(context);
        for (const QJsonValue &network : networks)
            if (network[QStringLiteral("SSID")] == link.value(QStringLiteral("SSID")))
                link.insert(QStringLiteral("SignalOnPCT"),
                            network[QStringLiteral("SignalOnPCT")].toInt());
    }
    return context.envelope(link);
}

const LapiHandlerRegistration getConfigurationRoute{"GET", "/LAPI/V1.0/NetWork/WiFi/Configuration",
                                                    configuration};
const LapiHandlerRegistration putConfigurationRoute{"PUT", "/LAPI/V1.0/NetWork/WiFi/Configuration",
                                                    changeConfiguration, configurationForms};
const LapiHandlerRegistration getIpv4Route{"GET", "/LAPI/V1.0/Channels/0/NetWork/WiFi/IPV4",
                                           ipv4Settings};
const LapiHandlerRegistration putIpv4Route{
    "PUT", "/LAPI/V1.0/Channels/0/NetWork/WiFi/IPV4", changeIpv4,
    [](LapiContext &context) { return std::vector<Json>{ipv4Data(context)}; }};
const LapiHandlerRegistration scanRoute{"GET", "/LAPI/V1.0/NetWork/WiFi/ScanInfo", scan};
const LapiHandlerRegistration linkRoute{"GET", "/LAPI/V1.0/NetWork/WiFi/LinkStatus", linkStatus};
} // namespace
