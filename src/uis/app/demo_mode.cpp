/*
 * Decides once per run whether demonstration mode is on and adapts the window title to it.
 */
#include "uis/app/demo_mode.h"

#include "l10n/app_localizations.h"

#include <QLoggingCategory>

namespace {
Q_LOGGING_CATEGORY(lc, "demo_mode")
}

bool DemoMode::active() {
    static const bool on = [] {
        const QString value = qEnvironmentVariable("NIMBORA_DEMO").trimmed();
        // After trimming, only "" and "0" mean off: " 0 " is off, while "false" is on.
        const bool demo = !value.isEmpty() && value != QLatin1String("0");
        if (demo)
            qCInfo(lc) << "Demonstration mode: simulated cameras and cloud.";
        return demo;
    }();
    return on;
}

QString DemoMode::title(const QString &base) {
    return active() ? AppLocalizations::current().demoTitle().arg(base) : base;
}
