// The download of a camera's log archive, as the dialog makes it (each piece into a temporary
// file, then moved where the user chose) and as the command line makes it (each piece written
// into the chosen file as it arrives). Run each one
// alone under /usr/bin/time -v to see its peak memory; bench/logs_download_run.sh does it beside
// curl --digest.
//
//   NIMBORA_LOGS_BENCH_ADDRESS   the camera's address (127.0.12.30), its archive already packed
//   NIMBORA_LOGS_BENCH_FILE      the archive's path on the camera
//   NIMBORA_LOGS_BENCH_OUTPUT    where the archive is written (/tmp/nimbora-logs-bench.tgz)

#include "camera/local_device_connector.h"
#include "workflows/logs_retrieval.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QLoggingCategory>

#include <benchmark/benchmark.h>

#include <chrono>
#include <optional>

namespace {

void aim(LocalDeviceConnector &connector) {
    connector.ipAddress =
        qEnvironmentVariable("NIMBORA_LOGS_BENCH_ADDRESS", QStringLiteral("127.0.12.30"));
    connector.password = QStringLiteral("admin");
}

QString cameraFile() {
    return qEnvironmentVariable("NIMBORA_LOGS_BENCH_FILE",
                                QStringLiteral("/mnt/diagnosis/logs_SIMLAPI01.tgz"));
}

QString output() {
    return qEnvironmentVariable("NIMBORA_LOGS_BENCH_OUTPUT",
                                QStringLiteral("/tmp/nimbora-logs-bench.tgz"));
}

// Runs the event loop until the task has set its result, at most 10 minutes.
std::optional<qint64> run(const std::function<QCoro::Task<qint64>()> &work) {
    std::optional<qint64> result;
    auto runner = [&]() -> QCoro::Task<> {
        try {
            result = co_await work();
        } catch (...) {
            result = -1;
        }
    };
    runner();
    QDeadlineTimer deadline(600000);
    while (!result && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 50);
    return result;
}

void report(benchmark::State &state, std::chrono::steady_clock::time_point start, qint64 bytes) {
    state.SetIterationTime(
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    state.SetBytesProcessed(state.bytes_processed() + bytes);
}

// The dialog's way: each piece into an owner-only temporary file as it arrives, then moved where
// the user chose.
void BM_DownloadDialog(benchmark::State &state) {
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        LocalDeviceConnector connector;
        aim(connector);
        const std::optional<qint64> bytes = run([&]() -> QCoro::Task<qint64> {
            auto archive = std::make_shared<LogsRetrieval::TemporaryArchive>();
            if (!archive->open())
                co_return -1;
            auto sink = [archive](const QByteArray &chunk) { return archive->write(chunk); };
            const QString path = cameraFile();
            const qint64 received = co_await connector.getLogsFileValues(path, sink);
            co_return archive->placeAt(output()) ? -1 : received;
        });
        if (!bytes || *bytes < 0) {
            state.SkipWithError("the download failed");
            return;
        }
        report(state, start, *bytes);
    }
}

// The command line's way: each piece written as it arrives.
void BM_DownloadStreamed(benchmark::State &state) {
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        LocalDeviceConnector connector;
        aim(connector);
        const std::optional<qint64> bytes = run([&]() -> QCoro::Task<qint64> {
            auto file = std::make_shared<LogsRetrieval::ArchiveFile>(output());
            if (!file->open())
                co_return -1;
            auto sink = [file](const QByteArray &chunk) { return file->write(chunk); };
            const QString path = cameraFile();
            const qint64 received = co_await connector.getLogsFileValues(path, sink);
            co_return file->commit() ? received : -1;
        });
        if (!bytes || *bytes < 0) {
            state.SkipWithError("the download failed");
            return;
        }
        report(state, start, *bytes);
    }
}

BENCHMARK(BM_DownloadDialog)
    ->UseManualTime()
    ->Iterations(1)
    ->Repetitions(1)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DownloadStreamed)
    ->UseManualTime()
    ->Iterations(1)
    ->Repetitions(1)
    ->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    QLoggingCategory::setFilterRules(QStringLiteral("*.info=false"));
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
