#pragma once

#include "core/commons.h"

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

// The site's record as CSV: the camera list's columns (as the Local tab exports it: address,
// device name, model name, serial number, registration) and after them the camera's group and
// name in the cloud, its camera id and the outcome, reason and time of its last batch action.
// `register --csv --report` and the window's "Save report…" both write it; its "IP address",
// "Group", "Name" and "Serial number" columns are those `register --csv` reads, so a report can
// be given back to it. Fields are quoted and guarded as the camera list's (CameraListCsv::field).
namespace SiteReport {

struct Row {
    Device device;
    QString registration;
    QString group;
    QString name;
    QString cameraId;
    QString outcome; // "registered", "already registered", "ready", "not finished", "failed"
    QString reason;
    QDateTime time; // invalid: no batch action
};

// The header in English (the command line's; the window uses its catalogue's texts for the
// camera list's columns and these).
QStringList englishHeader();

// One line, CR LF included.
QString line(const QStringList &fields);
QStringList fields(const Row &row);
// The whole file: header and rows.
QByteArray format(const QStringList &header, const QList<Row> &rows);
// "2027-01-02T21:06:38+09:00": the local time with its offset.
QString timeText(const QDateTime &time);

} // namespace SiteReport
