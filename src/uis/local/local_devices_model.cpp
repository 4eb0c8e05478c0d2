/*
 * Holds the camera rows in display order and the set of checked cameras, and tells views of each
 * change by the narrowest signal it can. insert() adds one camera at its sorted place, update()
 * turns the list into a new one step by step, and setMarks() changes only marks and tooltips.
 * Checks are held apart from the rows, under the key from selectionKey(), so they outlast a row's
 * removal and show again when the camera returns.
 */
#include "uis/local/local_devices_model.h"

#include "discovery/device_discoverer.h"

#include <QLoggingCategory>
#include <QSet>

#include <algorithm>

namespace {
Q_LOGGING_CATEGORY(lc, "local_devices_model")
}

int LocalDevicesModel::rowCount(const QModelIndex &parent) const {
    // The list is flat: a valid parent is a row, and rows have no children.
    return parent.isValid() ? 0 : int(_rows.size());
}

QVariant LocalDevicesModel::data(const QModelIndex &index, int role) const {
    if (!index.isValid() || index.row() < 0 || index.row() >= _rows.size())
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
    case SelectedRole:
        return isSelected(row.device);
    default:
        return {};
    }
}

QHash<int, QByteArray> LocalDevicesModel::roleNames() const {
    return {{IpAddressRole, "ipAddress"}, {SubtitleRole, "subtitle"}, {MarkRole, "mark"},
            {TooltipRole, "tooltip"},     {DeviceRole, "device"},     {SelectedRole, "selected"}};
}

QList<Device> LocalDevicesModel::devices() const {
    QList<Device> list;
    list.reserve(_rows.size());
    for (const Row &row : _rows)
        list.append(row.device);
    return list;
}

QVariant LocalDevicesModel::deviceAt(int row) const {
    if (row < 0 || row >= _rows.size())
        return {};
    return QVariant::fromValue(_rows.at(row).device);
}

int LocalDevicesModel::compare(const Device &a, const Device &b) {
    return DeviceDiscoverer::compareAddresses(a.ipAddress, b.ipAddress);
}

// The binary search needs _rows to be sorted by compare() already. update() shows its rows in the
// order given, so its caller has to sort them.
int LocalDevicesModel::insert(const Row &row) {
    // After every row that sorts before it or equal to it: equal rows keep their arrival order.
    const auto at =
        std::upper_bound(_rows.cbegin(), _rows.cend(), row, [](const Row &a, const Row &b) {
            return compare(a.device, b.device) < 0;
        });
    const int index = int(at - _rows.cbegin());
    beginInsertRows({}, index, index);
    _rows.insert(index, row);
    endInsertRows();
    emit countChanged();
    // The camera that came may have been checked before it left the list, so the selected count
    // can rise without a click.
    if (!_selected.isEmpty())
        emit selectionChanged();
    return index;
}

// Both ends are included: first 2 and last 4 remove three rows.
void LocalDevicesModel::removeRun(qsizetype first, qsizetype last) {
    beginRemoveRows({}, int(first), int(last));
    _rows.remove(first, last - first + 1);
    endRemoveRows();
}

void LocalDevicesModel::insertRun(qsizetype at, const QList<Row> &rows) {
    beginInsertRows({}, int(at), int(at + rows.size() - 1));
    // Opens the whole gap at once, so that the rows behind it move a single time, then fills it.
    // The list given must not be empty, or the last row announced would lie before the first.
    _rows.insert(at, rows.size(), Row());
    std::copy(rows.cbegin(), rows.cend(), _rows.begin() + at);
    endInsertRows();
}

// Rows are told apart by IP address. With A, B, D, E shown and A, C, E wanted, step 1 removes B
// and D as one run, step 2 inserts C at row 1, and A and E stay in place throughout.
void LocalDevicesModel::update(const QList<Row> &rows) {
    const qsizetype countBefore = _rows.size();
    // 1. Rows whose camera is not among the new ones go, from the bottom up, a run at a time.
    QSet<QString> wanted;
    wanted.reserve(rows.size());
    for (const Row &row : rows)
        wanted.insert(row.device.ipAddress);
    // Going upwards keeps the indexes still to be visited valid after each removal.
    for (qsizetype i = _rows.size() - 1; i >= 0;) {
        if (wanted.contains(_rows.at(i).device.ipAddress)) {
            --i;
            continue;
        }
        qsizetype first = i;
        while (first > 0 && !wanted.contains(_rows.at(first - 1).device.ipAddress))
            --first;
        removeRun(first, i);
        i = first - 1;
    }
    // 2. The rows left are, in order, a part of the new ones: the others go in between them.
    qsizetype kept = 0;
    // Walks both lists once; kept reaches the full size only if the remaining rows occur in the
    // new list in the same order.
    for (qsizetype i = 0; i < rows.size() && kept < _rows.size(); ++i) {
        if (rows.at(i).device.ipAddress == _rows.at(kept).device.ipAddress)
            ++kept;
    }
    if (kept != _rows.size()) {
        // Only when two addresses sort as equal and came in another order: show the new order.
        qCDebug(lc) << "order changed; showing the list anew";
        if (!_rows.isEmpty())
            removeRun(0, _rows.size() - 1);
    }
    for (qsizetype i = 0; i < rows.size();) {
        if (i < _rows.size() && rows.at(i).device.ipAddress == _rows.at(i).device.ipAddress) {
            ++i;
            continue;
        }
        // The run grows until the new row that equals the one now at i, or to the end of the list
        // when there is none.
        qsizetype end = i + 1;
        while (end < rows.size() &&
               !(i < _rows.size() && rows.at(end).device.ipAddress == _rows.at(i).device.ipAddress))
            ++end;
        insertRun(i, rows.mid(i, end - i));
        i = end;
    }
    // 3. Rows whose content changed are redrawn.
    qsizetype first = -1, last = -1;
    // Both lists now have the same length and addresses, so index i means the same camera in each.
    for (qsizetype i = 0; i < rows.size(); ++i) {
        if (_rows.at(i) == rows.at(i))
            continue;
        _rows[i] = rows.at(i);
        if (first < 0)
            first = i;
        last = i;
    }
    // One signal spans the first to the last change: if rows 2 and 5 differ, rows 2 to 5 are
    // announced.
    if (first >= 0)
        emit dataChanged(index(int(first)), index(int(last)));
    if (_rows.size() != countBefore) {
        emit countChanged();
        if (!_selected.isEmpty())
            emit selectionChanged();
    }
}

void LocalDevicesModel::setMarks(const std::function<int(const Device &)> &markOf,
                                 const std::function<QString(int)> &tooltipOf) {
    qsizetype first = -1, last = -1;
    for (qsizetype i = 0; i < _rows.size(); ++i) {
        Row &row = _rows[i];
        const int mark = markOf(row.device);
        // Rows with an unchanged mark are passed over, so a redraw that alters no mark emits
        // nothing. An empty tooltip is filled in even then.
        if (mark == row.mark && !row.tooltip.isEmpty())
            continue;
        row.mark = mark;
        row.tooltip = tooltipOf(mark);
        if (first < 0)
            first = i;
        last = i;
    }
    if (first >= 0)
        emit dataChanged(index(int(first)), index(int(last)), {MarkRole, TooltipRole});
}

QString LocalDevicesModel::selectionKey(const Device &device) {
    // The prefixes keep the two kinds apart: a serial number that reads like an address cannot
    // match a camera known only by that address.
    return device.serialNumber.isEmpty() ? QStringLiteral("address:") + device.ipAddress
                                         : QStringLiteral("serial:") + device.serialNumber;
}

void LocalDevicesModel::redrawSelection(const QList<int> &rows) {
    for (int row : rows)
        emit dataChanged(index(row), index(row), {SelectedRole});
    emit selectionChanged();
}

void LocalDevicesModel::setSelected(const QList<int> &rows, bool selected) {
    QList<int> changed;
    for (int row : rows) {
        if (row < 0 || row >= _rows.size())
            continue;
        const QString key = selectionKey(_rows.at(row).device);
        // Only real changes are collected, so checking a checked row emits nothing.
        if (_selected.contains(key) == selected)
            continue;
        if (selected)
            _selected.insert(key);
        else
            _selected.remove(key);
        changed.append(row);
    }
    if (!changed.isEmpty())
        redrawSelection(changed);
}

// Replaces the whole set, so keys of cameras not in the list at present are dropped too;
// clearSelection() relies on this.
void LocalDevicesModel::selectOnly(const QList<int> &rows) {
    QSet<QString> wanted;
    for (int row : rows)
        if (row >= 0 && row < _rows.size())
            wanted.insert(selectionKey(_rows.at(row).device));
    if (wanted == _selected)
        return;
    // Compared while _selected still holds the old keys. The list may end empty when only absent
    // cameras lose their check; redrawSelection() still emits selectionChanged().
    QList<int> changed;
    for (int row = 0; row < _rows.size(); ++row) {
        const QString key = selectionKey(_rows.at(row).device);
        if (wanted.contains(key) != _selected.contains(key))
            changed.append(row);
    }
    _selected = wanted;
    redrawSelection(changed);
}

void LocalDevicesModel::clearSelection() {
    selectOnly({});
}

int LocalDevicesModel::selectedCount() const {
    if (_selected.isEmpty())
        return 0;
    // Counted by row, since _selected may hold cameras that are not listed: three keys with one
    // camera absent give 2.
    int count = 0;
    for (const Row &row : _rows)
        count += isSelected(row.device) ? 1 : 0;
    return count;
}

QList<LocalDevicesModel::Row> LocalDevicesModel::selectedRows() const {
    QList<Row> rows;
    if (_selected.isEmpty())
        return rows;
    for (const Row &row : _rows)
        if (isSelected(row.device))
            rows.append(row);
    return rows;
}
