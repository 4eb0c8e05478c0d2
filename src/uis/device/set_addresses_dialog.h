#pragma once

#include "core/commons.h"
#include "uis/components/step_dialog_state.h"
#include "workflows/network_batch.h"

#include <QAbstractListModel>
#include <QList>
#include <QQmlEngine>
#include <QString>
#include <QStringList>
#include <QVariantList>

// The rows of the "Set addresses" dialog: a camera each, with its address now, the new one and
// where it stands (ready, refused and why, in progress, its outcome).
class SetAddressesRows : public QAbstractListModel {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("the rows of SetAddressesDialogState")
    Q_PROPERTY(int count READ count NOTIFY countChanged)

public:
    enum Role {
        IpAddressRole = Qt::UserRole + 1,
        DeviceNameRole,
        SerialNumberRole,
        NewAddressRole,
        StatusRole,
        StateRole,
    };
    // How a row is drawn (capitalised for QML): its status text in the plain, working, good or bad
    // colour.
    enum class State { Ready, Refused, Working, Succeeded, Failed, Untouched };
    Q_ENUM(State)

    struct Row {
        Device camera;
        QString newAddress;
        QString status;
        State state = State::Ready;
    };

    using QAbstractListModel::QAbstractListModel;
    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;
    int count() const { return int(_rows.size()); }

    void reset(QList<Row> rows);
    void set(int index, const QString &status, State state);
    const QList<Row> &rows() const { return _rows; }

signals:
    void countChanged();

private:
    QList<Row> _rows;
};

// New wired addresses for the cameras checked in the Local tab: fixed addresses in a row from a
// first one with one netmask and gateway, or DHCP for all, with the user name and password the
// cameras share. "Preview" checks every new address (NetworkBatch::preview) and lists old and new
// addresses, refused ones with the reason; "Apply" first checks the password on every camera to
// change (a refusal goes back to the first step with "Password is not correct" under the field,
// nothing changed), then changes them one after another, each row with its progress and outcome,
// and ends with a summary. "Stop" starts no further camera and lets the one in hand end.
class SetAddressesDialogState : public StepDialogState {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(Step step READ step NOTIFY stepChanged)
    Q_PROPERTY(QVariantList devices READ devices WRITE setDevices NOTIFY devicesChanged)
    // The addresses of every camera the Local tab found (none may be given to another camera).
    Q_PROPERTY(QStringList knownAddresses READ knownAddresses WRITE setKnownAddresses NOTIFY
                   devicesChanged)
    Q_PROPERTY(QString title READ title CONSTANT)
    Q_PROPERTY(bool dhcp READ dhcp WRITE setDhcp NOTIFY fieldsChanged)
    Q_PROPERTY(QString firstAddress READ firstAddress WRITE setFirstAddress NOTIFY fieldsChanged)
    Q_PROPERTY(QString netmask READ netmask WRITE setNetmask NOTIFY fieldsChanged)
    Q_PROPERTY(QString gateway READ gateway WRITE setGateway NOTIFY fieldsChanged)
    Q_PROPERTY(QString userName READ userName WRITE setUserName NOTIFY fieldsChanged)
    Q_PROPERTY(QString password READ password WRITE setPassword NOTIFY fieldsChanged)
    Q_PROPERTY(bool showPassword READ showPassword WRITE setShowPassword NOTIFY fieldsChanged)
    Q_PROPERTY(QString passwordErrorText READ passwordErrorText NOTIFY fieldsChanged)
    Q_PROPERTY(bool fieldsShown READ fieldsShown NOTIFY stepChanged)
    Q_PROPERTY(bool addressFieldsEnabled READ addressFieldsEnabled NOTIFY fieldsChanged)
    Q_PROPERTY(bool tableShown READ tableShown NOTIFY stepChanged)
    Q_PROPERTY(SetAddressesRows *rows READ rows CONSTANT)
    Q_PROPERTY(QString mainButtonText READ mainButtonText NOTIFY stepChanged)
    Q_PROPERTY(bool mainButtonEnabled READ mainButtonEnabled NOTIFY buttonsChanged)
    // The second button (Cancel, Back, Stop; empty: none).
    Q_PROPERTY(QString secondButtonText READ secondButtonText NOTIFY buttonsChanged)
    Q_PROPERTY(bool closed READ closed NOTIFY closedChanged)

public:
    enum class Step { entering, checking, previewing, applying, finished };
    Q_ENUM(Step)

    explicit SetAddressesDialogState(QObject *parent = nullptr);

    Step step() const { return currentStep<Step>(); }
    QVariantList devices() const;
    void setDevices(const QVariantList &devices);
    QString title() const;
    QStringList knownAddresses() const { return _knownAddresses; }
    void setKnownAddresses(const QStringList &addresses) {
        _knownAddresses = addresses;
        emit devicesChanged();
    }

    bool dhcp() const { return _dhcp; }
    void setDhcp(bool on);
    QString firstAddress() const { return _firstAddress; }
    void setFirstAddress(const QString &text);
    QString netmask() const { return _netmask; }
    void setNetmask(const QString &text);
    QString gateway() const { return _gateway; }
    void setGateway(const QString &text);
    QString userName() const { return _userName; }
    void setUserName(const QString &text);
    QString password() const { return _password; }
    void setPassword(const QString &text);
    bool showPassword() const { return _showPassword; }
    void setShowPassword(bool on);
    QString passwordErrorText() const;

    bool fieldsShown() const { return step() == Step::entering; }
    bool addressFieldsEnabled() const { return !_dhcp; }
    bool tableShown() const { return !fieldsShown(); }
    SetAddressesRows *rows() { return &_rows; }

    bool busy() const override;
    bool ended() const override { return step() == Step::finished; }
    bool closable() const override { return step() != Step::applying; }
    QString message() const override;
    QString mainButtonText() const;
    bool mainButtonEnabled() const;
    QString secondButtonText() const;
    bool closed() const { return _closed; }

    // The step's main button: Preview, Apply, Close.
    Q_INVOKABLE void mainAction();
    // The second button: Cancel (closes), Back (to the first step), Stop.
    Q_INVOKABLE void secondAction();
    Q_INVOKABLE void close();

    // Screenshot scenes only (ignored unless a step was previewed): the cameras refused the
    // password.
    Q_INVOKABLE void previewPasswordRefused();

    // The batch as run (tests).
    const QList<NetworkBatch::Row> &batch() const { return _batch; }

signals:
    void devicesChanged();
    void fieldsChanged();
    void buttonsChanged();
    void closedChanged();

protected:
    void prepareForPreview(int step) override;

private:
    void switchToEnteringStep();
    void switchToCheckingStep();
    void switchToPreviewingStep();
    void switchToApplyingStep();
    void _switchToFinishedStep();
    QCoro::Task<> _preview();
    QCoro::Task<> _apply();
    QString _refusalText(int index, const NetworkBatch::Check &check) const;
    QString _outcomeText(int index, const NetworkBatch::Result &result) const;
    void _setField(QString &field, const QString &text);
    void _remember(int index, const NetworkBatch::Result &result, const QString &text) const;

    QList<Device> _devices;
    QStringList _knownAddresses;
    bool _dhcp = false;
    QString _firstAddress;
    QString _netmask = QStringLiteral("255.255.255.0");
    QString _gateway;
    QString _userName = QStringLiteral("admin");
    QString _password;
    bool _showPassword = false;
    bool _passwordWrong = false;
    bool _stopRequested = false;
    bool _closed = false;
    int _changed = 0;
    int _failed = 0;
    int _untouched = 0;
    SetAddressesRows _rows;
    QList<NetworkBatch::Row> _batch;
    QList<NetworkBatch::Check> _checks;
};
