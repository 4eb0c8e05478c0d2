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
    : CameraStepDialogState(parent) {}

LogsReceiverDialogState::~LogsReceiverDialogState() = default;

QString LogsReceiverDialogState::title() const {
    return AppLocalizations::current().retrieveLogs();
}

bool LogsReceiverDialogState::cancelShown() const {
    return step() == Step::introducing || step() == Step::enteringPassword ||
           step() == Step::prepering;
}

// False while a password check runs, so that a second click cannot start another. next() repeats
// the test for calls that do not come from the button.
bool LogsReceiverDialogState::nextEnabled() const {
    return step() == Step::introducing || (step() == Step::enteringPassword && !checking());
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
        case ErrorCode::passwordRefused:
            return texts.passwordIsNotCorrect();
        case ErrorCode::archiveNotPacked:
            return texts.logsArchiveNotPacked();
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

// Preparing is left out although Cancel is shown there: that step is left through cancel(), which
// also ends the wait.
bool LogsReceiverDialogState::closable() const {
    return step() == Step::introducing || step() == Step::enteringPassword;
}

void LogsReceiverDialogState::next() {
    if (previewed())
        return;
    if (step() == Step::introducing)
        switchToEnteringPasswordStep();
    else if (step() == Step::enteringPassword && !checking())
        _checkPassword();
}

// Only raises a flag; the request under way is not interrupted. _prepare() looks at the flag after
// each wait and then ends without changing the step. Nothing lowers it again, so a cancelled state
// cannot prepare a second time.
void LogsReceiverDialogState::cancel() {
    if (step() == Step::prepering) {
        qCInfo(lc) << "Preparing cancelled.";
        _cancelled = true;
    }
}

void LogsReceiverDialogState::switchToEnteringPasswordStep() {
    _enter(Step::enteringPassword);
}

QCoro::Task<> LogsReceiverDialogState::_checkPassword() {
    QPointer<LogsReceiverDialogState> self(this);
    const LogIn outcome = co_await _logIn();
    if (!self)
        co_return;
    // An outcome other than failed or accepted changes no step here, so the user can try again.
    if (outcome == LogIn::failed)
        _switchToErrorStep(ErrorCode::communicationFailed);
    if (outcome == LogIn::accepted)
        co_await _prepare();
}

QCoro::Task<> LogsReceiverDialogState::_prepare() {
    QPointer<LogsReceiverDialogState> self(this);
    _enter(Step::prepering);
    const std::shared_ptr<LocalDeviceConnector> connector = _connector;
    QString url;
    try {
        _aimConnector();
        url = co_await connector->getLogsFileURL();
    } catch (const AuthenticationException &) {
        qCInfo(lc) << "The camera refused the password when asked for the archive.";
        if (self && !_cancelled)
            _switchToErrorStep(ErrorCode::passwordRefused);
        co_return;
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
    if (packing == LogsRetrieval::Packing::passwordRefused) {
        _switchToErrorStep(ErrorCode::passwordRefused);
        co_return;
    }
    if (packing != LogsRetrieval::Packing::packed) {
        _switchToErrorStep(ErrorCode::archiveNotPacked);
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
    // Straight to an owner-only temporary file as it arrives, never whole in memory; moved where
    // the user chooses once it is complete, removed when the choice is cancelled.
    auto archive = std::make_shared<LogsRetrieval::TemporaryArchive>();
    if (!archive->open()) {
        _switchToErrorStep(ErrorCode::writingFailed);
        co_return;
    }
    auto sink = [archive](const QByteArray &chunk) { return archive->write(chunk); };
    QString path;
    try {
        _aimConnector();
        const qint64 bytes = co_await connector->getLogsFileValues(filePath, sink);
        if (!self)
            co_return;
        qCInfo(lc).noquote() << bytes << "bytes received.";
        const QString title = AppLocalizations::current().enterAFileNameForLogsArchive();
        const QString proposed = proposedName;
        const QStringList extensions{QStringLiteral("tgz")};
        path = co_await FilePicker::instance().saveFile(title, proposed, extensions);
    } catch (const std::exception &failure) {
        qCInfo(lc).noquote() << "The archive could not be received:" << failure.what();
        if (self)
            _switchToErrorStep(archive->failed() ? ErrorCode::writingFailed
                                                 : ErrorCode::communicationFailed);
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
    if (archive->placeAt(target)) {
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
    // Set before the step is entered, so that message() already finds the code it needs.
    _errorCode = code;
    _enter(Step::showingError);
}

// An unknown name leaves the current code as it is and returns false.
bool LogsReceiverDialogState::_setPreviewedError(const QString &errorName) {
    const std::optional<ErrorCode> code = _enumValue<ErrorCode>(errorName);
    _errorCode = code.value_or(_errorCode);
    return code.has_value();
}

void LogsReceiverDialogState::prepareForPreview(int step) {
    switch (Step(step)) {
    case Step::enteringPassword:
        _fillPreviewCredentials();
        break;
    case Step::showingError:
        _errorCode = ErrorCode::communicationFailed;
        break;
    default:
        break;
    }
}
