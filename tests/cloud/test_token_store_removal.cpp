/*
 * Checks that removing saved cloud tokens asks the store for each of three keys even when some
 * removals throw, and that the failure still reaches the caller. A data-driven test writes three
 * values to an in-memory store, removes them through the API caller, then compares the exception,
 * the keys asked for, the keys left and the captured log. A second test drives the keychain store
 * with the session bus made unreachable before the application starts.
 */
#include "cloud/redid_ave_api_caller.h"
#include "cloud/token_store.h"

#include "log_capture.h"
#include "test_support.h"

#include <QtTest>

namespace {
// A store whose removal of some keys fails, as a locked or vanished keychain does.
class FailingRemovalStore : public MemoryTokenStore {
public:
    QStringList failingKeys;
    QStringList removalsAsked;

    QCoro::Task<> remove(QString key) override {
        // Recorded before the failure check, so a key whose removal throws still counts as asked.
        removalsAsked << key;
        if (failingKeys.contains(key))
            throw TokenStoreException(QStringLiteral("locked"));
        co_await MemoryTokenStore::remove(key);
    }
};

const QString host = QStringLiteral("127.0.0.1:9");
// Initialised in order of definition, so host must stay above the three keys built from it.
const QString accessKey = CloudTokens::keyFor(RedidAveAPICaller::accessTokenKey, host);
const QString expiryKey = CloudTokens::keyFor(RedidAveAPICaller::expiresKey, host);
const QString refreshKey = CloudTokens::keyFor(RedidAveAPICaller::refreshTokenKey, host);
} // namespace

// Logging out removes every stored value it can and says so when the store kept any.
class TestTokenStoreRemoval : public QObject {
    Q_OBJECT

private slots:
    void removeSavedTriesEveryKey_data() {
        QTest::addColumn<QStringList>("failing");
        QTest::newRow("all removed") << QStringList{};
        QTest::newRow("access token kept") << QStringList{accessKey};
        QTest::newRow("expiry kept") << QStringList{expiryKey};
        QTest::newRow("refresh token kept") << QStringList{refreshKey};
        QTest::newRow("all kept") << QStringList{accessKey, expiryKey, refreshKey};
    }
    void removeSavedTriesEveryKey() {
        QFETCH(QStringList, failing);
        auto store = std::make_shared<FailingRemovalStore>();
        store->failingKeys = failing;
        TestSupport::await(store->write(accessKey, QStringLiteral("access-SENTINEL")));
        TestSupport::await(store->write(expiryKey, QStringLiteral("1")));
        TestSupport::await(store->write(refreshKey, QStringLiteral("refresh-SENTINEL")));
        CloudConnection connection;
        // Must be the host the keys were built from, or the caller would look for other keys than
        // those written above.
        connection.host = host;
        RedidAveAPICaller caller(store, connection);

        LogCapture log;
        bool failed = false;
        try {
            TestSupport::await(caller.removeSaved());
        } catch (const TokenStoreException &) {
            failed = true;
        }
        QCOMPARE(failed, !failing.isEmpty());
        // With only accessKey failing, all three keys are still asked for, once each and in this
        // order, and accessKey alone is left.
        QCOMPARE(store->removalsAsked, (QStringList{accessKey, expiryKey, refreshKey}));
        QStringList kept = store->values().keys();
        // Both lists are sorted because only which keys remain matters, not their order.
        kept.sort();
        QStringList expected = failing;
        expected.sort();
        QCOMPARE(kept, expected);
        // Both token values carry this marker, so one search finds either of them in what was
        // logged during removal.
        QVERIFY(!log.text().contains(QStringLiteral("SENTINEL")));
    }

    // With no Secret Service to reach, removing cannot be confirmed: an error, not silence. Reading
    // and writing go on for this run only.
    void keychainWithoutService() {
        KeychainTokenStore store(QStringLiteral("Nimbora Assistant test"));
        TestSupport::await(store.write(accessKey, QStringLiteral("run-only")));
        QVERIFY(store.runOnly());
        QCOMPARE(TestSupport::await(store.read(accessKey)),
                 std::optional<QString>(QStringLiteral("run-only")));
        bool failed = false;
        try {
            TestSupport::await(store.remove(accessKey));
        } catch (const TokenStoreException &) {
            failed = true;
        }
        QVERIFY(failed);
        // The failed removal still drops the value held for this run, so the read now finds
        // nothing.
        QCOMPARE(TestSupport::await(store.read(accessKey)), std::optional<QString>());
    }
};

int main(int argc, char *argv[]) {
    // No session bus at all: the Secret Service is out of reach.
    qputenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/nimbora-test-bus");
    QCoreApplication app(argc, argv);
    TestTokenStoreRemoval test;
    return QTest::qExec(&test, argc, argv);
}
#include "test_token_store_removal.moc"
