#include "camera/local_device_connector.h"
#include "camera/password_check.h"
#include "camera/tavix_api_caller.h"
#include "cli/cli.h"
#include "cli/cli_key_table.h"
#include "cli/cli_workflow_steps.h"
#include "l10n/app_localizations.h"
#include "workflows/registration_restore.h"

#include <QFile>
#include <QHostAddress>

#include <memory>
#include <stdexcept>

// nimbora-cli restore: the restore workflow without a window.
namespace {

const char usageText[] = "restore IP FILE [--password-stdin]";

[[noreturn]] void usageError(const QString &text) {
    throw std::invalid_argument(
        (text + QStringLiteral("\nUsage: nimbora-cli ") + QLatin1String(usageText)).toStdString());
}

QCoro::Task<int> run(QStringList arguments) {
    CliWorkflowSteps::quietWarnings(true);
    const bool passwordFromStdin = Cli::takeFlag(arguments, QStringLiteral("--password-stdin"));
    if (arguments.size() != 2)
        usageError(arguments.size() < 2
                       ? QStringLiteral("The camera's IP address and the file "
                                        "are needed.")
                       : QStringLiteral("Unknown argument: %1").arg(arguments.at(2)));
    const QString ipAddress = arguments.at(0);
    const QString path = arguments.at(1);
    QHostAddress address;
    if (!address.setAddress(ipAddress) || address.protocol() != QAbstractSocket::IPv4Protocol)
        usageError(QStringLiteral("\"%1\" is not an IPv4 address.").arg(ipAddress));

    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        Cli::error(QStringLiteral("Cannot read %1: %2").arg(path, file.errorString()));
        co_return 1;
    }
    const QByteArray bytes = file.readAll();
    file.close();
    if (!CliKeyTable::load())
        co_return 1;

    // The admin password, proven by a log-in before anything changes on the camera.
    const QString password =
        Cli::readPassword(passwordFromStdin, QStringLiteral("Admin password: "));
    auto connector = std::make_shared<LocalDeviceConnector>();
    connector->ipAddress = ipAddress;
    connector->userName = QStringLiteral("admin");
    connector->password = password;
    const PasswordCheck check = co_await PasswordCheck::run(*connector);
    switch (check.verdict) {
    case PasswordCheck::Verdict::accepted:
        break;
    case PasswordCheck::Verdict::unsupported:
        Cli::error(CliWorkflowSteps::authenticationNotSupported);
        co_return 1;
    case PasswordCheck::Verdict::failed:
        Cli::error(QStringLiteral("Communication with the camera failed (%1).")
                       .arg(Cli::failureText(check.failure)));
        co_return 1;
    case PasswordCheck::Verdict::notAsked:
        Cli::error(CliWorkflowSteps::passwordNotAsked);
        co_return 1;
    case PasswordCheck::Verdict::refused:
        Cli::error(CliWorkflowSteps::passwordNotCorrect);
        co_return 1;
    }

    // The camera's serial number, which the file must name, is learned by a unicast probe.
    Cli::error(QStringLiteral("%1: sending the registration file").arg(ipAddress));
    const auto onSent = [ipAddress] {
        Cli::error(QStringLiteral("%1: waiting for the camera to report itself registered")
                       .arg(ipAddress));
    };
    const RegistrationRestore::Result result = co_await RegistrationRestore::restore(
        bytes, ipAddress, QString(), password, connector, TavixAPICaller::defaultPort, {}, onSent);
    // The texts of the restore dialog's end steps, in English.
    const AppLocalizations &texts = AppLocalizations::english();
    switch (result.outcome) {
    case RegistrationRestore::Outcome::finished:
        Cli::out(texts.restorationFinished());
        co_return 0;
    case RegistrationRestore::Outcome::notRegistrationFile:
        Cli::error(texts.notANimboraConfigurationFile());
        break;
    case RegistrationRestore::Outcome::keyTableNotLoaded:
        Cli::error(texts.registrationFileKeyTableNotLoaded());
        break;
    case RegistrationRestore::Outcome::sendingFailed:
    case RegistrationRestore::Outcome::abandoned:
        Cli::error(texts.problemSendingTheFile());
        break;
    case RegistrationRestore::Outcome::otherCamera:
        Cli::error(texts.restoreFileOfAnotherCamera().arg(result.fileSerial, result.cameraSerial));
        break;
    case RegistrationRestore::Outcome::fileNamesAdmin:
        Cli::error(texts.restoreFileNamesAdmin());
        break;
    case RegistrationRestore::Outcome::serialUnknown:
        Cli::error(texts.restoreSerialUnknown());
        break;
    case RegistrationRestore::Outcome::agentNotAnswering:
        Cli::error(texts.restoreAgentNotAnswering());
        break;
    case RegistrationRestore::Outcome::notBackInService:
        Cli::error(texts.restoreCameraNotBack());
        break;
    }
    co_return 1;
}

const CliCommand::Registration registration{
    "restore", "put a camera back into its cloud registration from a backed-up registration file",
    usageText, run};

} // namespace
