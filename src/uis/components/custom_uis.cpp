#include "uis/components/custom_uis.h"

#include <QFontDatabase>
#include <QResource>

bool CustomUis::largeScreen(double width) {
    // Strictly wider than 500: large windows show dialogs as centred modal boxes, small ones
    // full-window.
    return width > 500.0;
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
