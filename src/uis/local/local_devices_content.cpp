/*
 * Runs the camera scan and turns its findings into the list, marks, summary and selection that the
 * view binds to. refresh() creates a discoverer and a ticker; each timeout enters _update(), which
 * moves found devices into _model, redraws and ends the scan at the last tick. _filter sits on
 * _model, so row numbers from the view pass through _sourceRow() before the model is asked. Cloud
 * serial numbers arrive apart from the ticks, through a coroutine, and are held for the marks.
 * After leave(), refresh() and _redraw() return at once until comeBack().
 */
#include "uis/local/local_devices_content.h"

#include "cloud/redid_ave_api_caller.h"
#include "core/clock.h"
#include "discovery/device_discoverer.h"
#include "l10n/app_localizations.h"
#include "uis/app/app_states.h"
#include "workflows/camera_registration.h"

#include <QLoggingCategory>

namespace {
Q_LOGGING_CATEGORY(lc, "local_devices_content")

constexpr std::chrono::milliseconds tickPeriod{1000};

std::function<void(DeviceDiscoverer &)> &discovererSetup() {
    // Built on first use and shared by every instance, so the setup can be given before any tab
    // exists.
    static std::function<void(DeviceDiscoverer &)> setup;
    return setup;
}
} // namespace

void LocalDevicesContentState::setDiscovererSetup(std::function<void(DeviceDiscoverer &)> setup) {
    discovererSetup() = std::move(setup);
}

LocalDevicesContentState::LocalDevicesContentState(QObject *parent)
    : QObject(parent) {
    // Every change of the application state redraws the tab (and with it renews the cloud list).
    connect(&AppStates::commonStateProvider(), &CommonState::changed, this,
            &LocalDevicesContentState::_redraw);
    connect(&_filter, &LocalDevicesFilter::countChanged, this,
            &LocalDevicesContentState::_updateSummary);
    connect(&_model, &LocalDevicesModel::selectionChanged, this,
            &LocalDevicesContentState::selectionChanged);
    // Gives the summary its text for an empty list. No scan starts here, and as _shown begins
    // true, comeBack() does nothing before a leave(): the first scan has to come from refresh().
    _updateSummary();
}

LocalDevicesContentState::~LocalDevicesContentState() {
    // Gone during a scan: stop it and clear the flag, without telling the view (it goes too).
    disconnect(&AppStates::commonStateProvider(), nullptr, this, nullptr);
    // Read before _stopScan(), which sets _ticker to null and would make the answer false.
    const bool wasScanning = _shown && _ticker != nullptr;
    _shown = false;
    _stopScan();
    if (wasScanning)
        AppStates::commonStateProvider().setSearching(false);
}

void LocalDevicesContentState::setCloudClient(RedidAveAPICaller *client) {
    if (_cloudClient == client)
        return;
    _cloudClient = client;
    emit cloudClientChanged();
}

QStringList LocalDevicesContentState::deviceAddresses() const {
    QStringList addresses;
    for (const Device &device : _devices)
        addresses << device.ipAddress;
    return addresses;
}

void LocalDevicesContentState::refresh() {
    if (!_shown)
        return;
    CommonState &state = AppStates::commonStateProvider();
    state.setSearching(true);
    // A refresh during a scan replaces the earlier scan: its sockets and ticker stop now.
    _stopScan();
    // The setup has to run between creation and start(), so that its settings hold from the
    // beginning of the scan.
    _discoverer = new DeviceDiscoverer(this);
    if (discovererSetup())
        discovererSetup()(*_discoverer);
    _discoverer->start();
    cameraRefresh(state);
    // Counting starts anew, so a scan that replaces another gets its full five ticks, about 5 s
    // before Clock::scaled() is applied.
    _ticks = 0;
    _ticker = new QTimer(this);
    _ticker->setTimerType(Qt::PreciseTimer);
    _ticker->setInterval(Clock::scaled(tickPeriod));
    connect(_ticker, &QTimer::timeout, this, &LocalDevicesContentState::_update);
    _ticker->start();
    emit scanningChanged();
}

void LocalDevicesContentState::_update() {
    if (!_discoverer || !_shown)
        return;
    // The devices are taken before the redraw, so that rowsChanged() finds the new deviceCount.
    // The count is raised before it is compared: ticks 1 to 4 go on, and the fifth still takes its
    // devices before the scan ends.
    _takeDevices();
    _redraw();
    if (++_ticks >= ticksPerScan)
        _endRefreshing();
}

void LocalDevicesContentState::_takeDevices() {
    // The devices shown become the prober's list. A new scan's first tick shows its list in one
    // step (rows that the scan did not hear go, new ones come in place); later ticks only insert
    // the cameras that answered since, each at its sorted place.
    const QList<Device> &found = _discoverer->devices();
    // Inserting by index works only on the list already shown and only while it grows at its end;
    // another discoverer or a shorter list needs the full update. Until a new scan's first tick
    // the earlier rows stay on screen.
    if (_shownDiscoverer != _discoverer || found.size() < _devices.size()) {
        const QList<Device> sorted = DeviceDiscoverer::sortedByAddress(found);
        QList<LocalDevicesModel::Row> rows;
        rows.reserve(sorted.size());
        for (const Device &device : sorted)
            rows.append(_row(device));
        _model.update(rows);
        _shownDiscoverer = _discoverer;
    } else {
        // The size of _devices tells where the last tick stopped: with 3 held and 5 found, entries
        // 3 and 4 are inserted. That is why _devices keeps arrival order and is replaced only
        // after this loop.
        for (qsizetype i = _devices.size(); i < found.size(); ++i)
            _model.insert(_row(found.at(i)));
    }
    _devices = found;
}

LocalDevicesModel::Row LocalDevicesContentState::_row(const Device &device) const {
    const int mark = int(getLeadingIcon(device));
    return {device, subtitle(device), mark, markTooltip(mark)};
}

void LocalDevicesContentState::_updateMarks() {
    _model.setMarks([this](const Device &device) { return int(getLeadingIcon(device)); },
                    [this](int mark) { return markTooltip(mark); });
}

void LocalDevicesContentState::_endRefreshing() {
    // The discoverer stops receiving but is kept, unlike in _stopScan(), so discoverer() still
    // gives the finished one.
    if (_discoverer)
        _discoverer->_endReceivingResponses();
    AppStates::commonStateProvider().setSearching(false);
    if (_ticker) {
        _ticker->stop();
        // This runs inside the ticker's own timeout signal, so the timer may not be deleted
        // directly here.
        _ticker->deleteLater();
        _ticker = nullptr;
        emit scanningChanged();
    }
}

// Emits nothing itself: refresh() and leave() announce the change of scanning, and the destructor
// stays silent. Calling it with no scan running does nothing.
void LocalDevicesContentState::_stopScan() {
    if (_ticker) {
        _ticker->stop();
        _ticker->deleteLater();
        _ticker = nullptr;
    }
    if (_discoverer) {
        _discoverer->_endReceivingResponses();
        _discoverer->deleteLater();
        _discoverer = nullptr;
    }
}

void LocalDevicesContentState::comeBack() {
    if (_shown)
        return;
    _shown = true;
    refresh();
}

void LocalDevicesContentState::leave() {
    if (!_shown)
        return;
    // Cleared before setSearching(false), so that a state change raised by that call finds
    // _redraw() returning at once.
    _shown = false;
    const bool wasScanning = _ticker != nullptr;
    _stopScan();
    if (wasScanning) {
        AppStates::commonStateProvider().setSearching(false);
        emit scanningChanged();
    }
}

// Signed in, this only asks for a fetch, and the held serials stay in use until it delivers.
// Signed out, the held serials are emptied at once.
void LocalDevicesContentState::cameraRefresh(CommonState &state) {
    if (state.loggedIn()) {
        _fetchCloudCameras(state.currentProjectID());
    } else if (_cloudCameras) {
        _cloudCameras->clear();
        _cloudSerials.clear();
    }
}

QCoro::Task<> LocalDevicesContentState::_fetchCloudCameras(QString projectId) {
    // The project's cloud cameras, every page; then (if this tab still exists) their serial numbers
    // go to _takeCloudCameras. A failing fetch keeps the held list. Never more than one fetch at a
    // time.
    QPointer<RedidAveAPICaller> caller(_cloudClient);
    // A request during a running fetch is dropped, not queued; this matters because every tick's
    // redraw asks again.
    if (!caller || _cloudFetchInFlight)
        co_return;
    _cloudFetchInFlight = true;
    QPointer<LocalDevicesContentState> self(this);
    QStringList serialNumbers;
    bool fetched = false;
    try {
        // Every page: a project of more than one page has registered cameras past the first.
        const QList<Camera> cameras = co_await CameraRegistration::readCameras(caller, projectId);
        for (const Camera &camera : cameras)
            serialNumbers.append(camera.serialNumber);
        fetched = true;
    } catch (const std::exception &error) {
        qCInfo(lc).noquote() << "The cloud cameras could not be read:" << error.what();
    } catch (...) {
        qCInfo(lc) << "The cloud cameras could not be read";
    }
    // The tab may have been destroyed while the pages were read, so no member may be touched
    // before this test. The serials were gathered in a local for the same reason.
    if (!self)
        co_return;
    _cloudFetchInFlight = false;
    if (fetched)
        _takeCloudCameras(serialNumbers);
}

// Only stores the serials; rows show them when _updateMarks() next runs or _row() builds a row.
// The list and the set change together, since getLeadingIcon() tests the one and searches the
// other.
void LocalDevicesContentState::_takeCloudCameras(const QStringList &serialNumbers) {
    if (!serialNumbers.isEmpty()) {
        _cloudCameras = serialNumbers;
        _cloudSerials = QSet<QString>(serialNumbers.cbegin(), serialNumbers.cend());
    } else if (_cloudCameras) {
        _cloudCameras->clear();
        _cloudSerials.clear();
    }
}

LocalDevicesContentState::Mark
LocalDevicesContentState::getLeadingIcon(const Device &device) const {
    // NotLogin covers every case without held serials, so a signed-in user sees it too before the
    // first fetch has delivered or when the project has no cameras.
    if (!_cloudCameras || _cloudCameras->isEmpty())
        return Mark::NotLogin;
    return _cloudSerials.contains(device.serialNumber) ? Mark::Registered : Mark::Unregistered;
}

QString LocalDevicesContentState::markTooltip(int mark) const {
    const AppLocalizations &texts = AppLocalizations::current();
    // A number outside the enum matches no case and gets the NotLogin text.
    switch (Mark(mark)) {
    case Mark::Registered:
        return texts.markRegistered();
    case Mark::Unregistered:
        return texts.markUnregistered();
    case Mark::NotLogin:
        break;
    }
    return texts.markNotLogin();
}

int LocalDevicesContentState::_compareDevices(const Device &a, const Device &b) {
    return LocalDevicesModel::compare(a, b);
}

QList<Device> LocalDevicesContentState::sortedDevices() const {
    return _model.devices();
}

QString LocalDevicesContentState::subtitle(const Device &device) {
    const AppLocalizations &texts = AppLocalizations::current();
    const QString separator = texts.labelValueSeparator();
    return QStringList{texts.discoveryDeviceName() + separator + device.deviceName,
                       texts.discoveryModelName() + separator + device.modelName,
                       texts.discoverySerialNumber() + separator + device.serialNumber}
        .join(texts.listSeparator());
}

void LocalDevicesContentState::setFilterText(const QString &text) {
    // Blanks around the text do not count: "lobby " narrows as "lobby" did.
    if (!_filter.setText(text))
        return;
    emit filterTextChanged();
    // Needed although countChanged() also leads here: a text that matches every row removes none,
    // so no count signal comes, yet the "shown" part must appear.
    _updateSummary();
}

void LocalDevicesContentState::_updateSummary() {
    const AppLocalizations &texts = AppLocalizations::current();
    // Counted over all rows of the model, not just those the filter shows.
    int registered = 0;
    for (const LocalDevicesModel::Row &row : _model.rows())
        registered += row.mark == int(Mark::Registered) ? 1 : 0;
    const int found = _model.count();
    QStringList parts{found == 1 ? texts.camerasFoundOne()
                                 : texts.camerasFound().arg(QString::number(found))};
    if (AppStates::commonStateProvider().loggedIn())
        parts.append(texts.camerasRegistered().arg(QString::number(registered)));
    if (_filter.active())
        parts.append(texts.camerasShown().arg(QString::number(_filter.count())));
    const QString summary = parts.join(texts.listSeparator());
    // Three properties share summaryChanged(), so each is compared. While signed out the text
    // leaves out the registered part, and registeredCount could change under an equal summary.
    if (summary == _summary && registered == _registeredCount && noMatch() == _noMatch)
        return;
    _summary = summary;
    _registeredCount = registered;
    _noMatch = noMatch();
    emit summaryChanged();
}

void LocalDevicesContentState::_redraw() {
    // Drawing renews the cloud list and the marks; the rows themselves change only on ticks.
    if (!_shown)
        return;
    cameraRefresh(AppStates::commonStateProvider());
    // The order matters: cameraRefresh() may just have emptied the serials the marks are taken
    // from, and the summary counts the marks.
    _updateMarks();
    _updateSummary();
    qCDebug(lc) << "showing" << _model.count() << "devices";
    emit rowsChanged();
}

// Turns a row of the filtered list into a row of _model, or -1 outside the list. If the filter
// shows model rows 1 and 3, shown row 1 gives 3 and shown row 2 gives -1.
int LocalDevicesContentState::_sourceRow(int shownRow) const {
    if (shownRow < 0 || shownRow >= _filter.rowCount())
        return -1;
    return _filter.mapToSource(_filter.index(shownRow, 0)).row();
}

QList<int> LocalDevicesContentState::_shownSourceRows() const {
    QList<int> rows;
    rows.reserve(_filter.rowCount());
    for (int shown = 0; shown < _filter.rowCount(); ++shown)
        rows.append(_sourceRow(shown));
    return rows;
}

QString LocalDevicesContentState::selectionSummary() const {
    return AppLocalizations::current().camerasSelected().arg(QString::number(selectedCount()));
}

bool LocalDevicesContentState::isSelected(int shownRow) const {
    const int row = _sourceRow(shownRow);
    return row >= 0 && _model.isSelected(_model.rows().at(row).device);
}

void LocalDevicesContentState::toggleSelected(int shownRow) {
    const int row = _sourceRow(shownRow);
    if (row < 0)
        return;
    const Device &device = _model.rows().at(row).device;
    // The start is kept as a key, not a row number, because rows that a scan inserts above it
    // would shift the number.
    _selectionAnchor = LocalDevicesModel::selectionKey(device);
    _model.setSelected({row}, !_model.isSelected(device));
}

void LocalDevicesContentState::selectRange(int shownRow) {
    if (_sourceRow(shownRow) < 0)
        return;
    // Only shown rows are searched, so a start hidden by the find text counts as none. The toggle
    // below then makes the clicked row the new start.
    int anchor = -1;
    for (int shown = 0; shown < _filter.rowCount() && anchor < 0; ++shown)
        if (LocalDevicesModel::selectionKey(_model.rows().at(_sourceRow(shown)).device) ==
            _selectionAnchor)
            anchor = shown;
    // Without a start in sight, the row alone.
    if (anchor < 0) {
        toggleSelected(shownRow);
        return;
    }
    // With a checked start at shown row 2, a click on row 5 checks rows 2 to 5; with a cleared
    // start it clears them. The start stays, so the next range begins there too.
    const bool state = _model.isSelected(_model.rows().at(_sourceRow(anchor)).device);
    QList<int> rows;
    // Minimum and maximum let the range run upwards as well as downwards.
    for (int shown = std::min(anchor, shownRow); shown <= std::max(anchor, shownRow); ++shown)
        rows.append(_sourceRow(shown));
    _model.setSelected(rows, state);
}

void LocalDevicesContentState::selectAll() {
    // Adds to the selection: checked cameras that the find text hides stay checked.
    _model.setSelected(_shownSourceRows(), true);
}

void LocalDevicesContentState::selectUnregistered() {
    QList<int> rows;
    for (int row : _shownSourceRows())
        if (_model.rows().at(row).mark == int(Mark::Unregistered))
            rows.append(row);
    // Replaces the whole selection, hidden cameras included. With no cloud serials held no row is
    // marked Unregistered, and the selection ends empty.
    _model.selectOnly(rows);
}

void LocalDevicesContentState::clearSelection() {
    _model.clearSelection();
}

QVariantList LocalDevicesContentState::selectedDevices() const {
    QVariantList devices;
    for (const LocalDevicesModel::Row &row : _model.selectedRows())
        devices.append(QVariant::fromValue(row.device));
    return devices;
}
