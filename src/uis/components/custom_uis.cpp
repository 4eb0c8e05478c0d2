#include "uis/components/custom_uis.h"

#include <QFile>
#include <QFontDatabase>
#include <QQuickItem>
#include <QResource>

#include <algorithm>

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
