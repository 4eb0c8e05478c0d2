#include "camera/tavix_api_caller.h"
#include "cli/cli.h"
#include "core/printable_text.h"
#include "core/private_file.h"
#include "core/settings.h"
#include "registration_file/aes_encryption.h"
#include "registration_file/back_up_check.h"

#include <QHostAddress>

#include <nlohmann/json.hpp>

#include <stdexcept>

namespace {

// Shared by usageError and the registration at the end, so both show the same text.
const char usageText[] = "agent info IP [--json] | agent backup IP -o FILE | agent enable IP | "
                         "agent disable IP";

[[noreturn]] void usageError(const QString &text) {
    throw std::invalid_argument(
        (text + QStringLiteral("\nUsage: nimbora-cli ") + QLatin1String(usageText)).toStdString());
}

// Removes the address from the list so that noMoreArguments sees only leftovers. It takes whatever
// stands first, so options must have been taken out before: with "--json" still in front, that
// would be read as the address.
QString takeAddress(QStringList &arguments) {
    if (arguments.isEmpty())
        usageError(QStringLiteral("The camera's IP address is missing."));
    const QString address = arguments.takeFirst();
    // Only numeric addresses pass, since QHostAddress looks up no names; Exchange::open() makes
    // the same demand.
    if (QHostAddress(address).protocol() != QAbstractSocket::IPv4Protocol)
        usageError(QStringLiteral("\"%1\" is not an IPv4 address.").arg(address));
    return address;
}

// Rewords any loading error so that the user learns which table failed, with the original reason
// in brackets.
void loadKeyTable() {
    try {
        AESEncryption::load(Settings::instance().keyTable);
    } catch (const std::exception &error) {
        throw std::runtime_error(
            QStringLiteral("The registration-file key table does not load (%1).")
                .arg(QString::fromUtf8(error.what()))
                .toStdString());
    }
}

void noMoreArguments(const QStringList &arguments) {
    if (!arguments.isEmpty())
        usageError(QStringLiteral("Unknown argument: %1").arg(arguments.first()));
}

QCoro::Task<int> info(QStringList arguments) {
    const bool json = Cli::takeFlag(arguments, QStringLiteral("--json"));
    TavixAPICaller caller(takeAddress(arguments));
    noMoreArguments(arguments);
    const ServerInfo serverInfo = co_await caller.getServerInfo();
    if (json) {
        nlohmann::ordered_json object;
        // These names differ from those of the plain output below, "apiVersion" against
        // "APIVersion", so a script must match the form it asked for. The ordered type keeps the
        // members in this sequence.
        object["apiVersion"] = serverInfo.apiVersion;
        object["enabled"] = serverInfo.enabled;
        object["clientStatus"] = serverInfo.clientStatus;
        object["adminRightsHeld"] = serverInfo.adminRightsHeld;
        Cli::out(QString::fromStdString(object.dump(2)));
    } else {
        Cli::out(QStringLiteral("APIVersion\t%1").arg(serverInfo.apiVersion));
        Cli::out(QStringLiteral("Enabled\t%1").arg(serverInfo.enabled));
        Cli::out(QStringLiteral("ClientStatus\t%1").arg(serverInfo.clientStatus));
        Cli::out(QStringLiteral("AdminRightsHeld\t%1")
                     .arg(serverInfo.adminRightsHeld ? QStringLiteral("true")
                                                     : QStringLiteral("false")));
    }
    co_return 0;
}

QCoro::Task<int> backup(QStringList arguments) {
    QString output;
    // "--output" is tried only when "-o" is absent. If both are given, the second stays in the
    // list and is then refused as an address or an unknown argument.
    if (!Cli::takeOption(arguments, QStringLiteral("-o"), output) &&
        !Cli::takeOption(arguments, QStringLiteral("--output"), output))
        usageError(QStringLiteral("The output file (-o FILE) is missing."));
    TavixAPICaller caller(takeAddress(arguments));
    noMoreArguments(arguments);
    // The bytes stay in memory until the check below has passed, so a failed download or a refused
    // file leaves an existing output file untouched.
    const QByteArray bytes = co_await caller.getConfig();
    // Only a registration file that opens is a back-up: an error page or nothing is not written.
    loadKeyTable();
    const BackUpCheck::Verdict verdict = co_await BackUpCheck::check(bytes);
    // Empty gets its own message; any other verdict but usable is refused with the size received.
    if (verdict == BackUpCheck::Verdict::empty)
        throw std::runtime_error("The camera's agent sent an empty registration file; nothing "
                                 "was written.");
    if (verdict != BackUpCheck::Verdict::usable)
        throw std::runtime_error(
            QStringLiteral("The camera's agent sent no registration file that the key table opens "
                           "(%1 bytes); nothing was written.")
                .arg(bytes.size())
                .toStdString());
    // The file holds the camera's passwords (encrypted): readable by its owner only.
    if (const QString error = PrivateFile::write(output, bytes); !error.isEmpty())
        throw std::runtime_error(QStringLiteral("Unable to write %1: %2")
                                     .arg(PrintableText::escaped(output), error)
                                     .toStdString());
    Cli::out(QStringLiteral("%1 bytes written to %2")
                 .arg(bytes.size())
                 .arg(PrintableText::escaped(output)));
    co_return 0;
}

QCoro::Task<int> setEnabled(QStringList arguments, bool enabled) {
    TavixAPICaller caller(takeAddress(arguments));
    noMoreArguments(arguments);
    co_await caller.setClientEnabled(enabled);
    // Says "sent" because setClientEnabled returns nothing of the agent's answer, so the new state
    // is not confirmed here.
    Cli::out(enabled ? QStringLiteral("Cloud client enable sent.")
                     : QStringLiteral("Cloud client disable sent."));
    co_return 0;
}

QCoro::Task<int> run(QStringList arguments) {
    if (arguments.isEmpty())
        usageError(QStringLiteral("The agent command is missing."));
    // Taking the command out leaves the subcommand with only its own arguments.
    const QString command = arguments.takeFirst();
    if (command == QLatin1String("info"))
        co_return co_await info(std::move(arguments));
    if (command == QLatin1String("backup"))
        co_return co_await backup(std::move(arguments));
    if (command == QLatin1String("enable"))
        co_return co_await setEnabled(std::move(arguments), true);
    if (command == QLatin1String("disable"))
        co_return co_await setEnabled(std::move(arguments), false);
    // usageError never returns, so no co_return is needed after it.
    usageError(QStringLiteral("Unknown agent command: %1").arg(command));
}

const CliCommand::Registration registration{
    "agent",
    "talk to a camera's cloud agent: server information, registration file back-up, "
    "cloud client switch",
    usageText, run};

} // namespace
