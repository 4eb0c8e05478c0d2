#include "camera/password_check.h"

#include <QLoggingCategory>

namespace {
Q_LOGGING_CATEGORY(lc, "password_check")

using Verdict = PasswordCheck::Verdict;

QCoro::Task<PasswordCheck> judged(QCoro::Task<LocalDeviceConnector::LogInProof> logIn) {
    PasswordCheck check;
    try {
        switch (co_await std::move(logIn)) {
        case LocalDeviceConnector::LogInProof::proven:
            check.verdict = Verdict::accepted;
            break;
        case LocalDeviceConnector::LogInProof::notAsked:
            check.verdict = Verdict::notAsked;
            break;
        case LocalDeviceConnector::LogInProof::refused:
            check.verdict = Verdict::refused;
            break;
        }
    } catch (const AuthenticationException &) {
        // A camera refuses a wrong password at the digest stage: a wrong password, not a failure
        // to communicate.
        check.verdict = Verdict::refused;
        check.failure = std::current_exception();
    } catch (const UnsupportedAuthenticationException &) {
        // Neither a wrong password nor a failure to communicate: said as it is.
        check.verdict = Verdict::unsupported;
        check.failure = std::current_exception();
    } catch (...) {
        check.verdict = Verdict::failed;
        check.failure = std::current_exception();
    }
    if (check.failure)
        qCDebug(lc).noquote() << "The log-in ended with" << check.failureDetail();
    co_return check;
}
} // namespace

QCoro::Task<PasswordCheck> PasswordCheck::run(LocalDeviceConnector &connector) {
    // proveLogIn takes what it needs of the connector at once.
    return judged(connector.proveLogIn());
}

QString PasswordCheck::failureDetail() const {
    if (!failure)
        return QString();
    try {
        std::rethrow_exception(failure);
    } catch (const std::exception &error) {
        return QString::fromUtf8(error.what());
    } catch (...) {
        return QStringLiteral("unknown error");
    }
}
