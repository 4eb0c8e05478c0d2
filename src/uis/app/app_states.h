#pragma once

#include <QObject>
#include <QQmlEngine>
#include <QString>

// The application-wide state shared by the home screen, the tabs and the dialogs. Its observable
// value is the change counter: every setter stores its field and then increments the counter, and
// every increment notifies all subscribers, whether or not the stored value changed.
class CommonState : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(
        QString currentProjectID READ currentProjectID WRITE setCurrentProjectID NOTIFY changed)
    Q_PROPERTY(bool loggedIn READ loggedIn WRITE setLoggedIn NOTIFY changed)
    Q_PROPERTY(bool searching READ searching WRITE setSearching NOTIFY changed)
    Q_PROPERTY(bool proMode READ proMode WRITE setProMode NOTIFY changed)
    Q_PROPERTY(int changeCounter READ changeCounter NOTIFY changed)

public:
    const QString &currentProjectID() const { return _currentProjectID; }
    bool loggedIn() const { return _loggedIn; }
    bool searching() const { return _searching; }
    bool proMode() const { return _proMode; }
    int changeCounter() const { return _changeCounter; }

    void setCurrentProjectID(const QString &id);
    void setLoggedIn(bool loggedIn);
    void setSearching(bool searching);
    // Pro mode is never turned off again: whatever the flag, true is stored.
    void setProMode(bool proMode);

    // The one instance, handed to QML as the singleton.
    static CommonState *create(QQmlEngine *, QJSEngine *);

signals:
    void changed();

private:
    friend class AppStates;
    CommonState() = default;
    void increment();

    QString _currentProjectID;
    bool _loggedIn = false;
    bool _searching = false;
    bool _proMode = false;
    int _changeCounter = 0;
};

// Holder of the application's state objects.
class AppStates {
public:
    // The one CommonState of the run, created on first use and kept until the program ends.
    static CommonState &commonStateProvider();
};
