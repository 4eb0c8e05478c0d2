#pragma once

#include <QMetaType>
#include <QString>

#include <exception>
#include <string>

// Failures of input and output. Each kind of peer has its own kind of error; every error carries
// one message text and prints as its class name, ": " and the message.
class IOException : public std::exception {
public:
    explicit IOException(QString message = {})
        : _message(std::move(message)) {}

    const QString &message() const { return _message; }
    virtual QString className() const { return QStringLiteral("IOException"); }
    QString toString() const { return className() + QStringLiteral(": ") + _message; }
    const char *what() const noexcept override;

private:
    QString _message;
    mutable std::string _what;
};

#define NIMBORA_IO_EXCEPTION(Name)                                                                 \
    class Name : public IOException {                                                              \
    public:                                                                                        \
        using IOException::IOException;                                                            \
        QString className() const override { return QStringLiteral(#Name); }                       \
    };

// The cloud service refused or garbled an answer.
NIMBORA_IO_EXCEPTION(RedidAveAPIException)
// The camera's cloud agent could not be reached or answered wrongly.
NIMBORA_IO_EXCEPTION(TavixAPIException)
// The camera's local HTTP API failed; always carries an empty message.
NIMBORA_IO_EXCEPTION(LAPIException)
#undef NIMBORA_IO_EXCEPTION

// Credentials that a camera refuses.
class AuthenticationException : public IOException {
public:
    AuthenticationException()
        : IOException(QStringLiteral("Password error.")) {}
    QString className() const override { return QStringLiteral("AuthenticationException"); }
};

// A camera asks for an authentication (a scheme, an algorithm, a qop) that this program cannot
// answer: not a wrong password.
class UnsupportedAuthenticationException : public IOException {
public:
    UnsupportedAuthenticationException()
        : IOException(QStringLiteral(
              "The camera asks for an authentication this program does not support.")) {}
    QString className() const override {
        return QStringLiteral("UnsupportedAuthenticationException");
    }
};

// A camera found on the local network or typed in by IP address. A discovered camera always has a
// serial number; a typed-in one has only its IP address.
struct Device {
    Q_GADGET
    Q_PROPERTY(QString ipAddress MEMBER ipAddress)
    Q_PROPERTY(QString deviceName MEMBER deviceName)
    Q_PROPERTY(QString modelName MEMBER modelName)
    Q_PROPERTY(QString serialNumber MEMBER serialNumber)

public:
    QString ipAddress;
    QString deviceName;
    QString modelName;
    QString serialNumber;

    bool operator==(const Device &) const = default;
};
Q_DECLARE_METATYPE(Device)
