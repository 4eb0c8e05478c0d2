#include "uis/app/home_page_cloud.h"

#include "cloud/token_store.h"
#include "l10n/app_localizations.h"
#include "uis/app/app_states.h"
#include "uis/app/cloud_client_foreign.h"
#include "uis/app/home_page.h"
#include "uis/components/url_opener.h"

#include <QLoggingCategory>
#include <QMetaObject>
#include <QVariantMap>

namespace {
Q_LOGGING_CATEGORY(lc, "home_page_cloud")

HomePageCloudState::ClientFactory &factory() {
    static HomePageCloudState::ClientFactory instance;
    return instance;
}

RedidAveAPICaller *defaultClient(QObject *parent) {
    auto *client = new RedidAveAPICaller(std::make_shared<KeychainTokenStore>(),
                                         CloudConnection::fromSettings(), parent);
    client->setUrlOpener(UrlOpener::desktop());
    return client;
}
} // namespace

// Copies the factory as it is now. A later setClientFactory() does not affect cloudClient() of
// this object, whereas makeClient() reads the current factory at each call.
HomePageCloudState::HomePageCloudState(QObject *parent)
    : QObject(parent)
    , _factory(factory()) {}

RedidAveAPICaller *HomePageCloudState::makeClient(QObject *parent) {
    return factory() ? factory()(parent) : defaultClient(parent);
}

void HomePageCloudState::classBegin() {
    // Made by QML: the one client of the engine, which every screen reads as `CloudClient`.
    if (!_cloudClient)
        _cloudClient = CloudClientForeign::of(qmlEngine(this));
}

RedidAveAPICaller *HomePageCloudState::cloudClient() const {
    if (!_cloudClient) {
        auto *self = const_cast<HomePageCloudState *>(this);
        _cloudClient = _factory ? _factory(self) : defaultClient(self);
        // A factory may ignore the parent it is given; setting it here ties the client's life to
        // this object.
        if (_cloudClient->parent() != this)
            _cloudClient->setParent(self);
    }
    return _cloudClient;
}

void HomePageCloudState::setClientFactory(ClientFactory factory_) {
    factory() = std::move(factory_);
}

void HomePageCloudState::setHomeState(HomePageState *state) {
    if (_homeState == state)
        return;
    _homeState = state;
    emit homeStateChanged();
}

// The "current" flag is computed from CommonState at each call, so projectsChanged must also be
// emitted when only the current project changes.
QVariantList HomePageCloudState::projectMaps() const {
    const QString current = AppStates::commonStateProvider().currentProjectID();
    QVariantList maps;
    for (const Project &project : _projects) {
        maps.append(QVariantMap{{QStringLiteral("id"), project.id},
                                {QStringLiteral("name"), project.name},
                                {QStringLiteral("current"), project.id == current}});
    }
    return maps;
}

void HomePageCloudState::setInitialized() {
    _initialized = true;
    emit initializedChanged();
}

bool HomePageCloudState::cloudTabShown() const {
    return _homeState && _homeState->tabIndex() == HomePageState::CloudTab;
}

void HomePageCloudState::refreshCloudTab() {
    if (cloudTabShown() && _homeState->cloudKey())
        QMetaObject::invokeMethod(_homeState->cloudKey(), "refresh");
}

void HomePageCloudState::refreshShownTab() {
    if (_homeState)
        _homeState->_refresh();
}

// A QCoro task starts at once and keeps running after the returned Task is dropped, so this
// returns at the first real wait.
void HomePageCloudState::startInit() {
    _initAsync();
}

QCoro::Task<> HomePageCloudState::_initAsync() {
    QPointer<HomePageCloudState> self(this);
    QPointer<RedidAveAPICaller> client(cloudClient());
    try {
        co_await client->load();
        if (!self)
            co_return;
        if (client->hasAccessToken()) {
            qCInfo(lc) << "Access token exists.";
            co_await self->_loadUserInformation();
        } else {
            const bool refreshed = co_await client->refreshBearerToken();
            if (refreshed) {
                qCInfo(lc) << "Access token refreshed.";
                // The refreshed sign-in is saved before the user is loaded, so a failure in that
                // later step does not prevent the saving.
                co_await client->save();
                if (self)
                    co_await self->_loadUserInformation();
            }
        }
    } catch (const std::exception &error) {
        // Signed out, but "Log in" must still become usable.
        qCWarning(lc).noquote() << "The start-up sign-in check failed:" << error.what();
    }
    // Reached after success, a refused refresh and an exception alike.
    if (self)
        self->setInitialized();
}

// Returns true only when both requests succeed and there is at least one project; a user without
// projects is treated as signed out. Only RedidAveAPIException becomes false here. Other
// exceptions pass to the caller, so _initAsync() and _afterLogIn() catch them.
QCoro::Task<bool> HomePageCloudState::_loadUserInformation() {
    QPointer<HomePageCloudState> self(this);
    QPointer<RedidAveAPICaller> client(cloudClient());
    bool result = true;
    try {
        const QString user = co_await client->getAuthenticatedUser();
        const QList<Project> projects = co_await client->getProjects();
        if (!self)
            co_return false;
        // Both answers have arrived by now, so a failed project request never leaves a new user
        // beside old projects.
        _user = user;
        _projects = projects;
        emit userChanged();
        emit projectsChanged();
    } catch (const RedidAveAPIException &) {
        qCInfo(lc) << "API calling failed. Tokens may be incorrect.";
        result = false;
    }
    // Needed a second time: a request that fails after this object is gone arrives here through
    // the catch, past the first check.
    if (!self)
        co_return false;
    CommonState &state = AppStates::commonStateProvider();
    if (result) {
        refreshCloudTab();
        if (!_projects.isEmpty()) {
            state.setCurrentProjectID(_projects.first().id);
            state.setLoggedIn(true);
        } else {
            result = false;
        }
    }
    if (!result) {
        state.setCurrentProjectID(QString());
        state.setLoggedIn(false);
    }
    emit projectsChanged(); // the check mark follows the current project
    co_return result;
}

void HomePageCloudState::logInDialogClosed() {
    _afterLogIn();
}

QCoro::Task<> HomePageCloudState::_afterLogIn() {
    QPointer<HomePageCloudState> self(this);
    try {
        co_await _loadUserInformation();
    } catch (const std::exception &error) {
        qCWarning(lc).noquote() << "Loading the user failed:" << error.what();
        // The exception skipped the reset at the end of _loadUserInformation(), so the signed-out
        // state is set here.
        if (self) {
            AppStates::commonStateProvider().setCurrentProjectID(QString());
            AppStates::commonStateProvider().setLoggedIn(false);
        }
    }
    // The refresh happens whether or not the user could be loaded, so the tab also follows a
    // failed sign-in.
    if (self)
        self->refreshShownTab();
}

void HomePageCloudState::startLogOut() {
    _logOut();
}

// CommonState stays logged in during this stage; _loggedOutDialogClosed() clears the flag. A
// failed deletion does not stop the log-out, it only changes the message.
QCoro::Task<> HomePageCloudState::_logOut() {
    QPointer<HomePageCloudState> self(this);
    bool failed = false;
    try {
        co_await cloudClient()->removeSaved();
    } catch (const std::exception &error) {
        qCWarning(lc).noquote() << "The stored sign-in could not be deleted:" << error.what();
        failed = true;
    } catch (...) {
        qCWarning(lc) << "The stored sign-in could not be deleted.";
        failed = true;
    }
    if (!self)
        co_return;
    // The flag selects the message text, so it is set before the text is announced, and the dialog
    // is requested last.
    self->_logOutFailed = failed;
    emit self->loggedOutMessageChanged();
    emit self->loggedOutDialogRequested();
}

QString HomePageCloudState::loggedOutMessage() const {
    const AppLocalizations &texts = AppLocalizations::current();
    return _logOutFailed ? texts.loginInformationCouldNotBeRemoved()
                         : texts.loginInformationHasBeenDeleted();
}

// initLogInfo() runs before the state change and the refresh, so whatever reacts to those finds
// the client as that call leaves it.
void HomePageCloudState::_loggedOutDialogClosed() {
    cloudClient()->initLogInfo();
    setInitialized();
    AppStates::commonStateProvider().setLoggedIn(false);
    refreshShownTab();
}

void HomePageCloudState::_setCurrentProjectID(const QString &id) {
    AppStates::commonStateProvider().setCurrentProjectID(id);
    emit projectsChanged();
    // On the Local tab a refresh would start a new scan, which a change of project does not call
    // for.
    if (cloudTabShown())
        refreshShownTab();
}
