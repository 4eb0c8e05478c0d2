// nimbora-cli wifi: the networks a camera sees, joining one (the key sent only encrypted for the
// camera), and the camera's live Wi-Fi link, once or every 5 seconds.

#include "cli/cli_camera_access.h"
#include "cli/cli_workflow_steps.h"
#include "core/clock.h"
#include "core/printable_text.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <chrono>

namespace {

using namespace CliCameraAccess;
using namespace std::chrono_literals;
using json = nlohmann::ordered_json;

// Implements one command as a set of coroutines: run picks an action from the first argument and
// hands the rest to the matching command. Each command first takes its own options out of the
// list, then lets the camera access helpers read what is left, so the connector has its address
// and password before the first request. Scanning and joining share one scan routine, which
// joining uses to fill in security codes that were not given. Expected failures print a line and
// return 1; others leave as exceptions, which runCommand turns into error lines and exit status 1.
const char usageText[] =
    "wifi scan IP [--json] [--switch-on] [--user NAME] [--password-stdin] [--port N]\n"
    "  wifi join IP --ssid SSID [--auth N] [--encrypt N] [--key-stdin] "
    "[--dhcp | --address A --netmask M --gateway G] [--user NAME] [--password-stdin] [--port N]\n"
    "  wifi status IP [--json] [--watch] [--user NAME] [--password-stdin] [--port N]";

constexpr std::chrono::milliseconds watchInterval = 5s;

using Network = NetworkAnswers::WifiNetwork;

// The networks the camera sees; a refused scan switches Wi-Fi on and scans once more when
// `switchOnWhenRefused`, and is an error otherwise.
QCoro::Task<QList<Network>> scan(LocalDeviceConnector &connector, bool switchOnWhenRefused) {
    LapiObject answer = co_await connector.getWiFiScanInfo();
    std::optional<qint64> code = responseCode(answer);
    // An answer without a response code does not count as refused: it skips both checks on the
    // code and is left to dataOf.
    if (code && *code != 0 && switchOnWhenRefused) {
        switch (co_await NetworkSettings::switchWifiOn(connector)) {
        case NetworkSettings::Change::taken:
            break;
        case NetworkSettings::Change::refused:
            throw std::runtime_error("The camera refused to switch its Wi-Fi on.");
        case NetworkSettings::Change::invalid:
            throw invalidInformation(QStringLiteral("Wi-Fi configuration"));
        }
        // Both the answer and its code are replaced, because the check below would otherwise still
        // report the first refusal. There is no third try: a second refusal is an error.
        answer = co_await connector.getWiFiScanInfo();
        code = responseCode(answer);
    }
    if (code && *code != 0)
        throw std::runtime_error(QStringLiteral("The camera refused the scan (code %1): its Wi-Fi "
                                                "may be off; --switch-on switches it on.")
                                     .arg(*code)
                                     .toStdString());
    const LapiObject data = dataOf(answer, QStringLiteral("its scan"));
    // An answer without this member means no networks and gives an empty list, whereas one that is
    // present but cannot be read is an error.
    if (!data.contains("ScanInfos"))
        co_return QList<Network>();
    const std::optional<NetworkAnswers::ScanList> list = NetworkAnswers::scanList(data);
    if (!list)
        throw invalidInformation(QStringLiteral("scan"));
    co_return list->networks;
}

QCoro::Task<int> scanCommand(QStringList arguments) {
    const bool asJson = Cli::takeFlag(arguments, QStringLiteral("--json"));
    const bool switchOnWhenRefused = Cli::takeFlag(arguments, QStringLiteral("--switch-on"));
    LocalDeviceConnector connector;
    takeCameraWithPassword(connector, arguments, usageText);
    const QList<Network> networks = co_await scan(connector, switchOnWhenRefused);
    if (asJson) {
        json out = json::array();
        for (const Network &network : networks) {
            json entry = {{"ssid", network.ssid.toStdString()},
                          {"authMode", network.authMode},
                          {"encryptType", network.encryptType}};
            // The key is left out when the camera gave no signal, so readers of the JSON must
            // treat it as optional.
            if (network.signal)
                entry["signal"] = *network.signal;
            out.push_back(entry);
        }
        Cli::out(QString::fromStdString(out.dump()));
        co_return 0;
    }
    // Only the text form says this; with --json an empty scan prints an empty array.
    if (networks.isEmpty())
        Cli::out(QStringLiteral("No networks."));
    // The SSID is escaped before the tabs are added, since Cli::out splits a line at its tabs and
    // escapes only what lies between them. All four values go into a single arg call, so a "%2"
    // inside an SSID is not taken for a placeholder. A signal of 70 ends the line with a tab and
    // "70 %"; without a signal there is no fourth field.
    for (const Network &network : networks)
        Cli::out(
            QStringLiteral("%1\t%2\t%3%4")
                .arg(PrintableText::escaped(network.ssid),
                     QLatin1String(authenticationName(network.authMode)),
                     QLatin1String(encryptionName(network.encryptType)),
                     network.signal ? QStringLiteral("\t%1 %").arg(*network.signal) : QString()));
    co_return 0;
}

// Takes a numeric option out of the arguments. -1 stands for "not given" and cannot be confused
// with input, as "--auth -1" is refused like any value outside 0 to `highest` or any text that is
// not a number.
int codeOption(QStringList &arguments, const QString &name, int highest) {
    QString text;
    if (!Cli::takeOption(arguments, name, text))
        return -1;
    bool ok = false;
    const int code = text.toInt(&ok);
    if (!ok || code < 0 || code > highest)
        usageError(QStringLiteral("%1 needs a code from 0 to %2.").arg(name).arg(highest),
                   usageText);
    return code;
}

// Runs in a fixed order: options, secrets, missing codes, checks that need no change, the settings
// themselves, then the search for the camera on Wi-Fi. Whatever can be refused on this side is
// refused before the camera's network settings are changed, though looking up missing codes may
// already have switched its Wi-Fi on.
QCoro::Task<int> joinCommand(QStringList arguments) {
    CliWorkflowSteps::quietWarnings(); // the wait for the link may meet a camera changing networks
    QString ssid;
    if (!Cli::takeOption(arguments, QStringLiteral("--ssid"), ssid) || ssid.isEmpty())
        usageError(QStringLiteral("--ssid is missing."), usageText);
    int authMode = codeOption(arguments, QStringLiteral("--auth"), 2);
    int encryptType = codeOption(arguments, QStringLiteral("--encrypt"), 4);
    Secret key;
    key.fromStdin = Cli::takeFlag(arguments, QStringLiteral("--key-stdin"));
    const std::optional<Ipv4Choice> ipv4 = takeIpv4Choice(arguments, usageText);
    LocalDeviceConnector connector;
    Secret password;
    takeCamera(connector, arguments, usageText, password.fromStdin);
    // The prompt is built from the connector, so takeCamera has to come first.
    password.prompt = passwordPrompt(connector);
    key.prompt = QStringLiteral("Key of \"%1\": ").arg(PrintableText::escaped(ssid));

    // Secrets from standard input are read in one go; a key asked for on the terminal waits
    // until the codes tell that the network needs one.
    const bool codesGiven = authMode >= 0 && encryptType >= 0;
    // Stays false while a code is missing, even if the other one already calls for a key: with
    // only --auth 2 given, encryptType is still -1 and the decision waits for the scan. With both
    // given, 0 and 0 need no key and any other pair does.
    bool keyNeeded = codesGiven && (authMode != 0 || encryptType != 0);
    QList<Secret *> secrets{&password};
    const bool keyReadFirst = key.fromStdin || keyNeeded;
    if (keyReadFirst)
        secrets.append(&key);
    readSecrets(secrets);
    connector.password = password.value;

    // The codes of a network the camera sees, when not given.
    if (!codesGiven) {
        const QList<Network> networks = co_await scan(connector, true);
        // The match is exact, and when several entries share the SSID the codes of the first one
        // are used.
        const auto found = std::find_if(networks.begin(), networks.end(),
                                        [&](const Network &n) { return n.ssid == ssid; });
        if (found == networks.end())
            throw std::runtime_error(
                QStringLiteral("The camera does not see \"%1\"; give --auth and --encrypt to join "
                               "it anyway.")
                    .arg(PrintableText::escaped(ssid))
                    .toStdString());
        // A code given on the command line wins over the scanned one; only the missing one is
        // filled in.
        if (authMode < 0)
            authMode = found->authMode;
        if (encryptType < 0)
            encryptType = found->encryptType;
        keyNeeded = authMode != 0 || encryptType != 0;
        // A key already read with --key-stdin must not be read again, as standard input was
        // consumed in one go above.
        if (keyNeeded && !keyReadFirst)
            readSecrets({&key});
    }

    // A key that was read although the network needs none is dropped here, so it is neither
    // measured nor sent.
    const QString keyValue = keyNeeded ? key.value : QString();
    // The limit is on UTF-8 bytes, not characters: a key of ten "é" counts as 20.
    if (keyValue.toUtf8().size() > NetworkSettings::longestWifiKey) {
        Cli::error(CliWorkflowSteps::wifiKeyTooLong);
        co_return 1;
    }
    if (ipv4 && !ipv4->dhcp) {
        if (const std::optional<QString> refusal =
                co_await CliWorkflowSteps::addressRefusal(connector, ipv4->address)) {
            Cli::error(*refusal);
            co_return 1;
        }
    }
    // The camera is looked for on its Wi-Fi afterwards: a serial number it tells marks it there.
    const QString wiredAddress = connector.ipAddress;
    // Asked while the camera still answers at its present address, before the change of network
    // can cut that link.
    const QString serial = co_await NetworkSettings::serialAt(wiredAddress);
    const NetworkSettings::Change configured = co_await NetworkSettings::changeWifiNetwork(
        connector, ssid, authMode, encryptType, keyValue);
    // Starts as taken so that a join without an IPv4 choice, or one whose network settings failed,
    // does not add a failure of its own to the loop below.
    NetworkSettings::Change addressed = NetworkSettings::Change::taken;
    if (configured == NetworkSettings::Change::taken && ipv4)
        addressed = co_await NetworkSettings::changeWifiIpv4(connector, *ipv4);
    for (const NetworkSettings::Change change : {configured, addressed}) {
        if (change == NetworkSettings::Change::refused) {
            Cli::error(CliWorkflowSteps::settingsRefused);
            co_return 1;
        }
        if (change == NetworkSettings::Change::invalid)
            throw invalidInformation(QStringLiteral("Wi-Fi settings"));
    }
    // Joined only once the link is up on that network and the camera answers at its Wi-Fi
    // address.
    const QString fixedAddress = ipv4 && !ipv4->dhcp ? ipv4->address : QString();
    const NetworkSettings::WifiArrival arrival = co_await NetworkSettings::findOnWifi(
        connector, ssid, fixedAddress, serial, [] { return true; });
    const QString network =
        QStringLiteral("\"%1\" (%2, %3)")
            .arg(PrintableText::escaped(ssid), QLatin1String(authenticationName(authMode)),
                 QLatin1String(encryptionName(encryptType)));
    // Checked before the arrival, because every message further down states that the camera did
    // join.
    if (!arrival.joined) {
        Cli::error(QStringLiteral("The camera did not connect to %1: its Wi-Fi link is down. Check "
                                  "the key and the security codes.")
                       .arg(network));
        co_return 1;
    }
    const QString address = PrintableText::escaped(arrival.address);
    switch (arrival.arrival) {
    case NetworkSettings::Arrival::answers:
        Cli::out(QStringLiteral("The camera joined %1 and answers at %2.").arg(network, address));
        co_return 0;
    case NetworkSettings::Arrival::anotherSubnet:
        Cli::error(QStringLiteral("The camera joined %1, but this PC cannot reach it on Wi-Fi: %2 "
                                  "is on another subnet than this PC.")
                       .arg(network, address));
        co_return 1;
    // Both share the ending after the switch, where the address decides the text: empty means the
    // camera told none, otherwise it did not answer there.
    case NetworkSettings::Arrival::silent:
    case NetworkSettings::Arrival::abandoned:
        break;
    }
    Cli::error(
        arrival.address.isEmpty()
            ? QStringLiteral("The camera joined %1, but it tells no Wi-Fi address.").arg(network)
            : QStringLiteral("The camera joined %1, but it does not answer at %2 from this "
                             "PC.")
                  .arg(network, address));
    co_return 1;
}

QCoro::Task<int> statusCommand(QStringList arguments) {
    const bool asJson = Cli::takeFlag(arguments, QStringLiteral("--json"));
    const bool watch = Cli::takeFlag(arguments, QStringLiteral("--watch"));
    LocalDeviceConnector connector;
    takeCameraWithPassword(connector, arguments, usageText);
    // Without --watch the loop body runs once. With it, the loop ends only through an exception or
    // the end of the program, so one failed request that throws stops the watch.
    for (;;) {
        const LapiObject answer = co_await connector.getWiFiLinkStatus();
        const NetworkAnswers::WifiLink link = wifiLinkOf(answer);
        // The JSON form is printed whether or not the link is up, one compact line per round. The
        // text form dereferences the link's fields and so relies on wifiLinkOf having set them.
        if (asJson) {
            Cli::out(QString::fromStdString(toJson(link).dump()));
        } else if (*link.connected) {
            Cli::out(QStringLiteral("connected to \"%1\", signal %2 %, address %3, netmask %4, "
                                    "gateway %5")
                         .arg(PrintableText::escaped(*link.ssid))
                         .arg(*link.signal)
                         .arg(PrintableText::escaped(*link.address),
                              PrintableText::escaped(*link.netmask),
                              PrintableText::escaped(*link.gateway)));
        } else {
            Cli::out(QStringLiteral("not connected"));
        }
        if (!watch)
            co_return 0;
        // The pause starts after the answer is printed, so a round takes five seconds plus the
        // time of the request.
        co_await Clock::sleep(watchInterval);
    }
}

// The arguments are taken by value here and in the commands, so that each coroutine owns its list
// while it is suspended.
QCoro::Task<int> run(QStringList arguments) {
    const QString action = arguments.isEmpty() ? QString() : arguments.takeFirst();
    if (action == QLatin1String("scan"))
        co_return co_await scanCommand(std::move(arguments));
    if (action == QLatin1String("join"))
        co_return co_await joinCommand(std::move(arguments));
    if (action == QLatin1String("status"))
        co_return co_await statusCommand(std::move(arguments));
    // Relies on usageError not returning, since no co_return follows it. It is reached with an
    // empty action when "wifi" stands alone.
    usageError(action.isEmpty() ? QStringLiteral("Say scan, join or status.")
                                : QStringLiteral("Unknown action: %1").arg(action),
               usageText);
}

// Built during static initialization, so the command is in the registry before main looks up its
// name.
const CliCommand::Registration registration{
    "wifi", "list the Wi-Fi networks a camera sees, join one, watch the link", usageText, run};
} // namespace
