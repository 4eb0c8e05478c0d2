#pragma once

#include "cloud/redid_ave_api_caller.h"
#include "core/commons.h"
#include "discovery/device_discoverer.h"
#include "uis/local/local_devices_filter.h"
#include "uis/local/local_devices_model.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QQmlEngine>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <QVariantList>

#include <QCoroTask>

#include <functional>
#include <optional>

class CommonState;

// The live state of the Local tab: scans for cameras when the tab is first shown, on every refresh
// and after each device dialog closes; a scan ticks once a second and ends at the fifth tick. The
// list is sorted by IP address and each camera carries its registration mark in the current cloud
// project. When the tab is left during a scan, the scan stops at once and the searching flag is
// cleared; a refresh during a scan replaces (and stops) the earlier scan.
class LocalDevicesContentState : public QObject {
    Q_OBJECT
    QML_ELEMENT
    // The shared cloud client, handed on to the device dialog; may be null.
    Q_PROPERTY(RedidAveAPICaller *cloudClient READ cloudClient WRITE setCloudClient NOTIFY
                   cloudClientChanged)
    // One row per camera in display order, roles ipAddress, subtitle, mark (Mark), tooltip, device;
    // model.deviceAt(row) gives a row's camera.
    Q_PROPERTY(LocalDevicesModel *model READ model CONSTANT)
    // The rows that match filterText, in the same order and with the same roles (what the list
    // shows); shownModel.deviceAt(row) gives a shown row's camera.
    Q_PROPERTY(LocalDevicesFilter *shownModel READ shownModel CONSTANT)
    // The find field's text: narrows the shown rows, never touches the scan.
    Q_PROPERTY(QString filterText READ filterText WRITE setFilterText NOTIFY filterTextChanged)
    // "12 cameras found, 3 registered, 2 shown": the registered part while signed in, the shown
    // part while filterText is not empty.
    Q_PROPERTY(QString summary READ summary NOTIFY summaryChanged)
    Q_PROPERTY(int registeredCount READ registeredCount NOTIFY summaryChanged)
    // The find field holds a text that no camera of the list matches.
    Q_PROPERTY(bool noMatch READ noMatch NOTIFY summaryChanged)
    Q_PROPERTY(int deviceCount READ deviceCount NOTIFY rowsChanged)
    Q_PROPERTY(bool scanning READ scanning NOTIFY scanningChanged)
    // The cameras checked in the list (by serial number: a rescan or the find field keeps them),
    // and "3 selected" for the bar above the list.
    Q_PROPERTY(int selectedCount READ selectedCount NOTIFY selectionChanged)
    Q_PROPERTY(QString selectionSummary READ selectionSummary NOTIFY selectionChanged)

public:
    // The registration mark of a camera.
    enum class Mark { NotLogin, Registered, Unregistered };
    Q_ENUM(Mark)

    static constexpr int ticksPerScan = 5;

    explicit LocalDevicesContentState(QObject *parent = nullptr);
    ~LocalDevicesContentState() override;

    RedidAveAPICaller *cloudClient() const { return _cloudClient; }
    void setCloudClient(RedidAveAPICaller *client);
    LocalDevicesModel *model() { return &_model; }
    const LocalDevicesModel &model() const { return _model; }
    LocalDevicesFilter *shownModel() { return &_filter; }
    QString filterText() const { return _filter.text(); }
    void setFilterText(const QString &text);
    QString summary() const { return _summary; }
    int registeredCount() const { return _registeredCount; }
    bool noMatch() const { return _filter.active() && _filter.count() == 0 && _model.count() > 0; }
    int deviceCount() const { return int(_devices.size()); }
    bool scanning() const { return _ticker != nullptr; }
    int selectedCount() const { return _model.selectedCount(); }
    QString selectionSummary() const;

    // Selection, by the rows the list shows. toggleSelected checks or clears one row and makes it
    // the start of a range; selectRange gives every shown row from that start to this one the
    // start's state (a shift-click); selectAll checks every shown row; selectUnregistered checks
    // exactly the shown cameras not registered in the current project.
    Q_INVOKABLE void toggleSelected(int shownRow);
    Q_INVOKABLE void selectRange(int shownRow);
    Q_INVOKABLE void selectAll();
    Q_INVOKABLE void selectUnregistered();
    Q_INVOKABLE void clearSelection();
    Q_INVOKABLE bool isSelected(int shownRow) const;
    // The checked cameras, top to bottom (Device values, for the batch dialogs).
    Q_INVOKABLE QVariantList selectedDevices() const;

    // The devices shown, in arrival order (the list is sorted only for display).
    const QList<Device> &devices() const { return _devices; }
    // The devices in display order.
    QList<Device> sortedDevices() const;

    // Starts a new scan, replacing a running one.
    Q_INVOKABLE void refresh();
    // The addresses of the devices found.
    Q_INVOKABLE QStringList deviceAddresses() const;
    // The tab is left: a running scan stops at once and the searching flag is cleared.
    Q_INVOKABLE void leave();
    // The hidden tab is shown again: a new scan, as for a fresh tab.
    Q_INVOKABLE void comeBack();
    // Renews the cloud camera list from the application state.
    void cameraRefresh(CommonState &state);

    // The cloud cameras' serial numbers, as a fetch delivers them: a non-empty list is held, an
    // empty one empties the held list (when none is held nothing changes).
    Q_INVOKABLE void _takeCloudCameras(const QStringList &serialNumbers);
    // The mark of a device after the held cloud camera list.
    Mark getLeadingIcon(const Device &device) const;
    Q_INVOKABLE QString markTooltip(int mark) const;

    // Display order of two devices: numeric for dotted quads, text otherwise (negative, zero or
    // positive like a three-way compare).
    static int _compareDevices(const Device &a, const Device &b);
    // "Device name: …, Model name: …, Serial number: …" in the catalogue in force.
    static QString subtitle(const Device &device);

    // Seam: adjusts every new prober of every tab before it starts (tests give addresses and
    // destination).
    static void setDiscovererSetup(std::function<void(DeviceDiscoverer &)> setup);
    DeviceDiscoverer *discoverer() const { return _discoverer; }

signals:
    void cloudClientChanged();
    // The list was redrawn (a tick of the scan or a change of the application state).
    void rowsChanged();
    void scanningChanged();
    void filterTextChanged();
    void summaryChanged();
    void selectionChanged();

private:
    int _sourceRow(int shownRow) const;
    QList<int> _shownSourceRows() const;
    void _update();
    void _endRefreshing();
    void _stopScan();
    void _redraw();
    void _takeDevices();
    void _updateMarks();
    void _updateSummary();
    LocalDevicesModel::Row _row(const Device &device) const;
    QCoro::Task<> _fetchCloudCameras(QString projectId);

    QPointer<RedidAveAPICaller> _cloudClient;
    QPointer<DeviceDiscoverer> _discoverer;
    // The prober whose list is shown (the previous scan's until the first tick of a new one).
    QPointer<DeviceDiscoverer> _shownDiscoverer;
    QList<Device> _devices;
    std::optional<QStringList> _cloudCameras;
    // The held cloud cameras' serial numbers, for marking many rows quickly.
    QSet<QString> _cloudSerials;
    // A cloud camera fetch is under way: redraws ask for no second one meanwhile.
    bool _cloudFetchInFlight = false;
    QTimer *_ticker = nullptr;
    int _ticks = 0;
    bool _shown = true;
    LocalDevicesModel _model;
    LocalDevicesFilter _filter{&_model};
    QString _summary;
    int _registeredCount = 0;
    bool _noMatch = false;
    // The camera a range of checks starts from (its selection key).
    QString _selectionAnchor;
};
