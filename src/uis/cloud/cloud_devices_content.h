#pragma once

#include "cloud/redid_ave_api_caller.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QQmlEngine>
#include <QVariantList>

#include <QCoroTask>

#include <functional>
#include <variant>

// The divider between two camera rows.
struct SeparatorMarker {
    bool operator==(const SeparatorMarker &) const = default;
};

// The live state of the cloud devices list (the Cloud tab, and the body of the registration
// workflow's camera chooser): the current project's cameras under their camera groups.
//
// A refresh that fails (no network, no answer in time, an error status, an answer that is no list
// or of the wrong types) keeps the previous items, still clears `searching`, so the progress bar
// never stays on, and sets `failed` (the view then says so, with "Try again"); the next refresh
// that succeeds clears it.
class CloudDevicesContentState : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(RedidAveAPICaller *caller READ caller WRITE setCaller NOTIFY callerChanged)
    Q_PROPERTY(bool progressIndicatorEnabled MEMBER progressIndicatorEnabled NOTIFY
                   progressIndicatorEnabledChanged)
    // Whether a camera can be chosen (the information dialog then offers "Choose").
    Q_PROPERTY(bool choosable MEMBER choosable NOTIFY choosableChanged)
    // One map per row: kind ("group", "camera", "separator"), name, subtitle, camera.
    Q_PROPERTY(QVariantList items READ itemMaps NOTIFY itemsChanged)
    // Whether the last refresh failed.
    Q_PROPERTY(bool failed READ failed NOTIFY failedChanged)

public:
    using Item = std::variant<CameraGroup, Camera, SeparatorMarker>;

    explicit CloudDevicesContentState(QObject *parent = nullptr);

    RedidAveAPICaller *caller() const { return _caller; }
    void setCaller(RedidAveAPICaller *caller);

    bool progressIndicatorEnabled = false;
    bool choosable = false;
    // Called with the chosen camera (besides the chosen signal), when set.
    std::function<void(const Camera &)> onChosen;

    const QList<Item> &items() const { return _items; }
    QVariantList itemMaps() const;
    bool failed() const { return _failed; }
    // What the view shows while failed (in the current language), else empty.
    QString errorText() const;

    // Groups in the order received, each camera inserted directly behind its group (so a group's
    // cameras end up in the reverse of the order received), cameras without a known group at the
    // end; a separator behind every camera that another camera follows.
    static QList<Item> arrange(const QList<CameraGroup> &groups, const QList<Camera> &cameras);

    QCoro::Task<> refresh();
    Q_INVOKABLE void startRefresh();
    // When the list is first shown: refreshes once, if signed in and a caller is set.
    Q_INVOKABLE void firstShown();
    Q_INVOKABLE void choose(const QVariant &camera);

signals:
    void callerChanged();
    void progressIndicatorEnabledChanged();
    void choosableChanged();
    void itemsChanged();
    void failedChanged();
    void chosen(const QVariant &camera);

private:
    QPointer<RedidAveAPICaller> _caller;
    void setFailed(bool failed);

    QList<Item> _items;
    bool _failed = false;
    bool _shown = false;
};
