#include "ui_test_support.h"
#include "uis/components/first_frame.h"

#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QtTest>

#include <memory>

using namespace UiTestSupport;

// Work handed to FirstFrame waits for the window's first frame, then runs in the order it was
// handed in, one piece per turn of the event loop; a piece whose owner has gone is dropped.
class TestFirstFrame : public QObject {
    Q_OBJECT

private slots:
    void waitsForTheFirstFrameThenRunsInOrder() {
        QQuickWindow window;
        window.resize(200, 100);
        QStringList ran;
        QObject first, second, third;
        FirstFrame::whenShown(&window, &first, [&] { ran << QStringLiteral("scan"); });
        FirstFrame::whenShown(&window, &second, [&] { ran << QStringLiteral("store"); });
        FirstFrame::whenShown(&window, &third, [&] { ran << QStringLiteral("keys"); });
        QCoreApplication::processEvents();
        QVERIFY(ran.isEmpty()); // not shown yet

        window.show();
        QVERIFY(waitFor([&] { return ran.size() == 3; }));
        QCOMPARE(ran, QStringList({QStringLiteral("scan"), QStringLiteral("store"),
                                   QStringLiteral("keys")}));

        // Once the window has been shown, later work runs on a later turn of the loop.
        bool later = false;
        FirstFrame::whenShown(&window, &first, [&] { later = true; });
        QVERIFY(!later);
        QVERIFY(waitFor([&] { return later; }));
    }

    void dropsWorkWhoseOwnerHasGone() {
        QStringList ran;
        QObject kept;
        auto gone = std::make_unique<QObject>();
        FirstFrame::whenShown(nullptr, &kept, [&] { ran << QStringLiteral("a"); });
        FirstFrame::whenShown(nullptr, gone.get(), [&] { ran << QStringLiteral("gone"); });
        FirstFrame::whenShown(nullptr, &kept, [&] { ran << QStringLiteral("b"); });
        gone.reset();
        QVERIFY(waitFor([&] { return ran.size() == 2; }));
        QCoreApplication::processEvents();
        QCOMPARE(ran, QStringList({QStringLiteral("a"), QStringLiteral("b")}));
    }

    // The QML form: FirstFrame.call(item, function) calls the function once the item's window
    // has shown its first frame.
    void callsAQmlFunction() {
        QQmlEngine engine;
        engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
        QQmlComponent component(&engine);
        component.setData("import QtQuick\n"
                          "import Nimbora\n"
                          "Window {\n"
                          "    property int calls: 0\n"
                          "    width: 200; height: 100\n"
                          "    Item { id: inner; Component.onCompleted: FirstFrame.call(inner, "
                          "() => calls++) }\n"
                          "}\n",
                          QUrl());
        std::unique_ptr<QObject> root(component.create());
        QVERIFY2(root, qPrintable(component.errorString()));
        auto *window = qobject_cast<QQuickWindow *>(root.get());
        QCoreApplication::processEvents();
        QCOMPARE(root->property("calls").toInt(), 0);
        window->show();
        QVERIFY(waitFor([&] { return root->property("calls").toInt() == 1; }));
    }
};

NIMBORA_UI_TEST_MAIN(TestFirstFrame)
#include "test_first_frame.moc"
