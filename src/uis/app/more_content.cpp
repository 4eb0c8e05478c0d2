/*
 * Waits for the first frame drawn after the view has a window, then clears the searching flag in
 * the shared CommonState. The path runs from setView through watchWindow to firstFrameDrawn, and
 * _searchingCleared ends it for good. Pro mode is read live from CommonState, and the rest
 * supplies the about box.
 */
#include "uis/app/more_content.h"

#include "l10n/app_localizations.h"
#include "uis/app/app_states.h"

#include <QCoreApplication>
#include <QLoggingCategory>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTimer>

namespace {
Q_LOGGING_CATEGORY(lc, "more_content")
}

MoreContentState::MoreContentState(QObject *parent)
    : QObject(parent) {
    connect(&AppStates::commonStateProvider(), &CommonState::changed, this,
            &MoreContentState::proModeChanged);
}

bool MoreContentState::proMode() const {
    return AppStates::commonStateProvider().proMode();
}

void MoreContentState::setView(QQuickItem *view) {
    if (_view == view)
        return;
    if (_view)
        disconnect(_view, &QQuickItem::windowChanged, this, nullptr);
    _view = view;
    if (_view) {
        connect(_view, &QQuickItem::windowChanged, this, &MoreContentState::watchWindow);
        // windowChanged reports later moves only, so a view that is already in a window has to be
        // handed over here.
        watchWindow(_view->window());
    }
    emit viewChanged();
}

void MoreContentState::watchWindow(QQuickWindow *window) {
    disconnect(_frameConnection);
    if (!window || _searchingCleared)
        return;
    // frameSwapped may come from the render thread; the flag is cleared on this thread, as a task
    // of its own after the frame.
    _frameConnection = connect(window, &QQuickWindow::frameSwapped, this,
                               &MoreContentState::firstFrameDrawn, Qt::QueuedConnection);
    // An idle window may swap no frame for a long time, so one is requested; otherwise the flag
    // could stay set.
    window->update();
}

void MoreContentState::firstFrameDrawn() {
    disconnect(_frameConnection);
    // A call queued by a further frame can still arrive after the disconnect; this check makes it
    // harmless.
    if (_searchingCleared)
        return;
    _searchingCleared = true;
    qCDebug(lc) << "First frame of the More tab drawn.";
    AppStates::commonStateProvider().setSearching(false);
}

QString MoreContentState::applicationName() const {
    return AppLocalizations::current().appTitle();
}

QString MoreContentState::version() {
    // Evaluated on the first call only, so an application version set later is not seen.
    static const QString text = [] {
        const QString reported = QCoreApplication::applicationVersion();
        return reported.isEmpty() ? QStringLiteral(NIMBORA_VERSION) : reported;
    }();
    return text;
}

QString MoreContentState::iconSource() {
    return QStringLiteral("qrc:/qt/qml/Nimbora/assets/images/about_icon.png");
}

QString MoreContentState::legalese() {
    return AppLocalizations::current().aboutLegalese();
}
