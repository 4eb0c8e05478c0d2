#include "uis/device/sd_card_formatter_dialog.h"

#include "l10n/app_localizations.h"

#include <QLoggingCategory>
#include <QPointer>

namespace {
Q_LOGGING_CATEGORY(lc, "sd_card_formatter_dialog")

using namespace SDCardFormatting;
} // namespace

SDCardFormatterDialogState::SDCardFormatterDialogState(QObject *parent)
    : CameraStepDialogState(parent) {
    // A step shown for a picture skips _enter(): the bar follows every step change.
    connect(this, &StepDialogState::presentationChanged, this,
            &SDCardFormatterDialogState::progressChanged);
}

// Coroutines still waiting are not cancelled here; they find their QPointer null when they resume
// and then leave the object alone.
SDCardFormatterDialogState::~SDCardFormatterDialogState() = default;

QString SDCardFormatterDialogState::title() const {
    return AppLocalizations::current().formatASdCard();
}

bool SDCardFormatterDialogState::showsProgressBar() const {
    // The second quota change is left out: no wait with measurable progress follows it, so that
    // step has a spinner.
    return step() == Step::formatting || step() == Step::settingQuotasFirst;
}

void SDCardFormatterDialogState::setNimboraQuotaText(const QString &text) {
    // An unchanged text stops here, so a bound field that writes its own value back causes no
    // further signal.
    if (_nimboraQuotaText == text)
        return;
    _nimboraQuotaText = text;
    // An empty or unreadable field keeps the last Nimbora quota, but the choice is invalid.
    const std::optional<int> typed = parsedQuota(text);
    // The free space stays the one read from the camera; only its division follows the typed
    // number.
    Quotas quotas = quotasFor(_quotas.freeSpace, typed);
    if (!typed)
        quotas.nimbora = _quotas.nimbora;
    _showQuotas(quotas, !quotas.valid);
}

bool SDCardFormatterDialogState::cancelShown() const {
    // The format's wait (80 seconds and more) and the quota page may be left too: the camera
    // formats the card all the same, and leaving keeps it as formatted. Only the quota changes,
    // which must not stop half way, hold the dialog until they end.
    return step() == Step::introducing || step() == Step::enteringPassword ||
           step() == Step::formatting || step() == Step::inputtingQuotas;
}

bool SDCardFormatterDialogState::nextEnabled() const {
    switch (step()) {
    case Step::introducing:
        return true;
    case Step::enteringPassword:
        return !checking();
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
        case ErrorCode::noSdCard:
            return texts.noSdCard();
        case ErrorCode::passwordRefused:
            return texts.passwordIsNotCorrect();
        case ErrorCode::quotasNotSet:
            return texts.sdCardFormattedQuotasNotSet();
        case ErrorCode::quotasStopped:
            return texts.sdCardQuotasStopped();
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
    // A previewed step is only a picture, so its button must not start work on a camera.
    if (previewed())
        return;
    switch (step()) {
    case Step::introducing:
        // The step stays as it is until the view answers through confirm().
        emit confirmationRequested();
        break;
    case Step::enteringPassword:
        // next() can be called without regard to nextEnabled(), so the conditions are tested again
        // here; otherwise a second check could start beside the first.
        if (!checking())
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
    // The step is tested because an answer may come late or twice; outside the first step it
    // changes nothing.
    if (accepted && step() == Step::introducing && !previewed())
        switchToEnteringPasswordStep();
}

void SDCardFormatterDialogState::stop() {
    if (!stoppable() || previewed())
        return;
    _stopped = true;
    qCInfo(lc).noquote() << "Stopped by the user in step" << stepName();
    _switchToErrorStep(ErrorCode::quotasStopped);
}

void SDCardFormatterDialogState::switchToEnteringPasswordStep() {
    _enter(Step::enteringPassword);
}

QCoro::Task<> SDCardFormatterDialogState::_checkPassword() {
    QPointer<SDCardFormatterDialogState> self(this);
    const LogIn outcome = co_await _logIn();
    if (!self)
        co_return;
    // A failed log-in stays on the password step, so the user can try again. An outcome other than
    // the two tested here changes nothing.
    if (outcome == LogIn::failed)
        _showCommunicationFailedUnderPassword();
    if (outcome == LogIn::accepted)
        co_await _format();
}

QCoro::Task<> SDCardFormatterDialogState::_format() {
    QPointer<SDCardFormatterDialogState> self(this);
    _setProgress(0.0);
    _enter(Step::formatting);
    const std::shared_ptr<LocalDeviceConnector> connector = _connector;
    try {
        _aimConnector();
        const Formatting formatting = co_await formatCard(connector);
        if (!self)
            co_return;
        if (formatting != Formatting::accepted) {
            _switchToErrorStep(formatting == Formatting::noCard ? ErrorCode::noSdCard
                                                                : ErrorCode::formattingFailed);
            co_return;
        }
        if (co_await _waitUntilReady() != Readiness::ready || !self)
            co_return;
    } catch (...) {
        if (self)
            _communicationFailed("Formatting failed:", std::current_exception());
        co_return;
    }
    co_await _switchToInputtingQuotasStep();
}

QCoro::Task<> SDCardFormatterDialogState::_switchToInputtingQuotasStep() {
    QPointer<SDCardFormatterDialogState> self(this);
    const std::shared_ptr<LocalDeviceConnector> connector = _connector;
    // Stays empty both when the request throws and when the camera gives no quotas, so one test
    // below covers both.
    std::optional<SDCardQuotas> read;
    try {
        _aimConnector();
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
    // A card without capacity counts as a failed format, not as a communication failure: 0 ends
    // here, 1 goes on to the quota page.
    if (read->totalCapability < 1) {
        _switchToErrorStep(ErrorCode::formattingFailed);
        co_return;
    }
    const Quotas quotas = initialQuotas(read->totalCapability);
    // Set directly, not through setNimboraQuotaText(), which would calculate the quotas again from
    // the text. It comes before _showQuotas(), whose signal makes the view read it.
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
        if (self && !self->_stopped)
            self->_setProgress(value);
    };
    auto secondStarted = [self] {
        if (self && !self->_stopped)
            self->_enter(Step::settingQuotasSecond);
    };
    // Stopped: the wait ends at its next tick and the second change is not sent.
    auto stillWanted = [self] { return self && !self->_stopped; };
    QuotaSetting setting = QuotaSetting::lost;
    try {
        _aimConnector();
        setting = co_await SDCardFormatting::setQuotas(connector, quotas, progress, secondStarted,
                                                       stillWanted);
    } catch (...) {
        if (self && !_stopped)
            _communicationFailed("Setting the quotas failed:", std::current_exception());
        co_return;
    }
    if (!self || _stopped)
        co_return;
    switch (setting) {
    case QuotaSetting::set:
        _switchToFinishedStep();
        break;
    case QuotaSetting::refused:
        _switchToErrorStep(ErrorCode::quotasNotSet);
        break;
    case QuotaSetting::lost:
        _switchToErrorStep(ErrorCode::communicationFailed);
        break;
    }
}

QCoro::Task<Readiness> SDCardFormatterDialogState::_waitUntilReady() {
    QPointer<SDCardFormatterDialogState> self(this);
    // The callbacks hold the QPointer instead of a bare this, as the wait can outlast the dialog.
    // A value of nullopt makes the bar indeterminate.
    auto progress = [self](std::optional<double> value) {
        if (self)
            self->_setProgress(value);
    };
    auto stillWanted = [self] { return !self.isNull(); };
    const std::shared_ptr<LocalDeviceConnector> connector = _connector;
    const Readiness readiness = co_await waitUntilReady(connector, progress, stillWanted);
    // A camera that did not come back in time.
    if (self && readiness != Readiness::ready)
        _switchToErrorStep(ErrorCode::communicationFailed);
    // Callers get the result even if the dialog is gone, so they must test their own pointer as
    // well.
    co_return readiness;
}

void SDCardFormatterDialogState::_communicationFailed(const char *what,
                                                      std::exception_ptr failure) {
    try {
        std::rethrow_exception(failure);
    } catch (const AuthenticationException &) {
        // The password that passed the log-in is refused now (changed meanwhile).
        qCInfo(lc).noquote() << what << "the camera refused the password.";
        _switchToErrorStep(ErrorCode::passwordRefused);
        return;
    } catch (const std::exception &error) {
        qCInfo(lc).noquote() << what << error.what();
    } catch (...) {
        qCInfo(lc).noquote() << what << "an unknown error";
    }
    _switchToErrorStep(ErrorCode::communicationFailed);
}

void SDCardFormatterDialogState::_switchToFinishedStep() {
    _enter(Step::finished);
}

void SDCardFormatterDialogState::_switchToErrorStep(ErrorCode code) {
    // Set before the step changes, so a view that reads message() on that change gets the text of
    // this error.
    _errorCode = code;
    _enter(Step::showingError);
}

void SDCardFormatterDialogState::_setProgress(std::optional<double> progress) {
    // The optionals are compared, not the numbers: going from nullopt to 0.0 is a change, although
    // progress() returns 0.0 for both, because progressIndeterminate() differs.
    if (_progress == progress)
        return;
    _progress = progress;
    emit progressChanged();
}

void SDCardFormatterDialogState::_showQuotas(const Quotas &quotas, bool invalid) {
    // Read before the fields change, to signal only a real switch. On the quota page a first
    // invalid text turns true into false and signals; a second invalid text leaves it false and
    // does not.
    const bool wasEnabled = nextEnabled();
    _quotas = quotas;
    _quotaInvalid = invalid;
    emit quotasChanged();
    if (nextEnabled() != wasEnabled)
        emit nextEnabledChanged();
}

bool SDCardFormatterDialogState::_setPreviewedError(const QString &errorName) {
    const std::optional<ErrorCode> code = _enumValue<ErrorCode>(errorName);
    // An unknown name keeps the code already held, and the result tells the caller so.
    _errorCode = code.value_or(_errorCode);
    return code.has_value();
}

void SDCardFormatterDialogState::prepareForPreview(int step) {
    switch (Step(step)) {
    case Step::enteringPassword:
        _fillPreviewCredentials();
        break;
    case Step::formatting:
    case Step::settingQuotasFirst:
        // Written without a signal of its own; the connection in the constructor updates the bar
        // when the step changes. The bar stands at about 0.44.
        _progress = 4.0 / 9.0;
        break;
    case Step::inputtingQuotas: {
        // A sample capacity, divided by the same function as a real card's, so the pictured
        // numbers fit together.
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
