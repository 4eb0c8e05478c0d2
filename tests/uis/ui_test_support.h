#pragma once

// Helpers for the tests that drive the real windows.

#include <QDeadlineTimer>
#include <QGuiApplication>
#include <qpa/qwindowsysteminterface.h>
#include <QProcess>
#include <QQmlApplicationEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSet>
#include <QTest>
#include <QtQml/qqmlextensionplugin.h>
#include <QWheelEvent>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <sched.h>

namespace UiTestSupport {

// Moves the test process into a network namespace of its own, with no interface but a loopback
// that is down, before anything can open a socket: the Local tab scans as soon as it is shown,
// and no packet of a test may reach the host's networks. Tries a plain network namespace (root),
// then one inside a user namespace (unprivileged). Exits when neither works: better no test than
// a test that broadcasts.
inline void isolateNetwork() {
    if (unshare(CLONE_NEWNET) == 0)
        return;
    const int plainError = errno;
    if (unshare(CLONE_NEWUSER | CLONE_NEWNET) == 0)
        return;
    std::fprintf(stderr,
                 "cannot enter an empty network namespace (%s; %s); refusing to run window "
                 "tests on the host's network\n",
                 std::strerror(plainError), std::strerror(errno));
    std::exit(1);
}

// Visits every object under root once: QObject children and, for items, the visual children too
// (delegates of views and repeaters, popups' content in the window's overlay). Stops when visit
// returns true.
template<typename Visit> void walk(QObject *root, Visit visit) {
    QList<QObject *> pending{root};
    QSet<QObject *> seen;
    while (!pending.isEmpty()) {
        QObject *object = pending.takeFirst();
        if (!object || seen.contains(object))
            continue;
        seen.insert(object);
        if (object != root && visit(object))
            return;
        pending += object->children();
        if (auto *window = qobject_cast<QQuickWindow *>(object))
            pending << window->contentItem()->parentItem();
        if (auto *item = qobject_cast<QQuickItem *>(object)) {
            const auto children = item->childItems();
            for (QQuickItem *child : children)
                pending << child;
        }
    }
}

// Finds a QML object by objectName under root (see walk()).
template<typename T = QObject> T *find(QObject *root, const QString &objectName) {
    T *found = nullptr;
    if (root)
        walk(root, [&](QObject *object) {
            if (object->objectName() == objectName)
                found = qobject_cast<T *>(object);
            return found != nullptr;
        });
    return found;
}

// Every item of that name under root, as find() searches.
inline QList<QQuickItem *> findAll(QObject *root, const QString &objectName) {
    QList<QQuickItem *> found;
    if (root)
        walk(root, [&](QObject *object) {
            auto *item = qobject_cast<QQuickItem *>(object);
            if (item && object->objectName() == objectName)
                found << item;
            return false;
        });
    return found;
}

// The first object under root of the given type (see walk()).
template<typename T> T *findFirst(QObject *root) {
    T *found = nullptr;
    if (root)
        walk(root, [&found](QObject *object) {
            found = qobject_cast<T *>(object);
            return found != nullptr;
        });
    return found;
}

// The shown item of that name under root (a view may hold hidden twins for the other window
// shape), or nullptr.
inline QQuickItem *findVisible(QObject *root, const QString &objectName) {
    for (QQuickItem *item : findAll(root, objectName))
        if (item->isVisible())
            return item;
    return nullptr;
}

// Waits until the predicate holds (or fails the caller's QVERIFY with false).
template<typename Predicate> bool waitFor(Predicate predicate, int timeoutMs = 5000) {
    QDeadlineTimer deadline(timeoutMs);
    while (!predicate()) {
        if (deadline.hasExpired())
            return false;
        QTest::qWait(10);
    }
    return true;
}

// The point at the middle of an item, in window coordinates.
inline QPoint centreOf(QQuickItem *item) {
    return item->mapToScene(QPointF(item->width() / 2, item->height() / 2)).toPoint();
}

// Clicks an item with the left mouse button.
inline void click(QQuickItem *item) {
    QTest::mouseClick(item->window(), Qt::LeftButton, Qt::NoModifier, centreOf(item));
}

// Turns the mouse wheel over the middle of an item by that many notches (positive: towards the
// top), and waits until a view it moved has come to rest.
inline void turnWheel(QQuickItem *over, int notches) {
    QQuickWindow *window = over->window();
    const QPointF at = centreOf(over);
    // Handed to the window as the platform hands a wheel notch: a spontaneous event with angle
    // delta only, which the window's overlay and its popups see before any item does.
    // Views drop a wheel event that is not later than the one before.
    static ulong timestamp = 0;
    timestamp += 200;
    QWindowSystemInterface::handleMouseEvent(window, timestamp, at, window->mapToGlobal(at),
                                             Qt::NoButton, Qt::NoButton, QEvent::MouseMove);
    QWindowSystemInterface::handleWheelEvent(window, timestamp, at, window->mapToGlobal(at),
                                             QPoint(), QPoint(0, 120 * notches));
    QWindowSystemInterface::flushWindowSystemEvents();
    for (QQuickItem *view = over; view; view = view->parentItem())
        if (view->inherits("QQuickFlickable"))
            waitFor([view] { return !view->property("moving").toBool(); });
}

// Scrolls the views that hold the item (the Flickable of a ScrollView, a ListView, ...) with the
// mouse wheel, as a user does, until the item lies whole inside each of them. False when the
// wheel does not bring it there.
inline bool scrollIntoView(QQuickItem *item) {
    for (QQuickItem *view = item->parentItem(); view; view = view->parentItem()) {
        if (!view->inherits("QQuickFlickable"))
            continue;
        for (int turns = 0;; ++turns) {
            const QRectF rect =
                item->mapRectToItem(view, QRectF(0, 0, item->width(), item->height()));
            const int notches = rect.top() < 0 ? 1 : rect.bottom() > view->height() ? -1 : 0;
            if (notches == 0)
                break;
            if (turns == 100)
                return false;
            turnWheel(view, notches);
        }
    }
    return true;
}

// Deletes the window's engine and then what the window left for deferred deletion (its scene
// graph's textures among them), so that leak checks see a clean end.
inline void closeEngine(QQmlApplicationEngine *&engine) {
    const auto roots = engine->rootObjects();
    for (QObject *root : roots) {
        if (auto *window = qobject_cast<QQuickWindow *>(root)) {
            window->close();
            window->releaseResources();
        }
    }
    QCoreApplication::processEvents();
    delete engine;
    engine = nullptr;
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// A window shown by showInWindow(): the engine, the window, and the object declared with
// `id: subject` in the given QML.
struct ShownWindow {
    std::unique_ptr<QQmlApplicationEngine> engine;
    QQuickWindow *window = nullptr;
    QObject *subject = nullptr;
    QString errors;

    explicit operator bool() const { return window && subject; }
};

// Shows `qml` (the body of an ApplicationWindow: one object with `id: subject`, and whatever
// else the test needs) in a window of that size with the Nimbora module imported (also
// QtQuick, QtQuick.Controls and QtQuick.Layouts), and waits until it is exposed. Check the
// result with QVERIFY2(shown, qPrintable(shown.errors)).
//
//     ShownWindow shown = showInWindow("ChangeSettingFileDialog { id: subject }", 400);
inline ShownWindow showInWindow(const QString &qml, int width, int height = 600) {
    ShownWindow shown;
    shown.engine = std::make_unique<QQmlApplicationEngine>();
    shown.engine->addImportPath(QStringLiteral("qrc:/qt/qml"));
    QObject::connect(shown.engine.get(), &QQmlApplicationEngine::warnings,
                     [&shown](const QList<QQmlError> &warnings) {
                         for (const QQmlError &warning : warnings)
                             shown.errors += warning.toString() + QLatin1Char('\n');
                     });
    shown.engine->loadData(QStringLiteral("import QtQuick\nimport QtQuick.Controls\n"
                                          "import QtQuick.Layouts\nimport Nimbora\n"
                                          "ApplicationWindow {\n"
                                          "    width: %1; height: %2; visible: true\n"
                                          "    property alias subject: subject\n"
                                          "%3\n}\n")
                               .arg(width)
                               .arg(height)
                               .arg(qml)
                               .toUtf8());
    QObject::disconnect(shown.engine.get(), &QQmlApplicationEngine::warnings, nullptr, nullptr);
    const auto roots = shown.engine->rootObjects();
    if (roots.isEmpty())
        return shown;
    shown.window = qobject_cast<QQuickWindow *>(roots.first());
    if (!shown.window || !QTest::qWaitForWindowExposed(shown.window)) {
        shown.errors += QStringLiteral("the window was not exposed\n");
        shown.window = nullptr;
        return shown;
    }
    shown.subject = shown.window->property("subject").value<QObject *>();
    return shown;
}

// Opens a popup (a dialog) and waits until its enter transition has ended.
inline bool openPopup(QObject *popup) {
    QMetaObject::invokeMethod(popup, "open");
    return waitFor([popup] { return popup->property("opened").toBool(); });
}

// Types text into the window's focused item, one key click per character.
inline void typeText(QWindow *window, const QString &text) {
    for (QChar c : text)
        QTest::keyClick(window, c.toLatin1());
}

// Brings up the loopback of the test's own network namespace (after isolateNetwork()), for tests
// whose simulated peers live on loopback addresses.
inline bool bringLoopbackUp() {
    return QProcess::execute(QStringLiteral("ip"), {QStringLiteral("link"), QStringLiteral("set"),
                                                    QStringLiteral("lo"), QStringLiteral("up")}) ==
           0;
}

} // namespace UiTestSupport

// A main() for window tests: an empty network namespace first, then a QGuiApplication on the
// offscreen platform with the Material style, then the test class.
#define NIMBORA_UI_TEST_MAIN(TestClass)                                                            \
    Q_IMPORT_QML_PLUGIN(NimboraPlugin)                                                             \
    int main(int argc, char *argv[]) {                                                             \
        UiTestSupport::isolateNetwork();                                                           \
        qputenv("QT_QUICK_CONTROLS_STYLE", "Material");                                            \
        QGuiApplication app(argc, argv);                                                           \
        TestClass test;                                                                            \
        return QTest::qExec(&test, argc, argv);                                                    \
    }

// The same, with the namespace's loopback up: the simulated cameras live on loopback addresses
// inside it, and nothing can reach the host's networks.
#define NIMBORA_LOOPBACK_UI_TEST_MAIN(TestClass)                                                   \
    Q_IMPORT_QML_PLUGIN(NimboraPlugin)                                                             \
    int main(int argc, char *argv[]) {                                                             \
        UiTestSupport::isolateNetwork();                                                           \
        if (!UiTestSupport::bringLoopbackUp()) {                                                   \
            std::fprintf(stderr, "cannot bring the private loopback up\n");                        \
            return 1;                                                                              \
        }                                                                                          \
        qputenv("QT_QUICK_CONTROLS_STYLE", "Material");                                            \
        QGuiApplication app(argc, argv);                                                           \
        TestClass test;                                                                            \
        return QTest::qExec(&test, argc, argv);                                                    \
    }
