// The camera's wired interface and its Wi-Fi: configuration, IPv4, scan and link.

#include "camera/lapi_operation_support.h"

#include <QLoggingCategory>

namespace {
// Reads and writes the camera's wired and Wi-Fi settings over its local HTTP API. Most methods
// only pair a path with a shared reader or command helper, run on a detached connector so that the
// request can outlive this one. Setting up Wi-Fi takes more steps: the caller's object is filled
// in first, then a copy of it receives the encrypted key and is sent.
Q_LOGGING_CATEGORY(lc, "local_device_connector_network")

using namespace LapiOperations;

const QString interfacePath = QStringLiteral("/LAPI/V1.0/Network/Interfaces/1");
// The Wi-Fi paths spell NetWork with a capital W, unlike the wired one, so they do not share a
// prefix with it.
const QString wiFiConfigurationPath = QStringLiteral("/LAPI/V1.0/NetWork/WiFi/Configuration");
const QString wiFiIPV4Path = QStringLiteral("/LAPI/V1.0/Channels/0/NetWork/WiFi/IPV4");
const QString wiFiScanInfoPath = QStringLiteral("/LAPI/V1.0/NetWork/WiFi/ScanInfo");
const QString wiFiLinkStatusPath = QStringLiteral("/LAPI/V1.0/NetWork/WiFi/LinkStatus");

// Encrypts the network key under a fresh key of the camera and sends the configuration.
QCoro::Task<bool> sendWiFiConfiguration(Connector connector, LapiObject configuration,
                                        QString key) {
    // The key is fetched before the configuration is touched; if that fails, the exception ends
    // the operation and nothing is sent.
    const PublicKey publicKey = co_await connector->getPublicKey();
    configuration["NormalCfg"]["Key"] = publicKey.encryptedBase64(key).toStdString();
    // The public key travels with the secret encrypted under it, so both members must come from
    // the same fetched key.
    configuration["RSAPublicKey"] = publicKey.toJson();
    qCInfo(lc) << "Sending the Wi-Fi configuration with the key encrypted for the camera.";
    co_return co_await command(connector, wiFiConfigurationPath, std::move(configuration),
                               "putWiFiConfiguration");
}
} // namespace

QCoro::Task<LapiObject> LocalDeviceConnector::getNetworkInterface() {
    return objectReader(detached(), interfacePath, "getNetworkInterface");
}

QCoro::Task<bool> LocalDeviceConnector::setNetworkInterface(const LapiObject &interface) {
    return command(detached(), interfacePath, interface, "setNetworkInterface");
}

QCoro::Task<LapiObject> LocalDeviceConnector::getWiFiConfiguration() {
    return objectReader(detached(), wiFiConfigurationPath, "getWiFiConfiguration");
}

QCoro::Task<bool> LocalDeviceConnector::setWiFiConfiguration(LapiObject &configuration,
                                                             const QString &ssid, int authMode,
                                                             int encryptType, const QString &key) {
    // Indexing an array or a string by member name would throw, so anything but an object is
    // replaced by an empty one. NormalCfg gets the same treatment below.
    if (!configuration.is_object())
        configuration = LapiObject::object();
    configuration["Enabled"] = 1;
    configuration["Mode"] = 0;
    // Taken after the top-level members are set: inserting another one later could move the stored
    // values and leave this reference dangling.
    LapiObject &normal = configuration["NormalCfg"];
    if (!normal.is_object())
        normal = LapiObject::object();
    normal["SSID"] = ssid.toStdString();
    normal["EncryptType"] = encryptType;
    normal["AuthMode"] = authMode;
    // Passes a copy, so the encrypted key and RSAPublicKey never reach the caller's object, and
    // the caller may drop its own while the request runs.
    return sendWiFiConfiguration(detached(), configuration, key);
}

QCoro::Task<bool> LocalDeviceConnector::putWiFiConfiguration(const LapiObject &configuration) {
    // Sends the object as it is, with no encryption step, so any key in it must already be in the
    // form the camera expects.
    return command(detached(), wiFiConfigurationPath, configuration, "putWiFiConfiguration");
}

QCoro::Task<LapiObject> LocalDeviceConnector::getWiFiIPV4() {
    return objectReader(detached(), wiFiIPV4Path, "getWiFiIPV4");
}

QCoro::Task<bool> LocalDeviceConnector::putWiFiIPV4(const LapiObject &ipv4) {
    return command(detached(), wiFiIPV4Path, ipv4, "putWiFiIPV4");
}

QCoro::Task<LapiObject> LocalDeviceConnector::getWiFiScanInfo() {
    return objectReader(detached(), wiFiScanInfoPath, "getWiFiScanInfo");
}

QCoro::Task<LapiObject> LocalDeviceConnector::getWiFiLinkStatus() {
    return objectReader(detached(), wiFiLinkStatusPath, "getWiFiLinkStatus");
}
