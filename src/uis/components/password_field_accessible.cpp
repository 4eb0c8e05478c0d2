#include "uis/components/password_field_accessible.h"

#include <QAccessible>
#include <QLoggingCategory>
#include <QQuickItem>
#include <QQuickWindow>
#include <QtQuick/private/qaccessiblequickitem_p.h>
#include <QtQuick/private/qquickaccessibleattached_p.h>

namespace {
Q_LOGGING_CATEGORY(lc, "password_field_accessible")

// TextInput.EchoMode: Normal is the only one that shows the text.
constexpr int normalEcho = 0;

// Qt Quick's own interface for a text input, told as a password field with no text for as long
// as the field hides what it holds (whatever its echo mode was when first asked for: a field
// whose binding has not yet set its echo mode, a password shown and hidden again).
class TextInputField : public QAccessibleQuickItem {
public:
    using QAccessibleQuickItem::QAccessibleQuickItem;

    bool hidesText() const { return item()->property("echoMode").toInt() != normalEcho; }

    void *interface_cast(QAccessible::InterfaceType type) override {
        if (hidesText() &&
            (type == QAccessible::TextInterface || type == QAccessible::EditableTextInterface ||
             type == QAccessible::ValueInterface))
            return nullptr; // the value, above all, is never told
        return QAccessibleQuickItem::interface_cast(type);
    }

    QString text(QAccessible::Text kind) const override {
        if (!hidesText())
            return QAccessibleQuickItem::text(kind);
        if (kind != QAccessible::Name && kind != QAccessible::Description)
            return {};
        const QString text = QQuickAccessibleAttached::property(
                                 object(), kind == QAccessible::Name ? "name" : "description")
                                 .toString();
        if (!text.isEmpty() || kind != QAccessible::Name)
            return text;
        // Qt Quick empties the accessible name of a text input that hides its text once
        // assistive technology is active; the field's own label stays.
        const QString label = object()->property("accessibleLabel").toString();
        return label.isEmpty() ? object()->property("placeholderText").toString() : label;
    }
    void setText(QAccessible::Text kind, const QString &text) override {
        if (!hidesText())
            QAccessibleQuickItem::setText(kind, text);
    }

    QAccessible::Role role() const override { return QAccessible::EditableText; }

    QAccessible::State state() const override {
        QAccessible::State state = QAccessibleQuickItem::state();
        state.editable = true;
        state.passwordEdit = hidesText();
        // As AccessibleState tells every other item: disabled, with its ancestors.
        if (!item()->isEnabled()) {
            state.disabled = true;
            state.focusable = false;
        }
        return state;
    }
};

QAccessibleInterface *passwordFieldFactory(const QString &, QObject *object) {
    auto *item = qobject_cast<QQuickItem *>(object);
    if (!item || !item->inherits("QQuickTextInput"))
        return nullptr;
    return new TextInputField(item);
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
