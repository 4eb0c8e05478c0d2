/*
 * Restores a camera's registration in a fixed order: decrypt and check the file, prove that it
 * matches the camera, see that the agent answers, encrypt the file anew, then set the user, send
 * the file and wait. Steps that can fail without touching the camera come before the first write
 * to it. Failures end in an Outcome, and stillWanted is asked between the steps, so giving up
 * stops the work at the next such point but undoes nothing already done.
 */
#include "workflows/registration_restore.h"

#include "camera/tavix_api_caller.h"
#include "core/clock.h"
#include "registration_file/aes_encryption.h"
#include "registration_file/configuration.h"
#include "workflows/camera_registration.h"

#include <QLoggingCategory>

#include <nlohmann/json.hpp>

namespace {
Q_LOGGING_CATEGORY(lc, "registration_restore")

const QString adminUser = QStringLiteral("admin");

// The file's device.serial_num as text ("" when it holds none; another JSON value as its JSON
// text, which no camera's serial number equals).
QString fileSerial(const QString &content) {
    // Parsing is told not to throw: malformed text gives a discarded value, which is no object and
    // so ends as an empty serial number.
    const nlohmann::json json = nlohmann::json::parse(content.toStdString(), nullptr, false);
    // Each key is tested before it is read, because at() throws on a missing one.
    if (!json.is_object() || !json.contains("device") || !json.at("device").is_object())
        return QString();
    const nlohmann::json &device = json.at("device");
    if (!device.contains("serial_num") || device.at("serial_num").is_null())
        return QString();
    const nlohmann::json &serial = device.at("serial_num");
    // dump() serves only values that are not strings, since it would put quotes round a string: A1
    // would come back as "A1" with its quotes and match nothing.
    return QString::fromStdString(serial.is_string() ? serial.get<std::string>() : serial.dump());
}
} // namespace

namespace RegistrationRestore {

QCoro::Task<Result> restore(QByteArray fileBytes, QString ipAddress, QString cameraSerial,
                            QString adminPassword, std::shared_ptr<LocalDeviceConnector> connector,
                            quint16 agentPort, std::function<bool()> stillWanted,
                            std::function<void()> onSent) {
    // An empty function counts as "still wanted", because calling it would throw. The reference
    // stays valid across every co_await, as the parameter lives in the coroutine frame.
    const auto wanted = [&stillWanted] { return !stillWanted || stillWanted(); };
    const auto ended = [](Outcome outcome) { return Result{outcome, {}, {}}; };
    // Checked first, so that a missing key table is not mistaken for a bad file.
    if (!AESEncryption::ensureLoaded()) {
        qCWarning(lc) << "the registration-file key table is not loaded";
        co_return ended(Outcome::keyTableNotLoaded);
    }

    Configuration configuration;
    QString userName;
    QString userPassword;
    try {
        co_await configuration.loadEncrypted(fileBytes);
        // A file can fail without an exception too: empty content after decryption is judged the
        // same way. The user and password are read inside this try block, so a failure there also
        // means a bad file.
        if (configuration.decrypted().isEmpty())
            co_return ended(Outcome::notRegistrationFile);
        userName = configuration.user();
        userPassword = configuration.userPassword();
    } catch (const std::exception &error) {
        qCInfo(lc).noquote() << "not a registration file:" << error.what();
        co_return ended(Outcome::notRegistrationFile);
    }
    if (!wanted())
        co_return ended(Outcome::abandoned);

    // The file must be this camera's, and must not touch the admin account just proven.
    if (userName == adminUser) {
        // Without this stop, the user step below would find the existing admin account and give it
        // the file's password.
        qCWarning(lc) << "the file's user is the admin account: refused";
        co_return ended(Outcome::fileNamesAdmin);
    }
    if (cameraSerial.isEmpty()) {
        cameraSerial = co_await CameraRegistration::probeSerial(ipAddress);
        if (!wanted())
            co_return ended(Outcome::abandoned);
        // From here on the camera's serial number is not empty, so a file without one, which gives
        // "", can never match.
        if (cameraSerial.isEmpty())
            co_return ended(Outcome::serialUnknown);
    }
    const QString serialInFile = fileSerial(configuration.decrypted());
    if (serialInFile != cameraSerial) {
        qCWarning(lc).noquote() << "the file belongs to" << serialInFile << "not to"
                                << cameraSerial;
        co_return Result{Outcome::otherCamera, serialInFile, cameraSerial};
    }

    // Nothing changes before the agent is known to answer.
    TavixAPICaller agent(ipAddress);
    agent.setPort(agentPort);
    try {
        // Only the fact of an answer counts here; the status is logged but not judged, unlike in
        // the final wait.
        const ServerInfo info = co_await agent.getServerInfo();
        qCInfo(lc).noquote() << "agent clientStatus:" << info.clientStatus;
    } catch (const std::exception &error) {
        qCInfo(lc).noquote() << "the agent does not answer:" << error.what();
        co_return ended(Outcome::agentNotAnswering);
    }
    if (!wanted())
        co_return ended(Outcome::abandoned);

    // The content the camera will get is made, and so checked whole, before the camera is touched.
    configuration.adminPassword = adminPassword;
    // The admin password must be set before update(), which makes the encrypted content sent
    // later. A cipher failure is reported apart from a file whose content cannot be used.
    try {
        co_await configuration.update();
    } catch (const AESEncryptionException &error) {
        qCWarning(lc).noquote() << error.toString();
        co_return ended(Outcome::keyTableNotLoaded);
    } catch (const std::exception &error) {
        qCInfo(lc).noquote() << "not a registration file:" << error.what();
        co_return ended(Outcome::notRegistrationFile);
    }
    if (configuration.encrypted().isEmpty())
        co_return ended(Outcome::notRegistrationFile);
    if (!wanted())
        co_return ended(Outcome::abandoned);
    connector->userName = adminUser;
    connector->password = adminPassword;
    connector->ipAddress = ipAddress;

    try {
        const QList<User> users = co_await connector->getUsers();
        // The last point at which giving up leaves the camera as it was: reading the users changes
        // nothing, the calls below do.
        if (!wanted())
            co_return ended(Outcome::abandoned);
        // Points into `users`, which is const and lives to the end of this try block, so the
        // pointer holds across the calls below.
        const User *existing = nullptr;
        for (const User &user : users) {
            if (user.name == userName) {
                existing = &user;
                break;
            }
        }
        if (!existing) {
            // The user must exist before its permission can be set. Giving up between the two
            // calls leaves the user added but without that second step.
            co_await connector->addUser(userName, userPassword, addedUserLevel);
            if (!wanted())
                co_return ended(Outcome::abandoned);
            co_await connector->setUserPermission(userName, addedUserPermission);
        } else {
            // An existing user gets the file's password and keeps its own level, which is sent
            // back as read; its permission is not set here.
            const QString id = QString::number(existing->id);
            const QString level = QString::number(existing->level);
            co_await connector->setUserPassword(id, userName, userPassword, level);
        }
    } catch (const std::exception &error) {
        // Covers the whole user step, so a failed getUsers ends here as well, though nothing was
        // changed by then.
        qCInfo(lc).noquote() << "Exception(SendIni): " + QString::fromUtf8(error.what());
        co_return ended(Outcome::sendingFailed);
    }
    if (!wanted())
        co_return ended(Outcome::abandoned);

    try {
        // The file goes out after the user step, so the account it names is already there with the
        // matching password when the agent receives it.
        const QByteArray bytes = configuration.encrypted().toUtf8();
        co_await agent.setIniFileValues(bytes);
    } catch (const std::exception &error) {
        qCInfo(lc).noquote() << "Exception(SendIni): " + QString::fromUtf8(error.what());
        co_return ended(Outcome::sendingFailed);
    }

    // `abandoned` can thus also be returned after the agent has taken the file; onSent is not
    // called in that case.
    if (!wanted())
        co_return ended(Outcome::abandoned);
    if (onSent)
        onSent();

    // Done only once the camera is back: its agent reports itself registered.
    for (auto waited = std::chrono::milliseconds(0); waited < comeBackBound;
         waited += comeBackInterval) {
        // Sleeping first gives the agent time before it is asked. The loop counts intervals, not
        // real time: 60000 / 2000 makes 30 rounds, and slow answers from the agent come on top.
        co_await Clock::sleep(comeBackInterval);
        if (!wanted())
            co_return ended(Outcome::abandoned);
        try {
            const ServerInfo info = co_await agent.getServerInfo();
            // Any status other than 0 counts as registered.
            if (info.clientStatus != 0)
                co_return ended(Outcome::finished);
        } catch (const std::exception &error) {
            // A camera taking its file in may not answer for a moment.
            qCInfo(lc).noquote() << "the agent did not answer:" << error.what();
        }
        if (!wanted())
            co_return ended(Outcome::abandoned);
    }
    qCWarning(lc) << "the agent did not report itself registered again";
    co_return ended(Outcome::notBackInService);
}

} // namespace RegistrationRestore
