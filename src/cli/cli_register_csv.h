#pragma once

// The camera list that `nimbora-cli register --csv` reads: a header naming the columns (see
// cli_csv_columns.h), then one camera per line. Rows that cannot be registered are listed with the
// reason, never dropped silently.

#include "cli/cli_camera_access.h"
#include "cli/cli_csv_columns.h"
#include "cloud/cloud_answers.h"
#include "workflows/batch_registration.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QFile>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringDecoder>
#include <QStringList>

#include <optional>
#include <stdexcept>
#include <utility>

namespace CliRegisterCsv {

// One camera to register: a row of the CSV file or the command line's arguments.
using Job = BatchRegistration::Job;

// The group of that id, else the one group of that name. Two groups of the name are none, with
// the reason in `ambiguity`.
inline std::optional<CameraGroup> findGroup(const QList<CameraGroup> &groups,
                                            const QString &idOrName, QString *ambiguity = nullptr) {
    for (const CameraGroup &group : groups)
        if (group.id == idOrName)
            return group;
    std::optional<CameraGroup> found;
    for (const CameraGroup &group : groups) {
        if (group.name != idOrName)
            continue;
        if (found) {
            if (ambiguity)
                *ambiguity = QStringLiteral("The camera group name \"%1\" is ambiguous: groups %2 "
                                            "and %3 have it; give the group's id.")
                                 .arg(idOrName, found->id, group.id);
            return std::nullopt;
        }
        found = group;
    }
    return found;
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

// The number of the first line (from 1) that is not valid UTF-8; 0 when every line is.
inline int invalidUtf8Line(const QByteArray &bytes) {
    int line = 1;
    qsizetype start = 0;
    while (start <= bytes.size()) {
        qsizetype end = bytes.indexOf('\n', start);
        if (end < 0)
            end = bytes.size();
        QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
        (void)QString(decoder.decode(QByteArrayView(bytes).sliced(start, end - start)));
        if (decoder.hasError())
            return line;
        start = end + 1;
        ++line;
    }
    return 0;
}

// Why a row's camera address cannot be taken: not an IPv4 address, or one an earlier line gave
// (`seen`: address -> line). Empty when it can; it is then noted in `seen`.
inline QString cameraAddressRefusal(const QString &address, QHash<QString, int> &seen, int line) {
    if (!CliCameraAccess::isIpv4(address))
        return QStringLiteral("\"%1\" is not an IPv4 address").arg(address);
    if (seen.contains(address))
        return QStringLiteral("%1 is already on line %2").arg(address).arg(seen.value(address));
    seen.insert(address, line);
    return {};
}

// One line of a CSV file that is not blank: its number (from 1) and its fields (none when a quote
// is left open).
struct CsvLine {
    int number = 0;
    std::optional<QStringList> fields;
};

// The lines of a CSV file's content that are not blank, without the "\r" of a "\r\n";
// std::invalid_argument for content that is not valid UTF-8, naming the line.
inline QList<CsvLine> csvLines(const QByteArray &bytes) {
    if (const int bad = invalidUtf8Line(bytes))
        throw std::invalid_argument(
            QStringLiteral("The CSV file is not valid UTF-8 (line %1).").arg(bad).toStdString());
    const QStringList lines = QString::fromUtf8(bytes).split(QLatin1Char('\n'));
    QList<CsvLine> found;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        QString line = lines.at(i);
        if (line.endsWith(QLatin1Char('\r')))
            line.chop(1);
        if (!line.trimmed().isEmpty())
            found.append(CsvLine{int(i) + 1, csvFields(line)});
    }
    return found;
}

// The rows of a CSV file's content; std::invalid_argument for content that is not UTF-8 or has no
// usable header.
inline CsvRows rowsFrom(const QByteArray &bytes, const QList<CameraGroup> &groups) {
    const QList<CsvLine> lines = csvLines(bytes);
    CsvRows rows;
    QHash<QString, int> columns;
    QHash<QString, int> seen; // address -> line
    bool header = true;
    for (const CsvLine &csvLine : lines) {
        const int lineNumber = csvLine.number;
        const std::optional<QStringList> &fields = csvLine.fields;
        if (header) {
            header = false;
            if (!fields)
                throw std::invalid_argument("The CSV header row is malformed.");
            columns = CliCsvColumns::fromHeader(*fields);
            continue;
        }
        const auto value = [&](const char *column) {
            const int index = columns.value(QLatin1String(column), -1);
            return index >= 0 && fields && index < fields->size()
                       ? CliCsvColumns::unguarded(fields->at(index))
                       : QString();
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
        if (const QString refusal = cameraAddressRefusal(job.ipAddress, seen, lineNumber);
            !refusal.isEmpty()) {
            rows.bad.append({lineNumber, refusal});
            continue;
        }
        QString ambiguity;
        if (!findGroup(groups, job.group, &ambiguity)) {
            rows.bad.append(
                {lineNumber,
                 !ambiguity.isEmpty()
                     ? job.ipAddress + QStringLiteral(": ") + ambiguity
                     : QStringLiteral("%1: no camera group \"%2\"").arg(job.ipAddress, job.group)});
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
