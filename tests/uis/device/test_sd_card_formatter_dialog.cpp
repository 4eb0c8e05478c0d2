// The SD card workflow against a simulated camera that restarts after a format, on a scaled clock:
// every step, the quota page's rules, and the ways a camera lets the workflow down.

#include "core/clock.h"
#include "l10n/app_localizations.h"
#include "lapi_simulated_camera.h"
#include "test_support.h"
#include "ui_test_support.h"
#include "uis/device/sd_card_formatter_dialog.h"
#include "workflows/sd_card_formatting.h"

#include <QGuiApplication>
#include <QJsonObject>
#include <QSignalSpy>
#include <QTest>

#include <memory>

namespace {
// An address of its own in the loopback range, so requests stay on this machine. passwordCheck()
// uses a second one from the same range, where this test starts no camera.
const QString cameraAddress = QStringLiteral("127.0.12.3");
// Slow waits a thousand times faster, in the program and in the simulated camera.
constexpr double timeScale = 0.001;

using Step = SDCardFormatterDialogState::Step;
using ErrorCode = SDCardFormatterDialogState::ErrorCode;
} // namespace

class TestSDCardFormatterDialog : public QObject {
    Q_OBJECT

    std::unique_ptr<LapiSimulatedCamera> camera;

    // The default password is the one the simulated camera accepts; another one makes the check
    // fail. The caller owns the state and may destroy it in the middle of the work, as
    // dialogMayCloseWhileWaiting() does.
    std::unique_ptr<SDCardFormatterDialogState> dialog(const QString &password = "admin") {
        auto state = std::make_unique<SDCardFormatterDialogState>();
        state->setDevice(Device{cameraAddress, {}, {}, {}});
        state->setUserName("admin");
        state->setPassword(password);
        return state;
    }

    // Through the confirmation to the password check.
    void startFormatting(SDCardFormatterDialogState &state) {
        // The first next() only asks for confirmation, confirm(true) moves on to the password
        // step, and the second next() starts the check. The check is still running when this
        // helper returns, so callers wait for its outcome. A failing QCOMPARE here returns from
        // the helper only, not from the test that called it.
        state.next();
        state.confirm(true);
        QCOMPARE(state.step(), Step::enteringPassword);
        state.next();
    }

    // A fresh card made from these settings (and the end of any restart).
    void cardSettings(const QJsonObject &settings) {
        // The id differs on every call, so the same capacity and flags sent twice still describe a
        // new card and not the one already formatted.
        QJsonObject withId = settings;
        withId.insert("cardId", ++cards);
        QVERIFY(camera->configure({{"sdCard", withId}}));
    }
    // Counted up before use, so the first card is 1. It is not reset between tests, which keeps an
    // id from coming back during the run.
    int cards = 0;

    // The card in the camera now; the camera makes it from the settings when it is first used.
    QJsonObject card() {
        const QJsonObject card = camera->state()["sdCard"].toObject();
        return card["cardId"].toInt() == cards ? card : QJsonObject{{"formats", 0}};
    }

private slots:
    void initTestCase() {
        // The program's clock and the environment variable get the same factor, and both are set
        // before the camera is built: a process that is already running would not see a later
        // change to the environment.
        Clock::setTimeScale(timeScale);
        qputenv("NIMBORA_TIME_SCALE", QByteArray::number(timeScale));
        camera = std::make_unique<LapiSimulatedCamera>(cameraAddress);
        QVERIFY2(camera->started(), "the camera simulator did not start");
    }
    void cleanupTestCase() { camera.reset(); }
    void init() {
        // A fresh 30,000-MB card that restarts for a moment after a format.
        cardSettings({{"capacityMB", 30000}, {"formatOffAirMs", 60000}});
        // Tests that read newRequests() rely on starting with an empty log.
        camera->clearRequests();
    }
    // The language is global. Resetting it here and not at the end of japaneseTexts() also covers
    // a comparison that fails halfway and leaves the test early.
    void cleanup() { AppLocalizations::setCurrent(QStringLiteral("en")); }

    void formatsAndSetsTheQuotas() {
        auto state = dialog();
        QSignalSpy progress(state.get(), &SDCardFormatterDialogState::progressChanged);
        QList<Step> steps;
        connect(state.get(), &StepDialogState::stepChanged, this, [&] {
            steps << state->step();
            // While busy "Next" is off; only the format's wait may be left.
            if (state->busy())
                QVERIFY(!state->nextEnabled() &&
                        state->closable() == (state->step() == Step::formatting));
        });
        startFormatting(*state);
        QTRY_VERIFY_WITH_TIMEOUT(state->step() == Step::inputtingQuotas || state->ended(), 20000);
        QCOMPARE(steps,
                 QList<Step>({Step::enteringPassword, Step::formatting, Step::inputtingQuotas}));
        // The camera went off the air once and came back.
        QCOMPARE(card()["formats"].toInt(), 1);
        QCOMPARE(card()["offAirPeriods"].toInt(), 1);
        // Ten ticks and the indeterminate bar.
        QVERIFY(progress.count() >= 10);

        // 30,000 MB: 29 GB free, half of it for Nimbora, 3/3/9 for the rest.
        QCOMPARE(state->message(), "This SD card has $29 GB of free space. Input a quota that is "
                                   "used by Nimbora.");
        QCOMPARE(state->nimboraQuotaText(), "14");
        QCOMPARE(state->snapshotQuotaText(), "3");
        QCOMPARE(state->smartSnapshotQuotaText(), "3");
        QCOMPARE(state->videoQuotaText(), "9");
        QVERIFY(state->nextEnabled());

        camera->clearRequests();
        state->next();
        QTRY_VERIFY_WITH_TIMEOUT(state->ended(), 20000);
        QCOMPARE(steps.mid(3), QList<Step>({Step::settingQuotasFirst, Step::settingQuotasSecond,
                                            Step::finished}));
        QCOMPARE(state->message(), "This SD card is successfully formatted!");
        QCOMPARE(state->endButtonText(), "Finish");

        QStringList bodies;
        for (const QJsonValue &request : camera->newRequests())
            if (request["method"] == "PUT" && request["authorization"].isString())
                bodies << request["body"].toString();
        QCOMPARE(bodies.size(), 2);
        QVERIFY(bodies[0].contains(R"("TotalCapability":29696,"RecordQuota":9216,)"
                                   R"("PictureQuota":3072,"AIPictureQuota":17408)"));
        QVERIFY(bodies[1].contains(R"("TotalCapability":29696,"RecordQuota":9216,)"
                                   R"("PictureQuota":3072,"AIPictureQuota":3072)"));
        const QJsonObject quotas = card()["quotas"].toObject();
        QCOMPARE(quotas["TotalCapability"].toInt(), 29696);
        QCOMPARE(quotas["RecordQuota"].toInt(), 9216);
        QCOMPARE(quotas["PictureQuota"].toInt(), 3072);
        QCOMPARE(quotas["AIPictureQuota"].toInt(), 3072);
    }

    // The preview page has 29 GB free. A quota is accepted when it is above zero and leaves at
    // least 4 GB: 25 leaves 4, split into 1, 1 and 2, while 26 leaves 3 and is refused. With 1
    // typed, 28 are left and split into 7, 7 and 14. A refused entry shows zeros in the other
    // fields.
    void judgesTheNimboraQuota_data() {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<bool>("invalid");
        QTest::addColumn<QString>("video");
        QTest::addColumn<QString>("snapshot");
        QTest::newRow("half the card") << "14" << false << "9"
                                       << "3";
        QTest::newRow("zero") << "0" << true << "0"
                              << "0";
        QTest::newRow("beyond the free space") << "30" << true << "0"
                                               << "0";
        QTest::newRow("all of it") << "29" << true << "0"
                                   << "0";
        QTest::newRow("leaving 3 GB") << "26" << true << "0"
                                      << "0";
        QTest::newRow("leaving exactly 4 GB") << "25" << false << "2"
                                              << "1";
        QTest::newRow("one") << "1" << false << "14"
                             << "7";
        QTest::newRow("empty") << "" << true << "0"
                               << "0";
        // This number does not fit into 32 bits; it has to be refused and not wrapped into a
        // plausible quota.
        QTest::newRow("far too many digits") << "99999999999" << true << "0"
                                             << "0";
    }
    void judgesTheNimboraQuota() {
        QFETCH(QString, typed);
        QFETCH(bool, invalid);
        QFETCH(QString, video);
        QFETCH(QString, snapshot);
        SDCardFormatterDialogState state;
        state.previewStep("inputtingQuotas");
        // The spy starts after the preview step, where "Next" is already enabled. A refused quota
        // therefore gives exactly one change and an accepted one gives none.
        QSignalSpy enabled(&state, &SDCardFormatterDialogState::nextEnabledChanged);
        state.setNimboraQuotaText(typed);
        QCOMPARE(state.quotaInvalid(), invalid);
        QCOMPARE(state.nextEnabled(), !invalid);
        QCOMPARE(state.videoQuotaText(), video);
        QCOMPARE(state.snapshotQuotaText(), snapshot);
        QCOMPARE(state.smartSnapshotQuotaText(), snapshot);
        QCOMPARE(enabled.count(), invalid ? 1 : 0);
    }

    void quotaRequestsOfA30000MBCard() {
        // The same figures as in formatsAndSetsTheQuotas(), calculated without a dialog or a
        // camera. If only that test fails, the arithmetic is not the cause.
        SDCardFormatting::Quotas quotas = SDCardFormatting::initialQuotas(30000);
        const auto first = SDCardFormatting::firstRequest(quotas);
        const auto second = SDCardFormatting::secondRequest(quotas);
        QCOMPARE(QList<int>({first.total, first.record, first.picture, first.aiPicture}),
                 QList<int>({29696, 9216, 3072, 17408}));
        QCOMPARE(QList<int>({second.total, second.record, second.picture, second.aiPicture}),
                 QList<int>({29696, 9216, 3072, 3072}));
    }

    void smallCardStartsWithNextEnabled() {
        // 6,000 MB: 5 GB free, 2 for Nimbora, 3 left: invalid, but not judged until edited.
        cardSettings({{"capacityMB", 6000}, {"formatOffAirMs", 0}});
        auto state = dialog();
        startFormatting(*state);
        QTRY_VERIFY_WITH_TIMEOUT(state->step() == Step::inputtingQuotas || state->ended(), 20000);
        QCOMPARE(state->step(), Step::inputtingQuotas);
        QCOMPARE(state->nimboraQuotaText(), "2");
        QVERIFY(state->nextEnabled());
        // 3 of 5 GB leave 2. The edit triggers the judgement that the proposed value was spared.
        state->setNimboraQuotaText("3");
        QVERIFY(!state->nextEnabled());
    }

    void cancelledConfirmationStays() {
        auto state = dialog();
        QSignalSpy asked(state.get(), &SDCardFormatterDialogState::confirmationRequested);
        // next() leaves the step alone and only emits the request; the step depends on the answer
        // given to confirm(). After a refusal the camera must not have been contacted at all.
        state->next();
        QCOMPARE(asked.count(), 1);
        state->confirm(false);
        QCOMPARE(state->step(), Step::introducing);
        QVERIFY(state->closable());
        QVERIFY(camera->newRequests().isEmpty());
    }

    void passwordCheck_data() {
        QTest::addColumn<QString>("address");
        QTest::addColumn<QString>("password");
        QTest::addColumn<QString>("errorText");
        // The simulated camera refuses a wrong password at the digest stage, as a real one does.
        QTest::newRow("wrong password") << cameraAddress << "wrong"
                                        << "Password is not correct";
        QTest::newRow("nobody there") << "127.0.12.99"
                                      << "admin"
                                      << "Could not communicate properly with the network camera.";
    }
    void passwordCheck() {
        QFETCH(QString, address);
        QFETCH(QString, password);
        QFETCH(QString, errorText);
        auto state = dialog(password);
        state->setDevice(Device{address, {}, {}, {}});
        startFormatting(*state);
        // The check runs in the background, so right after next() the state is still checking and
        // "Next" is locked.
        QVERIFY(state->checking());
        QVERIFY(!state->nextEnabled());
        QTRY_VERIFY_WITH_TIMEOUT(!state->checking(), 20000);
        // A failed check is not an end: the state stays on the password step with an error under
        // the field, and "Next" is enabled again for another try. The format command must not have
        // been sent.
        QCOMPARE(state->step(), Step::enteringPassword);
        QCOMPARE(state->passwordErrorText(), errorText);
        QVERIFY(state->nextEnabled());
        for (const QJsonValue &request : camera->newRequests())
            QVERIFY(request["target"] != "/LAPI/V1.0/Channel/0/Media/SDFormat");
    }

    // Not a wrong password, nor a failure to communicate: told as it is, under the field.
    void unanswerableChallengeIsToldUnderThePassword() {
        AppLocalizations::setCurrent(QStringLiteral("ja"));
        QVERIFY(camera->configure({{"digestVariant", "authInt"}}));
        auto state = dialog("admin");
        startFormatting(*state);
        QTRY_VERIFY_WITH_TIMEOUT(!state->checking(), 20000);
        QVERIFY(camera->configure({{"digestVariant", QString()}}));
        QCOMPARE(state->step(), Step::enteringPassword);
        QCOMPARE(state->passwordErrorText(),
                 QStringLiteral("カメラが求める認証方式にこのプログラムは対応していません。"));
        QVERIFY(!state->passwordWrong());
    }

    void nextIsIgnoredWhileChecking() {
        // A wrong password ends the workflow at the check, so no later step can add log-ins to the
        // count. If the two extra calls got through, three checks would give six requests and not
        // two.
        auto state = dialog("wrong");
        startFormatting(*state);
        state->next();
        state->next();
        QTRY_VERIFY_WITH_TIMEOUT(!state->checking(), 20000);
        int logIns = 0;
        for (const QJsonValue &request : camera->newRequests())
            if (request["target"] == "/LAPI/V1.0/System/Security/Login")
                ++logIns;
        // One check: its challenge and its answer.
        QCOMPARE(logIns, 2);
    }

    // Every failure: the error step's text, and what the card then holds (formats made, quota
    // changes taken). "quotas" walks on through the quota page.
    void failures_data() {
        QTest::addColumn<QJsonObject>("settings");
        QTest::addColumn<bool>("quotas");
        QTest::addColumn<int>("errorCode");
        QTest::addColumn<QString>("message");
        QTest::addColumn<int>("formats");
        QTest::addColumn<int>("quotaChanges");
        const QString formattingFailed = "Formatting failed. Please try again later.";
        const QString communication = "Could not communicate properly with the network camera.";
        QTest::newRow("format refused")
            << QJsonObject{{"capacityMB", 30000}, {"formatRefused", true}} << false
            << int(ErrorCode::formattingFailed) << formattingFailed << 0 << 0;
        QTest::newRow("no card") << QJsonObject{{"capacityMB", 0}} << false
                                 << int(ErrorCode::noSdCard)
                                 << "This network camera has no SD card." << 0 << 0;
        QTest::newRow("no capacity after the format")
            << QJsonObject{{"capacityMB", 30000}, {"noCapacityAfterFormat", true}} << false
            << int(ErrorCode::formattingFailed) << formattingFailed << 1 << 0;
        // The probes give up after their bound (ten scaled minutes).
        QTest::newRow("never ready again")
            << QJsonObject{{"capacityMB", 30000}, {"neverReadyAfterFormat", true}} << false
            << int(ErrorCode::communicationFailed) << communication << 1 << 0;
        // Formatted is not done: the refused quotas are told, and no second change is sent.
        QTest::newRow("quota change refused")
            << QJsonObject{{"capacityMB", 30000}, {"formatOffAirMs", 0}, {"quotaRefused", true}}
            << true << int(ErrorCode::quotasNotSet)
            << "The SD card is formatted, but its quotas were not set. Please try again later." << 1
            << 0;
    }
    void failures() {
        QFETCH(QJsonObject, settings);
        QFETCH(bool, quotas);
        QFETCH(int, errorCode);
        QFETCH(QString, message);
        QFETCH(int, formats);
        QFETCH(int, quotaChanges);
        cardSettings(settings);
        auto state = dialog();
        startFormatting(*state);
        if (quotas) {
            QTRY_VERIFY_WITH_TIMEOUT(state->step() == Step::inputtingQuotas, 20000);
            state->next();
        }
        QTRY_VERIFY_WITH_TIMEOUT(state->ended(), 20000);
        QCOMPARE(state->step(), Step::showingError);
        QCOMPARE(int(state->errorCode()), errorCode);
        QCOMPARE(state->message(), message);
        QCOMPARE(state->endButtonText(), "OK");
        QVERIFY(state->closable() == false && state->ended());
        QCOMPARE(card()["formats"].toInt(), formats);
        QCOMPARE(card()["quotaChanges"].toInt(), quotaChanges);
        int quotaPuts = 0;
        for (const QJsonValue &request : camera->newRequests())
            quotaPuts += request["method"] == "PUT" && request["authorization"].isString() &&
                         request["target"] == "/LAPI/V1.0/Channels/0/Storage/Quota";
        QCOMPARE(quotaPuts, quotas ? 1 : 0);
        // A camera that never came back stays off the air until init() puts a fresh card in.
    }

    // The camera's password changes once it took the format: the next request is refused at the
    // digest stage, which is a wrong password, not a communication failure.
    void passwordRefusedAfterTheLogIn() {
        const QString address = QStringLiteral("127.0.12.6");
        LapiSimulatedCamera changing(
            address, {{"sdCard", QJsonObject{{"capacityMB", 30000}, {"formatOffAirMs", 0}}},
                      {"passwordChangedAfter", "PUT /LAPI/V1.0/Channel/0/Media/SDFormat"}});
        QVERIFY(changing.started());
        auto state = dialog();
        state->setDevice(Device{address, {}, {}, {}});
        startFormatting(*state);
        QTRY_VERIFY_WITH_TIMEOUT(state->ended(), 20000);
        QCOMPARE(state->step(), Step::showingError);
        QCOMPARE(state->errorCode(), ErrorCode::passwordRefused);
        QCOMPARE(state->message(), "Password is not correct");
        const QJsonObject card = changing.state()["sdCard"].toObject();
        QCOMPARE(card["formats"].toInt(), 1);
        QCOMPARE(card["quotaChanges"].toInt(), 0);
    }

    void quotaReadFailureIsACommunicationError() {
        // No time off the air, because the restart plays no part in this case.
        cardSettings({{"capacityMB", 30000}, {"formatOffAirMs", 0}});
        QVERIFY(camera->configure(
            {{"rawBodies", QJsonObject{{"GET /LAPI/V1.0/Channels/0/Storage/Quota", "[]"}}}}));
        // The quota answer is now a JSON array in place of an object. The format has already
        // succeeded by then, so the error must be about communication and not about formatting.
        auto state = dialog();
        startFormatting(*state);
        QTRY_VERIFY_WITH_TIMEOUT(state->ended(), 20000);
        // Removed before the comparison, since a failing QCOMPARE returns at once and init()
        // renews only the card, not this override.
        QVERIFY(camera->configure({{"rawBodies", QJsonObject()}}));
        QCOMPARE(state->errorCode(), ErrorCode::communicationFailed);
    }

    void japaneseTexts() {
        AppLocalizations::setCurrent(QStringLiteral("ja"));
        SDCardFormatterDialogState state;
        state.previewStep("inputtingQuotas");
        QCOMPARE(state.message(), QString::fromUtf8("このSDカードには29GBの空き容量があります。"
                                                    "Nimboraへの割り当て領域を入力してください。"));
        state.previewStep("finished");
        QCOMPARE(state.endButtonText(), QString::fromUtf8("完了"));
    }

    // The quota changes' waits (80 seconds and more after the first, the camera's restart after
    // the second) may be stopped: no further change goes out, and the error step says the quotas
    // may be only partly set.
    void stoppingTheQuotaChanges_data() {
        QTest::addColumn<Step>("stopIn");
        QTest::addColumn<int>("changesSent");
        QTest::newRow("after the first change") << Step::settingQuotasFirst << 1;
        QTest::newRow("after the second change") << Step::settingQuotasSecond << 2;
    }

    void stoppingTheQuotaChanges() {
        QFETCH(Step, stopIn);
        QFETCH(int, changesSent);
        // The camera restarts after each quota change too.
        cardSettings({{"capacityMB", 30000}, {"formatOffAirMs", 60000}, {"quotaOffAirMs", 400000}});
        auto state = dialog();
        startFormatting(*state);
        QTRY_VERIFY_WITH_TIMEOUT(state->step() == Step::inputtingQuotas || state->ended(), 20000);
        QCOMPARE(state->step(), Step::inputtingQuotas);
        QVERIFY(!state->stoppable());
        camera->clearRequests();
        state->next();
        QTRY_VERIFY_WITH_TIMEOUT(state->step() == stopIn || state->ended(), 20000);
        QCOMPARE(state->step(), stopIn);
        QVERIFY(state->stoppable());
        state->stop();
        QCOMPARE(state->step(), Step::showingError);
        QCOMPARE(state->errorCode(), ErrorCode::quotasStopped);
        QCOMPARE(state->message(),
                 "Stopped waiting. The SD card is formatted, but its quotas may be only partly "
                 "set: the Nimbora quota may not be set. Please format the SD card again to set "
                 "them.");
        QCOMPARE(state->endButtonText(), "OK");
        // Long enough for the camera's restart and the change that would follow it.
        QTest::qWait(1500);
        QCOMPARE(state->step(), Step::showingError);
        QCOMPARE(state->errorCode(), ErrorCode::quotasStopped);
        int changes = 0;
        for (const QJsonValue &request : camera->newRequests())
            if (request["method"] == "PUT" && request["authorization"].isString())
                ++changes;
        QCOMPARE(changes, changesSent);
    }

    void dialogMayCloseWhileWaiting() {
        auto state = dialog();
        startFormatting(*state);
        QTRY_VERIFY_WITH_TIMEOUT(state->step() == Step::formatting, 20000);
        // Destroys the state while the format is under way, as closing the dialog would. Waiting
        // for the format count keeps that work from running on into the next test.
        state.reset();
        // The work left behind ends on its own; the next test's camera is unharmed.
        QTRY_VERIFY_WITH_TIMEOUT(card()["formats"].toInt() == 1, 20000);
    }
};

NIMBORA_LOOPBACK_UI_TEST_MAIN(TestSDCardFormatterDialog)
#include "test_sd_card_formatter_dialog.moc"
