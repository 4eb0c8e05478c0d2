#include "camera/local_device_connector.h"
#include "camera/tavix_api_caller.h"
#include "cli/cli.h"
#include "cli/cli_key_table.h"
#include "cli/cli_workflow_steps.h"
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
    bool accepted = false;
    try {
        accepted = co_await connector->logIn();
    } catch (const AuthenticationException &) {
        accepted = false;
    } catch (const UnsupportedAuthenticationException &) {
        Cli::error(CliWorkflowSteps::authenticationNotSupported);
        co_return 1;
    } catch (const std::exception &error) {
        Cli::error(QStringLiteral("Communication with the camera failed (%1).")
                       .arg(QString::fromUtf8(error.what())));
        co_return 1;
    }
    if (!accepted) {
        Cli::error(QStringLiteral("Password is not correct"));
        co_return 1;
    }

    Cli::error(QStringLiteral("%1: sending the registration file").arg(ipAddress));
    const RegistrationRestore::Outcome outcome = co_await RegistrationRestore::restore(
        bytes, ipAddress, password, connector, TavixAPICaller::defaultPort);
    switch (outcome) {
    case RegistrationRestore::Outcome::finished:
        Cli::out(QStringLiteral("Restoration finished!"));
        co_return 0;
    case RegistrationRestore::Outcome::notRegistrationFile:
        Cli::error(QStringLiteral("It is not an nimbora configuration file."));
        break;
    case RegistrationRestore::Outcome::keyTableNotLoaded:
        Cli::error(QStringLiteral("The key table for registration files is not loaded."));
        break;
    case RegistrationRestore::Outcome::sendingFailed:
    case RegistrationRestore::Outcome::abandoned:
        Cli::error(QStringLiteral("There was a problem sending the file"));
        break;
    }
    co_return 1;
}

const CliCommand::Registration registration{
    "restore", "put a camera back into its cloud registration from a backed-up registration file",
    usageText, run};

} // namespace
