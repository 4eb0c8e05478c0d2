/*
 * Tracks the shown tab and passes the app bar's actions on to the view registered for it. Calls go
 * by method name through Qt's meta-object system, so a missing method shows up as a log warning at
 * run time, not when compiling. A tab without a registered view is skipped silently.
 */
#include "uis/app/home_page.h"

#include "l10n/app_localizations.h"

#include <QLoggingCategory>
#include <QMetaObject>
#include <QVariant>

namespace {
Q_LOGGING_CATEGORY(lc, "home_page")

// Calls a method of a tab's view by name; views may be QML (arguments as QVariant) or C++.
void callTab(QObject *tab, const char *method, const QVariant &argument = {}) {
    // A QML function takes its parameters as QVariant, so the argument is passed as that type. An
    // invalid QVariant selects the call without arguments.
    const bool called = argument.isValid()
                            ? QMetaObject::invokeMethod(tab, method, Q_ARG(QVariant, argument))
                            : QMetaObject::invokeMethod(tab, method);
    if (!called)
        qCWarning(lc) << "The tab has no method" << method;
}
} // namespace

HomePageState::HomePageState(QObject *parent)
    : QObject(parent) {}

QString HomePageState::title() const {
    return AppLocalizations::current().appTitle();
}

void HomePageState::setTabIndex(int index) {
    // Indexes outside 0 to 2 are ignored, as is the current one: -1 or 3 changes nothing and emits
    // nothing.
    if (index < LocalTab || index > MoreTab || index == _tabIndex)
        return;
    _tabIndex = index;
    emit tabIndexChanged();
}

void HomePageState::setLocalKey(QObject *key) {
    if (_localKey == key)
        return;
    _localKey = key;
    emit localKeyChanged();
}

void HomePageState::setCloudKey(QObject *key) {
    if (_cloudKey == key)
        return;
    _cloudKey = key;
    emit cloudKeyChanged();
}

void HomePageState::_refresh() {
    switch (_tabIndex) {
    case LocalTab:
        if (_localKey)
            callTab(_localKey, "refresh");
        break;
    case CloudTab:
        if (_cloudKey)
            callTab(_cloudKey, "refresh");
        break;
    default:
        break;
    }
}

Device HomePageState::deviceWithIp(const QString &ipAddress) {
    Device device;
    device.ipAddress = ipAddress;
    return device;
}

void HomePageState::_addVideocamWithIp(const QString &ipAddress) {
    if (_localKey)
        callTab(_localKey, "_showDeviceDialog", QVariant::fromValue(deviceWithIp(ipAddress)));
}
