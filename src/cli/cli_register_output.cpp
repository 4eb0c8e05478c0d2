#include "cli/cli_register_output.h"

#include "cli/cli.h"

#include <QLoggingCategory>

namespace {
Q_LOGGING_CATEGORY(lc, "cli_register_output")
}

namespace CliRegisterOutput {

using json = nlohmann::ordered_json;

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

void BatchOutput::count(CliRegisterReport::Outcome kind) {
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

void BatchOutput::addToReport(const CliRegisterReport::Row &row) {
    if (const QString error = report.add(row); !error.isEmpty())
        Cli::error(QStringLiteral("The report could not be written: %1").arg(error));
}

void BatchOutput::add(const Job &job, const Outcome &outcome) {
    const CliRegisterReport::Outcome kind = outcomeKind(outcome);
    count(kind);
    if (asJson) {
        json object = outcomeJson(job, outcome);
        object["outcome"] = CliRegisterReport::outcomeName(kind).toStdString();
        Cli::out(QString::fromStdString(object.dump()));
    } else {
        Cli::out(outcomeLine(job, outcome));
    }
    addToReport({job.ipAddress, outcome.serialNumber.isEmpty() ? job.serial : outcome.serialNumber,
                 outcome.cameraGroup.isEmpty() ? job.group : outcome.cameraGroup,
                 outcome.name.isEmpty() ? job.name : outcome.name, outcome.cameraId, kind,
                 outcome.ok || outcome.ready ? QString() : outcome.error});
}

void BatchOutput::addBad(int line, const QString &reason) {
    ++failed;
    if (asJson)
        Cli::out(QString::fromStdString(
            json{{"line", line}, {"outcome", "failed"}, {"error", reason.toStdString()}}.dump()));
    else
        Cli::out(QStringLiteral("line %1: failed: %2").arg(line).arg(reason));
    addToReport({QString(), QString(), QString(), QString(), QString(),
                 CliRegisterReport::Outcome::failed,
                 QStringLiteral("line %1: %2").arg(line).arg(reason)});
}

void BatchOutput::summary(bool interrupted) const {
    qCDebug(lc) << "batch ended:" << registered << "registered," << ready << "ready," << unfinished
                << "not finished," << failed << "failed";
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

} // namespace CliRegisterOutput
