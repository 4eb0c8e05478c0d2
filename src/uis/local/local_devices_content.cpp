#include "uis/local/local_devices_content.h"

#include "l10n/app_localizations.h"
#include "uis/app/app_states.h"
#include "core/clock.h"
#include "cloud/redid_ave_api_caller.h"
#include "discovery/device_discoverer.h"

#include <QLoggingCategory>
#include <QVariantMap>

#include <algorithm>

namespace {
Q_LOGGING_CATEGORY(lc, "local_devices_content")

constexpr std::chrono::milliseconds tickPeriod{1000};

std::function<void(DeviceDiscoverer &)> &discovererSetup() {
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
}

LocalDevicesContentState::~LocalDevicesContentState() {
    // Gone during a scan: stop it and clear the flag, without telling the view (it goes too).
    disconnect(&AppStates::commonStateProvider(), nullptr, this, nullptr);
    const bool wasScanning = _shown && _ticker != nullptr;
    _shown = false;
    _stopScan();
    if (wasScanning)
        AppStates::commonStateProvider().setSearching(false);
}

void LocalDevicesContentState::setCloudClient(QObject *client) {
    if (_cloudClient == client)
        return;
    _cloudClient = client;
    emit cloudClientChanged();
}

void LocalDevicesContentState::refresh() {
    if (!_shown)
        return;
    CommonState &state = AppStates::commonStateProvider();
    state.setSearching(true);
    // A refresh during a scan replaces the earlier scan: its sockets and ticker stop now.
    _stopScan();
    _discoverer = new DeviceDiscoverer(this);
    if (discovererSetup())
        discovererSetup()(*_discoverer);
    _discoverer->start();
    cameraRefresh(state);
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
    _devices = _discoverer->devices();
    _redraw();
    if (++_ticks >= ticksPerScan)
        _endRefreshing();
}

void LocalDevicesContentState::_endRefreshing() {
    if (_discoverer)
        _discoverer->_endReceivingResponses();
    AppStates::commonStateProvider().setSearching(false);
    if (_ticker) {
        _ticker->stop();
        _ticker->deleteLater();
        _ticker = nullptr;
        emit scanningChanged();
    }
}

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
    _shown = false;
    const bool wasScanning = _ticker != nullptr;
    _stopScan();
    if (wasScanning) {
        AppStates::commonStateProvider().setSearching(false);
        emit scanningChanged();
    }
}

void LocalDevicesContentState::cameraRefresh(CommonState &state) {
    if (state.loggedIn()) {
        _fetchCloudCameras(state.currentProjectID());
    } else if (_cloudCameras) {
        _cloudCameras->clear();
    }
}

QCoro::Task<> LocalDevicesContentState::_fetchCloudCameras(QString projectId) {
    // The project's cloud cameras; then (if this tab still exists) their serial numbers go to
    // _takeCloudCameras. A failing fetch keeps the held list. Never more than one fetch at a time.
    QPointer<RedidAveAPICaller> caller(qobject_cast<RedidAveAPICaller *>(_cloudClient.data()));
    if (!caller || _cloudFetchInFlight)
        co_return;
    _cloudFetchInFlight = true;
    QPointer<LocalDevicesContentState> self(this);
    QStringList serialNumbers;
    bool fetched = false;
    try {
        const QList<Camera> cameras = co_await caller->getCameras(projectId);
        for (const Camera &camera : cameras)
            serialNumbers.append(camera.serialNumber);
        fetched = true;
    } catch (const std::exception &error) {
        qCInfo(lc).noquote() << "The cloud cameras could not be read:" << error.what();
    }
    if (!self)
        co_return;
    _cloudFetchInFlight = false;
    if (fetched)
        _takeCloudCameras(serialNumbers);
}

void LocalDevicesContentState::_takeCloudCameras(const QStringList &serialNumbers) {
    if (!serialNumbers.isEmpty())
        _cloudCameras = serialNumbers;
    else if (_cloudCameras)
        _cloudCameras->clear();
}

LocalDevicesContentState::Mark
LocalDevicesContentState::getLeadingIcon(const Device &device) const {
    if (!_cloudCameras || _cloudCameras->isEmpty())
        return Mark::NotLogin;
    return _cloudCameras->contains(device.serialNumber) ? Mark::Registered : Mark::Unregistered;
}

QString LocalDevicesContentState::markTooltip(int mark) const {
    const AppLocalizations &texts = AppLocalizations::current();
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
    return DeviceDiscoverer::compareAddresses(a.ipAddress, b.ipAddress);
}

QList<Device> LocalDevicesContentState::sortedDevices() const {
    QList<Device> sorted = _devices;
    std::stable_sort(sorted.begin(), sorted.end(),
                     [](const Device &a, const Device &b) { return _compareDevices(a, b) < 0; });
    return sorted;
}

QString LocalDevicesContentState::subtitle(const Device &device) {
    const AppLocalizations &texts = AppLocalizations::current();
    const QString separator = texts.labelValueSeparator();
    return QStringList{texts.discoveryDeviceName() + separator + device.deviceName,
                       texts.discoveryModelName() + separator + device.modelName,
                       texts.discoverySerialNumber() + separator + device.serialNumber}
        .join(texts.listSeparator());
}

void LocalDevicesContentState::_redraw() {
    if (!_shown)
        return;
    cameraRefresh(AppStates::commonStateProvider());
    QList<LocalDevicesModel::Row> rows;
    const QList<Device> sorted = sortedDevices();
    rows.reserve(sorted.size());
    for (const Device &device : sorted) {
        const int mark = int(getLeadingIcon(device));
        rows.append({device, subtitle(device), mark, markTooltip(mark)});
    }
    _model.update(rows);
    qCDebug(lc) << "showing" << rows.size() << "devices";
    emit rowsChanged();
}

QVariantList LocalDevicesContentState::rows() const {
    QVariantList rows;
    for (const LocalDevicesModel::Row &row : _model.rows())
        rows.append(QVariantMap{{QStringLiteral("ipAddress"), row.device.ipAddress},
                                {QStringLiteral("subtitle"), row.subtitle},
                                {QStringLiteral("mark"), row.mark},
                                {QStringLiteral("tooltip"), row.tooltip},
                                {QStringLiteral("device"), QVariant::fromValue(row.device)}});
    return rows;
}

int LocalDevicesModel::rowCount(const QModelIndex &parent) const {
    return parent.isValid() ? 0 : int(_rows.size());
}

QVariant LocalDevicesModel::data(const QModelIndex &index, int role) const {
    if (!index.isValid() || index.row() >= _rows.size())
        return {};
    const Row &row = _rows.at(index.row());
    switch (role) {
    case IpAddressRole:
        return row.device.ipAddress;
    case SubtitleRole:
        return row.subtitle;
    case MarkRole:
        return row.mark;
    case TooltipRole:
        return row.tooltip;
    case DeviceRole:
        return QVariant::fromValue(row.device);
    default:
        return {};
    }
}

QHash<int, QByteArray> LocalDevicesModel::roleNames() const {
    return {{IpAddressRole, "ipAddress"},
            {SubtitleRole, "subtitle"},
            {MarkRole, "mark"},
            {TooltipRole, "tooltip"},
            {DeviceRole, "device"}};
}

void LocalDevicesModel::update(const QList<Row> &rows) {
    // Are the rows shown now, in order, a part of the new ones (the usual case while a scan's list
    // grows)? Then insert the others in place; otherwise start over.
    qsizetype kept = 0;
    for (const Row &row : rows) {
        if (kept < _rows.size() && row.device.ipAddress == _rows.at(kept).device.ipAddress)
            ++kept;
    }
    if (kept != _rows.size()) {
        beginResetModel();
        _rows = rows;
        endResetModel();
        return;
    }
    // Runs of new rows go in one insertion each.
    for (qsizetype i = 0; i < rows.size();) {
        if (i < _rows.size() && rows.at(i).device.ipAddress == _rows.at(i).device.ipAddress) {
            ++i;
            continue;
        }
        qsizetype end = i + 1;
        while (end < rows.size() &&
               !(i < _rows.size() && rows.at(end).device.ipAddress == _rows.at(i).device.ipAddress))
            ++end;
        beginInsertRows({}, int(i), int(end - 1));
        _rows.insert(i, end - i, Row());
        for (qsizetype k = i; k < end; ++k)
            _rows[k] = rows.at(k);
        endInsertRows();
        i = end;
    }
    qsizetype first = -1, last = -1;
    for (qsizetype i = 0; i < rows.size(); ++i) {
        if (_rows.at(i) == rows.at(i))
            continue;
        _rows[i] = rows.at(i);
        if (first < 0)
            first = i;
        last = i;
    }
    if (first >= 0)
        emit dataChanged(index(int(first)), index(int(last)));
}
