// One authenticated local API request (the log-in: first request, 401 challenge, authorized
// request) against a simulated camera. Run through bench/lapi_round_trip, which starts the camera
// in a private network namespace and measures curl --digest beside it.
//
//   NIMBORA_LAPI_BENCH_ADDRESS   the camera's address (127.0.7.10)
//   NIMBORA_LAPI_BENCH_PASSWORD  the admin's password (admin)

#include "camera/local_device_connector.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QLoggingCategory>

#include <benchmark/benchmark.h>

#include <chrono>
#include <optional>

namespace {

QString address() {
    return qEnvironmentVariable("NIMBORA_LAPI_BENCH_ADDRESS", QStringLiteral("127.0.7.10"));
}

QString password() {
    return qEnvironmentVariable("NIMBORA_LAPI_BENCH_PASSWORD", QStringLiteral("admin"));
}

// Runs the event loop until the log-in is over; false when it failed or took over 10 s.
bool logIn(LocalDeviceConnector &connector) {
    std::optional<bool> result;
    auto runner = [&]() -> QCoro::Task<> {
        try {
            result = co_await connector.logIn();
        } catch (...) {
            result = false;
        }
    };
    runner();
    QDeadlineTimer deadline(10000);
    while (!result && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 50);
    return result.value_or(false);
}

void aim(LocalDeviceConnector &connector) {
    connector.ipAddress = address();
    connector.password = password();
}

// One connector for all requests, as a dialog keeps it (the HTTP connection stays open).
void BM_LogInSameConnector(benchmark::State &state) {
    LocalDeviceConnector connector;
    aim(connector);
    if (!logIn(connector)) {
        state.SkipWithError("the camera refused or did not answer");
        return;
    }
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        if (!logIn(connector)) {
            state.SkipWithError("log-in failed");
            return;
        }
        state.SetIterationTime(
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
}

// A new connector (and connection) per request, as curl makes one per run.
void BM_LogInNewConnector(benchmark::State &state) {
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        LocalDeviceConnector connector;
        aim(connector);
        if (!logIn(connector)) {
            state.SkipWithError("log-in failed");
            return;
        }
        state.SetIterationTime(
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
}

BENCHMARK(BM_LogInSameConnector)
    ->UseManualTime()
    ->Iterations(1)
    ->Repetitions(200)
    ->ReportAggregatesOnly(true)
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_LogInNewConnector)
    ->UseManualTime()
    ->Iterations(1)
    ->Repetitions(200)
    ->ReportAggregatesOnly(true)
    ->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    // The connector's INFO lines would swamp the measurement.
    QLoggingCategory::setFilterRules(QStringLiteral("*.info=false"));
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
