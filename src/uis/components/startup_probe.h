#pragma once

#include <QObject>
#include <QQmlEngine>
#include <QQuickWindow>

// Start-up measurement, shared by the program (App.qml) and the floor program of the benchmarks
// (bench/startup_floor), so both are measured the same way.
class StartupProbe : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

public:
    using QObject::QObject;

    // Only when NIMBORA_STARTUP_PROBE holds the launch time (nanoseconds since the epoch, e.g.
    // from `date +%s%N`): prints the time to the window's first frame on standard error, then
    // after idling for NIMBORA_STARTUP_IDLE_MS (default 3000) the peak resident memory, and quits.
    // Does nothing otherwise.
    Q_INVOKABLE static void watch(QQuickWindow *window);
};
