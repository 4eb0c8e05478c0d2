/*
 * Drives a batch change of camera addresses through its steps and keeps a table with one row per
 * camera. The main button starts a coroutine in two of the steps: the first builds the batch from
 * the fields and has it judged, the second proves the password on the accepted cameras and then
 * changes them. Devices, batch rows, checks and table rows share one index, so they must stay in
 * the same order. Both coroutines can outlive the dialog, so they hold a QPointer to it and test
 * that after their waits, before they touch a member. Messages, button texts and button states are
 * not stored but worked out from the step and these members, which must therefore be set before
 * the step changes.
 */
#include "uis/device/set_addresses_dialog.h"

#include "l10n/app_localizations.h"
#include "uis/local/local_devices_model.h"
#include "uis/local/site_report_saver.h"

#include <QLoggingCategory>
#include <QPointer>

#include <vector>

namespace {
Q_LOGGING_CATEGORY(lc, "set_addresses_dialog")

const AppLocalizations &texts() {
    return AppLocalizations::current();
}
} // namespace

// Rows -------------------------------------------------------------------------------------------

int SetAddressesRows::rowCount(const QModelIndex &parent) const {
    // The list is flat: a valid parent is a row, and rows have no children.
    return parent.isValid() ? 0 : int(_rows.size());
}

QVariant SetAddressesRows::data(const QModelIndex &index, int role) const {
    // An index kept from before a reset to fewer rows can point past the end, and at() asserts on
    // that.
    if (!index.isValid() || index.row() >= _rows.size())
        return {};
    const Row &row = _rows.at(index.row());
    switch (role) {
    case IpAddressRole:
        return row.camera.ipAddress;
    case DeviceNameRole:
        return row.camera.deviceName;
    case SerialNumberRole:
        return row.camera.serialNumber;
    case NewAddressRole:
        return row.newAddress;
    case StatusRole:
        return row.status;
    case StateRole:
        // Handed over as a plain number, which QML can compare with the values of the registered
        // State enum.
        return int(row.state);
    default:
        return {};
    }
}

// The delegates bind to these names, so a change here must be made in the QML too. The state goes
// out as rowState because a QML Item already has a property named state.
QHash<int, QByteArray> SetAddressesRows::roleNames() const {
    return {{IpAddressRole, "ipAddress"},
            {DeviceNameRole, "deviceName"},
            {SerialNumberRole, "serialNumber"},
            {NewAddressRole, "newAddress"},
            {StatusRole, "status"},
            {StateRole, "rowState"}};
}

void SetAddressesRows::reset(QList<Row> rows) {
    // Compared before the move replaces the old rows. Going from 3 cameras to 3 others resets the
    // model but emits no countChanged.
    const bool counted = rows.size() != _rows.size();
    beginResetModel();
    _rows = std::move(rows);
    endResetModel();
    if (counted)
        emit countChanged();
}

// Changes only where a row stands; its camera and new address stay until the next reset(). An
// index out of range is ignored.
void SetAddressesRows::set(int index, const QString &status, State state) {
    if (index < 0 || index >= _rows.size())
        return;
    _rows[index].status = status;
    _rows[index].state = state;
    const QModelIndex changed = this->index(index);
    // Naming the two roles spares the views from reading the row's other values again.
    emit dataChanged(changed, changed, {StatusRole, StateRole});
}

// State ------------------------------------------------------------------------------------------

SetAddressesDialogState::SetAddressesDialogState(QObject *parent)
    : StepDialogState(parent) {
    // The main button's state and the second button's text depend on the step, and the former also
    // on the fields, yet both notify through buttonsChanged. Without these two connections the
    // buttons would keep their old look after a step or a keystroke.
    connect(this, &StepDialogState::stepChanged, this, &SetAddressesDialogState::buttonsChanged);
    connect(this, &SetAddressesDialogState::fieldsChanged, this,
            &SetAddressesDialogState::buttonsChanged);
}

QVariantList SetAddressesDialogState::devices() const {
    QVariantList list;
    for (const Device &device : _devices)
        list << QVariant::fromValue(device);
    return list;
}

// Replaces the whole list. Each entry may be a Device or a map; an entry that is neither is
// dropped without a message, so the list can end up shorter than the one passed in.
void SetAddressesDialogState::setDevices(const QVariantList &devices) {
    _devices.clear();
    for (const QVariant &value : devices) {
        // The exact type is tested first, so a real Device is copied whole and not rebuilt from
        // the four keys of the map form, where a missing key gives an empty string.
        if (value.metaType() == QMetaType::fromType<Device>()) {
            _devices << value.value<Device>();
        } else if (value.canConvert<QVariantMap>()) {
            // A camera written out in QML ({ipAddress: …, deviceName: …}): screenshot scenes.
            const QVariantMap map = value.toMap();
            Device device;
            device.ipAddress = map.value(QStringLiteral("ipAddress")).toString();
            device.deviceName = map.value(QStringLiteral("deviceName")).toString();
            device.modelName = map.value(QStringLiteral("modelName")).toString();
            device.serialNumber = map.value(QStringLiteral("serialNumber")).toString();
            _devices << device;
        }
    }
    // Suggests the first camera's present address as the start of the row. Text already in the
    // field is kept, also when the devices are set again.
    if (!_devices.isEmpty() && _firstAddress.isEmpty())
        _firstAddress = _devices.first().ipAddress;
    QList<SetAddressesRows::Row> rows;
    for (const Device &device : _devices)
        rows.append({device, QString(), QString(), SetAddressesRows::State::Untouched});
    _rows.reset(rows);
    emit devicesChanged();
    emit fieldsChanged();
    emit stepChanged(); // the introduction counts the cameras
}

QString SetAddressesDialogState::title() const {
    return texts().setAddressesTitle();
}

// The field is a reference to one of the dialog's own members. Leaving without a signal when
// nothing changed keeps a two-way binding from QML from going round in circles.
void SetAddressesDialogState::_setField(QString &field, const QString &text) {
    if (field == text)
        return;
    field = text;
    emit fieldsChanged();
}

void SetAddressesDialogState::setDhcp(bool on) {
    if (_dhcp == on)
        return;
    _dhcp = on;
    emit fieldsChanged();
}
void SetAddressesDialogState::setFirstAddress(const QString &text) {
    // Blanks around a pasted address are dropped, so a field with nothing but blanks counts as
    // empty and keeps the main button disabled.
    _setField(_firstAddress, text.trimmed());
}
void SetAddressesDialogState::setNetmask(const QString &text) {
    _setField(_netmask, text.trimmed());
}
void SetAddressesDialogState::setGateway(const QString &text) {
    _setField(_gateway, text.trimmed());
}
void SetAddressesDialogState::setUserName(const QString &text) {
    // Not trimmed, nor is the password: a blank can be part of either.
    _setField(_userName, text);
}
void SetAddressesDialogState::setPassword(const QString &text) {
    // The mark of a wrong password goes before _setField emits fieldsChanged, because
    // passwordErrorText is read again on that signal. Setting the same password again leaves the
    // error in place.
    if (text != _password)
        _passwordWrong = false;
    _setField(_password, text);
}
void SetAddressesDialogState::setShowPassword(bool on) {
    if (_showPassword == on)
        return;
    _showPassword = on;
    emit fieldsChanged();
}

QString SetAddressesDialogState::passwordErrorText() const {
    return _passwordWrong ? texts().passwordIsNotCorrect() : QString();
}

bool SetAddressesDialogState::busy() const {
    return step() == Step::checking || step() == Step::applying;
}

QString SetAddressesDialogState::message() const {
    switch (step()) {
    case Step::entering:
        return _passwordWrong ? texts().setAddressesPasswordRefused()
                              : texts().setAddressesIntroduction().arg(_devices.size());
    case Step::checking:
        return texts().setAddressesChecking();
    case Step::previewing:
        // Depends on the checks, so they have to be in place before the step becomes previewing.
        return mainButtonEnabled() ? texts().setAddressesPreviewMessage()
                                   : texts().setAddressesNoneApplicable();
    case Step::applying:
        return texts().setAddressesApplying();
    case Step::finished:
        return texts().setAddressesSummary().arg(_changed).arg(_failed).arg(_untouched);
    }
    return {};
}

QString SetAddressesDialogState::mainButtonText() const {
    switch (step()) {
    case Step::entering:
    case Step::checking:
        return texts().setAddressesPreviewButton();
    case Step::previewing:
    case Step::applying:
        return texts().setAddressesApplyButton();
    case Step::finished:
        return texts().close();
    }
    return {};
}

// Also the guard of mainAction(), so what is false here cannot be started at all.
bool SetAddressesDialogState::mainButtonEnabled() const {
    switch (step()) {
    case Step::entering:
        // Only asks whether the fields are filled; whether the addresses make sense is for the
        // preview to judge. With DHCP the three address fields may stay empty.
        return !_devices.isEmpty() &&
               (_dhcp || (!_firstAddress.isEmpty() && !_netmask.isEmpty() && !_gateway.isEmpty()));
    case Step::previewing:
        // One accepted camera is enough: with 4 of 5 refused, Apply is enabled and changes the
        // remaining one. With no checks any_of gives false.
        return std::any_of(_checks.cbegin(), _checks.cend(), [](const NetworkBatch::Check &check) {
            return check.refusal == NetworkBatch::Refusal::none;
        });
    case Step::finished:
        return true;
    case Step::checking:
    case Step::applying:
        break;
    }
    return false;
}

QString SetAddressesDialogState::secondButtonText() const {
    switch (step()) {
    case Step::entering:
        return texts().cancel();
    case Step::checking:
        return {};
    case Step::previewing:
        return texts().setAddressesBackButton();
    case Step::applying:
        // Once a stop is asked for, the button goes away, while the step stays applying until the
        // camera in hand is done.
        return _stopRequested ? QString() : texts().setAddressesStopButton();
    case Step::finished:
        return {};
    }
    return {};
}

void SetAddressesDialogState::mainAction() {
    // A second click is dropped here: _preview() and _apply() switch to a step with a disabled
    // main button before they first wait.
    if (!mainButtonEnabled())
        return;
    switch (step()) {
    case Step::entering:
        // The returned task is not kept. A QCoro task starts at once and runs on to its end
        // without its handle, so the coroutine itself has to cope with a dialog that goes away.
        _preview();
        break;
    case Step::previewing:
        _apply();
        break;
    case Step::finished:
        close();
        break;
    case Step::checking:
    case Step::applying:
        break;
    }
}

void SetAddressesDialogState::secondAction() {
    switch (step()) {
    case Step::entering:
        close();
        break;
    case Step::previewing:
        // Only the step changes, so the fields still hold what was entered.
        switchToEnteringStep();
        break;
    case Step::applying:
        if (!_stopRequested) {
            qCInfo(lc) << "Stop: no further camera is started.";
            // Nothing is cancelled here; _apply() lets the batch read this flag through startMore.
            _stopRequested = true;
            // The step stays the same, so the second button's text needs its own signal to be read
            // again.
            emit buttonsChanged();
        }
        break;
    case Step::checking:
    case Step::finished:
        break;
    }
}

void SetAddressesDialogState::close() {
    // Closing twice emits one signal, and closing is refused while cameras are being changed. It
    // is allowed during the preview's check, whose coroutine then finds _closed set and ends.
    if (_closed || !closable())
        return;
    _closed = true;
    emit closedChanged();
}

void SetAddressesDialogState::switchToEnteringStep() {
    switchTo(Step::entering);
}
void SetAddressesDialogState::switchToCheckingStep() {
    switchTo(Step::checking);
}
void SetAddressesDialogState::switchToPreviewingStep() {
    switchTo(Step::previewing);
}
void SetAddressesDialogState::switchToApplyingStep() {
    switchTo(Step::applying);
}
void SetAddressesDialogState::_switchToFinishedStep() {
    switchTo(Step::finished);
}

// Explains a check in the row's own terms. The index must belong to the present _batch, from which
// the addresses are taken.
QString SetAddressesDialogState::_refusalText(int index, const NetworkBatch::Check &check) const {
    const NetworkBatch::Row &row = _batch.at(index);
    // Names another row by the address its camera has now, not by the new one. An otherRow of 2
    // gives the present address of the third camera; one outside the batch gives an empty text.
    const auto cameraOf = [this](int other) {
        return other >= 0 && other < _batch.size() ? _batch.at(other).ipAddress : QString();
    };
    switch (check.refusal) {
    case NetworkBatch::Refusal::none:
        return texts().setAddressesReady();
    case NetworkBatch::Refusal::malformed:
        return texts().setAddressesMalformed();
    case NetworkBatch::Refusal::outsideSubnet:
        // Passing both strings in one arg() call fills the places in a single pass, so a percent
        // sign typed into an address is not taken for a place of the second.
        return texts().setAddressesOutsideSubnet().arg(row.address, row.gateway);
    case NetworkBatch::Refusal::repeated:
        return texts().setAddressesRepeated().arg(row.address, cameraOf(check.otherRow));
    case NetworkBatch::Refusal::thisPC:
        return texts().addressOfThisPC().arg(row.address);
    case NetworkBatch::Refusal::anotherCamera:
        // The holder may be one of the batch's own cameras, which can be named, or some other
        // device, for which otherRow is negative and the text only says that the address is in
        // use.
        return check.otherRow >= 0
                   ? texts().setAddressesHeldByCamera().arg(row.address, cameraOf(check.otherRow))
                   : texts().addressInUse().arg(row.address);
    }
    return {};
}

QString SetAddressesDialogState::_outcomeText(int index, const NetworkBatch::Result &result) const {
    Q_UNUSED(index)
    using NetworkBatch::Outcome;
    switch (result.outcome) {
    case Outcome::waiting:
        return texts().setAddressesWaiting();
    case Outcome::checking:
        return texts().setAddressesCheckingPassword();
    case Outcome::changing:
        return texts().setAddressesSending();
    case Outcome::finding:
        return texts().setAddressesFinding();
    case Outcome::answers:
        return texts().cameraAnswersAt().arg(result.address);
    case Outcome::passwordNotCorrect:
        return texts().passwordIsNotCorrect();
    case Outcome::authenticationNotSupported:
        return texts().cameraAuthenticationNotSupported();
    case Outcome::communicationFailed:
        return texts().couldNotCommunicateWithNetworkCamera();
    case Outcome::invalidInformation:
        return texts().invalidInformationReceived();
    case Outcome::refused:
        return texts().networkSettingsRefused();
    case Outcome::anotherSubnet:
        return texts().cameraMovedToAnotherSubnet().arg(result.address);
    case Outcome::silent:
        return texts().cameraSilentAt().arg(result.address);
    case Outcome::notFoundByDhcp:
        return texts().cameraMovedByDhcp().arg(result.address);
    case Outcome::searchStopped:
        return texts().setAddressesSearchStopped();
    case Outcome::stopped:
        return texts().setAddressesNotStarted();
    }
    return {};
}

QCoro::Task<> SetAddressesDialogState::_preview() {
    // Becomes null when the dialog is destroyed, which can happen while the coroutine waits.
    QPointer<SetAddressesDialogState> self(this);
    _batch = _dhcp ? NetworkBatch::allByDhcp(_devices)
                   : NetworkBatch::inARow(_devices, _firstAddress, _netmask, _gateway);
    // The checks of an earlier preview belong to the old batch and must not be paired with the new
    // one.
    _checks.clear();
    QList<SetAddressesRows::Row> rows;
    for (qsizetype i = 0; i < _devices.size(); ++i)
        rows.append({_devices.at(i),
                     _batch.at(i).dhcp ? texts().setAddressesByDhcp() : _batch.at(i).address,
                     texts().setAddressesChecking(), SetAddressesRows::State::Working});
    _rows.reset(rows);
    // The table shows as soon as the step leaves entering, so the new rows are put in first.
    switchToCheckingStep();
    // Copies live in the coroutine's own frame, so they stay valid during the wait even if the
    // dialog and its members go away.
    const QList<NetworkBatch::Row> batch = _batch;
    const QStringList known = _knownAddresses;
    const QList<NetworkBatch::Check> checks = co_await NetworkBatch::preview(batch, known);
    // The pointer is tested first, since the other two read members. A result that arrives after
    // closing, or in another step, is thrown away.
    if (!self || _closed || step() != Step::checking)
        co_return;
    // Stored before the switch below, because the message and the main button of the previewing
    // step are worked out from it.
    _checks = checks;
    for (qsizetype i = 0; i < _checks.size(); ++i) {
        const bool ready = _checks.at(i).refusal == NetworkBatch::Refusal::none;
        _rows.set(int(i), _refusalText(int(i), _checks.at(i)),
                  ready ? SetAddressesRows::State::Ready : SetAddressesRows::State::Refused);
    }
    switchToPreviewingStep();
}

QCoro::Task<> SetAddressesDialogState::_apply() {
    QPointer<SetAddressesDialogState> self(this);
    // Cleared before the step changes, so that a Stop from an earlier run neither hides the button
    // nor ends this run. A Stop during the password check is kept and holds back the first change
    // too.
    _stopRequested = false;
    _changed = _failed = _untouched = 0;
    switchToApplyingStep();
    // The whole run works on copies of what was previewed, which also outlive the dialog.
    const QString user = _userName;
    const QString password = _password;
    const QList<NetworkBatch::Row> batch = _batch;
    const QList<NetworkBatch::Check> checks = _checks;

    // The password first, on every camera to change, all at once: a camera that refuses it sends
    // the installer back to the field before anything has changed.
    std::vector<std::pair<int, QCoro::Task<NetworkBatch::Outcome>>> proofs;
    for (qsizetype i = 0; i < batch.size(); ++i)
        if (checks.at(i).refusal == NetworkBatch::Refusal::none) {
            _rows.set(int(i), texts().setAddressesCheckingPassword(),
                      SetAddressesRows::State::Working);
            // The row number travels with the task because refused rows are left out: with row 1
            // of 4 refused, the three proofs belong to rows 0, 2 and 3.
            proofs.emplace_back(int(i),
                                NetworkBatch::checkPassword(batch.at(i).ipAddress, user, password));
        }
    bool refused = false;
    bool unreached = false;
    QList<std::pair<int, NetworkBatch::Outcome>> verdicts;
    // The checks are already running, so waiting for them in turn takes about as long as the
    // slowest one. All are awaited even after a failure, so that each row can show its own
    // verdict.
    for (auto &[index, proof] : proofs) {
        const NetworkBatch::Outcome verdict = co_await std::move(proof);
        verdicts.append({index, verdict});
        refused = refused || verdict == NetworkBatch::Outcome::passwordNotCorrect;
        // A verdict of waiting means that the camera took the password and waits for its turn.
        // Anything else, a wrong password included, holds back the whole batch.
        unreached = unreached || verdict != NetworkBatch::Outcome::waiting;
    }
    // The loop above uses only locals, so this test can wait until it is over; from here on
    // members are used.
    if (!self || _closed)
        co_return;
    if (unreached) {
        // Cameras that passed go back to ready, the others show why they failed.
        for (const auto &[index, verdict] : verdicts)
            _rows.set(index,
                      verdict == NetworkBatch::Outcome::waiting
                          ? texts().setAddressesReady()
                          : _outcomeText(index, NetworkBatch::Result{verdict, QString()}),
                      verdict == NetworkBatch::Outcome::waiting ? SetAddressesRows::State::Ready
                                                                : SetAddressesRows::State::Failed);
        // A wrong password outweighs a camera that could not be reached: verdicts of waiting,
        // communicationFailed and passwordNotCorrect lead to the entering step. Without a wrong
        // password the checks still stand, so Apply can be pressed again from the preview.
        if (refused) {
            _passwordWrong = true;
            emit fieldsChanged();
            switchToEnteringStep();
        } else {
            switchToPreviewingStep(); // the rows tell which camera could not be reached
        }
        co_return;
    }
    // Only the cameras to change are marked; rows refused by the preview keep their reason.
    for (const auto &[index, verdict] : verdicts)
        _rows.set(index, texts().setAddressesWaiting(), SetAddressesRows::State::Working);

    // Takes each report about a camera. The captured this may be used only after self has been
    // tested, as a report can come after the dialog is gone.
    const auto onRow = [this, self](int index, NetworkBatch::Result result) {
        if (!self)
            return;
        const bool ended = NetworkBatch::ended(result.outcome);
        SetAddressesRows::State state = SetAddressesRows::State::Working;
        // Reports of progress only update the row. The counters move on a final outcome, so they
        // add up to the cameras dealt with.
        if (ended) {
            if (NetworkBatch::succeeded(result.outcome)) {
                state = SetAddressesRows::State::Succeeded;
                ++_changed;
            } else if (result.outcome == NetworkBatch::Outcome::stopped) {
                state = SetAddressesRows::State::Untouched;
                ++_untouched;
            } else {
                state = SetAddressesRows::State::Failed;
                ++_failed;
            }
        }
        const QString text = _outcomeText(index, result);
        _rows.set(index, text, state);
        // A camera that was not started has had no action, so the site report keeps whatever it
        // had for it.
        if (ended && result.outcome != NetworkBatch::Outcome::stopped)
            _remember(index, result, text);
    };
    const auto startMore = [self] { return self && !self->_stopRequested && !self->_closed; };
    // Leaves out the Stop flag on purpose: a camera whose address has been sent is still looked
    // for after Stop, so that its row can tell where it ended.
    const auto keepLooking = [self] { return bool(self); };
    co_await NetworkBatch::applyAll(batch, checks, user, password, onRow, startMore, keepLooking);
    if (!self)
        co_return;
    // Refused cameras count as untouched, together with those Stop left out. Of 6 cameras with 1
    // refused, 3 changed, 1 failed and 1 not started, the summary gets 3, 1 and 2. The sum must be
    // complete before the switch, as the message reads it.
    for (const NetworkBatch::Check &check : checks)
        if (check.refusal != NetworkBatch::Refusal::none)
            ++_untouched;
    _switchToFinishedStep();
}

// Fills the table with made-up states for a previewed step, without asking any camera. The
// entering step shows no table and needs nothing.
void SetAddressesDialogState::prepareForPreview(int step) {
    using State = SetAddressesRows::State;
    const Step shown = static_cast<Step>(step);
    if (shown == Step::entering || _devices.isEmpty())
        return;
    _batch = NetworkBatch::inARow(_devices, _firstAddress, _netmask, _gateway);
    QList<SetAddressesRows::Row> rows;
    for (qsizetype i = 0; i < _devices.size(); ++i) {
        SetAddressesRows::Row row{_devices.at(i), _batch.at(i).address, texts().setAddressesReady(),
                                  State::Ready};
        // For the applying step with 4 cameras, row 0 has succeeded, row 1 is being looked for,
        // row 2 waits and row 3 becomes the refused one below.
        if (shown == Step::finished || (shown == Step::applying && i == 0)) {
            row.status = texts().cameraAnswersAt().arg(row.newAddress);
            row.state = State::Succeeded;
        } else if (shown == Step::applying) {
            row.status = i == 1 ? texts().setAddressesFinding() : texts().setAddressesWaiting();
            row.state = State::Working;
        }
        rows.append(row);
    }
    // One taken address, to show a refusal.
    if (rows.size() > 1) {
        rows.last().status = texts().addressInUse().arg(rows.last().newAddress);
        rows.last().state = State::Refused;
    }
    // One check for each row, so that the list matches the table.
    _checks = QList<NetworkBatch::Check>(rows.size());
    if (shown == Step::finished) {
        // Matches the refused last row: 4 cameras give 3 changed and 1 untouched, a single camera
        // gives 1 and 0.
        _changed = int(rows.size()) - (rows.size() > 1 ? 1 : 0);
        _untouched = rows.size() > 1 ? 1 : 0;
    }
    _rows.reset(rows);
}

void SetAddressesDialogState::previewPasswordRefused() {
    if (!previewed())
        return;
    _passwordWrong = true;
    emit fieldsChanged();
    // The step stays the same, but its message depends on the mark as well.
    emit stepChanged();
}

// Can be const because it writes to the shared record of last actions and not to the dialog. Runs
// for final outcomes other than stopped.
void SetAddressesDialogState::_remember(int index, const NetworkBatch::Result &result,
                                        const QString &text) const {
    // The site report tells each camera's last batch action; its cloud record stays as it was.
    const Device &camera = _devices.at(index);
    // The key comes from the camera as it was listed, before its change. The entry is held by
    // reference, so the assignments below overwrite the camera's earlier action.
    SiteReportSaver::Action &action =
        SiteReportSaver::lastActions()[LocalDevicesModel::selectionKey(camera)];
    const bool moved = NetworkBatch::succeeded(result.outcome);
    action.outcome = moved ? QStringLiteral("address changed") : QStringLiteral("failed");
    // Emptied on success, or the reason of an earlier failure would stay beside the new outcome.
    action.reason = moved ? QString() : text;
    action.time = QDateTime::currentDateTime();
}
