#include "uis/components/accessible_state.h"

#include <QAccessible>
#include <QLoggingCategory>
#include <QQuickItem>
#include <QtQuick/private/qaccessiblequickitem_p.h>
#include <QtQuick/private/qquickitem_p.h>

namespace {
Q_LOGGING_CATEGORY(lc, "accessible_state")

class StatefulQuickItem : public QAccessibleQuickItem {
public:
    using QAccessibleQuickItem::QAccessibleQuickItem;

    QAccessible::State state() const override {
        QAccessible::State state = QAccessibleQuickItem::state();
        // isEnabled() already folds in the ancestors' enabled state.
        if (!item()->isEnabled()) {
            state.disabled = true;
            state.focusable = false;
        }
        if (isSpinner())
            state.busy = item()->property("running").toBool();
        return state;
    }

    // A spinner is a busy indicator: a progress bar whose end is unknown, busy while it turns
    // (Qt Quick calls it an unnamed "indicator").
    QAccessible::Role role() const override {
        return isSpinner() ? QAccessible::ProgressBar : QAccessibleQuickItem::role();
    }

private:
    bool isSpinner() const { return item()->inherits("QQuickBusyIndicator"); }
};

// Asked with the object's most derived class name first, so it answers before Qt Quick's own
// factory (which answers only for "QQuickItem"), and only for items that take part in
// accessibility, as Qt Quick's does.
QAccessibleInterface *factory(const QString &className, QObject *object) {
    Q_UNUSED(className);
    auto *item = qobject_cast<QQuickItem *>(object);
    if (!item || !QQuickItemPrivate::get(item)->isAccessible)
        return nullptr;
    return new StatefulQuickItem(item);
}
} // namespace

void AccessibleState::install() {
    static bool installed = false;
    if (installed)
        return;
    installed = true;
    QAccessible::installFactory(&factory);
    qCDebug(lc) << "disabled states reported";
}
