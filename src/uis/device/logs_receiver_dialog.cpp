#include "uis/device/logs_receiver_dialog.h"

#include "l10n/app_localizations.h"
#include "uis/components/file_picker.h"
#include "workflows/logs_retrieval.h"

#include <QLoggingCategory>
#include <QPointer>

namespace {
Q_LOGGING_CATEGORY(lc, "logs_receiver_dialog")

const QString proposedName = QStringLiteral("logs.tgz");
} // namespace

LogsReceiverDialogState::LogsReceiverDialogState(QObject *parent)
    : StepDialogState(parent)
    , _connector(std::make_shared<LocalDeviceConnector>()) {
    // A step shown for a picture skips _enter(): its "Next" follows every step change.
    connect(this, &StepDialogState::stepChanged, this,
            &LogsReceiverDialogState::nextEnabledChanged);
}

LogsReceiverDialogState::~LogsReceiverDialogState() = default;

void LogsReceiverDialogState::setDevice(const Device &device) {
    if (_device == device)
        return;
    _device = device;
    emit deviceChanged();
}

QString LogsReceiverDialogState::title() const {
    return AppLocalizations::current().retrieveLogs();
}

void LogsReceiverDialogState::setUserName(const QString &userName) {
    if (_userNameField == userName)
        return;
    _userNameField = userName;
    emit userNameChanged();
}

void LogsReceiverDialogState::setPassword(const QString &password) {
    if (_passwordField == password)
        return;
    _passwordField = password;
    emit passwordChanged();
}

void LogsReceiverDialogState::setShowPassword(bool show) {
    if (_showPassword == show)
        return;
    _showPassword = show;
    emit showPasswordChanged();
}

QString LogsReceiverDialogState::passwordErrorText() const {
    return _passwordWrong ? AppLocalizations::current().passwordIsNotCorrect() : QString();
}

bool LogsReceiverDialogState::cancelShown() const {
    return step() == Step::introducing || step() == Step::enteringPassword ||
           step() == Step::prepering;
}

bool LogsReceiverDialogState::nextEnabled() const {
    return step() == Step::introducing || (step() == Step::enteringPassword && !_checking);
}

QString LogsReceiverDialogState::endButtonText() const {
    const AppLocalizations &texts = AppLocalizations::current();
    return step() == Step::finished ? texts.finish() : texts.ok();
}

QString LogsReceiverDialogState::message() const {
    const AppLocalizations &texts = AppLocalizations::current();
    switch (step()) {
    case Step::introducing:
        return texts.retrievingLogsIntroduction();
    case Step::enteringPassword:
        return texts.enterUserNameAndPasswordToProceed();
    case Step::prepering:
        return texts.prepering();
    case Step::receiving:
        return texts.retrieving();
    case Step::finished:
        return texts.logsAreRetrieved();
    case Step::showingError:
        switch (_errorCode) {
        case ErrorCode::communicationFailed:
            return texts.couldNotCommunicateWithNetworkCamera();
        case ErrorCode::invalidInformationReceived:
            return texts.invalidInformationReceived();
        case ErrorCode::operationCanceled:
            return texts.operationCanceled();
        case ErrorCode::writingFailed:
            return texts.deviceInfoUnableToWrite();
        case ErrorCode::none:
            break;
        }
        break;
    }
    return QString();
}

bool LogsReceiverDialogState::busy() const {
    return step() == Step::prepering || step() == Step::receiving;
}

bool LogsReceiverDialogState::ended() const {
    return step() == Step::finished || step() == Step::showingError;
}

bool LogsReceiverDialogState::closable() const {
    return step() == Step::introducing || step() == Step::enteringPassword;
}

void LogsReceiverDialogState::next() {
    if (previewed())
        return;
    if (step() == Step::introducing)
        switchToEnteringPasswordStep();
    else if (step() == Step::enteringPassword && !_checking)
        _checkPassword();
}

void LogsReceiverDialogState::cancel() {
    if (step() == Step::prepering) {
        qCInfo(lc) << "Preparing cancelled.";
        _cancelled = true;
    }
}

void LogsReceiverDialogState::switchToEnteringPasswordStep() {
    _enter(Step::enteringPassword);
}

void LogsReceiverDialogState::_aimConnector(const QString &userName, const QString &password) {
    _connector->ipAddress = _device.ipAddress;
    _connector->userName = userName;
    _connector->password = password;
}

QCoro::Task<> LogsReceiverDialogState::_checkPassword() {
    QPointer<LogsReceiverDialogState> self(this);
    const QString userName = _userNameField;
    const QString password = _passwordField;
    _setChecking(true);
    _aimConnector(userName, password);
    bool accepted = false;
    bool failed = false;
    try {
        accepted = co_await _connector->logIn();
    } catch (const AuthenticationException &) {
        qCInfo(lc) << "The camera refused the credentials.";
    } catch (const std::exception &failure) {
        qCInfo(lc).noquote() << "The log-in failed:" << failure.what();
        failed = true;
    } catch (...) {
        qCInfo(lc) << "The log-in failed with an unknown error.";
        failed = true;
    }
    if (!self)
        co_return;
    _setChecking(false);
    if (step() != Step::enteringPassword)
        co_return;
    if (failed) {
        _switchToErrorStep(ErrorCode::communicationFailed);
        co_return;
    }
    if (!accepted) {
        _passwordWrong = true;
        emit passwordErrorChanged();
        co_return;
    }
    _userName = userName;
    _password = password;
    co_await _prepare();
}

QCoro::Task<> LogsReceiverDialogState::_prepare() {
    QPointer<LogsReceiverDialogState> self(this);
    _enter(Step::prepering);
    const std::shared_ptr<LocalDeviceConnector> connector = _connector;
    QString url;
    try {
        _aimConnector(_userName, _password);
        url = co_await connector->getLogsFileURL();
    } catch (const std::exception &failure) {
        qCInfo(lc).noquote() << "The archive's location is not known:" << failure.what();
        if (self && !_cancelled)
            _switchToErrorStep(ErrorCode::communicationFailed);
        co_return;
    } catch (...) {
        if (self && !_cancelled)
            _switchToErrorStep(ErrorCode::communicationFailed);
        co_return;
    }
    if (!self || _cancelled)
        co_return;
    qCInfo(lc).noquote() << "url:" << url;
    const std::optional<QString> filePath = LogsRetrieval::filePathFromURL(url);
    if (!filePath) {
        _switchToErrorStep(ErrorCode::invalidInformationReceived);
        co_return;
    }
    _filePath = filePath;
    qCInfo(lc).noquote() << "_filePath:" << *filePath;
    auto stillWanted = [self] { return self && !self->_cancelled; };
    LogsRetrieval::Packing packing = LogsRetrieval::Packing::abandoned;
    try {
        packing = co_await LogsRetrieval::waitUntilPacked(connector, *filePath, stillWanted);
    } catch (...) {
        packing = LogsRetrieval::Packing::timedOut;
    }
    if (!self || _cancelled)
        co_return;
    if (packing != LogsRetrieval::Packing::packed) {
        _switchToErrorStep(ErrorCode::communicationFailed);
        co_return;
    }
    qCInfo(lc) << "Packing finished. Receiving...";
    co_await _receive();
}

QCoro::Task<> LogsReceiverDialogState::_receive() {
    QPointer<LogsReceiverDialogState> self(this);
    _enter(Step::receiving);
    const std::shared_ptr<LocalDeviceConnector> connector = _connector;
    const QString filePath = _filePath.value_or(QString());
    QByteArray archive;
    QString path;
    try {
        _aimConnector(_userName, _password);
        archive = co_await connector->getLogsFileValues(filePath);
        if (!self)
            co_return;
        qCInfo(lc).noquote() << archive.size() << "bytes received.";
        const QString title = AppLocalizations::current().enterAFileNameForLogsArchive();
        const QString proposed = proposedName;
        const QStringList extensions{QStringLiteral("tgz")};
        path = co_await FilePicker::instance().saveFile(title, proposed, extensions);
    } catch (const std::exception &failure) {
        qCInfo(lc).noquote() << "The archive could not be received:" << failure.what();
        if (self)
            _switchToErrorStep(ErrorCode::communicationFailed);
        co_return;
    } catch (...) {
        if (self)
            _switchToErrorStep(ErrorCode::communicationFailed);
        co_return;
    }
    if (!self)
        co_return;
    qCInfo(lc).noquote() << "path:" << path;
    if (path.isEmpty()) {
        _switchToErrorStep(ErrorCode::operationCanceled);
        co_return;
    }
    const QString target = LogsRetrieval::withArchiveExtension(path);
    if (LogsRetrieval::writeArchive(target, archive)) {
        _switchToErrorStep(ErrorCode::writingFailed);
        co_return;
    }
    _savedPath = target;
    _switchToFinishedStep();
}

void LogsReceiverDialogState::_switchToFinishedStep() {
    _enter(Step::finished);
}

void LogsReceiverDialogState::_switchToErrorStep(ErrorCode code) {
    _errorCode = code;
    _enter(Step::showingError);
}

void LogsReceiverDialogState::_enter(Step step) {
    const bool wasEnabled = nextEnabled();
    switchTo(step);
    if (nextEnabled() != wasEnabled)
        emit nextEnabledChanged();
}

void LogsReceiverDialogState::_setChecking(bool checking) {
    if (_checking == checking)
        return;
    const bool wasEnabled = nextEnabled();
    _checking = checking;
    emit checkingChanged();
    if (nextEnabled() != wasEnabled)
        emit nextEnabledChanged();
}

void LogsReceiverDialogState::prepareForPreview(int step) {
    switch (Step(step)) {
    case Step::enteringPassword:
        _userNameField = QStringLiteral("admin");
        _passwordField = QStringLiteral("password");
        break;
    case Step::showingError:
        _errorCode = ErrorCode::communicationFailed;
        break;
    default:
        break;
    }
}
