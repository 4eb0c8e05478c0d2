/*
 * Offers clipboard writing and reading as static methods, so C++ callers need no instance of the
 * QML singleton.
 */
#pragma once

#include <QObject>
#include <QQmlEngine>
#include <QString>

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
