#pragma once

// The camera list that `nimbora-cli register --csv` reads: a header naming the columns ip, group,
// name (and optionally serial), then one camera per line. Rows that cannot be registered are
// listed with the reason, never dropped silently.

#include "cli/cli_camera_access.h"
#include "cloud/cloud_answers.h"

#include <QByteArray>
#include <QFile>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>
#include <stdexcept>
#include <utility>

namespace CliRegisterCsv {

// One camera to register: a row of the CSV file or the command line's arguments.
struct Job {
    int line = 0; // line of the CSV file, 0 for the command line
    QString ipAddress;
    QString group; // id or exact name, as given
    QString name;
    QString serial;
    QString replace; // id of the camera to replace
};

inline std::optional<CameraGroup> findGroup(const QList<CameraGroup> &groups,
                                            const QString &idOrName) {
    for (const CameraGroup &group : groups)
        if (group.id == idOrName)
            return group;
    for (const CameraGroup &group : groups)
        if (group.name == idOrName)
            return group;
    return std::nullopt;
}

// Splits one CSV line into its fields; fields may be quoted ("a, b" and "" for a quote).
inline std::optional<QStringList> csvFields(const QString &line) {
    QStringList fields;
    QString field;
    bool quoted = false;
    bool wasQuoted = false;
    for (qsizetype i = 0; i < line.size(); ++i) {
        const QChar c = line.at(i);
        if (quoted) {
            if (c == QLatin1Char('"')) {
                if (i + 1 < line.size() && line.at(i + 1) == QLatin1Char('"')) {
                    field += c;
                    ++i;
                } else {
                    quoted = false;
                }
            } else {
                field += c;
            }
        } else if (c == QLatin1Char('"') && field.trimmed().isEmpty() && !wasQuoted) {
            quoted = true;
            wasQuoted = true;
            field.clear();
        } else if (c == QLatin1Char(',')) {
            fields << (wasQuoted ? field : field.trimmed());
            field.clear();
            wasQuoted = false;
        } else {
            field += c;
        }
    }
    if (quoted)
        return std::nullopt;
    fields << (wasQuoted ? field : field.trimmed());
    return fields;
}

struct CsvRows {
    QList<Job> jobs;
    QList<std::pair<int, QString>> bad; // line, reason
};

// The rows of a CSV file's content; std::invalid_argument for a file without a usable header.
inline CsvRows rowsFrom(const QByteArray &content, const QList<CameraGroup> &groups) {
    const QStringList lines = QString::fromUtf8(content).split(QLatin1Char('\n'));
    CsvRows rows;
    QHash<QString, int> columns;
    QHash<QString, int> seen; // address -> line
    bool header = true;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const int lineNumber = int(i) + 1;
        QString line = lines.at(i);
        if (line.endsWith(QLatin1Char('\r')))
            line.chop(1);
        if (line.trimmed().isEmpty())
            continue;
        const std::optional<QStringList> fields = csvFields(line);
        if (header) {
            header = false;
            if (!fields)
                throw std::invalid_argument("The CSV header row is malformed.");
            for (qsizetype c = 0; c < fields->size(); ++c)
                columns.insert(fields->at(c).toLower(), int(c));
            for (const char *needed : {"ip", "group", "name"})
                if (!columns.contains(QLatin1String(needed)))
                    throw std::invalid_argument(
                        QStringLiteral("The CSV header needs the columns ip,group,name (optional "
                                       "serial); \"%1\" is missing.")
                            .arg(QLatin1String(needed))
                            .toStdString());
            continue;
        }
        const auto value = [&](const char *column) {
            const int index = columns.value(QLatin1String(column), -1);
            return index >= 0 && fields && index < fields->size() ? fields->at(index) : QString();
        };
        if (!fields) {
            rows.bad.append({lineNumber, QStringLiteral("malformed row (an unclosed quote)")});
            continue;
        }
        Job job;
        job.line = lineNumber;
        job.ipAddress = value("ip");
        job.group = value("group");
        job.name = value("name");
        job.serial = value("serial");
        if (!CliCameraAccess::isIpv4(job.ipAddress)) {
            rows.bad.append(
                {lineNumber, QStringLiteral("\"%1\" is not an IPv4 address").arg(job.ipAddress)});
            continue;
        }
        if (seen.contains(job.ipAddress)) {
            rows.bad.append({lineNumber, QStringLiteral("%1 is already on line %2")
                                             .arg(job.ipAddress)
                                             .arg(seen.value(job.ipAddress))});
            continue;
        }
        seen.insert(job.ipAddress, lineNumber);
        if (!findGroup(groups, job.group)) {
            rows.bad.append(
                {lineNumber,
                 QStringLiteral("%1: no camera group \"%2\"").arg(job.ipAddress, job.group)});
            continue;
        }
        if (job.name.isEmpty()) {
            rows.bad.append(
                {lineNumber, QStringLiteral("%1: the name is empty").arg(job.ipAddress)});
            continue;
        }
        rows.jobs.append(job);
    }
    if (header)
        throw std::invalid_argument("The CSV file is empty.");
    return rows;
}

inline CsvRows readCsv(const QString &path, const QList<CameraGroup> &groups) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw std::runtime_error(
            QStringLiteral("Cannot read %1: %2").arg(path, file.errorString()).toStdString());
    return rowsFrom(file.readAll(), groups);
}

} // namespace CliRegisterCsv
