#pragma once

#include "discovery/device_discoverer.h"
#include "ui_test_support.h"
#include "uis/app/home_page.h"
#include "uis/local/local_devices_content.h"

#include <QHostAddress>
#include <QQmlApplicationEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

// The real main window (App.qml) for the home screen's window tests:
//
//     HomeWindow home;
//     HomeWindow::aimDiscovery(QStringLiteral("127.44.0.1"), 37071);   // before open()
//     QVERIFY(home.open(this));
//     home.hear(cameras);                                  // the Local tab's scan hears them
struct HomeWindow {
    QQmlApplicationEngine *engine = nullptr;
    QQuickWindow *window = nullptr;
    QQuickItem *page = nullptr;
    HomePageState *home = nullptr;

    // Every scan of the Local tab probes from this loopback address only, towards its .250 where
    // nobody answers: the cameras a test wants come through hear().
    static void aimDiscovery(const QString &proberAddress, quint16 localPort) {
        LocalDevicesContentState::setDiscovererSetup([=](DeviceDiscoverer &discoverer) {
            discoverer.setAddresses({QHostAddress(proberAddress)});
            discoverer.setDestination(QHostAddress(proberAddress.section('.', 0, 2) + ".250"));
            discoverer.setLocalPort(localPort);
        });
    }

    // Loads and shows the window; false when it does not load or show.
    bool open(QObject *owner) {
        engine = new QQmlApplicationEngine(owner);
        engine->addImportPath(QStringLiteral("qrc:/qt/qml"));
        engine->load(QUrl(QStringLiteral("qrc:/qt/qml/Nimbora/App.qml")));
        if (engine->rootObjects().size() != 1)
            return false;
        window = qobject_cast<QQuickWindow *>(engine->rootObjects().first());
        if (!window || !QTest::qWaitForWindowExposed(window))
            return false;
        page = UiTestSupport::find<QQuickItem>(window, QStringLiteral("homePage"));
        home = page ? page->property("homeState").value<HomePageState *>() : nullptr;
        return home != nullptr;
    }

    // The Local tab's state while the tab exists.
    LocalDevicesContentState *localState() const {
        auto *loader = UiTestSupport::find<QObject>(window, QStringLiteral("localTab"));
        QObject *tab = loader ? loader->property("item").value<QObject *>() : nullptr;
        return tab ? tab->property("contentState").value<LocalDevicesContentState *>() : nullptr;
    }

    // The running scan (a new one when none runs) hears these cameras; true once it has ended
    // with exactly them listed.
    bool hear(const QList<Device> &cameras) const {
        LocalDevicesContentState *state = localState();
        if (!state)
            return false;
        if (!state->scanning())
            state->refresh();
        for (const Device &camera : cameras)
            state->discoverer()->_addDiscoveredDevice(
                camera.ipAddress, ("onvif://www.onvif.org/name/" + camera.deviceName +
                                   " onvif://www.onvif.org/hardware/" + camera.modelName +
                                   " onvif://www.onvif.org/serial/" + camera.serialNumber + " ")
                                      .toUtf8());
        return UiTestSupport::waitFor([&] { return !state->scanning(); }, 10000) &&
               state->model()->count() == cameras.size();
    }
};
