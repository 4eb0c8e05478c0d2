#include "camera/local_device_connector.h"
#include "camera/tavix_api_caller.h"
#include "cli/cli.h"
#include "cli/cli_cloud_access.h"
#include "cli/cli_key_table.h"
#include "cli/cli_register_csv.h"
#include "cli/cli_workflow_steps.h"
#include "cloud/redid_ave_api_caller.h"
#include "cloud/token_store.h"
#include "core/clock.h"
#include "discovery/device_discoverer.h"
#include "workflows/camera_registration.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QHash>
#include <QHostAddress>
#include <QLoggingCategory>
#include <QPointer>
#include <QSet>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <memory>
#include <optional>
#include <stdexcept>
#include <vector>

// nimbora-cli register: the registration workflow without a window, for one camera or, from a CSV
// file, for many at a time.
namespace {

Q_LOGGING_CATEGORY(lc, "cli_register")

using CliRegisterCsv::CsvRows;
using CliRegisterCsv::findGroup;
using CliRegisterCsv::Job;
using CliRegisterCsv::readCsv;

using json = nlohmann::ordered_json;
using namespace std::chrono_literals;

// How often the batch's shared check looks whether a camera's next check is due.
constexpr std::chrono::milliseconds checkTick{200};

const char usageText[] =
    "register IP --project PROJECT (--group GROUP --name NAME | --replace CAMERA_ID) "
    "[--serial SERIAL] [--password-stdin] [--json] | register --csv FILE --project PROJECT "
    "[--password-stdin] [--jobs N]";

// The workflow's texts (as the registration dialog shows them in English).
const char registrationErrorText[] =
    "Registration error occured. Check network connection of the network camera.";
const char alreadyRegisteredText[] = "The camera is already registered in the group. If you want "
                                     "to register again, please delete the registered camera.";
const char noGroupText[] = "There is no camera group to register. Please create a camera group "
                           "in the web app and try again.";
const char passwordWrongText[] = "Password is not correct";

[[noreturn]] void usageError(const QString &text) {
    throw std::invalid_argument(
        (text + QStringLiteral("\nUsage: nimbora-cli ") + QLatin1String(usageText)).toStdString());
}

bool isIpv4(const QString &text) {
    QHostAddress address;
    return address.setAddress(text) && address.protocol() == QAbstractSocket::IPv4Protocol &&
           address.toString() == text;
}

struct Outcome {
    bool ok = false;
    QString error;
    QString serialNumber;
    QString cameraGroup;
    QString name;
    QString cameraId;
};

// What every job of one run shares: the cloud, the project's records read once, the password.
struct Run {
    QPointer<RedidAveAPICaller> cloud;
    QString projectId;
    QList<CameraGroup> groups;
    QList<Camera> cameras;
    std::optional<QString> adminPassword; // read once, when the first camera needs it
    bool passwordFromStdin = false;
    bool verbose = true;
};

void progress(const Run &run, const Job &job, const QString &text) {
    if (!run.verbose)
        return;
    const QString where = job.line > 0 ? QStringLiteral("line %1: ").arg(job.line) : QString();
    Cli::error(where + job.ipAddress + QStringLiteral(": ") + text);
}

// The progress line of a camera that was not in its group at the last of `checksMade` checks.
void notInTheGroupYet(const Run &run, const Job &job, int checksMade) {
    progress(run, job,
             QStringLiteral("not in the group yet (check %1 of %2)")
                 .arg(checksMade + 1)
                 .arg(CameraRegistration::checkAttempts));
}

// The workflow's error text with what went wrong on the way.
QString registrationError(const std::exception &error) {
    return QLatin1String(registrationErrorText) + QStringLiteral(" (") +
           QString::fromUtf8(error.what()) + QLatin1Char(')');
}

// The serial number from a WS-Discovery probe sent to the camera's address alone; "" when the
// camera does not answer within five seconds.
QCoro::Task<QString> probeSerial(QString ipAddress) {
    DeviceDiscoverer discoverer;
    discoverer.setAddresses({QHostAddress(QHostAddress::AnyIPv4)});
    discoverer.setLocalPort(0);
    discoverer.setDestination(QHostAddress(ipAddress));
    try {
        co_await discoverer.execute();
    } catch (const std::exception &) {
        co_return QString();
    }
    for (int i = 0; i < 50; ++i) {
        for (const Device &device : discoverer.devices())
            if (device.ipAddress == ipAddress)
                co_return device.serialNumber;
        co_await Clock::sleep(100ms);
    }
    co_return QString();
}

// The registration of one camera, the same steps as the registration dialog's.
// A camera whose connection information has been sent: what the check looks for.
struct HandedOver {
    Outcome outcome;
    bool sent = false;
    QString serial;
    QString groupId;
};

// Everything up to the check: the target, the agent, the admin password, the serial number, the
// request and the sending.
QCoro::Task<HandedOver> handOver(std::shared_ptr<Run> run, Job job) {
    HandedOver result;
    Outcome &outcome = result.outcome;
    outcome.name = job.name;
    try {
        // Where the camera goes.
        RegistrationTarget target;
        target.projectId = run->projectId;
        if (!job.replace.isEmpty()) {
            std::optional<Camera> replaced;
            for (const Camera &camera : run->cameras)
                if (camera.id == job.replace)
                    replaced = camera;
            if (!replaced) {
                outcome.error =
                    QStringLiteral("No camera %1 in project %2.").arg(job.replace, run->projectId);
                co_return result;
            }
            target.cameraGroupId = replaced->cameraGroup;
            target.name = replaced->name;
            target.replacingCameraID = replaced->id;
        } else {
            if (run->groups.isEmpty()) {
                outcome.error = QLatin1String(noGroupText);
                co_return result;
            }
            const std::optional<CameraGroup> group = findGroup(run->groups, job.group);
            if (!group) {
                outcome.error = QStringLiteral("No camera group \"%1\" in project %2.")
                                    .arg(job.group, run->projectId);
                co_return result;
            }
            target.cameraGroupId = group->id;
            target.name = job.name;
        }
        outcome.cameraGroup = target.cameraGroupId;
        outcome.name = target.name;

        // The agent, and the admin log-in data when it needs them.
        progress(*run, job, QStringLiteral("reading the agent's server information"));
        TavixAPICaller agent(job.ipAddress);
        const ServerInfo info = co_await agent.getServerInfo();
        const bool adminPasswordNeeded = info.apiVersion >= 1 && !info.adminRightsHeld;
        QString adminPassword;
        if (adminPasswordNeeded) {
            if (!run->adminPassword)
                run->adminPassword =
                    Cli::readPassword(run->passwordFromStdin, QStringLiteral("Admin password: "));
            adminPassword = *run->adminPassword;
            LocalDeviceConnector connector;
            connector.ipAddress = job.ipAddress;
            connector.userName = QStringLiteral("admin");
            connector.password = adminPassword;
            bool accepted = false;
            try {
                accepted = co_await connector.logIn();
            } catch (const AuthenticationException &) {
                accepted = false;
            }
            if (!accepted) {
                outcome.error = QLatin1String(passwordWrongText);
                co_return result;
            }
            progress(*run, job, QStringLiteral("admin password verified"));
        }

        // The serial number the check looks for.
        QString serial = job.serial;
        if (serial.isEmpty()) {
            serial = co_await probeSerial(job.ipAddress);
            if (serial.isEmpty()) {
                outcome.error = QStringLiteral("The camera did not answer the discovery probe, so "
                                               "its serial number is unknown; give --serial.");
                co_return result;
            }
        }
        outcome.serialNumber = serial;
        if (!target.replacingCameraID &&
            CameraRegistration::findInGroup(run->cameras, serial, target.cameraGroupId)) {
            outcome.error = QLatin1String(alreadyRegisteredText);
            co_return result;
        }

        progress(*run, job, QStringLiteral("requesting the registration"));
        const QString connectionInfo =
            co_await CameraRegistration::requestConnectionInfo(run->cloud, target);
        progress(*run, job, QStringLiteral("sending to the camera"));
        co_await CameraRegistration::send(job.ipAddress, TavixAPICaller::defaultPort,
                                          adminPasswordNeeded, adminPassword, connectionInfo);
        result.sent = true;
        result.serial = serial;
        result.groupId = target.cameraGroupId;
    } catch (const AuthenticationException &) {
        outcome.error = QLatin1String(passwordWrongText);
    } catch (const std::exception &error) {
        outcome.error = registrationError(error);
    }
    co_return result;
}

QCoro::Task<Outcome> registerOne(std::shared_ptr<Run> run, Job job) {
    HandedOver handed = co_await handOver(run, job);
    Outcome outcome = handed.outcome;
    if (!handed.sent)
        co_return outcome;
    progress(*run, job, QStringLiteral("checking the registration"));
    const Run *shared = run.get();
    const Job *current = &job;
    try {
        const std::optional<Camera> camera = co_await CameraRegistration::confirm(
            run->cloud, run->projectId, handed.serial, handed.groupId, {},
            [shared, current](int attempt) {
                if (attempt > 0)
                    notInTheGroupYet(*shared, *current, attempt);
            });
        if (!camera) {
            outcome.error = QLatin1String(registrationErrorText);
            co_return outcome;
        }
        outcome.cameraId = camera->id;
        outcome.ok = true;
    } catch (const std::exception &error) {
        outcome.error = registrationError(error);
    }
    co_return outcome;
}

json outcomeJson(const Job &job, const Outcome &outcome) {
    json object;
    if (job.line > 0)
        object["line"] = job.line;
    object["ipAddress"] = job.ipAddress.toStdString();
    object["serialNumber"] = outcome.serialNumber.toStdString();
    object["cameraGroup"] = outcome.cameraGroup.toStdString();
    object["name"] = outcome.name.toStdString();
    object["cameraId"] = outcome.cameraId.toStdString();
    if (!outcome.ok)
        object["error"] = outcome.error.toStdString();
    return object;
}

QString outcomeLine(const Job &job, const Outcome &outcome) {
    const QString where = job.line > 0 ? QStringLiteral("line %1: ").arg(job.line) : QString();
    if (!outcome.ok)
        return where + job.ipAddress + QStringLiteral(": failed: ") + outcome.error;
    return where + QStringLiteral("%1: registered %2 as \"%3\" in group %4 (camera %5)")
                       .arg(job.ipAddress, outcome.serialNumber, outcome.name, outcome.cameraGroup,
                            outcome.cameraId);
}

QCoro::Task<int> runBatch(std::shared_ptr<Run> run, QString csvPath, int jobs) {
    const CsvRows rows = readCsv(csvPath, run->groups);
    int failed = 0;
    for (const auto &[line, reason] : rows.bad) {
        Cli::out(QStringLiteral("line %1: failed: %2").arg(line).arg(reason));
        ++failed;
    }
    // At most `jobs` cameras at a time are talked to: each worker takes the next row until none is
    // left. A camera whose connection information has been sent frees its worker and waits for
    // the shared check, which reads the project's cameras once per interval for all of them, so
    // that a hundred cameras take about as long as the slowest few, not the sum.
    struct Waiting {
        Job job;
        HandedOver handed;
        QDeadlineTimer nextCheck;
        int attempts = 0;
    };
    QList<Waiting> waiting;
    qsizetype next = 0;
    int registered = 0;
    int running = 0;
    const QList<Job> &queue = rows.jobs;
    const auto report = [&](const Job &job, const Outcome &outcome) {
        Cli::out(outcomeLine(job, outcome));
        if (outcome.ok)
            ++registered;
        else
            ++failed;
    };
    auto worker = [&]() -> QCoro::Task<> {
        ++running;
        while (next < queue.size()) {
            const Job job = queue.at(next++);
            HandedOver handed = co_await handOver(run, job);
            if (!handed.sent) {
                report(job, handed.outcome);
                continue;
            }
            progress(*run, job, QStringLiteral("checking the registration"));
            waiting.append(Waiting{
                job, handed, QDeadlineTimer(Clock::scaled(CameraRegistration::checkInterval)), 0});
        }
        --running;
    };
    auto checker = [&]() -> QCoro::Task<> {
        while (running > 0 || !waiting.isEmpty()) {
            co_await Clock::sleep(checkTick);
            // Only cameras whose next check is due; each has its own count of attempts.
            const bool due = std::any_of(waiting.cbegin(), waiting.cend(),
                                         [](const Waiting &w) { return w.nextCheck.hasExpired(); });
            if (!due || !run->cloud)
                continue;
            QList<Camera> cameras;
            try {
                cameras = co_await CameraRegistration::readCameras(run->cloud, run->projectId);
            } catch (const std::exception &error) {
                // A lost connection or a garbled answer costs this attempt only.
                qCInfo(lc).noquote() << "check failed:" << error.what();
            } catch (...) {
                qCInfo(lc) << "check failed";
            }
            for (qsizetype i = 0; i < waiting.size();) {
                Waiting &w = waiting[i];
                if (!w.nextCheck.hasExpired()) {
                    ++i;
                    continue;
                }
                ++w.attempts;
                Outcome outcome = w.handed.outcome;
                if (const std::optional<Camera> camera = CameraRegistration::findInGroup(
                        cameras, w.handed.serial, w.handed.groupId)) {
                    outcome.cameraId = camera->id;
                    outcome.ok = true;
                } else if (w.attempts < CameraRegistration::checkAttempts) {
                    w.nextCheck = QDeadlineTimer(Clock::scaled(CameraRegistration::checkInterval));
                    notInTheGroupYet(*run, w.job, w.attempts);
                    ++i;
                    continue;
                } else {
                    outcome.error = QLatin1String(registrationErrorText);
                }
                report(w.job, outcome);
                waiting.removeAt(i);
            }
        }
    };
    std::vector<QCoro::Task<>> workers;
    for (int i = 0; i < std::max(1, jobs); ++i)
        workers.push_back(worker());
    QCoro::Task<> checking = checker();
    for (QCoro::Task<> &task : workers)
        co_await std::move(task);
    co_await std::move(checking);
    Cli::out(QStringLiteral("%1 registered, %2 failed").arg(registered).arg(failed));
    co_return failed == 0 ? 0 : 1;
}

QCoro::Task<int> run(QStringList arguments) {
    CliWorkflowSteps::quietWarnings(true);
    const bool asJson = Cli::takeFlag(arguments, QStringLiteral("--json"));
    const bool passwordFromStdin = Cli::takeFlag(arguments, QStringLiteral("--password-stdin"));
    QString projectId, group, name, replace, serial, csv, jobsText;
    Cli::takeOption(arguments, QStringLiteral("--project"), projectId);
    Cli::takeOption(arguments, QStringLiteral("--group"), group);
    Cli::takeOption(arguments, QStringLiteral("--name"), name);
    Cli::takeOption(arguments, QStringLiteral("--replace"), replace);
    Cli::takeOption(arguments, QStringLiteral("--serial"), serial);
    const bool batch = Cli::takeOption(arguments, QStringLiteral("--csv"), csv);
    const bool jobsGiven = Cli::takeOption(arguments, QStringLiteral("--jobs"), jobsText);
    if (projectId.isEmpty())
        usageError(QStringLiteral("--project is missing."));

    Job job;
    int jobs = 8;
    if (batch) {
        if (!arguments.isEmpty())
            usageError(QStringLiteral("Unknown argument: %1").arg(arguments.first()));
        if (!group.isEmpty() || !name.isEmpty() || !replace.isEmpty() || !serial.isEmpty())
            usageError(QStringLiteral("--csv takes the groups, names and serials from the file."));
        if (jobsGiven) {
            bool ok = false;
            jobs = jobsText.toInt(&ok);
            if (!ok || jobs < 1 || jobs > 256)
                usageError(QStringLiteral("--jobs needs a number from 1 to 256."));
        }
    } else {
        if (jobsGiven)
            usageError(QStringLiteral("--jobs goes with --csv."));
        if (arguments.isEmpty())
            usageError(QStringLiteral("The camera's IP address is missing."));
        job.ipAddress = arguments.takeFirst();
        if (!arguments.isEmpty())
            usageError(QStringLiteral("Unknown argument: %1").arg(arguments.first()));
        if (!isIpv4(job.ipAddress))
            usageError(QStringLiteral("\"%1\" is not an IPv4 address.").arg(job.ipAddress));
        if (replace.isEmpty() == (group.isEmpty() || name.isEmpty()) ||
            (!replace.isEmpty() && (!group.isEmpty() || !name.isEmpty())))
            usageError(QStringLiteral("Give either --group and --name, or --replace."));
        job.group = group;
        job.name = name;
        job.replace = replace;
        job.serial = serial;
    }

    // The admin log-in data go to the agents as a registration-file container.
    if (!CliKeyTable::load())
        co_return 1;
    RedidAveAPICaller cloud(std::make_shared<KeychainTokenStore>());
    if (!co_await CliCloudAccess::ensureToken(cloud))
        co_return 1;
    auto shared = std::make_shared<Run>();
    shared->cloud = &cloud;
    shared->projectId = projectId;
    shared->passwordFromStdin = passwordFromStdin;
    try {
        // Every page of the project's cameras: the camera to replace or one already in the group
        // may stand beyond the first.
        const QPointer<RedidAveAPICaller> reader(&cloud);
        shared->cameras = co_await CameraRegistration::readCameras(reader, projectId);
        if (replace.isEmpty())
            shared->groups =
                co_await cloud.getCameraGroups(projectId, RedidAveAPICaller::ListReading::strict);
    } catch (const std::exception &error) {
        Cli::error(QStringLiteral("The project's cameras and groups could not be read (%1).")
                       .arg(QString::fromUtf8(error.what())));
        co_return 1;
    }
    if (batch) {
        if (passwordFromStdin)
            shared->adminPassword = Cli::readPassword(true, QString());
        const int status = co_await runBatch(shared, csv, jobs);
        co_return status;
    }

    const Outcome outcome = co_await registerOne(shared, job);
    if (!outcome.ok) {
        Cli::error(outcome.error);
        co_return 1;
    }
    if (asJson)
        Cli::out(QString::fromStdString(outcomeJson(job, outcome).dump(2)));
    else
        Cli::out(outcomeLine(job, outcome));
    co_return 0;
}

const CliCommand::Registration registration{
    "register", "register a camera (or a CSV file of cameras) into a cloud camera group", usageText,
    run};

} // namespace
