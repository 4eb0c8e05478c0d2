#pragma once

#include "uis/local/local_devices_model.h"

#include <QCoroTask>
#include <QDateTime>
#include <QObject>
#include <QQmlEngine>
#include <QString>

#include <functional>

// The Local tab's "Export list": saves the cameras as the list shows them (its rows, top to bottom,
// with their registration marks) as a CSV file the user chooses, proposed as
// cameras-YYYYMMDD-HHMM.csv in the save dialog. A snack bar tells how many cameras were written,
// or why nothing was.
class CameraListExporter : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool busy READ busy NOTIFY busyChanged)

public:
    explicit CameraListExporter(QObject *parent = nullptr);

    bool busy() const { return _busy; }

    // Starts an export of the model's rows as they are now (fire and forget).
    Q_INVOKABLE void start(LocalDevicesModel *model);
    // The export itself; the snack bar's text is also its result ("" when the user cancelled).
    QCoro::Task<QString> exportRows(QList<LocalDevicesModel::Row> rows);

    // Waits for a file's writing and shows its result in a snack bar ("" shows nothing: the user
    // cancelled); a failure is told as the list's. Every CSV file the Local tab saves ends so.
    static QCoro::Task<> tellWhenWritten(QCoro::Task<QString> writing);

    // Seam: the local time for the proposed file name.
    std::function<QDateTime()> now = [] { return QDateTime::currentDateTime(); };

signals:
    void busyChanged();

private:
    void setBusy(bool busy);

    bool _busy = false;
};
