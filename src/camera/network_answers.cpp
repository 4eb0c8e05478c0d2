/*
 * Turns the JSON of the camera's network answers into typed values and puts an IPv4 choice back
 * into the same objects. A caller tests the envelope with codesOf or firstCode, takes the payload
 * with dataOf, and hands that to the reader for its kind of answer. The readers share stringMember
 * and intMember, which yield none for a missing or wrongly typed member, and most readers then
 * give up the whole result; wifiLink keeps what it could read. The writers change the payload in
 * place, so members they do not touch go back as the camera sent them.
 */
#include "camera/network_answers.h"

#include "core/json_values.h"

#include <QLoggingCategory>

#include <algorithm>
#include <limits>

namespace {
Q_LOGGING_CATEGORY(lc, "network_answers")

std::optional<QString> stringMember(const LapiObject &object, const char *key) {
    // An empty string counts as present; a number or null does not, and is not converted.
    if (!object.is_object())
        return std::nullopt;
    const auto it = object.find(key);
    if (it == object.end() || !it->is_string())
        return std::nullopt;
    return QString::fromStdString(it->get<std::string>());
}

std::optional<int> intMember(const LapiObject &object, const char *key) {
    // The limits of int are passed as the accepted range so that the narrowing below cannot change
    // the value.
    const auto value = JsonValues::integerMember(object, key, std::numeric_limits<int>::min(),
                                                 std::numeric_limits<int>::max());
    if (!value)
        return std::nullopt;
    return int(*value);
}

// "Address", "Netmask" and "Gateway" of an object, with the DHCP flag from `getType`.
std::optional<NetworkAnswers::Ipv4Settings> settingsOf(const LapiObject &object,
                                                       std::optional<int> getType) {
    // All four parts are required. The type comes in as an argument because a wired answer keeps
    // it one level above the addresses, while the Wi-Fi answer keeps them together. A type other
    // than 2 reads as not DHCP.
    const auto address = stringMember(object, "Address");
    const auto netmask = stringMember(object, "Netmask");
    const auto gateway = stringMember(object, "Gateway");
    if (!getType || !address || !netmask || !gateway)
        return std::nullopt;
    return NetworkAnswers::Ipv4Settings{*getType == NetworkAnswers::dhcpGetType, *address, *netmask,
                                        *gateway};
}

// "IPv4" of a wired interface's "Data" and the first entry of its "AddressList".
template<typename Json> std::pair<Json *, Json *> wiredEntry(Json &data) {
    // A template so that the reader gets const pointers and the writer mutable ones from one
    // lookup. The second pointer is null when the list is missing, empty or starts with something
    // that is not an object; it is set only when the first is. Both point into `data`.
    if (!data.is_object())
        return {nullptr, nullptr};
    const auto ipv4 = data.find("IPv4");
    if (ipv4 == data.end() || !ipv4->is_object())
        return {nullptr, nullptr};
    const auto list = ipv4->find("AddressList");
    if (list == ipv4->end() || !list->is_array() || list->empty() || !list->front().is_object())
        return {&*ipv4, nullptr};
    return {&*ipv4, &list->front()};
}

void writeAddresses(LapiObject &object, const NetworkAnswers::Ipv4Choice &choice) {
    // Without `addresses` the three members keep what the camera gave, and only the type changes.
    if (!choice.addresses)
        return;
    object["Address"] = choice.address.toStdString();
    object["Netmask"] = choice.netmask.toStdString();
    object["Gateway"] = choice.gateway.toStdString();
}

int getTypeOf(const NetworkAnswers::Ipv4Choice &choice) {
    return choice.dhcp ? NetworkAnswers::dhcpGetType : NetworkAnswers::fixedGetType;
}
} // namespace

NetworkAnswers::Codes NetworkAnswers::codesOf(const LapiObject &answer) {
    const std::optional<qint64> code = firstCode(answer);
    if (!code)
        return Codes::missing;
    return *code == 0 ? Codes::good : Codes::notGood;
}

std::optional<qint64> NetworkAnswers::firstCode(const LapiObject &answer) {
    if (!answer.is_object())
        return std::nullopt;
    const auto response = answer.find("Response");
    if (response == answer.end() || !response->is_object())
        return std::nullopt;
    // Starts at 0, the result when all codes are 0. The loop does not stop at the first failure,
    // because a later missing code must still make the result none: 0, 5, 7 gives 5, but 0, 5 and
    // no "StatusCode" gives none.
    std::optional<qint64> first = 0;
    for (const char *name : {"ResponseCode", "SubResponseCode", "StatusCode"}) {
        const auto code = JsonValues::integerMember(*response, name);
        if (!code)
            return std::nullopt;
        if (*first == 0 && *code != 0)
            first = code;
    }
    return first;
}

const LapiObject *NetworkAnswers::dataOf(const LapiObject &answer) {
    if (!answer.is_object())
        return nullptr;
    const auto response = answer.find("Response");
    if (response == answer.end() || !response->is_object())
        return nullptr;
    const auto data = response->find("Data");
    if (data == response->end() || !data->is_object())
        return nullptr;
    return &*data;
}

LapiObject *NetworkAnswers::dataOf(LapiObject &answer) {
    // as_const selects the const overload; without it this function would call itself. Casting
    // const away is valid because `answer` was passed in as mutable.
    return const_cast<LapiObject *>(dataOf(std::as_const(answer)));
}

std::optional<NetworkAnswers::Ipv4Settings> NetworkAnswers::wiredSettings(const LapiObject &data) {
    const auto [ipv4, entry] = wiredEntry(data);
    if (!ipv4 || !entry)
        return std::nullopt;
    return settingsOf(*entry, intMember(*ipv4, "IPGetType"));
}

std::optional<NetworkAnswers::Ipv4Settings>
NetworkAnswers::wifiIpv4Settings(const LapiObject &data) {
    return settingsOf(data, intMember(data, "IPGetType"));
}

std::optional<NetworkAnswers::WifiNetwork>
NetworkAnswers::configuredNetwork(const LapiObject &data) {
    if (!data.is_object())
        return std::nullopt;
    const auto normal = data.find("NormalCfg");
    if (normal == data.end() || !normal->is_object())
        return std::nullopt;
    const auto ssid = stringMember(*normal, "SSID");
    const auto encryptType = intMember(*normal, "EncryptType");
    const auto authMode = intMember(*normal, "AuthMode");
    if (!ssid || !encryptType || !authMode)
        return std::nullopt;
    // The two codes are neighbouring ints in WifiNetwork, so swapping them here would still
    // compile; authMode comes first.
    return WifiNetwork{*ssid, *authMode, *encryptType, std::nullopt};
}

std::optional<NetworkAnswers::WifiNetwork> NetworkAnswers::scanEntry(const LapiObject &entry) {
    const auto ssid = stringMember(entry, "SSID");
    const auto authMode = intMember(entry, "AuthMode");
    const auto encryptType = intMember(entry, "EncryptType");
    if (!ssid || !authMode || !encryptType)
        return std::nullopt;
    WifiNetwork network{*ssid, *authMode, *encryptType, std::nullopt};
    // The signal is optional: one that integerMember does not accept within 0 to 100 stays unset,
    // and the entry is still good.
    if (const auto signal = JsonValues::integerMember(entry, "SignalOnPCT", 0, 100))
        network.signal = int(*signal);
    return network;
}

std::optional<NetworkAnswers::ScanList> NetworkAnswers::scanList(const LapiObject &data) {
    if (!data.is_object())
        return std::nullopt;
    const auto infos = data.find("ScanInfos");
    if (infos == data.end())
        return std::nullopt;
    ScanList list;
    // Null gives a list with `listed` false, whereas an empty array gives `listed` true and no
    // networks.
    if (infos->is_null())
        return list;
    if (!infos->is_array())
        return std::nullopt;
    for (const LapiObject &entry : *infos) {
        const std::optional<WifiNetwork> network = scanEntry(entry);
        if (!network) {
            qCInfo(lc) << "A scan entry lacks its network's name or codes.";
            // One unreadable entry rejects the whole scan. This keeps `networks` and `entries`
            // equal in length and order, so an index into one fits the other.
            return std::nullopt;
        }
        list.networks.append(*network);
    }
    list.listed = true;
    list.entries = *infos;
    return list;
}

NetworkAnswers::WifiLink NetworkAnswers::wifiLink(const LapiObject &data) {
    // Each value is read on its own, so one bad member does not hide the rest. Here a signal out
    // of range is clamped, 130 to 100 and -5 to 0, and any nonzero "Connected" means true.
    WifiLink link;
    if (const auto connected = intMember(data, "Connected"))
        link.connected = *connected != 0;
    link.ssid = stringMember(data, "SSID");
    link.address = stringMember(data, "Address");
    link.netmask = stringMember(data, "Netmask");
    link.gateway = stringMember(data, "Gateway");
    if (const auto signal = intMember(data, "SignalOnPCT"))
        link.signal = std::clamp(*signal, 0, 100);
    return link;
}

bool NetworkAnswers::writeWired(LapiObject &data, const Ipv4Choice &choice) {
    const auto [ipv4, entry] = wiredEntry(data);
    // Both places are checked before the first write, so false leaves the object untouched.
    if (!ipv4 || !entry)
        return false;
    (*ipv4)["IPGetType"] = getTypeOf(choice);
    writeAddresses(*entry, choice);
    return true;
}

void NetworkAnswers::writeWifiIpv4(LapiObject &data, const Ipv4Choice &choice) {
    // Has no shape test and reports nothing, unlike writeWired: `data` must already be an object,
    // as dataOf returns it. Members that are absent are added.
    data["IPGetType"] = getTypeOf(choice);
    writeAddresses(data, choice);
}
