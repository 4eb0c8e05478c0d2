#pragma once

#include <QObject>
#include <QQmlEngine>
#include <QString>

#include <QQuickWindow>

// Small helpers shared by the views.
class CustomUis : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

public:
    using QObject::QObject;

    // True when a window of this width counts as large (wider than 500 logical pixels).
    Q_INVOKABLE static bool largeScreen(double width);

    // Whether the Nimbora module holds a view file of this name (e.g. "LocalDevicesContent.qml"),
    // so a screen can load views that are built separately and show a placeholder until then.
    Q_INVOKABLE static bool hasView(const QString &fileName);
    // The qrc URL of such a view.
    Q_INVOKABLE static QString viewUrl(const QString &fileName);

    // The family of the bundled Material Icons font, registered on the first call.
    Q_INVOKABLE static QString iconFontFamily();

    // Start-up measurement, only when NIMBORA_STARTUP_PROBE holds the launch time (nanoseconds
    // since the epoch, e.g. from `date +%s%N`): prints the time to the window's first frame on
    // standard error, then after idling for NIMBORA_STARTUP_IDLE_MS (default 3000) the peak
    // resident memory, and quits. Does nothing otherwise.
    Q_INVOKABLE static void probeStartup(QQuickWindow *window);
};

// The system clipboard, for QML: Clipboard.setText(text).
class Clipboard : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

public:
    using QObject::QObject;

    Q_INVOKABLE static void setText(const QString &text);
    Q_INVOKABLE static QString text();
};
