#include "uis/components/views.h"

#include <QFile>
#include <QQuickItem>

#include <algorithm>

namespace {
const QString viewFolder = QStringLiteral(":/qt/qml/Nimbora/");
}

bool Views::hasView(const QString &fileName) {
    return !fileName.contains(QLatin1Char('/')) && QFile::exists(viewFolder + fileName);
}

QString Views::viewUrl(const QString &fileName) {
    return QStringLiteral("qrc") + viewFolder + fileName;
}

bool Views::modalPopupAbove(QObject *popup, QQuickItem *overlay) {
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
