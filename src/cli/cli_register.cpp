#include "camera/local_device_connector.h"
#include "camera/password_check.h"
#include "camera/tavix_api_caller.h"
#include "cli/cli.h"
#include "cli/cli_cloud_access.h"
#include "cli/cli_csv_columns.h"
#include "cli/cli_interrupt.h"
#include "cli/cli_key_table.h"
#include "cli/cli_register_csv.h"
#include "cli/cli_register_report.h"
#include "cli/cli_workflow_steps.h"
#include "cloud/redid_ave_api_caller.h"
#include "cloud/token_store.h"
#include "core/clock.h"
#include "l10n/app_localizations.h"
#include "workflows/camera_registration.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QHash>
#include <QHostAddress>
#include <QLoggingCategory>
#include <QPointer>
#include <QSet>
#include <QStringDecoder>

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
    "[--password-stdin] [--jobs N] [--report FILE] [--dry-run] [--json]";

// The workflow's texts (as the registration dialog shows them in English).
const QString registrationErrorText = AppLocalizations::english().registrationErrorOccured();
const QString alreadyRegisteredText = AppLocalizations::english().cameraAlreadyRegisteredInGroup();
const QString noGroupText = AppLocalizations::english().noCameraGroupToRegister();
const QString passwordWrongText = AppLocalizations::english().adminPasswordNotCorrect();
const QString requestRefusedText = AppLocalizations::english().registrationRequestRefused();
const QString listUnreadableText = AppLocalizations::english().cloudCameraListUnreadable();
const QString otherGroupText = AppLocalizations::english().cameraInAnotherGroup();
const char agentRegisteredText[] =
    "The camera's agent reports it registered already. To register it again in place of its "
    "cloud record, give --replace CAMERA_ID.";

[[noreturn]] void usageError(const QString &text) {
    throw std::invalid_argument(
        (text + QStringLiteral("\nUsage: nimbora-cli ") + QLatin1String(usageText)).toStdString());
}

struct Outcome {
    bool ok = false;
    // ok: the camera stood in its group already; nothing was requested.
    bool alreadyThere = false;
    bool unfinished = false; // stopped by an interruption; error says where
    bool ready = false;      // a dry run found nothing in the way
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
    // The access token is renewed once per run when the service refuses it.
    bool tokenRenewed = false;
    bool dryRun = false; // check every row, register none
};

QCoro::Task<bool> renewToken(std::shared_ptr<Run> run) {
    if (run->tokenRenewed || !run->cloud)
        co_return false;
    run->tokenRenewed = true;
    const QPointer<RedidAveAPICaller> cloud = run->cloud;
    if (!co_await cloud->refreshBearerToken())
        co_return false;
    try {
        if (cloud)
            co_await cloud->save();
    } catch (const std::exception &error) {
        qCWarning(lc).noquote() << "the renewed token could not be stored:" << error.what();
    }
    co_return true;
}

CameraRegistration::Renewal renewal(std::shared_ptr<Run> run) {
    return [run] { return renewToken(run); };
}

// What the checks' end tells when the camera was not found in its group.
QString checkFailure(const Run &run, const CameraRegistration::Confirmation &confirmation) {
    if (confirmation.elsewhere) {
        QString group = confirmation.elsewhere->cameraGroup;
        for (const CameraGroup &known : run.groups)
            if (known.id == group)
                group = QStringLiteral("%1 (%2)").arg(known.name, known.id);
        return otherGroupText.arg(group);
    }
    if (confirmation.listUnreadable)
        return listUnreadableText;
    return registrationErrorText;
}

void progress(const Run &run, const Job &job, const QString &text) {
    if (!run.verbose)
        return;
    const QString where = job.line > 0 ? QStringLiteral("line %1: ").arg(job.line) : QString();
    Cli::error(where + job.ipAddress + QStringLiteral(": ") + text);
}

// The progress line of a camera that was not in its group at the last of `checksMade` checks.
void notInTheGroupYet(const Run &run, const Job &job, int checksMade) {
    progress(run, job,
             QStringLiteral("not in the group yet after check %1 of %2")
                 .arg(checksMade)
                 .arg(CameraRegistration::checkAttempts));
}

// Ends a row that an interruption stopped before `step`: true when it did.
bool stoppedBefore(Outcome &outcome, const char *step) {
    if (!CliInterrupt::requested())
        return false;
    outcome.unfinished = true;
    outcome.error = QStringLiteral("interrupted before %1").arg(QLatin1String(step));
    return true;
}

// The workflow's error text with what went wrong on the way.
QString registrationError(const std::exception &error) {
    return registrationErrorText + QStringLiteral(" (") + Cli::failureText(error) +
           QLatin1Char(')');
}

// What a dry run finds in the agent's report that would stop a registration: "" when nothing.
QString agentProblem(const ServerInfo &info) {
    if (info.enabled <= 0)
        return QStringLiteral("The camera's agent is not listening for a registration (its "
                              "listening time is over).");
    return QString();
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
                outcome.error = noGroupText;
                co_return result;
            }
            QString ambiguity;
            const std::optional<CameraGroup> group = findGroup(run->groups, job.group, &ambiguity);
            if (!group) {
                outcome.error = !ambiguity.isEmpty()
                                    ? ambiguity
                                    : QStringLiteral("No camera group \"%1\" in project %2.")
                                          .arg(job.group, run->projectId);
                co_return result;
            }
            target.cameraGroupId = group->id;
            target.name = job.name;
        }
        outcome.cameraGroup = target.cameraGroupId;
        outcome.name = target.name;

        // The serial number the check looks for.
        // A dry run asks the camera even when the row gives one, to check it.
        QString serial = job.serial;
        if (serial.isEmpty() || run->dryRun) {
            if (stoppedBefore(outcome, "the serial number was asked for"))
                co_return result;
            progress(*run, job, QStringLiteral("asking the camera for its serial number"));
            serial = co_await CameraRegistration::probeSerial(job.ipAddress);
            if (serial.isEmpty()) {
                outcome.error =
                    job.serial.isEmpty()
                        ? QStringLiteral("The camera did not answer the discovery probe, so "
                                         "its serial number is unknown; give --serial.")
                        : QStringLiteral("The camera did not answer the discovery probe, so "
                                         "its serial number could not be checked.");
                co_return result;
            }
            if (!job.serial.isEmpty() && serial != job.serial) {
                outcome.error = QStringLiteral("The camera's serial number is %1, not %2.")
                                    .arg(serial, job.serial);
                co_return result;
            }
        }
        outcome.serialNumber = serial;
        if (!target.replacingCameraID) {
            if (const std::optional<Camera> there =
                    CameraRegistration::findInGroup(run->cameras, serial, target.cameraGroupId)) {
                // A row of a file run again: its camera stands in its group already.
                if (job.line > 0) {
                    outcome.ok = true;
                    outcome.alreadyThere = true;
                    outcome.cameraId = there->id;
                    outcome.name = there->name;
                } else {
                    outcome.error = alreadyRegisteredText;
                }
                co_return result;
            }
        }

        // The agent, and the admin log-in data when it needs them.
        progress(*run, job, QStringLiteral("reading the agent's server information"));
        TavixAPICaller agent(job.ipAddress);
        const ServerInfo info = co_await agent.getServerInfo();
        if (run->dryRun) {
            if (const QString problem = agentProblem(info); !problem.isEmpty()) {
                outcome.error = problem;
                co_return result;
            }
        }
        const bool adminPasswordNeeded = info.apiVersion >= 1 && !info.adminRightsHeld;
        if (info.clientStatus != 0 && !target.replacingCameraID) {
            outcome.error = QLatin1String(agentRegisteredText);
            co_return result;
        }
        QString adminPassword;
        if (adminPasswordNeeded) {
            if (stoppedBefore(outcome, "the admin password was checked"))
                co_return result;
            if (!run->adminPassword)
                run->adminPassword =
                    Cli::readPassword(run->passwordFromStdin, QStringLiteral("Admin password: "));
            adminPassword = *run->adminPassword;
            LocalDeviceConnector connector;
            connector.ipAddress = job.ipAddress;
            connector.userName = QStringLiteral("admin");
            connector.password = adminPassword;
            const PasswordCheck check = co_await PasswordCheck::run(connector);
            // A failed check is told as every other failure on the way (below).
            if (check.verdict == PasswordCheck::Verdict::failed ||
                check.verdict == PasswordCheck::Verdict::unsupported)
                std::rethrow_exception(check.failure);
            // A camera that asks for no password proves none: nothing goes to its agent.
            if (check.verdict == PasswordCheck::Verdict::notAsked) {
                outcome.error = CliWorkflowSteps::passwordNotAsked;
                co_return result;
            }
            if (check.verdict != PasswordCheck::Verdict::accepted) {
                outcome.error = passwordWrongText;
                co_return result;
            }
            progress(*run, job, QStringLiteral("admin password verified"));
        }

        if (run->dryRun) {
            outcome.ready = true;
            co_return result;
        }
        if (stoppedBefore(outcome, "the registration was requested"))
            co_return result;
        progress(*run, job, QStringLiteral("requesting the registration"));
        // A long batch may outlive the access token: it is renewed (once per run) before it is
        // refused.
        if (run->cloud && !run->cloud->hasAccessToken())
            co_await renewToken(run);
        QString connectionInfo;
        try {
            connectionInfo = co_await CameraRegistration::requestConnectionInfo(run->cloud, target);
        } catch (const std::exception &error) {
            // The cloud's failure: nothing goes to the camera.
            qCWarning(lc).noquote() << "the registration request failed:" << error.what();
            outcome.error = requestRefusedText;
            co_return result;
        }
        progress(*run, job, QStringLiteral("sending to the camera"));
        // A single camera ended at once from here on goes on by itself (a batch says its own).
        if (job.line == 0)
            CliInterrupt::setLeftUndone(
                QStringLiteral("%1 has been sent its connection information and may still register "
                               "itself; nimbora-cli cloud cameras %2 shows whether it did")
                    .arg(job.ipAddress, run->projectId));
        co_await CameraRegistration::send(job.ipAddress, TavixAPICaller::defaultPort,
                                          adminPasswordNeeded, adminPassword, connectionInfo);
        result.sent = true;
        result.serial = serial;
        result.groupId = target.cameraGroupId;
    } catch (const AuthenticationException &) {
        outcome.error = passwordWrongText;
    } catch (const UnsupportedAuthenticationException &) {
        outcome.error = CliWorkflowSteps::authenticationNotSupported;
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
        const CameraRegistration::Confirmation confirmation = co_await CameraRegistration::confirm(
            run->cloud, run->projectId, handed.serial, handed.groupId,
            CameraRegistration::cameraIds(run->cameras), {},
            [shared, current](int attempt) {
                if (attempt > 0)
                    notInTheGroupYet(*shared, *current, attempt);
            },
            renewal(run));
        if (!confirmation.found) {
            outcome.error = checkFailure(*run, confirmation);
            co_return outcome;
        }
        outcome.cameraId = confirmation.found->id;
        outcome.ok = true;
    } catch (const std::exception &error) {
        outcome.error = registrationError(error);
    }
    co_return outcome;
}

// The row's outcome in the batch's words.
CliRegisterReport::Outcome outcomeKind(const Outcome &outcome) {
    if (outcome.ok)
        return outcome.alreadyThere ? CliRegisterReport::Outcome::alreadyRegistered
                                    : CliRegisterReport::Outcome::registered;
    if (outcome.ready)
        return CliRegisterReport::Outcome::ready;
    if (outcome.unfinished)
        return CliRegisterReport::Outcome::notFinished;
    return CliRegisterReport::Outcome::failed;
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
    if (!outcome.ok && !outcome.ready)
        object["error"] = outcome.error.toStdString();
    return object;
}

QString outcomeLine(const Job &job, const Outcome &outcome) {
    const QString where = job.line > 0 ? QStringLiteral("line %1: ").arg(job.line) : QString();
    if (outcome.ready)
        return where +
               QStringLiteral("%1: ready: would register %2 as \"%3\" in group %4")
                   .arg(job.ipAddress, outcome.serialNumber, outcome.name, outcome.cameraGroup);
    if (outcome.unfinished)
        return where + job.ipAddress + QStringLiteral(": not finished: ") + outcome.error;
    if (!outcome.ok)
        return where + job.ipAddress + QStringLiteral(": failed: ") + outcome.error;
    if (outcome.alreadyThere)
        return where + QStringLiteral("%1: already registered %2 as \"%3\" in group %4 (camera %5)")
                           .arg(job.ipAddress, outcome.serialNumber, outcome.name,
                                outcome.cameraGroup, outcome.cameraId);
    return where + QStringLiteral("%1: registered %2 as \"%3\" in group %4 (camera %5)")
                       .arg(job.ipAddress, outcome.serialNumber, outcome.name, outcome.cameraGroup,
                            outcome.cameraId);
}

// Where a batch's rows go as they end: a line each (or a JSON object each, JSON lines) on
// standard output, the report file, and the counts of the summary.
struct BatchOutput {
    bool asJson = false;
    bool dryRun = false;
    CliRegisterReport report;
    int registered = 0;
    int ready = 0;
    int unfinished = 0;
    int failed = 0;

    void count(CliRegisterReport::Outcome kind) {
        switch (kind) {
        case CliRegisterReport::Outcome::registered:
        case CliRegisterReport::Outcome::alreadyRegistered:
            ++registered;
            break;
        case CliRegisterReport::Outcome::ready:
            ++ready;
            break;
        case CliRegisterReport::Outcome::notFinished:
            ++unfinished;
            break;
        case CliRegisterReport::Outcome::failed:
            ++failed;
            break;
        }
    }
    void addToReport(const CliRegisterReport::Row &row) {
        if (const QString error = report.add(row); !error.isEmpty())
            Cli::error(QStringLiteral("The report could not be written: %1").arg(error));
    }

    void add(const Job &job, const Outcome &outcome) {
        const CliRegisterReport::Outcome kind = outcomeKind(outcome);
        count(kind);
        if (asJson) {
            json object = outcomeJson(job, outcome);
            object["outcome"] = CliRegisterReport::outcomeName(kind).toStdString();
            Cli::out(QString::fromStdString(object.dump()));
        } else {
            Cli::out(outcomeLine(job, outcome));
        }
        addToReport({job.ipAddress,
                     outcome.serialNumber.isEmpty() ? job.serial : outcome.serialNumber,
                     outcome.cameraGroup.isEmpty() ? job.group : outcome.cameraGroup,
                     outcome.name.isEmpty() ? job.name : outcome.name, outcome.cameraId, kind,
                     outcome.ok || outcome.ready ? QString() : outcome.error});
    }

    // A row refused before any camera was asked.
    void addBad(int line, const QString &reason) {
        ++failed;
        if (asJson)
            Cli::out(QString::fromStdString(json{
                {"line", line},
                {"outcome", "failed"},
                {"error", reason.toStdString()}}.dump()));
        else
            Cli::out(QStringLiteral("line %1: failed: %2").arg(line).arg(reason));
        addToReport({QString(), QString(), QString(), QString(), QString(),
                     CliRegisterReport::Outcome::failed,
                     QStringLiteral("line %1: %2").arg(line).arg(reason)});
    }

    void summary(bool interrupted) const {
        if (asJson) {
            json counts;
            counts[dryRun ? "ready" : "registered"] = dryRun ? ready : registered;
            counts["notFinished"] = unfinished;
            counts["failed"] = failed;
            counts["interrupted"] = interrupted;
            Cli::out(QString::fromStdString(json{{"summary", counts}}.dump()));
            return;
        }
        QString text = dryRun ? QStringLiteral("%1 ready").arg(ready)
                              : QStringLiteral("%1 registered").arg(registered);
        if (unfinished > 0)
            text += QStringLiteral(", %1 not finished").arg(unfinished);
        Cli::out(text + QStringLiteral(", %1 failed").arg(failed));
    }
};

QCoro::Task<int> runBatch(std::shared_ptr<Run> run, QString csvPath, int jobs,
                          std::shared_ptr<BatchOutput> output) {
    const CsvRows rows = readCsv(csvPath, run->groups);
    // Ctrl-C: no new row is started; the rows in hand end their step, the cameras already given
    // their connection information get one last check, and every row is accounted for.
    const CliInterrupt::Handling interruption([run] {
        if (run->verbose)
            Cli::error(QStringLiteral("Interrupted: no new camera is started; waiting for the "
                                      "cameras in hand (Ctrl-C again stops at once)."));
    });
    for (const auto &[line, reason] : rows.bad)
        output->addBad(line, reason);
    CliInterrupt::setLeftUndone(QStringLiteral("the cameras in hand were left unfinished; the "
                                               "rows above (and the report) are those that "
                                               "ended"));
    // At most `jobs` cameras at a time are talked to: each worker takes the next row until none is
    // left. A camera whose connection information has been sent frees its worker and waits for
    // the shared check, which reads the project's cameras once per interval for all of them, so
    // that a hundred cameras take about as long as the slowest few, not the sum.
    struct Waiting {
        Job job;
        HandedOver handed;
        QDeadlineTimer nextCheck;
        int attempts = 0;
        CameraRegistration::Confirmation confirmation;
    };
    const QSet<QString> earlierIds = CameraRegistration::cameraIds(run->cameras);
    QList<Waiting> waiting;
    qsizetype next = 0;
    int running = 0;
    const QList<Job> &queue = rows.jobs;
    const auto report = [&](const Job &job, const Outcome &outcome) { output->add(job, outcome); };
    auto worker = [&]() -> QCoro::Task<> {
        ++running;
        while (next < queue.size() && !CliInterrupt::requested()) {
            const Job job = queue.at(next++);
            HandedOver handed = co_await handOver(run, job);
            if (!handed.sent) {
                report(job, handed.outcome);
                continue;
            }
            progress(*run, job, QStringLiteral("checking the registration"));
            waiting.append(Waiting{job,
                                   handed,
                                   QDeadlineTimer(Clock::scaled(CameraRegistration::checkInterval)),
                                   0,
                                   {}});
        }
        --running;
    };
    auto checker = [&]() -> QCoro::Task<> {
        while (running > 0 || !waiting.isEmpty()) {
            co_await Clock::sleep(checkTick);
            // Interrupted, once no camera is in hand any more: one last check for every waiting
            // camera, whatever its due time.
            const bool last = CliInterrupt::requested() && running == 0;
            // Only cameras whose next check is due; each has its own count of attempts.
            const bool due =
                last || std::any_of(waiting.cbegin(), waiting.cend(),
                                    [](const Waiting &w) { return w.nextCheck.hasExpired(); });
            if (!due || !run->cloud || waiting.isEmpty())
                continue;
            // A failed reading costs this attempt only, unless the token was refused for good.
            const CameraRegistration::CheckReading reading =
                co_await CameraRegistration::readForCheck(run->cloud, run->projectId, renewal(run));
            for (qsizetype i = 0; i < waiting.size();) {
                Waiting &w = waiting[i];
                if (!last && !w.nextCheck.hasExpired()) {
                    ++i;
                    continue;
                }
                ++w.attempts;
                Outcome outcome = w.handed.outcome;
                if (reading.cameras)
                    CameraRegistration::judge(*reading.cameras, w.handed.serial, w.handed.groupId,
                                              earlierIds, w.confirmation);
                else
                    w.confirmation.listUnreadable = true;
                if (w.confirmation.found) {
                    outcome.cameraId = w.confirmation.found->id;
                    outcome.ok = true;
                } else if (last) {
                    outcome.unfinished = true;
                    outcome.error = QStringLiteral("interrupted while waiting for the camera in "
                                                   "its group: sent to the camera, not in the "
                                                   "group at check %1")
                                        .arg(w.attempts);
                } else if (w.attempts < CameraRegistration::checkAttempts &&
                           !reading.unauthorized) {
                    w.nextCheck = QDeadlineTimer(Clock::scaled(CameraRegistration::checkInterval));
                    notInTheGroupYet(*run, w.job, w.attempts);
                    ++i;
                    continue;
                } else {
                    outcome.error = checkFailure(*run, w.confirmation);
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
    // Rows an interruption kept from starting.
    for (; next < queue.size(); ++next) {
        Outcome outcome;
        outcome.unfinished = true;
        outcome.error = QStringLiteral("interrupted before it was started");
        report(queue.at(next), outcome);
    }
    output->summary(CliInterrupt::requested());
    if (CliInterrupt::requested())
        co_return CliInterrupt::exitStatus();
    co_return output->failed == 0 && output->unfinished == 0 ? 0 : 1;
}

QCoro::Task<int> run(QStringList arguments) {
    CliWorkflowSteps::quietWarnings(true);
    const bool asJson = Cli::takeFlag(arguments, QStringLiteral("--json"));
    const bool passwordFromStdin = Cli::takeFlag(arguments, QStringLiteral("--password-stdin"));
    const bool dryRun = Cli::takeFlag(arguments, QStringLiteral("--dry-run"));
    QString projectId, group, name, replace, serial, csv, jobsText, reportPath;
    const bool reportGiven = Cli::takeOption(arguments, QStringLiteral("--report"), reportPath);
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
        if (jobsGiven || reportGiven || dryRun)
            usageError(QStringLiteral("--jobs, --report and --dry-run go with --csv."));
        if (arguments.isEmpty())
            usageError(QStringLiteral("The camera's IP address is missing."));
        job.ipAddress = arguments.takeFirst();
        if (!arguments.isEmpty())
            usageError(QStringLiteral("Unknown argument: %1").arg(arguments.first()));
        if (!CliCameraAccess::isIpv4(job.ipAddress))
            usageError(QStringLiteral("\"%1\" is not an IPv4 address.").arg(job.ipAddress));
        if (replace.isEmpty() == (group.isEmpty() || name.isEmpty()) ||
            (!replace.isEmpty() && (!group.isEmpty() || !name.isEmpty())))
            usageError(QStringLiteral("Give either --group and --name, or --replace."));
        job.group = group;
        job.name = name;
        job.replace = replace;
        job.serial = serial;
    }

    auto output = std::make_shared<BatchOutput>();
    output->asJson = asJson;
    output->dryRun = dryRun;
    if (reportGiven) {
        if (const QString error = output->report.open(reportPath); !error.isEmpty()) {
            Cli::error(QStringLiteral("Cannot write %1: %2").arg(reportPath, error));
            co_return 1;
        }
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
    shared->dryRun = dryRun;
    try {
        // Every page of the project's cameras: the camera to replace or one already in the group
        // may stand beyond the first.
        const QPointer<RedidAveAPICaller> reader(&cloud);
        shared->cameras = co_await CameraRegistration::readCameras(
            reader, projectId, RedidAveAPICaller::ListReading::strict);
        if (replace.isEmpty())
            shared->groups =
                co_await cloud.getCameraGroups(projectId, RedidAveAPICaller::ListReading::strict);
    } catch (const std::exception &error) {
        Cli::error(QStringLiteral("The project's cameras and groups could not be read (%1).")
                       .arg(Cli::failureText(error)));
        co_return 1;
    }
    if (batch) {
        if (passwordFromStdin)
            shared->adminPassword = Cli::readPassword(true, QString());
        const int status = co_await runBatch(shared, csv, jobs, output);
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
