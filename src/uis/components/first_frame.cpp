#include "uis/components/first_frame.h"

#include <QCoreApplication>
#include <QLoggingCategory>
#include <QPointer>
#include <QTimer>

#include <memory>

namespace {
Q_LOGGING_CATEGORY(lc, "first_frame")

const char *const shownProperty = "_firstFrameShown";
} // namespace

void FirstFrame::whenShown(QQuickWindow *window, QObject *context, std::function<void()> action) {
    if (!window || window->property(shownProperty).toBool()) {
        QTimer::singleShot(0, context, std::move(action));
        return;
    }
    // frameSwapped comes from the render thread: the queued connection brings it to this one.
    auto done = std::make_shared<bool>(false);
    auto connection = std::make_shared<QMetaObject::Connection>();
    QPointer<QQuickWindow> shownWindow(window);
    *connection = QObject::connect(
        window, &QQuickWindow::frameSwapped, context,
        [done, connection, shownWindow, action = std::move(action)] {
            if (*done)
                return;
            *done = true;
            QObject::disconnect(*connection);
            if (shownWindow)
                shownWindow->setProperty(shownProperty, true);
            qCDebug(lc) << "first frame shown";
            action();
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
