#include "camera/local_device_connector.h"
#include "cli/cli.h"
#include "cli/cli_camera_access.h"
#include "core/printable_text.h"
#include "l10n/app_localizations.h"

#include <nlohmann/json.hpp>

#include <stdexcept>

namespace {

const char *const usageText =
    "lapi login IP [--user NAME] [--password-stdin] [--port N]\n"
    "  lapi users IP [--json] [--user NAME] [--password-stdin] [--port N]";

// The connector for the camera named by the remaining arguments, with the user and the password
// (asked for on the terminal, or read from standard input).
void prepare(LocalDeviceConnector &connector, QStringList &arguments) {
    bool fromStdin = false;
    CliCameraAccess::takeCamera(connector, arguments, usageText, fromStdin);
    connector.password = Cli::readPassword(
        fromStdin,
        QStringLiteral("Password for %1 on %2: ").arg(connector.userName, connector.ipAddress));
}

QCoro::Task<int> logIn(QStringList arguments) {
    LocalDeviceConnector connector;
    prepare(connector, arguments);
    if (co_await connector.logIn()) {
        Cli::out(QStringLiteral("Log-in accepted."));
        co_return 0;
    }
    // Answered without response code 0: the dialogs' wrong password.
    Cli::error(AppLocalizations::english().passwordIsNotCorrect());
    co_return 1;
}

QCoro::Task<int> users(QStringList arguments) {
    const bool json = Cli::takeFlag(arguments, QStringLiteral("--json"));
    LocalDeviceConnector connector;
    prepare(connector, arguments);
    const QList<User> list = co_await connector.getUsers();
    // Every camera has at least its admin user: an empty list is an answer that held none (an
    // error page, members of the wrong types), not a camera without users.
    if (list.isEmpty()) {
        Cli::error(QStringLiteral("The camera's answer holds no user list."));
        co_return 1;
    }
    if (json) {
        nlohmann::ordered_json out = nlohmann::ordered_json::array();
        for (const User &user : list)
            out.push_back(
                {{"id", user.id}, {"name", user.name.toStdString()}, {"level", user.level}});
        Cli::out(QString::fromStdString(out.dump()));
        co_return 0;
    }
    for (const User &user : list)
        Cli::out(QStringLiteral("%1\t%2\tlevel %3")
                     .arg(user.id)
                     .arg(PrintableText::escaped(user.name))
                     .arg(user.level));
    co_return 0;
}

QCoro::Task<int> run(QStringList arguments) {
    const QString action = arguments.isEmpty() ? QString() : arguments.takeFirst();
    if (action == QLatin1String("login"))
        co_return co_await logIn(std::move(arguments));
    if (action == QLatin1String("users"))
        co_return co_await users(std::move(arguments));
    throw std::invalid_argument(
        QStringLiteral("Usage: nimbora-cli %1").arg(QString::fromLatin1(usageText)).toStdString());
}

const CliCommand::Registration registration{
    "lapi", "log in to a camera's local API and read its users", usageText, run};
} // namespace
