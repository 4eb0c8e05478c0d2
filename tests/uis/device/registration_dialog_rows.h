#pragma once

// What the registration and restore dialog tests share: a simulated camera of its own for every
// test row, and the admin password dialog answered as a user would.

#include "registration_site.h"
#include "uis/device/admin_password_inputter_dialog.h"

#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QString>
#include <QtGlobal>

#include <optional>

// The cameras of a site, handed out one per test row so that nothing a row leaves on a camera
// reaches the next: addresses <prefix>10, <prefix>11, ..., serial numbers <serialPrefix>1000, ...
class RowCameras {
public:
    RowCameras(QString addressPrefix, QString serialPrefix, int count)
        : _addressPrefix(std::move(addressPrefix))
        , _serialPrefix(std::move(serialPrefix))
        , _count(count) {}

    QString address(int index) const { return _addressPrefix + QString::number(10 + index); }
    QString serial(int index) const { return _serialPrefix + QString::number(1000 + index); }

    // The next camera no row has had yet.
    int take() {
        if (_next >= _count)
            qFatal("more rows than cameras");
        return _next++;
    }

    // Every camera, each with the same agent and local API settings.
    QList<RegistrationSite::Camera> site(const QJsonObject &agent, const QJsonObject &lapi) const {
        QList<RegistrationSite::Camera> cameras;
        for (int i = 0; i < _count; ++i)
            cameras.append({address(i), serial(i), agent, lapi});
        return cameras;
    }

private:
    QString _addressPrefix;
    QString _serialPrefix;
    int _count;
    int _next = 0;
};

// Answers the admin password dialog whenever the workflow state opens it: the password is typed
// and proven on the camera, or the dialog is cancelled (no password).
template<typename State> void answerAdminPassword(State &state, std::optional<QString> password) {
    QObject::connect(&state, &State::adminPasswordRequested, &state, [&state, password] {
        AdminPasswordInputterDialogState *dialog = state.adminPasswordState();
        if (!password) {
            dialog->cancel();
            return;
        }
        dialog->setPassword(*password);
        dialog->accept();
    });
}
