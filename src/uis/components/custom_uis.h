#pragma once

#include <QColor>
#include <QObject>
#include <QQmlEngine>
#include <QString>

#include <QQuickItem>

// Small helpers shared by the views.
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

    // Whether the Nimbora module holds a view file of this name (e.g. "LocalDevicesContent.qml"),
    // so a screen can load views that are built separately and show a placeholder until then.
    Q_INVOKABLE static bool hasView(const QString &fileName);
    // The qrc URL of such a view.
    Q_INVOKABLE static QString viewUrl(const QString &fileName);

    // Whether a modal popup is open above `popup` in the window's overlay. Qt Quick hands a wheel
    // turned over the top popup to every modal popup under it, and the first of them eats it: a
    // dialog covered by another gives up being modal meanwhile (the one above already blocks the
    // window), so that the wheel scrolls the pages of the dialog on top.
    Q_INVOKABLE static bool modalPopupAbove(QObject *popup, QQuickItem *overlay);

    // The family of the bundled Material Icons font, registered on the first call.
    Q_INVOKABLE static QString iconFontFamily();
};
