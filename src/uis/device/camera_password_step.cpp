#include "uis/device/camera_password_step.h"

#include "camera/password_check.h"
#include "l10n/app_localizations.h"

#include <QLoggingCategory>
#include <QPointer>

namespace {
Q_LOGGING_CATEGORY(lc, "camera_password_step")
} // namespace

CameraPasswordStepState::CameraPasswordStepState(QObject *parent)
    : StepDialogState(parent)
    , _connector(std::make_shared<LocalDeviceConnector>()) {
    // A step shown for a picture skips _enter(): "Next" follows every step change.
    connect(this, &StepDialogState::presentationChanged, this,
            &CameraPasswordStepState::nextEnabledChanged);
}

CameraPasswordStepState::~CameraPasswordStepState() = default;

void CameraPasswordStepState::setDevice(const Device &device) {
    if (_device == device)
        return;
    _device = device;
    emit deviceChanged();
}

void CameraPasswordStepState::setUserName(const QString &userName) {
    if (_userNameField == userName)
        return;
    _userNameField = userName;
    emit userNameChanged();
}

void CameraPasswordStepState::setPassword(const QString &password) {
    if (_passwordField == password)
        return;
    _passwordField = password;
    emit passwordChanged();
}

void CameraPasswordStepState::setShowPassword(bool show) {
    if (_showPassword == show)
        return;
    _showPassword = show;
    emit showPasswordChanged();
}

QString CameraPasswordStepState::passwordErrorText() const {
    const AppLocalizations &texts = AppLocalizations::current();
    switch (_fieldError) {
    case FieldError::passwordWrong:
        return texts.passwordIsNotCorrect();
    case FieldError::communicationFailed:
        return texts.couldNotCommunicateWithNetworkCamera();
    case FieldError::authenticationUnsupported:
        return texts.cameraAuthenticationNotSupported();
    case FieldError::none:
        break;
    }
    return QString();
}

QCoro::Task<CameraPasswordStepState::LogIn> CameraPasswordStepState::_logIn() {
    QPointer<CameraPasswordStepState> self(this);
    const QString userName = _userNameField;
    const QString password = _passwordField;
    _setChecking(true);
    _connector->ipAddress = _device.ipAddress;
    _connector->userName = userName;
    _connector->password = password;
    const std::shared_ptr<LocalDeviceConnector> connector = _connector;
    LogIn outcome = LogIn::refused;
    // A camera that asks for no password lets the workflow go on: its later requests need none.
    const PasswordCheck check = co_await PasswordCheck::run(*connector);
    switch (check.verdict) {
    case PasswordCheck::Verdict::accepted:
    case PasswordCheck::Verdict::notAsked:
        outcome = LogIn::accepted;
        break;
    case PasswordCheck::Verdict::refused:
        if (check.failure)
            qCInfo(lc) << "The camera refused the credentials.";
        break;
    case PasswordCheck::Verdict::unsupported:
        qCInfo(lc) << "The camera asks for an authentication this program does not support.";
        outcome = LogIn::unsupported;
        break;
    case PasswordCheck::Verdict::failed:
        qCInfo(lc).noquote() << "The log-in failed:" << check.failureDetail();
        outcome = LogIn::failed;
        break;
    }
    if (!self)
        co_return LogIn::abandoned;
    _setChecking(false);
    if (!showsCredentials())
        co_return LogIn::abandoned;
    if (outcome == LogIn::refused)
        _showFieldError(FieldError::passwordWrong);
    if (outcome == LogIn::unsupported)
        _showFieldError(FieldError::authenticationUnsupported);
    if (outcome == LogIn::accepted) {
        _userName = userName;
        _password = password;
    }
    co_return outcome;
}

void CameraPasswordStepState::previewPasswordError(const QString &errorName) {
    previewStep(QStringLiteral("enteringPassword"));
    if (const std::optional<FieldError> error = _enumValue<FieldError>(errorName))
        _showFieldError(*error);
}

void CameraPasswordStepState::previewError(const QString &errorName) {
    previewStep(QStringLiteral("showingError"));
    if (_setPreviewedError(errorName))
        emit presentationChanged();
}

void CameraPasswordStepState::_showCommunicationFailedUnderPassword() {
    _showFieldError(FieldError::communicationFailed);
}

void CameraPasswordStepState::_showFieldError(FieldError error) {
    // The password-wrong flag is not cleared again.
    if (error == FieldError::passwordWrong)
        _passwordWrong = true;
    _fieldError = error;
    emit passwordErrorChanged();
}

// Uses the accepted credentials, not the fields; they are empty until a _logIn() has returned
// accepted.
void CameraPasswordStepState::_aimConnector() {
    _connector->ipAddress = _device.ipAddress;
    _connector->userName = _userName;
    _connector->password = _password;
}

void CameraPasswordStepState::_fillPreviewCredentials() {
    // Through the setters: the view is already bound to the fields.
    setUserName(QStringLiteral("admin"));
    setPassword(QStringLiteral("password"));
}

void CameraPasswordStepState::_setChecking(bool checking) {
    if (_checking == checking)
        return;
    // The subclass may derive nextEnabled() from checking(), so it is compared before and after
    // the change and announced only if it differs.
    const bool wasEnabled = nextEnabled();
    _checking = checking;
    emit checkingChanged();
    if (nextEnabled() != wasEnabled)
        emit nextEnabledChanged();
}
