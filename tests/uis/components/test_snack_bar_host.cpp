#include "ui_test_support.h"
#include "uis/components/snack_bars.h"

#include <QtTest>

using namespace UiTestSupport;

// The window's snack bars stand above every dialog, also a modal one that fills the window, and
// their "Close" still reaches them there.
class TestSnackBarHost : public QObject {
    Q_OBJECT

private slots:
    void showsAboveAFullWindowModalDialog_data() {
        QTest::addColumn<bool>("modal");
        QTest::addColumn<bool>("dismissible");
        QTest::newRow("modal dialog") << true << false;
        QTest::newRow("modal dialog closed by a click outside") << true << true;
        QTest::newRow("no dialog") << false << false;
    }
    void showsAboveAFullWindowModalDialog() {
        QFETCH(bool, modal);
        QFETCH(bool, dismissible);
        auto *engine = new QQmlApplicationEngine(this);
        engine->addImportPath(QStringLiteral("qrc:/qt/qml"));
        engine->loadData(R"(
            import QtQuick
            import QtQuick.Controls
            import Nimbora
            ApplicationWindow {
                width: 420; height: 800; visible: true
                property alias dialog: dialog
                SnackBarHost { objectName: "snackBars" }
                Popup {
                    id: dialog
                    modal: true
                    closePolicy: Popup.NoAutoClose
                    width: parent.width; height: parent.height
                    Rectangle { anchors.fill: parent; color: "white" }
                }
            })");
        QCOMPARE(engine->rootObjects().size(), 1);
        auto *window = qobject_cast<QQuickWindow *>(engine->rootObjects().first());
        QVERIFY(QTest::qWaitForWindowExposed(window));
        auto *dialog = window->property("dialog").value<QObject *>();
        if (dismissible)
            dialog->setProperty("closePolicy", 0x011); // CloseOnEscape | CloseOnPressOutside
        if (modal) {
            QMetaObject::invokeMethod(dialog, "open");
            QVERIFY(waitFor([&] { return dialog->property("opened").toBool(); }));
        }

        SnackBars::show(QStringLiteral("Copied!"));
        auto *host = find<QQuickItem>(window, QStringLiteral("snackBars"));
        auto *bar = find<QQuickItem>(host, QStringLiteral("snackBar"));
        auto *close = find<QQuickItem>(host, QStringLiteral("snackBarClose"));
        QVERIFY(host && bar && close);
        QVERIFY(waitFor([&] { return bar->opacity() == 1.0; }));
        // A click on "Close" goes through the window like the user's: it reaches the bar only when
        // the bar is drawn above the dialog.
        click(close);
        // At once: the bar would also go by itself after its display time.
        QVERIFY2(!host->property("showing").toBool(), "the click did not reach the snack bar");
        // Closing the bar is no click outside the dialog.
        QCOMPARE(dialog->property("opened").toBool(), modal);
        closeEngine(engine);
    }
};

NIMBORA_UI_TEST_MAIN(TestSnackBarHost)

#include "test_snack_bar_host.moc"
