#pragma once

#include "cli/cli_register_report.h"
#include "workflows/batch_registration.h"

#include <QString>

#include <nlohmann/json.hpp>

// What `nimbora-cli register` prints of its cameras: a line each (or a JSON object each), the
// report file's rows and the batch's summary.
namespace CliRegisterOutput {

using BatchRegistration::Job;
using BatchRegistration::Outcome;

// The row's outcome in the batch's words.
CliRegisterReport::Outcome outcomeKind(const Outcome &outcome);
nlohmann::ordered_json outcomeJson(const Job &job, const Outcome &outcome);
QString outcomeLine(const Job &job, const Outcome &outcome);

// Where a batch's rows go as they end: a line each (or a JSON object each, JSON lines) on
// standard output, the report file, and the counts of the summary.
struct BatchOutput {
    bool asJson = false;
    bool dryRun = false;
    CliRegisterReport report;
    int registered = 0;
    int ready = 0;
    int unfinished = 0;
    int failed = 0;

    void count(CliRegisterReport::Outcome kind);
    void addToReport(const CliRegisterReport::Row &row);
    void add(const Job &job, const Outcome &outcome);
    // A row refused before any camera was asked.
    void addBad(int line, const QString &reason);
    void summary(bool interrupted) const;
};

} // namespace CliRegisterOutput
