#pragma once

#include <QColor>
#include <QObject>
#include <QQmlEngine>
#include <QString>

// The look shared by the views: the large-screen rule, the text colours and the icon font.
class CustomUis : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    // Colours of secondary texts and of the registration marks, each at least 4.5:1 against the
    // light theme's white and list backgrounds (WCAG AA for body text).
    Q_PROPERTY(QColor secondaryTextColor READ secondaryTextColor CONSTANT)
    Q_PROPERTY(QColor registeredColor READ registeredColor CONSTANT)
    Q_PROPERTY(QColor unregisteredColor READ unregisteredColor CONSTANT)

public:
    using QObject::QObject;

    // Grey 700 (6.2:1 on white), green 800 (5.1:1), deep orange 900 (5.6:1).
    static QColor secondaryTextColor() { return QColor(0x61, 0x61, 0x61); }
    static QColor registeredColor() { return QColor(0x2e, 0x7d, 0x32); }
    static QColor unregisteredColor() { return QColor(0xbf, 0x36, 0x0c); }

    // True when a window of this width counts as large (wider than 500 logical pixels).
    Q_INVOKABLE static bool largeScreen(double width);

    // The family of the bundled Material Icons font, registered on the first call.
    Q_INVOKABLE static QString iconFontFamily();
};
