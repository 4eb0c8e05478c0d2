#pragma once

#include "core/commons.h"

#include <QByteArray>
#include <QCoroTask>
#include <QString>

#include <optional>

// A failure while reading or updating a registration file: a setting that is neither text nor
// null, or a setting read before it was set. Never carries a password or the content.
class ConfigurationException : public IOException {
public:
    using IOException::IOException;
    QString className() const override { return QStringLiteral("ConfigurationException"); }
};

// One registration file. Its plain content is JSON: an object whose member "device" holds at least
// "admin_pass", "serial_num", "user" and "pass". Make one, load it once (either form), drop it.
//
// A file that does not decrypt or is not registration-file content is not an error: loading
// completes with decrypted() empty (container form) or encrypted() empty (plain form).
class Configuration {
public:
    // The admin password; read from the container form, overwritten by the restore workflow.
    std::optional<QString> adminPassword;

    // Loads a file in container form and reads the three settings when it is a registration file.
    // Fails for a setting that is neither text nor null.
    QCoro::Task<> loadEncrypted(QByteArray bytes);
    // Loads a file in plain JSON form and encrypts it when it is a registration file. Fails when
    // the key table is not loaded.
    QCoro::Task<> loadDecrypted(QByteArray bytes);
    // Writes adminPassword, the user name and its password into the content (other members and
    // their order stay; the content becomes compact JSON) and encrypts it again.
    QCoro::Task<> update();

    // The further user's name and password. Reading one that is unset fails.
    const QString &user() const;
    const QString &userPassword() const;
    // The plain JSON content and the container text, once loaded.
    const QString &decrypted() const;
    const QString &encrypted() const;

    // Whether the text is registration-file content.
    static bool _parseCheck(const QString &text);
    // Reads the three settings from the plain content.
    void _parse();

private:
    std::optional<QString> _user;
    std::optional<QString> _userPassword;
    std::optional<QString> _decrypted;
    std::optional<QString> _encrypted;
};
