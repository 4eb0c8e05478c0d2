/*
 * Registers cameras in a cloud camera group from the command line, either one given by its IP
 * address or the rows of a CSV file. run() checks the options, opens the report, makes sure of a
 * cloud token and reads the project's cameras and groups, all before a camera is contacted. It
 * gathers these in one shared Run, whose callbacks let the registration workflow ask for a
 * password, find a group, tell its progress and learn of Ctrl-C. The workflow then takes either
 * the single job or, through runBatch(), all rows, and the outcomes become output and the exit
 * status.
 */
#include "camera/local_device_connector.h"
#include "camera/tavix_api_caller.h"
#include "cli/cli.h"
#include "cli/cli_cloud_access.h"
#include "cli/cli_csv_columns.h"
#include "cli/cli_interrupt.h"
#include "cli/cli_key_table.h"
#include "cli/cli_register_csv.h"
#include "cli/cli_register_output.h"
#include "cli/cli_workflow_steps.h"
#include "cloud/redid_ave_api_caller.h"
#include "cloud/token_store.h"
#include "core/clock.h"
#include "workflows/batch_registration.h"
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

using BatchRegistration::Outcome;
using BatchRegistration::Run;
using BatchRegistration::Stage;
using CliRegisterCsv::CsvRows;
using CliRegisterCsv::findGroup;
using CliRegisterCsv::Job;
using CliRegisterCsv::readCsv;
using CliRegisterOutput::BatchOutput;
using CliRegisterOutput::outcomeJson;
using CliRegisterOutput::outcomeLine;

using json = nlohmann::ordered_json;
using namespace std::chrono_literals;

// Serves twice: usageError() adds it to its message, and the command's registration at the end
// passes it on as the usage text.
const char usageText[] =
    "register IP --project PROJECT (--group GROUP --name NAME | --replace CAMERA_ID) "
    "[--serial SERIAL] [--password-stdin] [--json] | register --csv FILE --project PROJECT "
    "[--password-stdin] [--jobs N] [--report FILE] [--dry-run] [--json]";

// The workflow's texts (as the registration dialog shows them in English).
const char registrationErrorText[] =
    "Registration error occured. Check network connection of the network camera.";
const char alreadyRegisteredText[] = "The camera is already registered in the group. If you want "
                                     "to register again, please delete the registered camera.";
const char noGroupText[] = "There is no camera group to register. Please create a camera group "
                           "in the web app and try again.";
const char passwordWrongText[] = "Password is not correct";
const char requestRefusedText[] =
    "The Nimbora cloud service did not accept the registration request. Nothing was sent to the "
    "network camera. Please try again later.";
const char listUnreadableText[] = "The camera list of the Nimbora cloud service could not be "
                                  "read, so the registration could not be confirmed.";
const char otherGroupText[] = "The network camera was registered in another camera group: %1.";
const char agentRegisteredText[] =
    "The camera's agent reports it registered already. To register it again in place of its "
    "cloud record, give --replace CAMERA_ID.";

// Never returns, so the code after a failed check can rely on the option being right. The message
// has two lines, the reason and then the usage.
[[noreturn]] void usageError(const QString &text) {
    throw std::invalid_argument(
        (text + QStringLiteral("\nUsage: nimbora-cli ") + QLatin1String(usageText)).toStdString());
}

// The outcomes in the command's words.
BatchRegistration::Texts texts() {
    // Texts with %1 or %2 are handed over unfilled, because the values are known only while the
    // workflow runs. A changed wording must keep each placeholder's meaning: in serialMismatch %1
    // is the serial number the camera has and %2 the one it was expected to have.
    BatchRegistration::Texts texts;
    texts.registrationError = QLatin1String(registrationErrorText);
    texts.alreadyRegistered = QLatin1String(alreadyRegisteredText);
    texts.noGroup = QLatin1String(noGroupText);
    texts.passwordWrong = QLatin1String(passwordWrongText);
    texts.passwordNotAsked = CliWorkflowSteps::passwordNotAsked;
    texts.authenticationNotSupported = CliWorkflowSteps::authenticationNotSupported;
    texts.requestRefused = QLatin1String(requestRefusedText);
    texts.listUnreadable = QLatin1String(listUnreadableText);
    texts.otherGroup = QString::fromLatin1(otherGroupText);
    texts.agentRegistered = QLatin1String(agentRegisteredText);
    texts.agentNotListening = QStringLiteral("The camera's agent is not listening for a "
                                             "registration (its listening time is over).");
    texts.noSuchCamera = QStringLiteral("No camera %1 in project %2.");
    texts.serialUnknown = QStringLiteral("The camera did not answer the discovery probe, so its "
                                         "serial number is unknown; give --serial.");
    texts.serialUnchecked = QStringLiteral("The camera did not answer the discovery probe, so its "
                                           "serial number could not be checked.");
    texts.serialMismatch = QStringLiteral("The camera's serial number is %1, not %2.");
    texts.stoppedBeforeSerial =
        QStringLiteral("interrupted before the serial number was asked for");
    texts.stoppedBeforePassword =
        QStringLiteral("interrupted before the admin password was checked");
    texts.stoppedBeforeRequest =
        QStringLiteral("interrupted before the registration was requested");
    texts.stoppedWhileChecking = QStringLiteral("interrupted while waiting for the camera in its "
                                                "group: sent to the camera, not in the group at "
                                                "check %1");
    texts.notStarted = QStringLiteral("interrupted before it was started");
    // Lets the workflow word an exception just as the rest of the command line does, without
    // depending on Cli itself.
    texts.failureText = [](const std::exception &error) { return Cli::failureText(error); };
    return texts;
}

// A camera's progress on standard error; a single camera ended at once once it has
// been sent its connection information goes on by itself, which the interruption tells.
void progress(const QString &projectId, const Job &job, Stage stage, int attempt) {
    // Only a single camera, whose job.line is 0, sets this text. In a batch it would overwrite the
    // one runBatch() has set for all the cameras in hand with a sentence about just one of them.
    if (stage == Stage::sending && job.line == 0)
        CliInterrupt::setLeftUndone(
            QStringLiteral("%1 has been sent its connection information and may still register "
                           "itself; nimbora-cli cloud cameras %2 shows whether it did")
                .arg(job.ipAddress, projectId));
    QString text;
    switch (stage) {
    case Stage::askingSerial:
        text = QStringLiteral("asking the camera for its serial number");
        break;
    case Stage::readingAgent:
        text = QStringLiteral("reading the agent's server information");
        break;
    case Stage::passwordVerified:
        text = QStringLiteral("admin password verified");
        break;
    case Stage::requesting:
        text = QStringLiteral("requesting the registration");
        break;
    case Stage::sending:
        text = QStringLiteral("sending to the camera");
        break;
    case Stage::checking:
        text = QStringLiteral("checking the registration");
        break;
    case Stage::notInGroupYet:
        // The only stage that uses attempt; the others ignore it.
        text = QStringLiteral("not in the group yet after check %1 of %2")
                   .arg(attempt)
                   .arg(CameraRegistration::checkAttempts);
        break;
    }
    // Rows of a batch run side by side and their messages mix, so each carries its line number. A
    // single camera has no line and starts with its address.
    const QString where = job.line > 0 ? QStringLiteral("line %1: ").arg(job.line) : QString();
    Cli::error(where + job.ipAddress + QStringLiteral(": ") + text);
}

// The parameters are values and shared pointers, not references, so they stay valid each time the
// coroutine is suspended.
QCoro::Task<int> runBatch(std::shared_ptr<Run> run, QString csvPath, int jobs,
                          std::shared_ptr<BatchOutput> output) {
    // Looks up the rows' groups in run->groups, so the project's groups must have been read before
    // this call.
    const CsvRows rows = readCsv(csvPath, run->groups);
    // Ctrl-C: no new row is started; the rows in hand end their step, the cameras already given
    // their connection information get one last check, and every row is accounted for.
    const CliInterrupt::Handling interruption([] {
        Cli::error(QStringLiteral("Interrupted: no new camera is started; waiting for the "
                                  "cameras in hand (Ctrl-C again stops at once)."));
    });
    qCInfo(lc) << "registering" << rows.jobs.size() << "cameras;" << rows.bad.size()
               << "rows refused";
    // Rows refused while reading go into the same output as the cameras' outcomes, and they are
    // told before the first camera is contacted.
    for (const auto &[line, reason] : rows.bad)
        output->addBad(line, reason);
    CliInterrupt::setLeftUndone(QStringLiteral("the cameras in hand were left unfinished; the "
                                               "rows above (and the report) are those that "
                                               "ended"));
    const auto report = [output](const Job &job, const Outcome &outcome) {
        output->add(job, outcome);
    };
    co_await BatchRegistration::runBatch(run, rows.jobs, jobs, report);
    // Printed after an interruption too, so the counts stand beside the rows that ended. The
    // interruption's own status then takes precedence; without one, 0 needs every row to have
    // neither failed nor been left unfinished.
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
    // Whether the option was given is kept apart from its value, so that --report or --jobs
    // without --csv can be refused below instead of being ignored.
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
    // How many cameras a batch handles at a time unless --jobs says otherwise; a single
    // registration does not use it.
    int jobs = 8;
    if (batch) {
        if (!arguments.isEmpty())
            usageError(QStringLiteral("Unknown argument: %1").arg(arguments.first()));
        if (!group.isEmpty() || !name.isEmpty() || !replace.isEmpty() || !serial.isEmpty())
            usageError(QStringLiteral("--csv takes the groups, names and serials from the file."));
        if (jobsGiven) {
            bool ok = false;
            jobs = jobsText.toInt(&ok);
            // ok is false for text that is not wholly a number, such as "8x", and for an empty
            // value. The range then refuses 0 and 257.
            if (!ok || jobs < 1 || jobs > 256)
                usageError(QStringLiteral("--jobs needs a number from 1 to 256."));
        }
    } else {
        if (jobsGiven || reportGiven || dryRun)
            usageError(QStringLiteral("--jobs, --report and --dry-run go with --csv."));
        if (arguments.isEmpty())
            usageError(QStringLiteral("The camera's IP address is missing."));
        // The options have been taken out of the list by now, so the first argument left is the
        // address, and anything after it is unknown.
        job.ipAddress = arguments.takeFirst();
        if (!arguments.isEmpty())
            usageError(QStringLiteral("Unknown argument: %1").arg(arguments.first()));
        if (!CliCameraAccess::isIpv4(job.ipAddress))
            usageError(QStringLiteral("\"%1\" is not an IPv4 address.").arg(job.ipAddress));
        // The first part refuses neither choice (true == true) and both in full (false == false).
        // It lets --replace with only --group through, since false == true does not hold, and the
        // second part catches that. What passes is --group with --name alone, or --replace alone.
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
        // open() returns an error text, empty on success. Opening the report this early means that
        // a path that cannot be written ends the command before any camera is registered, not
        // after.
        if (const QString error = output->report.open(reportPath); !error.isEmpty()) {
            Cli::error(QStringLiteral("Cannot write %1: %2").arg(reportPath, error));
            co_return 1;
        }
    }

    // The admin log-in data go to the agents as a registration-file container.
    if (!CliKeyTable::load())
        co_return 1;
    // Lives in this coroutine's frame while the Run holds a plain pointer to it. Both ways of
    // registering are awaited below, so the frame outlasts their work; starting one without
    // awaiting it would leave the pointer dangling.
    RedidAveAPICaller cloud(std::make_shared<KeychainTokenStore>());
    if (!co_await CliCloudAccess::ensureToken(cloud))
        co_return 1;
    auto shared = std::make_shared<Run>();
    shared->cloud = &cloud;
    shared->projectId = projectId;
    shared->dryRun = dryRun;
    shared->texts = texts();
    // Captures the plain pointer on purpose: the Run owns this function, so a captured shared_ptr
    // would make the Run own itself and never be freed. The pointer is valid as long as the
    // function is kept in the Run.
    shared->groupOf = [shared = shared.get()](const QString &idOrName, QString *problem) {
        QString ambiguity;
        std::optional<CameraGroup> group = findGroup(shared->groups, idOrName, &ambiguity);
        // problem may be null when the caller wants no reason. An ambiguous name is told as such,
        // since "No camera group" would be wrong for a name that fits several.
        if (!group && problem)
            *problem = !ambiguity.isEmpty()
                           ? ambiguity
                           : QStringLiteral("No camera group \"%1\" in project %2.")
                                 .arg(idOrName, shared->projectId);
        return group;
    };
    // A callback, not a value read here, so the password is asked for only if and when the
    // workflow needs it.
    shared->readPassword = [passwordFromStdin] {
        return Cli::readPassword(passwordFromStdin, QStringLiteral("Admin password: "));
    };
    shared->stopRequested = [] { return CliInterrupt::requested(); };
    shared->onProgress = [projectId](const Job &job, Stage stage, int attempt) {
        progress(projectId, job, stage, attempt);
    };
    try {
        // Every page of the project's cameras: the camera to replace or one already in the group
        // may stand beyond the first.
        const QPointer<RedidAveAPICaller> reader(&cloud);
        shared->cameras = co_await CameraRegistration::readCameras(
            reader, projectId, RedidAveAPICaller::ListReading::strict);
        // Replacing a camera names no group, so the groups are not read then. A batch refuses
        // --replace, which leaves it empty here, so the groups are there for the CSV rows.
        if (replace.isEmpty())
            shared->groups =
                co_await cloud.getCameraGroups(projectId, RedidAveAPICaller::ListReading::strict);
    } catch (const std::exception &error) {
        // Failing to read either list ends the command: without them, a camera already registered
        // or a group that exists could be missed.
        Cli::error(QStringLiteral("The project's cameras and groups could not be read (%1).")
                       .arg(Cli::failureText(error)));
        co_return 1;
    }
    if (batch) {
        // Standard input gives the password once while many cameras may need it, so a batch reads
        // it up front into the shared Run. The prompt is empty because nobody is typing.
        if (passwordFromStdin)
            shared->adminPassword = Cli::readPassword(true, QString());
        const int status = co_await runBatch(shared, csv, jobs, output);
        co_return status;
    }

    const Outcome outcome = co_await BatchRegistration::registerOne(shared, job);
    // The error goes to standard error and nothing to standard output, even with --json, so a
    // script must look at the exit status first.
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

// Built at program start, being an object at namespace scope. It ties the name "register" to
// run(), which nothing in this file calls directly.
const CliCommand::Registration registration{
    "register", "register a camera (or a CSV file of cameras) into a cloud camera group", usageText,
    run};

} // namespace
