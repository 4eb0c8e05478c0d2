#pragma once

#include "cloud/redid_ave_api_caller.h"
#include "core/commons.h"
#include "uis/components/step_dialog_state.h"
#include "uis/device/admin_password_request.h"

#include <QCoroTask>
#include <QList>
#include <QPointer>
#include <QQmlEngine>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <optional>

// Registers one camera of the local network into a camera group of the current cloud project, as
// a new camera (a group and a name chosen by the user) or in place of an already registered one
// (replacing: the new camera takes over that camera's group and name). Reads the project's cameras
// and groups when it opens, asks for the admin password when the agent needs it, asks the cloud for
// the connection information, hands it to the camera's agent and watches the project's camera list
// until the camera stands in its group.
//
// The view sets the inputs, calls start() once it is shown, opens AdminPasswordInputterDialog.qml
// with adminPasswordState on adminPasswordRequested() and the camera chooser on
// cameraChooserRequested(), and tells finished() to its opener.
class DeviceRegistratorDialogState : public StepDialogState {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(Step step READ step NOTIFY stepChanged)
    Q_PROPERTY(Device device READ device WRITE setDevice NOTIFY inputsChanged)
    Q_PROPERTY(QString projectId READ projectId WRITE setProjectId NOTIFY inputsChanged)
    Q_PROPERTY(bool replacing READ replacing WRITE setReplacing NOTIFY inputsChanged)
    Q_PROPERTY(bool adminPasswordNeeded READ adminPasswordNeeded WRITE setAdminPasswordNeeded NOTIFY
                   inputsChanged)
    Q_PROPERTY(
        RedidAveAPICaller *cloudClient READ cloudClient WRITE setCloudClient NOTIFY inputsChanged)

    Q_PROPERTY(QString title READ title CONSTANT)
    // The new-registration form (introducing): its texts, the groups and the name field.
    Q_PROPERTY(bool showsForm READ showsForm NOTIFY presentationChanged)
    Q_PROPERTY(QString formIntroduction READ formIntroduction NOTIFY inputsChanged)
    Q_PROPERTY(QStringList cameraGroupNames READ cameraGroupNames NOTIFY cameraGroupsChanged)
    Q_PROPERTY(int selectedGroupIndex READ selectedGroupIndex NOTIFY cameraGroupsChanged)
    Q_PROPERTY(QString selectedGroupName READ selectedGroupName NOTIFY cameraGroupsChanged)
    Q_PROPERTY(QString cameraName READ cameraName WRITE setCameraName NOTIFY cameraNameChanged)
    Q_PROPERTY(bool cameraNameValid READ cameraNameValid NOTIFY cameraNameChanged)
    // choosing: the "Choose" button that opens the camera chooser.
    Q_PROPERTY(bool showsChooseButton READ showsChooseButton NOTIFY presentationChanged)
    // finished: the large check mark.
    Q_PROPERTY(bool showsCheckMark READ showsCheckMark NOTIFY presentationChanged)
    // The button row: "Next" (with its enabled flag), "Cancel" (large windows only, the view
    // decides the size) and the one closing button of an end step.
    Q_PROPERTY(bool nextVisible READ nextVisible NOTIFY presentationChanged)
    Q_PROPERTY(bool nextEnabled READ nextEnabled NOTIFY presentationChanged)
    Q_PROPERTY(QString endButtonText READ endButtonText NOTIFY presentationChanged)
    // A step that waits for the cloud or the camera may be left: "Cancel" (large windows) or the
    // close icon runs stop().
    Q_PROPERTY(bool stoppable READ stoppable NOTIFY presentationChanged)
    Q_PROPERTY(AdminPasswordInputterDialogState *adminPasswordState READ adminPasswordState NOTIFY
                   adminPasswordRequested)

public:
    enum class Step {
        prepering,
        enteringPassword,
        introducing,
        introducingWhenReplacing,
        choosing,
        receiving,
        sending,
        checking,
        finished,
        showingError,
        showingErrorCheck,
        showingErrorNoCameraGroup,
        // The cloud refused the registration request or gave no connection information.
        showingErrorCloudRequest,
        // The checks could not read the cloud's camera list.
        showingErrorCloudList,
        // The camera turned up in another group than its target.
        showingErrorOtherGroup,
        // A camera typed in by its address did not tell its serial number to a probe.
        showingErrorNoSerial,
        // The user stopped waiting once the connection information was on its way to the camera.
        stoppedWaiting,
    };
    Q_ENUM(Step)

    explicit DeviceRegistratorDialogState(QObject *parent = nullptr);
    ~DeviceRegistratorDialogState() override;

    Step step() const { return currentStep<Step>(); }

    const Device &device() const { return _device; }
    void setDevice(const Device &device);
    const QString &projectId() const { return _projectId; }
    void setProjectId(const QString &projectId);
    bool replacing() const { return _replacing; }
    void setReplacing(bool replacing);
    bool adminPasswordNeeded() const { return _adminPasswordNeeded; }
    void setAdminPasswordNeeded(bool needed);
    RedidAveAPICaller *cloudClient() const { return _cloudClient; }
    void setCloudClient(RedidAveAPICaller *client);

    bool busy() const override;
    bool ended() const override;
    bool closable() const override;
    QString message() const override;

    QString title() const;
    bool showsForm() const { return step() == Step::introducing; }
    QString formIntroduction() const;
    QStringList cameraGroupNames() const;
    int selectedGroupIndex() const { return _selectedGroupIndex; }
    QString selectedGroupName() const;
    const QString &cameraName() const { return _cameraName; }
    void setCameraName(const QString &name);
    bool cameraNameValid() const { return _cameraNameValid; }
    bool showsChooseButton() const { return step() == Step::choosing; }
    bool showsCheckMark() const { return step() == Step::finished; }
    bool nextVisible() const;
    bool nextEnabled() const;
    QString endButtonText() const;
    bool stoppable() const;
    AdminPasswordInputterDialogState *adminPasswordState() const {
        return _adminPasswordRequest.state();
    }

    const QList<CameraGroup> &cameraGroups() const { return _cameraGroups; }
    const QList<Camera> &cameras() const { return _cameras; }
    const std::optional<Camera> &replacedCamera() const { return _replacedCamera; }

    // The opening task: reads the cameras (and the groups) and goes on to the first step that
    // asks the user. Runs once; later calls are ignored.
    Q_INVOKABLE void start();
    // "Next" of introducing, introducingWhenReplacing and choosing.
    Q_INVOKABLE void next();
    // "Cancel" or the close icon in a waiting step. Before the connection information goes to the
    // camera the workflow ends there and the dialog closes (closeRequested()); from then on it
    // stops waiting and ends in stoppedWaiting, which tells what the camera was sent.
    Q_INVOKABLE void stop();
    // A row of the camera group list was tapped.
    Q_INVOKABLE void selectCameraGroup(int index);
    // "Choose" of the cloud camera dialog in the camera chooser (a Camera in a QVariant).
    Q_INVOKABLE void chooseCamera(const QVariant &camera);
    // "Choose" in choosing: asks the view for the camera chooser again.
    Q_INVOKABLE void _showCloudDeviceChooserDialog();

    // Screenshot scenes: shows choosing with a camera chosen.
    Q_INVOKABLE void previewReplacedCamera(const QString &name, const QString &modelName);

    // The agent's port; only tests aim elsewhere.
    void setAgentPort(quint16 port) { _agentPort = port; }

    // The steps, each entered by its own method.
    QCoro::Task<> _initAsync();
    QCoro::Task<> switchToEnteringPasswordStep();
    void switchToIntroducingStep();
    void switchToIntroducingWhenReplacingStep();
    void switchToChoosingStep();
    QCoro::Task<> switchToReceivingStep();
    QCoro::Task<> switchToSendingStep();
    void switchToCheckingStep();
    void switchToFinishedStep();
    void switchToShowingErrorStep();
    void switchToShowingErrorCheckStep();
    void switchToShowingErrorNoCameraGroupStep();
    void switchToShowingErrorCloudRequestStep();
    void switchToShowingErrorCloudListStep();
    void switchToShowingErrorOtherGroupStep(const QString &groupId);
    void switchToShowingErrorNoSerialStep();
    void switchToStoppedWaitingStep();

    // Whether a new registration may go on to the request (groups exist, the device is not in the
    // chosen group yet); else enters the step that says why.
    bool _checkConnectionInfoReceivable();
    void _checkCameraName(const QString &text);

signals:
    void inputsChanged();
    void cameraGroupsChanged();
    void cameraNameChanged();
    void replacedCameraChanged();
    // The view opens the admin password dialog with adminPasswordState.
    void adminPasswordRequested();
    // The view opens the camera chooser (a full window around the Cloud tab's list).
    void cameraChooserRequested();
    // The view closes the camera chooser (a camera has been chosen).
    void cameraChooserDone();
    // The registration has been confirmed (the opener ends its listening countdown).
    void finished();
    // The user stopped the workflow before anything went to the camera: the view closes.
    void closeRequested();

protected:
    void prepareForPreview(int step) override;

private:
    // After opening (and after the admin password dialog): the mode's first step.
    void _enterFirstStep();
    QString _targetGroup() const;
    // The group's name and id as the texts show them (the id alone when the name is unknown).
    QString _groupText(const QString &groupId) const;

    Device _device;
    QString _projectId;
    bool _replacing = false;
    bool _adminPasswordNeeded = false;
    QPointer<RedidAveAPICaller> _cloudClient;

    QString _cameraName;
    bool _cameraNameValid = false;
    QString _adminPassword;
    QList<CameraGroup> _cameraGroups;
    int _selectedGroupIndex = 0;
    QList<Camera> _cameras;
    QString _connectionInfo;
    std::optional<Camera> _replacedCamera;
    // The device's serial number, or the one a probe learned for a camera typed in by its address.
    QString _serialNumber;
    // showingErrorOtherGroup: the group the camera turned up in.
    QString _otherGroup;
    bool _started = false;
    bool _requested = false;
    // stop() was called: the workflow's coroutines end at their next step.
    bool _stopped = false;
    // The agent has answered the connection information.
    bool _connectionInfoSent = false;
    quint16 _agentPort;
    AdminPasswordRequest _adminPasswordRequest;
};
