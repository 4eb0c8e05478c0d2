#include "camera/tavix_api_caller.h"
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
#include "uis/device/device_restorer_dialog.h"
#include "uis/device/local_device_information_dialog.h"
#include "uis/device/network_setting_dialog.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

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

QString cameraAddress(Fault fault) {
    return QStringLiteral("127.0.62.%1").arg(10 + int(fault));
}

// The LAPI bodies of the wrong shape, on the paths the dialogs and commands use.
QJsonObject lapiBodies(const QString &body) {
    QJsonObject bodies;
    for (const char *route :
         {"PUT /LAPI/V1.0/System/Security/Login", "GET /LAPI/V1.1/System/Security/User",
          "GET /LAPI/V1.1/System/Security/RSA", "GET /LAPI/V1.0/Network/Interfaces/1",
          "GET /LAPI/V1.0/NetWork/WiFi/LinkStatus"})
        bodies.insert(QLatin1String(route), body);
    return bodies;
}

// One camera per fault, each misbehaving in that way on both its agent and its local API.
DiscoveryCameraSimulator::Camera cameraFor(Fault fault) {
    QJsonObject agent{{QStringLiteral("clientStatus"), 3}, {QStringLiteral("apiVersion"), 1}};
    QJsonObject lapi{{QStringLiteral("adminPassword"), typedPassword}};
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
    return {cameraAddress(fault), QStringLiteral("Camera %1").arg(int(fault)),
            QStringLiteral("NC-1"), QStringLiteral("FT-%1").arg(int(fault)),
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

// The file dialogs of a row: every open asks for the row's registration file, every save names
// the row's back-up file.
class RowFilePicker : public FilePicker {
public:
    QString openAnswer;
    QString saveAnswer;
    QCoro::Task<QString> openFile(QString, QStringList) override { co_return openAnswer; }
    QCoro::Task<QString> saveFile(QString, QString, QStringList) override { co_return saveAnswer; }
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
    void start() override {
        const QString expiry = QString::number(QDateTime::currentMSecsSinceEpoch() + 3600 * 1000);
        TestSupport::await(_store->write(QStringLiteral("accessTokenProduction"), accessToken));
        TestSupport::await(_store->write(QStringLiteral("expiresProduction"), expiry));
        // A refused sign-in: the service knows neither token any more.
        TestSupport::await(_store->write(
            QStringLiteral("refreshTokenProduction"),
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
        o.succeeded = !_state->itemMaps().isEmpty();
        // The tab shows its list, or nothing at all: no message of its own.
        o.message = o.succeeded ? QStringLiteral("(list shown)") : QString();
        o.closable = true;
        return o;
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

// ---------------------------------------------------------------------------------------------
// The command line

class CliProbe : public Probe {
public:
    enum class Peer { agentServerInfo, agentBackUp, agentCommand, passwordPeer };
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
            return fault != Fault::behaves;
        }
        return true;
    }
    void start() override {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("NIMBORA_CLI_LOG"), QStringLiteral("1"));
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
        // A failure's one line on standard error, or what a success printed first.
        o.message = QString::fromUtf8(_err).trimmed();
        if (o.succeeded) {
            static const QRegularExpression logLine(QStringLiteral("^(INFO|WARNING|SEVERE): "));
            const QStringList lines = QString::fromUtf8(_out).split(QLatin1Char('\n'));
            for (const QString &line : lines) {
                if (!line.isEmpty() && !logLine.match(line).hasMatch()) {
                    o.message = line;
                    break;
                }
            }
        }
        // One line on standard error with a non-zero status (or a success without one).
        o.closable = o.ended && (o.succeeded || (_err.count('\n') == 1 && _err.size() > 1));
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

// Cells known not to end well, each a finding reported to the owner of the code.
const QHash<QString, QString> &knownFindings() {
    static const QHash<QString, QString> findings{
        // The tab keeps its previous list (or none) and says nothing.
        {QStringLiteral("Cloud tab × refuses"), QStringLiteral("no message")},
        {QStringLiteral("Cloud tab × silent"), QStringLiteral("no message")},
        {QStringLiteral("Cloud tab × closes mid-answer"), QStringLiteral("no message")},
        {QStringLiteral("Cloud tab × garbage"), QStringLiteral("no message")},
        {QStringLiteral("Cloud tab × wrong types"), QStringLiteral("no message")},
        {QStringLiteral("Cloud tab × missing members"), QStringLiteral("no message")},
        {QStringLiteral("Cloud tab × wrong password"), QStringLiteral("no message")},
        {QStringLiteral("Cloud tab × huge body"), QStringLiteral("no message")},
    };
    return findings;
}

} // namespace

class TestFaultTable : public QObject {
    Q_OBJECT

    std::unique_ptr<DiscoveryCameraSimulator> _cameras;
    std::unique_ptr<CloudSimulatorProcess> _cloud;
    QTemporaryDir _files;
    QStringList _table;

private slots:
    void initTestCase() {
        // The clients' bounds at a fifth: short enough for a quick table, long enough that a busy
        // machine running every cell at once does not run out of them (the commands inherit it).
        qputenv("NIMBORA_TIME_SCALE", "0.2");
        AESEncryption::load(Settings::instance().keyTable);
        AppLocalizations::setCurrent(QStringLiteral("en"));
        QList<DiscoveryCameraSimulator::Camera> cameras;
        for (int i = 0; i < faultNames.size(); ++i)
            cameras << cameraFor(Fault(i));
        _cameras = std::make_unique<DiscoveryCameraSimulator>(cameras);
        QVERIFY(_cameras->started());
        _cloud = std::make_unique<CloudSimulatorProcess>();
        // The file a restore sends: a registration file that opens, holding a secret.
        TestFiles::writeFile(_files.filePath(QStringLiteral("restore.ini")),
                             AESEncryption::encryptNow(
                                 QStringLiteral(R"({"device":{"admin_pass":")") + typedPassword +
                                 QStringLiteral(R"(","serial_num":"FT-1","user":"u",)"
                                                R"("pass":"p"}})"))
                                 .toUtf8());
    }

    void cleanupTestCase() {
        for (const QString &line : std::as_const(_table))
            qInfo().noquote() << "fault table:" << line;
        _cameras.reset();
        _cloud.reset();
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
        if (const QString input = fileFor(f, _files.path()); !input.isEmpty())
            cli("file decrypt", {"file", "decrypt", input, "-o", cliFileOut}, Peer::passwordPeer,
                cliFileOut);

        RowFilePicker picker;
        picker.openAnswer = _files.filePath(QStringLiteral("restore.ini"));
        picker.saveAnswer = QDir(backUpFolder).filePath(QStringLiteral("backup.ini"));
        FilePicker::install(&picker);
        LogCapture log;
        for (const auto &probe : probes)
            probe->start();
        // A guard against a hang, not a measure of speed: every bound of the clients is far
        // below it (at the tests' time scale; the local API's own 30 s bound is not scaled).
        UiTestSupport::waitFor(
            [&] {
                for (const auto &probe : probes)
                    probe->poll();
                return std::all_of(probes.begin(), probes.end(),
                                   [](const auto &probe) { return probe->ended(); });
            },
            150000);

        if (qEnvironmentVariableIsSet("NIMBORA_FAULT_TABLE_LOG")) {
            QFile dump(qEnvironmentVariable("NIMBORA_FAULT_TABLE_LOG"));
            if (dump.open(QIODevice::Append))
                dump.write((QStringLiteral("== %1\n").arg(nameOf(f)) + log.text() + "\n").toUtf8());
        }
        FilePicker::install(nullptr);
        QStringList unexpected;
        for (const auto &probe : probes) {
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
            _table << QStringLiteral("%1 | %2 | %3")
                          .arg(cell, verdict, PrintableText::escaped(o.message.left(160)));
            // A known finding that now ends well must leave the list, so that it guards again.
            const bool known = knownFindings().contains(cell);
            if ((verdict == QLatin1String("ok")) == known)
                unexpected << cell + QStringLiteral(": ") + verdict + QStringLiteral(" (") +
                                  o.message.left(200) + QLatin1Char(')');
        }
        QVERIFY2(unexpected.isEmpty(), qPrintable(unexpected.join(QStringLiteral("; "))));
        _cloud->control("POST", QStringLiteral("misbehave"), {{"mode", "none"}});
    }
};

NIMBORA_LOOPBACK_UI_TEST_MAIN(TestFaultTable)
#include "test_fault_table.moc"
