#include "workflows/batch_registration.h"

#include "camera/local_device_connector.h"
#include "camera/tavix_api_caller.h"
#include "core/clock.h"

#include <QDeadlineTimer>
#include <QLoggingCategory>
#include <QSet>

#include <algorithm>
#include <vector>

namespace {
Q_LOGGING_CATEGORY(lc, "batch_registration")
} // namespace

namespace BatchRegistration {

namespace {

void progress(const Run &run, const Job &job, Stage stage, int attempt = 0) {
    if (run.onProgress)
        run.onProgress(job, stage, attempt);
}

bool stopped(const Run &run) {
    return run.stopRequested && run.stopRequested();
}

// What the checks' end tells when the camera was not found in its group.
QString checkFailure(const Run &run, const CameraRegistration::Confirmation &confirmation) {
    if (confirmation.elsewhere) {
        QString group = confirmation.elsewhere->cameraGroup;
        for (const CameraGroup &known : run.groups)
            if (known.id == group)
                group = QStringLiteral("%1 (%2)").arg(known.name, known.id);
        return run.texts.otherGroup.arg(group);
    }
    if (confirmation.listUnreadable)
        return run.texts.listUnreadable;
    return run.texts.registrationError;
}

// Ends a row that a stop kept from its next step: true when it did.
bool stoppedBefore(const Run &run, Outcome &outcome, const QString &text) {
    if (!stopped(run))
        return false;
    outcome.unfinished = true;
    outcome.error = text;
    return true;
}

// The workflow's error text with what went wrong on the way.
QString registrationError(const Run &run, const std::exception &error) {
    const QString detail = run.texts.failureText ? run.texts.failureText(error) : QString();
    return detail.isEmpty()
               ? run.texts.registrationError
               : run.texts.registrationError + QStringLiteral(" (") + detail + QLatin1Char(')');
}

// What a dry run finds in the agent's report that would stop a registration: "" when nothing.
QString agentProblem(const Run &run, const ServerInfo &info) {
    if (info.enabled <= 0)
        return run.texts.agentNotListening;
    return QString();
}

} // namespace

QCoro::Task<bool> renewToken(std::shared_ptr<Run> run) {
    if (!run->mayRenewToken || run->tokenRenewed || !run->cloud)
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
                outcome.error = run->texts.noSuchCamera.arg(job.replace, run->projectId);
                co_return result;
            }
            target.cameraGroupId = replaced->cameraGroup;
            target.name = replaced->name;
            target.replacingCameraID = replaced->id;
        } else {
            if (run->groups.isEmpty()) {
                outcome.error = run->texts.noGroup;
                co_return result;
            }
            QString problem;
            const std::optional<CameraGroup> group = run->groupOf(job.group, &problem);
            if (!group) {
                outcome.error = problem;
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
            if (stoppedBefore(*run, outcome, run->texts.stoppedBeforeSerial))
                co_return result;
            progress(*run, job, Stage::askingSerial);
            serial = co_await CameraRegistration::probeSerial(job.ipAddress);
            if (serial.isEmpty()) {
                outcome.error =
                    job.serial.isEmpty() ? run->texts.serialUnknown : run->texts.serialUnchecked;
                co_return result;
            }
            if (!job.serial.isEmpty() && serial != job.serial) {
                outcome.error = run->texts.serialMismatch.arg(serial, job.serial);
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
                    outcome.error = run->texts.alreadyRegistered;
                }
                co_return result;
            }
        }

        // The agent, and the admin log-in data when it needs them.
        progress(*run, job, Stage::readingAgent);
        TavixAPICaller agent(job.ipAddress);
        const ServerInfo info = co_await agent.getServerInfo();
        if (run->dryRun) {
            if (const QString problem = agentProblem(*run, info); !problem.isEmpty()) {
                outcome.error = problem;
                co_return result;
            }
        }
        const bool adminPasswordNeeded = info.apiVersion >= 1 && !info.adminRightsHeld;
        if (info.clientStatus != 0 && !target.replacingCameraID) {
            outcome.error = run->texts.agentRegistered;
            co_return result;
        }
        QString adminPassword;
        if (adminPasswordNeeded) {
            if (stoppedBefore(*run, outcome, run->texts.stoppedBeforePassword))
                co_return result;
            if (!run->adminPassword)
                run->adminPassword = run->readPassword ? run->readPassword() : QString();
            adminPassword = *run->adminPassword;
            LocalDeviceConnector connector;
            connector.ipAddress = job.ipAddress;
            connector.userName = QStringLiteral("admin");
            connector.password = adminPassword;
            auto proof = LocalDeviceConnector::LogInProof::refused;
            try {
                proof = co_await connector.proveLogIn();
            } catch (const AuthenticationException &) {
                proof = LocalDeviceConnector::LogInProof::refused;
            }
            // A camera that asks for no password proves none: nothing goes to its agent.
            if (proof == LocalDeviceConnector::LogInProof::notAsked) {
                outcome.error = run->texts.passwordNotAsked;
                co_return result;
            }
            if (proof != LocalDeviceConnector::LogInProof::proven) {
                outcome.error = run->texts.passwordWrong;
                outcome.passwordRefused = true;
                co_return result;
            }
            progress(*run, job, Stage::passwordVerified);
        }

        if (run->dryRun) {
            outcome.ready = true;
            co_return result;
        }
        if (stoppedBefore(*run, outcome, run->texts.stoppedBeforeRequest))
            co_return result;
        progress(*run, job, Stage::requesting);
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
            outcome.error = run->texts.requestRefused;
            co_return result;
        }
        progress(*run, job, Stage::sending);
        co_await CameraRegistration::send(job.ipAddress, TavixAPICaller::defaultPort,
                                          adminPasswordNeeded, adminPassword, connectionInfo);
        result.sent = true;
        result.serial = serial;
        result.groupId = target.cameraGroupId;
    } catch (const AuthenticationException &) {
        outcome.error = run->texts.passwordWrong;
        outcome.passwordRefused = true;
    } catch (const UnsupportedAuthenticationException &) {
        outcome.error = run->texts.authenticationNotSupported;
    } catch (const std::exception &error) {
        outcome.error = registrationError(*run, error);
    }
    co_return result;
}

QCoro::Task<Outcome> registerOne(std::shared_ptr<Run> run, Job job) {
    HandedOver handed = co_await handOver(run, job);
    Outcome outcome = handed.outcome;
    if (!handed.sent)
        co_return outcome;
    progress(*run, job, Stage::checking);
    const Run *shared = run.get();
    const Job *current = &job;
    try {
        const CameraRegistration::Confirmation confirmation = co_await CameraRegistration::confirm(
            run->cloud, run->projectId, handed.serial, handed.groupId,
            CameraRegistration::cameraIds(run->cameras), {},
            [shared, current](int attempt) {
                if (attempt > 0)
                    progress(*shared, *current, Stage::notInGroupYet, attempt);
            },
            renewal(run));
        if (!confirmation.found) {
            outcome.error = checkFailure(*run, confirmation);
            co_return outcome;
        }
        outcome.cameraId = confirmation.found->id;
        outcome.ok = true;
    } catch (const std::exception &error) {
        outcome.error = registrationError(*run, error);
    }
    co_return outcome;
}

QCoro::Task<> runBatch(std::shared_ptr<Run> run, QList<Job> queue, int jobs,
                       std::function<void(const Job &, const Outcome &)> report) {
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
    auto worker = [&]() -> QCoro::Task<> {
        ++running;
        while (next < queue.size() && !stopped(*run)) {
            const Job job = queue.at(next++);
            HandedOver handed = co_await handOver(run, job);
            if (!handed.sent) {
                report(job, handed.outcome);
                continue;
            }
            progress(*run, job, Stage::checking);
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
            const bool last = stopped(*run) && running == 0;
            // Only cameras whose next check is due; each has its own count of attempts.
            const bool due =
                last || std::any_of(waiting.cbegin(), waiting.cend(),
                                    [](const Waiting &w) { return w.nextCheck.hasExpired(); });
            if (!due || waiting.isEmpty())
                continue;
            // A failed reading costs this attempt only, unless the token was refused for good.
            // Without the cloud client (gone with the window) no reading can do better: the
            // waiting cameras end now.
            CameraRegistration::CheckReading reading;
            reading.unauthorized = true;
            if (run->cloud)
                reading = co_await CameraRegistration::readForCheck(run->cloud, run->projectId,
                                                                    renewal(run));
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
                    outcome.error = run->texts.stoppedWhileChecking.arg(w.attempts);
                } else if (w.attempts < CameraRegistration::checkAttempts &&
                           !reading.unauthorized) {
                    w.nextCheck = QDeadlineTimer(Clock::scaled(CameraRegistration::checkInterval));
                    progress(*run, w.job, Stage::notInGroupYet, w.attempts);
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
        outcome.notStarted = true;
        outcome.error = run->texts.notStarted;
        report(queue.at(next), outcome);
    }
}

} // namespace BatchRegistration
