// The admin password dialog: its outcomes against a simulated camera, and its view.

#include "l10n/app_localizations.h"
#include "lapi_simulated_camera.h"
#include "test_support.h"
#include "ui_test_support.h"
#include "uis/components/password_field_accessible.h"
#include "uis/device/admin_password_inputter_dialog.h"

#include <QAccessible>
#include <QGuiApplication>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QTest>

#include <memory>

using TestSupport::await;

namespace {
const QString cameraAddress = QStringLiteral("127.0.7.3");
const QString loginRequest = QStringLiteral("PUT /LAPI/V1.0/System/Security/Login");
} // namespace

// All tests share one simulated camera, started once and put back to its normal behaviour before
// each row, while each test makes its own dialog state or view. Camera settings have to be made
// before accept(), because the check starts there.
class TestAdminPasswordInputterDialog : public QObject {
    Q_OBJECT

    std::unique_ptr<LapiSimulatedCamera> camera;

    // A state aimed at the simulated camera. The 300 ms transfer timeout makes the tests with a
    // silent camera fail quickly, well inside the 10 seconds that settled() allows.
    std::unique_ptr<AdminPasswordInputterDialogState> dialog() {
        auto state = std::make_unique<AdminPasswordInputterDialogState>();
        state->setIpAddress(cameraAddress);
        state->connector().setTransferTimeout(std::chrono::milliseconds(300));
        return state;
    }

    // Waits until the running check is over.
    static bool settled(AdminPasswordInputterDialogState &state) {
        // Runs the event loop while waiting, which the check needs to make progress. A false
        // result means the check was still running after 10 seconds.
        return QTest::qWaitFor([&] { return !state.checking(); }, 10000);
    }

private slots:
    void initTestCase() {
        // "Adm1n!" is the password this camera accepts; the tests below rely on it wherever they
        // expect a log-in to get past the digest stage.
        camera = std::make_unique<LapiSimulatedCamera>(cameraAddress,
                                                       QJsonObject{{"adminPassword", "Adm1n!"}});
        QVERIFY2(camera->started(), "the camera simulator did not start");
    }
    void cleanupTestCase() { camera.reset(); }
    void init() {
        // Names every setting that a test here changes, so that none leaks into the next row. A
        // test that starts using another setting must add its normal value here.
        QVERIFY(camera->configure({{"silent", false},
                                   {"noChallenge", false},
                                   {"noAuth", false},
                                   {"responseCode", 0},
                                   {"rawBodies", QJsonObject()},
                                   {"digestVariant", QString()}}));
        // Request counts such as 0, 1 or 2 in the tests start from this point.
        camera->clearRequests();
    }
    // Runs after a failed row too, so a Japanese row cannot leave its language to the tests that
    // follow.
    void cleanup() { AppLocalizations::setCurrent("en"); }

    void outcomes_data() {
        QTest::addColumn<QJsonObject>("camera");
        QTest::addColumn<QString>("password");
        QTest::addColumn<QString>("language");
        QTest::addColumn<bool>("accepted");
        QTest::addColumn<QString>("errorText");

        QTest::newRow("accepted") << QJsonObject{} << "Adm1n!"
                                  << "en" << true << "";
        // The password is right, but the body of the answer reports code 1. The dialog must read
        // the body too and not settle for a completed exchange.
        QTest::newRow("log-in answered with code 1") << QJsonObject{{"responseCode", 1}} << "Adm1n!"
                                                     << "en" << false << "Password is not correct";
        // An answer that cannot be read counts as a wrong password, not as a communication
        // failure.
        QTest::newRow("log-in answer not JSON, ja")
            << QJsonObject{{"rawBodies", QJsonObject{{loginRequest, "<html/>"}}}} << "Adm1n!"
            << "ja" << false << "パスワードが正しくありません";
        // The camera itself turns this password down, with no special setting; the user sees the
        // same text as for code 1.
        QTest::newRow("refused at the digest stage") << QJsonObject{} << "wrong"
                                                     << "en" << false << "Password is not correct";
        QTest::newRow("silent camera, ja")
            << QJsonObject{{"silent", true}} << "Adm1n!"
            << "ja" << false << "ネットワークカメラと正しく通信できませんでした。";
        // A 401 that carries no challenge gives the program nothing to answer, so it is reported
        // as a communication failure and the password is not blamed.
        QTest::newRow("401 without challenge")
            << QJsonObject{{"noChallenge", true}} << "Adm1n!"
            << "en" << false << "Could not communicate properly with the network camera.";
        // A camera that never asks for a password accepts any: the password is not verified.
        QTest::newRow("log-in accepted without a challenge")
            << QJsonObject{{"noAuth", true}} << "anything"
            << "en" << false
            << "The network camera did not ask for a password, so the password could not be "
               "verified.";
        QTest::newRow("log-in accepted without a challenge, ja")
            << QJsonObject{{"noAuth", true}} << "anything"
            << "ja" << false
            << "ネットワークカメラがパスワードを要求しなかったため、パスワードを確認できませんでし"
               "た。";
        // Has a message of its own, apart from both the wrong password and the communication
        // failure.
        QTest::newRow("a challenge this program cannot answer, ja")
            << QJsonObject{{"digestVariant", "sha512"}} << "Adm1n!"
            << "ja" << false << "カメラが求める認証方式にこのプログラムは対応していません。";
    }
    void outcomes() {
        QFETCH(QJsonObject, camera);
        QFETCH(QString, password);
        QFETCH(QString, language);
        QFETCH(bool, accepted);
        QFETCH(QString, errorText);
        AppLocalizations::setCurrent(language);
        // The fetched column named camera hides the member of that name, hence the this-> here and
        // below.
        QVERIFY(this->camera->configure(camera));

        auto state = dialog();
        QSignalSpy finished(state.get(), &AdminPasswordInputterDialogState::finished);
        QSignalSpy cancelled(state.get(), &AdminPasswordInputterDialogState::cancelled);
        state->setPassword(password);
        state->accept();
        // The check is marked as running by the time accept() returns; its outcome comes later,
        // while settled() runs the event loop.
        QVERIFY(state->checking());
        QVERIFY(settled(*state));

        // Only an accepted password closes the dialog. After a failure it stays open for another
        // try, and neither finished nor cancelled is emitted.
        QCOMPARE(state->closed(), accepted);
        QCOMPARE(finished.size(), accepted ? 1 : 0);
        if (accepted)
            QCOMPARE(finished.first().first().toString(), password);
        QCOMPARE(cancelled.size(), 0);
        QCOMPARE(state->errorText(), errorText);
        // The typed text stays in the field after a failure.
        QCOMPARE(state->password(), password);
        // The check logs in as "admin".
        const QJsonArray requests = this->camera->newRequests();
        // Skipped when the last request carried no credentials, as with a camera that never sent a
        // challenge to answer.
        if (!requests.isEmpty() && !requests.last()["authorization"].isNull())
            QVERIFY(requests.last()["authorization"].toString().startsWith(
                "Digest username=\"admin\""));
    }

    // The result is read from the field at closing time, not remembered from accept(). Here
    // "Adm1n!" passes the check, while the caller receives "Adm1n!-edited".
    void resultIsTheTextWhenTheDialogCloses() {
        auto state = dialog();
        state->setPassword("Adm1n!");
        state->accept();
        // Typed while the check runs: the camera saw the first text, the caller gets this one.
        state->setPassword("Adm1n!-edited");
        const std::optional<QString> result = await(state->result());
        QCOMPARE(result, std::optional<QString>("Adm1n!-edited"));
    }

    // No password is set, and the dialog does not stop the empty one itself. Two requests are
    // expected: the first draws the camera's challenge, the second answers it.
    void emptyPasswordIsSentUnchanged() {
        auto state = dialog();
        state->accept();
        QVERIFY(settled(*state));
        // The camera decides: it refused the empty password at the digest stage.
        QCOMPARE(camera->newRequests().size(), 2);
        QVERIFY(!state->closed());
    }

    void cancelAfterAFailureGivesNoValue() {
        auto state = dialog();
        QSignalSpy cancelled(state.get(), &AdminPasswordInputterDialogState::cancelled);
        // Makes the right password fail, so that the dialog is still open and showing an error
        // when it is cancelled.
        QVERIFY(camera->configure({{"responseCode", 1}}));
        state->setPassword("Adm1n!");
        state->accept();
        QVERIFY(settled(*state));
        QVERIFY(state->passwordWrong());
        state->cancel();
        QCOMPARE(cancelled.size(), 1);
        QVERIFY(state->closed());
        // Asked for only after the dialog has closed, so the result must remain available. The
        // missing value marks a cancel and stays distinct from an empty password.
        QCOMPARE(await(state->result()), std::nullopt);
        // A closed dialog ignores further actions.
        state->accept();
        // Since accept() sets checking() before it returns, a false value right here shows that no
        // check was started.
        QVERIFY(!state->checking());
    }

    // A previewed step shows what the real one shows, and asks the camera nothing.
    void preview_data() {
        QTest::addColumn<QString>("step");
        QTest::addColumn<QString>("errorText");
        QTest::addColumn<bool>("checking");
        QTest::newRow("inputting") << "inputting"
                                   << "" << false;
        QTest::newRow("checking") << "checking"
                                  << "" << true;
        QTest::newRow("passwordWrong") << "passwordWrong"
                                       << "Password is not correct" << false;
        // The expected text is looked up while the table is built, so the language must be the
        // same then as when the row runs. Restoring English in cleanup() keeps the earlier
        // Japanese rows from upsetting that.
        QTest::newRow("communicationFailed")
            << "communicationFailed"
            << AppLocalizations::current().adminPasswordCommunicationFailed() << false;
        QTest::newRow("passwordNotAsked")
            << "passwordNotAsked" << AppLocalizations::current().adminPasswordNotAsked() << false;
    }
    void preview() {
        QFETCH(QString, step);
        auto state = dialog();
        QSignalSpy errorChanged(state.get(), &AdminPasswordInputterDialogState::errorChanged);
        state->previewStep(step);
        QCOMPARE(state->stepName(), step);
        // QTEST compares with the named column directly, which is why only the step is fetched
        // above.
        QTEST(state->errorText(), "errorText");
        QTEST(state->checking(), "checking");
        QVERIFY(!state->closed());
        // A previewed error must look like a real one: the view is notified through errorChanged,
        // and the field holds some text, as it would after a failed attempt.
        if (!state->errorText().isEmpty()) {
            QVERIFY(errorChanged.count() > 0);
            QVERIFY(!state->password().isEmpty());
        }
        QCOMPARE(camera->newRequests().size(), 0);
    }

    // Both kinds of failure are covered, because each sets its own flag and clear() has to reset
    // the two of them along with the text.
    void clearEmptiesTheFieldAndTheError_data() {
        QTest::addColumn<QJsonObject>("camera");
        QTest::newRow("after a wrong password") << QJsonObject{{"responseCode", 1}};
        QTest::newRow("after a communication failure") << QJsonObject{{"silent", true}};
    }
    void clearEmptiesTheFieldAndTheError() {
        QFETCH(QJsonObject, camera);
        QVERIFY(this->camera->configure(camera));
        auto state = dialog();
        state->setPassword("Adm1n!");
        state->accept();
        QVERIFY(settled(*state));
        QVERIFY(!state->errorText().isEmpty());
        // Typing does not clear the error; the clear icon does.
        state->setPassword("Adm1n!x");
        QVERIFY(!state->errorText().isEmpty());
        state->clear();
        QCOMPARE(state->password(), QString());
        QCOMPARE(state->errorText(), QString());
        QVERIFY(!state->passwordWrong());
        QVERIFY(!state->communicationFailed());
    }

    // One state goes through both attempts. The camera is switched from code 1 to code 0 in
    // between, so the second accept() must start a fresh check and not reuse the first outcome.
    void laterSuccessClosesTheDialog() {
        QVERIFY(camera->configure({{"responseCode", 1}}));
        auto state = dialog();
        state->setPassword("Adm1n!");
        state->accept();
        QVERIFY(settled(*state));
        QVERIFY(state->passwordWrong());
        QVERIFY(camera->configure({{"responseCode", 0}}));
        state->accept();
        QCOMPARE(await(state->result()), std::optional<QString>("Adm1n!"));
    }

    // The silent camera keeps the first check pending, so the second accept() is sure to arrive
    // during it. A single recorded request proves that it started nothing.
    void secondOkWhileCheckingIsIgnored() {
        QVERIFY(camera->configure({{"silent", true}}));
        auto state = dialog();
        state->setPassword("Adm1n!");
        state->accept();
        state->accept();
        QVERIFY(settled(*state));
        QCOMPARE(camera->newRequests().size(), 1);
    }

    void dialogMayCloseWhileChecking() {
        QVERIFY(camera->configure({{"silent", true}}));
        auto state = dialog();
        state->setPassword("Adm1n!");
        state->accept();
        // Destroys the state with its request still unanswered. The wait below is twice the 300 ms
        // timeout, so the request ends after the dialog is gone; a late callback into the dead
        // state would show up there as a crash.
        state.reset();
        // The check ends on its own without touching the dialog.
        QTest::qWait(600);
    }

    void showPasswordChangesOnlyTheDrawing() {
        auto state = dialog();
        state->setPassword("Adm1n!");
        state->setShowPassword(true);
        QVERIFY(state->showPassword());
        QCOMPARE(state->password(), "Adm1n!");
        state->setShowPassword(false);
        QCOMPARE(state->password(), "Adm1n!");
    }

    // The view: obscured field, switch, error line, buttons; OK with the right password closes.
    void view_data() {
        QTest::addColumn<int>("width");
        QTest::newRow("large") << 1024;
        QTest::newRow("small") << 360;
    }
    void view() {
        QFETCH(int, width);
        // The dialog is created from QML, as in the program, and makes its own state. The test
        // reaches that state through the dialogState property and compares it with what the items
        // show.
        const UiTestSupport::ShownWindow shown = UiTestSupport::showInWindow(
            QStringLiteral("AdminPasswordInputterDialog { id: subject; ipAddress: \"%1\" }")
                .arg(cameraAddress),
            width, 640);
        QVERIFY2(shown, qPrintable(shown.errors));
        QQuickWindow *window = shown.window;
        QObject *dialog = shown.subject;
        auto *state = dialog->property("dialogState").value<AdminPasswordInputterDialogState *>();
        QVERIFY(state);
        QVERIFY(UiTestSupport::openPopup(dialog));
        QVERIFY(dialog->property("width").toReal() < window->width());

        auto *field = UiTestSupport::find<QQuickItem>(dialog, "adminPasswordField");
        auto *error = UiTestSupport::find<QQuickItem>(dialog, "adminPasswordError");
        auto *show = UiTestSupport::find<QQuickItem>(dialog, "adminPasswordShow");
        auto *ok = UiTestSupport::find<QQuickItem>(dialog, "adminPasswordOk");
        QVERIFY(field && error && show && ok);
        QCOMPARE(field->property("passwordCharacter").toString(), "•");
        QCOMPARE(field->property("echoMode").toInt(), 2); // TextInput.Password
        QVERIFY(!error->isVisible());

        // Typed without clicking the field first, so this also checks that opening the dialog
        // gives the field the keyboard focus.
        UiTestSupport::typeText(window, "Adm1n!");
        QCOMPARE(state->password(), "Adm1n!");
        UiTestSupport::click(show);
        QCOMPARE(field->property("echoMode").toInt(), 0); // TextInput.Normal
        QVERIFY(state->showPassword());

        // First attempt: the camera answers with code 1, so the error line must appear and the
        // dialog stays open for the steps below.
        QVERIFY(camera->configure({{"responseCode", 1}}));
        UiTestSupport::click(ok);
        QVERIFY(QTest::qWaitFor([&] { return error->isVisible(); }, 5000));
        QCOMPARE(error->property("text").toString(), "Password is not correct");

        QVERIFY(camera->configure({{"responseCode", 0}}));
        auto *clear = UiTestSupport::find<QQuickItem>(dialog, "adminPasswordClear");
        UiTestSupport::click(clear);
        QCOMPARE(field->property("text").toString(), QString());
        QVERIFY(!error->isVisible());
        // The click on the clear icon may have moved the focus, so the field takes it back before
        // the keys are sent.
        field->forceActiveFocus();
        UiTestSupport::typeText(window, "Adm1n!");
        // Attached only before the second attempt, whose success must emit finished exactly once.
        QSignalSpy finished(state, &AdminPasswordInputterDialogState::finished);
        UiTestSupport::click(ok);
        QVERIFY(QTest::qWaitFor([&] { return !dialog->property("visible").toBool(); }, 5000));
        QCOMPARE(finished.size(), 1);
        QCOMPARE(finished.first().first().toString(), "Adm1n!");
    }

    // Through the accessibility interface a password field is a password field with its name,
    // and tells no text: neither while it is hidden on screen nor once it was shown and hidden
    // again. (A field with an accessible name has its interface whether or not a screen reader
    // runs, which this offscreen test has not.)
    void passwordFieldTellsNoText() {
        // As the program does once its window is loaded, Qt Quick's own factory installed.
        QVERIFY(UiTestSupport::showInWindow(QStringLiteral("Item { id: subject }"), 100));
        PasswordFieldAccessible::install();
        const UiTestSupport::ShownWindow shown = UiTestSupport::showInWindow(
            QStringLiteral("TextField { id: subject; Accessible.name: \"Password\"; "
                           "echoMode: TextInput.Password; focus: true }"),
            400);
        QVERIFY2(shown, qPrintable(shown.errors));
        auto *field = qobject_cast<QQuickItem *>(shown.subject);
        QVERIFY(field);
        field->forceActiveFocus();
        UiTestSupport::typeText(shown.window, "Adm1n!");
        QCOMPARE(field->property("text").toString(), "Adm1n!");

        // Qt keeps and owns this interface, so the test does not delete it. The same pointer is
        // used below while the echo mode changes, and its answers must follow the field.
        QAccessibleInterface *accessible = QAccessible::queryAccessibleInterface(field);
        QVERIFY(accessible);
        QCOMPARE(accessible->role(), QAccessible::EditableText);
        QVERIFY(accessible->state().passwordEdit);
        QVERIFY(accessible->state().focused);
        QCOMPARE(accessible->text(QAccessible::Name), "Password");
        QVERIFY(accessible->rect().isValid());
        QVERIFY(accessible->parent());

        // Tries each way a screen reader could get at the text: the descriptive texts, the text
        // interface and the value interface. The last two may be null, which counts as telling
        // nothing.
        const auto tellsThePassword = [accessible] {
            for (const QAccessible::Text kind :
                 {QAccessible::Name, QAccessible::Description, QAccessible::Value,
                  QAccessible::Help, QAccessible::Accelerator}) {
                if (accessible->text(kind).contains("Adm1n!"))
                    return true;
            }
            if (QAccessibleTextInterface *text = accessible->textInterface()) {
                if (text->text(0, text->characterCount()).contains("Adm1n!") ||
                    text->textAtOffset(0, QAccessible::LineBoundary, nullptr, nullptr)
                        .contains("Adm1n!"))
                    return true;
            }
            if (QAccessibleValueInterface *value = accessible->valueInterface())
                return value->currentValue().toString().contains("Adm1n!");
            return false;
        };
        QVERIFY(!tellsThePassword());
        // While the text is shown, the field must stop reporting itself as a password field.
        // Hiding it again has to bring back both the flag and the silence.
        field->setProperty("echoMode", 0); // shown
        QVERIFY(!accessible->state().passwordEdit);
        field->setProperty("echoMode", 2); // and hidden again
        QVERIFY(!tellsThePassword());
        QVERIFY(accessible->state().passwordEdit);
    }

    // A field whose interface was made while it still showed its text (before a binding set
    // its echo mode, as a dialog's field is made) hides the password typed once it is hidden.
    void fieldHiddenAfterItsInterfaceWasMadeTellsNoText() {
        QVERIFY(UiTestSupport::showInWindow(QStringLiteral("Item { id: subject }"), 100));
        PasswordFieldAccessible::install();
        const UiTestSupport::ShownWindow shown = UiTestSupport::showInWindow(
            QStringLiteral("TextField { id: subject; Accessible.name: \"Password\"; focus: true }"),
            400);
        QVERIFY2(shown, qPrintable(shown.errors));
        auto *field = qobject_cast<QQuickItem *>(shown.subject);
        QAccessibleInterface *accessible = QAccessible::queryAccessibleInterface(field);
        // With the text still shown, the field does offer a text interface. This is the starting
        // point that makes its absence after hiding meaningful.
        QVERIFY(accessible && accessible->textInterface());
        field->setProperty("echoMode", 2);
        field->forceActiveFocus();
        UiTestSupport::typeText(shown.window, "Adm1n!");
        // The interface is the one made before the field was hidden, not a new one, so it must
        // decide at each query what it may tell.
        QCOMPARE(QAccessible::queryAccessibleInterface(field), accessible);
        QVERIFY(accessible->state().passwordEdit);
        QCOMPARE(accessible->text(QAccessible::Name), "Password");
        QVERIFY(!accessible->textInterface());
        QVERIFY(!accessible->valueInterface());
        QVERIFY(!accessible->text(QAccessible::Value).contains("Adm1n!"));
    }

    void clickOutsideCancels() {
        const UiTestSupport::ShownWindow shown = UiTestSupport::showInWindow(
            QStringLiteral("AdminPasswordInputterDialog { id: subject; ipAddress: \"127.0.7.3\" }"),
            1024, 640);
        QVERIFY2(shown, qPrintable(shown.errors));
        QQuickWindow *window = shown.window;
        QObject *dialog = shown.subject;
        auto *state = dialog->property("dialogState").value<AdminPasswordInputterDialogState *>();
        QSignalSpy cancelled(state, &AdminPasswordInputterDialogState::cancelled);
        QMetaObject::invokeMethod(dialog, "open");
        // Waits for opened rather than visible, so the dialog has finished its opening transition
        // before the click is sent.
        QVERIFY(QTest::qWaitFor([&] { return dialog->property("opened").toBool(); }, 3000));
        // A point near the window's top left corner, which has to lie outside the dialog for the
        // click to cancel it.
        QTest::mouseClick(window, Qt::LeftButton, {}, QPoint(5, 5));
        QVERIFY(QTest::qWaitFor([&] { return !dialog->property("visible").toBool(); }, 3000));
        // The click must end in the state's own cancel, exactly once; hiding the popup alone would
        // leave a caller waiting for the result.
        QCOMPARE(cancelled.size(), 1);
    }
};

NIMBORA_LOOPBACK_UI_TEST_MAIN(TestAdminPasswordInputterDialog)

#include "test_admin_password_inputter_dialog.moc"
