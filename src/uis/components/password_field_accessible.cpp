#include "uis/components/password_field_accessible.h"

#include <QAccessible>
#include <QAccessibleObject>
#include <QLoggingCategory>
#include <QQmlContext>
#include <QQmlProperty>
#include <QQuickItem>
#include <QQuickWindow>

namespace {
Q_LOGGING_CATEGORY(lc, "password_field_accessible")

// TextInput.EchoMode: Normal is the only one that shows the text.
constexpr int normalEcho = 0;

class PasswordField : public QAccessibleObject {
public:
    explicit PasswordField(QQuickItem *item)
        : QAccessibleObject(item) {}

    QQuickItem *item() const { return static_cast<QQuickItem *>(object()); }

    QWindow *window() const override { return item()->window(); }

    // The nearest item above that assistive technology sees (layouts and plain items are
    // skipped, as Qt Quick skips them), else the window.
    QAccessibleInterface *parent() const override {
        for (QQuickItem *above = item()->parentItem(); above; above = above->parentItem()) {
            if (QAccessibleInterface *found = QAccessible::queryAccessibleInterface(above))
                return found;
        }
        return item()->window() ? QAccessible::queryAccessibleInterface(item()->window()) : nullptr;
    }
    QAccessibleInterface *child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface *) const override { return -1; }
    QAccessibleInterface *childAt(int, int) const override { return nullptr; }

    QRect rect() const override {
        const QQuickItem *field = item();
        if (!field->window())
            return {};
        const QRectF scene = field->mapRectToScene(QRectF(0, 0, field->width(), field->height()));
        return QRect(field->window()->mapToGlobal(scene.topLeft().toPoint()),
                     scene.size().toSize());
    }

    QString text(QAccessible::Text kind) const override {
        if (kind != QAccessible::Name && kind != QAccessible::Description)
            return {}; // the value, above all, is never told
        QObject *field = object();
        const QString property = kind == QAccessible::Name
                                     ? QStringLiteral("Accessible.name")
                                     : QStringLiteral("Accessible.description");
        const QString text = QQmlProperty(field, property, qmlContext(field)).read().toString();
        if (!text.isEmpty() || kind != QAccessible::Name)
            return text;
        return field->property("placeholderText").toString();
    }
    void setText(QAccessible::Text, const QString &) override {}

    QAccessible::Role role() const override { return QAccessible::EditableText; }

    QAccessible::State state() const override {
        QAccessible::State state;
        const QQuickItem *field = item();
        state.editable = true;
        state.passwordEdit = true;
        state.focusable = true;
        state.focused = field->hasActiveFocus();
        state.invisible = !field->isVisible();
        state.disabled = !field->isEnabled();
        state.readOnly = field->property("readOnly").toBool();
        return state;
    }
};

QAccessibleInterface *passwordFieldFactory(const QString &, QObject *object) {
    auto *item = qobject_cast<QQuickItem *>(object);
    if (!item || !item->inherits("QQuickTextInput"))
        return nullptr;
    if (item->property("echoMode").toInt() == normalEcho)
        return nullptr;
    return new PasswordField(item);
}

} // namespace

void PasswordFieldAccessible::install() {
    static bool installed = false;
    if (installed)
        return;
    installed = true;
    QAccessible::installFactory(passwordFieldFactory);
    qCDebug(lc) << "Password fields tell assistive technology no text.";
}
