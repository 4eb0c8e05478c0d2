#pragma once

// What the camera workflows of the command line (sdcard format, logs) share with their dialogs: the
// texts of their end steps (the catalogue's, in English) and the password check.

#include "camera/local_device_connector.h"
#include "camera/password_check.h"
#include "cli/cli.h"
#include "cli/cli_camera_access.h"
#include "l10n/app_localizations.h"

#include "workflows/network_settings.h"

#include <QLoggingCategory>

#include <optional>

namespace CliWorkflowSteps {

inline const QString passwordNotCorrect = AppLocalizations::english().passwordIsNotCorrect();
inline const QString passwordNotAsked = AppLocalizations::english().adminPasswordNotAsked();
inline const QString communicationFailed =
    AppLocalizations::english().couldNotCommunicateWithNetworkCamera();
inline const QString invalidInformationReceived =
    AppLocalizations::english().invalidInformationReceived();
inline const QString settingsRefused = AppLocalizations::english().networkSettingsRefused();
inline const QString wifiKeyTooLong = AppLocalizations::english().wifiKeyTooLong();
inline const QString logsArchiveNotPacked = AppLocalizations::english().logsArchiveNotPacked();
inline const QString authenticationNotSupported =
    AppLocalizations::english().cameraAuthenticationNotSupported();

// The transport's warnings during a workflow are expected on the way (a restarting camera drops
// connections, a poll goes unanswered): the command tells the outcome itself, in one line. They
// stay out of standard error unless NIMBORA_CLI_LOG asks for the log; `severeToo` for the
// registration workflows, which record their steps as SEVERE.
inline void quietWarnings(bool severeToo = false) {
    if (!qEnvironmentVariableIsSet("NIMBORA_CLI_LOG"))
        QLoggingCategory::setFilterRules(
            QStringLiteral("*.debug=false\n*.info=false\n*.warning=false") +
            (severeToo ? QStringLiteral("\n*.critical=false") : QString()));
}

// The password of the connector's user, from standard input or a prompt.
inline void readPassword(LocalDeviceConnector &connector, bool fromStdin) {
    CliCameraAccess::Secret password;
    password.fromStdin = fromStdin;
    password.prompt =
        QStringLiteral("Password for %1 on %2: ").arg(connector.userName, connector.ipAddress);
    CliCameraAccess::readSecrets({&password});
    connector.password = password.value;
}

// Logs in with the connector's credentials. None when accepted (a camera that asks for no
// password too: the workflow's requests need none), else the error text: a refusal (response
// code not 0, or at the digest stage) is a wrong password, anything else a failed exchange.
inline QCoro::Task<std::optional<QString>> checkPassword(LocalDeviceConnector &connector) {
    const PasswordCheck check = co_await PasswordCheck::run(connector);
    switch (check.verdict) {
    case PasswordCheck::Verdict::accepted:
    case PasswordCheck::Verdict::notAsked:
        break;
    case PasswordCheck::Verdict::refused:
        co_return passwordNotCorrect;
    case PasswordCheck::Verdict::unsupported:
        co_return authenticationNotSupported;
    case PasswordCheck::Verdict::failed:
        co_return communicationFailed;
    }
    co_return std::nullopt;
}

// Whether the camera at the connector's address may take the fixed address: none when it may,
// else the line that tells why not (one of this PC's addresses, or a camera answers a probe there).
inline QCoro::Task<std::optional<QString>> addressRefusal(const LocalDeviceConnector &connector,
                                                          QString address) {
    const QStringList none;
    switch (co_await NetworkSettings::addressUse(address, connector.ipAddress, none)) {
    case NetworkSettings::AddressUse::free:
        co_return std::nullopt;
    case NetworkSettings::AddressUse::thisPC:
        co_return AppLocalizations::english().addressOfThisPC().arg(address);
    case NetworkSettings::AddressUse::anotherDevice:
        break;
    }
    co_return AppLocalizations::english().addressInUse().arg(address);
}

} // namespace CliWorkflowSteps
