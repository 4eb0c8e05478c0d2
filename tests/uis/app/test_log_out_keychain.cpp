/*
 * Logs out from the cloud home page with a token store in memory whose removals can be made to
 * fail, and checks what the page then tells the user. The store reaches the page through the
 * client factory, which has to be set before the page is built because the page gets its API
 * caller from there. Each row plays one outcome in one language.
 */
#include "cloud/cloud_tokens.h"
#include "l10n/app_localizations.h"
#include "test_support.h"
#include "ui_test_support.h"
#include "uis/app/app_states.h"
#include "uis/app/home_page.h"
#include "uis/app/home_page_cloud.h"

#include <QSignalSpy>

namespace {
// A store whose removals fail, as a locked or vanished keychain does.
class KeychainStore : public MemoryTokenStore {
public:
    bool removalFails = false;
    int removalsAsked = 0;

    // Counts before it can fail, so refused removals are included. The exception is kept in the
    // task and comes out where the caller awaits it.
    QCoro::Task<> remove(QString key) override {
        ++removalsAsked;
        if (removalFails)
            throw TokenStoreException(QStringLiteral("the collection is locked"));
        co_await MemoryTokenStore::remove(key);
    }
};
} // namespace

// "Log out" tells the truth about the keychain: deleted, or still holding the sign-in.
class TestLogOutKeychain : public QObject {
    Q_OBJECT

private slots:
    // The language is process-wide; putting it back after each row keeps a Japanese row from
    // leaking into the next, even when the row failed.
    void cleanup() { AppLocalizations::setCurrent(QStringLiteral("en")); }

    void loggedOutMessage_data() {
        QTest::addColumn<bool>("removalFails");
        QTest::addColumn<QString>("locale");
        QTest::addColumn<QString>("message");
        QTest::newRow("deleted, en") << false << "en"
                                     << "Login information has been deleted. Please log in again "
                                        "if necessary.";
        QTest::newRow("kept, en") << true << "en"
                                  << "The sign-in could not be removed from the keychain: the "
                                     "next start may sign in again by itself.";
        QTest::newRow("kept, ja")
            << true << "ja"
            << "サインイン情報をキーチェーンから削除できませんでした。次回の起動時に自動的にサイン"
               "インする可能性があります。";
    }
    void loggedOutMessage() {
        QFETCH(bool, removalFails);
        QFETCH(QString, locale);
        QFETCH(QString, message);
        AppLocalizations::setCurrent(locale);
        auto store = std::make_shared<KeychainStore>();
        store->removalFails = removalFails;
        // Gives the log-out something to delete. The key is built from the same host as the
        // connection below, so the page's client looks for this very entry.
        TestSupport::await(store->write(
            CloudTokens::keyFor(CloudTokens::refreshTokenKey, QStringLiteral("127.0.0.1:9")),
            QStringLiteral("refresh-SENTINEL")));
        CloudConnection connection;
        connection.host = QStringLiteral("127.0.0.1:9");
        // The factory refers to local variables, so it is taken out again as soon as the page
        // exists.
        HomePageCloudState::setClientFactory(
            [&](QObject *parent) { return new RedidAveAPICaller(store, connection, parent); });
        HomePageCloudState page;
        HomePageCloudState::setClientFactory(nullptr);

        QSignalSpy dialog(&page, &HomePageCloudState::loggedOutDialogRequested);
        page.startLogOut();
        // The signal may already have come during startLogOut(); waiting for another one would
        // then run into the timeout, hence the size check first.
        QVERIFY(dialog.size() == 1 || dialog.wait(10000));
        // All three deletions were tried, whatever the first one did.
        QCOMPARE(store->removalsAsked, 3);
        QCOMPARE(page.logOutFailed(), removalFails);
        QCOMPARE(page.loggedOutMessage(), message);
        // One token was written: a working removal leaves the store empty, a refused one leaves
        // the token there.
        QCOMPARE(store->values().isEmpty(), !removalFails);
        page._loggedOutDialogClosed();
        QVERIFY(!AppStates::commonStateProvider().loggedIn());
    }
};

NIMBORA_UI_TEST_MAIN(TestLogOutKeychain)
#include "test_log_out_keychain.moc"
