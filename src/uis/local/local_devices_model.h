#pragma once

#include "core/commons.h"

#include <QAbstractListModel>
#include <QHash>
#include <QList>
#include <QObject>
#include <QQmlEngine>
#include <QSet>
#include <QString>

#include <functional>

// The rows of the Local tab, always in display order (sorted by IP address). A scan's list only
// grows, so each new camera is inserted at its sorted place: the view keeps its scroll position,
// and only rows that are on screen are made and redrawn. Nothing ever resets the model.
class LocalDevicesModel : public QAbstractListModel {
    Q_OBJECT
    QML_ANONYMOUS
    Q_PROPERTY(int count READ count NOTIFY countChanged)
    Q_PROPERTY(int selectedCount READ selectedCount NOTIFY selectionChanged)

public:
    enum Role {
        IpAddressRole = Qt::UserRole + 1,
        SubtitleRole,
        MarkRole,
        TooltipRole,
        DeviceRole,
        SelectedRole
    };

    struct Row {
        Device device;
        QString subtitle;
        int mark = 0;
        QString tooltip;
        bool operator==(const Row &) const = default;
    };

    using QAbstractListModel::QAbstractListModel;

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    int count() const { return int(_rows.size()); }
    // The rows as shown, top to bottom.
    const QList<Row> &rows() const { return _rows; }
    // The cameras as shown, top to bottom (for exporting the list).
    QList<Device> devices() const;
    // The camera of a row, for the views (an invalid value outside the list).
    Q_INVOKABLE QVariant deviceAt(int row) const;

    // Display order of two devices (negative, zero or positive): numeric for dotted quads, text
    // otherwise. Devices that compare equal keep the order in which they were added.
    static int compare(const Device &a, const Device &b);

    // Inserts one row at its sorted place; returns its index.
    int insert(const Row &row);
    // Shows exactly these rows, already in display order: rows that are gone are removed, new ones
    // inserted in place and changed ones redrawn, each run of rows in one step.
    void update(const QList<Row> &rows);
    // Gives every row the mark (and its tooltip) that markOf tells; redraws only rows that change.
    void setMarks(const std::function<int(const Device &)> &markOf,
                  const std::function<QString(int)> &tooltipOf);

    // The selection is held by camera (its serial number, else its address), not by row: a
    // camera keeps its check mark when a rescan or the find field takes its row away and brings it
    // back.
    static QString selectionKey(const Device &device);
    bool isSelected(const Device &device) const { return _selected.contains(selectionKey(device)); }
    // Checks or clears the given rows; redraws only rows that change.
    void setSelected(const QList<int> &rows, bool selected);
    // Exactly these rows are checked, every other camera (shown or not) cleared.
    void selectOnly(const QList<int> &rows);
    void clearSelection();
    // The checked cameras of the list, top to bottom (cameras that are not listed at the moment
    // keep their check mark but are not counted).
    int selectedCount() const;
    QList<Row> selectedRows() const;

signals:
    void countChanged();
    void selectionChanged();

private:
    void removeRun(qsizetype first, qsizetype last);
    void insertRun(qsizetype at, const QList<Row> &rows);

    void redrawSelection(const QList<int> &rows);

    QList<Row> _rows;
    QSet<QString> _selected;
};
