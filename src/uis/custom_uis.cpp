/*
 * Gives the views a width test, lookups of view files in the resources, and clipboard access.
 */
#include "custom_uis.h"

#include "extensions.h"

#include <QClipboard>
#include <QFile>
#include <QGuiApplication>

namespace {
const QString viewFolder = QStringLiteral(":/qt/qml/Nimbora/");
}

bool CustomUis::largeScreen(double width) {
    // The leading :: picks the free function; without it the method would call itself.
    return ::largeScreen(width);
}

bool CustomUis::hasView(const QString &fileName) {
    // Names with a slash are refused, so lookups stay directly inside viewFolder.
    return !fileName.contains(QLatin1Char('/')) && QFile::exists(viewFolder + fileName);
}

QString CustomUis::viewUrl(const QString &fileName) {
    return QStringLiteral("qrc") + viewFolder + fileName;
}

void Clipboard::setText(const QString &text) {
    QGuiApplication::clipboard()->setText(text);
}

QString Clipboard::text() {
    return QGuiApplication::clipboard()->text();
}
