#pragma once

#include <QObject>
#include <QQmlEngine>
#include <QString>

// Floating snack bars (300 logical pixels wide, one "Close" action). Anything may ask for one; the
// window hosts and shows them.
class SnackBars : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

public:
    static SnackBars &instance();
    static SnackBars *create(QQmlEngine *, QJSEngine *);

    Q_INVOKABLE static void show(const QString &text);

signals:
    void shown(const QString &text);

private:
    SnackBars() = default;
};
