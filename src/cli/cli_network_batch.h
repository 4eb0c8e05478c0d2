#pragma once

// `nimbora-cli network set --csv FILE`: new wired addresses for the cameras of a CSV file (read
// by cli_network_csv.h).

#include <QCoroTask>
#include <QStringList>

namespace CliNetworkBatch {

// The largest CSV file read.
constexpr qint64 largestFile = 1024 * 1024;

// network set --csv FILE [--dry-run] [--json] [--user NAME] [--password-stdin] (the arguments
// after "set").
QCoro::Task<int> run(QStringList arguments);

} // namespace CliNetworkBatch
