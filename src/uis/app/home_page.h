#pragma once

#include "core/commons.h"

#include <QObject>
#include <QPointer>
#include <QQmlEngine>
#include <QString>

// State of the home screen: which tab is shown, the handles of the Local and Cloud tabs, and the
// actions of the app bar. The tabs' views register themselves as localKey / cloudKey while they
// exist; a tab that is left is discarded, so its key goes back to null.
//
// A tab's view offers refresh() (both tabs) and _showDeviceDialog(device) (the Local tab).
class HomePageState : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString title READ title CONSTANT)
    Q_PROPERTY(int tabIndex READ tabIndex WRITE setTabIndex NOTIFY tabIndexChanged)
    Q_PROPERTY(QObject *localKey READ localKey WRITE setLocalKey NOTIFY localKeyChanged)
    Q_PROPERTY(QObject *cloudKey READ cloudKey WRITE setCloudKey NOTIFY cloudKeyChanged)
    // The add-camera action: Local tab only. Refresh (and the account controls): Local and Cloud.
    Q_PROPERTY(bool addCameraShown READ addCameraShown NOTIFY tabIndexChanged)
    Q_PROPERTY(bool refreshShown READ refreshShown NOTIFY tabIndexChanged)

public:
    enum Tab { LocalTab = 0, CloudTab = 1, MoreTab = 2 };
    Q_ENUM(Tab)

    explicit HomePageState(QObject *parent = nullptr);

    QString title() const;
    int tabIndex() const { return _tabIndex; }
    void setTabIndex(int index);
    QObject *localKey() const { return _localKey; }
    void setLocalKey(QObject *key);
    QObject *cloudKey() const { return _cloudKey; }
    void setCloudKey(QObject *key);
    bool addCameraShown() const { return _tabIndex == LocalTab; }
    bool refreshShown() const { return _tabIndex != MoreTab; }

    // Refreshes the shown tab: a new scan on the Local tab, the camera list on the Cloud tab,
    // nothing on the More tab or when the tab does not exist.
    Q_INVOKABLE void _refresh();

    // The end of _addVideocamWithIp: the address typed into the IP address dialog becomes a Device
    // with only that address, and the Local tab (if it exists) opens its device dialog.
    Q_INVOKABLE void _addVideocamWithIp(const QString &ipAddress);
    static Device deviceWithIp(const QString &ipAddress);

    // The cloud sign-in (_initAsync, _loadUserInformation, _logOut, _setCurrentProjectID, the user
    // and the projects, and the initialized flag of the "Log in" button) is HomePageCloudState's.

signals:
    void tabIndexChanged();
    void localKeyChanged();
    void cloudKeyChanged();

private:
    int _tabIndex = LocalTab;
    QPointer<QObject> _localKey;
    QPointer<QObject> _cloudKey;
};
