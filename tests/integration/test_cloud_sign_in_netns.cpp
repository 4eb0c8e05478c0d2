/*
 * Checks cloud sign-in at two levels: RedidAveAPICaller with a KeychainTokenStore inside the test
 * process, and the real command line in child processes. One cloud simulator serves every test and
 * records the requests it gets, so a test can check what was asked as well as what was printed.
 * Each command runs in a fresh process, so a sign-in reaches the next command only through the
 * Secret Service. Qt Test runs the slots in the order they are declared, and the first one depends
 * on that.
 */
#include "cloud/cloud_tokens.h"
#include "cloud/redid_ave_api_caller.h"
#include "cloud/token_store.h"
#include "cloud_simulator_process.h"
#include "private_keyring_main.h"
#include "test_support.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <nlohmann/json.hpp>

#include <cstdio>
#include <sched.h>

using TestSupport::await;
using json = nlohmann::ordered_json;

// The sign-in end to end: the command line against the cloud simulator, the stand-in browser on
// PATH, the tokens in a real Secret Service (gnome-keyring in a private D-Bus session), all inside
// a network namespace of its own (so the redirect port 3000 is private to the test).
class TestCloudSignIn : public QObject {
    Q_OBJECT

    std::unique_ptr<CloudSimulatorProcess> sim;
    // Goes first on the PATH of every command line run, so the xdg-open copied here is found
    // before a real one and no desktop browser opens.
    QTemporaryDir bin;

    struct Result {
        int status;
        QString out;
        QString err;
    };

    // Runs the command line to its end and collects its exit code and both output streams. The
    // environment is the test's own plus the simulator's host and CA file, so the program under
    // test talks to the simulator over a verified name of its own.
    Result cli(const QStringList &arguments, const QProcessEnvironment &extra = {}) {
        QProcess process;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("NIMBORA_CLOUD_HOST"), sim->host());
        environment.insert(QStringLiteral("NIMBORA_CA_CERTIFICATES"), sim->caFile());
        environment.insert(QStringLiteral("NIMBORA_CLOUD_SIMULATOR"),
                           QStringLiteral(NIMBORA_CLOUD_SIMULATOR));
        environment.insert(QStringLiteral("PATH"), bin.path() + QLatin1Char(':') +
                                                       environment.value(QStringLiteral("PATH")));
        for (const QString &key : extra.keys())
            environment.insert(key, extra.value(key));
        process.setProcessEnvironment(environment);
        process.start(QStringLiteral(NIMBORA_CLI), arguments);
        process.waitForFinished(60000);
        return {process.exitCode(), QString::fromUtf8(process.readAllStandardOutput()),
                QString::fromUtf8(process.readAllStandardError())};
    }

    // Counts the token requests whose body contains the given text; each match adds 1, other
    // targets add 0. The simulator is shared by all tests, so compare a count taken before a step
    // with one taken after it, not with a fixed number.
    int grants(const char *grant) {
        int count = 0;
        for (const json &request : sim->requests()) {
            count += request.at("target") == "/api/v1/auth/oauth/token/" &&
                     request.at("body").get<std::string>().find(grant) != std::string::npos;
        }
        return count;
    }

private slots:
    void initTestCase() {
        QVERIFY(qEnvironmentVariableIsSet("NIMBORA_PRIVATE_KEYRING"));
        QVERIFY(QFile::copy(QStringLiteral(NIMBORA_SOURCE_DIR "/tools/cloud_simulator/xdg-open"),
                            bin.filePath(QStringLiteral("xdg-open"))));
        // A PATH lookup passes over files without the execute bit, so it is set here whatever mode
        // the copy came with.
        QFile(bin.filePath(QStringLiteral("xdg-open")))
            .setPermissions(QFileDevice::ReadOwner | QFileDevice::ExeOwner |
                            QFileDevice::WriteOwner);
        sim = std::make_unique<CloudSimulatorProcess>();
    }
    void cleanupTestCase() { sim.reset(); }

    // A run that was never signed in reads nothing, and asks the Secret Service over D-Bus only:
    // the secret library (and its threads) stays unloaded. Runs first: writing loads it.
    void absentTokensLeaveTheSecretLibraryUnloaded() {
        const auto secretLibraryLoaded = [] {
            QFile maps(QStringLiteral("/proc/self/maps"));
            return maps.open(QIODevice::ReadOnly) && maps.readAll().contains("libsecret-1");
        };
        // Checked before anything is read, so that a failure at the end of the test can only come
        // from the load in between.
        QVERIFY(!secretLibraryLoaded());
        auto store = std::make_shared<KeychainTokenStore>();
        RedidAveAPICaller caller(store, sim->connection());
        await(caller.load());
        QVERIFY(caller.accessToken().isEmpty());
        QVERIFY(caller.refreshToken().isEmpty());
        QCOMPARE(caller.expires(), qint64(0));
        // Finding no tokens is not the same as having no Secret Service: the store must not fall
        // back to keeping tokens for the run only.
        QVERIFY(!store->runOnly());
        QVERIFY(!secretLibraryLoaded());
    }

    // The tokens survive in the Secret Service from one caller (one run) to the next; what the
    // Secret Service is asked before reading finds what the keychain wrote.
    void storeRoundTrip() {
        auto store = std::make_shared<KeychainTokenStore>();
        CloudConnection connection = sim->connection();
        RedidAveAPICaller first(store, connection);
        // The expiry is above the 32-bit limit (4294967295) and does not end in 000, so narrowing
        // it or rounding it to thousands on the way through the store would show in the comparison
        // below.
        first.setTokens(QStringLiteral("kc-access"), 1765800000500, QStringLiteral("kc-refresh"));
        await(first.save());
        QVERIFY(!store->runOnly());

        // A new store as well as a new caller: with the first store shared, values held in memory
        // could pass for saved ones.
        RedidAveAPICaller second(std::make_shared<KeychainTokenStore>(), connection);
        await(second.load());
        QCOMPARE(second.accessToken(), QStringLiteral("kc-access"));
        QCOMPARE(second.expires(), qint64(1765800000500));
        QCOMPARE(second.refreshToken(), QStringLiteral("kc-refresh"));

        await(first.removeSaved());
        RedidAveAPICaller third(std::make_shared<KeychainTokenStore>(), connection);
        await(third.load());
        QVERIFY(third.accessToken().isEmpty());
        QCOMPARE(third.expires(), qint64(0));
    }

    // One sequence whose steps build on each other: the login stores the tokens, the queries use
    // them, the expiry is then altered, and the logout ends it.
    void commandLineSignIn() {
        Result login = cli({QStringLiteral("cloud"), QStringLiteral("login"),
                            QStringLiteral("--timeout"), QStringLiteral("30")});
        QVERIFY2(login.status == 0, qPrintable(login.err));
        QVERIFY(login.out.contains(QStringLiteral("https://") + sim->host() +
                                   QStringLiteral("/oauth/authorize/?response_type=code")));
        QVERIFY(login.out.contains(QStringLiteral("Logged in as installer@example.com.")));

        Result whoami =
            cli({QStringLiteral("cloud"), QStringLiteral("whoami"), QStringLiteral("--json")});
        QCOMPARE(whoami.status, 0);
        QVERIFY(json::parse(whoami.out.toStdString()) ==
                json::parse(R"([{"email":"installer@example.com"}])"));

        Result cameras = cli({QStringLiteral("cloud"), QStringLiteral("cameras"),
                              QStringLiteral("prj-0002"), QStringLiteral("--json")});
        QCOMPARE(cameras.status, 0);
        // Comparing parsed JSON ignores white space, but ordered_json keeps the order of keys and
        // compares it too, so reordering the fields in the output fails here.
        QVERIFY(json::parse(cameras.out.toStdString()) ==
                json::parse(R"([{"id":"cam-2001","name":"Counter","modelName":"NC-1400",
                                "serialNumber":"NMB14000101","cameraGroup":"grp-0201"}])"));
        Result groups =
            cli({QStringLiteral("cloud"), QStringLiteral("groups"), QStringLiteral("prj-0001")});
        QCOMPARE(groups.status, 0);
        QCOMPARE(groups.out, QStringLiteral("grp-0101\tLoading Dock\ngrp-0102\tOffice\n"));

        // An expired token is refreshed once, and the new pair is stored.
        KeychainTokenStore store;
        // Only the expiry is overwritten, under the key for this simulator's host. The value 1 is
        // long past, so the next command must use the refresh token that is still stored.
        await(store.write(CloudTokens::keyFor(CloudTokens::expiresKey, sim->host()),
                          QStringLiteral("1")));
        const int before = grants("grant_type=refresh_token");
        Result projects = cli({QStringLiteral("cloud"), QStringLiteral("projects")});
        QCOMPARE(projects.status, 0);
        QVERIFY(projects.out.startsWith(QStringLiteral("prj-0001\tHarbour Warehouse\n")));
        QCOMPARE(grants("grant_type=refresh_token"), before + 1);
        // Anything above the 1 written earlier shows that the refresh saved its new expiry.
        QVERIFY(await(store.read(CloudTokens::keyFor(CloudTokens::expiresKey, sim->host())))
                    ->toLongLong() > 1);

        // Nothing secret reached the output.
        const std::optional<QString> access =
            await(store.read(CloudTokens::keyFor(CloudTokens::accessTokenKey, sim->host())));
        // Must come before the search below: an absent token cannot be dereferenced, and every
        // string contains an empty one.
        QVERIFY(access && !access->isEmpty());
        QVERIFY(!(login.out + login.err + projects.out + projects.err).contains(*access));

        Result logout = cli({QStringLiteral("cloud"), QStringLiteral("logout")});
        QCOMPARE(logout.status, 0);
        Result after = cli({QStringLiteral("cloud"), QStringLiteral("whoami")});
        QCOMPARE(after.status, 1);
        QVERIFY(after.err.contains(QStringLiteral("nimbora-cli cloud login")));
    }

    // Without a reachable Secret Service the sign-in holds for the run only: nothing is written
    // anywhere else.
    void noSecretServiceMeansNoStorage() {
        QTemporaryDir home;
        QProcessEnvironment extra;
        // Points at a socket that does not exist in the new folder, so the connection fails even
        // though the test itself has a working session bus.
        extra.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"),
                     QStringLiteral("unix:path=") + home.filePath(QStringLiteral("no-bus")));
        // Home, data and config all lie inside the temporary folder, so a fallback file written to
        // any of them is caught by the listing at the end.
        extra.insert(QStringLiteral("HOME"), home.path());
        extra.insert(QStringLiteral("XDG_DATA_HOME"), home.filePath(QStringLiteral("data")));
        extra.insert(QStringLiteral("XDG_CONFIG_HOME"), home.filePath(QStringLiteral("config")));
        extra.insert(QStringLiteral("NIMBORA_CLI_LOG"), QStringLiteral("1"));
        Result login = cli({QStringLiteral("cloud"), QStringLiteral("login"),
                            QStringLiteral("--timeout"), QStringLiteral("30")},
                           extra);
        QCOMPARE(login.status, 0);
        // The warning belongs on standard error alone; standard output must stay free of it for
        // scripts that read the results.
        QVERIFY2(login.err.contains(QStringLiteral("WARNING: ")), qPrintable(login.err));
        QVERIFY(login.err.contains(QStringLiteral("kept for this run only")));
        QVERIFY2(!login.out.contains(QStringLiteral("WARNING: ")), qPrintable(login.out));
        // A second process with the same environment: the tokens ended with the login process, so
        // this one is not signed in.
        Result whoami = cli({QStringLiteral("cloud"), QStringLiteral("whoami")}, extra);
        QCOMPARE(whoami.status, 1);
        // Hidden entries are listed too, since a fallback could well be a dot file or dot folder.
        QVERIFY(QDir(home.path())
                    .entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden)
                    .isEmpty());
    }
};

// Supplies main(). The .moc file is included below because a Q_OBJECT class defined in a .cpp file
// needs its generated code in the same translation unit.
NIMBORA_PRIVATE_KEYRING_TEST_MAIN(TestCloudSignIn)

#include "test_cloud_sign_in_netns.moc"
