#include "uis/components/first_frame.h"

#include <QCoreApplication>
#include <QLoggingCategory>
#include <QPointer>
#include <QTimer>

#include <deque>
#include <memory>

namespace {
Q_LOGGING_CATEGORY(lc, "first_frame")

const char *const shownProperty = "_firstFrameShown";

// The work waiting for a first frame runs one piece per turn of the event loop, in the order it
// was handed in, so that the window can take input and paint between the pieces instead of
// waiting for all of them at once.
struct Pending {
    QPointer<QObject> context;
    std::function<void()> action;
};

std::deque<Pending> &queue() {
    static std::deque<Pending> pending;
    return pending;
}

bool &running() {
    static bool value = false;
    return value;
}

void runNext() {
    while (!queue().empty()) {
        Pending next = std::move(queue().front());
        queue().pop_front();
        if (!next.context)
            continue; // its owner has gone
        next.action();
        break;
    }
    if (queue().empty()) {
        running() = false;
        return;
    }
    // A timer, not a posted call: posted calls would all run in the same pass of the loop.
    QTimer::singleShot(1, qApp, runNext);
}

void enqueue(QObject *context, std::function<void()> action) {
    queue().push_back({QPointer<QObject>(context), std::move(action)});
    if (running())
        return;
    running() = true;
    QTimer::singleShot(0, qApp, runNext);
}
} // namespace

void FirstFrame::whenShown(QQuickWindow *window, QObject *context, std::function<void()> action) {
    if (!window || window->property(shownProperty).toBool()) {
        enqueue(context, std::move(action));
        return;
    }
    // frameSwapped comes from the render thread: the queued connection brings it to this one.
    auto done = std::make_shared<bool>(false);
    auto connection = std::make_shared<QMetaObject::Connection>();
    QPointer<QQuickWindow> shownWindow(window);
    QPointer<QObject> owner(context);
    *connection = QObject::connect(
        window, &QQuickWindow::frameSwapped, context,
        [done, connection, shownWindow, owner, action = std::move(action)]() mutable {
            if (*done)
                return;
            *done = true;
            QObject::disconnect(*connection);
            if (shownWindow)
                shownWindow->setProperty(shownProperty, true);
            qCDebug(lc) << "first frame shown";
            enqueue(owner, std::move(action));
        },
        Qt::QueuedConnection);
}

void FirstFrame::call(QQuickItem *item, const QJSValue &callback) {
    if (!callback.isCallable()) {
        qCWarning(lc) << "FirstFrame.call needs a function";
        return;
    }
    const auto run = [callback] {
        QJSValue function = callback;
        const QJSValue result = function.call();
        if (result.isError())
            qCWarning(lc).noquote() << "deferred call failed:" << result.toString();
    };
    if (!item) {
        whenShown(nullptr, qApp, run);
        return;
    }
    if (item->window()) {
        whenShown(item->window(), item, run);
        return;
    }
    // Not in a window yet (still being placed): wait until it is.
    auto connection = std::make_shared<QMetaObject::Connection>();
    *connection = QObject::connect(item, &QQuickItem::windowChanged, item,
                                   [connection, item, run](QQuickWindow *window) {
                                       if (!window)
                                           return;
                                       QObject::disconnect(*connection);
                                       whenShown(window, item, run);
                                   });
}
