#include "uis/device/admin_password_inputter_dialog.h"

#include "camera/password_check.h"
#include "core/signal_wait.h"
#include "l10n/app_localizations.h"

#include <QLoggingCategory>
#include <QPointer>

#include <QCoroSignal>

namespace {
// The admin password check reports under the name of the information screen that opens it: the
// category's name is fixed by the design (the logs promise it), so it is not named after this file.
Q_LOGGING_CATEGORY(lc, "device_information_content")
} // namespace

AdminPasswordInputterDialogState::AdminPasswordInputterDialogState(QObject *parent)
    : StepDialogState(parent)
    , _connector(std::make_unique<LocalDeviceConnector>()) {}

AdminPasswordInputterDialogState::~AdminPasswordInputterDialogState() = default;

void AdminPasswordInputterDialogState::setIpAddress(const QString &ipAddress) {
    if (_ipAddress == ipAddress)
        return;
    _ipAddress = ipAddress;
    emit ipAddressChanged();
}

void AdminPasswordInputterDialogState::setPassword(const QString &password) {
    if (_password == password)
        return;
    _password = password;
    emit passwordChanged();
}

void AdminPasswordInputterDialogState::setShowPassword(bool show) {
    if (_showPassword == show)
        return;
    _showPassword = show;
    emit showPasswordChanged();
}

QString AdminPasswordInputterDialogState::errorText() const {
    const AppLocalizations &texts = AppLocalizations::current();
    if (communicationFailed() && _authenticationUnsupported)
        return texts.cameraAuthenticationNotSupported();
    if (communicationFailed())
        return texts.adminPasswordCommunicationFailed();
    if (passwordNotAsked())
        return texts.adminPasswordNotAsked();
    if (passwordWrong())
        return texts.adminPasswordNotCorrect();
    return QString();
}

void AdminPasswordInputterDialogState::accept() {
    if (closed() || checking())
        return;
    _switchToCheckingStep();
}

void AdminPasswordInputterDialogState::cancel() {
    if (closed())
        return;
    _result.reset();
    _switchToClosedStep();
    emit cancelled();
}

void AdminPasswordInputterDialogState::clear() {
    if (closed())
        return;
    setPassword(QString());
    if (passwordWrong() || communicationFailed() || passwordNotAsked())
        _switchToInputtingStep();
}

QCoro::Task<std::optional<QString>> AdminPasswordInputterDialogState::result() {
    QPointer<AdminPasswordInputterDialogState> self(this);
    // Also ends when the dialog goes away unanswered (its owner closed), so the caller never
    // waits for ever.
    if (!closed())
        co_await SignalWait(SignalWait::noLimit, this,
                            &AdminPasswordInputterDialogState::closedChanged, &QObject::destroyed);
    if (!self)
        co_return std::nullopt;
    co_return _result;
}

QCoro::Task<> AdminPasswordInputterDialogState::_switchToCheckingStep() {
    QPointer<AdminPasswordInputterDialogState> self(this);
    _enter(Step::checking);

    _connector->ipAddress = _ipAddress;
    _connector->userName = QStringLiteral("admin");
    _connector->password = _password;
    const PasswordCheck check = co_await PasswordCheck::run(*_connector);
    const bool accepted = check.verdict == PasswordCheck::Verdict::accepted;
    const bool notAsked = check.verdict == PasswordCheck::Verdict::notAsked;
    const bool unsupported = check.verdict == PasswordCheck::Verdict::unsupported;
    const bool failed = unsupported || check.verdict == PasswordCheck::Verdict::failed;
    qCInfo(lc).noquote() << "result:"
                         << (check.failure ? check.failureDetail()
                             : accepted    ? "true"
                                           : "false");
    if (!self || closed())
        co_return;
    _authenticationUnsupported = unsupported;

    if (accepted) {
        _result = _password;
        _switchToClosedStep();
        emit finished(_password);
        co_return;
    }
    // A refusal shows the password text; a failure to talk to the camera shows its own text.
    if (failed)
        _switchToCommunicationFailedStep();
    else if (notAsked)
        _switchToPasswordNotAskedStep();
    else
        _switchToPasswordWrongStep();
}

void AdminPasswordInputterDialogState::_switchToPasswordWrongStep() {
    _enter(Step::passwordWrong);
}

void AdminPasswordInputterDialogState::_switchToCommunicationFailedStep() {
    _enter(Step::communicationFailed);
}

void AdminPasswordInputterDialogState::_switchToPasswordNotAskedStep() {
    _enter(Step::passwordNotAsked);
}

void AdminPasswordInputterDialogState::_switchToInputtingStep() {
    _enter(Step::inputting);
}

void AdminPasswordInputterDialogState::_switchToClosedStep() {
    _enter(Step::closed);
}

void AdminPasswordInputterDialogState::_enter(Step step) {
    const bool wasChecking = checking();
    const QString oldError = errorText();
    if (step == Step::inputting || step == Step::passwordWrong ||
        step == Step::communicationFailed || step == Step::passwordNotAsked)
        _outcome = step;
    switchTo(step);
    if (errorText() != oldError)
        emit errorChanged();
    if (checking() != wasChecking)
        emit checkingChanged();
    if (step == Step::closed)
        emit closedChanged();
}

void AdminPasswordInputterDialogState::prepareForPreview(int step) {
    // The outcomes of a check are shown for a typed password, under the field.
    const Step shown = Step(step);
    if (shown == Step::passwordWrong || shown == Step::communicationFailed ||
        shown == Step::passwordNotAsked) {
        if (_password.isEmpty())
            setPassword(QStringLiteral("Adm1n-2026"));
        _outcome = shown;
        emit errorChanged();
    }
}
