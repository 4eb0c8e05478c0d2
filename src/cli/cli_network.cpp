// nimbora-cli network: a camera's wired settings and Wi-Fi link in one view, and changing the wired
// settings (which moves the camera when its address changes).

#include "cli/cli_camera_access.h"
#include "cli/cli_network_batch.h"
#include "cli/cli_workflow_steps.h"
#include "core/printable_text.h"
#include "l10n/app_localizations.h"

#include <nlohmann/json.hpp>

namespace {

using namespace CliCameraAccess;
using json = nlohmann::ordered_json;

const char usageText[] =
    "network IP [--json] [--user NAME] [--password-stdin] [--port N]\n"
    "  network set IP (--dhcp | --address A --netmask M --gateway G) [--user NAME] "
    "[--password-stdin] [--port N]\n"
    "  network set --csv FILE [--dry-run] [--json] [--user NAME] [--password-stdin]";

// The wired settings of a good answer; throws with a clear text otherwise.
NetworkAnswers::Ipv4Settings wiredOf(const LapiObject &answer) {
    const std::optional<NetworkAnswers::Ipv4Settings> wired =
        NetworkAnswers::wiredSettings(dataOf(answer, QStringLiteral("its wired settings")));
    if (!wired)
        throw invalidInformation(QStringLiteral("wired settings"));
    return *wired;
}

QCoro::Task<int> show(QStringList arguments) {
    const bool asJson = Cli::takeFlag(arguments, QStringLiteral("--json"));
    LocalDeviceConnector connector;
    takeCameraWithPassword(connector, arguments, usageText);

    const LapiObject interfaceAnswer = co_await connector.getNetworkInterface();
    const NetworkAnswers::Ipv4Settings wired = wiredOf(interfaceAnswer);
    const LapiObject linkAnswer = co_await connector.getWiFiLinkStatus();
    const NetworkAnswers::WifiLink link = wifiLinkOf(linkAnswer);

    if (asJson) {
        json out = {{"wired",
                     {{"dhcp", wired.dhcp},
                      {"address", wired.address.toStdString()},
                      {"netmask", wired.netmask.toStdString()},
                      {"gateway", wired.gateway.toStdString()}}},
                    {"wifi", toJson(link)}};
        Cli::out(QString::fromStdString(out.dump()));
        co_return 0;
    }
    // An address, netmask and gateway, one a line.
    const auto printAddresses = [](const QString &address, const QString &netmask,
                                   const QString &gateway) {
        Cli::out(QStringLiteral("  Address  %1").arg(PrintableText::escaped(address)));
        Cli::out(QStringLiteral("  Netmask  %1").arg(PrintableText::escaped(netmask)));
        Cli::out(QStringLiteral("  Gateway  %1").arg(PrintableText::escaped(gateway)));
    };
    Cli::out(QStringLiteral("Wired: %1")
                 .arg(wired.dhcp ? QStringLiteral("DHCP") : QStringLiteral("fixed address")));
    printAddresses(wired.address, wired.netmask, wired.gateway);
    if (!*link.connected) {
        Cli::out(QStringLiteral("Wi-Fi: not connected"));
        co_return 0;
    }
    Cli::out(QStringLiteral("Wi-Fi: connected to \"%1\", signal %2 %")
                 .arg(PrintableText::escaped(*link.ssid))
                 .arg(*link.signal));
    printAddresses(*link.address, *link.netmask, *link.gateway);
    co_return 0;
}

// Sends the wired settings back with the chosen address, once it is known to be free; a refusal
// is an error. Then the camera is looked for where it should answer: at its new fixed address, or
// (DHCP) on the local network by its serial number (learnt by a probe before the change; without
// one, at the address it had); a camera that is not found is an error too.
QCoro::Task<int> set(QStringList arguments) {
    CliWorkflowSteps::quietWarnings(); // the search for the moved camera meets silence on its way
    const std::optional<Ipv4Choice> choice = takeIpv4Choice(arguments, usageText);
    if (!choice)
        usageError(QStringLiteral("Give --dhcp or --address, --netmask and --gateway."), usageText);
    LocalDeviceConnector connector;
    takeCameraWithPassword(connector, arguments, usageText);

    if (!choice->dhcp) {
        if (const std::optional<QString> refusal =
                co_await CliWorkflowSteps::addressRefusal(connector, choice->address)) {
            Cli::error(*refusal);
            co_return 1;
        }
    }
    // DHCP gives an address not known here: the camera is searched for by its serial number.
    QString serial;
    if (choice->dhcp) {
        const QString address = connector.ipAddress;
        serial = co_await NetworkSettings::serialAt(address);
    }
    switch (co_await NetworkSettings::changeWired(connector, *choice)) {
    case NetworkSettings::Change::taken:
        break;
    case NetworkSettings::Change::refused:
        Cli::error(CliWorkflowSteps::settingsRefused);
        co_return 1;
    case NetworkSettings::Change::invalid:
        throw invalidInformation(QStringLiteral("wired settings"));
    }
    const QString old = connector.ipAddress;
    const QString target = choice->dhcp ? old : choice->address;
    auto always = [] { return true; };
    NetworkSettings::Arrival arrival = NetworkSettings::Arrival::silent;
    QString answering = target;
    if (serial.isEmpty()) {
        arrival = co_await NetworkSettings::findAt(connector, target, always);
    } else {
        const std::optional<QString> found =
            co_await NetworkSettings::findBySerial(connector, serial, always);
        if (found) {
            arrival = NetworkSettings::Arrival::answers;
            answering = *found;
        }
    }
    switch (arrival) {
    case NetworkSettings::Arrival::answers:
        Cli::out(choice->dhcp
                     ? QStringLiteral("The camera takes its address by DHCP now and answers at %1.")
                           .arg(answering)
                     : QStringLiteral("The camera answers at %1 now.").arg(answering));
        co_return 0;
    case NetworkSettings::Arrival::anotherSubnet:
        Cli::error(AppLocalizations::english().cameraMovedToAnotherSubnet().arg(target));
        co_return 1;
    case NetworkSettings::Arrival::silent:
    case NetworkSettings::Arrival::abandoned:
        break;
    }
    Cli::error(choice->dhcp
                   ? QStringLiteral("The camera took the settings and gets its address by DHCP: it "
                                    "no longer answers at %1. Find it with nimbora-cli discover.")
                         .arg(old)
                   : AppLocalizations::english().cameraSilentAt().arg(target));
    co_return 1;
}

QCoro::Task<int> run(QStringList arguments) {
    if (!arguments.isEmpty() && arguments.first() == QLatin1String("set")) {
        arguments.removeFirst();
        if (arguments.contains(QStringLiteral("--csv")) ||
            std::any_of(arguments.cbegin(), arguments.cend(),
                        [](const QString &a) { return a.startsWith(QStringLiteral("--csv=")); }))
            co_return co_await CliNetworkBatch::run(std::move(arguments));
        co_return co_await set(std::move(arguments));
    }
    co_return co_await show(std::move(arguments));
}

const CliCommand::Registration registration{
    "network", "show a camera's wired settings and Wi-Fi link, or change its wired settings",
    usageText, run};
} // namespace
