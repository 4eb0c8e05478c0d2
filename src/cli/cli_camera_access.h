#pragma once

// The camera options shared by the commands that use a camera's local API (lapi, network, wifi,
// sdcard, logs): the address, --user, --port and the password from a prompt or standard input, and
// the answers' typed readings (camera/network_answers.h) turned into the commands' errors.

#include "camera/lapi_operations.h"
#include "camera/local_device_connector.h"
#include "camera/network_answers.h"
#include "cli/cli.h"

#include <QHostAddress>
#include <QTextStream>

#include <optional>
#include <stdexcept>

namespace CliCameraAccess {

[[noreturn]] inline void usageError(const QString &text, const char *usage) {
    throw std::invalid_argument(
        (text + QStringLiteral("\nUsage: nimbora-cli ") + QLatin1String(usage)).toStdString());
}

inline bool isIpv4(const QString &text) {
    QHostAddress address;
    return address.setAddress(text) && address.protocol() == QAbstractSocket::IPv4Protocol &&
           address.toString() == text;
}

// Takes --user, --port and --password-stdin, then the camera's address, which must be the only
// argument left (commands with more options take theirs first).
inline void takeCamera(LocalDeviceConnector &connector, QStringList &arguments, const char *usage,
                       bool &passwordFromStdin) {
    QString user = QStringLiteral("admin");
    Cli::takeOption(arguments, QStringLiteral("--user"), user);
    QString port;
    if (Cli::takeOption(arguments, QStringLiteral("--port"), port)) {
        bool ok = false;
        const int number = port.toInt(&ok);
        if (!ok || number < 1 || number > 65535)
            usageError(QStringLiteral("--port needs a port number."), usage);
        connector.setPort(number);
    }
    passwordFromStdin = Cli::takeFlag(arguments, QStringLiteral("--password-stdin"));
    if (arguments.isEmpty())
        usageError(QStringLiteral("The camera's IP address is missing."), usage);
    const QString ip = arguments.takeFirst();
    if (!isIpv4(ip))
        usageError(QStringLiteral("\"%1\" is not an IPv4 address.").arg(ip), usage);
    if (!arguments.isEmpty())
        usageError(QStringLiteral("Unknown argument: %1").arg(arguments.first()), usage);
    connector.ipAddress = ip;
    connector.userName = user;
}

// Reads the secrets that come from standard input in one go (line by line, in the given order),
// so that no line is lost between two readers; the others are asked for on the terminal.
struct Secret {
    bool fromStdin = false;
    QString prompt;
    QString value;
};
inline void readSecrets(QList<Secret *> secrets) {
    QTextStream input(stdin);
    for (Secret *secret : secrets)
        if (secret->fromStdin)
            secret->value = input.readLine();
    for (Secret *secret : secrets)
        if (!secret->fromStdin)
            secret->value = Cli::readPassword(false, secret->prompt);
}

inline QString passwordPrompt(const LocalDeviceConnector &connector) {
    return QStringLiteral("Password for %1 on %2: ").arg(connector.userName, connector.ipAddress);
}

// takeCamera, then the password read into the connector (commands with no other secret).
inline void takeCameraWithPassword(LocalDeviceConnector &connector, QStringList &arguments,
                                   const char *usage) {
    Secret password;
    takeCamera(connector, arguments, usage, password.fromStdin);
    password.prompt = passwordPrompt(connector);
    readSecrets({&password});
    connector.password = password.value;
}

// The three codes of an answer's envelope: 0 when all are 0, the first non-zero one otherwise;
// none when the envelope or a code is missing.
inline std::optional<qint64> responseCode(const LapiObject &answer) {
    return NetworkAnswers::firstCode(answer);
}

inline std::runtime_error invalidInformation(const QString &what) {
    return std::runtime_error(
        QStringLiteral("Invalid information received (%1).").arg(what).toStdString());
}

// "Response"."Data" of a good answer; throws with a clear text otherwise.
inline LapiObject dataOf(const LapiObject &answer, const QString &what) {
    const std::optional<qint64> code = responseCode(answer);
    if (!code)
        throw invalidInformation(what);
    if (*code != 0)
        throw std::runtime_error(QStringLiteral("The camera refused to give %1 (code %2).")
                                     .arg(what)
                                     .arg(*code)
                                     .toStdString());
    const LapiObject *data = NetworkAnswers::dataOf(answer);
    if (!data)
        throw invalidInformation(what);
    return *data;
}

inline const char *encryptionName(int code) {
    static const char *const names[] = {"None", "WEP", "CCMP", "TKIP", "CCMP-TKIP"};
    return code >= 0 && code < 5 ? names[code] : "?";
}

inline const char *authenticationName(int code) {
    static const char *const names[] = {"OPEN", "SHARED", "WPA-PSK WPA2-PSK"};
    return code >= 0 && code < 3 ? names[code] : "?";
}

// The IPv4 options --dhcp | --address A --netmask M --gateway G; none when none is given.
using Ipv4Choice = NetworkAnswers::Ipv4Choice;
inline std::optional<Ipv4Choice> takeIpv4Choice(QStringList &arguments, const char *usage) {
    Ipv4Choice choice;
    choice.dhcp = Cli::takeFlag(arguments, QStringLiteral("--dhcp"));
    const bool address = Cli::takeOption(arguments, QStringLiteral("--address"), choice.address);
    const bool netmask = Cli::takeOption(arguments, QStringLiteral("--netmask"), choice.netmask);
    const bool gateway = Cli::takeOption(arguments, QStringLiteral("--gateway"), choice.gateway);
    const bool anyFixed = address || netmask || gateway;
    if (choice.dhcp && anyFixed)
        usageError(QStringLiteral("--dhcp goes without --address, --netmask and --gateway."),
                   usage);
    if (anyFixed && !(address && netmask && gateway))
        usageError(QStringLiteral("A fixed address needs --address, --netmask and --gateway."),
                   usage);
    if (!choice.dhcp && !anyFixed)
        return std::nullopt;
    // With DHCP the addresses the camera holds stay as they are.
    choice.addresses = !choice.dhcp;
    return choice;
}

// The camera's live Wi-Fi link, read from a link status answer (throws when a value is missing).
inline NetworkAnswers::WifiLink wifiLinkOf(const LapiObject &answer) {
    const NetworkAnswers::WifiLink link =
        NetworkAnswers::wifiLink(dataOf(answer, QStringLiteral("its Wi-Fi link")));
    if (!link.complete())
        throw invalidInformation(QStringLiteral("Wi-Fi link"));
    return link;
}
inline nlohmann::ordered_json toJson(const NetworkAnswers::WifiLink &link) {
    return {{"connected", *link.connected},           {"ssid", link.ssid->toStdString()},
            {"address", link.address->toStdString()}, {"netmask", link.netmask->toStdString()},
            {"gateway", link.gateway->toStdString()}, {"signal", *link.signal}};
}

} // namespace CliCameraAccess
