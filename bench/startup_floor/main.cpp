// The floor of start-up and list costs: the smallest Qt Quick Controls Material window of the
// program's kind (tool bar, navigation rail, a list of two-line rows), measured the same way as
// the program so that the program's figures can be read against it.
//
//   nimbora-startup-floor [--rows N]
//
// With NIMBORA_STARTUP_PROBE set to the launch time (nanoseconds since the epoch) it prints
// "startup: first frame X ms", then after NIMBORA_STARTUP_IDLE_MS (default 3000) "startup: peak
// resident memory N KiB" and quits, as the program does. At its first frame it sends one datagram
// to 127.0.0.1 port 3702, where the program sends its first discovery probe, so that
// event_loop_stalls.c counts from the same moment; one second later N rows (default 0) appear in
// the list all at once.
#include <QAbstractListModel>
#include <QFile>
#include <QGuiApplication>
#include <QHostAddress>
#include <QQmlApplicationEngine>
#include <QQmlContext>
#include <QQuickStyle>
#include <QQuickWindow>
#include <QTimer>
#include <QUdpSocket>

#include <atomic>
#include <chrono>
#include <cstdio>

namespace {

qint64 nowNs() {
    using namespace std::chrono;
    return duration_cast<nanoseconds>(system_clock::now().time_since_epoch()).count();
}

long peakResidentKiB() {
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').value(0).toLong();
    }
    return -1;
}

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

    const qint64 launchedNs = qgetenv("NIMBORA_STARTUP_PROBE").toLongLong();
    bool idleOk = false;
    int idleMs = qEnvironmentVariableIntValue("NIMBORA_STARTUP_IDLE_MS", &idleOk);
    if (!idleOk)
        idleMs = 3000;
    static std::atomic<qint64> firstFrameNs{0};
    QObject::connect(
        window, &QQuickWindow::frameSwapped, window,
        [] {
            qint64 expected = 0;
            firstFrameNs.compare_exchange_strong(expected, nowNs());
        },
        Qt::DirectConnection);
    QObject::connect(
        window, &QQuickWindow::frameSwapped, window,
        [&, launchedNs, idleMs, rowCount] {
            static bool done = false;
            if (done)
                return;
            done = true;
            marker.writeDatagram(QByteArray("floor"), QHostAddress::LocalHost, 3702);
            QTimer::singleShot(1000, &rows, [&rows, rowCount] { rows.show(rowCount); });
            if (launchedNs <= 0)
                return;
            std::fprintf(stderr, "startup: first frame %.1f ms\n",
                         double(firstFrameNs.load() - launchedNs) / 1e6);
            QTimer::singleShot(idleMs, window, [] {
                std::fprintf(stderr, "startup: peak resident memory %ld KiB\n", peakResidentKiB());
                QCoreApplication::quit();
            });
        },
        Qt::QueuedConnection);
    return QGuiApplication::exec();
}
