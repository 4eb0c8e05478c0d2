/*
 * Writes a saved registration file back to a device, one step after another, and turns the result
 * into an end step with its own text. next() starts a single run: a coroutine waits for the admin
 * password, a second one has the user pick a file, reads it whole and passes its bytes to
 * RegistrationRestore::restore(). That call reports progress through callbacks and its result as
 * an outcome, which selects the end step. stop() and the coroutine share _stopped, so that a
 * result arriving after the user has stopped waiting is dropped.
 */
#include "uis/device/device_restorer_dialog.h"

#include "camera/tavix_api_caller.h"
#include "l10n/app_localizations.h"
#include "uis/components/file_picker.h"
#include "workflows/registration_restore.h"

#include <QFile>
#include <QLoggingCategory>

namespace {
Q_LOGGING_CATEGORY(lc, "device_restorer_dialog")

const AppLocalizations &l10n() {
    return AppLocalizations::current();
}
} // namespace

DeviceRestorerDialogState::DeviceRestorerDialogState(QObject *parent)
    : StepDialogState(parent)
    , _connector(std::make_shared<LocalDeviceConnector>())
    , _agentPort(TavixAPICaller::defaultPort) {
    // The dialog has nothing to read beforehand, so it starts directly at the step that waits for
    // next().
    switchTo(Step::introducing);
}

DeviceRestorerDialogState::~DeviceRestorerDialogState() = default;

void DeviceRestorerDialogState::setDevice(const Device &device) {
    if (_device == device)
        return;
    _device = device;
    emit deviceChanged();
    emit presentationChanged(); // the first step's text names the device
}

bool DeviceRestorerDialogState::busy() const {
    return step() == Step::enteringPassword || step() == Step::waitingFile ||
           step() == Step::waitingForCamera;
}

// An end step has to be listed here; one that is missing falls to the default and the dialog would
// not count as ended.
bool DeviceRestorerDialogState::ended() const {
    switch (step()) {
    case Step::finished:
    case Step::showingErrorNotSelectFile:
    case Step::showingErrorAdmin:
    case Step::showingErrorSocket:
    case Step::showingErrorNotIniFile:
    case Step::showingErrorKeyTable:
    case Step::showingErrorOtherCamera:
    case Step::showingErrorAdminUser:
    case Step::showingErrorSerialUnknown:
    case Step::showingErrorAgent:
    case Step::showingErrorNotBack:
    case Step::stoppedWaiting:
        return true;
    default:
        return false;
    }
}

QString DeviceRestorerDialogState::message() const {
    switch (step()) {
    case Step::introducing:
        return l10n().restoringNimboraInto().arg(_device.deviceName, _device.ipAddress);
    case Step::enteringPassword:
        return l10n().waitingForAdminPassword();
    case Step::waitingFile:
        return l10n().waitingForIniFile();
    case Step::sending:
        return l10n().sendingInformationToDevice();
    case Step::waitingForCamera:
        return l10n().restoreWaitingForCamera();
    case Step::stoppedWaiting:
        return l10n().restoreWaitStopped();
    case Step::finished:
        return l10n().restorationFinished();
    case Step::showingErrorNotSelectFile:
        return l10n().noFileSelected();
    case Step::showingErrorAdmin:
        return l10n().adminPasswordNotSet();
    case Step::showingErrorSocket:
        return l10n().problemSendingTheFile();
    case Step::showingErrorNotIniFile:
        return l10n().notANimboraConfigurationFile();
    case Step::showingErrorKeyTable:
        return l10n().registrationFileKeyTableNotLoaded();
    case Step::showingErrorOtherCamera:
        // Both serial numbers are filled from the result before this step is entered. The single
        // arg() call replaces both markers in one pass, so neither value is searched for markers.
        return l10n().restoreFileOfAnotherCamera().arg(_fileSerial, _cameraSerial);
    case Step::showingErrorAdminUser:
        return l10n().restoreFileNamesAdmin();
    case Step::showingErrorSerialUnknown:
        return l10n().restoreSerialUnknown();
    case Step::showingErrorAgent:
        return l10n().restoreAgentNotAnswering();
    case Step::showingErrorNotBack:
        return l10n().restoreCameraNotBack();
    }
    return {};
}

void DeviceRestorerDialogState::prepareForPreview(int step) {
    // Stands in for the two serial numbers that a real run takes from the result, so the previewed
    // text shows NMB21000007 for the file and NMB21000042 for the camera.
    if (Step(step) == Step::showingErrorOtherCamera && _fileSerial.isEmpty()) {
        _fileSerial = QStringLiteral("NMB21000007");
        _cameraSerial = QStringLiteral("NMB21000042");
    }
    if (_device.ipAddress.isEmpty())
        setDevice(Device{QStringLiteral("192.168.0.10"), QStringLiteral("Entrance"),
                         QStringLiteral("NC-2100"), QStringLiteral("NMB21000042")});
}

QString DeviceRestorerDialogState::title() const {
    return l10n().restoreTheDevice();
}

QString DeviceRestorerDialogState::endButtonText() const {
    return step() == Step::finished ? l10n().finish() : l10n().exit();
}

// Ends the waiting, not the work already done: the coroutine stays suspended inside restore()
// until that returns, then sees _stopped and leaves stoppedWaiting in place.
void DeviceRestorerDialogState::stop() {
    if (!stoppable() || _stopped)
        return;
    _stopped = true;
    qCInfo(lc) << "Stopped waiting for the camera.";
    switchTo(Step::stoppedWaiting);
}

void DeviceRestorerDialogState::next() {
    // _started stays set, so a run that ended in an error is not repeated from the same state
    // object.
    if (_started || step() != Step::introducing)
        return;
    _started = true;
    _switchToEnteringPasswordStep();
}

QCoro::Task<> DeviceRestorerDialogState::_switchToEnteringPasswordStep() {
    QPointer<DeviceRestorerDialogState> self(this);
    switchTo(Step::enteringPassword);
    AdminPasswordInputterDialogState *dialog = _adminPasswordRequest.open(
        this, _device.ipAddress, &DeviceRestorerDialogState::adminPasswordRequested);
    const std::optional<QString> password = co_await dialog->result();
    if (!self)
        co_return;
    // Tests whether there is an answer, not whether it is empty. Unlike in the registration
    // dialog, a cancelled password dialog ends the workflow here.
    if (!password) {
        switchTo(Step::showingErrorAdmin);
        co_return;
    }
    _adminPassword = *password;
    co_await switchToSendingStep();
}

// Covers more than sending: it waits for the file, reads it, lets restore() do the transfer and
// the wait for the camera, and enters the end step. The password has to be stored before it is
// called.
QCoro::Task<> DeviceRestorerDialogState::switchToSendingStep() {
    QPointer<DeviceRestorerDialogState> self(this);
    switchTo(Step::waitingFile);
    const QStringList extensions{QStringLiteral("ini")};
    const QString title = l10n().chooseAFileToUseForRestoration();
    QString path;
    try {
        path = co_await FilePicker::instance().openFile(title, extensions);
    } catch (...) {
        // A picker that fails is treated like one closed without a choice: both leave an empty
        // path and end in showingErrorNotSelectFile.
        path.clear();
    }
    if (!self)
        co_return;
    if (path.isEmpty()) {
        switchTo(Step::showingErrorNotSelectFile);
        co_return;
    }

    switchTo(Step::sending);
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        qCInfo(lc).noquote() << "the file could not be read:" << path;
        // A file that cannot be opened shares the step of a file with the wrong content; the log
        // line above tells the two apart.
        switchTo(Step::showingErrorNotIniFile);
        co_return;
    }
    // The content is held in memory and the file closed before the long wait, so it is not kept
    // open while the camera is being restored.
    const QByteArray bytes = file.readAll();
    file.close();

    RegistrationRestore::Result result;
    try {
        const auto stillWanted = [self] { return self && !self->_stopped; };
        // Called from within restore(), it moves the dialog from sending to waitingForCamera. It
        // tests self and _stopped itself because it may run after the dialog has gone or the user
        // has stopped, and must not overwrite stoppedWaiting.
        const auto onSent = [self] {
            if (self && !self->_stopped)
                self->switchTo(Step::waitingForCamera);
        };
        result = co_await RegistrationRestore::restore(bytes, _device.ipAddress,
                                                       _device.serialNumber, _adminPassword,
                                                       _connector, _agentPort, stillWanted, onSent);
    } catch (...) {
        // Recorded as an outcome so that an exception takes the same path as a reported failure,
        // including the test for a closed or stopped dialog.
        result.outcome = RegistrationRestore::Outcome::sendingFailed;
    }
    if (!self || _stopped)
        co_return;
    switch (result.outcome) {
    case RegistrationRestore::Outcome::finished:
        switchTo(Step::finished);
        break;
    case RegistrationRestore::Outcome::notRegistrationFile:
        switchTo(Step::showingErrorNotIniFile);
        break;
    case RegistrationRestore::Outcome::keyTableNotLoaded:
        switchTo(Step::showingErrorKeyTable);
        break;
    case RegistrationRestore::Outcome::sendingFailed:
    // A stop by the user has already returned above, so an abandoned restore that gets this far is
    // shown as a sending problem.
    case RegistrationRestore::Outcome::abandoned:
        switchTo(Step::showingErrorSocket);
        break;
    case RegistrationRestore::Outcome::otherCamera:
        // The serial numbers are copied before the switch, since message() puts them into the text
        // of the new step.
        _fileSerial = result.fileSerial;
        _cameraSerial = result.cameraSerial;
        switchTo(Step::showingErrorOtherCamera);
        break;
    case RegistrationRestore::Outcome::fileNamesAdmin:
        switchTo(Step::showingErrorAdminUser);
        break;
    case RegistrationRestore::Outcome::serialUnknown:
        switchTo(Step::showingErrorSerialUnknown);
        break;
    case RegistrationRestore::Outcome::agentNotAnswering:
        switchTo(Step::showingErrorAgent);
        break;
    case RegistrationRestore::Outcome::notBackInService:
        switchTo(Step::showingErrorNotBack);
        break;
    }
}
