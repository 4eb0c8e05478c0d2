#pragma once

#include <QJSValue>
#include <QObject>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>

#include <functional>

// Work that the first frame does not need waits for it: the window comes up first, then the scan
// and the secure store start. In QML: FirstFrame.call(item, () => work()).
class FirstFrame : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

public:
    using QObject::QObject;

    // Runs action on the UI thread once the window has shown its first frame (on the next turn of
    // the event loop when it already has); never when context has gone by then. Waiting actions
    // run one per turn of the loop, in the order they were handed in.
    static void whenShown(QQuickWindow *window, QObject *context, std::function<void()> action);

    // The same for the window that holds item; without a window, on the next turn of the loop.
    Q_INVOKABLE static void call(QQuickItem *item, const QJSValue &callback);
};
