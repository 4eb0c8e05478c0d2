#include "uis/app/app_states.h"

void CommonState::increment() {
    ++_changeCounter;
    emit changed();
}

void CommonState::setCurrentProjectID(const QString &id) {
    _currentProjectID = id;
    increment();
}

void CommonState::setLoggedIn(bool loggedIn) {
    _loggedIn = loggedIn;
    increment();
}

void CommonState::setSearching(bool searching) {
    _searching = searching;
    increment();
}

void CommonState::setProMode(bool) {
    _proMode = true;
    increment();
}

CommonState *CommonState::create(QQmlEngine *, QJSEngine *) {
    CommonState *state = &AppStates::commonStateProvider();
    QJSEngine::setObjectOwnership(state, QJSEngine::CppOwnership);
    return state;
}

CommonState &AppStates::commonStateProvider() {
    static CommonState *state = new CommonState; // lives until the program ends
    return *state;
}
