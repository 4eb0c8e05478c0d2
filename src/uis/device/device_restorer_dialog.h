#pragma once

#include "camera/local_device_connector.h"
#include "core/commons.h"
#include "uis/components/step_dialog_state.h"
#include "uis/device/admin_password_request.h"

#include <QCoroTask>
#include <QPointer>
#include <QQmlEngine>
#include <QString>

#include <memory>

// Puts a camera back into its cloud registration from a backed-up registration file: asks for
// the admin password (proven on the camera), then for the file, brings the camera's local users in
// line with the file and sends the file, with the proven admin password, to the camera's agent.
//
// The view calls next() for "Next", opens AdminPasswordInputterDialog.qml with adminPasswordState
// on adminPasswordRequested(); the file is asked for through FilePicker.
class DeviceRestorerDialogState : public StepDialogState {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(Step step READ step NOTIFY stepChanged)
    Q_PROPERTY(Device device READ device WRITE setDevice NOTIFY deviceChanged)
    // Set by the opener; the workflow asks for the admin password whatever it says.
    Q_PROPERTY(bool adminPasswordNeeded MEMBER _adminPasswordNeeded NOTIFY deviceChanged)
    Q_PROPERTY(QString title READ title CONSTANT)
    Q_PROPERTY(bool nextVisible READ nextVisible NOTIFY presentationChanged)
    Q_PROPERTY(QString endButtonText READ endButtonText NOTIFY presentationChanged)
    // The wait for the camera once the file is sent may be left: "Cancel" (large windows) or the
    // close icon runs stop().
    Q_PROPERTY(bool stoppable READ stoppable NOTIFY presentationChanged)
    Q_PROPERTY(AdminPasswordInputterDialogState *adminPasswordState READ adminPasswordState NOTIFY
                   adminPasswordRequested)

public:
    enum class Step {
        enteringPassword,
        introducing,
        waitingFile,
        sending,
        finished,
        showingErrorNotSelectFile,
        showingErrorAdmin,
        showingErrorSocket,
        showingErrorNotIniFile,
        // The key table of the registration-file cipher is not loaded.
        showingErrorKeyTable,
        // The file belongs to another camera; nothing was changed.
        showingErrorOtherCamera,
        // The file's user is the admin account; nothing was changed.
        showingErrorAdminUser,
        // The camera's serial number could not be learned; nothing was changed.
        showingErrorSerialUnknown,
        // The camera's agent does not answer; nothing was changed.
        showingErrorAgent,
        // The file was sent, but the camera did not report itself registered again.
        showingErrorNotBack,
        // The file was sent; the camera's agent is asked until it reports itself registered.
        waitingForCamera,
        // The user stopped waiting for the camera once the file was sent.
        stoppedWaiting,
    };
    Q_ENUM(Step)

    explicit DeviceRestorerDialogState(QObject *parent = nullptr);
    ~DeviceRestorerDialogState() override;

    Step step() const { return currentStep<Step>(); }
    const Device &device() const { return _device; }
    void setDevice(const Device &device);

    bool busy() const override;
    bool ended() const override;
    // The close icon works in the first step only; the end steps have their own closing button.
    bool closable() const override { return step() == Step::introducing; }
    QString message() const override;
    QString title() const;
    bool nextVisible() const { return step() == Step::introducing; }
    QString endButtonText() const;
    bool stoppable() const { return step() == Step::waitingForCamera; }
    AdminPasswordInputterDialogState *adminPasswordState() const {
        return _adminPasswordRequest.state();
    }

    // "Next" in introducing.
    Q_INVOKABLE void next();
    // "Cancel" or the close icon while waiting for the camera: stops asking its agent and ends in
    // stoppedWaiting, which says the file was sent.
    Q_INVOKABLE void stop();

    // The agent's port; only tests aim elsewhere.
    void setAgentPort(quint16 port) { _agentPort = port; }
    LocalDeviceConnector &connector() { return *_connector; }

    QCoro::Task<> _switchToEnteringPasswordStep();
    QCoro::Task<> switchToSendingStep();

signals:
    void deviceChanged();
    void adminPasswordRequested();

protected:
    void prepareForPreview(int step) override;

private:
    Device _device;
    bool _adminPasswordNeeded = true;
    bool _started = false;
    bool _stopped = false;
    QString _adminPassword;
    // showingErrorOtherCamera: the file's serial number and the camera's.
    QString _fileSerial;
    QString _cameraSerial;
    std::shared_ptr<LocalDeviceConnector> _connector;
    quint16 _agentPort;
    AdminPasswordRequest _adminPasswordRequest;
};
