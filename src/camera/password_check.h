#pragma once

#include "camera/local_device_connector.h"

#include <QString>

#include <QCoroTask>

#include <exception>

// What a log-in on a camera's local API tells of the user name and password its connector holds:
// the one reading of the log-in that every dialog and command asking for a camera's password uses.
struct PasswordCheck {
    enum class Verdict {
        accepted,    // the camera answered its own digest challenge's answer with success
        notAsked,    // the camera took the log-in without asking for a password: it proves none
        refused,     // refused at the digest stage, or the log-in answered without success: the
                     // password is wrong ("Password is not correct")
        unsupported, // the camera asks for an authentication this program cannot answer
        failed,      // no proper exchange with the camera
    };

    Verdict verdict = Verdict::failed;
    // The error the log-in ended with: always for unsupported and failed, and for refused when
    // the camera refused the credentials at the digest stage (AuthenticationException).
    std::exception_ptr failure;

    // Logs in with the connector's address and credentials. Never throws. The connector is read
    // when this is called and not after, so it may go while the check runs.
    static QCoro::Task<PasswordCheck> run(LocalDeviceConnector &connector);

    // The failure as it prints ("AuthenticationException: Password error.", …), for the log; ""
    // when there is none.
    QString failureDetail() const;
};
