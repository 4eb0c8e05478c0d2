// nimbora-cli network set --csv: the wired settings of every camera of a CSV file, checked first
// (the preview of the "Set addresses" dialog), then applied camera by camera, each found again.

#include "cli/cli_network_batch.h"

#include "cli/cli_camera_access.h"
#include "cli/cli_interrupt.h"
#include "cli/cli_network_csv.h"
#include "cli/cli_workflow_steps.h"

#include <QFile>
#include <QHash>
#include <QLoggingCategory>

#include <nlohmann/json.hpp>

#include <memory>
#include <stdexcept>

namespace {
Q_LOGGING_CATEGORY(lc, "cli_network_batch")

using json = nlohmann::ordered_json;
using NetworkBatch::Outcome;
using NetworkBatch::Refusal;

const char usageText[] =
    "network set --csv FILE [--dry-run] [--json] [--user NAME] [--password-stdin]";

// Called only for a refused row. Refusal::none gives an empty text, so callers test the refusal
// first.
QString refusalText(const NetworkBatch::Row &row, const NetworkBatch::Check &check,
                    const QList<int> &lines) {
    switch (check.refusal) {
    case Refusal::none:
        break;
    case Refusal::malformed:
        return QStringLiteral("%1, %2, %3: the address, netmask or gateway is not a valid IPv4 "
                              "setting")
            .arg(row.address, row.netmask, row.gateway);
    case Refusal::outsideSubnet:
        return QStringLiteral(
                   "%1 is not an address of the gateway %2's subnet under the netmask %3")
            .arg(row.address, row.gateway, row.netmask);
    case Refusal::repeated:
        return QStringLiteral("%1 is given on line %2 already")
            .arg(row.address)
            .arg(lines.value(check.otherRow));
    case Refusal::thisPC:
        return QStringLiteral("%1 is an address of this PC. Choose another address.")
            .arg(row.address);
    case Refusal::anotherCamera:
        // One refusal covers two cases: an otherRow of 0 or more points at a camera of the same
        // file, a negative one at a device found outside it.
        if (check.otherRow >= 0)
            return QStringLiteral("%1 is the address of the camera on line %2. Choose another "
                                  "address.")
                .arg(row.address)
                .arg(lines.value(check.otherRow));
        return QStringLiteral("Another device already answers at %1. Choose another address.")
            .arg(row.address);
    }
    return {};
}

// The outcome of a changed row, in the words of `network set`.
QString outcomeText(const NetworkBatch::Row &row, const NetworkBatch::Result &result) {
    switch (result.outcome) {
    case Outcome::answers:
        return row.dhcp
                   ? QStringLiteral("The camera takes its address by DHCP now and answers at %1.")
                         .arg(result.address)
                   : QStringLiteral("The camera answers at %1 now.").arg(result.address);
    case Outcome::passwordNotCorrect:
        return CliWorkflowSteps::passwordNotCorrect;
    case Outcome::authenticationNotSupported:
        return CliWorkflowSteps::authenticationNotSupported;
    case Outcome::communicationFailed:
        return CliWorkflowSteps::communicationFailed;
    case Outcome::invalidInformation:
        return CliWorkflowSteps::invalidInformationReceived;
    case Outcome::refused:
        return CliWorkflowSteps::settingsRefused;
    case Outcome::anotherSubnet:
        return QStringLiteral("The camera took the settings, but it no longer answers from this "
                              "PC: %1 is on another subnet than this PC.")
            .arg(result.address);
    case Outcome::silent:
        return QStringLiteral("The camera took the settings, but it does not answer at %1 from "
                              "this PC.")
            .arg(result.address);
    case Outcome::notFoundByDhcp:
        return QStringLiteral("The camera took the settings and gets its address by DHCP: it no "
                              "longer answers at %1. Find it with nimbora-cli discover.")
            .arg(result.address);
    case Outcome::searchStopped:
        return QStringLiteral("interrupted while looking for the camera, which took the settings");
    case Outcome::stopped:
        return QStringLiteral("interrupted before it was started");
    // Stages on the way have no text. The callback in run() drops them before it asks for one.
    case Outcome::waiting:
    case Outcome::checking:
    case Outcome::changing:
    case Outcome::finding:
        break;
    }
    return {};
}

// A row's line on standard output (or its JSON object) and the counts of the summary.
struct Output {
    bool asJson = false;
    bool dryRun = false;
    // Counts rows that are ready in a dry run and rows that were changed otherwise; summary()
    // picks the word by dryRun.
    int done = 0;
    int failed = 0;
    int notFinished = 0;

    // Prints one row and leaves the counting to the caller. In JSON the text is kept only for
    // "failed" and "notFinished", as "error"; a ready or changed row is told by its fields alone.
    void row(int line, const NetworkBatch::Row &row, const char *outcome, const QString &text,
             const QString &answersAt = {}) {
        if (asJson) {
            json object{{"line", line},
                        {"ip", row.ipAddress.toStdString()},
                        {"dhcp", row.dhcp},
                        {"address", row.address.toStdString()},
                        {"outcome", outcome}};
            if (!answersAt.isEmpty())
                object["answersAt"] = answersAt.toStdString();
            // outcome is a plain char pointer, so == on it would compare addresses; the
            // QLatin1String compares the characters.
            const QLatin1String kind(outcome);
            if (kind == QLatin1String("failed") || kind == QLatin1String("notFinished"))
                object["error"] = text.toStdString();
            Cli::out(QString::fromStdString(object.dump()));
            return;
        }
        // A row refused while the file was read comes without its camera address, which would
        // leave an empty field between two colons. Most such reasons name the address themselves.
        const QString where = row.ipAddress.isEmpty()
                                  ? QStringLiteral("line %1: ").arg(line)
                                  : QStringLiteral("line %1: %2: ").arg(line).arg(row.ipAddress);
        Cli::out(where + QLatin1String(outcome) + QStringLiteral(": ") + text);
    }
    void bad(int line, const QString &reason) {
        ++failed;
        row(line, NetworkBatch::Row{}, "failed", reason);
    }
    // The text leaves out a zero "not finished" and says nothing of an interruption, as in "3
    // changed, 1 not finished, 2 failed". The JSON object holds all four members whatever their
    // values, so a script can rely on them.
    void summary(bool interrupted) const {
        if (asJson) {
            json counts;
            counts[dryRun ? "ready" : "changed"] = done;
            counts["notFinished"] = notFinished;
            counts["failed"] = failed;
            counts["interrupted"] = interrupted;
            Cli::out(QString::fromStdString(json{{"summary", counts}}.dump()));
            return;
        }
        QString text =
            dryRun ? QStringLiteral("%1 ready").arg(done) : QStringLiteral("%1 changed").arg(done);
        if (notFinished > 0)
            text += QStringLiteral(", %1 not finished").arg(notFinished);
        Cli::out(text + QStringLiteral(", %1 failed").arg(failed));
    }
};

} // namespace

// The work goes from the options to the file, the preview and then the cameras, so a wrong option
// or an unreadable file ends it by an exception before any camera is contacted. arguments is taken
// by value because a coroutine's reference parameter could dangle after the first co_await.
QCoro::Task<int> CliNetworkBatch::run(QStringList arguments) {
    using CliCameraAccess::usageError;
    CliWorkflowSteps::quietWarnings(); // the search for a moved camera meets silence on its way
    QString path;
    Cli::takeOption(arguments, QStringLiteral("--csv"), path);
    auto output = std::make_shared<Output>();
    output->asJson = Cli::takeFlag(arguments, QStringLiteral("--json"));
    output->dryRun = Cli::takeFlag(arguments, QStringLiteral("--dry-run"));
    QString user = QStringLiteral("admin");
    Cli::takeOption(arguments, QStringLiteral("--user"), user);
    CliCameraAccess::Secret password;
    password.fromStdin = Cli::takeFlag(arguments, QStringLiteral("--password-stdin"));
    if (path.isEmpty())
        usageError(QStringLiteral("--csv needs a file."), usageText);
    // Must come after every takeOption and takeFlag call: whatever those leave in the list is
    // unknown.
    if (!arguments.isEmpty())
        usageError(QStringLiteral("Unknown argument: %1").arg(arguments.first()), usageText);

    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw std::runtime_error(
            QStringLiteral("Cannot read %1: %2").arg(path, file.errorString()).toStdString());
    // Asking for one byte beyond the limit tells a file of exactly 1048576 bytes, which is
    // accepted, from a larger one, without reading all of a huge file.
    const QByteArray bytes = file.read(largestFile + 1);
    if (bytes.size() > largestFile)
        throw std::invalid_argument(QStringLiteral("The CSV file is larger than %1 KiB.")
                                        .arg(largestFile / 1024)
                                        .toStdString());
    const CliNetworkCsv::Rows rows = CliNetworkCsv::rowsFrom(bytes);
    // Ctrl-C: no new camera is started; the one in hand ends its steps; every row is told.
    const CliInterrupt::Handling interruption;
    CliInterrupt::setLeftUndone(QStringLiteral("the camera in hand was left unfinished; the rows "
                                               "above are those that ended"));
    for (const auto &[line, reason] : rows.bad)
        output->bad(line, reason);

    // known, checks, rows.rows and rows.lines run in parallel: the same index means the same
    // camera in each, so no row may be left out of just one of them.
    QStringList known;
    for (const NetworkBatch::Row &row : rows.rows)
        known << row.ipAddress;
    const QList<NetworkBatch::Check> checks = co_await NetworkBatch::preview(rows.rows, known);
    QList<NetworkBatch::Row> ready;
    // Tells the refused rows, and in a dry run the ready ones too. In a real run an accepted row
    // is passed over here, since onRow counts and prints it once it has ended; doing both would
    // count it twice.
    for (qsizetype i = 0; i < rows.rows.size(); ++i) {
        const NetworkBatch::Row &row = rows.rows.at(i);
        if (checks.at(i).refusal != Refusal::none) {
            ++output->failed;
            output->row(rows.lines.at(i), row, "failed",
                        refusalText(row, checks.at(i), rows.lines));
        } else if (output->dryRun) {
            ++output->done;
            output->row(
                rows.lines.at(i), row, "ready",
                row.dhcp ? QStringLiteral("DHCP")
                         : QStringLiteral("%1 %2 %3").arg(row.address, row.netmask, row.gateway));
        }
    }
    // The password is asked for only when there is a camera to change, so a dry run or a file
    // whose rows were all refused never prompts.
    if (!output->dryRun && std::any_of(checks.cbegin(), checks.cend(), [](const auto &check) {
            return check.refusal == Refusal::none;
        })) {
        password.prompt = QStringLiteral("Password for %1 on the cameras: ").arg(user);
        CliCameraAccess::readSecrets({&password});
        // index counts in rows.rows, refused rows included, because applyAll gets the full list
        // and the checks beside it. Passing a shortened list would put results on the wrong lines.
        // The captures are copies: output is shared, and copying Qt lists is cheap.
        const auto onRow = [output, rows](int index, NetworkBatch::Result result) {
            const NetworkBatch::Row &row = rows.rows.at(index);
            if (!NetworkBatch::ended(result.outcome))
                return;
            const QString text = outcomeText(row, result);
            const int line = rows.lines.at(index);
            if (NetworkBatch::succeeded(result.outcome)) {
                ++output->done;
                // A searchStopped camera has already taken its new settings, so "notFinished" does
                // not mean that the camera is unchanged.
                output->row(line, row, "changed", text, result.address);
            } else if (result.outcome == Outcome::stopped ||
                       result.outcome == Outcome::searchStopped) {
                ++output->notFinished;
                output->row(line, row, "notFinished", text);
            } else {
                ++output->failed;
                output->row(line, row, "failed", text);
            }
            qCInfo(lc).noquote() << "line" << line << "ended";
        };
        // Ctrl-C acts through startMore alone. keepLooking stays true, so the search for a camera
        // that has just taken its settings is not cut short and its row can still tell where it
        // answers.
        auto startMore = [] { return !CliInterrupt::requested(); };
        auto keepLooking = [] { return true; };
        co_await NetworkBatch::applyAll(rows.rows, checks, user, password.value, onRow, startMore,
                                        keepLooking);
    }
    output->summary(CliInterrupt::requested());
    // The interruption's status goes before the counts. Otherwise a single failed or unfinished
    // row gives 1, so nine changed cameras and one malformed line end with 1, as does a dry run
    // with one refused row.
    if (CliInterrupt::requested())
        co_return CliInterrupt::exitStatus();
    co_return output->failed == 0 && output->notFinished == 0 ? 0 : 1;
}
