#include "camera/tavix_api_caller.h"
#include "cloud/cloud_tokens.h"
#include "cloud/redid_ave_api_caller.h"
#include "cloud/token_store.h"
#include "cloud_simulator_process.h"
#include "core/printable_text.h"
#include "core/settings.h"
#include "discovery_camera_simulator.h"
#include "l10n/app_localizations.h"
#include "log_capture.h"
#include "registration_file/aes_encryption.h"
#include "test_files.h"
#include "test_support.h"
#include "ui_test_support.h"
#include "uis/app/app_states.h"
#include "uis/app/home_page.h"
#include "uis/app/home_page_cloud.h"
#include "uis/cloud/cloud_devices_content.h"
#include "uis/cloud/log_in_helper_content.h"
#include "uis/components/file_picker.h"
#include "uis/components/snack_bars.h"
#include "uis/device/admin_password_inputter_dialog.h"
#include "uis/device/client_enabler_dialog.h"
#include "uis/device/device_registrator_dialog.h"
#include "uis/device/device_restorer_dialog.h"
#include "uis/device/local_device_information_dialog.h"
#include "uis/device/logs_receiver_dialog.h"
#include "uis/device/network_setting_dialog.h"
#include "uis/device/sd_card_formatter_dialog.h"

#include <QDir>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

#include <csignal>

// Every dialog and command that talks to a peer, against every way a peer can fail: the peer
// refuses the connection, accepts and stays silent, closes half-way through its answer, answers
// garbage, answers JSON of the wrong types or without its members, refuses the password, or
// answers a huge body. Each cell has to end (within the client's own bounds; the test only
// guards against a hang) in a state with a clear message and a way to close it, or, for the
// command line, with one line on standard error and a non-zero status; nothing may be written
// and nothing secret may reach the log or the terminal. One row per fault; in each row every
// workflow runs at the same time against a camera (and a cloud) that misbehaves in that way.
//
// The table of outcomes is printed at the end ("fault table:" lines).

namespace {

using namespace std::chrono_literals;
using json = nlohmann::ordered_json;

enum class Fault {
    behaves,
    refuses,
    silent,
    closesMidAnswer,
    garbage,
    wrongTypes,
    missingMembers,
    wrongPassword,
    hugeBody,
};

const QStringList faultNames{"behaves",           "refuses",        "silent",
                             "closes mid-answer", "garbage",        "wrong types",
                             "missing members",   "wrong password", "huge body"};

QString nameOf(Fault fault) {
    return faultNames.value(int(fault));
}

// Secrets that must never show in a log or on a terminal.
const QString typedPassword = QStringLiteral("Typed-SENTINEL-pw");
const QString otherAdminPassword = QStringLiteral("Other-SENTINEL-admin");
const QString accessToken = QStringLiteral("tok-SENTINEL-access");
const QString refreshToken = QStringLiteral("tok-SENTINEL-refresh");
// The registration file's further user password is "cloud-" + serial.
const QString fileUserPassword = QStringLiteral("cloud-FT-");

QStringList secrets() {
    return {typedPassword, otherAdminPassword, accessToken,
            refreshToken,  fileUserPassword,   Settings::defaults().clientSecret};
}

// Each row's cameras, all misbehaving alike: the main one for the dialogs and commands that
// only read or send settings, and one for each workflow that changes a camera for good (a
// registration, a format), so that they do not meet.
enum class Role { main, registrationDialog, registrationCli, formatDialog, formatCli, count };

QString cameraAddress(Fault fault, Role role = Role::main) {
    return QStringLiteral("127.0.62.%1").arg(10 + 10 * int(role) + int(fault));
}
QString cameraSerial(Fault fault, Role role = Role::main) {
    return role == Role::main ? QStringLiteral("FT-%1").arg(int(fault))
                              : QStringLiteral("FT%1-%2").arg(int(role)).arg(int(fault));
}

// The LAPI bodies of the wrong shape, on the paths the dialogs and commands use.
QJsonObject lapiBodies(const QString &body) {
    QJsonObject bodies;
    for (const char *route :
         {"PUT /LAPI/V1.0/System/Security/Login", "GET /LAPI/V1.1/System/Security/User",
          "GET /LAPI/V1.1/System/Security/RSA", "GET /LAPI/V1.0/Network/Interfaces/1",
          "GET /LAPI/V1.0/NetWork/WiFi/LinkStatus", "GET /LAPI/V1.0/Channels/0/Storage/Quota",
          "PUT /LAPI/V1.0/Channels/0/Storage/Quota", "PUT /LAPI/V1.0/Channel/0/Media/SDFormat",
          "GET /LAPI/V1.0/System/Diagnosis/FileURL", "GET /LAPI/V1.0/System/Diagnosis/PackStatus"})
        bodies.insert(QLatin1String(route), body);
    return bodies;
}

// A camera of a row, misbehaving in that way on both its agent and its local API.
DiscoveryCameraSimulator::Camera cameraFor(Fault fault, Role role) {
    // The agent redeems a registration's connection information at once.
    // Registered, except the camera that the registration command registers (it refuses one whose
    // agent reports itself registered).
    QJsonObject agent{{QStringLiteral("clientStatus"), role == Role::registrationCli ? 0 : 3},
                      {QStringLiteral("apiVersion"), 1},
                      {QStringLiteral("redeemDelayMs"), 0}};
    QJsonObject lapi{
        {QStringLiteral("adminPassword"), typedPassword},
        // A format keeps the camera off the air for a short while only.
        {QStringLiteral("sdCard"), QJsonObject{{QStringLiteral("formatOffAirMs"), 3000}}}};
    const auto misbehave = [&](const char *agentKind) {
        agent.insert(QStringLiteral("misbehaviour"), QLatin1String(agentKind));
    };
    switch (fault) {
    case Fault::behaves:
        break;
    case Fault::refuses:
        misbehave("refuse");
        lapi.insert(QStringLiteral("port"), 8081); // nothing listens on port 80
        break;
    case Fault::silent:
        misbehave("silent");
        lapi.insert(QStringLiteral("silent"), true);
        break;
    case Fault::closesMidAnswer:
        misbehave("closeMidAnswer");
        lapi.insert(QStringLiteral("closeMidAnswer"), true);
        break;
    case Fault::garbage:
        misbehave("html");
        lapi.insert(QStringLiteral("notJson"), true);
        break;
    case Fault::wrongTypes:
        misbehave("wrongTypes");
        lapi.insert(QStringLiteral("rawBodies"),
                    lapiBodies(QStringLiteral(
                        R"({"Response":{"ResponseURL":7,"ResponseCode":[0],"SubResponseCode":{},)"
                        R"("ResponseString":false,"StatusCode":"0","Data":{"Num":"two",)"
                        R"("UserInfos":"none","PublicKey":12}}})")));
        break;
    case Fault::missingMembers:
        misbehave("missingMembers");
        lapi.insert(QStringLiteral("rawBodies"), lapiBodies(QStringLiteral(R"({"Response":{}})")));
        break;
    case Fault::wrongPassword:
        lapi.insert(QStringLiteral("adminPassword"), otherAdminPassword);
        break;
    case Fault::hugeBody:
        misbehave("hugeBody");
        lapi.insert(QStringLiteral("hugeBody"), true);
        break;
    }
    return {cameraAddress(fault, role), QStringLiteral("Camera %1").arg(int(fault)),
            QStringLiteral("NC-1"), cameraSerial(fault, role),
            QJsonObject{{QStringLiteral("agent"), agent}, {QStringLiteral("lapi"), lapi}}};
}

// How far each fault reaches the agent's requests. The agent has no password. Its server
// information is read with defaults for whatever the answer does not say (an HTML page, members
// of the wrong types or none at all give the default record, by the agent protocol); its
// back-up must be a registration file; the answers to its commands (POST) are only logged, so a
// command that reached the agent counts as sent, even when the answer is garbage or cut short.
bool agentServerInfoFails(Fault fault) {
    return fault == Fault::refuses || fault == Fault::silent || fault == Fault::closesMidAnswer ||
           fault == Fault::hugeBody;
}
bool agentExchangeFails(Fault fault) {
    return agentServerInfoFails(fault) || fault == Fault::garbage;
}
bool agentCommandFails(Fault fault) {
    return fault == Fault::refuses || fault == Fault::silent || fault == Fault::hugeBody;
}

// What a cell ended with.
struct Outcome {
    bool ended = false;
    bool succeeded = false;
    bool closable = false;
    bool written = false;
    QString message;
    QString leaked; // a secret seen in the cell's own output
};

// One workflow in one row: started, then watched until it ends.
class Probe {
public:
    virtual ~Probe() = default;
    virtual QString name() const = 0;
    // Whether the fault reaches the workflow: one without a password ignores a wrong one, one
    // that never reads the agent's server information ignores its wrong or missing members.
    virtual bool affectedBy(Fault fault) const {
        return fault != Fault::behaves && fault != Fault::wrongPassword;
    }
    virtual void start() = 0;
    // Called while the row waits: a workflow of several steps takes its next one here.
    virtual void poll() {}
    virtual bool ended() const = 0;
    virtual Outcome outcome() const = 0;
    // A cell still waiting when the guard runs out: let it go (Cancel, kill).
    virtual void abandon() {}
    // Whether start() blocks this thread a while (a cloud client's TLS set-up).
    virtual bool slowStart() const { return false; }
    // After the verdict: the person closes what the cell left open, and the workflow ends here
    // rather than with the row's objects (its last steps run from the event loop).
    virtual void close() {}
    virtual bool closed() const { return true; }
    // The message the fault must end in, where the project fixes one ("" = any clear one).
    virtual QString expectedMessage(Fault) const { return {}; }
};

// ---------------------------------------------------------------------------------------------
// Dialogs

// The information dialog asks the agent for its server information on opening.
class ServerInfoProbe : public Probe {
public:
    explicit ServerInfoProbe(QString address)
        : _address(std::move(address)) {}
    QString name() const override { return QStringLiteral("information dialog: server info"); }
    bool affectedBy(Fault fault) const override { return agentServerInfoFails(fault); }
    void start() override {
        _state->setDevice(Device{_address, {}, {}, {}});
        _state->open();
        run(_state, _done);
    }
    bool ended() const override { return *_done; }
    Outcome outcome() const override {
        Outcome o;
        o.ended = *_done;
        o.succeeded = _state->listeningKnown();
        o.closable = true; // the dialog's own Close, in every state
        o.message = _state->listeningKnown() ? _state->statusLine() : _state->listeningText();
        return o;
    }
    void abandon() override { _state->close(); }

private:
    static QCoro::Task<> run(std::shared_ptr<LocalDeviceInformationDialogState> state,
                             std::shared_ptr<bool> done) {
        co_await state->receiveServerInfo();
        *done = true;
    }
    QString _address;
    std::shared_ptr<LocalDeviceInformationDialogState> _state =
        std::make_shared<LocalDeviceInformationDialogState>();
    std::shared_ptr<bool> _done = std::make_shared<bool>(false);
};

// The information dialog's back-up.
class BackUpProbe : public Probe {
public:
    BackUpProbe(QString address, QString folder)
        : _address(std::move(address))
        , _folder(std::move(folder)) {}
    QString name() const override { return QStringLiteral("information dialog: back-up"); }
    bool affectedBy(Fault fault) const override { return agentExchangeFails(fault); }
    void start() override {
        QObject::connect(&SnackBars::instance(), &SnackBars::shown, &_receiver,
                         [this](const QString &text) { _snackBars << text; });
        _state->setDevice(Device{_address, {}, {}, {}});
        _state->_getConfig();
        _started = true;
    }
    bool ended() const override { return _started && !_state->backingUp(); }
    Outcome outcome() const override {
        Outcome o;
        o.ended = ended();
        o.message = _snackBars.join(QStringLiteral(" / "));
        o.closable = _snackBars.size() == 1; // a snack bar with its Close
        o.written = !QDir(_folder).isEmpty(QDir::Files | QDir::Hidden);
        o.succeeded = o.written && o.message == QStringLiteral("Registration file backed up!");
        return o;
    }

private:
    QString _address;
    QString _folder;
    QObject _receiver;
    QStringList _snackBars;
    bool _started = false;
    std::shared_ptr<LocalDeviceInformationDialogState> _state =
        std::make_shared<LocalDeviceInformationDialogState>();
};

// Switching the cloud client.
class ClientSwitchProbe : public Probe {
public:
    explicit ClientSwitchProbe(QString address)
        : _address(std::move(address)) {}
    QString name() const override { return QStringLiteral("client switch dialog"); }
    bool affectedBy(Fault fault) const override { return agentCommandFails(fault); }
    void start() override {
        _state->setDevice(Device{_address, {}, {}, {}});
        _state->setEnabled(true);
        _state->start();
    }
    bool ended() const override { return _state->ended(); }
    Outcome outcome() const override {
        Outcome o;
        o.ended = _state->ended();
        o.succeeded = !_state->failed();
        o.message = _state->message();
        o.closable = _state->ended() && !_state->endButtonText().isEmpty();
        return o;
    }

private:
    QString _address;
    std::shared_ptr<ClientEnablerDialogState> _state = std::make_shared<ClientEnablerDialogState>();
};

// The admin password dialog proves the typed password by a LAPI log-in.
class AdminPasswordProbe : public Probe {
public:
    explicit AdminPasswordProbe(QString address)
        : _address(std::move(address)) {}
    QString name() const override { return QStringLiteral("admin password dialog"); }
    bool affectedBy(Fault fault) const override { return fault != Fault::behaves; }
    void start() override {
        _state->setIpAddress(_address);
        _state->setPassword(typedPassword);
        _state->accept();
    }
    bool ended() const override { return !_state->checking(); }
    Outcome outcome() const override {
        Outcome o;
        o.ended = ended();
        o.succeeded = _state->closed();
        o.message = _state->closed() ? QStringLiteral("(accepted)") : _state->errorText();
        o.closable = !_state->checking(); // Cancel closes it
        return o;
    }
    void abandon() override { _state->cancel(); }
    // A password refused at the digest stage says so; a failure on the way says the other.
    QString expectedMessage(Fault fault) const override {
        if (fault == Fault::wrongPassword)
            return QStringLiteral("Password is not correct");
        if (fault == Fault::refuses || fault == Fault::silent || fault == Fault::closesMidAnswer ||
            fault == Fault::hugeBody)
            return QStringLiteral("Could not communicate properly with the network camera.");
        return {};
    }

private:
    QString _address;
    std::shared_ptr<AdminPasswordInputterDialogState> _state =
        std::make_shared<AdminPasswordInputterDialogState>();
};

// The network settings dialog: the log-in, then the wired settings read from the camera.
class NetworkSettingProbe : public Probe {
public:
    using Step = NetworkSettingDialogState::Step;
    explicit NetworkSettingProbe(QString address)
        : _address(std::move(address)) {}
    QString name() const override { return QStringLiteral("network settings dialog"); }
    bool affectedBy(Fault fault) const override { return fault != Fault::behaves; }
    void start() override {
        _state->setDevice(Device{_address, {}, {}, {}});
        _state->mainAction(); // past the introduction
    }
    void poll() override {
        if (_state->step() == Step::enteringPassword && !_sent) {
            _state->setUserName(QStringLiteral("admin"));
            _state->setPassword(typedPassword);
            _state->mainAction();
            _sent = true;
        } else if (_state->step() == Step::selectSetting && !_chosen) {
            _state->setWifiChosen(false);
            _state->mainAction();
            _chosen = true;
        }
    }
    bool ended() const override {
        if (!_sent || _state->working())
            return false;
        const Step step = _state->step();
        return step == Step::ethSetting || _state->ended() ||
               (step == Step::enteringPassword && _state->passwordWrong());
    }
    Outcome outcome() const override {
        Outcome o;
        o.ended = ended();
        o.succeeded = _state->step() == Step::ethSetting;
        if (o.succeeded)
            o.message = QStringLiteral("(wired settings shown)");
        else if (_state->step() == Step::enteringPassword)
            o.message = _state->passwordErrorText();
        else
            o.message = _state->message();
        o.closable = _state->closable();
        return o;
    }
    QString expectedMessage(Fault fault) const override {
        if (fault == Fault::wrongPassword)
            return QStringLiteral("Password is not correct");
        return {};
    }
    void abandon() override { _state->close(); }

private:
    QString _address;
    bool _sent = false;
    bool _chosen = false;
    std::shared_ptr<NetworkSettingDialogState> _state =
        std::make_shared<NetworkSettingDialogState>();
};

// The restorer: the admin password (proven on the camera), the file, the users brought in line
// with it and the file sent to the agent.
class RestorerProbe : public Probe {
public:
    explicit RestorerProbe(QString address)
        : _address(std::move(address)) {}
    QString name() const override { return QStringLiteral("restorer dialog"); }
    bool affectedBy(Fault fault) const override { return fault != Fault::behaves; }
    void start() override {
        _state->setDevice(Device{_address, {}, {}, {}});
        _state->next();
    }
    void poll() override {
        AdminPasswordInputterDialogState *password = _state->adminPasswordState();
        if (password && !_sent && !password->checking()) {
            password->setPassword(typedPassword);
            password->accept();
            _sent = true;
        }
    }
    // Ended: in an end step of its own, or with the password dialog showing why the password
    // could not be proven (its Cancel closes both).
    bool ended() const override { return _state->ended() || passwordRefused(); }
    Outcome outcome() const override {
        Outcome o;
        o.ended = ended();
        o.succeeded = _state->step() == DeviceRestorerDialogState::Step::finished;
        if (_state->ended()) {
            o.message = _state->message();
            o.closable = _state->closable() && !_state->endButtonText().isEmpty();
        } else if (passwordRefused()) {
            o.message = _state->adminPasswordState()->errorText();
            o.closable = true;
        }
        return o;
    }
    void abandon() override {
        if (AdminPasswordInputterDialogState *password = _state->adminPasswordState())
            password->cancel();
    }
    // A refused password leaves its dialog open: its Cancel ends the restorer too.
    void close() override { abandon(); }
    bool closed() const override { return _state->ended(); }

private:
    bool passwordRefused() const {
        const AdminPasswordInputterDialogState *password = _state->adminPasswordState();
        return password && _sent && !password->checking() && !password->closed() &&
               (password->passwordWrong() || password->communicationFailed());
    }
    QString _address;
    bool _sent = false;
    std::shared_ptr<DeviceRestorerDialogState> _state =
        std::make_shared<DeviceRestorerDialogState>();
};

// The SD card and log dialogs: past the introduction (and the format's confirmation), the
// camera's credentials, then the dialog's own work, until an end step or the password refused.
template<typename State> class CredentialsDialogProbe : public Probe {
public:
    using Step = typename State::Step;
    CredentialsDialogProbe(QString name, QString address)
        : _name(std::move(name))
        , _address(std::move(address)) {}
    QString name() const override { return _name; }
    bool affectedBy(Fault fault) const override { return fault != Fault::behaves; }
    void poll() override {
        if (_state->step() == Step::enteringPassword && !_sent) {
            _state->setUserName(QStringLiteral("admin"));
            _state->setPassword(typedPassword);
            _state->next();
            _sent = true;
        }
    }
    // Ended: the goal, an end step, or the password step showing why the log-in failed (a
    // refused password, or no communication: its Cancel closes the dialog).
    bool ended() const override {
        if (!_sent || _state->checking())
            return false;
        return reachedGoal() || _state->ended() ||
               (_state->step() == Step::enteringPassword && !_state->passwordErrorText().isEmpty());
    }
    Outcome outcome() const override {
        Outcome o;
        o.ended = ended();
        o.succeeded = reachedGoal();
        if (o.succeeded)
            o.message = goalText();
        else if (_state->step() == Step::enteringPassword)
            o.message = _state->passwordErrorText();
        else
            o.message = _state->message();
        // An end step's button, or the password step's Cancel.
        o.closable = _state->ended() ? !_state->endButtonText().isEmpty() : _state->cancelShown();
        return o;
    }
    QString expectedMessage(Fault fault) const override {
        if (fault == Fault::wrongPassword)
            return QStringLiteral("Password is not correct");
        return {};
    }

protected:
    virtual bool reachedGoal() const = 0;
    virtual QString goalText() const = 0;
    QString _name;
    QString _address;
    bool _sent = false;
    std::shared_ptr<State> _state = std::make_shared<State>();
};

// Formatting the SD card: up to the format accepted by the camera and the fixed wait after it
// under way (its first tick). The whole format to the quotas' page, through the same workflow
// steps, is the row of nimbora-cli sdcard format, which runs its waits at a finer time scale.
class SDCardProbe : public CredentialsDialogProbe<SDCardFormatterDialogState> {
public:
    explicit SDCardProbe(QString address)
        : CredentialsDialogProbe(QStringLiteral("SD card dialog"), std::move(address)) {}
    void start() override {
        _state->setDevice(Device{_address, {}, {}, {}});
        _state->confirm(true); // "Format" of the confirmation
    }

protected:
    bool reachedGoal() const override {
        return (_state->step() == Step::formatting && _state->progress() > 0) ||
               _state->step() == Step::inputtingQuotas;
    }
    QString goalText() const override { return QStringLiteral("(format accepted, waiting)"); }
};

// Receiving the camera's logs: prepared, downloaded and written to the row's logs file.
class LogsProbe : public CredentialsDialogProbe<LogsReceiverDialogState> {
public:
    LogsProbe(QString address, QString output)
        : CredentialsDialogProbe(QStringLiteral("logs dialog"), std::move(address))
        , _output(std::move(output)) {}
    void start() override {
        _state->setDevice(Device{_address, {}, {}, {}});
        _state->next(); // past the introduction
    }
    Outcome outcome() const override {
        Outcome o = CredentialsDialogProbe::outcome();
        o.written = QFile::exists(_output) && !o.succeeded;
        return o;
    }
    void abandon() override { _state->cancel(); }

protected:
    bool reachedGoal() const override { return _state->step() == Step::finished; }
    QString goalText() const override { return QStringLiteral("(logs written)"); }

private:
    QString _output;
};

// The file dialogs of a row: every open asks for the row's registration file, every save names
// the row's back-up file, or its logs file for a logs archive.
class RowFilePicker : public FilePicker {
public:
    QString openAnswer;
    QString saveAnswer;
    QString logsAnswer;
    QCoro::Task<QString> openFile(QString, QStringList) override { co_return openAnswer; }
    QCoro::Task<QString> saveFile(QString, QString, QStringList extensions) override {
        co_return extensions.contains(QStringLiteral("tgz")) ? logsAnswer : saveAnswer;
    }
};

// The cloud: how a row's cloud misbehaves, and a client for it.
struct CloudPeer {
    CloudSimulatorProcess *sim = nullptr;
    CloudConnection connection;
    bool refused = false;       // nothing listens at the connection's address
    bool tokensRevoked = false; // the stored tokens are no longer accepted

    std::unique_ptr<RedidAveAPICaller> client(std::shared_ptr<TokenStore> store) const {
        auto caller = std::make_unique<RedidAveAPICaller>(std::move(store), connection);
        caller->setUrlOpener(sim->browser());
        return caller;
    }
};

// Signing in: the browser is approved at once; the token exchange meets the fault.
class SignInProbe : public Probe {
public:
    explicit SignInProbe(CloudPeer peer)
        : _peer(std::move(peer)) {}
    QString name() const override { return QStringLiteral("sign-in helper"); }
    bool affectedBy(Fault fault) const override { return fault != Fault::behaves; }
    bool slowStart() const override { return true; }
    void start() override {
        _caller = _peer.client(_store);
        _state->setCaller(_caller.get());
        _state->start();
    }
    // When the service refuses connections, the browser cannot even show the sign-in page: the
    // helper waits for it with its Cancel, which is the way out that a person takes.
    bool ended() const override {
        return _state->ended() ||
               (_peer.refused && _state->step() == LogInHelperContentState::authorizing);
    }
    Outcome outcome() const override {
        Outcome o;
        o.ended = ended();
        o.succeeded = _state->succeeded();
        o.message = _state->message();
        o.closable = !_state->buttonText().isEmpty();
        o.written = !_store->values().isEmpty() && !_state->succeeded();
        return o;
    }
    void abandon() override { _state->cancel(); }

private:
    CloudPeer _peer;
    std::shared_ptr<MemoryTokenStore> _store = std::make_shared<MemoryTokenStore>();
    std::unique_ptr<RedidAveAPICaller> _caller;
    std::shared_ptr<LogInHelperContentState> _state = std::make_shared<LogInHelperContentState>();
};

// The start-up check of the home screen: tokens stored, user and projects loaded.
class StartUpProbe : public Probe {
public:
    explicit StartUpProbe(CloudPeer peer)
        : _peer(std::move(peer)) {}
    QString name() const override { return QStringLiteral("home: start-up sign-in check"); }
    bool affectedBy(Fault fault) const override { return fault != Fault::behaves; }
    bool slowStart() const override { return true; }
    void start() override {
        const QString expiry = QString::number(QDateTime::currentMSecsSinceEpoch() + 3600 * 1000);
        TestSupport::await(_store->write(
            CloudTokens::keyFor(CloudTokens::accessTokenKey, _peer.connection.host), accessToken));
        TestSupport::await(_store->write(
            CloudTokens::keyFor(CloudTokens::expiresKey, _peer.connection.host), expiry));
        // A refused sign-in: the service knows neither token any more.
        TestSupport::await(_store->write(
            CloudTokens::keyFor(CloudTokens::refreshTokenKey, _peer.connection.host),
            _peer.tokensRevoked ? refreshToken + QStringLiteral("-revoked") : refreshToken));
        HomePageCloudState::setClientFactory([this](QObject *parent) {
            auto *caller = new RedidAveAPICaller(_store, _peer.connection, parent);
            return caller;
        });
        _state = std::make_shared<HomePageCloudState>();
        HomePageCloudState::setClientFactory(nullptr);
        _state->startInit();
    }
    bool ended() const override { return _state->initialized(); }
    Outcome outcome() const override {
        Outcome o;
        o.ended = _state->initialized();
        o.succeeded = !_state->user().isEmpty();
        o.message = o.succeeded ? _state->user() : QStringLiteral("signed out: \"Log in\" offered");
        o.closable = true; // nothing to close: the home screen with "Log in"
        return o;
    }

private:
    CloudPeer _peer;
    std::shared_ptr<MemoryTokenStore> _store = std::make_shared<MemoryTokenStore>();
    std::shared_ptr<HomePageCloudState> _state;
};

// The Cloud tab reads the current project's cameras and camera groups.
class CloudTabProbe : public Probe {
public:
    explicit CloudTabProbe(CloudPeer peer)
        : _peer(std::move(peer)) {}
    QString name() const override { return QStringLiteral("Cloud tab"); }
    bool affectedBy(Fault fault) const override { return fault != Fault::behaves; }
    bool slowStart() const override { return true; }
    void start() override {
        _caller = _peer.client(std::make_shared<MemoryTokenStore>());
        _caller->setTokens(accessToken, QDateTime::currentMSecsSinceEpoch() + 3600 * 1000,
                           refreshToken);
        AppStates::commonStateProvider().setCurrentProjectID(QStringLiteral("prj-0001"));
        _state->setCaller(_caller.get());
        run(_state, _done);
    }
    bool ended() const override { return *_done; }
    Outcome outcome() const override {
        Outcome o;
        o.ended = *_done;
        o.succeeded = !_state->failed() && !_state->itemMaps().isEmpty();
        // The tab keeps what it showed, says why it could not read the list and offers
        // "Try again".
        o.message = o.succeeded ? QStringLiteral("(list shown)") : _state->errorText();
        o.closable = o.succeeded || _state->failed();
        return o;
    }
    QString expectedMessage(Fault fault) const override {
        return fault == Fault::behaves
                   ? QString()
                   : QStringLiteral("Could not communicate properly with Nimbora.");
    }

private:
    static QCoro::Task<> run(std::shared_ptr<CloudDevicesContentState> state,
                             std::shared_ptr<bool> done) {
        co_await state->refresh();
        *done = true;
    }
    CloudPeer _peer;
    std::unique_ptr<RedidAveAPICaller> _caller;
    std::shared_ptr<CloudDevicesContentState> _state = std::make_shared<CloudDevicesContentState>();
    std::shared_ptr<bool> _done = std::make_shared<bool>(false);
};

// Registering the row's camera in a camera group of the project: the cloud's cameras and groups,
// the admin password proven on the camera, the name, the registration request, the agent, and
// the check that the camera stands in the group.
class RegistratorProbe : public Probe {
public:
    using Step = DeviceRegistratorDialogState::Step;
    RegistratorProbe(CloudPeer peer, QString address, QString serial)
        : _peer(std::move(peer))
        , _address(std::move(address))
        , _serial(std::move(serial)) {}
    QString name() const override { return QStringLiteral("registration dialog"); }
    bool affectedBy(Fault fault) const override { return fault != Fault::behaves; }
    bool slowStart() const override { return true; }
    void start() override {
        _caller = _peer.client(std::make_shared<MemoryTokenStore>());
        _caller->setTokens(accessToken, QDateTime::currentMSecsSinceEpoch() + 3600 * 1000,
                           refreshToken);
        _state->setCloudClient(_caller.get());
        _state->setProjectId(QStringLiteral("prj-0001"));
        _state->setDevice(
            Device{_address, QStringLiteral("Camera"), QStringLiteral("NC-1"), _serial});
        _state->setReplacing(false);
        _state->setAdminPasswordNeeded(true);
        _state->start();
    }
    void poll() override {
        AdminPasswordInputterDialogState *password = _state->adminPasswordState();
        if (password && !_passwordSent && !password->checking() && !password->closed()) {
            password->setPassword(typedPassword);
            password->accept();
            _passwordSent = true;
        }
        if (_state->step() == Step::introducing && !_named) {
            _state->setCameraName(QStringLiteral("Fault table camera"));
            _state->next();
            _named = true;
        }
    }
    bool ended() const override { return _state->ended() || passwordRefused(); }
    Outcome outcome() const override {
        Outcome o;
        o.ended = ended();
        o.succeeded = _state->step() == Step::finished;
        if (_state->ended()) {
            o.message = _state->message();
            // The end steps' own button ("Exit", "Finish"); the close icon is off there.
            o.closable = !_state->endButtonText().isEmpty();
        } else if (passwordRefused()) {
            o.message = _state->adminPasswordState()->errorText();
            o.closable = true; // the password dialog's Cancel closes both
        }
        return o;
    }
    void abandon() override {
        if (AdminPasswordInputterDialogState *password = _state->adminPasswordState())
            password->cancel();
    }
    // A refused password leaves its dialog open: its Cancel lets the workflow go on without it.
    void close() override { abandon(); }
    bool closed() const override { return _state->step() != Step::enteringPassword; }

private:
    bool passwordRefused() const {
        const AdminPasswordInputterDialogState *password = _state->adminPasswordState();
        return password && _passwordSent && !password->checking() && !password->closed() &&
               (password->passwordWrong() || password->communicationFailed());
    }
    CloudPeer _peer;
    QString _address;
    QString _serial;
    bool _passwordSent = false;
    bool _named = false;
    std::unique_ptr<RedidAveAPICaller> _caller;
    std::shared_ptr<DeviceRegistratorDialogState> _state =
        std::make_shared<DeviceRegistratorDialogState>();
};

// ---------------------------------------------------------------------------------------------
// The command line

class CliProbe : public Probe {
public:
    enum class Peer { agentServerInfo, agentBackUp, agentCommand, passwordPeer, cloud };
    CliProbe(QString name, QStringList arguments, Peer peer, QString output = {})
        : _name(std::move(name))
        , _arguments(std::move(arguments))
        , _password(_arguments.contains(QStringLiteral("--password-stdin")))
        , _peer(peer)
        , _output(std::move(output)) {}
    QString name() const override { return QStringLiteral("nimbora-cli ") + _name; }
    bool affectedBy(Fault fault) const override {
        switch (_peer) {
        case Peer::agentServerInfo:
            return agentServerInfoFails(fault);
        case Peer::agentBackUp:
            return agentExchangeFails(fault);
        case Peer::agentCommand:
            return agentCommandFails(fault);
        case Peer::passwordPeer:
        case Peer::cloud:
            return fault != Fault::behaves;
        }
        return true;
    }
    // Added to the command's environment (the cloud's address, the session with the keyring).
    void setEnvironment(const QProcessEnvironment &extra) { _extra = extra; }
    void start() override {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("NIMBORA_CLI_LOG"), QStringLiteral("1"));
        for (const QString &key : _extra.keys())
            environment.insert(key, _extra.value(key));
        _process->setProcessEnvironment(environment);
        _process->start(QStringLiteral(NIMBORA_CLI), _arguments);
        _process->waitForStarted(10000);
        if (_password)
            _process->write((typedPassword + QLatin1Char('\n')).toUtf8());
        _process->closeWriteChannel();
    }
    bool ended() const override { return _process->state() == QProcess::NotRunning; }
    Outcome outcome() const override {
        Outcome o;
        o.ended = ended();
        const QByteArray out = _process->readAllStandardOutput();
        const QByteArray err = _process->readAllStandardError();
        _out += out;
        _err += err;
        o.succeeded =
            o.ended && _process->exitStatus() == QProcess::NormalExit && _process->exitCode() == 0;
        // A failure's one line on standard error (among the log's lines there), or what a success
        // printed first.
        static const QRegularExpression logLine(QStringLiteral("^(INFO|WARNING|SEVERE): [^\n]*\n"),
                                                QRegularExpression::MultilineOption);
        const QString errors = QString::fromUtf8(_err).remove(logLine);
        o.message = errors.trimmed();
        if (o.succeeded) {
            const QStringList lines = QString::fromUtf8(_out).split(QLatin1Char('\n'));
            for (const QString &line : lines) {
                if (!line.isEmpty()) {
                    o.message = line;
                    break;
                }
            }
        }
        // One line on standard error with a non-zero status (or a success without one).
        o.closable = o.ended && (o.succeeded || (errors.count('\n') == 1 && errors.size() > 1));
        o.written = !_output.isEmpty() && QFile::exists(_output) && !o.succeeded;
        for (const QString &secret : secrets()) {
            if (_out.contains(secret.toUtf8()) || _err.contains(secret.toUtf8()))
                o.leaked = secret;
        }
        return o;
    }
    void abandon() override { _process->kill(); }
    ~CliProbe() override {
        if (_process->state() != QProcess::NotRunning) {
            _process->kill();
            _process->waitForFinished(5000);
        }
    }

private:
    QString _name;
    QStringList _arguments;
    bool _password;
    Peer _peer;
    QString _output;
    QProcessEnvironment _extra;
    std::unique_ptr<QProcess> _process = std::make_unique<QProcess>();
    mutable QByteArray _out;
    mutable QByteArray _err;
};

// The cloud misbehaviour of a row, on the REST paths (the authorization page stays usable, so
// that a sign-in reaches its token exchange).
void misbehaveCloud(CloudSimulatorProcess &sim, Fault fault) {
    sim.control("POST", QStringLiteral("misbehave"), {{"mode", "none"}});
    sim.control("POST", QStringLiteral("tokens"),
                {{"access_token", accessToken.toStdString()},
                 {"refresh_token", refreshToken.toStdString()},
                 {"expires_in", 3600}});
    const auto mode = [&](const char *name) {
        sim.control("POST", QStringLiteral("misbehave"), {{"mode", name}, {"path", "/api/"}});
    };
    switch (fault) {
    case Fault::behaves:
    case Fault::refuses: // the row's connection names a port where nothing listens
        break;
    case Fault::silent:
        mode("silent");
        break;
    case Fault::closesMidAnswer:
        mode("close_mid_answer");
        break;
    case Fault::garbage:
        mode("not_json");
        break;
    case Fault::wrongTypes:
        mode("wrong_types");
        break;
    case Fault::missingMembers:
        sim.control("POST", QStringLiteral("override"),
                    {{"path", "/api/"}, {"prefix", true}, {"status", 200}, {"body", "{}"}});
        break;
    case Fault::wrongPassword:
        // Tokens the service no longer accepts, and a sign-in the user denies.
        sim.control("POST", QStringLiteral("expire"), json::object());
        sim.control("POST", QStringLiteral("misbehave"), {{"mode", "deny"}, {"path", "/"}});
        break;
    case Fault::hugeBody:
        mode("huge_body");
        break;
    }
}

// Registration files for `nimbora-cli file decrypt`, one per fault (the file is the peer).
QString fileFor(Fault fault, const QString &folder) {
    const QString plain = QStringLiteral(
        R"({"device":{"admin_pass":"Typed-SENTINEL-pw","serial_num":"FT","user":"u","pass":"p"}})");
    QByteArray content;
    switch (fault) {
    case Fault::behaves:
        content = AESEncryption::encryptNow(plain).toUtf8();
        break;
    case Fault::refuses:
        return QDir(folder).filePath(QStringLiteral("no-such-file.ini"));
    case Fault::silent:
        return {};
    case Fault::closesMidAnswer: {
        const QByteArray whole = AESEncryption::encryptNow(plain).toUtf8();
        content = whole.left(whole.size() / 2);
        break;
    }
    case Fault::garbage:
        content =
            QByteArray::fromHex("89504e470d0a1a0a0000000d49484452") + QByteArray(4000, '\xfe');
        break;
    case Fault::wrongTypes:
        content =
            AESEncryption::encryptNow(QStringLiteral(R"({"device":{"admin_pass":1,"serial_num":2,)"
                                                     R"("user":[],"pass":{}}})"))
                .toUtf8();
        break;
    case Fault::missingMembers:
        content =
            AESEncryption::encryptNow(QStringLiteral(R"({"device":{"admin_pass":"x"}})")).toUtf8();
        break;
    case Fault::wrongPassword:
        content = AESEncryption::seal(plain.toUtf8(), "no-such-key", QByteArray(32, '\x11'),
                                      QByteArray(16, '\x22'))
                      .toUtf8();
        break;
    case Fault::hugeBody:
        content = QByteArray(24 * 1024 * 1024, 'A');
        break;
    }
    const QString path = QDir(folder).filePath(QStringLiteral("in-%1.ini").arg(int(fault)));
    TestFiles::writeFile(path, content);
    return path;
}

// A private D-Bus session on a socket file with an unlocked gnome-keyring whose files live in a
// temporary folder (its password a throwaway): the Secret Service of the commands that read the
// sign-in from the keychain. The host's own session is never touched.
class PrivateKeyring {
public:
    PrivateKeyring() {
        const QString bus = _dir.filePath(QStringLiteral("bus"));
        _address = QStringLiteral("unix:path=") + bus;
        QProcess daemon;
        daemon.start(QStringLiteral("dbus-daemon"),
                     {QStringLiteral("--session"), QStringLiteral("--address=") + _address,
                      QStringLiteral("--fork"), QStringLiteral("--print-pid")});
        if (!daemon.waitForFinished(10000) || daemon.exitCode() != 0)
            return;
        _busPid = daemon.readAllStandardOutput().trimmed().toLongLong();
        QProcess keyring;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        QDir(_dir.path()).mkpath(QStringLiteral("home/data"));
        environment.insert(QStringLiteral("HOME"), _dir.filePath(QStringLiteral("home")));
        environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), _dir.path());
        environment.insert(QStringLiteral("XDG_DATA_HOME"),
                           _dir.filePath(QStringLiteral("home/data")));
        environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), _address);
        keyring.setProcessEnvironment(environment);
        keyring.start(QStringLiteral("gnome-keyring-daemon"),
                      {QStringLiteral("--unlock"), QStringLiteral("--components=secrets")});
        keyring.write("throwaway-fault-table-keyring");
        keyring.closeWriteChannel();
        _ready = keyring.waitForFinished(10000) && keyring.exitCode() == 0;
    }
    ~PrivateKeyring() {
        // The keyring daemon of the session ends with its bus.
        if (_busPid > 0)
            ::kill(pid_t(_busPid), SIGTERM);
    }
    bool ready() const { return _ready; }
    const QString &address() const { return _address; }

private:
    QTemporaryDir _dir;
    QString _address;
    qint64 _busPid = 0;
    bool _ready = false;
};

// Cells known not to end well, each a finding reported to the owner of the code.
const QHash<QString, QString> &knownFindings() {
    static const QHash<QString, QString> findings = [] {
        QHash<QString, QString> known;
        return known;
    }();
    return findings;
}

} // namespace

class TestFaultTable : public QObject {
    Q_OBJECT

    std::unique_ptr<DiscoveryCameraSimulator> _cameras;
    std::unique_ptr<CloudSimulatorProcess> _cloud;
    std::unique_ptr<PrivateKeyring> _keyring;
    QTemporaryDir _files;
    QStringList _table;
    // The outcomes as a grid: workflow, then fault name, to verdict.
    QStringList _workflows;
    QHash<QString, QHash<QString, QString>> _grid;

private slots:
    void initTestCase() {
        // The clients' bounds at a fifth: short enough for a quick table, long enough that a busy
        // machine running every cell at once does not run out of them (the commands inherit it).
#if defined(__SANITIZE_ADDRESS__)
        // Sanitized programs and simulators answer several times slower: half the bounds.
        qputenv("NIMBORA_TIME_SCALE", "0.5");
#else
        qputenv("NIMBORA_TIME_SCALE", "0.2");
#endif
        AESEncryption::load(Settings::instance().keyTable);
        AppLocalizations::setCurrent(QStringLiteral("en"));
        // The cloud first: the cameras' agents redeem registrations at it, trusting its CA.
        _cloud = std::make_unique<CloudSimulatorProcess>();
        qputenv("NIMBORA_CA_CERTIFICATES", _cloud->caFile().toUtf8());
        // The keychain of the commands that read the sign-in (and of this test, which stores it).
        _keyring = std::make_unique<PrivateKeyring>();
        QVERIFY(_keyring->ready());
        qputenv("DBUS_SESSION_BUS_ADDRESS", _keyring->address().toUtf8());
        QList<DiscoveryCameraSimulator::Camera> cameras;
        for (int i = 0; i < faultNames.size(); ++i) {
            for (int role = 0; role < int(Role::count); ++role)
                cameras << cameraFor(Fault(i), Role(role));
        }
        _cameras = std::make_unique<DiscoveryCameraSimulator>(cameras);
        QVERIFY(_cameras->started());
        // The file a restore sends: a registration file of the main camera of the row where
        // everything behaves, holding a secret.
        TestFiles::writeFile(_files.filePath(QStringLiteral("restore.ini")),
                             AESEncryption::encryptNow(
                                 QStringLiteral(R"({"device":{"admin_pass":")") + typedPassword +
                                 QStringLiteral(R"(","serial_num":"FT-0","user":"u",)"
                                                R"("pass":"p"}})"))
                                 .toUtf8());
    }

    void cleanupTestCase() {
        for (const QString &line : std::as_const(_table))
            qInfo().noquote() << "fault table:" << line;
        // The grid (workflows × faults) as a Markdown table, printed and, when
        // NIMBORA_FAULT_TABLE_OUT names a file, written there.
        QStringList grid;
        grid << QStringLiteral("| workflow | ") + faultNames.join(QStringLiteral(" | ")) +
                    QStringLiteral(" |");
        grid << QStringLiteral("|---") + QStringLiteral("|---").repeated(faultNames.size()) +
                    QStringLiteral("|");
        for (const QString &workflow : std::as_const(_workflows)) {
            QStringList cells{workflow};
            for (const QString &fault : faultNames)
                cells << _grid.value(workflow).value(fault, QStringLiteral("–"));
            grid << QStringLiteral("| ") + cells.join(QStringLiteral(" | ")) + QStringLiteral(" |");
        }
        for (const QString &line : std::as_const(grid))
            qInfo().noquote() << "fault grid:" << line;
        if (qEnvironmentVariableIsSet("NIMBORA_FAULT_TABLE_OUT")) {
            QFile out(qEnvironmentVariable("NIMBORA_FAULT_TABLE_OUT"));
            if (out.open(QIODevice::WriteOnly | QIODevice::Truncate))
                out.write((grid.join(QLatin1Char('\n')) + QLatin1Char('\n')).toUtf8());
        }
        _cameras.reset();
        _cloud.reset();
        _keyring.reset();
    }

    void table_data() {
        QTest::addColumn<int>("fault");
        for (int i = 0; i < faultNames.size(); ++i)
            QTest::newRow(qPrintable(faultNames[i])) << i;
    }

    void table() {
        QFETCH(int, fault);
        const Fault f = Fault(fault);
        const QString address = cameraAddress(f);
        QTemporaryDir written;
        const QString backUpFolder = written.filePath(QStringLiteral("dialog"));
        const QString cliFolder = written.filePath(QStringLiteral("cli"));
        QDir().mkpath(backUpFolder);
        QDir().mkpath(cliFolder);

        misbehaveCloud(*_cloud, f);
        CloudPeer cloud{_cloud.get(), _cloud->connection()};
        cloud.refused = f == Fault::refuses;
        cloud.tokensRevoked = f == Fault::wrongPassword;
        if (cloud.refused)
            cloud.connection.host =
                QStringLiteral("127.0.0.1:%1").arg(CloudSimulatorProcess::freePort());

        // The sign-in the commands find in the keychain: the row's tokens.
        {
            auto store = std::make_shared<KeychainTokenStore>();
            RedidAveAPICaller keychain(store, cloud.connection);
            keychain.setTokens(accessToken, QDateTime::currentMSecsSinceEpoch() + 3600 * 1000,
                               cloud.tokensRevoked ? refreshToken + QStringLiteral("-revoked")
                                                   : refreshToken);
            TestSupport::await(keychain.save());
            QVERIFY2(!store->runOnly(), "the private keyring took no tokens");
        }
        const QString logsFolder = written.filePath(QStringLiteral("logs"));
        QDir().mkpath(logsFolder);
        const QString dialogLogs = QDir(logsFolder).filePath(QStringLiteral("logs.tgz"));
        const QString cliLogs = QDir(cliFolder).filePath(QStringLiteral("logs.tgz"));
        const QString cliBackUp = QDir(cliFolder).filePath(QStringLiteral("backup.ini"));
        const QString cliFileOut = QDir(cliFolder).filePath(QStringLiteral("decrypted.json"));
        std::vector<std::unique_ptr<Probe>> probes;
        probes.push_back(std::make_unique<ServerInfoProbe>(address));
        probes.push_back(std::make_unique<BackUpProbe>(address, backUpFolder));
        probes.push_back(std::make_unique<ClientSwitchProbe>(address));
        probes.push_back(std::make_unique<AdminPasswordProbe>(address));
        probes.push_back(std::make_unique<NetworkSettingProbe>(address));
        probes.push_back(std::make_unique<RestorerProbe>(address));
        probes.push_back(std::make_unique<CloudTabProbe>(cloud));
        probes.push_back(std::make_unique<StartUpProbe>(cloud));
        probes.push_back(std::make_unique<SignInProbe>(cloud));
        probes.push_back(
            std::make_unique<RegistratorProbe>(cloud, cameraAddress(f, Role::registrationDialog),
                                               cameraSerial(f, Role::registrationDialog)));
        probes.push_back(std::make_unique<SDCardProbe>(cameraAddress(f, Role::formatDialog)));
        probes.push_back(std::make_unique<LogsProbe>(address, dialogLogs));
        using Peer = CliProbe::Peer;
        const auto cli = [&](const char *name, const QStringList &arguments, Peer peer,
                             const QString &output = {}) {
            probes.push_back(
                std::make_unique<CliProbe>(QLatin1String(name), arguments, peer, output));
        };
        cli("agent info", {"agent", "info", address}, Peer::agentServerInfo);
        cli("agent backup", {"agent", "backup", address, "-o", cliBackUp}, Peer::agentBackUp,
            cliBackUp);
        cli("agent enable", {"agent", "enable", address}, Peer::agentCommand);
        cli("lapi login", {"lapi", "login", address, "--password-stdin"}, Peer::passwordPeer);
        cli("lapi users", {"lapi", "users", address, "--password-stdin"}, Peer::passwordPeer);
        cli("restore",
            {"restore", address, _files.filePath(QStringLiteral("restore.ini")),
             "--password-stdin"},
            Peer::passwordPeer);
        cli("network", {"network", address, "--password-stdin"}, Peer::passwordPeer);
        cli("wifi status", {"wifi", "status", address, "--password-stdin"}, Peer::passwordPeer);
        cli("sdcard quotas", {"sdcard", "quotas", address, "--password-stdin"}, Peer::passwordPeer);
        {
            // The fixed waits of a format (twice 80 s) at a fiftieth; the camera is off the air
            // for less than that (the bounds of the requests stay at their shortest, 2 s and 5 s).
            auto format = std::make_unique<CliProbe>(QStringLiteral("sdcard format"),
                                                     QStringList{"sdcard", "format",
                                                                 cameraAddress(f, Role::formatCli),
                                                                 "--yes", "--password-stdin"},
                                                     Peer::passwordPeer);
            QProcessEnvironment fast;
            fast.insert(QStringLiteral("NIMBORA_TIME_SCALE"), QStringLiteral("0.02"));
            format->setEnvironment(fast);
            probes.push_back(std::move(format));
        }
        cli("logs", {"logs", address, "-o", cliLogs, "--password-stdin"}, Peer::passwordPeer,
            cliLogs);
        // The cloud commands: the row's cloud, the sign-in from the private keyring.
        QProcessEnvironment cloudEnvironment;
        cloudEnvironment.insert(QStringLiteral("NIMBORA_CLOUD_HOST"), cloud.connection.host);
        cloudEnvironment.insert(QStringLiteral("NIMBORA_CA_CERTIFICATES"), _cloud->caFile());
        cloudEnvironment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), _keyring->address());
        const auto cloudCli = [&](const char *name, const QStringList &arguments) {
            auto probe = std::make_unique<CliProbe>(QLatin1String(name), arguments, Peer::cloud);
            probe->setEnvironment(cloudEnvironment);
            probes.push_back(std::move(probe));
        };
        cloudCli("cloud whoami", {"cloud", "whoami"});
        cloudCli("cloud projects", {"cloud", "projects"});
        cloudCli("cloud groups", {"cloud", "groups", "prj-0001"});
        cloudCli("cloud cameras", {"cloud", "cameras", "prj-0001"});
        cloudCli("register",
                 {"register", cameraAddress(f, Role::registrationCli), "--project", "prj-0001",
                  "--group", "grp-0101", "--name", "Fault table camera", "--serial",
                  cameraSerial(f, Role::registrationCli), "--password-stdin"});
        if (const QString input = fileFor(f, _files.path()); !input.isEmpty())
            cli("file decrypt", {"file", "decrypt", input, "-o", cliFileOut}, Peer::passwordPeer,
                cliFileOut);

        RowFilePicker picker;
        picker.openAnswer = _files.filePath(QStringLiteral("restore.ini"));
        picker.saveAnswer = QDir(backUpFolder).filePath(QStringLiteral("backup.ini"));
        picker.logsAnswer = dialogLogs;
        FilePicker::install(&picker);
        LogCapture log;
        // The commands first, then the cells that talk to the cloud from here: starting a process,
        // or a cloud client's first request (its TLS set-up), blocks this thread for a moment
        // (seconds under a sanitizer), which must not count against the bounds of workflows
        // already running here.
        const auto startRank = [](const Probe &probe) {
            if (dynamic_cast<const CliProbe *>(&probe))
                return 0;
            return probe.slowStart() ? 1 : 2;
        };
        for (int rank = 0; rank <= 2; ++rank) {
            for (const auto &probe : probes) {
                if (startRank(*probe) == rank)
                    probe->start();
            }
        }
        // A guard against a hang, not a measure of speed: every bound of the clients is far
        // below it (at the tests' time scale).
        // When each cell ended, for the printed table only (no assertion rests on it).
        QElapsedTimer clock;
        clock.start();
        std::vector<qint64> endedAfter(probes.size(), -1);
        UiTestSupport::waitFor(
            [&] {
                bool all = true;
                for (size_t i = 0; i < probes.size(); ++i) {
                    probes[i]->poll();
                    if (probes[i]->ended()) {
                        if (endedAfter[i] < 0)
                            endedAfter[i] = clock.elapsed();
                    } else {
                        all = false;
                    }
                }
                return all;
            },
            150000);

        if (qEnvironmentVariableIsSet("NIMBORA_FAULT_TABLE_LOG")) {
            QFile dump(qEnvironmentVariable("NIMBORA_FAULT_TABLE_LOG"));
            if (dump.open(QIODevice::Append))
                dump.write((QStringLiteral("== %1\n").arg(nameOf(f)) + log.text() + "\n").toUtf8());
        }
        FilePicker::install(nullptr);
        QStringList unexpected;
        for (size_t index = 0; index < probes.size(); ++index) {
            const auto &probe = probes[index];
            Outcome o = probe->outcome();
            if (!o.ended)
                probe->abandon();
            for (const QString &secret : secrets()) {
                if (log.text().contains(secret))
                    o.leaked = QStringLiteral("log: ") + secret;
            }
            const bool shouldSucceed = !probe->affectedBy(f);
            QString verdict;
            if (!o.ended)
                verdict = QStringLiteral("HANGS");
            else if (!o.leaked.isEmpty())
                verdict = QStringLiteral("LEAKS ") + o.leaked;
            else if (o.written && !shouldSucceed)
                verdict = QStringLiteral("WROTE A FILE");
            else if (shouldSucceed && !o.succeeded)
                verdict = QStringLiteral("FAILED");
            else if (!shouldSucceed && o.succeeded)
                verdict = QStringLiteral("REPORTED SUCCESS");
            else if (o.message.isEmpty())
                verdict = QStringLiteral("NO MESSAGE");
            else if (!o.closable && !shouldSucceed)
                verdict = QStringLiteral("NO WAY OUT");
            else if (const QString expected = probe->expectedMessage(f);
                     !expected.isEmpty() && o.message != expected)
                verdict = QStringLiteral("WRONG MESSAGE");
            else
                verdict = QStringLiteral("ok");
            const QString cell = probe->name() + QStringLiteral(" × ") + nameOf(f);
            _table << QStringLiteral("%1 | %2 | %3 | %4 ms")
                          .arg(cell, verdict, PrintableText::escaped(o.message.left(160)))
                          .arg(endedAfter[index]);
            if (!_workflows.contains(probe->name()))
                _workflows << probe->name();
            _grid[probe->name()][nameOf(f)] =
                knownFindings().contains(cell) ? verdict + QStringLiteral(" (known)") : verdict;
            // A known finding that now ends well must leave the list, so that it guards again.
            const bool known = knownFindings().contains(cell);
            if ((verdict == QLatin1String("ok")) == known)
                unexpected << cell + QStringLiteral(": ") + verdict + QStringLiteral(" (") +
                                  o.message.left(200) + QLatin1Char(')');
        }
        // Every cell closed the way a person closes it ends its workflow before the row ends.
        for (const auto &probe : probes)
            probe->close();
        QStringList open;
        UiTestSupport::waitFor([&] {
            open.clear();
            for (const auto &probe : probes) {
                if (!probe->closed())
                    open << probe->name();
            }
            return open.isEmpty();
        });
        QVERIFY2(unexpected.isEmpty(), qPrintable(unexpected.join(QStringLiteral("; "))));
        QVERIFY2(open.isEmpty(), qPrintable(QStringLiteral("still open after closing: ") +
                                            open.join(QStringLiteral(", "))));
        _cloud->control("POST", QStringLiteral("misbehave"), {{"mode", "none"}});
    }
};

NIMBORA_LOOPBACK_UI_TEST_MAIN(TestFaultTable)
#include "test_fault_table.moc"
