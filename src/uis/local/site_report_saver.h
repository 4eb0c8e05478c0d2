#pragma once

#include "cloud/cloud_answers.h"
#include "uis/local/local_devices_model.h"
#include "workflows/site_report.h"

#include <QCoroTask>
#include <QDateTime>
#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QQmlEngine>
#include <QString>

#include <functional>

class RedidAveAPICaller;

// "Save report…": the site's record as a CSV file the user chooses (SiteReport's columns, the
// camera list's in the catalogue's words), proposed as site-report-YYYYMMDD-HHMM.csv. The rows are
// the Local tab's cameras (or a batch dialog's), each with the last batch action this run of the
// program took on it (SiteReportSaver::lastActions, by camera) and, while signed in, its group and
// name in the current project as the cloud tells them when the report is saved. A snack bar tells
// how many cameras were written, or why nothing was.
class SiteReportSaver : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool busy READ busy NOTIFY busyChanged)
    Q_PROPERTY(RedidAveAPICaller *cloudClient MEMBER _cloudClient)

public:
    // A batch action on a camera: its outcome's words and the cloud record it ended with.
    struct Action {
        QString group; // the group's name
        QString name;
        QString cameraId;
        QString outcome;
        QString reason;
        QDateTime time;
    };
    // The last batch action on each camera (by LocalDevicesModel::selectionKey) in this run.
    static QHash<QString, Action> &lastActions();

    explicit SiteReportSaver(QObject *parent = nullptr);

    bool busy() const { return _busy; }

    // Saves the Local tab's rows as they are now (fire and forget).
    Q_INVOKABLE void start(LocalDevicesModel *model);
    // The report of these cameras (marks as the list shows them); the snack bar's text is also the
    // result ("" when the user cancelled).
    QCoro::Task<QString> save(QList<LocalDevicesModel::Row> rows);
    // The file's content for the rows, the actions and the cloud's records as given.
    static QByteArray content(const QList<LocalDevicesModel::Row> &rows,
                              const QList<Camera> &cloudCameras, const QList<CameraGroup> &groups);
    static QStringList header();

    // Seam: the local time for the proposed file name.
    std::function<QDateTime()> now = [] { return QDateTime::currentDateTime(); };

signals:
    void busyChanged();

private:
    void setBusy(bool busy);

    QPointer<RedidAveAPICaller> _cloudClient;
    bool _busy = false;
};
