#pragma once

// The CSV file that `nimbora-cli network set --csv` reads: a header naming the columns, then one
// camera a line. Names match whatever their case and spacing; other columns are ignored, so the
// Local tab's export reads once the new columns are added. Rows that cannot be changed are listed
// with the reason, never dropped silently.
//
//   ip        "ip" or "IP address"          the camera's address now (required)
//   address   the fixed address to give     with netmask and gateway
//   netmask, gateway
//   dhcp      "yes", "true", "1" or "on"    take the address by DHCP instead
//   dns       a DNS server                  accepted only empty: the wired settings hold none
//   serial    "serial" or "Serial number"   finds the camera again after DHCP (default: a probe)

#include "cli/cli_camera_access.h"
#include "cli/cli_csv_columns.h"
#include "cli/cli_register_csv.h"
#include "workflows/network_batch.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>
#include <stdexcept>
#include <utility>

namespace CliNetworkCsv {

struct Rows {
    QList<NetworkBatch::Row> rows;
    QList<int> lines;                   // the file's line of each row
    QList<std::pair<int, QString>> bad; // line, reason
};

// The column of each name the rows are read by, from the header's fields.
inline QHash<QString, int> columnsOf(const QStringList &header) {
    static const QHash<QString, QString> aliases{
        {QStringLiteral("ip"), QStringLiteral("ip")},
        {QStringLiteral("ipaddress"), QStringLiteral("ip")},
        {QStringLiteral("address"), QStringLiteral("address")},
        {QStringLiteral("netmask"), QStringLiteral("netmask")},
        {QStringLiteral("gateway"), QStringLiteral("gateway")},
        {QStringLiteral("dns"), QStringLiteral("dns")},
        {QStringLiteral("dhcp"), QStringLiteral("dhcp")},
        {QStringLiteral("serial"), QStringLiteral("serial")},
        {QStringLiteral("serialnumber"), QStringLiteral("serial")},
    };
    const QHash<QString, int> columns = CliCsvColumns::indexed(header, aliases);
    if (!columns.contains(QStringLiteral("ip")) ||
        !(columns.contains(QStringLiteral("address")) || columns.contains(QStringLiteral("dhcp"))))
        throw std::invalid_argument(
            "The CSV header needs the column ip (or \"IP address\") and address, netmask and "
            "gateway, or dhcp. See nimbora-cli network --help.");
    return columns;
}

// A dhcp field: yes, or no (empty is no); none when it is neither.
inline std::optional<bool> yesOrNo(const QString &field) {
    const QString value = field.trimmed().toLower();
    for (const char *yes : {"yes", "true", "1", "on", "y"})
        if (value == QLatin1String(yes))
            return true;
    for (const char *no : {"", "no", "false", "0", "off", "n"})
        if (value == QLatin1String(no))
            return false;
    return std::nullopt;
}

// The rows of a CSV file's content; std::invalid_argument for content that is not UTF-8 or has no
// usable header.
inline Rows rowsFrom(const QByteArray &bytes) {
    const QList<CliRegisterCsv::CsvLine> lines = CliRegisterCsv::csvLines(bytes);
    Rows rows;
    QHash<QString, int> columns;
    QHash<QString, int> seen; // camera address -> line
    bool header = true;
    for (const CliRegisterCsv::CsvLine &csvLine : lines) {
        const int lineNumber = csvLine.number;
        const std::optional<QStringList> &fields = csvLine.fields;
        if (header) {
            header = false;
            if (!fields)
                throw std::invalid_argument("The CSV header row is malformed.");
            columns = columnsOf(*fields);
            continue;
        }
        if (!fields) {
            rows.bad.append({lineNumber, QStringLiteral("malformed row (an unclosed quote)")});
            continue;
        }
        const auto value = [&](const char *column) {
            const int index = columns.value(QLatin1String(column), -1);
            return index >= 0 && index < fields->size()
                       ? CliCsvColumns::unguarded(fields->at(index)).trimmed()
                       : QString();
        };
        NetworkBatch::Row row;
        row.ipAddress = value("ip");
        row.serialNumber = value("serial");
        row.address = value("address");
        row.netmask = value("netmask");
        row.gateway = value("gateway");
        const std::optional<bool> dhcp = yesOrNo(value("dhcp"));
        if (const QString refusal =
                CliRegisterCsv::cameraAddressRefusal(row.ipAddress, seen, lineNumber);
            !refusal.isEmpty()) {
            rows.bad.append({lineNumber, refusal});
            continue;
        }
        const QString at = row.ipAddress + QStringLiteral(": ");
        if (!dhcp) {
            rows.bad.append(
                {lineNumber,
                 at + QStringLiteral("dhcp is \"%1\", not yes or no").arg(value("dhcp"))});
            continue;
        }
        row.dhcp = *dhcp;
        const bool anyFixed =
            !row.address.isEmpty() || !row.netmask.isEmpty() || !row.gateway.isEmpty();
        if (row.dhcp && anyFixed) {
            rows.bad.append(
                {lineNumber,
                 at + QStringLiteral("dhcp goes without address, netmask and gateway")});
            continue;
        }
        if (!row.dhcp &&
            (row.address.isEmpty() || row.netmask.isEmpty() || row.gateway.isEmpty())) {
            rows.bad.append({lineNumber, at + QStringLiteral("a fixed address needs address, "
                                                             "netmask and gateway (or dhcp yes)")});
            continue;
        }
        // The wired settings the camera gives and takes hold no DNS server: one given here could
        // not be set, and is not silently dropped either.
        if (!value("dns").isEmpty()) {
            rows.bad.append({lineNumber, at + QStringLiteral("a DNS server cannot be set: the "
                                                             "camera's wired settings hold none")});
            continue;
        }
        rows.rows.append(row);
        rows.lines.append(lineNumber);
    }
    if (header)
        throw std::invalid_argument("The CSV file is empty.");
    return rows;
}

} // namespace CliNetworkCsv
