#pragma once

#include "uis/device/admin_password_inputter_dialog.h"

#include <QPointer>
#include <QString>

// The admin password dialog that a workflow dialog opens for its camera: made when the workflow
// asks, kept for the view (the workflow's adminPasswordState property) and announced through the
// workflow's signal, on which the view opens AdminPasswordInputterDialog.qml.
class AdminPasswordRequest {
public:
    // Makes the dialog's state (a child of owner) for the camera at ipAddress, emits the owner's
    // announce signal and gives the state, whose result() the workflow awaits.
    template<typename Owner>
    AdminPasswordInputterDialogState *open(Owner *owner, const QString &ipAddress,
                                           void (Owner::*announce)()) {
        auto *dialog = new AdminPasswordInputterDialogState(owner);
        dialog->setIpAddress(ipAddress);
        _state = dialog;
        emit(owner->*announce)();
        return dialog;
    }

    AdminPasswordInputterDialogState *state() const { return _state; }

private:
    QPointer<AdminPasswordInputterDialogState> _state;
};
