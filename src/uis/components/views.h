#pragma once

#include <QObject>
#include <QQmlEngine>
#include <QString>

#include <QQuickItem>

// The module's view files and the popups the window shows them in.
class Views : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

public:
    using QObject::QObject;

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
};
