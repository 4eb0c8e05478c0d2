#include "uis/device/network_setting_dialog.h"

#include "camera/network_answers.h"
#include "core/clock.h"
#include "l10n/app_localizations.h"
#include "workflows/network_settings.h"

#include <QLoggingCategory>
#include <QPointer>

#include <algorithm>
#include <limits>

namespace {
Q_LOGGING_CATEGORY(lc, "network_setting_dialog")

const AppLocalizations &l10n() {
    return AppLocalizations::current();
}

using NetworkAnswers::Codes;
using NetworkAnswers::codesOf;
using NetworkAnswers::dataOf;

// Rethrowing is the way to reach the exception behind the pointer. The pointer must not be null,
// here and in isAuthenticationRefusal().
QString errorText(const std::exception_ptr &error) {
    try {
        std::rethrow_exception(error);
    } catch (const std::exception &e) {
        return QString::fromUtf8(e.what());
    } catch (...) {
        return QStringLiteral("unknown error");
    }
}

} // namespace

NetworkSettingDialogState::NetworkSettingDialogState(QObject *parent)
    : CameraPasswordStepState(parent)
    , _linkStatusText(l10n().linkDisconnected()) {
    _pollTimer.setInterval(Clock::scaled(pollInterval));
    connect(&_pollTimer, &QTimer::timeout, this, [this] { _pollLink(); });
    // The buttons' enabled flags follow the step too.
    connect(this, &StepDialogState::presentationChanged, this,
            &NetworkSettingDialogState::buttonsChanged);
    connect(this, &NetworkSettingDialogState::buttonsChanged, this,
            &CameraPasswordStepState::nextEnabledChanged);
    // The base's log-in check is part of working(): busy() and the buttons follow it.
    connect(this, &CameraPasswordStepState::checkingChanged, this,
            &StepDialogState::presentationChanged);
}

NetworkSettingDialogState::~NetworkSettingDialogState() {
    _pollTimer.stop();
}

QString NetworkSettingDialogState::title() const {
    return l10n().networkSettings();
}

// Fields ------------------------------------------------------------------------------------------

void NetworkSettingDialogState::_markChanged() {
    // mainButtonEnabled() and mainAction() ask this flag before settings are applied;
    // _setNetworkSettingWifi() lowers it again.
    _changed = true;
    emit fieldsChanged();
    emit buttonsChanged();
}

// Writing the same text again does nothing, so a field that merely repeats its value does not
// enable the Apply button. With marksChanged false the text is stored and announced but does not
// count as an edit.
void NetworkSettingDialogState::_setField(QString &field, const QString &text, bool marksChanged) {
    if (field == text)
        return;
    field = text;
    if (marksChanged)
        _markChanged();
    else
        emit fieldsChanged();
}

QString NetworkSettingDialogState::dhcpText() const {
    return l10n().dhcpPrefix() + (_dhcp ? l10n().dhcpObtained() : l10n().dhcpDisabled());
}

QString NetworkSettingDialogState::heading() const {
    switch (step()) {
    case Step::ethSetting:
        return l10n().ethernetSettingHeading();
    case Step::wifiSetting:
        return l10n().wifiSettingHeading();
    default:
        return QString();
    }
}

// Cuts the percentage into five levels of 20 each: 19 gives 0, 20 gives 1, 79 gives 3 and 80 gives
// 4. The two outer tests also clamp values out of range, so -5 gives 0 and 120 gives 4 instead of
// 6.
int NetworkSettingDialogState::signalBarsFor(int percent) {
    if (percent < 20)
        return 0;
    if (percent >= 80)
        return 4;
    return percent / 20;
}

QStringList NetworkSettingDialogState::encryptionTypeNames() const {
    return {l10n().encryptionNone(), l10n().encryptionWep(), l10n().encryptionCcmp(),
            l10n().encryptionTkip(), l10n().encryptionCcmpTkip()};
}

QStringList NetworkSettingDialogState::authenticationModeNames() const {
    return {l10n().authenticationOpen(), l10n().authenticationShared(),
            l10n().authenticationWpaPskWpa2Psk()};
}

QStringList NetworkSettingDialogState::scanSsids() const {
    QStringList names;
    if (_scanList)
        for (const NetworkAnswers::WifiNetwork &network : *_scanList)
            names << network.ssid;
    return names;
}

// Presentation of the steps ----------------------------------------------------------------------

QString NetworkSettingDialogState::message() const {
    switch (step()) {
    case Step::introducing:
        return l10n().networkSettingIntroduction();
    case Step::enteringPassword:
        return l10n().enterUserNameAndPasswordToProceed();
    case Step::finished:
        return _movedAddress.isEmpty() ? l10n().networkSettingFinished()
                                       : l10n().networkSettingFinished() + QLatin1Char('\n') +
                                             l10n().cameraAnswersAt().arg(_movedAddress);
    case Step::showingError:
        switch (_errorCode) {
        case ErrorCode::settingsRefused:
            return l10n().networkSettingsRefused();
        case ErrorCode::wifiKeyTooLong:
            return l10n().wifiKeyTooLong();
        case ErrorCode::movedToAnotherSubnet:
            return l10n().cameraMovedToAnotherSubnet().arg(_movedAddress);
        case ErrorCode::silentAfterMove:
            return l10n().cameraSilentAt().arg(_movedAddress);
        case ErrorCode::movedByDhcp:
            return l10n().cameraMovedByDhcp().arg(_movedAddress);
        case ErrorCode::communicationFailed:
            return l10n().couldNotCommunicateWithNetworkCamera();
        case ErrorCode::invalidInformationReceived:
            return l10n().invalidInformationReceived();
        case ErrorCode::operationCanceled:
            return l10n().operationCanceled();
        case ErrorCode::authenticationUnsupported:
            return l10n().cameraAuthenticationNotSupported();
        case ErrorCode::wifiNotConnected:
            return l10n().wifiNotConnected().arg(_appliedSsid);
        case ErrorCode::wifiOnAnotherSubnet:
            return l10n().cameraOnWifiOnAnotherSubnet().arg(_movedAddress);
        case ErrorCode::wifiAddressUnknown:
            return l10n().wifiAddressUnknown().arg(_appliedSsid);
        case ErrorCode::none:
            return QString();
        }
        return QString();
    default:
        return QString();
    }
}

QString NetworkSettingDialogState::mainButtonText() const {
    switch (step()) {
    case Step::introducing:
    case Step::enteringPassword:
    case Step::selectSetting:
        return l10n().next();
    case Step::ethSetting:
    case Step::wifiSetting:
        return l10n().applySetting();
    case Step::finished:
        return l10n().finish();
    case Step::showingError:
        return l10n().ok();
    }
    return QString();
}

bool NetworkSettingDialogState::mainButtonEnabled() const {
    // Only an edit counts here; whether a request is still running is tested in mainAction().
    if (step() == Step::ethSetting || step() == Step::wifiSetting)
        return _changed;
    return true;
}

QString NetworkSettingDialogState::extraButtonText() const {
    switch (step()) {
    case Step::introducing:
    case Step::enteringPassword:
    case Step::selectSetting:
    case Step::ethSetting:
        return l10n().cancel();
    case Step::wifiSetting:
        return l10n().close();
    default:
        return QString();
    }
}

bool NetworkSettingDialogState::closeIconEnabled() const {
    // Every step that waits for the user: on a small window the icon is the way out, the app bar
    // holding only the step's main button (and "設定" stays disabled until an edit).
    return step() == Step::introducing || step() == Step::enteringPassword ||
           step() == Step::selectSetting || step() == Step::ethSetting ||
           step() == Step::wifiSetting;
}

// Actions ----------------------------------------------------------------------------------------

void NetworkSettingDialogState::mainAction() {
    if (_closed)
        return;
    if (previewed()) {
        // A previewed dialog does no work; its end steps still close.
        if (ended())
            close();
        return;
    }
    switch (step()) {
    case Step::introducing:
        _switchToEnteringPasswordStep();
        break;
    case Step::enteringPassword:
        if (!checking())
            _checkPassword();
        break;
    case Step::selectSetting:
        if (!_loading)
            _switchToNetworkSettingStep();
        break;
    case Step::ethSetting:
        if (_changed && !_applying && !_loading)
            _setNetworkSettingEth();
        break;
    case Step::wifiSetting:
        if (_changed && !_applying && !_loading)
            _setNetworkSettingWifi();
        break;
    case Step::finished:
    case Step::showingError:
        close();
        break;
    }
}

void NetworkSettingDialogState::close() {
    _close();
}

// Closing is final and announced once. Requests still waiting are not interrupted: when they
// return, _request() and _checkPassword() see _closed and end the work.
void NetworkSettingDialogState::_close() {
    _pollTimer.stop();
    if (_closed)
        return;
    _closed = true;
    emit closedChanged();
}

void NetworkSettingDialogState::_networkSelectCang(NetworkSettingType type) {
    if (_settingType == type)
        return;
    _settingType = type;
    emit settingTypeChanged();
}

void NetworkSettingDialogState::chooseScannedNetwork(int index) {
    if (!_scanList || index < 0 || index >= int(_scanList->size()))
        return;
    const NetworkAnswers::WifiNetwork &network = _scanList->at(index);
    _ssid = network.ssid;
    _authMode = network.authMode;
    _encryptType = network.encryptType;
    _selectedScanIndex = index;
    emit scanListChanged();
    _markChanged();
}

// Steps ------------------------------------------------------------------------------------------

void NetworkSettingDialogState::_setStep(Step step) {
    switchTo(step);
}

void NetworkSettingDialogState::_switchToEnteringPasswordStep() {
    _setStep(Step::enteringPassword);
}

void NetworkSettingDialogState::_switchToNetworkSettingSelectStep() {
    _setStep(Step::selectSetting);
}

// The first error wins. A poll and a scan can be under way together, and when both fail the second
// does not replace the code already shown.
void NetworkSettingDialogState::_switchToShowingErrorStep(ErrorCode code) {
    if (_closed || step() == Step::showingError)
        return;
    _errorCode = code;
    _setStep(Step::showingError);
}

void NetworkSettingDialogState::_setWorking(bool &flag, bool on) {
    const bool was = working();
    flag = on;
    if (working() != was)
        emit presentationChanged(); // busy() and the buttons follow working()
}

// A null pointer means that the caller has no flag to lower here.
void NetworkSettingDialogState::_stopWorking(bool *flag) {
    if (flag)
        _setWorking(*flag, false);
}

// The flag is lowered before the step changes, so the error step does not appear with that work
// still marked as running.
void NetworkSettingDialogState::_invalidInformation(const QString &what, bool *working) {
    _stopWorking(working);
    qCInfo(lc).noquote() << "Invalid information received:" << what;
    _switchToShowingErrorStep(ErrorCode::invalidInformationReceived);
}

void NetworkSettingDialogState::_takeAddresses(const NetworkAnswers::Ipv4Settings &settings) {
    _dhcp = settings.dhcp;
    _ipAddress = settings.address;
    _netmask = settings.netmask;
    _gateway = settings.gateway;
    emit fieldsChanged();
}

NetworkAnswers::Ipv4Choice NetworkSettingDialogState::_ipv4Choice() const {
    // The address fields go also with DHCP, as they stand.
    return NetworkAnswers::Ipv4Choice{_dhcp, _ipAddress, _netmask, _gateway, true};
}

// Requests ---------------------------------------------------------------------------------------

namespace {
void logFailure(const char *operation, const std::exception_ptr &error) {
    qCInfo(lc).noquote() << QStringLiteral("Error(%1):").arg(QLatin1String(operation))
                         << errorText(error);
}
} // namespace

// Awaits one connector method, given as a member pointer. An empty result means that the request
// threw, or that the dialog is gone or closed; in each case the caller has only to return. The
// flag behind `working` is lowered here only after an exception; after a success that is the
// caller's task. The arguments are held by reference, so they must outlive the wait: callers pass
// locals and await at once.
template<typename T, typename... Params, typename... Args>
QCoro::Task<std::optional<T>>
NetworkSettingDialogState::_request(const char *operation, bool *working,
                                    QCoro::Task<T> (LocalDeviceConnector::*call)(Params...),
                                    Args &&...args) {
    QPointer<NetworkSettingDialogState> self(this);
    std::optional<T> result;
    try {
        result = co_await (_connector.get()->*call)(std::forward<Args>(args)...);
    } catch (...) {
        // Both the flag behind `working` and the step belong to the dialog, so they may be touched
        // only while it exists.
        if (self) {
            logFailure(operation, std::current_exception());
            _stopWorking(working);
            _switchToShowingErrorStep(ErrorCode::communicationFailed);
        }
        co_return std::nullopt;
    }
    // The dialog is tested before _closed is read, because _closed is one of its members.
    if (!self || _closed)
        co_return std::nullopt;
    co_return result;
}

struct NetworkSettingDialogState::Reading {
    enum class Outcome { stopped, notGood, good };
    // stopped: the request failed or the answer had no codes (the error step is shown), or the
    // dialog has gone or closed; nothing more may be done.
    Outcome outcome = Outcome::stopped;
    // Filled for good and notGood; empty when stopped.
    LapiObject answer;
};

// Sorts an answer by its codes. Missing codes lead to the error step and lower the flag, whereas a
// refusal is handed back as notGood for the caller to decide on. With good and notGood the flag
// stays raised, since the caller's work goes on.
QCoro::Task<NetworkSettingDialogState::Reading>
NetworkSettingDialogState::_read(const char *operation, const char *subject, bool *working,
                                 Reader reader) {
    Reading reading;
    std::optional<LapiObject> answer = co_await _request(operation, working, reader);
    if (!answer)
        co_return reading;
    switch (codesOf(*answer)) {
    case Codes::missing:
        _invalidInformation(QStringLiteral("%1 without response codes").arg(QLatin1String(subject)),
                            working);
        co_return reading;
    case Codes::notGood:
        reading.outcome = Reading::Outcome::notGood;
        break;
    case Codes::good:
        reading.outcome = Reading::Outcome::good;
        break;
    }
    reading.answer = std::move(*answer);
    co_return reading;
}

QCoro::Task<bool> NetworkSettingDialogState::_change(const char *operation,
                                                     QCoro::Task<NetworkSettings::Change> change,
                                                     bool refusalEnds, bool *working) {
    QPointer<NetworkSettingDialogState> self(this);
    NetworkSettings::Change outcome = NetworkSettings::Change::taken;
    try {
        outcome = co_await std::move(change);
    } catch (...) {
        if (self) {
            logFailure(operation, std::current_exception());
            _stopWorking(working);
            _switchToShowingErrorStep(ErrorCode::communicationFailed);
        }
        co_return false;
    }
    if (!self || _closed)
        co_return false;
    switch (outcome) {
    case NetworkSettings::Change::taken:
        co_return true;
    case NetworkSettings::Change::refused:
        _stopWorking(working);
        if (refusalEnds)
            _refused(operation);
        co_return false;
    case NetworkSettings::Change::invalid:
        _invalidInformation(
            QStringLiteral("%1: an answer without what is changed").arg(QLatin1String(operation)),
            working);
        co_return false;
    }
    co_return false;
}

// Workflow ---------------------------------------------------------------------------------------

QCoro::Task<> NetworkSettingDialogState::_checkPassword() {
    QPointer<NetworkSettingDialogState> self(this);
    // The base's check: a refusal (its answer to the log-in, or a second 401) shows under the
    // password field and the step stays.
    const LogIn outcome = co_await _logIn();
    if (!self || _closed)
        co_return;
    switch (outcome) {
    case LogIn::accepted:
        _aimConnector();
        _switchToNetworkSettingSelectStep();
        break;
    case LogIn::unsupported:
        _switchToShowingErrorStep(ErrorCode::authenticationUnsupported);
        break;
    case LogIn::failed:
        _switchToShowingErrorStep(ErrorCode::communicationFailed);
        break;
    case LogIn::refused:
    case LogIn::abandoned:
        break;
    }
}

QCoro::Task<> NetworkSettingDialogState::_switchToNetworkSettingStep() {
    QPointer<NetworkSettingDialogState> self(this);
    _setWorking(_loading, true);
    const NetworkSettingType type = _settingType;
    Reading wired = co_await _read("getNetworkInterface", "network interface", &_loading,
                                   &LocalDeviceConnector::getNetworkInterface);
    if (wired.outcome == Reading::Outcome::stopped)
        co_return;
    if (wired.outcome == Reading::Outcome::good) {
        const LapiObject *data = dataOf(wired.answer);
        const auto settings = data ? NetworkAnswers::wiredSettings(*data) : std::nullopt;
        if (!settings) {
            _invalidInformation(QStringLiteral("network interface without its IPv4 settings"),
                                &_loading);
            co_return;
        }
        _takeAddresses(*settings);
    }
    if (step() == Step::showingError) {
        _setWorking(_loading, false);
        co_return;
    }

    if (type == NetworkSettingType::wifi) {
        co_await _getWifiScaninfo();
        if (!self || _closed || step() == Step::showingError) {
            if (self)
                _setWorking(_loading, false);
            co_return;
        }

        Reading configuration =
            co_await _read("getWiFiConfiguration", "Wi-Fi configuration", &_loading,
                           &LocalDeviceConnector::getWiFiConfiguration);
        if (configuration.outcome == Reading::Outcome::stopped)
            co_return;
        if (configuration.outcome == Reading::Outcome::good) {
            const LapiObject *data = dataOf(configuration.answer);
            const auto network = data ? NetworkAnswers::configuredNetwork(*data) : std::nullopt;
            if (!network) {
                _invalidInformation(QStringLiteral("Wi-Fi configuration without its network"),
                                    &_loading);
                co_return;
            }
            _ssid = network->ssid;
            _encryptType = network->encryptType;
            _authMode = network->authMode;
            emit fieldsChanged();
        }

        Reading ipv4 = co_await _read("getWiFiIPV4", "Wi-Fi IPv4 settings", &_loading,
                                      &LocalDeviceConnector::getWiFiIPV4);
        if (ipv4.outcome == Reading::Outcome::stopped)
            co_return;
        if (ipv4.outcome == Reading::Outcome::good) {
            const LapiObject *data = dataOf(ipv4.answer);
            const auto settings = data ? NetworkAnswers::wifiIpv4Settings(*data) : std::nullopt;
            if (!settings) {
                _invalidInformation(QStringLiteral("Wi-Fi IPv4 settings incomplete"), &_loading);
                co_return;
            }
            _takeAddresses(*settings);
        }
    }

    _setWorking(_loading, false);
    if (step() == Step::showingError)
        co_return;
    if (type == NetworkSettingType::eth) {
        _setStep(Step::ethSetting);
    } else {
        _setStep(Step::wifiSetting);
        _startPoll();
    }
}

void NetworkSettingDialogState::_startPoll() {
    // Starting a running QTimer begins its interval anew, so an active one is left alone.
    if (!_pollTimer.isActive() && !_closed)
        _pollTimer.start();
}

QCoro::Task<> NetworkSettingDialogState::_getWifiScaninfo() {
    QPointer<NetworkSettingDialogState> self(this);
    _scanning = true;
    Reading scan = co_await _read("getWiFiScanInfo", "scan answer", &_scanning,
                                  &LocalDeviceConnector::getWiFiScanInfo);
    if (scan.outcome == Reading::Outcome::stopped)
        co_return;
    if (scan.outcome == Reading::Outcome::good) {
        const LapiObject *data = dataOf(scan.answer);
        const auto list = data ? NetworkAnswers::scanList(*data) : std::nullopt;
        if (!list) {
            _invalidInformation(QStringLiteral("scan answer without a readable network list"),
                                &_scanning);
            co_return;
        }
        if (list->listed)
            _scanList = list->networks;
        else
            _scanList.reset();
        if (_selectedScanIndex >= int(scanSsids().size()))
            _selectedScanIndex = 0;
        emit scanListChanged();
    } else {
        co_await _modeswitchNetworkSettingWificonf();
        if (!self || _closed)
            co_return;
    }
    _scanning = false;
    // The scan that loads the page shows it; a later one (a poll's) leaves the step as it is, the
    // finished step too.
    if (step() == Step::selectSetting)
        _setStep(Step::wifiSetting);
}

QCoro::Task<> NetworkSettingDialogState::_modeswitchNetworkSettingWificonf() {
    qCInfo(lc) << "The camera refused the scan: switching its Wi-Fi on in client mode.";
    // Whether the camera took it is not looked at: the next poll scans again.
    QCoro::Task<NetworkSettings::Change> change = NetworkSettings::switchWifiOn(*_connector);
    co_await _change("switchWifiOn", std::move(change), false);
}

QCoro::Task<> NetworkSettingDialogState::_pollLink() {
    if (_polling || _closed)
        co_return; // the last poll is still waiting for the camera
    QPointer<NetworkSettingDialogState> self(this);
    _polling = true;
    // The link box only shows what the camera tells: a poll that fails or an answer that lacks
    // values shows them unknown, and the page stays (the camera may be changing networks).
    std::optional<LapiObject> answer;
    try {
        answer = co_await _connector->getWiFiLinkStatus();
    } catch (...) {
        if (self)
            logFailure("getWiFiLinkStatus", std::current_exception());
    }
    if (!self || _closed)
        co_return;
    _polling = false;
    if (answer && !_scanning)
        _getWifiScaninfo();

    const LapiObject *data = answer ? dataOf(*answer) : nullptr;
    const NetworkAnswers::WifiLink link =
        data ? NetworkAnswers::wifiLink(*data) : NetworkAnswers::WifiLink();
    if (!link.complete())
        qCInfo(lc) << "The link status lacks values; they show unknown.";
    _linkStatusText = !link.connected    ? l10n().linkUnknown()
                      : !*link.connected ? l10n().linkDisconnected()
                                         : l10n().linkConnected();
    _linkSsid = link.ssid.value_or(QString());
    _linkAddress = link.address.value_or(QString());
    _linkNetmask = link.netmask.value_or(QString());
    _linkGateway = link.gateway.value_or(QString());
    _signalPercent = link.signal.value_or(0);
    emit linkChanged();
}

QCoro::Task<bool> NetworkSettingDialogState::_addressFree() {
    QPointer<NetworkSettingDialogState> self(this);
    const QString address = _ipAddress;
    const NetworkSettings::AddressUse use =
        co_await NetworkSettings::addressUse(address, device().ipAddress, _knownAddresses);
    if (!self || _closed)
        co_return false;
    if (use == NetworkSettings::AddressUse::free)
        co_return true;
    _setWorking(_applying, false);
    _addressError = use == NetworkSettings::AddressUse::thisPC
                        ? l10n().addressOfThisPC().arg(address)
                        : l10n().addressInUse().arg(address);
    emit fieldsChanged();
    co_return false;
}

void NetworkSettingDialogState::_refused(const char *what) {
    qCInfo(lc) << "The camera refused:" << what;
    _setWorking(_applying, false);
    _switchToShowingErrorStep(ErrorCode::settingsRefused);
}

QCoro::Task<> NetworkSettingDialogState::_setNetworkSettingEth() {
    QPointer<NetworkSettingDialogState> self(this);
    _setWorking(_applying, true);
    const bool dhcp = _dhcp;
    if (!dhcp && !co_await _addressFree())
        co_return;
    const QString target = dhcp ? device().ipAddress : _ipAddress;
    // DHCP gives an address not known here: the camera is searched for by its serial number.
    QString serial = device().serialNumber;
    if (dhcp && serial.isEmpty()) {
        const QString address = device().ipAddress;
        serial = co_await NetworkSettings::serialAt(address);
        if (!self || _closed)
            co_return;
    }
    QCoro::Task<NetworkSettings::Change> change =
        NetworkSettings::changeWired(*_connector, _ipv4Choice());
    if (!co_await _change("changeWired", std::move(change), true, &_applying))
        co_return;

    auto stillWanted = [self] { return self && !self->_closed; };
    if (dhcp && !serial.isEmpty()) {
        const std::optional<QString> found =
            co_await NetworkSettings::findBySerial(*_connector, serial, stillWanted);
        if (!self || _closed)
            co_return;
        _setWorking(_applying, false);
        _movedAddress = found.value_or(target);
        if (found)
            _setStep(Step::finished);
        else
            _switchToShowingErrorStep(ErrorCode::movedByDhcp);
        co_return;
    }
    // Where the camera answers now: at the fixed address, or (DHCP, a camera that tells no serial
    // number) still at its old one.
    const NetworkSettings::Arrival arrival =
        co_await NetworkSettings::findAt(*_connector, target, stillWanted);
    if (!self || _closed)
        co_return;
    _setWorking(_applying, false);
    _movedAddress = target;
    _showArrival(arrival, ErrorCode::movedToAnotherSubnet,
                 dhcp ? ErrorCode::movedByDhcp : ErrorCode::silentAfterMove);
}

void NetworkSettingDialogState::_showArrival(NetworkSettings::Arrival arrival,
                                             ErrorCode anotherSubnet, ErrorCode silent) {
    switch (arrival) {
    case NetworkSettings::Arrival::answers:
        _setStep(Step::finished);
        break;
    case NetworkSettings::Arrival::anotherSubnet:
        _switchToShowingErrorStep(anotherSubnet);
        break;
    case NetworkSettings::Arrival::silent:
        _switchToShowingErrorStep(silent);
        break;
    case NetworkSettings::Arrival::abandoned:
        break;
    }
}

QCoro::Task<> NetworkSettingDialogState::_setNetworkSettingWifi() {
    QPointer<NetworkSettingDialogState> self(this);
    _setWorking(_applying, true);
    if (_wifiKey.toUtf8().size() > NetworkSettings::longestWifiKey) {
        _setWorking(_applying, false);
        _switchToShowingErrorStep(ErrorCode::wifiKeyTooLong);
        co_return;
    }
    if (!_dhcp && !co_await _addressFree())
        co_return;
    const QString ssid = _ssid;
    const QString fixedAddress = _dhcp ? QString() : _ipAddress;
    // The camera is looked for on its Wi-Fi: a serial number it tells marks it there.
    QString serial = device().serialNumber;
    if (serial.isEmpty()) {
        const QString address = device().ipAddress;
        serial = co_await NetworkSettings::serialAt(address);
        if (!self || _closed)
            co_return;
    }
    co_await _setNetworkSettingWificonf();
    if (!self || _closed)
        co_return;
    if (step() == Step::showingError) {
        _setWorking(_applying, false);
        co_return;
    }
    co_await _setNetworkSettingWifiipv4();
    if (!self || _closed)
        co_return;
    if (step() == Step::showingError) {
        _setWorking(_applying, false);
        co_return;
    }
    _changed = false;
    emit fieldsChanged();
    emit buttonsChanged();

    // The link box follows the camera meanwhile (the poll runs on).
    auto stillWanted = [self] { return self && !self->_closed; };
    NetworkSettings::WifiArrival arrival;
    try {
        arrival = co_await NetworkSettings::findOnWifi(*_connector, ssid, fixedAddress, serial,
                                                       stillWanted);
    } catch (...) {
        if (self) {
            logFailure("findOnWifi", std::current_exception());
            _setWorking(_applying, false);
            _switchToShowingErrorStep(ErrorCode::communicationFailed);
        }
        co_return;
    }
    if (!self || _closed || arrival.arrival == NetworkSettings::Arrival::abandoned)
        co_return;
    _setWorking(_applying, false);
    _appliedSsid = ssid;
    _movedAddress = arrival.address;
    if (!arrival.joined) {
        _switchToShowingErrorStep(ErrorCode::wifiNotConnected);
        co_return;
    }
    if (arrival.address.isEmpty()) {
        _switchToShowingErrorStep(ErrorCode::wifiAddressUnknown);
        co_return;
    }
    _showArrival(arrival.arrival, ErrorCode::wifiOnAnotherSubnet, ErrorCode::silentAfterMove);
}

QCoro::Task<> NetworkSettingDialogState::_setNetworkSettingWificonf() {
    QCoro::Task<NetworkSettings::Change> change =
        NetworkSettings::changeWifiNetwork(*_connector, _ssid, _authMode, _encryptType, _wifiKey);
    co_await _change("changeWifiNetwork", std::move(change), true);
}

QCoro::Task<> NetworkSettingDialogState::_setNetworkSettingWifiipv4() {
    QCoro::Task<NetworkSettings::Change> change =
        NetworkSettings::changeWifiIpv4(*_connector, _ipv4Choice());
    co_await _change("changeWifiIpv4", std::move(change), true);
}

// Preview ----------------------------------------------------------------------------------------

void NetworkSettingDialogState::prepareForPreview(int step) {
    _pollTimer.stop();
    switch (Step(step)) {
    case Step::enteringPassword:
        setUserName(QStringLiteral("admin"));
        break;
    case Step::ethSetting:
        _dhcp = false;
        _ipAddress = QStringLiteral("192.168.0.20");
        _netmask = QStringLiteral("255.255.255.0");
        _gateway = QStringLiteral("192.168.0.1");
        _changed = true;
        break;
    case Step::wifiSetting: {
        _scanList = QList<NetworkAnswers::WifiNetwork>{
            {QStringLiteral("Nimbora-Office"), 2, 2, std::nullopt},
            {QStringLiteral("Warehouse"), 2, 4, std::nullopt},
            {QStringLiteral("Guest"), 0, 0, std::nullopt},
        };
        _selectedScanIndex = 0;
        _ssid = QStringLiteral("Nimbora-Office");
        _authMode = 2;
        _encryptType = 2;
        _dhcp = true;
        _ipAddress = QStringLiteral("192.168.60.23");
        _netmask = QStringLiteral("255.255.255.0");
        _gateway = QStringLiteral("192.168.60.1");
        _changed = false;
        emit scanListChanged();
        break;
    }
    case Step::showingError:
        if (_errorCode == ErrorCode::none)
            _errorCode = ErrorCode::communicationFailed;
        break;
    default:
        break;
    }
    emit fieldsChanged();
    emit buttonsChanged();
}

void NetworkSettingDialogState::previewLink(bool connected, const QString &ssid,
                                            int signalPercent) {
    // A live dialog takes its link values from the polls alone, so the call is ignored there.
    if (!previewed())
        return;
    _linkStatusText = connected ? l10n().linkConnected() : l10n().linkDisconnected();
    _linkSsid = ssid;
    _linkAddress = QStringLiteral("192.168.60.23");
    _linkNetmask = QStringLiteral("255.255.255.0");
    _linkGateway = QStringLiteral("192.168.60.1");
    _signalPercent = signalPercent;
    emit linkChanged();
}

void NetworkSettingDialogState::previewPasswordWrong() {
    if (!previewed())
        return;
    previewPasswordError(QStringLiteral("passwordWrong"));
    setPassword(QStringLiteral("password"));
}

bool NetworkSettingDialogState::_setPreviewedError(const QString &errorName) {
    const std::optional<ErrorCode> code = _enumValue<ErrorCode>(errorName);
    _errorCode = code.value_or(_errorCode);
    return code.has_value();
}

void NetworkSettingDialogState::previewAddressOfThisPC(const QString &address) {
    if (!previewed())
        return;
    _ipAddress = address;
    _addressError = l10n().addressOfThisPC().arg(address);
    emit fieldsChanged();
}

void NetworkSettingDialogState::previewInvalidInformation() {
    if (!previewed())
        return;
    _errorCode = ErrorCode::invalidInformationReceived;
    emit presentationChanged();
}
