#pragma once

#include "camera/local_device_connector.h"
#include "camera/network_answers.h"

#include <QCoroTask>
#include <QString>
#include <QStringList>

#include <chrono>
#include <functional>
#include <optional>

// What the network settings dialog and the command line check around a change of a camera's
// address, so that no change moves a camera out of reach unknowingly: before a fixed address is
// sent, that it is free; after the camera took it, that the camera answers there.
namespace NetworkSettings {

// How long a probe sent to an address alone waits for an answer (scaled, at least probeFloor).
constexpr std::chrono::milliseconds probeWait{2000};
constexpr std::chrono::milliseconds probeFloor{300};
// After a change: how long the camera is looked for at its new address, and how often.
constexpr std::chrono::milliseconds findLimit{30000};
constexpr std::chrono::milliseconds findInterval{1000};
// The longest Wi-Fi key (a WPA passphrase has 8 to 63 characters, a raw key 64 hexadecimal
// digits); anything longer cannot be meant and would not fit the camera's encryption.
constexpr int longestWifiKey = 64;

// How a read-change-write of the camera's settings ended. Failures of the requests themselves
// (no connection, credentials refused, an answer that is not JSON) pass as exceptions.
enum class Change {
    taken,   // the camera answered the change with good codes
    refused, // the read or the change was answered with codes that are not good (after a refused
             // read nothing is sent)
    invalid, // an answer without codes, or a read without what is changed: nothing sent
};

// The wired settings as the camera holds them, `choice` written into them ("IPGetType", the
// first address entry), sent back with every other member as the camera gave it.
QCoro::Task<Change> changeWired(LocalDeviceConnector &connector, NetworkAnswers::Ipv4Choice choice);
// The Wi-Fi configuration as the camera holds it, sent back joining `ssid` with the codes and the
// key (encrypted for the camera: LocalDeviceConnector::setWiFiConfiguration).
QCoro::Task<Change> changeWifiNetwork(LocalDeviceConnector &connector, QString ssid, int authMode,
                                      int encryptType, QString key);
// The Wi-Fi IPv4 settings as the camera holds them, `choice` written into them, sent back.
QCoro::Task<Change> changeWifiIpv4(LocalDeviceConnector &connector,
                                   NetworkAnswers::Ipv4Choice choice);
// The Wi-Fi configuration sent back with "Enabled" 1 and "Mode" 0 (as a refused scan asks):
// Wi-Fi switched on in client mode.
QCoro::Task<Change> switchWifiOn(LocalDeviceConnector &connector);

enum class AddressUse {
    free,
    thisPC,        // an address of one of this PC's interfaces
    anotherDevice, // a camera of the given list, or one answering a probe there
};

// Whether a fixed address may be given to the camera at `cameraAddress`: not one of this PC's own
// addresses, not one of `knownAddresses` (the cameras found on the local network) and not one at
// which a camera answers a WS-Discovery probe sent to it alone. The camera's own address is free.
QCoro::Task<AddressUse> addressUse(QString address, QString cameraAddress,
                                   QStringList knownAddresses);

// True when `address` lies on the network of one of this PC's interfaces.
bool onThisPCsNetworks(const QString &address);

enum class Arrival {
    answers,       // the camera's local API answers at the address
    anotherSubnet, // silent there, and the address is on none of this PC's networks
    silent,        // silent there, though on this PC's network
    abandoned,     // stillWanted() turned false
};

// After a change that moves the camera: aims `connector` at `address` and asks for the log-in
// every findInterval until the camera answers (a refused password counts: something answers as
// this camera does), findLimit has passed, or stillWanted() turns false.
QCoro::Task<Arrival> findAt(LocalDeviceConnector &connector, QString address,
                            std::function<bool()> stillWanted);

// After a switch to DHCP, how often the local network is searched again for the camera.
constexpr std::chrono::milliseconds searchInterval{3000};
// The shortest search, however the clock is scaled.
constexpr std::chrono::milliseconds searchFloor{2000};

// The serial number of the camera that answers a probe sent to `address` alone (waiting as
// addressUse does); empty when none answers.
QCoro::Task<QString> serialAt(QString address);

// After a switch to DHCP, whose new address is not known: searches the local network for the
// camera with `serialNumber` as the Local tab does (a DeviceDiscoverer with its defaults and
// NIMBORA_DISCOVERY_BIND / NIMBORA_DISCOVERY_TO), again every searchInterval, until a camera of
// that serial number answers where its local API answers too (credentials refused at the digest
// stage pass) and its wired settings tell that it holds that address by DHCP — so neither the
// address `connector` is aimed at, where it may answer until its lease is in force, nor one of
// its other interfaces (its Wi-Fi) is taken for the lease —, findLimit has passed or
// stillWanted() turns false. `connector` is left aimed at the address found. The address, or none.
QCoro::Task<std::optional<QString>> findBySerial(LocalDeviceConnector &connector,
                                                 QString serialNumber,
                                                 std::function<bool()> stillWanted);

// After a Wi-Fi configuration: how long the link is waited for, and how often it is asked.
constexpr std::chrono::milliseconds joinLimit{60000};
constexpr std::chrono::milliseconds joinInterval{2000};

// Asks for the camera's Wi-Fi link every joinInterval until it is up on `ssid` (true) or joinLimit
// has passed (false). An answer that lacks values, and a failed question, count as "not yet";
// credentials refused at the digest stage pass (AuthenticationException). `link` gets the last
// answer's "Data".
QCoro::Task<bool> waitForLink(LocalDeviceConnector &connector, QString ssid, LapiObject *link);
// The same, given up (false) as soon as stillWanted() turns false.
QCoro::Task<bool> waitForLink(LocalDeviceConnector &connector, QString ssid, LapiObject *link,
                              std::function<bool()> stillWanted);

// Where the camera answers on its Wi-Fi after a change of the Wi-Fi settings.
struct WifiArrival {
    bool joined = false;               // the link came up on the network
    Arrival arrival = Arrival::silent; // at `address` (abandoned: stillWanted() turned false)
    QString address;                   // the Wi-Fi address looked at; empty when none is known
};

// After a change of the Wi-Fi settings: waits for the link on `ssid` (waitForLink), then looks
// for the camera at its Wi-Fi address — `fixedAddress`, or (empty: DHCP) the address its link
// reports — as findAt does, through a connector of its own with `connector`'s credentials and
// port (`connector` stays aimed at the wired address). A camera counts as found there only when
// no other camera answers a probe at that address (with `serialNumber` known: a probe there that
// answers gives that serial number). Credentials refused at the digest stage while the link is
// waited for pass (AuthenticationException).
QCoro::Task<WifiArrival> findOnWifi(LocalDeviceConnector &connector, QString ssid,
                                    QString fixedAddress, QString serialNumber,
                                    std::function<bool()> stillWanted);

} // namespace NetworkSettings
