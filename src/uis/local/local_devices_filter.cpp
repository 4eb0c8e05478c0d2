/*
 * Stands between the device model and the list view as a proxy that hides rows not matching the
 * find text. setText() stores the text and has filterAcceptsRow() asked again; the row signals
 * that follow are passed on as countChanged().
 */
#include "uis/local/local_devices_filter.h"

#include "uis/local/local_devices_model.h"

#include <QLoggingCategory>

namespace {
Q_LOGGING_CATEGORY(lc, "local_devices_filter")
}

LocalDevicesFilter::LocalDevicesFilter(LocalDevicesModel *source, QObject *parent)
    : QSortFilterProxyModel(parent)
    , _source(source) {
    setSourceModel(source);
    // Rows that come or change while a scan runs are filtered as they arrive.
    setDynamicSortFilter(true);
    connect(this, &QAbstractItemModel::rowsInserted, this, &LocalDevicesFilter::countChanged);
    connect(this, &QAbstractItemModel::rowsRemoved, this, &LocalDevicesFilter::countChanged);
    connect(this, &QAbstractItemModel::modelReset, this, &LocalDevicesFilter::countChanged);
}

bool LocalDevicesFilter::setText(const QString &text) {
    const QString trimmed = text.trimmed();
    if (trimmed == _text)
        return false;
    // Stored before invalidateFilter(), which makes the proxy test the rows against _text.
    _text = trimmed;
    invalidateFilter();
    qCDebug(lc) << "showing" << rowCount() << "of" << _source->count() << "rows";
    return true;
}

bool LocalDevicesFilter::filterAcceptsRow(int sourceRow, const QModelIndex &sourceParent) const {
    if (_text.isEmpty() || sourceParent.isValid())
        return true;
    // The fields are read from the source's rows, not through data(), because the roles offer
    // name, model and serial only inside the subtitle or the device value.
    const QList<LocalDevicesModel::Row> &rows = _source->rows();
    if (sourceRow < 0 || sourceRow >= rows.size())
        return false;
    const Device &device = rows.at(sourceRow).device;
    for (const QString *field :
         {&device.ipAddress, &device.deviceName, &device.modelName, &device.serialNumber}) {
        // One matching field is enough: "lob" accepts a device named "Lobby 2".
        if (field->contains(_text, Qt::CaseInsensitive))
            return true;
    }
    return false;
}

QVariant LocalDevicesFilter::deviceAt(int row) const {
    if (row < 0 || row >= rowCount())
        return {};
    return _source->deviceAt(mapToSource(index(row, 0)).row());
}
