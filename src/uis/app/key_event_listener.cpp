/*
 * Catches the chord through an event filter on the window instead of the item's own key handlers,
 * so keyboard focus plays no part. When the item enters or leaves a scene, itemChange moves the
 * filter to the window concerned. The filter passes key presses to handleKeyEvent, which switches
 * on pro mode in the shared CommonState and reports whether the event is used up.
 */
#include "uis/app/key_event_listener.h"

#include "l10n/app_localizations.h"
#include "uis/app/app_states.h"
#include "uis/components/snack_bars.h"

#include <QKeyEvent>
#include <QLoggingCategory>
#include <QQuickWindow>

namespace {
Q_LOGGING_CATEGORY(lc, "key_event_listener")
}

KeyEventListener::KeyEventListener(QQuickItem *parent)
    : QQuickItem(parent) {
    setFlag(ItemHasContents, false);
    setActiveFocusOnTab(false);
}

bool KeyEventListener::handleKeyEvent(const QKeyEvent &event) {
    if (event.type() != QEvent::KeyPress || event.isAutoRepeat())
        return false;
    const Qt::KeyboardModifiers held = event.modifiers();
    // Each modifier is tested by itself, so a further one held down, such as Meta, doesn't spoil
    // the chord.
    if (!held.testFlag(Qt::ControlModifier) || !held.testFlag(Qt::ShiftModifier) ||
        !held.testFlag(Qt::AltModifier))
        return false;
    if (event.key() != chordKey)
        return false;

    CommonState &state = AppStates::commonStateProvider();
    // In pro mode already, the chord shows no second message but is still consumed.
    if (!state.proMode()) {
        qCInfo(lc) << "Pro mode entered.";
        SnackBars::show(AppLocalizations::current().movedToProMode());
    }
    state.setProMode(true);
    return true;
}

void KeyEventListener::itemChange(ItemChange change, const ItemChangeData &value) {
    // The window is null when the item leaves its scene; watchWindow then just removes the filter.
    if (change == ItemSceneChange)
        watchWindow(value.window);
    QQuickItem::itemChange(change, value);
}

void KeyEventListener::watchWindow(QQuickWindow *window) {
    if (_window == window)
        return;
    if (_window)
        _window->removeEventFilter(this);
    _window = window;
    if (_window)
        _window->installEventFilter(this);
}

bool KeyEventListener::eventFilter(QObject *watched, QEvent *event) {
    if (watched == _window && event->type() == QEvent::KeyPress &&
        handleKeyEvent(*static_cast<QKeyEvent *>(event))) {
        event->accept();
        return true;
    }
    return QQuickItem::eventFilter(watched, event);
}
