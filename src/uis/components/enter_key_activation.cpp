/*
 * Filters a window's key events and turns a plain Enter on a focused, enabled button into Space.
 * eventFilter() first offers the key to the button itself; if the button accepts the press,
 * _ownEnter sends the matching release there too, otherwise the key goes to the window as Space.
 */
#include "uis/components/enter_key_activation.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QLoggingCategory>
#include <QQuickItem>

#include <utility>

namespace {
Q_LOGGING_CATEGORY(lc, "enter_key_activation")

bool isEnter(const QKeyEvent *key) {
    // The keypad's Enter carries KeypadModifier, so that bit is masked out; Ctrl+Return keeps its
    // modifier and is left alone.
    return (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) &&
           (key->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier;
}
} // namespace

void EnterKeyActivation::setWindow(QQuickWindow *window) {
    if (window == _window)
        return;
    if (_window)
        _window->removeEventFilter(this);
    _window = window;
    if (_window)
        _window->installEventFilter(this);
    qCDebug(lc) << "Enter clicks buttons in" << window;
    emit windowChanged();
}

bool EnterKeyActivation::eventFilter(QObject *watched, QEvent *event) {
    if (watched != _window ||
        (event->type() != QEvent::KeyPress && event->type() != QEvent::KeyRelease))
        return false;
    const auto *key = static_cast<QKeyEvent *>(event);
    if (!isEnter(key))
        return false;
    QQuickItem *focused = _window->activeFocusItem();
    if (!focused || !focused->isEnabled() || !focused->inherits("QQuickAbstractButton"))
        return false;
    // The button's own Enter handler comes first: the key is offered to it as it is.
    if (event->type() == QEvent::KeyPress || _ownEnter) {
        QKeyEvent own(key->type(), key->key(), key->modifiers(), key->text(), key->isAutoRepeat());
        QCoreApplication::sendEvent(focused, &own);
        if (event->type() == QEvent::KeyPress)
            _ownEnter = own.isAccepted();
        else if (std::exchange(_ownEnter, false))
            return true;
        if (_ownEnter)
            return true;
    }
    QKeyEvent space(key->type(), Qt::Key_Space, Qt::NoModifier, QStringLiteral(" "),
                    key->isAutoRepeat());
    // Sent to the window, this event meets the same filter again, but isEnter() rejects Space, so
    // it passes through without a loop.
    QCoreApplication::sendEvent(_window, &space);
    return true;
}
