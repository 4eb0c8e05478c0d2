/*
 * Hands each text to whatever is connected to shown() on the one shared instance; nothing is
 * stored here, so a text sent before a connection exists is lost.
 */
#include "uis/components/snack_bars.h"

#include <QLoggingCategory>

namespace {
Q_LOGGING_CATEGORY(lc, "snack_bars")
}

SnackBars &SnackBars::instance() {
    static SnackBars *bars = new SnackBars;
    return *bars;
}

SnackBars *SnackBars::create(QQmlEngine *, QJSEngine *) {
    SnackBars *bars = &instance();
    QJSEngine::setObjectOwnership(bars, QJSEngine::CppOwnership);
    return bars;
}

void SnackBars::show(const QString &text) {
    qCDebug(lc) << "Snack bar:" << text;
    emit instance().shown(text);
}
