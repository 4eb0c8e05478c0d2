/*
 * Turns the exception that ended a command into the one message for the user, while the raw text
 * goes to the log. The overload for an exception pointer rethrows and hands over to the typed one,
 * which walks a chain of casts where the first match decides. Camera, JSON, encryption and cloud
 * errors get fixed wording; the remaining types bring their own message.
 */
#include "cli/cli.h"

#include "camera/lapi_operations.h"
#include "camera/local_device_connector.h"
#include "camera/rsa_public_key.h"
#include "cli/cli_workflow_steps.h"
#include "core/commons.h"
#include "registration_file/configuration.h"

#include <QLoggingCategory>

#include <nlohmann/json.hpp>

namespace {
Q_LOGGING_CATEGORY(lc, "cli_failure_text")
} // namespace

QString Cli::failureText(const std::exception &error) {
    qCInfo(lc).noquote() << "The command failed:" << QString::fromUtf8(error.what());
    // A pointer cast gives null on a mismatch, where a reference cast would throw. Keep a derived
    // type ahead of its base in this chain, or the base's broader text wins.
    if (dynamic_cast<const AuthenticationException *>(&error))
        return CliWorkflowSteps::passwordNotCorrect;
    if (dynamic_cast<const LAPIException *>(&error) ||
        dynamic_cast<const HttpClientException *>(&error))
        return CliWorkflowSteps::communicationFailed;
    if (dynamic_cast<const JsonDecodingException *>(&error) ||
        dynamic_cast<const nlohmann::json::exception *>(&error))
        return CliWorkflowSteps::invalidInformationReceived;
    if (dynamic_cast<const RSAException *>(&error))
        return QStringLiteral("The secret could not be encrypted for the camera (a Wi-Fi key may "
                              "be too long).");
    if (dynamic_cast<const RedidAveAPIException *>(&error))
        return QStringLiteral("The cloud service did not answer as expected.");
    // The agent client's and the registration file's messages are this program's own texts.
    if (const auto *agent = dynamic_cast<const TavixAPIException *>(&error))
        return agent->message().isEmpty() ? QStringLiteral("The camera's agent did not answer "
                                                           "as expected.")
                                          : agent->message();
    if (const auto *file = dynamic_cast<const ConfigurationException *>(&error))
        return file->message();
    if (const auto *other = dynamic_cast<const IOException *>(&error))
        return other->message().isEmpty() ? QStringLiteral("The command failed.")
                                          : other->message();
    // The commands' own texts.
    return QString::fromUtf8(error.what());
}

QString Cli::failureText(const std::exception_ptr &error) {
    try {
        // The pointer must hold an exception, as rethrow_exception requires one. Rethrowing
        // recovers its real type for the casts above; the last handler takes thrown values that do
        // not derive from std::exception.
        std::rethrow_exception(error);
    } catch (const std::exception &failure) {
        return failureText(failure);
    } catch (...) {
        qCInfo(lc) << "The command failed with an unknown error.";
        return QStringLiteral("The command failed.");
    }
}
