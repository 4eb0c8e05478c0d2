#pragma once

// `nimbora-cli network set --csv FILE`: new wired addresses for the cameras of a CSV file.
//
//   ip        "ip" or "IP address"          the camera's address now (required)
//   address   the fixed address to give     with netmask and gateway
//   netmask, gateway
//   dhcp      "yes", "true", "1" or "on"    take the address by DHCP instead
//   dns       a DNS server                  accepted only empty: the wired settings hold none
//   serial    "serial" or "Serial number"   finds the camera again after DHCP (default: a probe)
//
// Names match whatever their case and spacing; other columns are ignored, so the Local tab's
// export reads once the new columns are added.

#include "workflows/network_batch.h"

#include <QByteArray>
#include <QCoroTask>
#include <QList>
#include <QString>
#include <QStringList>

#include <utility>

namespace CliNetworkBatch {

// The largest CSV file read.
constexpr qint64 largestFile = 1024 * 1024;

struct Rows {
    QList<NetworkBatch::Row> rows;
    QList<int> lines;                   // the file's line of each row
    QList<std::pair<int, QString>> bad; // line, reason
};

// The rows of a CSV file's content; std::invalid_argument for content that is not UTF-8 or has no
// usable header.
Rows rowsFrom(const QByteArray &bytes);

// network set --csv FILE [--dry-run] [--json] [--user NAME] [--password-stdin] (the arguments
// after "set").
QCoro::Task<int> run(QStringList arguments);

} // namespace CliNetworkBatch
