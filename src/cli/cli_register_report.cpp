#include "cli/cli_register_report.h"

#include "workflows/site_report.h"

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
    return write(SiteReport::englishHeader());
}

QString CliRegisterReport::add(const Row &row) {
    if (!_file)
        return QString();
    SiteReport::Row line;
    line.device.ipAddress = row.ipAddress;
    line.device.serialNumber = row.serialNumber;
    // What the command knows of the registration: the rows that ended in their group.
    if (row.outcome == Outcome::registered || row.outcome == Outcome::alreadyRegistered)
        line.registration = QStringLiteral("Registered");
    line.group = row.group;
    line.name = row.name;
    line.cameraId = row.cameraId;
    line.outcome = outcomeName(row.outcome);
    line.reason = row.reason;
    line.time = QDateTime::currentDateTime();
    return write(SiteReport::fields(line));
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
    // Each line goes out whole, at once: a run cut short leaves the rows that ended.
    const QByteArray bytes = SiteReport::line(fields).toUtf8();
    if (_file->write(bytes) != bytes.size() || !_file->flush()) {
        qCWarning(lc).noquote() << "The report could not be written:" << _file->errorString();
        return _file->errorString();
    }
    return QString();
}
