/*
 * Drives the registration of a camera as a chain of steps, where the current step decides the
 * text, the buttons and what the user may do. start() launches the coroutine that reads the cloud
 * lists and arrives at a step that asks the user; next() then launches a second chain that
 * requests the connection information, sends it and watches for the camera to appear. The
 * coroutines share the members with the setters and slots, so after a wait they check that the
 * object still exists and, where stop() is possible, that _stopped is unset. The inputs have to be
 * set before start(), because the coroutines read them as they go.
 */
#include "uis/device/device_registrator_dialog.h"

#include "camera/tavix_api_caller.h"
#include "l10n/app_localizations.h"
#include "workflows/camera_registration.h"

#include <QLoggingCategory>

namespace {
Q_LOGGING_CATEGORY(lc, "device_registrator_dialog")

const AppLocalizations &l10n() {
    return AppLocalizations::current();
}

// In a catch block: logs the failure being handled (no connection, a malformed or wrong-typed
// answer, no key table for the log-in data), which has no step of its own.
void logFailure() {
    try {
        // Throws the current exception again so that the typed handlers below can sort it. With no
        // exception being handled, a bare throw ends in std::terminate, so this must not be called
        // outside a catch block.
        throw;
    } catch (const std::exception &error) {
        qCCritical(lc).noquote() << "exception: " + QString::fromUtf8(error.what());
    } catch (...) {
        qCCritical(lc) << "exception: unknown";
    }
}
} // namespace

DeviceRegistratorDialogState::DeviceRegistratorDialogState(QObject *parent)
    : StepDialogState(parent)
    , _agentPort(TavixAPICaller::defaultPort) {
    // "Next" follows the name typed; the replaced camera's name shows in the step's text.
    connect(this, &DeviceRegistratorDialogState::cameraNameChanged, this,
            &StepDialogState::presentationChanged);
    connect(this, &DeviceRegistratorDialogState::replacedCameraChanged, this,
            &StepDialogState::presentationChanged);
}

DeviceRegistratorDialogState::~DeviceRegistratorDialogState() = default;

void DeviceRegistratorDialogState::setDevice(const Device &device) {
    // An equal value emits nothing, which keeps a QML binding that writes the same device back
    // from setting off another round of updates.
    if (_device == device)
        return;
    _device = device;
    // Overwrites a serial number that a probe may have learned for the previous device. An empty
    // one here makes switchToReceivingStep() probe the address.
    _serialNumber = device.serialNumber;
    emit inputsChanged();
    emit presentationChanged(); // texts name the device
}

void DeviceRegistratorDialogState::setProjectId(const QString &projectId) {
    if (_projectId == projectId)
        return;
    _projectId = projectId;
    emit inputsChanged();
}

// The mode decides which lists _initAsync() reads and which step comes first, so it has to be
// settled before start().
void DeviceRegistratorDialogState::setReplacing(bool replacing) {
    if (_replacing == replacing)
        return;
    _replacing = replacing;
    emit inputsChanged();
}

void DeviceRegistratorDialogState::setAdminPasswordNeeded(bool needed) {
    if (_adminPasswordNeeded == needed)
        return;
    _adminPasswordNeeded = needed;
    emit inputsChanged();
}

void DeviceRegistratorDialogState::setCloudClient(RedidAveAPICaller *client) {
    if (_cloudClient == client)
        return;
    _cloudClient = client;
    emit inputsChanged();
}

// --- Presentation ---

// A step either asks the user (introducing, introducingWhenReplacing, choosing), ends the dialog,
// or waits for the camera, the cloud or the admin password dialog.
bool DeviceRegistratorDialogState::busy() const {
    // What remains is prepering, enteringPassword, receiving, sending and checking. A new end step
    // that is not added to ended() would therefore count as busy.
    return !nextVisible() && !ended();
}

bool DeviceRegistratorDialogState::ended() const {
    const Step now = step();
    return now == Step::finished || now == Step::showingError || now == Step::showingErrorCheck ||
           now == Step::showingErrorNoCameraGroup || now == Step::showingErrorCloudRequest ||
           now == Step::showingErrorCloudList || now == Step::showingErrorOtherGroup ||
           now == Step::showingErrorNoSerial || now == Step::stoppedWaiting;
}

// The close icon works while the user is still choosing; from the request on, and in the end
// steps (which have their own closing button), it does not.
bool DeviceRegistratorDialogState::closable() const {
    return nextVisible();
}

QString DeviceRegistratorDialogState::message() const {
    // There is no default case, so a compiler can warn when a step is added without a text; the
    // empty return after the switch covers values outside the enumeration.
    switch (step()) {
    case Step::prepering:
        return l10n().prepering();
    case Step::enteringPassword:
        return l10n().waitingForAdminPassword();
    case Step::introducing:
        return QString(); // the form
    case Step::introducingWhenReplacing:
        // Passing both strings to one arg() call replaces the markers in a single pass, so a
        // device name that contains "%2" is not itself filled in.
        return l10n().startingRegistrationInsteadOfRegisteredOne().arg(_device.deviceName,
                                                                       _device.ipAddress);
    case Step::choosing:
        if (!_replacedCamera)
            return l10n().chooseANetworkCameraToReplace();
        return l10n().networkCameraChosenAsReplacementSource().arg(
            _replacedCamera->name, _replacedCamera->modelName, _device.deviceName,
            _device.ipAddress);
    case Step::receiving:
        return l10n().receivingInformationFromNimbora();
    case Step::sending:
        return l10n().sendingInformationToNetworkCamera();
    case Step::checking:
        return l10n().checkingNetworkCameraRegistration();
    case Step::finished:
        return l10n().networkCameraRegistrationSucceeded();
    case Step::showingError:
        return l10n().registrationErrorOccured();
    case Step::showingErrorCheck:
        return l10n().cameraAlreadyRegisteredInGroup();
    case Step::showingErrorNoCameraGroup:
        return l10n().noCameraGroupToRegister();
    case Step::showingErrorCloudRequest:
        return l10n().registrationRequestRefused();
    case Step::showingErrorCloudList:
        return l10n().cloudCameraListUnreadable();
    case Step::showingErrorOtherGroup:
        return l10n().cameraInAnotherGroup().arg(_groupText(_otherGroup));
    case Step::showingErrorNoSerial:
        return l10n().serialNumberUnknown();
    case Step::stoppedWaiting:
        // The flag can change while this step is already shown: stopping during sending gives the
        // second text, and once the agent has answered, switchToSendingStep() sets the flag and
        // the first text takes over.
        return _connectionInfoSent ? l10n().registrationWaitStoppedAfterSending()
                                   : l10n().registrationWaitStoppedWhileSending();
    }
    return {};
}

QString DeviceRegistratorDialogState::title() const {
    return l10n().registerTheDevice();
}

QString DeviceRegistratorDialogState::formIntroduction() const {
    return l10n().startingRegistrationForNetworkCamera().arg(_device.deviceName, _device.ipAddress);
}

QStringList DeviceRegistratorDialogState::cameraGroupNames() const {
    QStringList names;
    for (const CameraGroup &group : _cameraGroups)
        names << group.name;
    return names;
}

QString DeviceRegistratorDialogState::selectedGroupName() const {
    // Index 0 is the initial selection even before groups are read; with an empty list 0 >= 0
    // holds, so the result is an empty name instead of an access out of range.
    if (_selectedGroupIndex < 0 || _selectedGroupIndex >= _cameraGroups.size())
        return QString();
    return _cameraGroups.at(_selectedGroupIndex).name;
}

void DeviceRegistratorDialogState::setCameraName(const QString &name) {
    if (_cameraName == name)
        return;
    _cameraName = name;
    _checkCameraName(name);
}

// Stores the validity before emitting, so that listeners see name and flag agree. The constructor
// forwards the signal to presentationChanged(), which is how nextEnabled gets read again while the
// user types. Only emptiness is tested.
void DeviceRegistratorDialogState::_checkCameraName(const QString &text) {
    _cameraNameValid = !text.isEmpty();
    emit cameraNameChanged();
}

bool DeviceRegistratorDialogState::nextVisible() const {
    return step() == Step::introducing || step() == Step::introducingWhenReplacing ||
           step() == Step::choosing;
}

bool DeviceRegistratorDialogState::nextEnabled() const {
    switch (step()) {
    case Step::introducing:
        return _cameraNameValid;
    case Step::introducingWhenReplacing:
        return true;
    case Step::choosing:
        return _replacedCamera.has_value();
    default:
        return false;
    }
}

QString DeviceRegistratorDialogState::endButtonText() const {
    return step() == Step::finished ? l10n().finish() : l10n().exit();
}

// enteringPassword is left out because that wait ends through the password dialog's own result,
// and a cancelled dialog lets the workflow go on.
bool DeviceRegistratorDialogState::stoppable() const {
    const Step now = step();
    return now == Step::prepering || now == Step::receiving || now == Step::sending ||
           now == Step::checking;
}

// Fills in sample data only where none is set, so that the texts of the previewed step have
// something to name. The device is assigned directly, without setDevice(), so _serialNumber stays
// as it was.
void DeviceRegistratorDialogState::prepareForPreview(int step) {
    if (_device.ipAddress.isEmpty())
        _device = Device{QStringLiteral("192.168.0.10"), QStringLiteral("Entrance"),
                         QStringLiteral("NC-2100"), QStringLiteral("NMB21000042")};
    if (_cameraGroups.isEmpty()) {
        _cameraGroups = {CameraGroup{QStringLiteral("grp-1"), QStringLiteral("Loading Dock")},
                         CameraGroup{QStringLiteral("grp-2"), QStringLiteral("Office")}};
        emit cameraGroupsChanged();
    }
    if (Step(step) == Step::showingErrorOtherGroup && _otherGroup.isEmpty())
        _otherGroup = QStringLiteral("grp-2");
    if (Step(step) == Step::stoppedWaiting)
        _connectionInfoSent = true;
    emit inputsChanged();
}

// --- Actions ---

void DeviceRegistratorDialogState::start() {
    if (_started || previewed())
        return;
    _started = true;
    // The returned task is dropped on purpose: a QCoro task starts running at once and carries on
    // without its handle. Failures are therefore handled inside the coroutine, as no caller awaits
    // them.
    _initAsync();
}

void DeviceRegistratorDialogState::next() {
    // _requested is never reset, so a second press cannot send a second request to the cloud.
    if (_requested || !nextVisible() || !nextEnabled())
        return;
    // Replacing takes two presses: the first leads to choosing and leaves _requested unset, the
    // second, enabled once a camera is chosen, starts the request.
    if (step() == Step::introducingWhenReplacing) {
        switchToChoosingStep();
        return;
    }
    _requested = true;
    switchToReceivingStep();
}

void DeviceRegistratorDialogState::stop() {
    if (!stoppable() || _stopped)
        return;
    // Set before anything is emitted. A coroutine waiting at this moment cannot be interrupted; it
    // sees the flag when it resumes and ends without entering another step.
    _stopped = true;
    qCInfo(lc).noquote() << "Stopped by the user in step" << stepName();
    if (step() == Step::sending || step() == Step::checking)
        switchToStoppedWaitingStep();
    else
        emit closeRequested();
}

void DeviceRegistratorDialogState::selectCameraGroup(int index) {
    // The step test matters as much as the range. _targetGroup() is evaluated for the request and
    // again for the confirmation, so a selection that moved in between would make the check look
    // in the wrong group.
    if (index < 0 || index >= _cameraGroups.size() || step() != Step::introducing)
        return;
    _selectedGroupIndex = index;
    emit cameraGroupsChanged();
}

void DeviceRegistratorDialogState::chooseCamera(const QVariant &camera) {
    // Accepted only while choosing, where a later choice replaces an earlier one. Once the request
    // is under way the replaced camera, and with it the target group, stays fixed. A variant that
    // holds no Camera is ignored.
    if (step() != Step::choosing || !camera.canConvert<Camera>())
        return;
    _replacedCamera = camera.value<Camera>();
    qCDebug(lc).noquote() << "Camera chosen. camera.id: " + _replacedCamera->id;
    emit replacedCameraChanged();
    emit cameraChooserDone();
}

void DeviceRegistratorDialogState::previewReplacedCamera(const QString &name,
                                                         const QString &modelName) {
    _replacedCamera =
        Camera{QStringLiteral("cam-1"), name, modelName, QString(), QStringLiteral("grp-1")};
    emit replacedCameraChanged();
}

void DeviceRegistratorDialogState::_showCloudDeviceChooserDialog() {
    if (step() == Step::choosing)
        emit cameraChooserRequested();
}

// --- Steps ---

QCoro::Task<> DeviceRegistratorDialogState::_initAsync() {
    // A QPointer reads null once its object is destroyed. The dialog may be closed during a wait,
    // so self is tested after resuming, before a member is touched.
    QPointer<DeviceRegistratorDialogState> self(this);
    try {
        // Thrown inside the try block so that a missing client ends in showingError like a failed
        // read.
        if (!_cloudClient)
            throw RedidAveAPIException(QStringLiteral("no cloud client"));
        // The copy keeps both reads on the same project even if setProjectId() is called while the
        // first one is waiting.
        const QString projectId = _projectId;
        const QList<Camera> cameras =
            co_await CameraRegistration::readCameras(_cloudClient, projectId);
        if (!self || _stopped)
            co_return;
        if (!cameras.isEmpty())
            _cameras = cameras;
        // When replacing, the group comes from the replaced camera, so the groups are not read and
        // _cameraGroups stays empty.
        if (!_replacing) {
            // Tested again because the client is held by a QPointer and may have been destroyed
            // during the first read.
            if (!_cloudClient)
                throw RedidAveAPIException(QStringLiteral("no cloud client"));
            // Strictly: an answer that is no list is a failure to say, not a project without
            // groups.
            const QList<CameraGroup> groups = co_await _cloudClient->getCameraGroups(
                projectId, RedidAveAPICaller::ListReading::strict);
            if (!self || _stopped)
                co_return;
            if (groups.isEmpty()) {
                switchToShowingErrorNoCameraGroupStep();
                co_return;
            }
            _cameraGroups = groups;
            emit cameraGroupsChanged();
        }
    } catch (...) {
        logFailure();
        // After stop() the failure is logged but no error step is entered, since the view has
        // already been asked to close.
        if (self && !_stopped)
            switchToShowingErrorStep();
        co_return;
    }
    if (_adminPasswordNeeded)
        co_await switchToEnteringPasswordStep();
    else
        _enterFirstStep();
}

void DeviceRegistratorDialogState::_enterFirstStep() {
    if (_replacing)
        switchToIntroducingWhenReplacingStep();
    else
        switchToIntroducingStep();
}

QCoro::Task<> DeviceRegistratorDialogState::switchToEnteringPasswordStep() {
    QPointer<DeviceRegistratorDialogState> self(this);
    switchTo(Step::enteringPassword);
    AdminPasswordInputterDialogState *dialog = _adminPasswordRequest.open(
        this, _device.ipAddress, &DeviceRegistratorDialogState::adminPasswordRequested);
    const std::optional<QString> password = co_await dialog->result();
    // _stopped needs no test here: stop() does nothing in enteringPassword, and _initAsync() has
    // checked the flag before coming here.
    if (!self)
        co_return;
    // A cancelled dialog leaves the password as it was ("" at first): the workflow goes on.
    if (password)
        _adminPassword = *password;
    _enterFirstStep();
}

void DeviceRegistratorDialogState::switchToIntroducingStep() {
    switchTo(Step::introducing);
}

void DeviceRegistratorDialogState::switchToIntroducingWhenReplacingStep() {
    switchTo(Step::introducingWhenReplacing);
}

// The chooser is requested on entry, so it opens without a press of "Choose"; that button repeats
// the request through _showCloudDeviceChooserDialog(). The step is set first because
// chooseCamera() ignores a choice made in another step.
void DeviceRegistratorDialogState::switchToChoosingStep() {
    switchTo(Step::choosing);
    emit cameraChooserRequested();
}

bool DeviceRegistratorDialogState::_checkConnectionInfoReceivable() {
    if (_cameraGroups.isEmpty()) {
        switchToShowingErrorNoCameraGroupStep();
        return false;
    }
    const QString group = _targetGroup();
    // Needs a known serial number, which is why switchToReceivingStep() probes for a missing one
    // before it calls this check.
    if (CameraRegistration::findInGroup(_cameras, _serialNumber, group)) {
        switchToShowingErrorCheckStep();
        return false;
    }
    return true;
}

// The replaced camera's group takes precedence over the selection. The same result serves the
// duplicate check, the request for a new camera and the final confirmation, so these agree on the
// group.
QString DeviceRegistratorDialogState::_targetGroup() const {
    if (_replacedCamera)
        return _replacedCamera->cameraGroup;
    if (_selectedGroupIndex < 0 || _selectedGroupIndex >= _cameraGroups.size())
        return QString();
    return _cameraGroups.at(_selectedGroupIndex).id;
}

// With the groups "Loading Dock" (grp-1) and "Office" (grp-2), the id grp-2 gives "Office
// (grp-2)". When replacing, no groups have been read, so the id comes back alone.
QString DeviceRegistratorDialogState::_groupText(const QString &groupId) const {
    for (const CameraGroup &group : _cameraGroups)
        if (group.id == groupId)
            return QStringLiteral("%1 (%2)").arg(group.name, group.id);
    return groupId;
}

QCoro::Task<> DeviceRegistratorDialogState::switchToReceivingStep() {
    QPointer<DeviceRegistratorDialogState> self(this);
    if (_serialNumber.isEmpty()) {
        // A camera typed in by its address: its serial number, which the checks look for, comes
        // from a probe of that address.
        switchTo(Step::receiving);
        const QString address = _device.ipAddress;
        const QString serial = co_await CameraRegistration::probeSerial(address);
        if (!self || _stopped)
            co_return;
        if (serial.isEmpty()) {
            switchToShowingErrorNoSerialStep();
            co_return;
        }
        _serialNumber = serial;
    }
    // Skipped when replacing: _cameraGroups is empty in that mode, and the check would end in the
    // step for a project without groups.
    if (!_replacedCamera && !_checkConnectionInfoReceivable())
        co_return;
    // After a probe the step is already receiving and is not entered a second time.
    if (step() != Step::receiving)
        switchTo(Step::receiving);
    RegistrationTarget target;
    target.projectId = _projectId;
    // A replacement keeps the old camera's group and name and passes its id; for a new camera
    // replacingCameraID keeps its initial value.
    if (_replacedCamera) {
        target.cameraGroupId = _replacedCamera->cameraGroup;
        target.name = _replacedCamera->name;
        target.replacingCameraID = _replacedCamera->id;
    } else {
        target.cameraGroupId = _targetGroup();
        target.name = _cameraName;
    }
    try {
        const QString connectionInfo =
            co_await CameraRegistration::requestConnectionInfo(_cloudClient, target);
        // Stopped meanwhile: nothing goes to the camera.
        if (!self || _stopped)
            co_return;
        _connectionInfo = connectionInfo;
    } catch (...) {
        // The cloud's failure: nothing goes to the camera.
        logFailure();
        if (self && !_stopped)
            switchToShowingErrorCloudRequestStep();
        co_return;
    }
    // Nothing follows this wait, so self needs no further test if the dialog goes away during
    // sending.
    co_await switchToSendingStep();
}

QCoro::Task<> DeviceRegistratorDialogState::switchToSendingStep() {
    QPointer<DeviceRegistratorDialogState> self(this);
    switchTo(Step::sending);
    try {
        co_await CameraRegistration::send(_device.ipAddress, _agentPort, _adminPasswordNeeded,
                                          _adminPassword, _connectionInfo);
    } catch (...) {
        logFailure();
        if (self && !_stopped)
            switchToShowingErrorStep();
        co_return;
    }
    if (!self)
        co_return;
    // Set before the test of _stopped, because the text of stoppedWaiting depends on it even when
    // the user has already given up waiting.
    _connectionInfoSent = true;
    if (_stopped) {
        emit presentationChanged(); // the stopped step's text: sent, not only on its way
        co_return;
    }
    switchToCheckingStep();
    // Declared outside the try block so that a failed confirmation, which is logged and does not
    // return, still reaches the branches below with a default-constructed value.
    CameraRegistration::Confirmation confirmation;
    try {
        // Handed to confirm() so that the watching can learn that it is no longer needed. It holds
        // the QPointer by value and so stays usable after the dialog is destroyed.
        const auto stillWanted = [self] { return self && !self->_stopped; };
        confirmation = co_await CameraRegistration::confirm(
            _cloudClient, _projectId, _serialNumber, _targetGroup(),
            CameraRegistration::cameraIds(_cameras), stillWanted);
    } catch (...) {
        logFailure();
    }
    if (!self || _stopped)
        co_return;
    // The order is a ranking: the camera in its target group wins, then a sighting in another
    // group, then an unreadable list, and the general error is left for the rest.
    if (confirmation.found)
        switchToFinishedStep();
    else if (confirmation.elsewhere)
        switchToShowingErrorOtherGroupStep(confirmation.elsewhere->cameraGroup);
    else if (confirmation.listUnreadable)
        switchToShowingErrorCloudListStep();
    else
        switchToShowingErrorStep();
}

void DeviceRegistratorDialogState::switchToCheckingStep() {
    switchTo(Step::checking);
}

void DeviceRegistratorDialogState::switchToFinishedStep() {
    switchTo(Step::finished);
    // Emitted after the step change, so a listener that reads the state finds the finished step.
    emit finished();
}

void DeviceRegistratorDialogState::switchToShowingErrorStep() {
    switchTo(Step::showingError);
}

void DeviceRegistratorDialogState::switchToShowingErrorCheckStep() {
    switchTo(Step::showingErrorCheck);
}

void DeviceRegistratorDialogState::switchToShowingErrorNoCameraGroupStep() {
    switchTo(Step::showingErrorNoCameraGroup);
}

void DeviceRegistratorDialogState::switchToShowingErrorCloudRequestStep() {
    switchTo(Step::showingErrorCloudRequest);
}

void DeviceRegistratorDialogState::switchToShowingErrorCloudListStep() {
    switchTo(Step::showingErrorCloudList);
}

void DeviceRegistratorDialogState::switchToShowingErrorOtherGroupStep(const QString &groupId) {
    // Stored before the switch because message() builds the step's text from it.
    _otherGroup = groupId;
    switchTo(Step::showingErrorOtherGroup);
}

void DeviceRegistratorDialogState::switchToShowingErrorNoSerialStep() {
    switchTo(Step::showingErrorNoSerial);
}

void DeviceRegistratorDialogState::switchToStoppedWaitingStep() {
    switchTo(Step::stoppedWaiting);
}
