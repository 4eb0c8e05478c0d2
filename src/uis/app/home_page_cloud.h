#pragma once

#include "cloud/redid_ave_api_caller.h"

#include <QObject>
#include <QPointer>
#include <QQmlEngine>
#include <QVariantList>

#include <QCoroTask>

#include <functional>

class HomePageState;

// The cloud half of the home screen: the one cloud client of the run, the start-up token check,
// the signed-in user and the projects, signing in and out and choosing the current project.
//
// Beyond the plain sequence: a start-up check that fails (no network, a garbled answer) still
// marks the screen initialized, so "Log in" becomes usable.
class HomePageCloudState : public QObject, public QQmlParserStatus {
    Q_OBJECT
    QML_ELEMENT
    Q_INTERFACES(QQmlParserStatus)
    Q_PROPERTY(HomePageState *homeState READ homeState WRITE setHomeState NOTIFY homeStateChanged)
    // The run's cloud client: the engine's `CloudClient` when made by QML, otherwise one made by
    // the client factory.
    Q_PROPERTY(RedidAveAPICaller *cloudClient READ cloudClient CONSTANT)
    Q_PROPERTY(QString user READ user NOTIFY userChanged)
    // One map per project: id, name, current (the check mark).
    Q_PROPERTY(QVariantList projects READ projectMaps NOTIFY projectsChanged)
    // The start-up check has finished (or the user has signed out): enables "Log in".
    Q_PROPERTY(bool initialized READ initialized NOTIFY initializedChanged)
    // The logged-out dialog's text: deleted, or that the keychain may still hold the sign-in.
    Q_PROPERTY(QString loggedOutMessage READ loggedOutMessage NOTIFY loggedOutMessageChanged)

public:
    using ClientFactory = std::function<RedidAveAPICaller *(QObject *parent)>;

    explicit HomePageCloudState(QObject *parent = nullptr);

    // How the cloud client is made: production uses the desktop's secure store and browser;
    // tests set their own before the page is created. nullptr restores the default.
    static void setClientFactory(ClientFactory factory);
    // A client made as the factory in force makes it.
    static RedidAveAPICaller *makeClient(QObject *parent);

    HomePageState *homeState() const { return _homeState; }
    void setHomeState(HomePageState *state);
    RedidAveAPICaller *cloudClient() const;

    void classBegin() override;
    void componentComplete() override {}
    const QString &user() const { return _user; }
    const QList<Project> &projects() const { return _projects; }
    QVariantList projectMaps() const;
    bool initialized() const { return _initialized; }
    // Whether the last log-out left a value in the secure store (or may have).
    bool logOutFailed() const { return _logOutFailed; }
    QString loggedOutMessage() const;

    QCoro::Task<> _initAsync();
    QCoro::Task<bool> _loadUserInformation();
    // The end of signing in, once the "Logging in" dialog has closed.
    QCoro::Task<> _afterLogIn();
    // Signing out: the stored tokens are deleted (each is tried), then loggedOutDialogRequested is
    // emitted, its message saying whether the secure store confirmed; the rest follows once that
    // dialog has been closed (_loggedOutDialogClosed).
    QCoro::Task<> _logOut();

    Q_INVOKABLE void startInit();
    Q_INVOKABLE void logInDialogClosed();
    Q_INVOKABLE void startLogOut();
    Q_INVOKABLE void _loggedOutDialogClosed();
    Q_INVOKABLE void _setCurrentProjectID(const QString &id);

signals:
    void homeStateChanged();
    void userChanged();
    void projectsChanged();
    void initializedChanged();
    void loggedOutDialogRequested();
    void loggedOutMessageChanged();

private:
    void setInitialized();
    bool cloudTabShown() const;
    void refreshCloudTab();
    void refreshShownTab();

    QPointer<HomePageState> _homeState;
    // Made on first use (outside QML) by the factory in force when the state was made.
    mutable RedidAveAPICaller *_cloudClient = nullptr;
    ClientFactory _factory;
    QString _user;
    QList<Project> _projects;
    bool _initialized = false;
    bool _logOutFailed = false;
};
