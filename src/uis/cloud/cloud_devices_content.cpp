/*
 * Reads the current project's cameras and groups, arranges them into one flat list and offers that
 * list to the view as maps. A refresh runs as a coroutine that can outlive both this object and
 * the caller, so it holds guarded pointers to them. The searching flag lives in the shared
 * CommonState and is cleared even when this object is gone.
 */
#include "uis/cloud/cloud_devices_content.h"

#include "l10n/app_localizations.h"
#include "uis/app/app_states.h"

#include <QLoggingCategory>
#include <QVariantMap>

namespace {
Q_LOGGING_CATEGORY(lc, "cloud_devices_content")
}

CloudDevicesContentState::CloudDevicesContentState(QObject *parent)
    : QObject(parent) {}

void CloudDevicesContentState::setCaller(RedidAveAPICaller *caller) {
    if (_caller == caller)
        return;
    _caller = caller;
    emit callerChanged();
}

// Example: groups A, B and cameras 1 (A), 2 (A), 3 (B), 4 (unknown group). The insertions give A 1
// B, then A 2 1 B, A 2 1 B 3 and A 2 1 B 3 4. With separators the result is A 2 | 1 B 3 | 4.
QList<CloudDevicesContentState::Item>
CloudDevicesContentState::arrange(const QList<CameraGroup> &groups, const QList<Camera> &cameras) {
    QList<Item> items;
    for (const CameraGroup &group : groups)
        items.append(group);
    for (const Camera &camera : cameras) {
        qsizetype at = -1;
        for (qsizetype i = 0; i < items.size(); ++i) {
            // Cameras already inserted give null here and are skipped. If two groups share an id,
            // the first one takes the cameras.
            const auto *group = std::get_if<CameraGroup>(&items.at(i));
            if (group && group->id == camera.cameraGroup) {
                at = i;
                break;
            }
        }
        if (at >= 0)
            items.insert(at + 1, camera);
        else
            items.append(camera);
    }
    QList<Item> shown;
    for (qsizetype i = 0; i < items.size(); ++i) {
        shown.append(items.at(i));
        if (std::holds_alternative<Camera>(items.at(i)) && i + 1 < items.size() &&
            std::holds_alternative<Camera>(items.at(i + 1)))
            shown.append(SeparatorMarker{});
    }
    return shown;
}

QVariantList CloudDevicesContentState::itemMaps() const {
    const AppLocalizations &texts = AppLocalizations::current();
    QVariantList maps;
    for (const Item &item : _items) {
        QVariantMap map;
        if (const auto *group = std::get_if<CameraGroup>(&item)) {
            map[QStringLiteral("kind")] = QStringLiteral("group");
            map[QStringLiteral("name")] = group->name;
        } else if (const auto *camera = std::get_if<Camera>(&item)) {
            map[QStringLiteral("kind")] = QStringLiteral("camera");
            map[QStringLiteral("name")] = camera->name;
            map[QStringLiteral("subtitle")] =
                texts.modelName() + texts.labelValueSeparator() + camera->modelName;
            // The full record travels with the row, so the view can hand it back to choose without
            // a lookup.
            map[QStringLiteral("camera")] = QVariant::fromValue(*camera);
        } else {
            map[QStringLiteral("kind")] = QStringLiteral("separator");
        }
        maps.append(map);
    }
    return maps;
}

QCoro::Task<> CloudDevicesContentState::refresh() {
    CommonState &state = AppStates::commonStateProvider();
    QPointer<RedidAveAPICaller> caller(_caller);
    // Leaves before the searching flag is touched; the items and the failed state stay as they
    // were.
    if (!caller)
        co_return;
    QPointer<CloudDevicesContentState> self(this);
    state.setSearching(true);
    // Read once, so both requests ask for the same project even if the current one changes in
    // between.
    const QString projectId = state.currentProjectID();
    // An answer that is no list is a failure here, so that a project that could not be read is
    // never shown as an empty one.
    using Reading = RedidAveAPICaller::ListReading;
    bool readFailed = true;
    try {
        const QList<Camera> cameras = co_await caller->getCameras(projectId, Reading::strict);
        // The caller may have been destroyed during the first wait; throwing takes the same path
        // as a failed request.
        if (!caller)
            throw RedidAveAPIException();
        const QList<CameraGroup> groups =
            co_await caller->getCameraGroups(projectId, Reading::strict);
        // Items are replaced only after both answers are in, so a failure of the second request
        // can't leave a half-updated list.
        if (self) {
            self->_items = arrange(groups, cameras);
            emit self->itemsChanged();
        }
        readFailed = false;
    } catch (const std::exception &error) {
        // The previous items stay; the progress bar must not stay on.
        qCWarning(lc).noquote() << "The cloud camera list could not be read:" << error.what();
    } catch (...) {
        qCWarning(lc) << "The cloud camera list could not be read.";
    }
    if (self)
        self->setFailed(readFailed);
    AppStates::commonStateProvider().setSearching(false);
}

void CloudDevicesContentState::setFailed(bool failed) {
    if (_failed == failed)
        return;
    _failed = failed;
    emit failedChanged();
}

QString CloudDevicesContentState::errorText() const {
    return _failed ? AppLocalizations::current().couldNotCommunicateWithNimbora() : QString();
}

void CloudDevicesContentState::startRefresh() {
    // The task is dropped, not awaited. The coroutine carries on by itself, and refresh catches
    // its own exceptions.
    refresh();
}

void CloudDevicesContentState::firstShown() {
    // Without a caller the first showing isn't used up, so a later call can still refresh. When
    // signed out it is used up, and a later sign-in needs startRefresh.
    if (_shown || !_caller)
        return;
    _shown = true;
    if (AppStates::commonStateProvider().loggedIn())
        startRefresh();
}

void CloudDevicesContentState::choose(const QVariant &camera) {
    // The callback runs before the signal. A value that can't be converted to Camera reaches it as
    // a default-constructed one.
    if (onChosen)
        onChosen(camera.value<Camera>());
    emit chosen(camera);
}
