#pragma once

#include "cloud/redid_ave_api_caller.h"
#include "core/commons.h"
#include "uis/components/step_dialog_state.h"
#include "uis/local/site_report_saver.h"
#include "workflows/batch_registration.h"

#include <QAbstractListModel>
#include <QDateTime>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QQmlEngine>
#include <QString>
#include <QStringList>
#include <QVariantList>

#include <QCoroTask>

#include <algorithm>
#include <functional>
#include <optional>

// One row per selected camera of "Register selected…": what the table shows and what became of
// the camera. Roles: ipAddress, serialNumber, modelName, deviceName, groupIndex, groupName, name,
// included, includable, replacing, note, status, rowState (RowState), tone (Tone: how the status
// is coloured).
class RegisterSelectedRows : public QAbstractListModel {
    Q_OBJECT
    QML_ANONYMOUS
    Q_PROPERTY(int count READ count CONSTANT)

public:
    enum class RowState { pending, running, registered, failed, notFinished, notStarted, leftOut };
    Q_ENUM(RowState)
    // The tone role's values (RegisterSelectedDialogState::Tone names them for the views).
    static constexpr int plainTone = 0;
    static constexpr int goodTone = 1;
    static constexpr int badTone = 2;

    struct Row {
        Device device;
        int groupIndex = 0;
        QString name;
        bool included = true;
        // Its cloud record in the project: the camera may go only in that record's place.
        std::optional<Camera> record;
        QString recordGroupName;
        // Why the camera cannot be registered at all ("" when it can).
        QString leftOutReason;
        bool needsPassword = false;
        RowState state = RowState::pending;
        QString progress;
        QString outcome; // the outcome's words
        QString reason;  // the failure's reason alone
        QString cameraId;
        QString cloudGroupId;
        QString cloudName;
        QDateTime time;
        bool passwordRefused = false;
    };

    enum Role {
        IpAddressRole = Qt::UserRole + 1,
        SerialNumberRole,
        ModelNameRole,
        DeviceNameRole,
        GroupIndexRole,
        GroupNameRole,
        NameRole,
        IncludedRole,
        IncludableRole,
        ReplacingRole,
        NoteRole,
        StatusRole,
        StateRole,
        ToneRole,
    };

    using QAbstractListModel::QAbstractListModel;

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    int count() const { return int(_rows.size()); }
    const QList<Row> &rows() const { return _rows; }
    void reset(const QList<Row> &rows);
    // Changes one row and redraws it.
    void change(int row, const std::function<void(Row &)> &how);
    // The group names, for the groupName role.
    void setGroupNames(const QStringList &names) { _groupNames = names; }

private:
    QList<Row> _rows;
    QStringList _groupNames;
};

// "Register selected…": registers the cameras checked in the Local tab into the current project,
// the same steps as `register --csv` (BatchRegistration), with a row per camera that shows its
// progress and its outcome as it ends.
//
// Opening reads the project's cameras and groups and each camera's agent: a camera whose serial
// number the project holds is offered only in place of its record (unchecked until the user
// checks it); one whose agent reports it registered while the project does not know it is left
// out with the reason; when any camera needs the admin password, one field asks for it, and each
// camera checks it. "Register" runs the checked cameras, at most defaultJobs at a time; Cancel
// stops starting new ones (those in hand end their step, those waiting get a last check) and the
// summary names the cameras it left; "Retry failed" runs the failed and unfinished ones again.
class RegisterSelectedDialogState : public StepDialogState {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(Step step READ step NOTIFY stepChanged)
    Q_PROPERTY(RedidAveAPICaller *cloudClient READ cloudClient WRITE setCloudClient NOTIFY
                   cloudClientChanged)
    // The cameras (Device values), as the Local tab gives them.
    Q_PROPERTY(QVariantList devices READ devices WRITE setDevices NOTIFY devicesChanged)
    Q_PROPERTY(RegisterSelectedRows *rows READ rows CONSTANT)
    Q_PROPERTY(QStringList groupNames READ groupNames NOTIFY formChanged)
    Q_PROPERTY(
        bool sameGroupForAll READ sameGroupForAll WRITE setSameGroupForAll NOTIFY formChanged)
    Q_PROPERTY(
        int commonGroupIndex READ commonGroupIndex WRITE setCommonGroupIndex NOTIFY formChanged)
    Q_PROPERTY(QString namePattern READ namePattern WRITE setNamePattern NOTIFY formChanged)
    Q_PROPERTY(bool passwordNeeded READ passwordNeeded NOTIFY formChanged)
    Q_PROPERTY(QString adminPassword READ adminPassword WRITE setAdminPassword NOTIFY formChanged)
    // "Password is not correct" once a camera has refused the password at the digest stage.
    Q_PROPERTY(QString passwordError READ passwordError NOTIFY formChanged)
    Q_PROPERTY(bool registerEnabled READ registerEnabled NOTIFY formChanged)
    Q_PROPERTY(bool editable READ editable NOTIFY stepChanged)
    Q_PROPERTY(bool showsTable READ showsTable NOTIFY stepChanged)
    Q_PROPERTY(bool stoppable READ stoppable NOTIFY stepChanged)
    Q_PROPERTY(bool retryEnabled READ retryEnabled NOTIFY progressChanged)
    Q_PROPERTY(QString summary READ summary NOTIFY progressChanged)
    Q_PROPERTY(QString title READ title CONSTANT)
    Q_PROPERTY(bool showsSaveReport READ showsSaveReport NOTIFY stepChanged)
    Q_PROPERTY(bool reportBusy READ reportBusy NOTIFY reportBusyChanged)

public:
    enum class Step { preparing, choosing, running, stopping, done, showingError };
    Q_ENUM(Step)
    // How a row's status is coloured (the rows' tone role).
    enum Tone {
        PlainTone = RegisterSelectedRows::plainTone,
        GoodTone = RegisterSelectedRows::goodTone,
        BadTone = RegisterSelectedRows::badTone
    };
    Q_ENUM(Tone)
    using RowState = RegisterSelectedRows::RowState;

    // The cameras talked to at a time, as `register --csv` by default.
    static constexpr int defaultJobs = 8;
    // The agents read at a time while opening.
    static constexpr int agentReadsAtOnce = 8;

    explicit RegisterSelectedDialogState(QObject *parent = nullptr);
    ~RegisterSelectedDialogState() override;

    Step step() const { return currentStep<Step>(); }
    RedidAveAPICaller *cloudClient() const { return _cloudClient; }
    void setCloudClient(RedidAveAPICaller *client);
    QVariantList devices() const;
    void setDevices(const QVariantList &devices);
    void setDeviceList(const QList<Device> &devices);
    RegisterSelectedRows *rows() { return &_rows; }
    const QList<RegisterSelectedRows::Row> &rowsConst() const { return _rows.rows(); }
    QStringList groupNames() const;
    bool sameGroupForAll() const { return _sameGroupForAll; }
    void setSameGroupForAll(bool same);
    int commonGroupIndex() const { return _commonGroupIndex; }
    void setCommonGroupIndex(int index);
    QString namePattern() const { return _namePattern; }
    void setNamePattern(const QString &pattern);
    bool passwordNeeded() const;
    QString adminPassword() const { return _adminPassword; }
    void setAdminPassword(const QString &password);
    QString passwordError() const { return _passwordError; }
    bool registerEnabled() const;
    bool editable() const { return step() == Step::choosing; }
    bool showsTable() const;
    bool stoppable() const { return step() == Step::running; }
    bool retryEnabled() const;
    QString summary() const;
    QString title() const;
    // Seam: the cameras talked to at a time (tests take fewer, to see a cancel leave some).
    void setJobsAtOnce(int jobs) { _jobs = std::max(1, jobs); }
    bool showsSaveReport() const { return step() == Step::done; }
    bool reportBusy() const { return _reportSaver.busy(); }
    SiteReportSaver &reportSaver() { return _reportSaver; }
    // The cameras as the report gives them: each one's registration as the batch left it.
    QList<LocalDevicesModel::Row> reportRows() const;

    bool busy() const override;
    bool ended() const override { return step() == Step::showingError; }
    bool closable() const override { return step() != Step::running && step() != Step::stopping; }
    QString message() const override;

    // Opening: reads the project and the agents (fire and forget).
    Q_INVOKABLE void start();
    QCoro::Task<> prepare();
    Q_INVOKABLE void setRowGroup(int row, int groupIndex);
    Q_INVOKABLE void setRowName(int row, const QString &name);
    Q_INVOKABLE void setRowIncluded(int row, bool included);
    // Names every checked new camera after the pattern, "{n}" its running number from 1 (a pattern
    // without "{n}" gets "-{n}" after it).
    Q_INVOKABLE void applyNamePattern();
    Q_INVOKABLE void useDeviceNames();
    // "Register" and "Retry failed" (fire and forget); the runs themselves.
    Q_INVOKABLE void registerCameras();
    Q_INVOKABLE void retryFailed();
    QCoro::Task<> run(bool retry);
    // Cancel while running: no new camera is started.
    Q_INVOKABLE void stop();
    // "Save report…" after a run (fire and forget).
    Q_INVOKABLE void saveReport();

    // The cameras' registration names in a pattern (pure: for the table and tests).
    static QString patternName(const QString &pattern, int number);

signals:
    void cloudClientChanged();
    void devicesChanged();
    void formChanged();
    void progressChanged();
    void reportBusyChanged();

protected:
    void prepareForPreview(int step) override;

private:
    void switchToPreparingStep();
    void switchToChoosingStep();
    void switchToRunningStep();
    void switchToStoppingStep();
    void switchToDoneStep();
    void switchToShowingErrorStep(const QString &message);
    BatchRegistration::Texts _texts() const;
    void _takeOutcome(int row, const BatchRegistration::Outcome &outcome);
    void _takeProgress(int row, BatchRegistration::Stage stage, int attempt);
    QString _groupName(const QString &groupId) const;

    QPointer<RedidAveAPICaller> _cloudClient;
    QList<Device> _devices;
    RegisterSelectedRows _rows;
    QString _projectId;
    QList<CameraGroup> _groups;
    QList<Camera> _cameras;
    bool _sameGroupForAll = true;
    int _commonGroupIndex = 0;
    QString _namePattern;
    QString _adminPassword;
    QString _passwordError;
    QString _errorMessage;
    QStringList _leftByStop;
    bool _stopRequested = false;
    bool _started = false;
    int _jobs = defaultJobs;
    SiteReportSaver _reportSaver;
};
