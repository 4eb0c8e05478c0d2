// The floor of start-up and list costs: the smallest Qt Quick Controls Material window of the
// program's kind (tool bar, navigation rail, a list of two-line rows), measured the same way as
// the program so that the program's figures can be read against it.
//
//   nimbora-startup-floor [--rows N]
//
// With NIMBORA_STARTUP_PROBE set to the launch time (nanoseconds since the epoch) it prints
// "startup: first frame X ms", then after NIMBORA_STARTUP_IDLE_MS (default 3000) "startup: peak
// resident memory N KiB" and quits, through the program's own probe (StartupProbe). At its first
// frame it sends one datagram to 127.0.0.1 port 3702, where the program sends its first discovery
// probe, so that event_loop_stalls.c counts from the same moment; one second later N rows (default
// 0) appear in the list all at once.
#include "uis/components/startup_probe.h"

#include <QAbstractListModel>
#include <QGuiApplication>
#include <QHostAddress>
#include <QQmlApplicationEngine>
#include <QQmlContext>
#include <QQuickStyle>
#include <QQuickWindow>
#include <QTimer>
#include <QUdpSocket>

namespace {

// Rows of a title and a subtitle; all of them are inserted at once.
class Rows : public QAbstractListModel {
public:
    using QAbstractListModel::QAbstractListModel;
    int rowCount(const QModelIndex &parent = {}) const override {
        return parent.isValid() ? 0 : int(_titles.size());
    }
    QVariant data(const QModelIndex &index, int role) const override {
        if (!index.isValid())
            return {};
        return role == Qt::UserRole ? _titles.at(index.row()) : _subtitles.at(index.row());
    }
    QHash<int, QByteArray> roleNames() const override {
        return {{Qt::UserRole, "title"}, {Qt::UserRole + 1, "subtitle"}};
    }
    void show(int count) {
        if (count <= 0)
            return;
        beginInsertRows({}, 0, count - 1);
        for (int i = 0; i < count; ++i) {
            _titles << QStringLiteral("10.20.%1.%2").arg(i / 250).arg(10 + i % 250);
            _subtitles << QStringLiteral("Device name: Camera %1, Model name: NC-200, Serial "
                                         "number: SN%2")
                              .arg(i + 1)
                              .arg(100000 + i);
        }
        endInsertRows();
    }

private:
    QStringList _titles, _subtitles;
};

} // namespace

int main(int argc, char *argv[]) {
    QGuiApplication app(argc, argv);
    int rowCount = 0;
    const QStringList arguments = app.arguments();
    if (const qsizetype at = arguments.indexOf(QStringLiteral("--rows")); at > 0)
        rowCount = arguments.value(at + 1).toInt();
    QQuickStyle::setStyle(QStringLiteral("Material"));

    Rows rows;
    QUdpSocket marker;
    marker.bind(QHostAddress::LocalHost, 0); // IPv4, as the program's probes
    QQmlApplicationEngine engine;
    engine.rootContext()->setContextProperty(QStringLiteral("rows"), &rows);
    engine.load(QUrl(QStringLiteral("qrc:/qt/qml/NimboraFloor/Floor.qml")));
    if (engine.rootObjects().isEmpty())
        return 1;
    auto *window = qobject_cast<QQuickWindow *>(engine.rootObjects().first());

    QObject::connect(
        window, &QQuickWindow::frameSwapped, window,
        [&] {
            static bool done = false;
            if (done)
                return;
            done = true;
            marker.writeDatagram(QByteArray("floor"), QHostAddress::LocalHost, 3702);
            QTimer::singleShot(1000, &rows, [&rows, rowCount] { rows.show(rowCount); });
        },
        Qt::QueuedConnection);
    StartupProbe::watch(window);
    return QGuiApplication::exec();
}
