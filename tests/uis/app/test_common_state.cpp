/*
 * Checks the contract of the process-wide CommonState from C++ and from QML. A table pairs a
 * setter with the getter that reads its value back, and one test body runs each row against the
 * same instance. A second case loads a small QML object to show that QML sees that very instance
 * and is notified even when a value stays the same.
 */
#include "uis/app/app_states.h"

#include <QGuiApplication>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QSignalSpy>
#include <QtQml/qqmlextensionplugin.h>
#include <QtTest>

#include <functional>

// The QML module is linked in statically. Without this reference its plugin would not be
// registered and "import Nimbora" would fail.
Q_IMPORT_QML_PLUGIN(NimboraPlugin)

// Every setter stores its value and then increments the change counter, notifying every
// subscriber, whether or not the value changed.
class TestCommonState : public QObject {
    Q_OBJECT

    using Setter = std::function<void(CommonState &)>;
    using Getter = std::function<QVariant(const CommonState &)>;

private slots:
    // State carries over from row to row, so order matters: each "again" row repeats the value the
    // row before it has just stored, which makes it the unchanged case.
    void setterIncrementsAndNotifies_data() {
        QTest::addColumn<Setter>("set");
        QTest::addColumn<Getter>("get");
        QTest::addColumn<QVariant>("stored");

        // The getters wrap their result in QVariant so that text and flags fit one column and one
        // comparison.
        const Getter project = [](const CommonState &s) { return QVariant(s.currentProjectID()); };
        const Getter loggedIn = [](const CommonState &s) { return QVariant(s.loggedIn()); };
        const Getter searching = [](const CommonState &s) { return QVariant(s.searching()); };
        const Getter proMode = [](const CommonState &s) { return QVariant(s.proMode()); };

        QTest::newRow("project id")
            << Setter([](CommonState &s) { s.setCurrentProjectID(QStringLiteral("p-1")); })
            << project << QVariant(QStringLiteral("p-1"));
        QTest::newRow("same project id again")
            << Setter([](CommonState &s) { s.setCurrentProjectID(QStringLiteral("p-1")); })
            << project << QVariant(QStringLiteral("p-1"));
        QTest::newRow("empty project id")
            << Setter([](CommonState &s) { s.setCurrentProjectID(QString()); }) << project
            << QVariant(QString());
        QTest::newRow("logged in")
            << Setter([](CommonState &s) { s.setLoggedIn(true); }) << loggedIn << QVariant(true);
        QTest::newRow("logged in again")
            << Setter([](CommonState &s) { s.setLoggedIn(true); }) << loggedIn << QVariant(true);
        QTest::newRow("logged out")
            << Setter([](CommonState &s) { s.setLoggedIn(false); }) << loggedIn << QVariant(false);
        QTest::newRow("searching")
            << Setter([](CommonState &s) { s.setSearching(true); }) << searching << QVariant(true);
        QTest::newRow("not searching") << Setter([](CommonState &s) { s.setSearching(false); })
                                       << searching << QVariant(false);
        QTest::newRow("not searching again")
            << Setter([](CommonState &s) { s.setSearching(false); }) << searching
            << QVariant(false);
        // Nothing turns pro mode off: false is stored as true.
        QTest::newRow("pro mode off stores on")
            << Setter([](CommonState &s) { s.setProMode(false); }) << proMode << QVariant(true);
        QTest::newRow("pro mode on again")
            << Setter([](CommonState &s) { s.setProMode(true); }) << proMode << QVariant(true);
    }

    void setterIncrementsAndNotifies() {
        QFETCH(Setter, set);
        QFETCH(Getter, get);
        QFETCH(QVariant, stored);
        CommonState &state = AppStates::commonStateProvider();
        QSignalSpy changed(&state, &CommonState::changed);
        // Read before the call because earlier rows have already raised it: a counter of 4 must
        // become 5. The spy is new in each row, so it must hold exactly 1 signal.
        const int counter = state.changeCounter();

        set(state);

        QCOMPARE(get(state), stored);
        QCOMPARE(state.changeCounter(), counter + 1);
        QCOMPARE(changed.count(), 1);
    }

    void oneInstanceForCppAndQml() {
        CommonState &state = AppStates::commonStateProvider();
        QCOMPARE(&AppStates::commonStateProvider(), &state);

        QQmlEngine engine;
        // The module's files are compiled into the program's resources under this path.
        engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
        QQmlComponent component(&engine);
        component.setData(R"(
            import QtQml
            import Nimbora
            QtObject {
                property int redraws: 0
                property var state: CommonState
                property Connections watch: Connections {
                    target: CommonState
                    function onChanged() { redraws += 1 }
                }
            })",
                          QUrl());
        // create() returns null when the QML has an error, and the message then shows why.
        // Declared after the engine, the object is destroyed before it.
        std::unique_ptr<QObject> screen(component.create());
        QVERIFY2(screen, qPrintable(component.errorString()));
        QCOMPARE(screen->property("state").value<QObject *>(), &state);

        // An unchanged value still redraws every subscriber.
        state.setSearching(state.searching());
        state.setSearching(state.searching());
        // Two calls gave two signals. A setter that skipped equal values would leave this at 0.
        QCOMPARE(screen->property("redraws").toInt(), 2);
    }
};

int main(int argc, char *argv[]) {
    QGuiApplication app(argc, argv);
    TestCommonState test;
    // The result becomes the exit code, which is non-zero when a case fails.
    return QTest::qExec(&test, argc, argv);
}
#include "test_common_state.moc"
