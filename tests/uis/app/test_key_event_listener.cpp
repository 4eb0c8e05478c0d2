/*
 * Puts a KeyEventListener around a focused text field in a real QML window and checks which key
 * presses the listener swallows and which reach the field. Key events go to the window, the field
 * counts what arrives, and the process-wide CommonState and SnackBars show the effect. Window,
 * field and singletons are shared by the cases, so the order goes beyond the pro mode flag: the
 * chord case expects text left in the field by an earlier row, and the closing case needs the
 * snack bar that the chord case brought up.
 */
#include "l10n/app_localizations.h"
#include "ui_test_support.h"
#include "uis/app/app_states.h"
#include "uis/app/key_event_listener.h"
#include "uis/components/snack_bars.h"

#include <QKeyEvent>
#include <QSignalSpy>
#include <QtTest>

using namespace UiTestSupport;

// The pro-mode chord is Control+Shift+Alt+P. Pro mode is process-wide and never turned off, so the
// cases that must leave it off run first (test functions run in declaration order).
class TestKeyEventListener : public QObject {
    Q_OBJECT

private:
    QQmlApplicationEngine *_engine = nullptr;
    // Borrowed, as is the field below: the engine owns its root objects, so neither pointer may be
    // used once cleanupTestCase() has closed it.
    QQuickWindow *_window = nullptr;
    QQuickItem *_field = nullptr;

    static constexpr Qt::KeyboardModifiers chord =
        Qt::ControlModifier | Qt::ShiftModifier | Qt::AltModifier;

    // The count runs on through all the cases, so a test compares it with the value it read
    // beforehand.
    int fieldPresses() const { return _field->property("presses").toInt(); }

    // Sends one key event to the window as the platform would, and says whether the window
    // accepted it.
    bool send(QEvent::Type type, Qt::Key key, Qt::KeyboardModifiers modifiers, bool autoRepeat) {
        // Only A to Z carry text, in lower case whatever the modifiers: Key_P lies 15 after Key_A,
        // and 'a' + 15 is 'p'. Other keys go out with an empty text.
        const QString text = key >= Qt::Key_A && key <= Qt::Key_Z
                                 ? QString(QChar(char(key - Qt::Key_A + 'a')))
                                 : QString();
        // sendEvent() delivers before it returns and takes no ownership, so the event can live on
        // the stack and its accepted flag can be read straight afterwards.
        QKeyEvent event(type, key, modifiers, text, autoRepeat);
        QCoreApplication::sendEvent(_window, &event);
        return event.isAccepted();
    }

private slots:
    void initTestCase() {
        _engine = new QQmlApplicationEngine(this);
        _engine->addImportPath(QStringLiteral("qrc:/qt/qml"));
        // The field's handler sets accepted to false so that counting a press does not keep the
        // letter from the field's own text handling. It skips the bare modifier keys because
        // QTest::keyClick() sends those as presses of their own.
        _engine->loadData(R"(
            import QtQuick
            import QtQuick.Controls
            import Nimbora
            ApplicationWindow {
                width: 400; height: 300; visible: true
                KeyEventListener {
                    objectName: "listener"
                    anchors.fill: parent
                    focus: true
                    TextField {
                        objectName: "field"
                        property int presses: 0
                        width: 300
                        focus: true
                        Keys.onPressed: event => {
                            if (![Qt.Key_Control, Qt.Key_Shift, Qt.Key_Alt].includes(event.key))
                                presses += 1
                            event.accepted = false
                        }
                    }
                    SnackBarHost { objectName: "snackBars" }
                }
            })");
        QCOMPARE(_engine->rootObjects().size(), 1);
        _window = qobject_cast<QQuickWindow *>(_engine->rootObjects().first());
        QVERIFY(_window);
        QVERIFY(QTest::qWaitForWindowExposed(_window));
        _field = find<QQuickItem>(_window, QStringLiteral("field"));
        QVERIFY(_field);
        // Keys are delivered to the active focus item. Without this the count would stand still,
        // and the checks that the chord does not reach the field would pass for the wrong reason.
        _field->forceActiveFocus();
        QVERIFY(_field->hasActiveFocus());
    }

    // Everything that is not a fresh press of the full chord passes on to the focused field and
    // leaves pro mode off.
    void otherKeysPassOn_data() {
        QTest::addColumn<int>("type");
        QTest::addColumn<int>("key");
        QTest::addColumn<Qt::KeyboardModifiers>("modifiers");
        QTest::addColumn<bool>("autoRepeat");

        // QtTest compares the type of each value with its column, so the enum values go in as int
        // and the test casts them back; NoModifier is wrapped in KeyboardModifiers for the same
        // reason.
        const int press = QEvent::KeyPress;
        const Qt::KeyboardModifiers ctrlShift = Qt::ControlModifier | Qt::ShiftModifier;
        const Qt::KeyboardModifiers ctrlAlt = Qt::ControlModifier | Qt::AltModifier;
        const Qt::KeyboardModifiers shiftAlt = Qt::ShiftModifier | Qt::AltModifier;
        QTest::newRow("Control+Shift only") << press << int(Qt::Key_P) << ctrlShift << false;
        QTest::newRow("Control+Alt only") << press << int(Qt::Key_P) << ctrlAlt << false;
        QTest::newRow("Shift+Alt only") << press << int(Qt::Key_P) << shiftAlt << false;
        QTest::newRow("letter alone")
            << press << int(Qt::Key_P) << Qt::KeyboardModifiers(Qt::NoModifier) << false;
        QTest::newRow("another letter") << press << int(Qt::Key_Q) << chord << false;
        // Letter and modifiers are those of the chord; the repeat flag is the one thing that keeps
        // this press from switching the mode.
        QTest::newRow("auto-repeat of the chord") << press << int(Qt::Key_P) << chord << true;
    }

    void otherKeysPassOn() {
        QFETCH(int, type);
        QFETCH(int, key);
        QFETCH(Qt::KeyboardModifiers, modifiers);
        QFETCH(bool, autoRepeat);
        QSignalSpy snackBars(&SnackBars::instance(), &SnackBars::shown);
        const int before = fieldPresses();

        send(QEvent::Type(type), Qt::Key(key), modifiers, autoRepeat);

        QCOMPARE(fieldPresses(), before + 1);
        QVERIFY(!AppStates::commonStateProvider().proMode());
        QCOMPARE(snackBars.count(), 0);
    }

    // Calls the handler directly on a listener outside any window. False means not consumed, so a
    // release is left to whoever else wants it.
    void keyUpOfTheChordIsIgnored() {
        KeyEventListener listener;
        const QKeyEvent release(QEvent::KeyRelease, Qt::Key_P, chord, QStringLiteral("p"));
        QVERIFY(!listener.handleKeyEvent(release));
        QVERIFY(!AppStates::commonStateProvider().proMode());
    }

    void chordEntersProModeOnce() {
        QSignalSpy snackBars(&SnackBars::instance(), &SnackBars::shown);
        CommonState &state = AppStates::commonStateProvider();
        const int counter = state.changeCounter();
        const int before = fieldPresses();
        // The letter with fewer modifiers went into the field; start empty.
        QVERIFY(!_field->property("text").toString().isEmpty());
        // With the field emptied, the check for empty text further down can tell a swallowed
        // letter from one that was typed.
        _field->setProperty("text", QString());

        // Unlike send(), this also presses and releases the modifier keys and sends the release of
        // P.
        QTest::keyClick(_window, Qt::Key_P, chord);

        QVERIFY(state.proMode());
        // Compared as a difference, since the counter belongs to the whole process and may have
        // moved before.
        QCOMPARE(state.changeCounter(), counter + 1);
        QCOMPARE(snackBars.count(), 1);
        QCOMPARE(snackBars.first().first().toString(),
                 AppLocalizations::current().movedToProMode());
        // Consumed before the field: it neither saw the key nor took the letter.
        QCOMPARE(fieldPresses(), before);
        QCOMPARE(_field->property("text").toString(), QString());

        auto *host = find<QQuickItem>(_window, QStringLiteral("snackBars"));
        QVERIFY(host);
        QVERIFY(waitFor([&] { return host->property("showing").toBool(); }));
        QCOMPARE(host->property("currentText").toString(),
                 AppLocalizations::current().movedToProMode());
    }

    void chordAgainIsConsumedWithoutSnackBar() {
        QSignalSpy snackBars(&SnackBars::instance(), &SnackBars::shown);
        CommonState &state = AppStates::commonStateProvider();
        const int counter = state.changeCounter();
        const int before = fieldPresses();

        // Acceptance alone could come from the field; together with the unchanged field count
        // below it shows that the listener took the key.
        QVERIFY(send(QEvent::KeyPress, Qt::Key_P, chord, false));

        QVERIFY(state.proMode());
        // The counter goes up again although pro mode was already on, so a repeated chord still
        // counts as a change of state, just without a message.
        QCOMPARE(state.changeCounter(), counter + 1);
        QCOMPARE(snackBars.count(), 0);
        QCOMPARE(fieldPresses(), before);
    }

    void snackBarCloseHidesIt() {
        auto *host = find<QQuickItem>(_window, QStringLiteral("snackBars"));
        auto *close = find<QQuickItem>(host, QStringLiteral("snackBarClose"));
        QVERIFY(close);
        // The bar is the one chordEntersProModeOnce brought up; this case shows none itself and
        // fails if that one has gone by now.
        QVERIFY(host->property("showing").toBool());
        auto *bar = find<QQuickItem>(host, QStringLiteral("snackBar"));
        // Waits until the bar is fully opaque, so that its width is measured and its button
        // clicked after it has finished appearing.
        QVERIFY(waitFor([&] { return bar->opacity() == 1.0; }));
        QCOMPARE(bar->width(), 300.0);
        QCOMPARE(close->property("text").toString(), AppLocalizations::current().close());
        click(close);
        // Checked without waiting: the flag must drop while the click is handled, not after an
        // animation.
        QVERIFY(!host->property("showing").toBool());
    }

    void cleanupTestCase() { closeEngine(_engine); }
};

NIMBORA_UI_TEST_MAIN(TestKeyEventListener)
#include "test_key_event_listener.moc"
