#pragma once

#include "camera/tavix_api_caller.h"
#include "cloud/redid_ave_api_caller.h"
#include "core/commons.h"
#include "uis/components/step_dialog_state.h"

#include <QDateTime>
#include <QObject>
#include <QPointer>
#include <QQmlEngine>
#include <QString>
#include <QTimer>
#include <QVariantMap>

#include <QCoroTask>

#include <chrono>
#include <functional>
#include <optional>

// The live state of the information dialog of one camera on the local network: asks the camera's
// agent once for its server information, counts its listening time down once a second, and
// decides which operations are offered. The view lays it out; the operations' own dialogs are
// opened by the view.
//
// Its two steps: `waiting` until the agent has answered, `answered` after. Scenes show the second
// with previewServerInfo and previewStep("answered").
class LocalDeviceInformationDialogState : public StepDialogState {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(Step step READ step NOTIFY stepChanged)
    // For scenes: the agent's answer a previewed `answered` step shows (apiVersion, enabled,
    // clientStatus, adminRightsHeld).
    Q_PROPERTY(QVariantMap previewServerInfo MEMBER _previewServerInfo)
    Q_PROPERTY(Device device READ device WRITE setDevice NOTIFY deviceChanged)
    // The shared cloud client, handed on to the registration workflow; may be null.
    Q_PROPERTY(RedidAveAPICaller *cloudClient READ cloudClient WRITE setCloudClient NOTIFY
                   cloudClientChanged)

    Q_PROPERTY(qint64 apiVersion READ apiVersion NOTIFY changed)
    Q_PROPERTY(bool listeningKnown READ listeningKnown NOTIFY changed)
    Q_PROPERTY(bool registered READ registered NOTIFY changed)
    Q_PROPERTY(bool clientEnabled READ clientEnabled NOTIFY changed)
    Q_PROPERTY(bool adminRightsHeld READ adminRightsHeld NOTIFY changed)
    Q_PROPERTY(bool expired READ expired NOTIFY changed)
    Q_PROPERTY(bool tickerActive READ tickerActive NOTIFY changed)

    // The listening countdown and the status line below it ("" until the agent has answered).
    Q_PROPERTY(QString listeningText READ listeningText NOTIFY changed)
    Q_PROPERTY(QString statusLine READ statusLine NOTIFY changed)

    // The operations' enabled rules and texts.
    Q_PROPERTY(bool registerEnabled READ registerEnabled NOTIFY changed)
    Q_PROPERTY(bool restoreEnabled READ restoreEnabled NOTIFY changed)
    Q_PROPERTY(bool clientSwitchEnabled READ clientSwitchEnabled NOTIFY changed)
    Q_PROPERTY(bool backUpEnabled READ backUpEnabled NOTIFY changed)
    Q_PROPERTY(bool logsShown READ logsShown NOTIFY changed)
    Q_PROPERTY(QString clientSwitchText READ clientSwitchText NOTIFY changed)
    // Inputs of the registration workflow, read when it is opened.
    Q_PROPERTY(bool adminPasswordNeeded READ adminPasswordNeeded NOTIFY changed)
    Q_PROPERTY(QString currentProjectID READ currentProjectID NOTIFY changed)
    // True while a back-up is under way.
    Q_PROPERTY(bool backingUp READ backingUp NOTIFY changed)

public:
    enum class Step { waiting, answered };
    Q_ENUM(Step)

    explicit LocalDeviceInformationDialogState(QObject *parent = nullptr);
    ~LocalDeviceInformationDialogState() override;

    Step step() const { return currentStep<Step>(); }
    bool busy() const override { return step() == Step::waiting; }
    const Device &device() const { return _device; }
    void setDevice(const Device &device);
    RedidAveAPICaller *cloudClient() const { return _cloudClient; }
    void setCloudClient(RedidAveAPICaller *client);

    qint64 apiVersion() const { return _apiVersion; }
    bool listeningKnown() const { return _listeningSeconds.has_value(); }
    bool registered() const { return _registered; }
    bool clientEnabled() const { return _clientEnabled; }
    bool adminRightsHeld() const { return _adminRightsHeld; }
    bool expired() const { return _expired; }
    bool tickerActive() const { return _ticker.isActive(); }
    QString listeningText() const { return _listeningText; }
    QString statusLine() const;

    bool registerEnabled() const;
    bool restoreEnabled() const { return !_registered; }
    bool clientSwitchEnabled() const { return _registered && _apiVersion > 0; }
    bool backUpEnabled() const { return _registered && _apiVersion > 0; }
    bool logsShown() const;
    QString clientSwitchText() const;
    bool adminPasswordNeeded() const { return _apiVersion >= 1 && !_adminRightsHeld; }
    QString currentProjectID() const;
    bool backingUp() const { return _backingUp; }

    // The dialog is shown: starts the ticker and asks the agent for its server information.
    Q_INVOKABLE void open();
    // The dialog is gone, by whatever way: the ticker stops and late answers are dropped.
    Q_INVOKABLE void close();

    // A workflow dialog opened from here has closed: asks the agent again, so that the dialog
    // shows what the workflow changed (a registration, the client switched).
    Q_INVOKABLE void workflowClosed();
    // Handed to the registration workflow: a confirmed registration ends the listening.
    Q_INVOKABLE void _updateRemainTime();
    // Backs up the camera's registration file into a file the user chooses.
    Q_INVOKABLE void _getConfig();
    // Puts a row's value on the clipboard's behalf: shows "{title} copied!".
    Q_INVOKABLE void _copyText(const QString &title);

    // The camera from plain values, for scenes that show the dialog without a camera.
    Q_INVOKABLE void setDeviceFields(const QString &ipAddress, const QString &deviceName,
                                     const QString &modelName, const QString &serialNumber);

    // One tick of the countdown (the ticker calls it every second).
    void tick();
    // Takes over an agent's report (what receiveServerInfo does when the agent answers). A later
    // report moves a running countdown to the agent's new figure; an ended one stays ended.
    void takeServerInfo(const ServerInfo &info);

    // Seams for tests: the clock that "now" is read from, and the agent's port.
    void setNow(std::function<QDateTime()> now) { _now = std::move(now); }
    void setAgentPort(quint16 port) { _agentClient.setPort(port); }
    // The task of the latest back-up, for tests to await. It ends with the entry usable again,
    // whatever backUpSteps() throws.
    QCoro::Task<> backUp();
    QCoro::Task<> receiveServerInfo();

signals:
    void deviceChanged();
    void cloudClientChanged();
    void changed();
    // A back-up could not be written: the view shows the "Unable to write!" alert.
    void writeFailed();

protected:
    void prepareForPreview(int step) override;
    // The back-up's steps: the agent's file, its check, the save dialog and the writing.
    virtual QCoro::Task<> backUpSteps();

private:
    void _redraw();
    QDateTime now() const { return _now(); }

    Device _device;
    QPointer<RedidAveAPICaller> _cloudClient;
    qint64 _apiVersion = 0;
    std::optional<qint64> _listeningSeconds;
    bool _registered = false;
    bool _clientEnabled = false;
    bool _adminRightsHeld = false;
    std::chrono::milliseconds _remaining{0};
    QDateTime _listeningEnd;
    bool _expired = false;
    bool _shown = false;
    bool _backingUp = false;
    QString _listeningText;
    QTimer _ticker;
    TavixAPICaller _agentClient;
    std::function<QDateTime()> _now;
    QVariantMap _previewServerInfo;
};
