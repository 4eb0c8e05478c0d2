/*
 * Turns rows of camera data into one CSV text: each row becomes a list of strings, each list a
 * quoted line, and the whole is encoded as UTF-8 at the end.
 */
#include "workflows/site_report.h"

#include "discovery/camera_list_csv.h"

#include <QLoggingCategory>

namespace {
Q_LOGGING_CATEGORY(lc, "site_report")
}

namespace SiteReport {

QStringList englishHeader() {
    return CameraListCsv::englishHeader()
           << QStringLiteral("Group") << QStringLiteral("Name") << QStringLiteral("Camera ID")
           << QStringLiteral("Outcome") << QStringLiteral("Reason") << QStringLiteral("Time");
}

QString timeText(const QDateTime &time) {
    if (!time.isValid())
        return QString();
    // Qt writes the offset in ISO form only for a time that carries one; a plain local time would
    // come out without it.
    return time.toOffsetFromUtc(time.offsetFromUtc()).toString(Qt::ISODate);
}

QStringList fields(const Row &row) {
    // Same order as englishHeader, or values land under the wrong heading.
    return {row.device.ipAddress,
            row.device.deviceName,
            row.device.modelName,
            row.device.serialNumber,
            row.registration,
            row.group,
            row.name,
            row.cameraId,
            row.outcome,
            row.reason,
            timeText(row.time)};
}

QString line(const QStringList &fields) {
    QStringList quoted;
    for (const QString &field : fields)
        quoted << CameraListCsv::field(field);
    return quoted.join(QLatin1Char(',')) + QStringLiteral("\r\n");
}

QByteArray format(const QStringList &header, const QList<Row> &rows) {
    QString text = line(header);
    for (const Row &row : rows)
        text += line(fields(row));
    qCDebug(lc) << "report of" << rows.size() << "cameras";
    return text.toUtf8();
}

} // namespace SiteReport
