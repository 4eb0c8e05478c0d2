#include "workflows/registration_restore.h"

#include "camera/tavix_api_caller.h"
#include "registration_file/aes_encryption.h"
#include "registration_file/configuration.h"

#include <QLoggingCategory>

namespace {
Q_LOGGING_CATEGORY(lc, "registration_restore")
} // namespace

namespace RegistrationRestore {

QCoro::Task<Outcome> restore(QByteArray fileBytes, QString ipAddress, QString adminPassword,
                             std::shared_ptr<LocalDeviceConnector> connector, quint16 agentPort,
                             std::function<bool()> stillWanted) {
    const auto wanted = [&stillWanted] { return !stillWanted || stillWanted(); };
    if (!AESEncryption::ensureLoaded()) {
        qCWarning(lc) << "the registration-file key table is not loaded";
        co_return Outcome::keyTableNotLoaded;
    }

    Configuration configuration;
    QString userName;
    QString userPassword;
    try {
        co_await configuration.loadEncrypted(fileBytes);
        if (configuration.decrypted().isEmpty())
            co_return Outcome::notRegistrationFile;
        userName = configuration.user();
        userPassword = configuration.userPassword();
    } catch (const std::exception &error) {
        qCInfo(lc).noquote() << "not a registration file:" << error.what();
        co_return Outcome::notRegistrationFile;
    }
    if (!wanted())
        co_return Outcome::abandoned;

    // The content the camera will get is made, and so checked whole, before the camera is touched.
    configuration.adminPassword = adminPassword;
    try {
        co_await configuration.update();
    } catch (const AESEncryptionException &error) {
        qCWarning(lc).noquote() << error.toString();
        co_return Outcome::keyTableNotLoaded;
    } catch (const std::exception &error) {
        qCInfo(lc).noquote() << "not a registration file:" << error.what();
        co_return Outcome::notRegistrationFile;
    }
    if (configuration.encrypted().isEmpty())
        co_return Outcome::notRegistrationFile;
    if (!wanted())
        co_return Outcome::abandoned;
    connector->userName = QStringLiteral("admin");
    connector->password = adminPassword;
    connector->ipAddress = ipAddress;

    try {
        const QList<User> users = co_await connector->getUsers();
        if (!wanted())
            co_return Outcome::abandoned;
        const User *existing = nullptr;
        for (const User &user : users) {
            if (user.name == userName) {
                existing = &user;
                break;
            }
        }
        if (!existing) {
            co_await connector->addUser(userName, userPassword, addedUserLevel);
            if (!wanted())
                co_return Outcome::abandoned;
            co_await connector->setUserPermission(userName, addedUserPermission);
        } else {
            const QString id = QString::number(existing->id);
            const QString level = QString::number(existing->level);
            co_await connector->setUserPassword(id, userName, userPassword, level);
        }
    } catch (const std::exception &error) {
        qCInfo(lc).noquote() << "Exception(SendIni): " + QString::fromUtf8(error.what());
        co_return Outcome::sendingFailed;
    }
    if (!wanted())
        co_return Outcome::abandoned;

    try {
        TavixAPICaller agent(ipAddress);
        agent.setPort(agentPort);
        const QByteArray bytes = configuration.encrypted().toUtf8();
        co_await agent.setIniFileValues(bytes);
    } catch (const std::exception &error) {
        qCInfo(lc).noquote() << "Exception(SendIni): " + QString::fromUtf8(error.what());
        co_return Outcome::sendingFailed;
    }
    co_return Outcome::finished;
}

} // namespace RegistrationRestore
