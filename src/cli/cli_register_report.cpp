#include "cli/cli_register_report.h"

#include "discovery/camera_list_csv.h"

#include <QDateTime>
#include <QLoggingCategory>

namespace {
Q_LOGGING_CATEGORY(lc, "cli_register_report")
}

QString CliRegisterReport::open(const QString &path) {
    auto file = std::make_unique<QFile>(path);
    if (!file->open(QIODevice::WriteOnly | QIODevice::Truncate))
        return file->errorString();
    _file = std::move(file);
    return write({QStringLiteral("IP address"), QStringLiteral("Serial number"),
                  QStringLiteral("Group"), QStringLiteral("Name"), QStringLiteral("Camera ID"),
                  QStringLiteral("Outcome"), QStringLiteral("Reason"), QStringLiteral("Time")});
}

QString CliRegisterReport::add(const Row &row) {
    if (!_file)
        return QString();
    const QString time = QDateTime::currentDateTime()
                             .toOffsetFromUtc(QDateTime::currentDateTime().offsetFromUtc())
                             .toString(Qt::ISODate);
    return write({row.ipAddress, row.serialNumber, row.group, row.name, row.cameraId,
                  outcomeName(row.outcome), row.reason, time});
}

QString CliRegisterReport::outcomeName(Outcome outcome) {
    switch (outcome) {
    case Outcome::registered:
        return QStringLiteral("registered");
    case Outcome::alreadyRegistered:
        return QStringLiteral("already registered");
    case Outcome::ready:
        return QStringLiteral("ready");
    case Outcome::notFinished:
        return QStringLiteral("not finished");
    case Outcome::failed:
        break;
    }
    return QStringLiteral("failed");
}

QString CliRegisterReport::write(const QStringList &fields) {
    QStringList line;
    for (const QString &field : fields)
        line << CameraListCsv::field(field);
    // Each line goes out whole, at once: a run cut short leaves the rows that ended.
    const QByteArray bytes = (line.join(QLatin1Char(',')) + QStringLiteral("\r\n")).toUtf8();
    if (_file->write(bytes) != bytes.size() || !_file->flush()) {
        qCWarning(lc).noquote() << "The report could not be written:" << _file->errorString();
        return _file->errorString();
    }
    return QString();
}
