#include "l10n/app_localizations.h"
#include "ui_test_support.h"
#include "uis/components/custom_uis.h"
#include "uis/components/l10n.h"
#include "uis/device/logs_receiver_dialog.h"
#include "uis/device/sd_card_formatter_dialog.h"

#include <QtTest>

using namespace UiTestSupport;

// The SD card format and log retrieval views: each shape, the buttons the state enables, the
// end steps' message and closing button.
class TestSdCardLogsViews : public QObject {
    Q_OBJECT

private:
    // The cast gives null if the dialog has no such state. Tests check the result once with
    // QVERIFY before they use previewStep(), which does not check it again.
    static StepDialogState *stateOf(QObject *dialog) {
        return qobject_cast<StepDialogState *>(dialog->property("dialogState").value<QObject *>());
    }
    // Steps are named by strings, so the compiler does not notice a step that is renamed in the
    // state; only running the test shows it.
    static void previewStep(QObject *dialog, const char *step) {
        stateOf(dialog)->previewStep(QString::fromLatin1(step));
    }

private slots:
    // The language is global and steps() changes it. The reload comes second because it has to
    // find the new language already set.
    void cleanup() {
        AppLocalizations::setCurrent(QStringLiteral("en"));
        L10n::instance().reload();
    }

    // Four rows and not all eight combinations: each dialog is seen in both languages and both
    // widths, and each width with both languages.
    void steps_data() {
        QTest::addColumn<QString>("dialogType");
        QTest::addColumn<QString>("language");
        QTest::addColumn<int>("width");
        QTest::newRow("sd card en large") << "SDCardFormatterDialog"
                                          << "en" << 800;
        QTest::newRow("sd card ja small") << "SDCardFormatterDialog"
                                          << "ja" << 400;
        QTest::newRow("logs ja large") << "LogsReceiverDialog"
                                       << "ja" << 800;
        QTest::newRow("logs en small") << "LogsReceiverDialog"
                                       << "en" << 400;
    }

    void steps() {
        QFETCH(QString, dialogType);
        QFETCH(QString, language);
        QFETCH(int, width);
        AppLocalizations::setCurrent(language);
        L10n::instance().reload();
        const AppLocalizations &texts = AppLocalizations::current();
        const bool large = CustomUis::largeScreen(width);
        const bool sdCard = dialogType == QLatin1String("SDCardFormatterDialog");

        const ShownWindow shown =
            showInWindow(dialogType + QStringLiteral(" { id: subject }"), width);
        QVERIFY2(shown, qPrintable(shown.errors));
        QObject *dialog = shown.subject;
        QVERIFY(openPopup(dialog));
        StepDialogState *state = stateOf(dialog);
        QVERIFY(state);
        auto item = [&](const char *name) { return find<QQuickItem>(dialog, name); };

        // First step: the title where the shape shows it, Cancel only in the box.
        QCOMPARE(item("appBar")->isVisible(), !large);
        QCOMPARE(item(large ? "boxTitle" : "appBarTitle")->property("text").toString(),
                 sdCard ? texts.formatASdCard() : texts.retrieveLogs());
        QCOMPARE(item("message")->property("text").toString(),
                 sdCard ? texts.formattingASdCardIntroduction()
                        : texts.retrievingLogsIntroduction());
        QCOMPARE(item("cancelButton")->isVisible(), large);
        QQuickItem *next = item(large ? "nextButton" : "appBarNextButton");
        QVERIFY(next->isVisible());
        QVERIFY(item("closeIcon")->isEnabled());

        // Password step: the fields, and "Next" as the state enables it.
        previewStep(dialog, "enteringPassword");
        QVERIFY(item("passwordField")->isVisible());
        QVERIFY(item("userNameField")->isVisible());
        QCOMPARE(next->isEnabled(), state->property("nextEnabled").toBool());
        QVERIFY(next->isEnabled());
        // The sample credentials of a picture reach the fields already shown.
        QCOMPARE(item("userNameField")->property("text").toString(), QStringLiteral("admin"));
        // The texts under the password field of a check that did not go on.
        QVERIFY(QMetaObject::invokeMethod(state, "previewPasswordError",
                                          Q_ARG(QString, QStringLiteral("passwordWrong"))));
        QCOMPARE(item("passwordField")->property("errorText").toString(),
                 texts.passwordIsNotCorrect());
        QVERIFY(QMetaObject::invokeMethod(state, "previewPasswordError",
                                          Q_ARG(QString, QStringLiteral("communicationFailed"))));
        QCOMPARE(item("passwordField")->property("errorText").toString(),
                 texts.couldNotCommunicateWithNetworkCamera());

        if (sdCard) {
            // The quota page: a quota that leaves too little disables "Next" and shows why.
            previewStep(dialog, "inputtingQuotas");
            QVERIFY(!item("passwordField")->isVisible());
            QVERIFY(item("nimboraQuotaField")->isVisible());
            QVERIFY(next->isEnabled());
            state->setProperty("nimboraQuotaText", QStringLiteral("27"));
            QVERIFY(!next->isEnabled());
            QCOMPARE(item("videoQuotaField")->property("text").toString(), QStringLiteral("0"));
            state->setProperty("nimboraQuotaText", QStringLiteral("14"));
            QVERIFY(next->isEnabled());
            QCOMPARE(item("videoQuotaField")->property("text").toString(), QStringLiteral("9"));
            // The page waits for the user, who may also leave it: Cancel in the box, the close
            // icon on a small window.
            QCOMPARE(item("cancelButton")->isVisible(), large);
            QVERIFY(item("closeIcon")->isEnabled());
        }

        // A waiting step: the format's long wait may be left (Cancel in the box, the close icon
        // on a small window); the logs' packing has its own Cancel.
        previewStep(dialog, sdCard ? "formatting" : "prepering");
        QVERIFY(!next->isEnabled());
        QCOMPARE(item("closeIcon")->isEnabled(), sdCard);
        if (large)
            QVERIFY(item("cancelButton")->isVisible());
        if (sdCard) {
            QVERIFY(item("progressBar")->isVisible());
            QVERIFY(state->property("progress").toDouble() > 0);
            QCOMPARE(item("progressBar")->property("value").toDouble(),
                     state->property("progress").toDouble());
            // The quota changes' waits may be stopped: Cancel in the box, the close icon.
            for (const char *step : {"settingQuotasFirst", "settingQuotasSecond"}) {
                previewStep(dialog, step);
                QVERIFY(!next->isEnabled());
                QVERIFY(item("closeIcon")->isEnabled());
                QCOMPARE(item("stopButton")->isVisible(), large);
                QCOMPARE(item("stopButton")->property("text").toString(), texts.cancel());
                QVERIFY(!item("cancelButton")->isVisible());
            }
        }

        // The error step: its message and a button that closes.
        QVERIFY(
            QMetaObject::invokeMethod(state, "previewError",
                                      Q_ARG(QString, sdCard ? QStringLiteral("formattingFailed")
                                                            : QStringLiteral("writingFailed"))));
        QCOMPARE(item("message")->property("text").toString(),
                 sdCard ? texts.formattingFailed() : texts.deviceInfoUnableToWrite());
        previewStep(dialog, "showingError");
        QCOMPARE(item("message")->property("text").toString(),
                 texts.couldNotCommunicateWithNetworkCamera());
        QVERIFY(!next->isVisible());
        QQuickItem *end = item(large ? "endButton" : "appBarEndButton");
        QVERIFY(end->isVisible());
        QCOMPARE(end->property("text").toString(), texts.ok());
        click(end);
        QVERIFY(waitFor([&] { return !dialog->property("visible").toBool(); }));
    }

    // "Next" in the first step of the format dialog asks first; Cancel stays, OK goes on.
    void confirmation_data() {
        QTest::addColumn<bool>("accept");
        QTest::newRow("cancelled") << false;
        QTest::newRow("accepted") << true;
    }

    void confirmation() {
        QFETCH(bool, accept);
        const ShownWindow shown =
            showInWindow(QStringLiteral("SDCardFormatterDialog { id: subject }"), 800);
        QVERIFY2(shown, qPrintable(shown.errors));
        QObject *dialog = shown.subject;
        QVERIFY(openPopup(dialog));
        // The concrete type is needed here for its typed step().
        auto *state = qobject_cast<SDCardFormatterDialogState *>(stateOf(dialog));
        QVERIFY(state);
        // The question is a popup of its own, so its buttons are searched for inside the box and
        // not inside the dialog.
        auto *box = dialog->property("confirmationBox").value<QObject *>();
        QVERIFY(box);

        click(find<QQuickItem>(dialog, "nextButton"));
        // "opened" becomes true only when the popup has finished appearing. Waiting for it keeps
        // the click from hitting a button that is still moving.
        QVERIFY(waitFor([&] { return box->property("opened").toBool(); }));
        click(find<QQuickItem>(box, accept ? "confirmationOk" : "confirmationCancel"));
        QVERIFY(waitFor([&] { return !box->property("visible").toBool(); }));
        // Compared only after the box has gone, when the answer has reached the state.
        QCOMPARE(state->step(), accept ? SDCardFormatterDialogState::Step::enteringPassword
                                       : SDCardFormatterDialogState::Step::introducing);
    }
};

NIMBORA_UI_TEST_MAIN(TestSdCardLogsViews)
#include "test_sd_card_logs_views.moc"
