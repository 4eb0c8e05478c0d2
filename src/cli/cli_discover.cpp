/*
 * Implements the `discover` command: one WS-Discovery search whose answers are collected for a set
 * time and then printed as tab-separated text, JSON or the export's CSV. run() checks its
 * arguments before the search starts, lets the discoverer gather devices while it sleeps in short
 * steps, then sorts a copy of the list and picks the output form. Only the CSV form turns to the
 * cloud, through cloudSerials(), and a failure there costs the Registration column, not the
 * listing.
 */
#include "cli/cli.h"
#include "cli/cli_interrupt.h"
#include "cli/cli_progress.h"
#include "cli/cli_workflow_steps.h"
#include "cloud/redid_ave_api_caller.h"
#include "cloud/token_store.h"
#include "core/clock.h"
#include "core/printable_text.h"
#include "discovery/camera_list_csv.h"
#include "discovery/device_discoverer.h"
#include "l10n/app_localizations.h"
#include "workflows/camera_registration.h"

#include <QHostAddress>
#include <QPointer>
#include <QSet>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstdio>
#include <optional>
#include <stdexcept>

namespace {

QHostAddress parseAddress(const QString &text, const char *option) {
    const QHostAddress address(text);
    if (address.protocol() != QAbstractSocket::IPv4Protocol)
        throw std::invalid_argument(QStringLiteral("%1 needs an IPv4 address, not \"%2\".")
                                        .arg(QLatin1String(option), text)
                                        .toStdString());
    return address;
}

// The serial numbers of the project's cloud cameras (the first project when none is given), for
// the Registration column; none when not signed in. Nothing is asked of the cloud without a
// sign-in of the program's own.
QCoro::Task<std::optional<QSet<QString>>> cloudSerials(QString projectId) {
    // Not being signed in, or having no keyring, is no news here: only this step's own line.
    CliWorkflowSteps::quietWarnings();
    RedidAveAPICaller cloud(std::make_shared<KeychainTokenStore>());
    try {
        co_await cloud.load();
        // Without a usable stored token one refresh is tried, and a new token is saved so that
        // later commands find it. A refused refresh ends quietly with no set, since the listing
        // does not depend on it.
        if (!cloud.hasAccessToken()) {
            if (!co_await cloud.refreshBearerToken())
                co_return std::nullopt;
            co_await cloud.save();
        }
        if (projectId.isEmpty()) {
            // An account without projects gives nullopt, not an empty set. The caller treats the
            // two differently: nullopt leaves the marks blank, an empty set marks each camera as
            // unregistered.
            const QList<Project> projects = co_await cloud.getProjects();
            if (projects.isEmpty())
                co_return std::nullopt;
            projectId = projects.first().id;
        }
        // The guarded pointer refers to `cloud` in this coroutine's frame, which stays alive while
        // the call below is awaited.
        const QPointer<RedidAveAPICaller> reader(&cloud);
        const QList<Camera> cameras = co_await CameraRegistration::readCameras(reader, projectId);
        QSet<QString> serials;
        for (const Camera &camera : cameras)
            serials.insert(camera.serialNumber);
        co_return serials;
    } catch (const std::exception &error) {
        Cli::error(QStringLiteral("The project's cloud cameras could not be read (%1); the "
                                  "Registration column is left empty.")
                       .arg(QString::fromUtf8(error.what())));
    }
    // Reached only after a caught error: the failure has been told, and the cameras already found
    // are still printed.
    co_return std::nullopt;
}

// One scan: probes, listens for S seconds and prints the cameras in the Local tab's order.
QCoro::Task<int> run(QStringList arguments) {
    // The take calls remove what they recognise from `arguments`, so whatever is left at the
    // isEmpty() test below is unknown and refused. A new option has to be taken before that test.
    QString secondsText = QStringLiteral("5");
    Cli::takeOption(arguments, QStringLiteral("--seconds"), secondsText);
    const QStringList binds = Cli::takeOptions(arguments, QStringLiteral("--bind"));
    QString to;
    const bool hasTo = Cli::takeOption(arguments, QStringLiteral("--to"), to);
    const bool json = Cli::takeFlag(arguments, QStringLiteral("--json"));
    const bool csv = Cli::takeFlag(arguments, QStringLiteral("--csv"));
    QString projectId;
    const bool projectGiven = Cli::takeOption(arguments, QStringLiteral("--project"), projectId);
    if (json && csv)
        throw std::invalid_argument("--json and --csv exclude each other.");
    // The project only decides the registration marks, and the other output forms have none.
    if (projectGiven && !csv)
        throw std::invalid_argument("--project goes with --csv.");
    if (!arguments.isEmpty())
        throw std::invalid_argument(
            QStringLiteral("Unknown argument: %1").arg(arguments.first()).toStdString());
    // Fractions are accepted: "0.5" becomes a window of 500 ms below. "0", "3601" and text that is
    // no number are refused.
    bool ok = false;
    const double seconds = secondsText.toDouble(&ok);
    if (!ok || seconds <= 0 || seconds > 3600)
        throw std::invalid_argument("--seconds needs a number of seconds above 0.");

    // The setters are called only for options that were given, so the discoverer otherwise keeps
    // its own defaults. They come before execute(), so that the search starts with them in place.
    DeviceDiscoverer discoverer;
    if (!binds.isEmpty()) {
        QList<QHostAddress> addresses;
        for (const QString &bind : binds)
            addresses.append(parseAddress(bind, "--bind"));
        discoverer.setAddresses(addresses);
    }
    if (hasTo)
        discoverer.setDestination(parseAddress(to, "--to"));

    // Ctrl-C ends the answers' window early: the cameras found so far are printed.
    const CliInterrupt::Handling interruption;
    co_await discoverer.execute();
    // The answers' window, in steps of a second with a progress line on a terminal.
    std::chrono::milliseconds remaining(qRound64(seconds * 1000));
    {
        // The enclosing block ends the progress object's life before any result is printed.
        CliProgress progress;
        while (remaining.count() > 0 && !CliInterrupt::requested()) {
            // The seconds are rounded up: 4500 ms left shows as 5 s, and the last 200 ms as 1 s
            // instead of 0.
            const qsizetype found = discoverer.devices().size();
            progress.show(QStringLiteral("Searching for cameras: %1 s left, %2 found")
                              .arg(QString::number((remaining.count() + 999) / 1000),
                                   QString::number(found)));
            // The last step is cut to what is left, so 2.5 s runs as 1000, 1000 and 500 ms. Ctrl-C
            // is looked for between the steps.
            const std::chrono::milliseconds step =
                std::min(remaining, std::chrono::milliseconds(1000));
            co_await Clock::sleep(step);
            remaining -= step;
        }
    }
    discoverer._endReceivingResponses();

    QList<Device> devices = discoverer.devices();
    std::stable_sort(devices.begin(), devices.end(), [](const Device &a, const Device &b) {
        return DeviceDiscoverer::compareAddresses(a.ipAddress, b.ipAddress) < 0;
    });
    // The ordered JSON type keeps the keys as written here, and its writer escapes line breaks and
    // tabs in the names itself. A search that finds nothing prints an empty array.
    if (json) {
        auto list = nlohmann::ordered_json::array();
        for (const Device &device : devices)
            list.push_back({{"ipAddress", device.ipAddress.toStdString()},
                            {"deviceName", device.deviceName.toStdString()},
                            {"modelName", device.modelName.toStdString()},
                            {"serialNumber", device.serialNumber.toStdString()}});
        Cli::out(QString::fromStdString(list.dump(2)));
    } else if (csv) {
        // The Local tab's export: the same writer, columns and quoting, and its registration
        // marks while signed in.
        const std::optional<QSet<QString>> registered = co_await cloudSerials(projectId);
        QList<CameraListCsv::Row> rows;
        for (const Device &device : devices) {
            // Stays empty when the cloud gave no answer, so a blank cell means "not known" and
            // differs from the unregistered mark.
            QString mark;
            if (registered)
                mark = registered->contains(device.serialNumber)
                           ? AppLocalizations::english().markRegistered()
                           : AppLocalizations::english().markUnregistered();
            rows.append({device, mark});
        }
        const QByteArray text = CameraListCsv::format(CameraListCsv::englishHeader(), rows);
        // The writer hands over finished bytes, so they go to stdout directly instead of through
        // Cli::out, which takes text.
        std::fwrite(text.constData(), 1, size_t(text.size()), stdout);
        std::fflush(stdout);
    } else {
        // Names, models and serials come from the cameras: escaped, so that one cannot add lines
        // or columns, or drive the terminal.
        for (const Device &device : devices)
            Cli::out(QStringList{PrintableText::escaped(device.ipAddress),
                                 PrintableText::escaped(device.deviceName),
                                 PrintableText::escaped(device.modelName),
                                 PrintableText::escaped(device.serialNumber)}
                         .join(QLatin1Char('\t')));
    }
    // Comes after the output, so a search cut short still delivers its cameras, while the exit
    // status tells a script that the list may be incomplete.
    if (CliInterrupt::requested()) {
        Cli::error(
            QStringLiteral("Interrupted: the search was cut short; %1 found.").arg(devices.size()));
        co_return CliInterrupt::exitStatus();
    }
    co_return 0;
}

const CliCommand::Registration registration{"discover",
                                            "find cameras on the local network with WS-Discovery",
                                            "discover [--seconds S] [--bind ADDRESS]... [--to "
                                            "ADDRESS] [--json | --csv [--project PROJECT]]",
                                            run};

} // namespace
