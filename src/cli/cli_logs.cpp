// nimbora-cli logs: a camera's diagnostic log archive, packed on request and written to a file,
// as the log retrieval dialog does. The archive goes to disk as it arrives, never whole in memory.

#include "cli/cli_camera_access.h"
#include "cli/cli_progress.h"
#include "cli/cli_workflow_steps.h"
#include "core/printable_text.h"
#include "l10n/app_localizations.h"
#include "workflows/logs_retrieval.h"

#include <QLoggingCategory>

namespace {
Q_LOGGING_CATEGORY(lc, "cli_logs")

using namespace CliCameraAccess;
using namespace CliWorkflowSteps;

const char usageText[] = "logs IP -o FILE [--user NAME] [--password-stdin] [--port N]";

// Counts in units of 1024 * 1024 bytes and keeps one decimal, so 1572864 bytes become "1.5".
QString megabytes(qint64 bytes) {
    return QString::number(double(bytes) / (1024 * 1024), 'f', 1);
}

QCoro::Task<int> run(QStringList arguments) {
    quietWarnings();
    QString target;
    if (!Cli::takeOption(arguments, QStringLiteral("-o"), target) &&
        !Cli::takeOption(arguments, QStringLiteral("--output"), target))
        usageError(QStringLiteral("-o FILE is missing."), usageText);
    if (target.isEmpty())
        usageError(QStringLiteral("-o needs a file name."), usageText);
    auto connector = std::make_shared<LocalDeviceConnector>();
    bool passwordFromStdin = false;
    takeCamera(*connector, arguments, usageText, passwordFromStdin);
    readPassword(*connector, passwordFromStdin);

    if (const std::optional<QString> refused = co_await checkPassword(*connector)) {
        Cli::error(*refused);
        co_return 1;
    }

    QString url;
    try {
        url = co_await connector->getLogsFileURL();
    } catch (const AuthenticationException &) {
        Cli::error(passwordNotCorrect);
        co_return 1;
    } catch (const std::exception &error) {
        qCInfo(lc).noquote() << "The archive's location is not known:" << error.what();
        Cli::error(communicationFailed);
        co_return 1;
    }
    const std::optional<QString> filePath = LogsRetrieval::filePathFromURL(url);
    if (!filePath) {
        Cli::error(invalidInformationReceived);
        co_return 1;
    }

    auto progress = std::make_shared<CliProgress>();
    progress->show(AppLocalizations::english().prepering());
    auto always = [] { return true; };
    const LogsRetrieval::Packing packing =
        co_await LogsRetrieval::waitUntilPacked(connector, *filePath, always);
    if (packing != LogsRetrieval::Packing::packed) {
        progress->clear();
        Cli::error(packing == LogsRetrieval::Packing::passwordRefused ? passwordNotCorrect
                                                                      : logsArchiveNotPacked);
        co_return 1;
    }

    // Straight into the file (a new one that replaces FILE only once complete).
    auto file = std::make_shared<LogsRetrieval::ArchiveFile>(target);
    if (!file->open()) {
        progress->clear();
        Cli::error(QStringLiteral("Unable to write! %1: %2").arg(target, file->errorString()));
        co_return 1;
    }
    progress->show(AppLocalizations::english().retrieving());
    auto sink = [file, progress](const QByteArray &chunk) {
        if (!file->write(chunk))
            return false;
        progress->show(
            QStringLiteral("%1 %2 MB")
                .arg(AppLocalizations::english().retrieving(), megabytes(file->written())));
        return true;
    };
    bool received = false;
    try {
        const qint64 bytes = co_await connector->getLogsFileValues(*filePath, sink);
        qCInfo(lc).noquote() << bytes << "bytes received.";
        received = true;
    } catch (const std::exception &error) {
        qCInfo(lc).noquote() << "The archive could not be received:" << error.what();
    }
    progress->clear();
    if (!file->failed() && !received) {
        file->cancel();
        Cli::error(communicationFailed);
        co_return 1;
    }
    if (file->failed() || !file->commit()) {
        Cli::error(QStringLiteral("Unable to write! %1: %2").arg(target, file->errorString()));
        co_return 1;
    }
    Cli::out(QStringLiteral("Logs are retrieved! %1 bytes written to %2.")
                 .arg(file->written())
                 .arg(PrintableText::escaped(target)));
    co_return 0;
}

const CliCommand::Registration registration{
    "logs", "retrieve a camera's diagnostic log archive into a file", usageText, run};
} // namespace
