#include "uis/components/url_opener.h"

#include <QDesktopServices>
#include <QLoggingCategory>
#include <QUrl>

namespace {
Q_LOGGING_CATEGORY(lc, "url_opener")
}

RedidAveAPICaller::UrlOpener UrlOpener::desktop() {
    return [](const QString &address) {
        // The launch's result is not examined: the sign-in dialog offers "Cancel" either way.
        if (!QDesktopServices::openUrl(QUrl::fromEncoded(address.toUtf8())))
            qCWarning(lc) << "The browser could not be started.";
    };
}
