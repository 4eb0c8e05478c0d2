#include "uis/device/sd_card_formatter_dialog.h"

#include "l10n/app_localizations.h"

#include <QLoggingCategory>
#include <QPointer>

namespace {
Q_LOGGING_CATEGORY(lc, "sd_card_formatter_dialog")

using namespace SDCardFormatting;
} // namespace

SDCardFormatterDialogState::SDCardFormatterDialogState(QObject *parent)
    : StepDialogState(parent)
    , _connector(std::make_shared<LocalDeviceConnector>()) {
    // A step shown for a picture skips _enter(): "Next" and the bar follow every step change.
    connect(this, &StepDialogState::stepChanged, this,
            &SDCardFormatterDialogState::nextEnabledChanged);
    connect(this, &StepDialogState::stepChanged, this,
            &SDCardFormatterDialogState::progressChanged);
}

SDCardFormatterDialogState::~SDCardFormatterDialogState() = default;

void SDCardFormatterDialogState::setDevice(const Device &device) {
    if (_device == device)
        return;
    _device = device;
    emit deviceChanged();
}

QString SDCardFormatterDialogState::title() const {
    return AppLocalizations::current().formatASdCard();
}

void SDCardFormatterDialogState::setUserName(const QString &userName) {
    if (_userNameField == userName)
        return;
    _userNameField = userName;
    emit userNameChanged();
}

void SDCardFormatterDialogState::setPassword(const QString &password) {
    if (_passwordField == password)
        return;
    _passwordField = password;
    emit passwordChanged();
}

void SDCardFormatterDialogState::setShowPassword(bool show) {
    if (_showPassword == show)
        return;
    _showPassword = show;
    emit showPasswordChanged();
}

QString SDCardFormatterDialogState::passwordErrorText() const {
    const AppLocalizations &texts = AppLocalizations::current();
    switch (_fieldError) {
    case FieldError::passwordWrong:
        return texts.passwordIsNotCorrect();
    case FieldError::communicationFailed:
        return texts.couldNotCommunicateWithNetworkCamera();
    case FieldError::none:
        break;
    }
    return QString();
}

bool SDCardFormatterDialogState::showsProgressBar() const {
    return step() == Step::formatting || step() == Step::settingQuotasFirst;
}

void SDCardFormatterDialogState::setNimboraQuotaText(const QString &text) {
    if (_nimboraQuotaText == text)
        return;
    _nimboraQuotaText = text;
    // An empty or unreadable field keeps the last Nimbora quota, but the choice is invalid.
    const std::optional<int> typed = parsedQuota(text);
    Quotas quotas = quotasFor(_quotas.freeSpace, typed);
    if (!typed)
        quotas.nimbora = _quotas.nimbora;
    _showQuotas(quotas, !quotas.valid);
}

bool SDCardFormatterDialogState::cancelShown() const {
    return step() == Step::introducing || step() == Step::enteringPassword;
}

bool SDCardFormatterDialogState::nextEnabled() const {
    switch (step()) {
    case Step::introducing:
        return true;
    case Step::enteringPassword:
        return !_checking;
    case Step::inputtingQuotas:
        return !_quotaInvalid;
    default:
        return false;
    }
}

QString SDCardFormatterDialogState::endButtonText() const {
    const AppLocalizations &texts = AppLocalizations::current();
    return step() == Step::finished ? texts.finish() : texts.ok();
}

QString SDCardFormatterDialogState::message() const {
    const AppLocalizations &texts = AppLocalizations::current();
    switch (step()) {
    case Step::introducing:
        return texts.formattingASdCardIntroduction();
    case Step::enteringPassword:
        return texts.enterUserNameAndPasswordToProceed();
    case Step::formatting:
        return texts.formattingASdCard();
    case Step::inputtingQuotas:
        return texts.sdCardFreeSpace().arg(_quotas.freeSpace);
    case Step::settingQuotasFirst:
    case Step::settingQuotasSecond:
        return texts.settingQuotas();
    case Step::finished:
        return texts.sdCardSuccessfullyFormatted();
    case Step::showingError:
        switch (_errorCode) {
        case ErrorCode::communicationFailed:
            return texts.couldNotCommunicateWithNetworkCamera();
        case ErrorCode::formattingFailed:
            return texts.formattingFailed();
        case ErrorCode::none:
            break;
        }
        break;
    }
    return QString();
}

bool SDCardFormatterDialogState::busy() const {
    return step() == Step::formatting || step() == Step::settingQuotasFirst ||
           step() == Step::settingQuotasSecond;
}

bool SDCardFormatterDialogState::ended() const {
    return step() == Step::finished || step() == Step::showingError;
}

bool SDCardFormatterDialogState::closable() const {
    return cancelShown();
}

void SDCardFormatterDialogState::next() {
    if (previewed())
        return;
    switch (step()) {
    case Step::introducing:
        emit confirmationRequested();
        break;
    case Step::enteringPassword:
        if (!_checking)
            _checkPassword();
        break;
    case Step::inputtingQuotas:
        if (!_quotaInvalid)
            _setQuotas();
        break;
    default:
        break;
    }
}

void SDCardFormatterDialogState::confirm(bool accepted) {
    if (accepted && step() == Step::introducing && !previewed())
        switchToEnteringPasswordStep();
}

void SDCardFormatterDialogState::switchToEnteringPasswordStep() {
    _enter(Step::enteringPassword);
}

void SDCardFormatterDialogState::_aimConnector(const QString &userName, const QString &password) {
    _connector->ipAddress = _device.ipAddress;
    _connector->userName = userName;
    _connector->password = password;
}

QCoro::Task<> SDCardFormatterDialogState::_checkPassword() {
    QPointer<SDCardFormatterDialogState> self(this);
    const QString userName = _userNameField;
    const QString password = _passwordField;
    _setChecking(true);
    _aimConnector(userName, password);
    bool accepted = false;
    FieldError error = FieldError::passwordWrong;
    try {
        accepted = co_await _connector->logIn();
    } catch (const AuthenticationException &) {
        qCInfo(lc) << "The camera refused the credentials.";
    } catch (const std::exception &failure) {
        qCInfo(lc).noquote() << "The log-in failed:" << failure.what();
        error = FieldError::communicationFailed;
    } catch (...) {
        qCInfo(lc) << "The log-in failed with an unknown error.";
        error = FieldError::communicationFailed;
    }
    if (!self)
        co_return;
    _setChecking(false);
    if (step() != Step::enteringPassword)
        co_return;
    if (!accepted) {
        if (error == FieldError::passwordWrong)
            _passwordWrong = true;
        _fieldError = error;
        emit passwordErrorChanged();
        co_return;
    }
    _userName = userName;
    _password = password;
    co_await _format();
}

QCoro::Task<> SDCardFormatterDialogState::_format() {
    QPointer<SDCardFormatterDialogState> self(this);
    _setProgress(0.0);
    _enter(Step::formatting);
    const std::shared_ptr<LocalDeviceConnector> connector = _connector;
    auto progress = [self](std::optional<double> value) {
        if (self)
            self->_setProgress(value);
    };
    auto stillWanted = [self] { return !self.isNull(); };
    try {
        _aimConnector(_userName, _password);
        const bool accepted = co_await connector->formatSDCard();
        if (!self)
            co_return;
        if (!accepted) {
            _switchToErrorStep(ErrorCode::formattingFailed);
            co_return;
        }
        const Readiness readiness = co_await waitUntilReady(connector, progress, stillWanted);
        if (!self)
            co_return;
        if (readiness != Readiness::ready) {
            _switchToErrorStep(ErrorCode::communicationFailed);
            co_return;
        }
    } catch (const std::exception &failure) {
        qCInfo(lc).noquote() << "Formatting failed:" << failure.what();
        if (self)
            _switchToErrorStep(ErrorCode::communicationFailed);
        co_return;
    } catch (...) {
        qCInfo(lc) << "Formatting failed with an unknown error.";
        if (self)
            _switchToErrorStep(ErrorCode::communicationFailed);
        co_return;
    }
    co_await _switchToInputtingQuotasStep();
}

QCoro::Task<> SDCardFormatterDialogState::_switchToInputtingQuotasStep() {
    QPointer<SDCardFormatterDialogState> self(this);
    const std::shared_ptr<LocalDeviceConnector> connector = _connector;
    std::optional<SDCardQuotas> read;
    try {
        _aimConnector(_userName, _password);
        read = co_await connector->getSDCardQuotas();
    } catch (const std::exception &failure) {
        qCInfo(lc).noquote() << "The quotas could not be read:" << failure.what();
    } catch (...) {
        qCInfo(lc) << "The quotas could not be read.";
    }
    if (!self)
        co_return;
    if (!read) {
        _switchToErrorStep(ErrorCode::communicationFailed);
        co_return;
    }
    qCInfo(lc) << "totalCapability:" << read->totalCapability;
    if (read->totalCapability < 1) {
        _switchToErrorStep(ErrorCode::formattingFailed);
        co_return;
    }
    const Quotas quotas = initialQuotas(read->totalCapability);
    _nimboraQuotaText = QString::number(quotas.nimbora);
    _showQuotas(quotas, false);
    _enter(Step::inputtingQuotas);
}

QCoro::Task<> SDCardFormatterDialogState::_setQuotas() {
    QPointer<SDCardFormatterDialogState> self(this);
    const Quotas quotas = _quotas;
    _setProgress(0.0);
    _enter(Step::settingQuotasFirst);
    const std::shared_ptr<LocalDeviceConnector> connector = _connector;
    auto progress = [self](std::optional<double> value) {
        if (self)
            self->_setProgress(value);
    };
    auto stillWanted = [self] { return !self.isNull(); };
    try {
        _aimConnector(_userName, _password);
        const QuotaRequest first = firstRequest(quotas);
        const bool firstAccepted = co_await connector->setSDCardQuotas(
            first.total, first.record, first.picture, first.aiPicture);
        qCInfo(lc) << "first quota change accepted:" << firstAccepted;
        if (!self)
            co_return;
        const Readiness readiness = co_await waitUntilReady(connector, progress, stillWanted);
        if (!self)
            co_return;
        if (readiness != Readiness::ready) {
            _switchToErrorStep(ErrorCode::communicationFailed);
            co_return;
        }
        _enter(Step::settingQuotasSecond);
        _aimConnector(_userName, _password);
        const QuotaRequest second = secondRequest(quotas);
        const bool secondAccepted = co_await connector->setSDCardQuotas(
            second.total, second.record, second.picture, second.aiPicture);
        qCInfo(lc) << "second quota change accepted:" << secondAccepted;
        if (!self)
            co_return;
    } catch (const std::exception &failure) {
        qCInfo(lc).noquote() << "Setting the quotas failed:" << failure.what();
        if (self)
            _switchToErrorStep(ErrorCode::communicationFailed);
        co_return;
    } catch (...) {
        qCInfo(lc) << "Setting the quotas failed with an unknown error.";
        if (self)
            _switchToErrorStep(ErrorCode::communicationFailed);
        co_return;
    }
    _switchToFinishedStep();
}

void SDCardFormatterDialogState::_switchToFinishedStep() {
    _enter(Step::finished);
}

void SDCardFormatterDialogState::_switchToErrorStep(ErrorCode code) {
    _errorCode = code;
    _enter(Step::showingError);
}

void SDCardFormatterDialogState::_enter(Step step) {
    const bool wasEnabled = nextEnabled();
    switchTo(step);
    if (nextEnabled() != wasEnabled)
        emit nextEnabledChanged();
}

void SDCardFormatterDialogState::_setProgress(std::optional<double> progress) {
    if (_progress == progress)
        return;
    _progress = progress;
    emit progressChanged();
}

void SDCardFormatterDialogState::_setChecking(bool checking) {
    if (_checking == checking)
        return;
    const bool wasEnabled = nextEnabled();
    _checking = checking;
    emit checkingChanged();
    if (nextEnabled() != wasEnabled)
        emit nextEnabledChanged();
}

void SDCardFormatterDialogState::_showQuotas(const Quotas &quotas, bool invalid) {
    const bool wasEnabled = nextEnabled();
    _quotas = quotas;
    _quotaInvalid = invalid;
    emit quotasChanged();
    if (nextEnabled() != wasEnabled)
        emit nextEnabledChanged();
}

void SDCardFormatterDialogState::prepareForPreview(int step) {
    switch (Step(step)) {
    case Step::enteringPassword:
        _userNameField = QStringLiteral("admin");
        _passwordField = QStringLiteral("password");
        break;
    case Step::formatting:
    case Step::settingQuotasFirst:
        _progress = 4.0 / 9.0;
        break;
    case Step::inputtingQuotas: {
        const Quotas quotas = initialQuotas(30000);
        _nimboraQuotaText = QString::number(quotas.nimbora);
        _showQuotas(quotas, false);
        break;
    }
    case Step::showingError:
        _errorCode = ErrorCode::communicationFailed;
        break;
    default:
        break;
    }
}
