#include "ui_test_support.h"

#include <QRegularExpression>
#include <QTest>

using namespace UiTestSupport;

// Dialogs.make and Dialogs.open give null for a view they cannot make, and say so in the log with
// the file's name and why: a missing dialog is otherwise a button that does nothing.
class TestDialogs : public QObject {
    Q_OBJECT

private slots:
    void viewThatCannotBeMadeIsNamedInTheLog_data() {
        QTest::addColumn<QString>("call");
        QTest::addColumn<QString>("fileName");
        QTest::addColumn<QString>("reason"); // a pattern of what follows the file's name
        const auto row = [](const char *name, const char *call, const char *fileName,
                            const char *reason) {
            QTest::newRow(name) << QString::fromLatin1(call) << QString::fromLatin1(fileName)
                                << QString::fromLatin1(reason);
        };
        row("make, no such file", "make", "NoSuchDialog.qml", "is not a view");
        row("open, no such file", "open", "NoSuchDialog.qml", "is not a view");
        row("make, a path outside the views", "make", "../NoSuchDialog.qml", "is not a view");
        // The test's own resources add BrokenView.qml to the views.
        row("make, does not compile", "make", "BrokenView.qml", ".*NoSuchComponent is not a type");
        row("open, does not compile", "open", "BrokenView.qml", ".*NoSuchComponent is not a type");
    }

    void viewThatCannotBeMadeIsNamedInTheLog() {
        QFETCH(QString, call);
        QFETCH(QString, fileName);
        QFETCH(QString, reason);
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QLatin1Char('^') +
                                                              QRegularExpression::escape(fileName) +
                                                              QLatin1Char(' ') + reason));
        const ShownWindow shown = showInWindow(
            QStringLiteral("Item { id: subject; property var made: Dialogs.%1(\"%2\", subject) }")
                .arg(call, fileName),
            400);
        QVERIFY2(shown, qPrintable(shown.errors));
        QCOMPARE(shown.subject->property("made").value<QObject *>(), nullptr);
    }
};

NIMBORA_UI_TEST_MAIN(TestDialogs)

#include "test_dialogs.moc"
