/*
 * Puts a name containing markup into three information views and checks that each displays it
 * literally. Each data row supplies the QML of one view and whether it is a popup, which has to be
 * opened before its labels are examined. The test then finds the label by its text and checks both
 * its declared format and its laid-out width.
 */
#include "l10n/app_localizations.h"
#include "ui_test_support.h"

#include <QQuickItem>
#include <QTest>

using namespace UiTestSupport;

// Names from a camera or the cloud are shown as they are: markup in a name is neither rendered
// nor followed (an <img> in a camera name would make the program fetch that address).
class TestPlainTextLabels : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { AppLocalizations::setCurrent(QStringLiteral("en")); }

    void outsideTextIsShownLiterally_data() {
        QTest::addColumn<QString>("qml");
        QTest::addColumn<bool>("popup");
        const QString name = QStringLiteral("<b>x</b>");
        QTest::newRow("information row") << QStringLiteral("InformationRow { id: subject; "
                                                           "iconName: \"badge\"; title: \"Name\"; "
                                                           "value: \"%1\" }")
                                                .arg(name)
                                         << false;
        QTest::newRow("cloud camera information")
            << QStringLiteral("CloudDeviceInformationDialog { id: subject; camera: ({ id: \"c\", "
                              "name: \"%1\", modelName: \"M\", serialNumber: \"S\" }) }")
                   .arg(name)
            << true;
        // This dialog receives its fields through a call on its state once it is complete, not
        // through a property.
        QTest::newRow("local camera information")
            << QStringLiteral("LocalDeviceInformationDialog { id: subject\n"
                              "  Component.onCompleted: dialogState.setDeviceFields("
                              "\"127.0.59.250\", \"%1\", \"M\", \"S\") }")
                   .arg(name)
            << true;
    }

    void outsideTextIsShownLiterally() {
        QFETCH(QString, qml);
        QFETCH(bool, popup);
        // The reference label, a single "x", gives the width of one character to measure against.
        const ShownWindow shown = showInWindow(
            qml + QStringLiteral(
                      "\nLabel { objectName: \"reference\"; text: \"x\"; font.pixelSize: 13 }"),
            1024, 700);
        QVERIFY2(shown, qPrintable(shown.errors));
        if (popup)
            QVERIFY(openPopup(shown.subject));

        QQuickItem *label = nullptr;
        // Several values share this object name, so the text picks the right one. The text
        // property keeps its source even when markup is rendered, so a match alone proves nothing
        // about the display.
        for (QQuickItem *candidate : findAll(shown.subject, QStringLiteral("informationValue")))
            if (candidate->property("text").toString() == QStringLiteral("<b>x</b>"))
                label = candidate;
        QVERIFY(label);
        QCOMPARE(label->property("textFormat").toInt(), int(Qt::PlainText));
        // Shown as eight characters, not as one bold "x".
        auto *reference = find<QQuickItem>(shown.window, QStringLiteral("reference"));
        QVERIFY(reference);
        // The factor leaves room for narrow characters and differing fonts: if "x" were 7 wide,
        // the limit would be 28, which one bold "x" stays far below and eight characters exceed.
        QVERIFY(label->property("contentWidth").toReal() >
                4 * reference->property("contentWidth").toReal());
    }
};

NIMBORA_UI_TEST_MAIN(TestPlainTextLabels)

#include "test_plain_text_labels.moc"
