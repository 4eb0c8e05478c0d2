#pragma once

// The columns `register --csv` reads, from the file's header line. Names match whatever their case
// and spacing ("IP address", "ipaddress", "Ip Address"); columns of other names are ignored, so
// the camera list the program exports (discover --csv, the Local tab's "Export list") and the
// report of an earlier run read as they stand.
//
//   ip        "ip" or "IP address"          required
//   group     "group"                       required
//   name      "name"; without such a column the export's "Device name"
//   serial    "serial" or "Serial number"   optional

#include <QHash>
#include <QString>
#include <QStringList>

#include <stdexcept>

namespace CliCsvColumns {

// A header name as compared: lower case, no blanks, no byte-order mark.
inline QString normalized(QString name) {
    name.remove(QChar(0xFEFF));
    name.remove(QLatin1Char(' '));
    name.remove(QLatin1Char('\t'));
    return name.toLower();
}

// The field as written, without the "'" that the export puts before a field a spreadsheet would
// take for a formula.
inline QString unguarded(const QString &field) {
    static const QString formulaStarts = QStringLiteral("=+-@\t\r");
    if (field.size() >= 2 && field.front() == QLatin1Char('\'') && formulaStarts.contains(field[1]))
        return field.mid(1);
    return field;
}

// The index of each column that `aliases` names (normalized header name -> column), from the
// header's fields; other columns are left out. Throws std::invalid_argument when a column is named
// twice.
inline QHash<QString, int> indexed(const QStringList &header,
                                   const QHash<QString, QString> &aliases) {
    QHash<QString, int> columns;
    for (qsizetype c = 0; c < header.size(); ++c) {
        const QString column = aliases.value(normalized(header.at(c)));
        if (column.isEmpty())
            continue;
        if (columns.contains(column))
            throw std::invalid_argument(
                QStringLiteral("The CSV header names the column \"%1\" twice (columns %2 and %3).")
                    .arg(header.at(c).trimmed())
                    .arg(columns.value(column) + 1)
                    .arg(c + 1)
                    .toStdString());
        columns.insert(column, int(c));
    }
    return columns;
}

// The index of each column the rows are read by ("ip", "group", "name", "serial"), from the
// header's fields. Throws std::invalid_argument when a required one is missing or one is named
// twice.
inline QHash<QString, int> fromHeader(const QStringList &header) {
    static const QHash<QString, QString> aliases{
        {QStringLiteral("ip"), QStringLiteral("ip")},
        {QStringLiteral("ipaddress"), QStringLiteral("ip")},
        {QStringLiteral("group"), QStringLiteral("group")},
        {QStringLiteral("name"), QStringLiteral("name")},
        {QStringLiteral("devicename"), QStringLiteral("devicename")},
        {QStringLiteral("serial"), QStringLiteral("serial")},
        {QStringLiteral("serialnumber"), QStringLiteral("serial")},
    };
    QHash<QString, int> columns = indexed(header, aliases);
    if (!columns.contains(QStringLiteral("name")) && columns.contains(QStringLiteral("devicename")))
        columns.insert(QStringLiteral("name"), columns.value(QStringLiteral("devicename")));
    columns.remove(QStringLiteral("devicename"));
    for (const char *needed : {"ip", "group", "name"})
        if (!columns.contains(QLatin1String(needed)))
            throw std::invalid_argument(
                QStringLiteral("The CSV header needs the columns ip (or \"IP address\"), group and "
                               "name (or \"Device name\"), optionally serial (or \"Serial "
                               "number\"); \"%1\" is missing. See nimbora-cli register --help.")
                    .arg(QLatin1String(needed))
                    .toStdString());
    return columns;
}

} // namespace CliCsvColumns
