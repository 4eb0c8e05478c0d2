#pragma once

#include "camera/lapi_operations.h"
#include "camera/local_device_connector.h"
#include "camera/network_answers.h"
#include "core/commons.h"
#include "uis/device/camera_password_step.h"
#include "workflows/network_settings.h"

#include <QObject>
#include <QQmlEngine>
#include <QString>
#include <QStringList>
#include <QTimer>

#include <QCoroTask>

#include <memory>
#include <optional>

// Changes how one camera attaches to the network: its wired interface or its Wi-Fi client, each by
// DHCP or with a fixed address, netmask and gateway; for Wi-Fi also the network (typed in or chosen
// from the networks the camera sees), its key and security codes. While the Wi-Fi page is open the
// camera's live link is polled every 5 seconds (scaled by the clock seam), each poll also scanning
// again.
//
// The user name and password are proven by a log-in first; a password that the camera refuses
// (a log-in answered without success, or refused at the digest stage) shows under the password
// field and the step stays. Any request that fails otherwise ends in the error step; an answer
// that lacks what is read from it ends there too, with "Invalid information received.". Once the
// error step is shown only its button leaves it: requests still running and later polls update
// fields only. Closing, by any button or icon, stops the poll. The link poll never ends the page:
// an answer that lacks values, or none, shows them unknown.
//
// Applying is done only when the camera took it: a refusal (a read or a change answered without
// good codes) ends in the error step. A fixed address is sent only when it is free (not this PC's,
// not a camera's of `knownAddresses`, not answering a probe): otherwise the text under the address
// field tells why. After the wired change the camera is looked for where it should answer (after a
// switch to DHCP, on the local network by its serial number, learnt by a probe when the camera was
// typed in); the finished step says where it does, the error step that it no longer answers from
// this PC, and why.
//
// After the Wi-Fi change the camera is looked for on its Wi-Fi: once its link is up on the network,
// at the fixed address or the one its link tells (DHCP); the finished step says where it answers,
// the error step that it did not connect or cannot be reached there from this PC, and why.
//
// The Wi-Fi key is sent only encrypted with the camera's RSA key and never written to the log.
class NetworkSettingDialogState : public CameraPasswordStepState {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(Step step READ step NOTIFY stepChanged)
    // The addresses of the cameras found on the local network (the Local tab's list).
    Q_PROPERTY(QStringList knownAddresses MEMBER _knownAddresses NOTIFY deviceChanged)
    Q_PROPERTY(QString title READ title CONSTANT)
    Q_PROPERTY(ErrorCode errorCode READ errorCode NOTIFY presentationChanged)

    // The radio choice of the selectSetting step.
    Q_PROPERTY(NetworkSettingType settingType READ settingType WRITE _networkSelectCang NOTIFY
                   settingTypeChanged)
    // The same choice for the view: true for Wi-Fi.
    Q_PROPERTY(bool wifiChosen READ wifiChosen WRITE setWifiChosen NOTIFY settingTypeChanged)

    // Text fields of the settings pages (the log-in's are the base's). Writing one (as the view
    // does on every edit) sets the changed flag; the base's show-password switch serves the Wi-Fi
    // key too.
    Q_PROPERTY(QString ipAddress READ ipAddress WRITE setIpAddress NOTIFY fieldsChanged)
    Q_PROPERTY(QString netmask READ netmask WRITE setNetmask NOTIFY fieldsChanged)
    Q_PROPERTY(QString gateway READ gateway WRITE setGateway NOTIFY fieldsChanged)
    Q_PROPERTY(QString ssid READ ssid WRITE setSsid NOTIFY fieldsChanged)
    Q_PROPERTY(QString wifiKey READ wifiKey WRITE setWifiKey NOTIFY fieldsChanged)
    Q_PROPERTY(bool dhcp READ dhcp WRITE setDhcp NOTIFY fieldsChanged)
    Q_PROPERTY(int encryptType READ encryptType WRITE setEncryptType NOTIFY fieldsChanged)
    Q_PROPERTY(int authMode READ authMode WRITE setAuthMode NOTIFY fieldsChanged)
    Q_PROPERTY(bool changed READ changed NOTIFY fieldsChanged)

    // Presentation of the fields.
    // Why the typed fixed address cannot be given; cleared by the next edit of the field.
    Q_PROPERTY(QString addressErrorText READ addressErrorText NOTIFY fieldsChanged)
    Q_PROPERTY(QString dhcpText READ dhcpText NOTIFY fieldsChanged)
    Q_PROPERTY(bool addressFieldsEnabled READ addressFieldsEnabled NOTIFY fieldsChanged)
    Q_PROPERTY(QString heading READ heading NOTIFY presentationChanged)
    // Which parts of the content the step shows.
    Q_PROPERTY(bool loginShown READ loginShown NOTIFY presentationChanged)
    Q_PROPERTY(bool choiceShown READ choiceShown NOTIFY presentationChanged)
    Q_PROPERTY(bool settingsShown READ settingsShown NOTIFY presentationChanged)
    Q_PROPERTY(bool wifiShown READ wifiShown NOTIFY presentationChanged)
    Q_PROPERTY(bool checkMarkShown READ checkMarkShown NOTIFY presentationChanged)
    // The entries of the two drop-downs, by code.
    Q_PROPERTY(QStringList encryptionTypeNames READ encryptionTypeNames CONSTANT)
    Q_PROPERTY(QStringList authenticationModeNames READ authenticationModeNames CONSTANT)

    // The live Wi-Fi link (placeholders until the first poll answers).
    Q_PROPERTY(QString linkStatusText READ linkStatusText NOTIFY linkChanged)
    Q_PROPERTY(QString linkSsid READ linkSsid NOTIFY linkChanged)
    Q_PROPERTY(QString linkAddress READ linkAddress NOTIFY linkChanged)
    Q_PROPERTY(QString linkNetmask READ linkNetmask NOTIFY linkChanged)
    Q_PROPERTY(QString linkGateway READ linkGateway NOTIFY linkChanged)
    Q_PROPERTY(int signalPercent READ signalPercent NOTIFY linkChanged)
    Q_PROPERTY(int signalBars READ signalBars NOTIFY linkChanged)

    // The networks of the last good scan: their SSIDs in list order; the drop-down is enabled
    // only when there is a list.
    Q_PROPERTY(QStringList scanSsids READ scanSsids NOTIFY scanListChanged)
    Q_PROPERTY(bool scanListAvailable READ scanListAvailable NOTIFY scanListChanged)
    Q_PROPERTY(int selectedScanIndex READ selectedScanIndex NOTIFY scanListChanged)

    // The step's buttons: the main one (also the small screen's app bar action), and on a large
    // screen the extra Cancel/Close (empty text: none).
    Q_PROPERTY(QString mainButtonText READ mainButtonText NOTIFY presentationChanged)
    Q_PROPERTY(bool mainButtonEnabled READ mainButtonEnabled NOTIFY buttonsChanged)
    Q_PROPERTY(QString extraButtonText READ extraButtonText NOTIFY presentationChanged)
    // The small screen's close icon: enabled in the first two steps and on the Wi-Fi page (its way
    // out there).
    Q_PROPERTY(bool closeIconEnabled READ closeIconEnabled NOTIFY presentationChanged)
    Q_PROPERTY(bool working READ working NOTIFY buttonsChanged)
    Q_PROPERTY(bool closed READ closed NOTIFY closedChanged)

public:
    enum class Step {
        introducing,
        enteringPassword,
        selectSetting,
        ethSetting,
        wifiSetting,
        finished,
        showingError,
    };
    Q_ENUM(Step)
    enum class NetworkSettingType { eth, wifi };
    Q_ENUM(NetworkSettingType)
    enum class ErrorCode {
        none,
        communicationFailed,
        invalidInformationReceived,
        operationCanceled,
        settingsRefused,           // the camera did not take the settings
        wifiKeyTooLong,            // longer than NetworkSettings::longestWifiKey
        movedToAnotherSubnet,      // took them, and no longer answers from this PC
        silentAfterMove,           // took them, and does not answer at its new address
        movedByDhcp,               // took DHCP, and no longer answers at its old address
        authenticationUnsupported, // the camera asks for an authentication not supported
        wifiNotConnected,          // took the Wi-Fi settings, and its link did not come up
        wifiOnAnotherSubnet,       // joined, and its Wi-Fi address is on another subnet
        wifiAddressUnknown,        // joined, and its link tells no address
    };
    Q_ENUM(ErrorCode)

    static constexpr std::chrono::milliseconds pollInterval{5000};

    explicit NetworkSettingDialogState(QObject *parent = nullptr);
    ~NetworkSettingDialogState() override;

    Step step() const { return currentStep<Step>(); }
    QString title() const;
    ErrorCode errorCode() const { return _errorCode; }
    NetworkSettingType settingType() const { return _settingType; }
    bool wifiChosen() const { return _settingType == NetworkSettingType::wifi; }
    void setWifiChosen(bool wifi) {
        _networkSelectCang(wifi ? NetworkSettingType::wifi : NetworkSettingType::eth);
    }
    bool loginShown() const { return step() == Step::enteringPassword; }
    bool choiceShown() const { return step() == Step::selectSetting; }
    bool settingsShown() const { return step() == Step::ethSetting || wifiShown(); }
    bool wifiShown() const { return step() == Step::wifiSetting; }
    bool checkMarkShown() const { return step() == Step::finished; }
    QStringList encryptionTypeNames() const;
    QStringList authenticationModeNames() const;

    QString ipAddress() const { return _ipAddress; }
    void setIpAddress(const QString &text) {
        if (text != _ipAddress)
            _addressError.clear();
        _setField(_ipAddress, text, true);
    }
    QString netmask() const { return _netmask; }
    void setNetmask(const QString &text) { _setField(_netmask, text, true); }
    QString gateway() const { return _gateway; }
    void setGateway(const QString &text) { _setField(_gateway, text, true); }
    QString ssid() const { return _ssid; }
    void setSsid(const QString &text) { _setField(_ssid, text, true); }
    QString wifiKey() const { return _wifiKey; }
    void setWifiKey(const QString &text) { _setField(_wifiKey, text, true); }
    bool dhcp() const { return _dhcp; }
    void setDhcp(bool on) { _edit(_dhcp, on); }
    int encryptType() const { return _encryptType; }
    void setEncryptType(int type) { _edit(_encryptType, type); }
    int authMode() const { return _authMode; }
    void setAuthMode(int mode) { _edit(_authMode, mode); }
    bool changed() const { return _changed; }

    QString addressErrorText() const { return _addressError; }
    QString dhcpText() const;
    bool addressFieldsEnabled() const { return !_dhcp; }
    QString heading() const;

    QString linkStatusText() const { return _linkStatusText; }
    QString linkSsid() const { return _linkSsid; }
    QString linkAddress() const { return _linkAddress; }
    QString linkNetmask() const { return _linkNetmask; }
    QString linkGateway() const { return _linkGateway; }
    int signalPercent() const { return _signalPercent; }
    // 0 to 4 bars, in steps of 20 percent.
    static int signalBarsFor(int percent);
    int signalBars() const { return signalBarsFor(_signalPercent); }

    QStringList scanSsids() const;
    bool scanListAvailable() const { return _scanList.has_value(); }
    int selectedScanIndex() const { return _selectedScanIndex; }

    QString message() const override;
    bool busy() const override { return working(); }
    bool ended() const override { return step() == Step::finished || step() == Step::showingError; }
    bool closable() const override { return closeIconEnabled() || ended(); }
    QString mainButtonText() const;
    bool mainButtonEnabled() const;
    QString extraButtonText() const;
    bool closeIconEnabled() const;
    bool working() const { return checking() || _loading || _applying; }
    bool showsCredentials() const override { return step() == Step::enteringPassword; }
    bool nextEnabled() const override { return mainButtonEnabled(); }
    bool closed() const { return _closed; }

    // The main button of the step: Next, 設定, Finish or OK.
    Q_INVOKABLE void mainAction();
    // Every Cancel, Close, Finish and OK, the close icon, and the view closing by itself: stops the
    // poll and closes. Does nothing the second time.
    Q_INVOKABLE void close();
    // The scan drop-down: takes the chosen network's SSID and codes (not its key).
    Q_INVOKABLE void chooseScannedNetwork(int index);

    // Screenshot scenes only (ignored unless a step was previewed): the link box as a poll would
    // fill it.
    Q_INVOKABLE void previewLink(bool connected, const QString &ssid, int signalPercent);
    // The password field's refusal (the base's previewPasswordError with a typed password), and
    // the error step's second text.
    Q_INVOKABLE void previewPasswordWrong();
    Q_INVOKABLE void previewInvalidInformation();
    // The text under the address field for an address of this PC.
    Q_INVOKABLE void previewAddressOfThisPC(const QString &address);

    // The poll timer (tests reach the seams through it and the base's connector()).
    bool pollRunning() const { return _pollTimer.isActive(); }

    // The step methods and actions, named as the workflow names them.
    void _switchToEnteringPasswordStep();
    void _switchToNetworkSettingSelectStep();
    void _switchToShowingErrorStep(ErrorCode code);
    QCoro::Task<> _checkPassword();
    void _networkSelectCang(NetworkSettingType type);
    QCoro::Task<> _switchToNetworkSettingStep();
    QCoro::Task<> _getWifiScaninfo();
    QCoro::Task<> _modeswitchNetworkSettingWificonf();
    QCoro::Task<> _setNetworkSettingEth();
    QCoro::Task<> _setNetworkSettingWifi();
    QCoro::Task<> _setNetworkSettingWificonf();
    QCoro::Task<> _setNetworkSettingWifiipv4();
    QCoro::Task<> _pollLink();
    void _close();

signals:
    void settingTypeChanged();
    void fieldsChanged();
    void linkChanged();
    void scanListChanged();
    void buttonsChanged();
    void closedChanged();

protected:
    void prepareForPreview(int step) override;
    bool _setPreviewedError(const QString &errorName) override;

private:
    // What a read of the camera's settings gave (defined with the reads).
    struct Reading;
    using Reader = QCoro::Task<LapiObject> (LocalDeviceConnector::*)();

    // One request: its result, or none when the request failed (logged, `working` cleared, the
    // failure rule applied) or when the dialog has gone or closed meanwhile.
    template<typename T, typename... Params, typename... Args>
    QCoro::Task<std::optional<T>> _request(const char *operation, bool *working,
                                           QCoro::Task<T> (LocalDeviceConnector::*call)(Params...),
                                           Args &&...args);
    // A read whose codes are checked: an answer without codes ends in the error step (logged as
    // `subject` "without response codes").
    QCoro::Task<Reading> _read(const char *operation, const char *subject, bool *working,
                               Reader reader);
    // A read-change-write of the workflow (network_settings.h): true when the camera took it;
    // false when the dialog has gone or closed, or the change failed (the error step: `working`
    // cleared), was invalid (the error step) or refused (the error step with `refusalEnds`).
    QCoro::Task<bool> _change(const char *operation, QCoro::Task<NetworkSettings::Change> change,
                              bool refusalEnds, bool *working = nullptr);
    // The failure rule for an answer that lacks what is read from it (`working` cleared first).
    void _invalidInformation(const QString &what, bool *working = nullptr);
    // The address fields and DHCP flag from the camera's values.
    void _takeAddresses(const NetworkAnswers::Ipv4Settings &settings);
    // The DHCP flag and the address fields as they are sent.
    NetworkAnswers::Ipv4Choice _ipv4Choice() const;
    // A text field (unchanged text: nothing happens); the settings pages' fields mark the page
    // changed.
    void _setField(QString &field, const QString &text, bool marksChanged);
    // A switch or drop-down of a settings page: always marks the page changed.
    template<typename T> void _edit(T &field, T value) {
        field = value;
        _markChanged();
    }
    void _setStep(Step step);
    void _markChanged();
    void _setWorking(bool &flag, bool on);
    void _stopWorking(bool *flag);
    void _startPoll();
    // The fixed address of the page may be given: true, or false with the text under the field
    // (`_applying` cleared).
    QCoro::Task<bool> _addressFree();
    // The camera refused: the error step (`_applying` cleared).
    void _refused(const char *what);
    // Where the camera answers after a change: the finished step, or the error step of its kind.
    void _showArrival(NetworkSettings::Arrival arrival, ErrorCode anotherSubnet, ErrorCode silent);

    NetworkSettingType _settingType = NetworkSettingType::eth;
    ErrorCode _errorCode = ErrorCode::none;
    bool _dhcp = false;
    bool _changed = false;
    QString _linkStatusText;
    QString _linkSsid = QStringLiteral("test");
    QString _linkAddress = QStringLiteral("192.168.0.13");
    QString _linkNetmask = QStringLiteral("255.255.255.0");
    QString _linkGateway = QStringLiteral("192.168.0.1");
    int _signalPercent = 0;
    int _selectedScanIndex = 0;
    int _authMode = 0;
    int _encryptType = 0;
    std::optional<QList<NetworkAnswers::WifiNetwork>> _scanList;
    QTimer _pollTimer;
    QString _ipAddress;
    QString _netmask;
    QString _gateway;
    QString _ssid;
    QString _wifiKey;
    QStringList _knownAddresses;
    QString _addressError;
    // Where the camera answered after the wired change (the finished step tells it), or where it
    // no longer does (the error steps of a move).
    QString _movedAddress;
    // The Wi-Fi network last applied (the error steps of a join tell it).
    QString _appliedSsid;

    bool _loading = false;
    bool _applying = false;
    bool _polling = false;
    bool _scanning = false;
    bool _closed = false;
};
