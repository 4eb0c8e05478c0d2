#include "uis/device/admin_password_inputter_dialog.h"

#include "l10n/app_localizations.h"

#include <QLoggingCategory>
#include <QPointer>

#include <QCoroSignal>

namespace {
// The admin password check reports under the name of the information screen that opens it.
Q_LOGGING_CATEGORY(lc, "device_information_content")
} // namespace

AdminPasswordInputterDialogState::AdminPasswordInputterDialogState(QObject *parent)
    : QObject(parent)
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
    if (_communicationFailed)
        return texts.adminPasswordCommunicationFailed();
    if (_passwordWrong)
        return texts.adminPasswordNotCorrect();
    return QString();
}

void AdminPasswordInputterDialogState::accept() {
    if (_closed || _checking)
        return;
    check();
}

void AdminPasswordInputterDialogState::cancel() {
    if (_closed)
        return;
    _result.reset();
    close();
    emit cancelled();
}

void AdminPasswordInputterDialogState::clear() {
    if (_closed)
        return;
    setPassword(QString());
    if (_passwordWrong || _communicationFailed) {
        _passwordWrong = false;
        _communicationFailed = false;
        emit errorChanged();
    }
}

QCoro::Task<std::optional<QString>> AdminPasswordInputterDialogState::result() {
    QPointer<AdminPasswordInputterDialogState> self(this);
    if (!_closed)
        co_await qCoro(this, &AdminPasswordInputterDialogState::closedChanged);
    if (!self)
        co_return std::nullopt;
    co_return _result;
}

QCoro::Task<> AdminPasswordInputterDialogState::check() {
    QPointer<AdminPasswordInputterDialogState> self(this);
    _checking = true;
    emit checkingChanged();

    _connector->ipAddress = _ipAddress;
    _connector->userName = QStringLiteral("admin");
    _connector->password = _password;
    bool accepted = false;
    bool failed = false;
    try {
        accepted = co_await _connector->logIn();
        qCInfo(lc).noquote() << "result:" << (accepted ? "true" : "false");
    } catch (const std::exception &error) {
        failed = true;
        qCInfo(lc).noquote() << "result:" << error.what();
    }
    if (!self || _closed)
        co_return;

    _checking = false;
    emit checkingChanged();
    if (accepted) {
        _result = _password;
        close();
        emit finished(_password);
        co_return;
    }
    // A refusal shows the password text; a failure to talk to the camera shows its own text.
    if (failed)
        _switchToCommunicationFailed();
    else
        _switchToPasswordWrong();
}

void AdminPasswordInputterDialogState::_switchToPasswordWrong() {
    _passwordWrong = true;
    _communicationFailed = false;
    emit errorChanged();
}

void AdminPasswordInputterDialogState::_switchToCommunicationFailed() {
    _communicationFailed = true;
    emit errorChanged();
}

void AdminPasswordInputterDialogState::close() {
    _closed = true;
    _checking = false;
    emit checkingChanged();
    emit closedChanged();
}
