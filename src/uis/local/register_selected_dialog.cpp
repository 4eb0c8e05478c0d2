/*
 * Runs a dialog that registers a batch of locally found cameras in a cloud project. start()
 * launches prepare(), which reads the project's cameras and groups, matches them to the rows by
 * serial number, asks each camera's agent for its status and then opens the table for choosing.
 * The edit methods alter single rows through the row model's change(), which redraws them.
 * registerCameras() and retryFailed() both lead to run(), which turns rows into jobs and receives
 * progress and outcomes by row number. Since both coroutines can outlive the dialog, they check a
 * QPointer to it after waiting.
 */
#include "uis/local/register_selected_dialog.h"

#include "camera/tavix_api_caller.h"
#include "l10n/app_localizations.h"
#include "uis/app/app_states.h"
#include "uis/local/camera_list_exporter.h"
#include "workflows/camera_registration.h"

#include <QLoggingCategory>

#include <algorithm>
#include <memory>
#include <vector>

namespace {
Q_LOGGING_CATEGORY(lc, "register_selected_dialog")

const AppLocalizations &l10n() {
    return AppLocalizations::current();
}
} // namespace

// ---- the rows

int RegisterSelectedRows::rowCount(const QModelIndex &parent) const {
    return parent.isValid() ? 0 : int(_rows.size());
}

QVariant RegisterSelectedRows::data(const QModelIndex &index, int role) const {
    // Views may ask with an index that no longer fits the list, so the bounds are checked before
    // at(), which must not get a bad position.
    if (!index.isValid() || index.row() < 0 || index.row() >= _rows.size())
        return {};
    const Row &row = _rows.at(index.row());
    switch (role) {
    case IpAddressRole:
        return row.device.ipAddress;
    case SerialNumberRole:
        return row.device.serialNumber;
    case ModelNameRole:
        return row.device.modelName;
    case DeviceNameRole:
        return row.device.deviceName;
    case GroupIndexRole:
        return row.groupIndex;
    case GroupNameRole:
        // The index is checked against the group names because rows exist before prepare() has
        // loaded any group; until then the name is empty.
        return row.groupIndex >= 0 && row.groupIndex < _groupNames.size()
                   ? _groupNames.at(row.groupIndex)
                   : QString();
    case NameRole:
        // A checked row with a record shows the record's name, since run() sends no new name for
        // it. Unchecked, the same row falls back to its own name.
        return row.record && row.included ? row.record->name : row.name;
    case IncludedRole:
        return row.included;
    case IncludableRole:
        return row.leftOutReason.isEmpty();
    case ReplacingRole:
        return row.record.has_value();
    case NoteRole:
        if (!row.leftOutReason.isEmpty())
            return row.leftOutReason;
        // Both values go in with one arg() call, so a camera name that happens to contain "%2" is
        // not itself taken for a placeholder, as it would be with chained calls.
        if (row.record)
            return l10n().replaceItsRecord().arg(row.record->name, row.recordGroupName);
        return QString();
    case StatusRole:
        // The state picks which stored text is shown, so progress and outcome can both be filled.
        // A pending row tells its progress if it is checked, and that the user left it out if not;
        // the ended states fall to the default and show the outcome.
        switch (row.state) {
        case RowState::pending:
            return row.included ? row.progress : l10n().leftOutByUser();
        case RowState::running:
            return row.progress;
        case RowState::leftOut:
            return l10n().leftOutByUser();
        default:
            return row.outcome;
        }
    case StateRole:
        return int(row.state);
    case ToneRole:
        // Just two states are coloured: a row that was not finished or not started stays plain,
        // like one still waiting.
        return row.state == RowState::registered ? goodTone
               : row.state == RowState::failed   ? badTone
                                                 : plainTone;
    default:
        return {};
    }
}

QHash<int, QByteArray> RegisterSelectedRows::roleNames() const {
    // The views bind to these strings, so a renamed entry has to be renamed there too. The state
    // is called "rowState" because a QML Item already has a property named "state".
    return {{IpAddressRole, "ipAddress"},
            {SerialNumberRole, "serialNumber"},
            {ModelNameRole, "modelName"},
            {DeviceNameRole, "deviceName"},
            {GroupIndexRole, "groupIndex"},
            {GroupNameRole, "groupName"},
            {NameRole, "name"},
            {IncludedRole, "included"},
            {IncludableRole, "includable"},
            {ReplacingRole, "replacing"},
            {NoteRole, "note"},
            {StatusRole, "status"},
            {StateRole, "rowState"},
            {ToneRole, "tone"}};
}

// Replaces the whole list, which makes attached views rebuild their rows. It is meant for a new
// set of rows; edits to one row go through change().
void RegisterSelectedRows::reset(const QList<Row> &rows) {
    beginResetModel();
    _rows = rows;
    endResetModel();
}

// The way to edit a row in place: the function alters the row first and the views are told
// afterwards, so they read the new values. No roles are named in the signal, so all of the row's
// roles are read again. A row number outside the list is ignored and the function is not called.
void RegisterSelectedRows::change(int row, const std::function<void(Row &)> &how) {
    if (row < 0 || row >= _rows.size())
        return;
    how(_rows[row]);
    emit dataChanged(index(row), index(row));
}

// ---- the dialog

RegisterSelectedDialogState::RegisterSelectedDialogState(QObject *parent)
    : StepDialogState(parent) {
    // The saver's busy state is passed on as this object's own signal, so a view needs to watch
    // the dialog state alone.
    connect(&_reportSaver, &SiteReportSaver::busyChanged, this,
            &RegisterSelectedDialogState::reportBusyChanged);
    // What the form and the summary show depends on the step too.
    connect(this, &StepDialogState::stepChanged, this, &RegisterSelectedDialogState::formChanged);
    connect(this, &StepDialogState::stepChanged, this,
            &RegisterSelectedDialogState::progressChanged);
}

RegisterSelectedDialogState::~RegisterSelectedDialogState() {
    // A run still going ends by itself: no new camera starts, the waiting ones get their last
    // check, and nothing is told to this state any more.
    _stopRequested = true;
}

void RegisterSelectedDialogState::setCloudClient(RedidAveAPICaller *client) {
    if (_cloudClient == client)
        return;
    _cloudClient = client;
    // The saver gets the client by property name, so a renamed property there would not show up
    // when compiling.
    _reportSaver.setProperty("cloudClient", QVariant::fromValue(client));
    emit cloudClientChanged();
}

QVariantList RegisterSelectedDialogState::devices() const {
    QVariantList list;
    for (const Device &device : _devices)
        list.append(QVariant::fromValue(device));
    return list;
}

void RegisterSelectedDialogState::setDevices(const QVariantList &devices) {
    QList<Device> list;
    // Values that hold no Device are skipped. The row numbers follow the resulting list, not the
    // one passed in.
    for (const QVariant &value : devices)
        if (value.canConvert<Device>())
            list.append(value.value<Device>());
    setDeviceList(list);
}

void RegisterSelectedDialogState::setDeviceList(const QList<Device> &devices) {
    // An equal list changes nothing, so setting the same devices again keeps the user's names,
    // groups and check marks. A different list builds new rows that know nothing of cloud records
    // or agents; prepare() adds that, so the devices belong here before start().
    if (devices == _devices)
        return;
    _devices = devices;
    QList<RegisterSelectedRows::Row> rows;
    for (const Device &device : devices) {
        RegisterSelectedRows::Row row;
        row.device = device;
        row.name = device.deviceName;
        rows.append(row);
    }
    _rows.reset(rows);
    emit devicesChanged();
    emit formChanged();
}

QStringList RegisterSelectedDialogState::groupNames() const {
    QStringList names;
    for (const CameraGroup &group : _groups)
        names << group.name;
    return names;
}

// Falls back to the id when the group is not in the list, so a record in an unlisted group still
// shows something that identifies it.
QString RegisterSelectedDialogState::_groupName(const QString &groupId) const {
    for (const CameraGroup &group : _groups)
        if (group.id == groupId)
            return group.name;
    return groupId;
}

void RegisterSelectedDialogState::setSameGroupForAll(bool same) {
    if (_sameGroupForAll == same)
        return;
    _sameGroupForAll = same;
    // Switching on moves every row to the common group and overwrites groups chosen row by row.
    // Switching off leaves the rows as they are, as the starting point for single choices.
    if (same)
        for (int row = 0; row < _rows.count(); ++row)
            _rows.change(row, [this](auto &r) { r.groupIndex = _commonGroupIndex; });
    emit formChanged();
}

void RegisterSelectedDialogState::setCommonGroupIndex(int index) {
    // With no groups loaded yet, any index is refused. The index is remembered even while rows
    // have their own groups, and takes effect when one group for all is switched on.
    if (index < 0 || index >= _groups.size() || index == _commonGroupIndex)
        return;
    _commonGroupIndex = index;
    if (_sameGroupForAll)
        for (int row = 0; row < _rows.count(); ++row)
            _rows.change(row, [index](auto &r) { r.groupIndex = index; });
    emit formChanged();
}

void RegisterSelectedDialogState::setNamePattern(const QString &pattern) {
    if (_namePattern == pattern)
        return;
    _namePattern = pattern;
    emit formChanged();
}

// Counts checked rows only: unchecking the last camera that needs the password also lifts the
// demand for it in registerEnabled() and retryFailed().
bool RegisterSelectedDialogState::passwordNeeded() const {
    return std::any_of(_rows.rows().cbegin(), _rows.rows().cend(),
                       [](const auto &row) { return row.included && row.needsPassword; });
}

void RegisterSelectedDialogState::setAdminPassword(const QString &password) {
    if (_adminPassword == password)
        return;
    _adminPassword = password;
    // The error spoke of the former password. Clearing it also lets _takeOutcome() set it again,
    // as that sets it only while it is empty.
    _passwordError.clear();
    emit formChanged();
}

bool RegisterSelectedDialogState::registerEnabled() const {
    if (step() != Step::choosing || _groups.isEmpty())
        return false;
    bool any = false;
    for (const RegisterSelectedRows::Row &row : _rows.rows()) {
        if (!row.included)
            continue;
        // One checked new camera without a name blocks the whole batch. A row with a record may
        // have an empty name, because the record's own is shown and no name is sent.
        if (!row.record && row.name.trimmed().isEmpty())
            return false;
        any = true;
    }
    // At least one checked row is required: with all rows unchecked the loop finds nothing to
    // object to, yet there is nothing to register.
    return any && (!passwordNeeded() || !_adminPassword.isEmpty());
}

bool RegisterSelectedDialogState::showsTable() const {
    return step() == Step::choosing || step() == Step::running || step() == Step::stopping ||
           step() == Step::done;
}

bool RegisterSelectedDialogState::retryEnabled() const {
    if (step() != Step::done)
        return false;
    return std::any_of(_rows.rows().cbegin(), _rows.rows().cend(), [](const auto &row) {
        return row.state == RowState::failed || row.state == RowState::notFinished ||
               row.state == RowState::notStarted;
    });
}

QString RegisterSelectedDialogState::summary() const {
    // Also filled while the run goes on: _takeOutcome() emits progressChanged for each camera that
    // ends, so the counts grow row by row.
    if (step() != Step::done && step() != Step::running && step() != Step::stopping)
        return QString();
    int registered = 0, failed = 0, unfinished = 0;
    QStringList left;
    for (const RegisterSelectedRows::Row &row : _rows.rows()) {
        registered += row.state == RowState::registered ? 1 : 0;
        failed += row.state == RowState::failed ? 1 : 0;
        unfinished += row.state == RowState::notFinished ? 1 : 0;
        if (row.state == RowState::notStarted)
            left << row.device.ipAddress;
    }
    const AppLocalizations &texts = l10n();
    QStringList parts{texts.batchSummaryRegistered().arg(registered)};
    if (unfinished > 0)
        parts << texts.batchSummaryNotFinished().arg(unfinished);
    parts << texts.batchSummaryFailed().arg(failed);
    QString text = parts.join(texts.listSeparator());
    if (!left.isEmpty())
        text += QLatin1Char('\n') + texts.batchSummaryLeft().arg(left.join(texts.listSeparator()));
    return text;
}

QString RegisterSelectedDialogState::title() const {
    return l10n().registerSelectedTitle();
}

bool RegisterSelectedDialogState::busy() const {
    // Stopping still counts as busy, because cameras already under way are waited for until
    // runBatch() returns.
    return step() == Step::preparing || step() == Step::running || step() == Step::stopping;
}

QString RegisterSelectedDialogState::message() const {
    switch (step()) {
    case Step::preparing:
        return l10n().readingCamerasAndGroups();
    case Step::showingError:
        return _errorMessage;
    default:
        return QString();
    }
}

void RegisterSelectedDialogState::switchToPreparingStep() {
    switchTo(Step::preparing);
}

void RegisterSelectedDialogState::switchToChoosingStep() {
    switchTo(Step::choosing);
    emit formChanged();
}

void RegisterSelectedDialogState::switchToRunningStep() {
    switchTo(Step::running);
    emit formChanged();
    emit progressChanged();
}

void RegisterSelectedDialogState::switchToStoppingStep() {
    switchTo(Step::stopping);
    emit progressChanged();
}

void RegisterSelectedDialogState::switchToDoneStep() {
    switchTo(Step::done);
    emit formChanged();
    emit progressChanged();
}

void RegisterSelectedDialogState::switchToShowingErrorStep(const QString &message) {
    // The message must be stored before the step changes: the change makes views read message(),
    // which would otherwise still give the former text.
    _errorMessage = message;
    switchTo(Step::showingError);
}

void RegisterSelectedDialogState::start() {
    // Preparing happens once per dialog, and not at all in a preview, whose sample rows it would
    // replace.
    if (_started || previewed())
        return;
    _started = true;
    // The pointer is a parameter, not a capture: parameters are copied into the coroutine's frame,
    // while the captures of this temporary lambda would be gone after the first suspension. The
    // catch is here because nobody awaits the task, so an exception leaving it would go unnoticed.
    [](QPointer<RegisterSelectedDialogState> self) -> QCoro::Task<> {
        try {
            co_await self->prepare();
        } catch (const std::exception &error) {
            qCWarning(lc).noquote() << "Opening failed:" << error.what();
            if (self)
                self->switchToShowingErrorStep(l10n().cameraGroupsUnreadable());
        }
    }(this);
}

QCoro::Task<> RegisterSelectedDialogState::prepare() {
    QPointer<RegisterSelectedDialogState> self(this);
    switchToPreparingStep();
    _projectId = AppStates::commonStateProvider().currentProjectID();
    // The client and the project id are copied into the coroutine's frame, so they can still be
    // used after a wait during which this object was destroyed. The QPointer also tells whether
    // the client itself is gone, which is checked before the second request.
    const QPointer<RedidAveAPICaller> cloud = _cloudClient;
    const QString projectId = _projectId;
    // 1. The project's cameras (every page) and groups, strictly: a list that cannot be read is
    // no empty project.
    QList<Camera> cameras;
    QList<CameraGroup> groups;
    try {
        cameras = co_await CameraRegistration::readCameras(cloud, projectId,
                                                           RedidAveAPICaller::ListReading::strict);
        if (!cloud)
            throw RedidAveAPIException(QStringLiteral("the cloud client is gone"));
        groups = co_await cloud->getCameraGroups(projectId, RedidAveAPICaller::ListReading::strict);
    } catch (const std::exception &error) {
        qCWarning(lc).noquote() << "The project could not be read:" << error.what();
        if (self)
            switchToShowingErrorStep(l10n().cameraGroupsUnreadable());
        co_return;
    }
    if (!self)
        co_return;
    // Without a group there is nowhere to put a new camera, so the dialog ends in the error step
    // and no agent is asked.
    if (groups.isEmpty()) {
        switchToShowingErrorStep(l10n().noCameraGroupToRegister());
        co_return;
    }
    _cameras = cameras;
    _groups = groups;
    _rows.setGroupNames(groupNames());
    // 2. Each camera's agent, a few at a time: whether it needs the admin password and whether
    // it reports itself registered.
    QList<RegisterSelectedRows::Row> rows = _rows.rows();
    for (RegisterSelectedRows::Row &row : rows) {
        row.groupIndex = _commonGroupIndex;
        // Empty serial numbers are kept out of the match, or a camera whose serial is unknown
        // would be paired with any record that lacks one too. If several records carry the same
        // serial, the last one is taken.
        for (const Camera &camera : cameras)
            if (!row.device.serialNumber.isEmpty() &&
                camera.serialNumber == row.device.serialNumber)
                row.record = camera;
        // A camera that already has a record starts unchecked, because registering it replaces
        // that record; the user has to choose this.
        row.included = !row.record;
        if (row.record) {
            row.recordGroupName = _groupName(row.record->cameraGroup);
            row.cloudGroupId = row.record->cameraGroup;
            row.cloudName = row.record->name;
            row.cameraId = row.record->id;
        }
    }
    qsizetype next = 0;
    auto reader = [&]() -> QCoro::Task<> {
        while (next < rows.size()) {
            // The readers share one counter, and the row is claimed before anything is awaited, so
            // no two of them read the same camera. With five rows and three readers, rows 0, 1 and
            // 2 are asked first, and whichever reader ends first goes on with row 3.
            const qsizetype at = next++;
            const QString address = rows.at(at).device.ipAddress;
            try {
                TavixAPICaller agent(address);
                const ServerInfo info = co_await agent.getServerInfo();
                if (!self)
                    co_return;
                // An agent of API version 1 or later that does not hold admin rights needs the
                // password; one that reports version 0 does not. If the agent gives no answer, the
                // flag keeps its former value.
                rows[at].needsPassword = info.apiVersion >= 1 && !info.adminRightsHeld;
                // The agent says it is registered, yet this project has no record of the camera.
                // The reason set here locks the row: setRowIncluded() refuses a row that has one.
                // With a record in the project the row stays open for replacing.
                if (info.clientStatus != 0 && !rows.at(at).record) {
                    rows[at].leftOutReason = l10n().leftOutAgentRegistered();
                    rows[at].included = false;
                    rows[at].state = RowState::leftOut;
                }
            } catch (const std::exception &error) {
                // The registration reads the agent again and tells what went wrong there.
                qCInfo(lc).noquote() << "An agent did not answer:" << error.what();
            }
        }
    };
    std::vector<QCoro::Task<>> readers;
    // A QCoro task starts running when it is created, so this loop already sets the readers to
    // work side by side. The next loop merely waits for them, and must do so for each one, because
    // they use this function's local variables by reference.
    for (int i = 0; i < agentReadsAtOnce; ++i)
        readers.push_back(reader());
    for (QCoro::Task<> &task : readers)
        co_await std::move(task);
    if (!self)
        co_return;
    // The answers were gathered in a copy of the rows, so the table changes once, when all are in,
    // and before the step that lets the user edit it.
    _rows.reset(rows);
    _sameGroupForAll = true;
    switchToChoosingStep();
}

void RegisterSelectedDialogState::setRowGroup(int row, int groupIndex) {
    if (!editable() || groupIndex < 0 || groupIndex >= _groups.size())
        return;
    _rows.change(row, [groupIndex](auto &r) { r.groupIndex = groupIndex; });
    // The switch for one group for all follows from the rows. With rows in groups 0, 0 and 0,
    // moving one to group 2 turns it off; once the other two are moved to 2 as well, it turns on
    // again with 2 as the common group.
    bool same = true;
    for (const RegisterSelectedRows::Row &r : _rows.rows())
        same = same && r.groupIndex == groupIndex;
    if (same)
        _commonGroupIndex = groupIndex;
    _sameGroupForAll = same;
    emit formChanged();
}

void RegisterSelectedDialogState::setRowName(int row, const QString &name) {
    if (!editable())
        return;
    _rows.change(row, [&name](auto &r) { r.name = name; });
    emit formChanged();
}

void RegisterSelectedDialogState::setRowIncluded(int row, bool included) {
    // The bounds must be tested first, since the reason is read with at(); change() would catch a
    // bad row too late.
    if (!editable() || row < 0 || row >= _rows.count() ||
        !_rows.rows().at(row).leftOutReason.isEmpty())
        return;
    _rows.change(row, [included](auto &r) { r.included = included; });
    emit formChanged();
}

QString RegisterSelectedDialogState::patternName(const QString &pattern, int number) {
    QString text = pattern.trimmed();
    // Without a placeholder the number goes at the end, so a pattern cannot give all cameras the
    // same name: "Gate" with number 3 becomes "Gate-3", and "{n} Gate {n}" becomes "3 Gate 3".
    if (!text.contains(QLatin1String("{n}")))
        text += QLatin1String("-{n}");
    return text.replace(QLatin1String("{n}"), QString::number(number));
}

void RegisterSelectedDialogState::applyNamePattern() {
    if (!editable() || _namePattern.trimmed().isEmpty())
        return;
    int number = 0;
    for (int row = 0; row < _rows.count(); ++row) {
        const RegisterSelectedRows::Row &r = _rows.rows().at(row);
        // Skipped rows use up no number. If the second of three checked rows has a record, "Gate"
        // names the first row "Gate-1" and the third "Gate-2".
        if (!r.included || r.record)
            continue;
        const QString name = patternName(_namePattern, ++number);
        _rows.change(row, [&name](auto &r) { r.name = name; });
    }
    emit formChanged();
}

void RegisterSelectedDialogState::useDeviceNames() {
    if (!editable())
        return;
    // Goes over all rows, checked or not, and overwrites typed names. Rows with a record take the
    // name as well, but run() does not send it.
    for (int row = 0; row < _rows.count(); ++row)
        _rows.change(row, [](auto &r) { r.name = r.device.deviceName; });
    emit formChanged();
}

BatchRegistration::Texts RegisterSelectedDialogState::_texts() const {
    const AppLocalizations &texts = l10n();
    // The texts are gathered at the start of each run and handed over by value, so the batch does
    // not come back to the dialog for them. Some different cases share one sentence, such as the
    // three stops before sending.
    BatchRegistration::Texts t;
    t.registrationError = texts.registrationErrorOccured();
    t.alreadyRegistered = texts.cameraAlreadyRegisteredInGroup();
    t.noGroup = texts.noCameraGroupToRegister();
    t.passwordWrong = texts.passwordIsNotCorrect();
    t.passwordNotAsked = texts.adminPasswordNotAsked();
    t.authenticationNotSupported = texts.cameraAuthenticationNotSupported();
    t.requestRefused = texts.registrationRequestRefused();
    t.listUnreadable = texts.cloudCameraListUnreadable();
    t.otherGroup = texts.cameraInAnotherGroup();
    t.agentRegistered = texts.batchAgentRegistered();
    t.agentNotListening = texts.batchAgentNotListening();
    t.noSuchCamera = texts.batchNoSuchCamera();
    t.serialUnknown = texts.serialNumberUnknown();
    t.serialUnchecked = texts.serialNumberUnknown();
    t.serialMismatch = texts.batchSerialMismatch();
    t.stoppedBeforeSerial = texts.batchStoppedBeforeSending();
    t.stoppedBeforePassword = texts.batchStoppedBeforeSending();
    t.stoppedBeforeRequest = texts.batchStoppedBeforeSending();
    t.stoppedWhileChecking = texts.batchStoppedWhileChecking();
    t.notStarted = texts.batchNotStarted();
    return t;
}

void RegisterSelectedDialogState::registerCameras() {
    if (!registerEnabled())
        return;
    // The returned task is not kept: a QCoro task runs on without being awaited, and run() reports
    // through the rows and steps instead.
    run(false);
}

void RegisterSelectedDialogState::retryFailed() {
    // The password is checked here and not in retryEnabled(), so a retry can be offered while the
    // password field is empty, but does nothing until it is filled.
    if (!retryEnabled() || (passwordNeeded() && _adminPassword.isEmpty()))
        return;
    run(true);
}

void RegisterSelectedDialogState::stop() {
    if (step() != Step::running)
        return;
    // Only raises a flag, which the batch polls through stopRequested. The step becomes done
    // later, when runBatch() returns and run() carries on.
    _stopRequested = true;
    switchToStoppingStep();
}

void RegisterSelectedDialogState::_takeProgress(int row, BatchRegistration::Stage stage,
                                                int attempt) {
    using Stage = BatchRegistration::Stage;
    const AppLocalizations &texts = l10n();
    QString text;
    switch (stage) {
    case Stage::askingSerial:
        text = texts.batchAskingSerial();
        break;
    case Stage::readingAgent:
        text = texts.batchReadingAgent();
        break;
    case Stage::passwordVerified:
        text = texts.batchPasswordVerified();
        break;
    case Stage::requesting:
        text = texts.receivingInformationFromNimbora();
        break;
    case Stage::sending:
        text = texts.sendingInformationToNetworkCamera();
        break;
    case Stage::checking:
        text = texts.checkingNetworkCameraRegistration();
        break;
    case Stage::notInGroupYet:
        // The attempt number matters for this stage alone; on the third check the text gets 3 and
        // the highest number of checks.
        text = texts.batchNotInGroupYet().arg(attempt).arg(CameraRegistration::checkAttempts);
        break;
    }
    _rows.change(row, [&text](auto &r) {
        r.state = RowState::running;
        r.progress = text;
    });
}

void RegisterSelectedDialogState::_takeOutcome(int row, const BatchRegistration::Outcome &outcome) {
    const AppLocalizations &texts = l10n();
    _rows.change(row, [&](auto &r) {
        r.time = QDateTime::currentDateTime();
        r.passwordRefused = outcome.passwordRefused;
        // The order decides: success comes first, then not started, then unfinished, and whatever
        // is left counts as failed. The cloud values are replaced only on success, so otherwise
        // the row keeps those of the record found in prepare(), if there was one.
        if (outcome.ok) {
            r.state = RowState::registered;
            r.cameraId = outcome.cameraId;
            r.cloudGroupId = outcome.cameraGroup;
            r.cloudName = outcome.name;
            r.reason.clear();
            r.outcome = outcome.alreadyThere ? texts.batchAlreadyThere().arg(outcome.cameraId)
                                             : texts.batchRegistered().arg(outcome.cameraId);
        } else if (outcome.notStarted) {
            r.state = RowState::notStarted;
            r.reason = outcome.error;
            r.outcome = outcome.error;
        } else if (outcome.unfinished) {
            r.state = RowState::notFinished;
            r.reason = outcome.error;
            r.outcome = texts.batchNotFinished().arg(outcome.error);
        } else {
            r.state = RowState::failed;
            r.reason = outcome.error;
            r.outcome = texts.batchFailed().arg(outcome.error);
        }
    });
    // The site report remembers each camera's last batch action.
    const RegisterSelectedRows::Row &ended = _rows.rows().at(row);
    SiteReportSaver::Action action;
    action.group = _groupName(ended.cloudGroupId);
    action.name = ended.cloudName;
    action.cameraId = ended.cameraId;
    action.outcome = outcome.ok ? (outcome.alreadyThere ? QStringLiteral("already registered")
                                                        : QStringLiteral("registered"))
                     : outcome.unfinished ? QStringLiteral("not finished")
                                          : QStringLiteral("failed");
    action.reason = outcome.ok ? QString() : outcome.error;
    action.time = ended.time;
    // Stored under the key that the local list uses for its selection, so a later action on the
    // same camera replaces the earlier one. The outcome words are fixed English and do not follow
    // the language of the dialog.
    SiteReportSaver::lastActions().insert(LocalDevicesModel::selectionKey(ended.device), action);
    // Several cameras may refuse the same password; the first refusal sets the error and the
    // others leave it alone.
    if (outcome.passwordRefused && _passwordError.isEmpty()) {
        _passwordError = texts.passwordIsNotCorrect();
        emit formChanged();
    }
    emit progressChanged();
}

QCoro::Task<> RegisterSelectedDialogState::run(bool retry) {
    QPointer<RegisterSelectedDialogState> self(this);
    // The rows this run takes: every checked one, or on a retry those that did not end well.
    QList<BatchRegistration::Job> jobs;
    for (int row = 0; row < _rows.count(); ++row) {
        const RegisterSelectedRows::Row &r = _rows.rows().at(row);
        const bool wanted = retry ? r.included && (r.state == RowState::failed ||
                                                   r.state == RowState::notFinished ||
                                                   r.state == RowState::notStarted)
                                  : r.included;
        if (!wanted)
            continue;
        BatchRegistration::Job job;
        job.line = row + 1;
        job.ipAddress = r.device.ipAddress;
        job.serial = r.device.serialNumber;
        // A row with a record passes just the id to replace, without group or name. A new camera
        // passes both, with the spaces around the name removed.
        if (r.record) {
            job.replace = r.record->id;
        } else {
            job.group = _groups.value(r.groupIndex).id;
            job.name = r.name.trimmed();
        }
        jobs.append(job);
        // Also wipes the outcome of an earlier run, so a retried row shows that it is waiting. On
        // a retry, rows that are already registered are not touched and still count in the
        // summary.
        _rows.change(row, [](auto &r) {
            r.state = RowState::pending;
            r.progress = l10n().batchWaiting();
            r.outcome.clear();
        });
    }
    if (jobs.isEmpty())
        co_return;
    _stopRequested = false;
    _passwordError.clear();
    switchToRunningStep();

    auto run = std::make_shared<BatchRegistration::Run>();
    run->cloud = _cloudClient;
    run->projectId = _projectId;
    run->groups = _groups;
    run->texts = _texts();
    run->mayRenewToken = false;
    run->adminPassword = _adminPassword;
    const QString noSuchGroup = l10n().batchNoSuchGroup();
    // Works on its own copy of the groups and so does not need the dialog. The problem text is
    // optional: a caller may pass null.
    run->groupOf = [groups = _groups, noSuchGroup](const QString &id, QString *problem) {
        for (const CameraGroup &group : groups)
            if (group.id == id)
                return std::optional<CameraGroup>(group);
        if (problem)
            *problem = noSuchGroup;
        return std::optional<CameraGroup>();
    };
    // A destroyed dialog counts as a request to stop, so the batch starts no further cameras once
    // nobody can see them.
    run->stopRequested = [self] { return !self || self->_stopRequested; };
    run->onProgress = [self](const BatchRegistration::Job &job, BatchRegistration::Stage stage,
                             int attempt) {
        if (self)
            self->_takeProgress(job.line - 1, stage, attempt);
    };
    // The project's cameras as they are now: one the last run registered counts as there, and a
    // record new in another group is told as such.
    try {
        const QPointer<RedidAveAPICaller> cloud = _cloudClient;
        const QString projectId = _projectId;
        run->cameras = co_await CameraRegistration::readCameras(
            cloud, projectId, RedidAveAPICaller::ListReading::strict);
    } catch (const std::exception &error) {
        qCInfo(lc).noquote() << "The project's cameras could not be read again:" << error.what();
        // A failed reading does not end the run; it goes on with the list from prepare() or from
        // the last run.
        if (self)
            run->cameras = _cameras;
    }
    // This has to come before the next use of a member, since the dialog may have been closed
    // while the list was being read.
    if (!self)
        co_return;
    _cameras = run->cameras;
    const auto report = [self](const BatchRegistration::Job &job,
                               const BatchRegistration::Outcome &outcome) {
        if (self)
            self->_takeOutcome(job.line - 1, outcome);
    };
    qCInfo(lc) << "Registering" << jobs.size() << "cameras";
    co_await BatchRegistration::runBatch(run, jobs, _jobs, report);
    if (!self)
        co_return;
    // Reached after a stop as well as after a full run; the rows' states tell the two apart.
    switchToDoneStep();
}

QList<LocalDevicesModel::Row> RegisterSelectedDialogState::reportRows() const {
    const AppLocalizations &texts = l10n();
    QList<LocalDevicesModel::Row> rows;
    for (const RegisterSelectedRows::Row &r : _rows.rows()) {
        // A camera counts as registered if this dialog registered it or if the project already had
        // a record of it, even when replacing that record failed.
        const bool registered = r.state == RowState::registered || r.record.has_value();
        rows.append({r.device, QString(), 0,
                     registered ? texts.markRegistered() : texts.markUnregistered()});
    }
    return rows;
}

void RegisterSelectedDialogState::saveReport() {
    if (_reportSaver.busy())
        return;
    CameraListExporter::tellWhenWritten(_reportSaver.save(reportRows()));
}

void RegisterSelectedDialogState::prepareForPreview(int step) {
    // Sample rows for the scenes: a project with two groups, some cameras ended.
    _groups = {CameraGroup{QStringLiteral("grp-1"), QStringLiteral("Entrance")},
               CameraGroup{QStringLiteral("grp-2"), QStringLiteral("Parking")}};
    _cameras.clear();
    _rows.setGroupNames(groupNames());
    // Devices that were set beforehand are kept. The samples below address rows 0 to 3, and
    // change() ignores those that a shorter list lacks.
    if (_devices.isEmpty())
        setDeviceList({Device{"192.168.0.21", "Entrance-East", "NC-210", "NB2100021"},
                       Device{"192.168.0.22", "Entrance-West", "NC-210", "NB2100022"},
                       Device{"192.168.0.23", "Parking-North", "NC-310", "NB3100023"},
                       Device{"192.168.0.24", "Loading-Bay", "NC-310", "NB3100024"}});
    if (Step(step) == Step::choosing)
        _rows.change(1, [](auto &r) { r.needsPassword = true; });
    if (Step(step) == Step::running || Step(step) == Step::done) {
        const AppLocalizations &texts = l10n();
        const bool done = Step(step) == Step::done;
        // Progress and outcome are both filled for the later rows, and the state decides which is
        // seen. In the running scene row 1 shows its check in progress, in the done scene its
        // failure, together with the password error.
        _rows.change(0, [&](auto &r) {
            r.state = RowState::registered;
            r.outcome = texts.batchRegistered().arg(QStringLiteral("cam-0101"));
        });
        _rows.change(1, [&](auto &r) {
            r.state = done ? RowState::failed : RowState::running;
            r.outcome = texts.batchFailed().arg(texts.passwordIsNotCorrect());
            r.progress = texts.checkingNetworkCameraRegistration();
        });
        _rows.change(2, [&](auto &r) {
            r.state = done ? RowState::registered : RowState::running;
            r.outcome = texts.batchRegistered().arg(QStringLiteral("cam-0103"));
            r.progress = texts.batchNotInGroupYet().arg(3).arg(CameraRegistration::checkAttempts);
        });
        _rows.change(3, [&](auto &r) {
            r.state = done ? RowState::registered : RowState::pending;
            r.outcome = texts.batchRegistered().arg(QStringLiteral("cam-0104"));
            r.progress = texts.batchWaiting();
        });
        _rows.change(1, [](auto &r) { r.needsPassword = true; });
        if (done)
            _passwordError = texts.passwordIsNotCorrect();
    }
    emit formChanged();
    emit progressChanged();
}
