#include "uis/device/local_device_information_dialog.h"

#include "core/clock.h"
#include "core/private_file.h"
#include "l10n/app_localizations.h"
#include "registration_file/back_up_check.h"
#include "uis/app/app_states.h"
#include "uis/components/file_picker.h"
#include "uis/components/save_path.h"
#include "uis/components/snack_bars.h"

#include <QElapsedTimer>
#include <QFileInfo>
#include <QLoggingCategory>

namespace {
Q_LOGGING_CATEGORY(lc, "local_device_information_dialog")

using namespace std::chrono_literals;

// The initial listening end: marks it as not computed yet.
const QDateTime notComputed(QDate(2000, 1, 1), QTime(0, 0));

// Local time that runs at the clock's scale from the moment of the first reading, so that a
// scaled run (demos, tests) counts the agent's listening time down at the same pace as its ticks.
QDateTime scaledNow() {
    // Both statics are set by the first call and shared by all dialogs, so they read the same
    // clock. At a time scale of 0.5, for example, 2000 ms of real time move the result 4000 ms
    // past the origin.
    static const QDateTime origin = QDateTime::currentDateTime();
    static QElapsedTimer elapsed;
    if (!elapsed.isValid())
        elapsed.start();
    return origin.addMSecs(qint64(double(elapsed.elapsed()) / Clock::timeScale()));
}

const AppLocalizations &texts() {
    return AppLocalizations::current();
}

// The name offered in the save dialog; the user may choose another.
const QString backUpName = QStringLiteral("tavix_cloud_rec.ini");
const QString backUpExtension = QStringLiteral("ini");
const QString pathnamePrefix = QStringLiteral("pathname: ");
const QString errorPrefix = QStringLiteral("Error: ");
} // namespace

LocalDeviceInformationDialogState::LocalDeviceInformationDialogState(QObject *parent)
    : StepDialogState(parent)
    , _listeningEnd(notComputed)
    , _agentClient(QStringLiteral("127.0.0.1"))
    , _now(scaledNow) {
    _ticker.setInterval(Clock::scaled(1s));
    connect(&_ticker, &QTimer::timeout, this, &LocalDeviceInformationDialogState::tick);
    // Login, pro mode and the current project are read from the common state on demand, so its
    // change signal is passed on to make the view read them again.
    connect(&AppStates::commonStateProvider(), &CommonState::changed, this,
            &LocalDeviceInformationDialogState::changed);
    // Gives the listening text its "unknown" wording before the view first reads it.
    _redraw();
}

LocalDeviceInformationDialogState::~LocalDeviceInformationDialogState() = default;

void LocalDeviceInformationDialogState::setDevice(const Device &device) {
    if (_device == device)
        return;
    _device = device;
    emit deviceChanged();
}

void LocalDeviceInformationDialogState::setCloudClient(RedidAveAPICaller *client) {
    if (_cloudClient == client)
        return;
    _cloudClient = client;
    emit cloudClientChanged();
}

// Stays empty until the agent has answered, since the flags below would otherwise show their
// initial values as facts.
QString LocalDeviceInformationDialogState::statusLine() const {
    if (!_listeningSeconds)
        return {};
    const QString admin = _adminRightsHeld ? texts().deviceInfoAdminRightsHeld()
                                           : texts().deviceInfoAdminRightsNotHeld();
    QString registration;
    if (!_registered)
        registration = texts().deviceInfoNotRegistered();
    else if (_clientEnabled)
        registration = texts().deviceInfoNimboraEnabled();
    else
        registration = texts().deviceInfoNimboraDisabled();
    return admin + texts().listSeparator() + registration;
}

bool LocalDeviceInformationDialogState::registerEnabled() const {
    return !_registered && AppStates::commonStateProvider().loggedIn();
}

bool LocalDeviceInformationDialogState::logsShown() const {
    return AppStates::commonStateProvider().proMode();
}

QString LocalDeviceInformationDialogState::clientSwitchText() const {
    return _clientEnabled ? texts().deviceInfoDisable() : texts().deviceInfoEnable();
}

QString LocalDeviceInformationDialogState::currentProjectID() const {
    return AppStates::commonStateProvider().currentProjectID();
}

// Repeated calls while shown do nothing, so there is one ticker and one request per opening. A
// preview skips the request because its values come from prepareForPreview().
void LocalDeviceInformationDialogState::open() {
    if (_shown)
        return;
    _shown = true;
    _ticker.start();
    if (!previewed())
        receiveServerInfo();
    _redraw();
}

// A request already under way is not cancelled; receiveServerInfo() drops its reply when it finds
// _shown false.
void LocalDeviceInformationDialogState::close() {
    _shown = false;
    _ticker.stop();
    emit changed();
}

void LocalDeviceInformationDialogState::tick() {
    if (!_shown)
        return;
    // Before the first answer the end is still the year 2000 marker, so this value is far below
    // zero. That does no harm: _redraw() ignores it without _listeningSeconds and sets it afresh
    // when it computes the real end.
    _remaining = std::chrono::milliseconds(now().msecsTo(_listeningEnd));
    _redraw();
}

QCoro::Task<> LocalDeviceInformationDialogState::receiveServerInfo() {
    QPointer<LocalDeviceInformationDialogState> self(this);
    // The client is constructed with a loopback address, so the camera's address has to be set
    // before each request.
    _agentClient.setIpAddress(_device.ipAddress);
    try {
        const ServerInfo info = co_await _agentClient.getServerInfo();
        if (!self || !self->_shown)
            co_return;
        takeServerInfo(info);
    } catch (const TavixAPIException &) {
        // A camera that does not answer as expected leaves the dialog as it was, with the
        // listening time unknown if nothing had arrived before.
        qCInfo(lc) << "TavixAPIException";
    } catch (const std::exception &e) {
        // Nothing else is expected; whatever it is changes nothing on the screen.
        qCWarning(lc).noquote() << "receiveServerInfo:" << e.what();
    } catch (...) {
        qCWarning(lc) << "receiveServerInfo: unknown error";
    }
}

void LocalDeviceInformationDialogState::workflowClosed() {
    if (_shown && !previewed())
        receiveServerInfo();
}

void LocalDeviceInformationDialogState::takeServerInfo(const ServerInfo &info) {
    _apiVersion = info.apiVersion;
    // A countdown already running follows the agent's new figure; an ended one stays ended (a
    // confirmed registration ends it, whatever the agent still counts).
    if (_listeningSeconds && !_expired && _listeningEnd > now())
        _listeningEnd = notComputed;
    _listeningSeconds = info.enabled;
    _adminRightsHeld = info.adminRightsHeld;
    switch (info.clientStatus) {
    case 0:
        _registered = false;
        _clientEnabled = false;
        break;
    case 1:
        _registered = true;
        _clientEnabled = false;
        break;
    case 3:
        _registered = true;
        _clientEnabled = true;
        break;
    default:
        break;
    }
    switchTo(Step::answered);
    _redraw();
}

void LocalDeviceInformationDialogState::setDeviceFields(const QString &ipAddress,
                                                        const QString &deviceName,
                                                        const QString &modelName,
                                                        const QString &serialNumber) {
    setDevice(Device{ipAddress, deviceName, modelName, serialNumber});
}

// Feeds sample values through takeServerInfo(), so a preview is drawn by the same path as a real
// answer. Missing keys get defaults; enabled 0 counts as an answer and shows zero time left, not
// "unknown".
void LocalDeviceInformationDialogState::prepareForPreview(int step) {
    if (Step(step) != Step::answered)
        return;
    const QVariantMap &values = _previewServerInfo;
    ServerInfo info;
    info.apiVersion = values.value(QStringLiteral("apiVersion"), 1).toLongLong();
    info.enabled = values.value(QStringLiteral("enabled"), 0).toLongLong();
    info.clientStatus = values.value(QStringLiteral("clientStatus"), 0).toLongLong();
    info.adminRightsHeld = values.value(QStringLiteral("adminRightsHeld"), false).toBool();
    takeServerInfo(info);
}

// Moves the end one second into the past without redrawing. The next tick then finds a negative
// remainder and shows the listening time as expired.
void LocalDeviceInformationDialogState::_updateRemainTime() {
    _listeningEnd = now().addSecs(-1);
}

// Recomputes the listening text, as every drawing does, and tells the view.
void LocalDeviceInformationDialogState::_redraw() {
    if (!_listeningSeconds) {
        _listeningText = texts().deviceInfoListeningUnknown();
    } else {
        // The end is computed once, at the first drawing after an answer. Later drawings keep it,
        // or each redraw would start the countdown again.
        if (_listeningEnd == notComputed) {
            _listeningEnd = now().addSecs(*_listeningSeconds);
            _remaining = std::chrono::seconds(*_listeningSeconds);
        }
        // Exactly zero still shows as zero minutes and seconds; only a negative remainder expires.
        // The ticker then stops, as the text has nothing left to count.
        if (_remaining < 0ms) {
            _ticker.stop();
            _expired = true;
            _listeningText = texts().deviceInfoListeningExpired();
        } else {
            // The cast drops the fraction: 125900 ms become 125 s, shown as 2 minutes and 5
            // seconds.
            const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(_remaining);
            _listeningText = texts()
                                 .deviceInfoListeningLeft()
                                 .arg(seconds.count() / 60)
                                 .arg(seconds.count() % 60);
        }
    }
    emit changed();
}

// Only shows the confirmation; the clipboard is not touched here.
void LocalDeviceInformationDialogState::_copyText(const QString &title) {
    SnackBars::show(texts().copiedTitle().arg(title));
}

// Starts the back-up without waiting for it. This is possible because backUp() catches whatever
// its steps throw.
void LocalDeviceInformationDialogState::_getConfig() {
    backUp();
}

QCoro::Task<> LocalDeviceInformationDialogState::backUp() {
    // Whatever fails on the way, the entry becomes usable again and the user hears of it.
    QPointer<LocalDeviceInformationDialogState> self(this);
    _backingUp = true;
    emit changed();
    try {
        co_await backUpSteps();
    } catch (const std::exception &e) {
        qCWarning(lc).noquote() << "the back-up failed:" << e.what();
    } catch (...) {
        qCWarning(lc) << "the back-up failed with an unknown error";
    }
    // backUpSteps() clears _backingUp on each of its own endings while the dialog exists. If it is
    // still set here, the steps threw before reaching one, so the failure has not been shown yet
    // and the entry is still blocked.
    if (self && self->_backingUp) {
        self->_backingUp = false;
        SnackBars::show(texts().couldNotCommunicateWithNetworkCamera());
        emit self->changed();
    }
}

QCoro::Task<> LocalDeviceInformationDialogState::backUpSteps() {
    QPointer<LocalDeviceInformationDialogState> self(this);
    _backingUp = true;
    emit changed();
    // Each ending from here on must call this while the dialog exists; otherwise backUp() would
    // take it for a failure and show an error message.
    const auto done = [&self] {
        if (self) {
            self->_backingUp = false;
            emit self->changed();
        }
    };

    _agentClient.setIpAddress(_device.ipAddress);
    QByteArray bytes;
    try {
        bytes = co_await _agentClient.getConfig();
    } catch (const TavixAPIException &e) {
        // The user asked for a file: say that it could not be had rather than nothing at all.
        qCInfo(lc).noquote() << e.toString();
        if (self)
            SnackBars::show(texts().couldNotCommunicateWithNetworkCamera());
        done();
        co_return;
    }
    if (!self)
        co_return;

    // Only a registration file that opens is worth keeping: an error page or nothing at all would
    // be reported as a back-up that a restore cannot use.
    const BackUpCheck::Verdict verdict = co_await BackUpCheck::check(bytes);
    if (!self)
        co_return;
    // A missing key table gets its own message because the file could not be judged, which says
    // nothing about the connection to the camera.
    if (verdict != BackUpCheck::Verdict::usable) {
        SnackBars::show(verdict == BackUpCheck::Verdict::keyTableMissing
                            ? texts().registrationFileKeyTableNotLoaded()
                            : texts().couldNotCommunicateWithNetworkCamera());
        done();
        co_return;
    }

    const QString title = texts().enterFileNameToSaveAFile();
    const QString path = co_await SavePath::choose(title, backUpName, backUpExtension);
    if (!self)
        co_return;
    // An empty path means no place to save was chosen, so the back-up ends without a message.
    if (path.isEmpty()) {
        done();
        co_return;
    }
    qCInfo(lc).noquote() << pathnamePrefix + path;

    // The file holds the camera's passwords (encrypted): readable by its owner only.
    if (const QString error = PrivateFile::write(path, bytes); !error.isEmpty()) {
        // write() returns an error text, empty on success. A failed write is reported through
        // writeFailed() and not with a snack bar.
        qCInfo(lc).noquote() << errorPrefix + error;
        emit writeFailed();
        done();
        co_return;
    }
    SnackBars::show(texts().deviceInfoBackedUp());
    done();
}
