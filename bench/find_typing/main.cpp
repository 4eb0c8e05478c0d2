// The Local tab of the program in a window of the program's size, with N cameras (default 1000)
// in its list, and a user typing into its find field: the measurement of how long one keystroke
// keeps the user-interface thread (bench/window_runs.sh find, with event_loop_stalls.c preloaded).
//
//     nimbora-find-typing [--cameras N]
//
// The tab's scan is aimed at 127.0.0.1 only, on a clock ten times faster, so its five ticks end
// 0.5 s after its probe (the moment event_loop_stalls.c counts from); the cameras are handed to
// the scan's prober as answers at its start. From 1.2 s on, one key every 100 ms, as the platform
// delivers them: "123" (each key narrowing the list), Backspace back to nothing (every row),
// "camera" (every row matches), Backspace, a serial number, then Escape (every row again). It
// quits at 5.6 s, once the probe's five-second window has passed and it has reported.
#include "discovery/device_discoverer.h"
#include "uis/local/local_devices_content.h"

#include <QGuiApplication>
#include <QKeyEvent>
#include <QLoggingCategory>
#include <QQmlApplicationEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTimer>
#include <QtQml/qqmlextensionplugin.h>

#include <cstdio>

Q_IMPORT_QML_PLUGIN(NimboraPlugin)

namespace {
Q_LOGGING_CATEGORY(lc, "find_typing")

struct Key {
    int key;
    QString text;
};

QList<Key> keystrokes() {
    QList<Key> keys;
    const auto type = [&keys](const QString &text) {
        for (const QChar c : text)
            keys.append({int(c.toUpper().unicode()), QString(c)});
    };
    const auto erase = [&keys](int count) {
        for (int i = 0; i < count; ++i)
            keys.append({Qt::Key_Backspace, QString()});
    };
    type(QStringLiteral("123")); // addresses, names and serial numbers: 1000 rows to a few
    erase(3);                    // and back to every row
    type(QStringLiteral("camera"));
    erase(6);
    type(QStringLiteral("SN00099"));
    keys.append({Qt::Key_Escape, QString()}); // clears: every row again
    return keys;
}

QQuickItem *findItem(QObject *root, const QString &name) {
    return root->findChild<QQuickItem *>(name);
}
} // namespace

int main(int argc, char *argv[]) {
    qputenv("QT_QUICK_CONTROLS_STYLE", "Material");
    qputenv("NIMBORA_TIME_SCALE", "0.1");
    qputenv("QT_LOGGING_RULES", "*.debug=false");
    qputenv("NIMBORA_DISCOVERY_BIND", "127.0.0.1");
    qputenv("NIMBORA_DISCOVERY_TO", "127.0.0.1");
    QGuiApplication app(argc, argv);
    int cameras = 1000;
    const QStringList arguments = app.arguments();
    if (const qsizetype at = arguments.indexOf(QStringLiteral("--cameras"));
        at > 0 && at + 1 < arguments.size())
        cameras = arguments.at(at + 1).toInt();

    QQmlApplicationEngine engine;
    engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
    engine.loadData("import QtQuick\nimport QtQuick.Controls\nimport QtQuick.Controls.Material\n"
                    "import Nimbora\n"
                    "ApplicationWindow { width: 1024; height: 720; visible: true\n"
                    "  Material.theme: Material.Light\n"
                    "  LocalDevicesContent { objectName: 'content'; anchors.fill: parent } }");
    if (engine.rootObjects().size() != 1)
        return 1;
    auto *window = qobject_cast<QQuickWindow *>(engine.rootObjects().first());
    QObject *content = findItem(window, QStringLiteral("content"));
    auto *state = content->property("contentState").value<LocalDevicesContentState *>();

    // The cameras answer as soon as the first scan runs.
    QTimer poll;
    poll.setInterval(1);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (!state->scanning() || !state->discoverer())
            return;
        poll.stop();
        for (int i = 0; i < cameras; ++i) {
            const QString address = QStringLiteral("10.1.%1.%2").arg(1 + i / 250).arg(1 + i % 250);
            state->discoverer()->_addDiscoveredDevice(
                address, QStringLiteral("onvif://www.onvif.org/name/Camera%20%1 "
                                        "onvif://www.onvif.org/hardware/NC-%2 "
                                        "onvif://www.onvif.org/serial/SN%3 ")
                             .arg(i)
                             .arg(100 * (1 + i % 3))
                             .arg(i, 5, 10, QLatin1Char('0'))
                             .toLatin1());
        }
        const QList<Key> keys = keystrokes();
        QTimer::singleShot(1200, window, [window, content] {
            QMetaObject::invokeMethod(content, "focusFind");
            window->requestActivate();
        });
        for (qsizetype k = 0; k < keys.size(); ++k) {
            const Key key = keys.at(k);
            QTimer::singleShot(int(1250 + 100 * k), window, [window, key] {
                QGuiApplication::postEvent(
                    window, new QKeyEvent(QEvent::KeyPress, key.key, Qt::NoModifier, key.text));
                QGuiApplication::postEvent(
                    window, new QKeyEvent(QEvent::KeyRelease, key.key, Qt::NoModifier, key.text));
            });
        }
        QTimer::singleShot(5600, &app, [state, cameras, keys] {
            std::fprintf(stderr, "find typing: %lld keys into a list of %d cameras (%d listed)\n",
                         static_cast<long long>(keys.size()), cameras, state->model()->count());
            QCoreApplication::quit();
        });
    });
    poll.start();
    qCDebug(lc) << "window made";
    return app.exec();
}
