/*
 * Measures the time from a launch stamp in the environment to the first swapped frame, then the
 * peak memory after an idle wait, and ends the program. Two connections to the same signal share
 * the work: a direct one takes the time on the emitting thread, a queued one reports on the
 * window's thread. The direct one is connected first, so the time is stored before the report is
 * posted.
 */
#include "uis/components/startup_probe.h"

#include <QCoreApplication>
#include <QFile>
#include <QTimer>

#include <atomic>
#include <chrono>
#include <cstdio>

namespace {
qint64 nowNs() {
    using namespace std::chrono;
    // Wall-clock time, because the launch stamp also counts from the epoch; a steady clock could
    // not be compared with it.
    return duration_cast<nanoseconds>(system_clock::now().time_since_epoch()).count();
}

// VmHWM of this process in KiB, or -1.
long peakResidentKiB() {
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n')) {
        // A line "VmHWM:   51200 kB" loses its six-character label and the padding, then its first
        // word gives 51200.
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').value(0).toLong();
    }
    return -1;
}
} // namespace

void StartupProbe::watch(QQuickWindow *window) {
    const qint64 launchedNs = qgetenv("NIMBORA_STARTUP_PROBE").toLongLong();
    // An unset or non-numeric variable converts to 0 and ends here too.
    if (launchedNs <= 0 || !window)
        return;
    bool idleOk = false;
    int idleMs = qEnvironmentVariableIntValue("NIMBORA_STARTUP_IDLE_MS", &idleOk);
    if (!idleOk)
        idleMs = 3000;

    // frameSwapped may come from the render thread: take the time there, report on this one.
    static std::atomic<qint64> firstFrameNs{0};
    QObject::connect(
        window, &QQuickWindow::frameSwapped, window,
        [] {
            qint64 expected = 0;
            // Only the first frame finds 0 and stores its time; later frames leave the value
            // alone.
            firstFrameNs.compare_exchange_strong(expected, nowNs());
        },
        Qt::DirectConnection);
    QObject::connect(
        window, &QQuickWindow::frameSwapped, window,
        [launchedNs, idleMs, window] {
            static bool reported = false;
            if (reported)
                return;
            reported = true;
            std::fprintf(stderr, "startup: first frame %.1f ms\n",
                         double(firstFrameNs.load() - launchedNs) / 1e6);
            QTimer::singleShot(idleMs, window, [] {
                std::fprintf(stderr, "startup: peak resident memory %ld KiB\n", peakResidentKiB());
                QCoreApplication::quit();
            });
        },
        Qt::QueuedConnection);
}
