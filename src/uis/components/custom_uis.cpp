#include "uis/components/custom_uis.h"

#include <QClipboard>
#include <QFile>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QQuickItem>
#include <QQuickWindow>
#include <QResource>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>

namespace {
const QString viewFolder = QStringLiteral(":/qt/qml/Nimbora/");
}

bool CustomUis::largeScreen(double width) {
    // Strictly wider than 500: large windows show dialogs as centred modal boxes, small ones
    // full-window.
    return width > 500.0;
}

bool CustomUis::hasView(const QString &fileName) {
    return !fileName.contains(QLatin1Char('/')) && QFile::exists(viewFolder + fileName);
}

QString CustomUis::viewUrl(const QString &fileName) {
    return QStringLiteral("qrc") + viewFolder + fileName;
}

bool CustomUis::modalPopupAbove(QObject *popup, QQuickItem *overlay) {
    if (!popup || !overlay)
        return false;
    // The overlay paints its children by z, then in the order they came: a popup's item and its
    // dimmer are children owned by the popup.
    QList<QQuickItem *> items = overlay->childItems();
    std::stable_sort(items.begin(), items.end(),
                     [](const QQuickItem *a, const QQuickItem *b) { return a->z() < b->z(); });
    bool above = false;
    for (const QQuickItem *item : std::as_const(items)) {
        const QObject *owner = item->parent();
        if (owner == popup)
            above = true;
        // A closed popup keeps its item (and dimmer) among the overlay's children.
        else if (above && owner && owner->inherits("QQuickPopup") &&
                 owner->property("visible").toBool() && owner->property("modal").toBool())
            return true;
    }
    return false;
}

QString CustomUis::iconFontFamily() {
    // Registered once for the whole run; every icon asks for the family by name. Registered from
    // the resource's bytes in place: registering the file would copy it onto the heap, and every
    // font engine would read it again.
    static const QString family = [] {
        const QResource font(QStringLiteral(":/fonts/MaterialIcons-Regular.ttf"));
        const QByteArray bytes =
            font.compressionAlgorithm() == QResource::NoCompression
                ? QByteArray::fromRawData(reinterpret_cast<const char *>(font.data()), font.size())
                : font.uncompressedData();
        const int id = QFontDatabase::addApplicationFontFromData(bytes);
        const QStringList families = QFontDatabase::applicationFontFamilies(id);
        return families.isEmpty() ? QStringLiteral("Material Icons") : families.first();
    }();
    return family;
}

namespace {
qint64 nowNs() {
    using namespace std::chrono;
    return duration_cast<nanoseconds>(system_clock::now().time_since_epoch()).count();
}

// VmHWM of this process in KiB, or -1.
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
} // namespace

void CustomUis::probeStartup(QQuickWindow *window) {
    const qint64 launchedNs = qgetenv("NIMBORA_STARTUP_PROBE").toLongLong();
    if (launchedNs <= 0 || !window)
        return;
    bool idleOk = false;
    int idleMs = qEnvironmentVariableIntValue("NIMBORA_STARTUP_IDLE_MS", &idleOk);
    if (!idleOk)
        idleMs = 3000;

    // frameSwapped may come from the render thread: take the time there, report on this one.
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
        [launchedNs, idleMs, window] {
            static bool reported = false;
            if (reported)
                return;
            reported = true;
            std::fprintf(stderr, "startup: first frame %.1f ms\n",
                         double(firstFrameNs.load() - launchedNs) / 1e6);
            QTimer::singleShot(idleMs, window, [] {
                std::fprintf(stderr, "startup: peak resident memory %ld KiB\n", peakResidentKiB());
                QCoreApplication::quit();
            });
        },
        Qt::QueuedConnection);
}

void Clipboard::setText(const QString &text) {
    QGuiApplication::clipboard()->setText(text);
}

QString Clipboard::text() {
    return QGuiApplication::clipboard()->text();
}
