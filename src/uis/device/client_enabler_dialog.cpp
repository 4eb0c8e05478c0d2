#include "uis/device/client_enabler_dialog.h"

#include "l10n/app_localizations.h"
#include "camera/tavix_api_caller.h"

#include <QLoggingCategory>
#include <QMetaEnum>
#include <QPointer>

namespace {
Q_LOGGING_CATEGORY(lc, "client_enabler_dialog")
}

ClientEnablerDialogState::ClientEnablerDialogState(QObject *parent)
    : QObject(parent)
    , _agentPort(TavixAPICaller::defaultPort) {}

void ClientEnablerDialogState::setDevice(const Device &device) {
    if (_device == device)
        return;
    _device = device;
    emit deviceChanged();
}

void ClientEnablerDialogState::setEnabled(bool enabled) {
    if (_enabled == enabled)
        return;
    _enabled = enabled;
    emit enabledChanged();
}

QString ClientEnablerDialogState::message() const {
    const AppLocalizations &texts = AppLocalizations::current();
    switch (_step) {
    case Step::sending:
        return texts.sendingInformationToDevice();
    case Step::finished:
        return _enabled ? texts.clientEnablerEnabled() : texts.clientEnablerDisabled();
    case Step::error:
        return texts.couldNotCommunicateWithNetworkCamera();
    }
    return {};
}

QString ClientEnablerDialogState::stepName() const {
    return QString::fromLatin1(QMetaEnum::fromType<Step>().valueToKey(int(_step)));
}

void ClientEnablerDialogState::start() {
    if (_started)
        return;
    _started = true;
    _initAsync();
}

QCoro::Task<> ClientEnablerDialogState::_initAsync() {
    // The request goes on when the dialog is closed meanwhile; only its outcome is dropped.
    QPointer<ClientEnablerDialogState> self(this);
    TavixAPICaller agentClient(_device.ipAddress);
    agentClient.setPort(_agentPort);
    try {
        co_await agentClient.setClientEnabled(_enabled);
    } catch (const TavixAPIException &e) {
        qCInfo(lc).noquote() << e.toString();
        if (self)
            self->switchToErrorStep();
        co_return;
    }
    if (self)
        self->switchToFinishedStep();
}

void ClientEnablerDialogState::switchToFinishedStep() {
    _step = Step::finished;
    emit stepChanged();
}

void ClientEnablerDialogState::switchToErrorStep() {
    _step = Step::error;
    emit stepChanged();
}
