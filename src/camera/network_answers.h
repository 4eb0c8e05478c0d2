#pragma once

#include "camera/lapi_operations.h"

#include <QList>
#include <QString>

#include <optional>

// The camera's network and Wi-Fi answers read once, typed: the envelope's codes, the wired
// settings, the Wi-Fi configuration, its IPv4 settings, the scan's entries and the live link; and
// the IPv4 choice written back into the objects the camera gave. Answers are outside input: nothing
// here throws, whatever they hold; a member that is missing or of another type makes the reading
// none (or, for the link, that value unknown).
namespace NetworkAnswers {

constexpr int dhcpGetType = 2;
constexpr int fixedGetType = 0;

enum class Codes { good, notGood, missing };

// The three codes of "Response" ("ResponseCode", "SubResponseCode", "StatusCode"): good when all
// are 0; missing when the envelope or a code is not there (or not an integer).
Codes codesOf(const LapiObject &answer);
// The first code that is not 0, 0 when all are; none when a code is missing.
std::optional<qint64> firstCode(const LapiObject &answer);
// "Response"."Data" when it is an object, else null.
const LapiObject *dataOf(const LapiObject &answer);
LapiObject *dataOf(LapiObject &answer);

// An interface's IPv4 settings: DHCP ("IPGetType" 2) or not, and the address in use.
struct Ipv4Settings {
    bool dhcp = false;
    QString address;
    QString netmask;
    QString gateway;
};

// The wired interface's "Data": "IPv4"."IPGetType" and the first entry of "IPv4"."AddressList".
std::optional<Ipv4Settings> wiredSettings(const LapiObject &data);
// The Wi-Fi IPv4 "Data": "IPGetType", "Address", "Netmask", "Gateway".
std::optional<Ipv4Settings> wifiIpv4Settings(const LapiObject &data);

// A Wi-Fi network: the one configured ("NormalCfg" of the configuration) or one the camera sees
// (a scan entry, with its signal when it tells one).
struct WifiNetwork {
    QString ssid;
    int authMode = 0;
    int encryptType = 0;
    std::optional<int> signal;
};

// The network of a Wi-Fi configuration's "Data" ("NormalCfg").
std::optional<WifiNetwork> configuredNetwork(const LapiObject &data);
// One scan entry: "SSID", "AuthMode", "EncryptType" and, when it is there, "SignalOnPCT" (0–100).
std::optional<WifiNetwork> scanEntry(const LapiObject &entry);

// The scan's "Data"."ScanInfos": none when it is missing, not an array or holds an entry that
// cannot be read; `listed` false when it is null (the camera sees no list).
struct ScanList {
    bool listed = false;
    LapiObject entries = LapiObject::array(); // as the camera gave them
    QList<WifiNetwork> networks;
};
std::optional<ScanList> scanList(const LapiObject &data);

// The live link's "Data"; each value none when it is missing or of another type.
struct WifiLink {
    std::optional<bool> connected;
    std::optional<QString> ssid;
    std::optional<QString> address;
    std::optional<QString> netmask;
    std::optional<QString> gateway;
    std::optional<int> signal; // clamped to 0–100

    bool complete() const { return connected && ssid && address && netmask && gateway && signal; }
};
WifiLink wifiLink(const LapiObject &data);

// What is written back: "IPGetType" 2 for DHCP, 0 for a fixed address, and the three address
// members when `addresses` is set (the dialog sends its fields also with DHCP; the command line
// only with a fixed address).
struct Ipv4Choice {
    bool dhcp = false;
    QString address;
    QString netmask;
    QString gateway;
    bool addresses = true;
};

// The choice into the wired interface's "Data" (its "IPv4" and the first address entry); false,
// and nothing changed, when the object does not have them.
bool writeWired(LapiObject &data, const Ipv4Choice &choice);
// The choice into the Wi-Fi IPv4 "Data".
void writeWifiIpv4(LapiObject &data, const Ipv4Choice &choice);

} // namespace NetworkAnswers
