#pragma once

#include <QObject>
#include <QQmlEngine>
#include <QString>

// Demonstration mode (NIMBORA_DEMO set to anything but "" or "0"), as `scripts/run --demo` starts
// the program beside simulated cameras and a simulated cloud: the window title says so, so that
// nobody takes the demonstration site for a real one.
class DemoMode : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(bool active READ active CONSTANT)

public:
    using QObject::QObject;

    static bool active();
    // The title to show for the base title: the base itself, or in demonstration mode the
    // catalogue's demonstration title around it.
    Q_INVOKABLE static QString title(const QString &base);
};
