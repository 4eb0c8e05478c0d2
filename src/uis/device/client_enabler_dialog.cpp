#include "uis/device/client_enabler_dialog.h"

#include "camera/tavix_api_caller.h"
#include "l10n/app_localizations.h"

#include <QLoggingCategory>
#include <QPointer>

namespace {
Q_LOGGING_CATEGORY(lc, "client_enabler_dialog")
}

ClientEnablerDialogState::ClientEnablerDialogState(QObject *parent)
    : StepDialogState(parent)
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
    emit presentationChanged(); // the finished text follows the direction
}

QString ClientEnablerDialogState::message() const {
    const AppLocalizations &texts = AppLocalizations::current();
    switch (step()) {
    case Step::sending:
        return texts.sendingInformationToDevice();
    case Step::finished:
        return _enabled ? texts.clientEnablerEnabled() : texts.clientEnablerDisabled();
    case Step::error:
        return texts.couldNotCommunicateWithNetworkCamera();
    }
    return {};
}

QString ClientEnablerDialogState::endButtonText() const {
    const AppLocalizations &texts = AppLocalizations::current();
    // Steps other than error give the "finish" text, including sending.
    return failed() ? texts.ok() : texts.finish();
}

void ClientEnablerDialogState::start() {
    if (_started || previewed())
        return;
    _started = true;
    _initAsync();
}

// The client and the direction live in the coroutine, and members are read only before the wait,
// so the request can outlive the dialog.
QCoro::Task<> ClientEnablerDialogState::sendCommand() {
    TavixAPICaller agentClient(_device.ipAddress);
    agentClient.setPort(_agentPort);
    const bool enabled = _enabled;
    co_await agentClient.setClientEnabled(enabled);
}

QCoro::Task<> ClientEnablerDialogState::_initAsync() {
    // The request goes on when the dialog is closed meanwhile; only its outcome is dropped.
    QPointer<ClientEnablerDialogState> self(this);
    // Stays false whichever exception ends the command, so all failures lead to the same error
    // step and differ only in the log.
    bool sent = false;
    try {
        co_await sendCommand();
        sent = true;
    } catch (const TavixAPIException &e) {
        qCInfo(lc).noquote() << e.toString();
    } catch (const std::exception &e) {
        qCWarning(lc).noquote() << "the command failed:" << e.what();
    } catch (...) {
        qCWarning(lc) << "the command failed with an unknown error";
    }
    if (!self)
        co_return;
    if (sent)
        _switchToFinishedStep();
    else
        _switchToErrorStep();
}

void ClientEnablerDialogState::_switchToFinishedStep() {
    switchTo(Step::finished);
}

void ClientEnablerDialogState::_switchToErrorStep() {
    switchTo(Step::error);
}
