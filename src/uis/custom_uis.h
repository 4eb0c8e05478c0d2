#pragma once

#include <QObject>
#include <QQmlEngine>
#include <QString>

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
    // The URL of such a view, relative to nothing.
    Q_INVOKABLE static QString viewUrl(const QString &fileName);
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
