// nimbora-cli register and restore end to end, in a network namespace of the test's own: simulated
// cameras on loopback addresses whose agents redeem connection information at the cloud
// simulator, the sign-in in a real Secret Service (gnome-keyring in a private D-Bus session), and
// the command line run as a user would run it. Needs root; skips otherwise.

#include "cli_run.h"
#include "cloud/redid_ave_api_caller.h"
#include "cloud/token_store.h"
#include "core/settings.h"
#include "private_keyring_main.h"
#include "registration_file/aes_encryption.h"
#include "registration_site.h"
#include "test_support.h"

#include <QCoreApplication>
#include <QFile>
#include <QJsonArray>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <cstdio>

using CliRun::Run;
using TestSupport::await;
using json = nlohmann::ordered_json;

namespace {

QString cameraAddress(int index) {
    return QStringLiteral("127.0.63.%1").arg(10 + index);
}
// Index 0 is CLR-1000 and index 37 is CLR-1037. The serial number is the key by which the tests
// find a camera in the cloud, so it has to stay unique for each index.
QString cameraSerial(int index) {
    return QStringLiteral("CLR-%1").arg(1000 + index);
}

// The cameras' admin password: a sentinel that must never show in what the command prints.
const QString adminPassword = QStringLiteral("Sentinel-Admin-4829");

// Cameras 0-15: the CSV file; 16-22: single registrations; 23: registered, forgotten, restored.
constexpr int csvCameras = 16;
// Equal to csvCameras because the CSV file takes indexes 0 to 15, which makes 16 the first index
// free for a test of its own. If the CSV range grows, the constants after it have to move too.
constexpr int jsonCamera = 16;
constexpr int replacingCamera = 17;
// Shared by two tests: it is the last row of the CSV file and the first row of failures(). That
// works because it gets connection information but no cloud record, so it can be tried again and
// fail in the same way.
constexpr int neverRedeemingCamera = 18;
constexpr int wrongPasswordCamera = 19;
constexpr int unknownGroupCamera = 20;
constexpr int failingRequestCamera = 21;
// Its serial number also serves restoreRefusals_data() as the serial of a file that belongs to
// some other camera.
constexpr int restoredCamera = 23;
// 24-25: a project of more than one page of cameras.
constexpr int farReplacingCamera = 24;
constexpr int farDuplicateCamera = 25;
// 26: a project of more than two pages of camera groups.
constexpr int farGroupCamera = 26;
// 27-32: registrations that end otherwise: an agent registered already, checks that cannot read
// the list (500, 401 for good), a camera landing in another group, a camera that asks for no
// password, a token that expires during the checks.
constexpr int registeredAgentCamera = 27;
constexpr int unreadableChecksCamera = 28;
constexpr int refusedChecksCamera = 29;
constexpr int otherGroupCamera = 30;
constexpr int noPasswordCamera = 31;
constexpr int expiringTokenCamera = 32;
// 33-37: restores refused or unconfirmed.
constexpr int restoreOtherFileCamera = 33;
constexpr int restoreAdminFileCamera = 34;
constexpr int restoreSilentAgentCamera = 35;
constexpr int restoreNeverBackCamera = 36;
constexpr int restoreNoPasswordCamera = 37;
// One more than the highest index above. siteCameras() builds cameras up to this bound, so a new
// camera constant needs this number raised or no simulated camera stands at its address.
constexpr int cameraCount = 38;

// Starts each camera from the same agent and local settings and then changes single entries by
// index. The tests share one running site and cannot reconfigure a camera between them, so a
// special behaviour is bound to an index here and picked in a test through its constant.
QList<RegistrationSite::Camera> siteCameras() {
    const QJsonObject lapi{{QStringLiteral("adminPassword"), adminPassword}};
    QList<RegistrationSite::Camera> cameras;
    for (int i = 0; i < cameraCount; ++i) {
        // Every agent needs the admin log-in data and refuses a wrong password.
        QJsonObject agent{{QStringLiteral("apiVersion"), 1},
                          {QStringLiteral("adminRightsHeld"), false},
                          {QStringLiteral("checkAdminPassword"), true}};
        // The agent accepts connection information but never turns up in its group. In failures()
        // this shows as "sent" being true while the cloud has no record.
        if (i == neverRedeemingCamera)
            agent.insert(QStringLiteral("redeem"), QStringLiteral("never"));
        // 3 is the status that restoresARegistration() reads back from a registered camera, so
        // this agent claims a registration that the cloud knows nothing about.
        if (i == registeredAgentCamera)
            agent.insert(QStringLiteral("clientStatus"), 3);
        if (i == restoreSilentAgentCamera)
            agent.insert(QStringLiteral("misbehaviour"), QStringLiteral("refuse"));
        // The agent takes the registration file but does not come back into service:
        // restoreRefusals() afterwards finds its registration "never" and its clientStatus 0.
        if (i == restoreNeverBackCamera)
            agent.insert(QStringLiteral("restore"), QStringLiteral("never"));
        // A copy for this one camera. Inserting noAuth into the shared object would not even
        // compile, as it is const, and the other cameras must go on asking for the password.
        QJsonObject local = lapi;
        if (i == noPasswordCamera || i == restoreNoPasswordCamera)
            local.insert(QStringLiteral("noAuth"), true);
        cameras.append({cameraAddress(i), cameraSerial(i), agent, local});
    }
    return cameras;
}

// Compared with what the command prints, character for character. registersACsvFile() spells the
// same sentence out in its expected line, so a change of wording has to be made in both places.
const char registrationErrorText[] =
    "Registration error occured. Check network connection of the network camera.";
// Expected for checks answered 500 and for checks answered 401. In both cases the camera did
// register, so the text speaks of a registration that could not be confirmed, not of one that
// failed.
const char listUnreadableText[] = "The camera list of the Nimbora cloud service could not be "
                                  "read, so the registration could not be confirmed.";
const char notAskedText[] =
    "The network camera did not ask for a password, so the password could not be verified.";

// Used as a prefix in renewsAnExpiredTokenOnce(), so that it also matches list requests that carry
// a query string after the path.
const std::string camerasPath = "/api/v1/projects/prj-0001/cameras/";
// A POST here is the step that asks the cloud for a registration. The tests count these requests
// to prove that a refused run stopped before it, or that a repeated run asked for one camera only.
const std::string requestPath = "/api/v1/projects/prj-0001/cameraregistrationrequests_v2/";

// A registration file of the camera's own, as a restore takes it (the user is "cloud" unless
// given).
QByteArray registrationFile(const QString &serial, const QString &user = QStringLiteral("cloud")) {
    // The value of "pass" is a sentinel: restoreRefusals() checks that it does not appear in the
    // output. "admin_pass" differs from the camera's real password, so a restore cannot succeed by
    // taking the log-in from the file.
    const QJsonObject content{{QStringLiteral("device"), QJsonObject{{"admin_pass", "old-admin"},
                                                                     {"serial_num", serial},
                                                                     {"user", user},
                                                                     {"pass", "file-pass"}}}};
    // The reverse of what restoresARegistration() does with a backup. The key table is loaded in
    // initTestCase(), so this must not be called from a static initialiser or anything else that
    // runs earlier.
    return AESEncryption::encryptNow(
               QString::fromUtf8(QJsonDocument(content).toJson(QJsonDocument::Compact)))
        .toUtf8();
}

} // namespace

// The tests share one site, one keyring and one directory, and Qt Test runs the slots in the order
// they are declared, which matters here. The second CSV test needs the first one's file and cloud
// records. readsEveryPageOfTheProject() and registersIntoAGroupOnTheThirdPage() leave their extra
// cameras and groups in the cloud. renewsAnExpiredTokenOnce() replaces the stored sign-in, so it
// stands last. Put a new test where the state it needs exists, and use a camera index that no
// other test changes.
class TestCliRegister : public QObject {
    Q_OBJECT

    std::unique_ptr<RegistrationSite> site;
    // Lives as long as the test object, so site.csv written by registersACsvFile() is still there
    // for the run that repeats it. The directory is removed with the object.
    QTemporaryDir files;

    // nimbora-cli pointed at the site's cloud; the sign-in comes from the private keyring.
    Run cli(const QStringList &arguments, const QByteArray &input = {},
            QProcessEnvironment extra = {}) {
        // extra is a copy, so the caller's environment stays as it was. These two entries replace
        // any of the same name that a caller passed, which keeps the command from being pointed at
        // another cloud.
        extra.insert(QStringLiteral("NIMBORA_CLOUD_HOST"), site->cloud.host());
        extra.insert(QStringLiteral("NIMBORA_CA_CERTIFICATES"), site->cloud.caFile());
        return CliRun::cli(arguments, input, extra);
    }

    // nimbora-cli register for one camera of the site into a group, its serial number given, the
    // admin password on standard input.
    Run registerInto(int camera, const QString &group, const QString &name) {
        // With --serial given, the command need not learn the serial number by a discovery probe.
        // The password goes in as one line on standard input, which keeps it off the command line.
        return cli({QStringLiteral("register"), cameraAddress(camera), QStringLiteral("--project"),
                    QStringLiteral("prj-0001"), QStringLiteral("--group"), group,
                    QStringLiteral("--name"), name, QStringLiteral("--serial"),
                    cameraSerial(camera), QStringLiteral("--password-stdin")},
                   adminPassword.toUtf8() + '\n');
    }

    // nimbora-cli register --csv of a file into the project, four cameras at a time.
    Run registerFile(const QString &path) {
        // With four jobs the rows finish in no fixed order, so the callers search the output for a
        // row's line instead of expecting it at a position.
        return cli({QStringLiteral("register"), QStringLiteral("--csv"), path,
                    QStringLiteral("--project"), QStringLiteral("prj-0001"),
                    QStringLiteral("--password-stdin"), QStringLiteral("--jobs"),
                    QStringLiteral("4")},
                   adminPassword.toUtf8() + '\n');
    }

    // The cloud's record of a serial number in the project, or null.
    json cloudRecord(const QString &serial) {
        // Returns the first match. An entry without a serial number reads as "" and is passed
        // over.
        for (const json &entry : site->cloudCameras())
            if (entry.value("serial_number", "") == serial.toStdString())
                return entry;
        // Becomes a JSON null, so callers test is_object() or is_null() before they read a field.
        return nullptr;
    }

    // No secret of the run in what the command printed.
    void verifyNoSecrets(const Run &run, const QStringList &secrets) {
        // A failed QVERIFY in a helper marks the test as failed but returns only from the helper;
        // the calling test goes on with its next line.
        for (const QString &secret : secrets) {
            // An empty secret means that the value to look for was never obtained.
            // QString::contains("") is true for any text, so without this line the failure would
            // look like a leak with a blank name.
            QVERIFY(!secret.isEmpty());
            QVERIFY2(!run.out.contains(secret) && !run.err.contains(secret), qPrintable(secret));
        }
    }

    // The connection information the camera received (its token is the secret part).
    QStringList connectionSecrets(int camera) {
        // Empty when the camera received nothing, and verifyNoSecrets() rejects an empty secret.
        // Call this only for cameras that were sent connection information.
        const QString info = site->agentState(cameraAddress(camera))
                                 .value(QStringLiteral("connectionInfo"))
                                 .toString();
        // With exceptions turned off, text that is not JSON gives a discarded value, for which
        // is_object() is false. The whole text is then the one secret looked for.
        const json parsed = json::parse(info.toStdString(), nullptr, false);
        // The token is listed on its own as well, because output that held the bare token would
        // not contain the whole text.
        QStringList secrets{info};
        if (parsed.is_object() && parsed.contains("token"))
            secrets << QString::fromStdString(parsed.value("token", ""));
        return secrets;
    }

private slots:
    // A skip or a failed check in here keeps Qt Test from running any of the test functions, so
    // they may rely on site being set, the key table loaded and the sign-in stored.
    void initTestCase() {
        if (!qEnvironmentVariableIsSet("NIMBORA_PRIVATE_KEYRING"))
            QSKIP("needs root for a private network namespace");
        // registrationFile() and the decryption in restoresARegistration() work in this process
        // and need the table; the command is a process of its own.
        AESEncryption::load(Settings::instance().keyTable);
        site = std::make_unique<RegistrationSite>(siteCameras(), QStringList(),
                                                  QStringLiteral("lapi,agent,ws-discovery"));
        QVERIFY(site->started());
        // The command line finds this sign-in where the program keeps it.
        RedidAveAPICaller signedIn(std::make_shared<KeychainTokenStore>(),
                                   site->cloud.connection());
        // The token is good for an hour (3600000 ms) and comes with an empty refresh token. The
        // row of failures_data() with checks answered 401 depends on that: there is nothing to
        // renew the token with, so the refusal is final.
        signedIn.setTokens(QStringLiteral("site-access"),
                           QDateTime::currentMSecsSinceEpoch() + 3600000, QString());
        // Waits until the sign-in is stored. The commands read it from another process and could
        // otherwise start before it is there.
        await(signedIn.save());
    }
    // After a skip in initTestCase() the pointer is still null, and reset() then does nothing.
    void cleanupTestCase() { site.reset(); }

    // Twenty rows, four of them bad: each row gets one result line (a bad row with its line number
    // before any camera is touched), the good cameras stand in their groups, the summary counts
    // both and the status says that something failed.
    void registersACsvFile() {
        QStringList lines{QStringLiteral("ip,group,name,serial")};
        QHash<int, int> lineOfCamera;
        for (int i = 0; i < csvCameras; ++i) {
            // Groups by name and by id; half the serials come from the discovery probe.
            const QString group = i % 2 ? QStringLiteral("Office") : QStringLiteral("grp-0101");
            // Cameras 0 to 7 have their serial in the file; 8 to 15 leave the field empty.
            const QString serial = i < csvCameras / 2 ? cameraSerial(i) : QString();
            // The name is quoted because it holds a comma. Were the quotes ignored, the name would
            // break in two and its second half would be taken for the serial number.
            lines << QStringLiteral("%1,%2,\"Camera %3, row\",%4")
                         .arg(cameraAddress(i), group)
                         .arg(i)
                         .arg(serial);
            lineOfCamera.insert(i, int(lines.size()));
            if (i == 3) {
                lines << QStringLiteral("camera-7,Office,Not an address,");
                lines << QStringLiteral("%1,Office,Twice,").arg(cameraAddress(0));
            }
            if (i == 9) {
                lines << QStringLiteral("127.0.63.300,Office,Out of range,");
                lines << QStringLiteral("127.0.63.200,Roof,Unknown group,");
            }
        }
        // A camera that never shows up in the group: the shared check gives up on it after its
        // fifteen checks, while the others are confirmed.
        lines << QStringLiteral("%1,Office,Never there,%2")
                     .arg(cameraAddress(neverRedeemingCamera), cameraSerial(neverRedeemingCamera));
        // One header, 16 cameras, 4 bad rows and the camera that never redeems. If a row is added
        // above, this stops the test here instead of at a line number that no longer fits.
        QCOMPARE(lines.size(), 22);
        const QString path = files.filePath(QStringLiteral("site.csv"));
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write((lines.join(QLatin1Char('\n')) + QLatin1Char('\n')).toUtf8());
        file.close();

        const Run run = registerFile(path);
        // A single failed row is enough for status 1, although 16 cameras were registered.
        QCOMPARE(run.status, 1);
        const QStringList out = run.out.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        // 21 rows give 21 result lines and the summary makes 22. It equals the number of lines in
        // the file only because the summary takes the place of the header.
        QCOMPARE(out.size(), 22);
        // The five are the four bad rows and the camera that never redeems.
        QCOMPARE(out.last(), QStringLiteral("16 registered, 5 failed"));
        // Index 20 is the last line before the summary. This camera uses up its checks before it
        // is given up, so it ends after the others, and its position can be fixed while theirs
        // cannot.
        QCOMPARE(out.at(20), QStringLiteral("line 22: %1: failed: Registration error occured. "
                                            "Check network connection of the network camera.")
                                 .arg(cameraAddress(neverRedeemingCamera)));
        QVERIFY(
            out.contains(QStringLiteral("line 6: failed: \"camera-7\" is not an IPv4 address")));
        QVERIFY(out.contains(
            QStringLiteral("line 7: failed: %1 is already on line 2").arg(cameraAddress(0))));
        QVERIFY(out.contains(
            QStringLiteral("line 14: failed: \"127.0.63.300\" is not an IPv4 address")));
        QVERIFY(out.contains(
            QStringLiteral("line 15: failed: 127.0.63.200: no camera group \"Roof\"")));

        for (int i = 0; i < csvCameras; ++i) {
            // "Office" in the file has to resolve to grp-0102; even indexes gave the id grp-0101
            // directly.
            const QString group = i % 2 ? QStringLiteral("grp-0102") : QStringLiteral("grp-0101");
            const json record = cloudRecord(cameraSerial(i));
            QVERIFY2(record.is_object(), qPrintable(cameraSerial(i)));
            QCOMPARE(QString::fromStdString(record.value("camera_group", "")), group);
            QCOMPARE(QString::fromStdString(record.value("name", "")),
                     QStringLiteral("Camera %1, row").arg(i));
            const QString line = QStringLiteral("line %1: %2: registered %3 as \"Camera %4, row\" "
                                                "in group %5 (camera %6)")
                                     .arg(lineOfCamera.value(i))
                                     .arg(cameraAddress(i), cameraSerial(i))
                                     .arg(i)
                                     .arg(group, QString::fromStdString(record.value("id", "")));
            QVERIFY2(out.contains(line), qPrintable(line + QStringLiteral("\n") + run.out));
            verifyNoSecrets(run, connectionSecrets(i));
        }
        verifyNoSecrets(run, {adminPassword});
        // Progress goes to standard error, per row.
        QVERIFY(run.err.contains(
            QStringLiteral("line 2: %1: checking the registration").arg(cameraAddress(0))));
    }

    // The same file run again: the cameras that stand in their groups count as done, with no new
    // request and no second record; only the camera that never redeems is tried again.
    void runningACsvFileAgainRegistersNothingTwice() {
        const QString path = files.filePath(QStringLiteral("site.csv"));
        // The file comes from registersACsvFile(). When this function is run alone it stops here.
        QVERIFY(QFile::exists(path));
        // Taken before the run, to compare with the count after it. Clearing the request log next
        // makes the count of POSTs below cover this run alone.
        const auto recordsBefore = site->cloudCameras().size();
        site->cloud.clearRequests();
        const Run run = registerFile(path);
        QCOMPARE(run.status, 1);
        const QStringList out = run.out.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        // The same totals as in the first run: a camera found already in its group counts as
        // registered, not as failed or skipped.
        QCOMPARE(out.last(), QStringLiteral("16 registered, 5 failed"));
        for (int i = 0; i < csvCameras; ++i) {
            const json record = cloudRecord(cameraSerial(i));
            const QString line = QStringLiteral("%1: already registered %2 as \"Camera %3, row\" "
                                                "in group %4 (camera %5)")
                                     .arg(cameraAddress(i), cameraSerial(i))
                                     .arg(i)
                                     .arg(QString::fromStdString(record.value("camera_group", "")),
                                          QString::fromStdString(record.value("id", "")));
            QVERIFY2(run.out.contains(line), qPrintable(line + QStringLiteral("\n") + run.out));
        }
        // The one request is for the camera that never redeems. The 16 cameras in their groups and
        // the 4 bad rows cause none.
        QCOMPARE(site->requestCount("POST", requestPath), 1);
        // The retried camera leaves no record, so the number must be exactly what it was.
        QCOMPARE(site->cloudCameras().size(), recordsBefore);
    }

    // A file that is not a whole batch: refused as a whole, before any camera is touched.
    void refusesABadCsvFile_data() {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QString>("error");
        QTest::newRow("not UTF-8 on line 3")
            << QByteArray("ip,group,name\n127.0.63.200,Office,Fine\n127.0.63.201,Office,Caf\xe9\n")
            << QStringLiteral("The CSV file is not valid UTF-8 (line 3).");
        QTest::newRow("a broken sequence in the header")
            << QByteArray("ip,gro\xc3up,name\n127.0.63.200,Office,Fine\n")
            << QStringLiteral("The CSV file is not valid UTF-8 (line 1).");
        QTest::newRow("a sequence cut by the end of the file")
            << QByteArray("ip,group,name\n127.0.63.200,Office,Fine\xe2\x82")
            << QStringLiteral("The CSV file is not valid UTF-8 (line 2).");
    }
    void refusesABadCsvFile() {
        QFETCH(QByteArray, content);
        QFETCH(QString, error);
        const QString path = files.filePath(QStringLiteral("bad.csv"));
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(content);
        file.close();
        site->cloud.clearRequests();
        const Run run = registerFile(path);
        QVERIFY(run.status != 0);
        QVERIFY2(run.err.contains(error), qPrintable(run.err));
        QCOMPARE(site->requestCount("POST", requestPath), 0);
    }

    // Two camera groups of one name: the name is refused, naming both ids, on the command line and
    // in a file; nothing is requested.
    void refusesAnAmbiguousGroupName() {
        // The simulator's data is fetched, changed and sent back whole. The copy in saved is a
        // deep one, so the group added to data does not get into it.
        json data = site->cloud.control("GET", QStringLiteral("data"));
        const json saved = data;
        for (json &project : data["projects"])
            if (project.value("id", "") == "prj-0001")
                project["camera_groups"].push_back({{"id", "grp-0199"}, {"name", "Office"}});
        site->cloud.setData(data);
        site->cloud.clearRequests();
        const QString ambiguity = QStringLiteral("The camera group name \"Office\" is ambiguous: "
                                                 "groups grp-0102 and grp-0199 have it; give the "
                                                 "group's id.");
        // Uses the camera meant for the unknown-group case. Neither command may register it,
        // because failures() later expects to find no record of it.
        const Run single =
            registerInto(unknownGroupCamera, QStringLiteral("Office"), QStringLiteral("Which"));
        QCOMPARE(single.status, 1);
        // Progress lines may come first on standard error, so the end of the text is compared.
        QVERIFY2(single.err.trimmed().endsWith(ambiguity), qPrintable(single.err));
        const QString path = files.filePath(QStringLiteral("ambiguous.csv"));
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(QStringLiteral("ip,group,name\n%1,Office,Which\n")
                       .arg(cameraAddress(unknownGroupCamera))
                       .toUtf8());
        file.close();
        const Run batch = registerFile(path);
        // Put back before the checks on the batch, since a failed QCOMPARE leaves the function at
        // once. A second "Office" left behind would make that name ambiguous for later tests and
        // spoil the count of 232 groups in registersIntoAGroupOnTheThirdPage().
        site->cloud.setData(saved);
        QCOMPARE(batch.status, 1);
        QVERIFY2(batch.out.contains(
                     QStringLiteral("line 2: failed: %1: ").arg(cameraAddress(unknownGroupCamera)) +
                     ambiguity),
                 qPrintable(batch.out));
        QCOMPARE(site->requestCount("POST", requestPath), 0);
        QVERIFY(cloudRecord(cameraSerial(unknownGroupCamera)).is_null());
    }

    // Text from the CSV file (and so from whoever wrote it) reaches the terminal escaped: a group
    // name cannot retitle the terminal, clear it or start a line of its own.
    void resultLinesEscapePeerText() {
        const QString path = files.filePath(QStringLiteral("hostile.csv"));
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        // ESC ]0; up to BEL sets a terminal's title, ESC [2J clears its screen and U+2028 is a
        // line separator. The field is quoted, and as the group does not exist the name is bound
        // to be repeated in the error message. In the literal, the o after \x07 ends the escape
        // because it is no hexadecimal digit.
        file.write("ip,group,name\n127.0.63.201,\"Ro\x1b]0;owned\x07of\x1b[2J\u2028\",Name\n");
        file.close();
        const Run run = cli({QStringLiteral("register"), QStringLiteral("--csv"), path,
                             QStringLiteral("--project"), QStringLiteral("prj-0001"),
                             QStringLiteral("--password-stdin")},
                            adminPassword.toUtf8() + '\n');
        QCOMPARE(run.status, 1);
        // The doubled backslashes are single ones in the output: the control characters must
        // arrive as visible text such as \x1b, not be dropped.
        QVERIFY2(run.out.contains(QStringLiteral("line 2: failed: 127.0.63.201: no camera group "
                                                 "\"Ro\\x1b]0;owned\\x07of\\x1b[2J\\u2028\"\n")),
                 qPrintable(run.out));
        // Looks at both streams, since the name could also turn up in a progress line. The newline
        // is the one character below 0x20 that may appear; even a tab would fail.
        for (const QChar c : run.out + run.err)
            QVERIFY2(c == QLatin1Char('\n') ||
                         (c.unicode() >= 0x20 && c.unicode() != 0x7f && c.unicode() != 0x2028),
                     qPrintable(QString::number(c.unicode(), 16)));
    }

    // One camera, the result as a JSON object for scripts; the group given by its exact name and
    // the serial number learnt from the camera's answer to a probe.
    void registersOneCameraAsJson() {
        // No --serial, so the serial number in the result has to come from the probe. The quotes
        // in the name check that the JSON output escapes them.
        const Run run =
            cli({QStringLiteral("register"), cameraAddress(jsonCamera), QStringLiteral("--project"),
                 QStringLiteral("prj-0001"), QStringLiteral("--group"), QStringLiteral("Office"),
                 QStringLiteral("--name"), QStringLiteral("Side door \"east\""),
                 QStringLiteral("--password-stdin"), QStringLiteral("--json")},
                adminPassword.toUtf8() + '\n');
        QVERIFY2(run.status == 0, qPrintable(run.err));
        const json record = cloudRecord(cameraSerial(jsonCamera));
        QVERIFY(record.is_object());
        // ordered_json keeps its members in sequence and compares them that way, so the order of
        // the keys is part of what is expected. The camera id is assigned by the cloud and is
        // therefore taken from its record.
        const json expected = {{"ipAddress", cameraAddress(jsonCamera).toStdString()},
                               {"serialNumber", cameraSerial(jsonCamera).toStdString()},
                               {"cameraGroup", "grp-0102"},
                               {"name", "Side door \"east\""},
                               {"cameraId", record.value("id", "")}};
        const json printed = json::parse(run.out.toStdString(), nullptr, false);
        QVERIFY2(printed == expected, run.out.toUtf8().constData());
        QCOMPARE(record.value("camera_group", ""), std::string("grp-0102"));
        QCOMPARE(site->settledRegistration(cameraAddress(jsonCamera)),
                 QStringLiteral("registered"));
        verifyNoSecrets(run, QStringList{adminPassword} + connectionSecrets(jsonCamera));
    }

    // Replacing takes the replaced camera's place: its group and name, and its record is gone. The
    // run also prints the workflow's log, which must not hold a secret either.
    void replacesACamera() {
        // Read before the run, because the group and name must be compared afterwards and the
        // record is gone by then.
        const json replaced = cloudRecord(QStringLiteral("NMB21000001"));
        QVERIFY(replaced.is_object());
        QProcessEnvironment logged;
        logged.insert(QStringLiteral("NIMBORA_CLI_LOG"), QStringLiteral("1"));
        // Neither --group nor --name is given: the command has to take both from cam-1001.
        const Run run = cli({QStringLiteral("register"), cameraAddress(replacingCamera),
                             QStringLiteral("--project"), QStringLiteral("prj-0001"),
                             QStringLiteral("--replace"), QStringLiteral("cam-1001"),
                             QStringLiteral("--serial"), cameraSerial(replacingCamera),
                             QStringLiteral("--password-stdin")},
                            adminPassword.toUtf8() + '\n', logged);
        QVERIFY2(run.status == 0, qPrintable(run.err));
        const json record = cloudRecord(cameraSerial(replacingCamera));
        QVERIFY(record.is_object());
        // The new record must have the group and name of the old one, and the old serial number
        // must no longer be found.
        QCOMPARE(record.value("camera_group", ""), replaced.value("camera_group", ""));
        QCOMPARE(record.value("name", ""), replaced.value("name", ""));
        QVERIFY(cloudRecord(QStringLiteral("NMB21000001")).is_null());
        QVERIFY(
            run.out.contains(QStringLiteral("%1: registered %2 as \"%3\" in group %4")
                                 .arg(cameraAddress(replacingCamera), cameraSerial(replacingCamera),
                                      QString::fromStdString(replaced.value("name", "")),
                                      QString::fromStdString(replaced.value("camera_group", "")))));
        // The cloud does the replacing, so it has to be told which camera goes. The log is not
        // cleared first, but no earlier test passes --replace, so a match can only come from this
        // run.
        bool sentReplacing = false;
        for (const json &request : site->cloud.requests())
            sentReplacing |=
                request.value("body", "").find("replacing_camera=cam-1001") != std::string::npos;
        QVERIFY(sentReplacing);
        // The log is on standard error; standard output holds the result only.
        static const QRegularExpression logLine(QStringLiteral("^(INFO|WARNING|SEVERE): "),
                                                QRegularExpression::MultilineOption);
        // The pattern is multi-line, so ^ matches at the start of any line and log lines are found
        // among the progress lines. The first check also keeps the search for secrets below from
        // passing merely because nothing was logged.
        QVERIFY2(run.err.contains(logLine), qPrintable(run.err));
        QVERIFY2(!run.out.contains(logLine), qPrintable(run.out));
        verifyNoSecrets(run, QStringList{adminPassword} + connectionSecrets(replacingCamera));
    }

    // Every failure ends with one line on standard error, status 1 and nothing on standard output.
    void failures_data() {
        // A row sets up to two disturbances in the cloud, then names the error and the state left
        // behind. "sent" and "recordGroup" are separate because a command can fail after the
        // camera has registered: with checks answered 500 the agent holds its connection
        // information and the record stands in grp-0102, yet the status is 1.
        QTest::addColumn<int>("camera");
        QTest::addColumn<QString>("group");
        QTest::addColumn<QString>("password");
        QTest::addColumn<QString>("cloudMisbehaviour");
        QTest::addColumn<int>("checkStatus"); // every check's answer after the request (0: usual)
        QTest::addColumn<QString>("redemption"); // the group the redemption lands in ("": its own)
        QTest::addColumn<QString>("error");
        QTest::addColumn<bool>("sent");           // the agent holds connection information
        QTest::addColumn<QString>("recordGroup"); // the cloud's record of the camera ("": none)
        QTest::newRow("the camera never redeems")
            << neverRedeemingCamera << QStringLiteral("Office") << adminPassword << QString() << 0
            << QString() << QString::fromLatin1(registrationErrorText) << true << QString();
        // The camera itself refuses the password, and this happens before anything goes to the
        // agent. The wrong password is a sentinel too and must not be printed either.
        QTest::newRow("wrong admin password")
            << wrongPasswordCamera << QStringLiteral("Office")
            << QStringLiteral("Sentinel-Wrong-5512") << QString() << 0 << QString()
            << QStringLiteral("Password is not correct") << false << QString();
        // The group is called "Office"; the small o shows that names are compared by case.
        QTest::newRow("unknown group")
            << unknownGroupCamera << QStringLiteral("office") << adminPassword << QString() << 0
            << QString() << QStringLiteral("No camera group \"office\" in project prj-0001.")
            << false << QString();
        // Only the POST for a registration is answered 500. The error must name the cloud service,
        // so that nobody looks for the fault at the camera.
        QTest::newRow("the registration request fails: the cloud's failure, nothing sent")
            << failingRequestCamera << QStringLiteral("grp-0101") << adminPassword
            << QStringLiteral("status500") << 0 << QString()
            << QStringLiteral("The Nimbora cloud service did not accept the registration request. "
                              "Nothing was sent to the network camera. Please try again later.")
            << false << QString();
        QTest::newRow("the agent reports itself registered: refused without --replace")
            << registeredAgentCamera << QStringLiteral("Office") << adminPassword << QString() << 0
            << QString()
            << QStringLiteral("The camera's agent reports it registered already. To register it "
                              "again in place of its cloud record, give --replace CAMERA_ID.")
            << false << QString();
        // The camera redeems as usual and its record appears in grp-0102, but the command cannot
        // see it. Hence the error together with a record.
        QTest::newRow("checks answered 500: the list could not be read")
            << unreadableChecksCamera << QStringLiteral("Office") << adminPassword << QString()
            << 500 << QString() << QString::fromLatin1(listUnreadableText) << true
            << QStringLiteral("grp-0102");
        // The stored sign-in has no refresh token, so the command cannot get past the 401 and ends
        // with the same message as for a 500.
        QTest::newRow("checks answered 401, no refresh token to renew it with")
            << refusedChecksCamera << QStringLiteral("Office") << adminPassword << QString() << 401
            << QString() << QString::fromLatin1(listUnreadableText) << true
            << QStringLiteral("grp-0102");
        // The command asks for Office (grp-0102) while the simulator puts the camera into
        // grp-0101. The message gives the name and id of the group where it really is.
        QTest::newRow("the camera lands in another group: says which")
            << otherGroupCamera << QStringLiteral("Office") << adminPassword << QString() << 0
            << QStringLiteral("grp-0101")
            << QStringLiteral("The network camera was registered in another camera group: Loading "
                              "Dock (grp-0101).")
            << true << QStringLiteral("grp-0101");
        QTest::newRow("the camera asks for no password: not verified, nothing sent")
            << noPasswordCamera << QStringLiteral("Office") << adminPassword << QString() << 0
            << QString() << QString::fromLatin1(notAskedText) << false << QString();
    }
    void failures() {
        QFETCH(int, camera);
        QFETCH(QString, group);
        QFETCH(QString, password);
        QFETCH(QString, cloudMisbehaviour);
        QFETCH(int, checkStatus);
        QFETCH(QString, redemption);
        QFETCH(QString, error);
        QFETCH(bool, sent);
        QFETCH(QString, recordGroup);
        // The disturbances are set just before the command starts, and the columns at their empty
        // values (an empty string or 0) leave the cloud as it is.
        if (!cloudMisbehaviour.isEmpty())
            site->cloud.control(
                "POST", QStringLiteral("misbehave"),
                {{"mode", cloudMisbehaviour.toStdString()},
                 {"path", "/api/v1/projects/prj-0001/cameraregistrationrequests_v2/"}});
        if (checkStatus > 0)
            site->answerChecksWith(checkStatus);
        if (!redemption.isEmpty())
            site->cloud.control("POST", QStringLiteral("redemption"),
                                {{"group", redemption.toStdString()}});
        const Run run = cli(
            {QStringLiteral("register"), cameraAddress(camera), QStringLiteral("--project"),
             QStringLiteral("prj-0001"), QStringLiteral("--group"), group, QStringLiteral("--name"),
             QStringLiteral("Failing"), QStringLiteral("--serial"), cameraSerial(camera),
             QStringLiteral("--password-stdin"), QStringLiteral("--json")},
            password.toUtf8() + '\n');
        // Put back right after the run and ahead of the checks, because a failed check leaves the
        // function and the next row talks to the same cloud.
        site->cloud.control("POST", QStringLiteral("misbehave"), {{"mode", "none"}});
        site->cloud.control("POST", QStringLiteral("redemption"), json::object());
        QCOMPARE(run.status, 1);
        QVERIFY2(run.out.isEmpty(), qPrintable(run.out));
        // Progress lines may precede the error, so the last non-empty line is the one compared.
        const QStringList errors = run.err.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        QVERIFY(!errors.isEmpty());
        QVERIFY2(errors.last().startsWith(error), qPrintable(run.err));
        const json record = cloudRecord(cameraSerial(camera));
        // A missing record reads as "", which is how the table writes "none".
        QCOMPARE(QString::fromStdString(record.is_object() ? record.value("camera_group", "") : ""),
                 recordGroup);
        const QJsonObject agent = site->agentState(cameraAddress(camera));
        QCOMPARE(!agent.value(QStringLiteral("connectionInfo")).toString().isEmpty(), sent);
        // When nothing was sent, the agent must not have been given the admin password either: the
        // command has to stop before handing over the log-in data, not just before the connection
        // information.
        if (!sent)
            QVERIFY(agent.value(QStringLiteral("adminPassword")).toString().isEmpty());
        // In most rows the two are the same text. They differ in the wrong-password row, where
        // what the user typed must stay out of the output as well.
        verifyNoSecrets(run, {adminPassword, password});
    }

    // A registered camera, backed up, made to forget its registration and restored from the file,
    // reports itself registered again; the file's user password never shows.
    void restoresARegistration() {
        // Goes through the whole cycle on one camera: register, back up, forget, a refused
        // restore, then the real one. The state is checked after each change, so that the success
        // at the end cannot be left over from the first registration.
        const QString address = cameraAddress(restoredCamera);
        const Run registered =
            cli({QStringLiteral("register"), address, QStringLiteral("--project"),
                 QStringLiteral("prj-0001"), QStringLiteral("--group"), QStringLiteral("grp-0101"),
                 QStringLiteral("--name"), QStringLiteral("Restored"),
                 QStringLiteral("--password-stdin")},
                adminPassword.toUtf8() + '\n');
        QVERIFY2(registered.status == 0, qPrintable(registered.err));
        QCOMPARE(site->settledRegistration(address), QStringLiteral("registered"));

        const QString backup = files.filePath(QStringLiteral("restored.bin"));
        const Run saved = cli({QStringLiteral("agent"), QStringLiteral("backup"), address,
                               QStringLiteral("-o"), backup});
        QVERIFY2(saved.status == 0, qPrintable(saved.err));
        QFile file(backup);
        QVERIFY(file.open(QIODevice::ReadOnly));
        // Opens the backup as the reverse of registrationFile(), to learn the password the file
        // holds. If decryption or parsing failed, userPassword would be empty and
        // verifyNoSecrets() at the end would report it.
        const QJsonObject content =
            QJsonDocument::fromJson(
                AESEncryption::decryptNow(QString::fromLatin1(file.readAll())).toUtf8())
                .object();
        const QString userPassword = content.value(QStringLiteral("device"))
                                         .toObject()
                                         .value(QStringLiteral("pass"))
                                         .toString();

        // Without this the camera would still be registered and the restore would prove nothing.
        site->forget(address);
        QCOMPARE(site->agentState(address).value(QStringLiteral("registration")).toString(),
                 QStringLiteral("forgotten"));

        // A wrong password changes nothing on the camera.
        const Run refused =
            cli({QStringLiteral("restore"), address, backup, QStringLiteral("--password-stdin")},
                "Sentinel-Wrong-5512\n");
        QCOMPARE(refused.status, 1);
        // The whole of standard error is compared, so nothing but this message may be printed.
        QCOMPARE(refused.err.trimmed(), QStringLiteral("Password is not correct"));
        QCOMPARE(site->agentState(address).value(QStringLiteral("registration")).toString(),
                 QStringLiteral("forgotten"));

        const Run restored =
            cli({QStringLiteral("restore"), address, backup, QStringLiteral("--password-stdin")},
                adminPassword.toUtf8() + '\n');
        QVERIFY2(restored.status == 0, qPrintable(restored.err));
        QCOMPARE(restored.out, QStringLiteral("Restoration finished!\n"));
        // The command's own message is not taken as proof: the simulator's state is asked here,
        // and the agent's status through a separate command below.
        QCOMPARE(site->settledRegistration(address), QStringLiteral("registered"));
        const Run info = cli(
            {QStringLiteral("agent"), QStringLiteral("info"), address, QStringLiteral("--json")});
        QCOMPARE(info.status, 0);
        QCOMPARE(QJsonDocument::fromJson(info.out.toUtf8())
                     .object()
                     .value(QStringLiteral("clientStatus"))
                     .toInt(),
                 3);
        verifyNoSecrets(registered, {adminPassword});
        verifyNoSecrets(saved, {adminPassword, userPassword});
        verifyNoSecrets(restored, {adminPassword, userPassword});
    }

    // A restore refused before anything changes, or not confirmed: the message, status 1, and what
    // the camera then holds.
    void restoreRefusals_data() {
        QTest::addColumn<int>("camera");
        QTest::addColumn<QString>("fileSerial"); // the file's device.serial_num
        QTest::addColumn<QString>("fileUser");
        QTest::addColumn<QString>("error");
        QTest::addColumn<bool>("untouched"); // no user changed, no file at the agent
        // The file names CLR-1023 and the camera is CLR-1033. The message has to give both, the
        // file's serial number first.
        QTest::newRow("a file of another camera")
            << restoreOtherFileCamera << cameraSerial(restoredCamera) << "cloud"
            << QStringLiteral("This file belongs to the camera with serial number %1, not to this "
                              "camera (serial number %2). Nothing was changed.")
                   .arg(cameraSerial(restoredCamera), cameraSerial(restoreOtherFileCamera))
            << true;
        // The serial number is the camera's own, so the user name is the only ground for refusing
        // this file.
        QTest::newRow("a file whose user is admin")
            << restoreAdminFileCamera << cameraSerial(restoreAdminFileCamera) << "admin"
            << QStringLiteral("This file would change the camera's admin account, so it is not "
                              "used. Nothing was changed.")
            << true;
        QTest::newRow("the agent does not answer")
            << restoreSilentAgentCamera << cameraSerial(restoreSilentAgentCamera) << "cloud"
            << QStringLiteral("The network camera's cloud agent does not answer. Nothing was "
                              "changed.")
            << true;
        // The one row with untouched false: the file did reach the agent, so the message must not
        // claim that nothing was changed.
        QTest::newRow("the camera never comes back registered")
            << restoreNeverBackCamera << cameraSerial(restoreNeverBackCamera) << "cloud"
            << QStringLiteral("The file was sent, but the network camera did not come back into "
                              "service.")
            << false;
        QTest::newRow("the camera asks for no password")
            << restoreNoPasswordCamera << cameraSerial(restoreNoPasswordCamera) << "cloud"
            << QString::fromLatin1(notAskedText) << true;
    }
    void restoreRefusals() {
        QFETCH(int, camera);
        QFETCH(QString, fileSerial);
        QFETCH(QString, fileUser);
        QFETCH(QString, error);
        QFETCH(bool, untouched);
        const QString address = cameraAddress(camera);
        const QString path = files.filePath(QStringLiteral("refused-%1.ini").arg(camera));
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(registrationFile(fileSerial, fileUser));
        file.close();
        // Taken before the command, so that an unchanged camera can be told by an equal list
        // afterwards.
        const QJsonArray usersBefore = site->localUsers(address);
        const Run run =
            cli({QStringLiteral("restore"), address, path, QStringLiteral("--password-stdin")},
                adminPassword.toUtf8() + '\n');
        QCOMPARE(run.status, 1);
        QVERIFY2(run.out.isEmpty(), qPrintable(run.out));
        QVERIFY2(run.err.trimmed().endsWith(error), qPrintable(run.err));
        if (untouched) {
            // Both traces of a restore are looked at: the camera's users and the file at the
            // agent. A command that changed the user first and was refused by the agent afterwards
            // would fail here.
            QCOMPARE(site->localUsers(address), usersBefore);
            QVERIFY(site->agentState(address)
                        .value(QStringLiteral("registrationFile"))
                        .toString()
                        .isEmpty());
        } else {
            // The agent got the file but did not register with it, which is what its "never"
            // setting from siteCameras() brings about.
            const QJsonObject agent = site->agentState(address);
            QCOMPARE(agent.value(QStringLiteral("registration")).toString(),
                     QStringLiteral("never"));
            QCOMPARE(agent.value(QStringLiteral("clientStatus")).toInt(), 0);
        }
        verifyNoSecrets(run, {adminPassword, QStringLiteral("file-pass")});
    }

    // The project's cameras are read to the last page: a camera to replace, or the same camera
    // already in the group, may stand beyond the first hundred.
    void readsEveryPageOfTheProject() {
        json data = site->cloud.control("GET", QStringLiteral("data"));
        for (json &project : data["projects"]) {
            if (project.value("id", "") != "prj-0001")
                continue;
            // push_back appends after the cameras already in the project, so with 110 fillers the
            // two that matter come after position 110. The added cameras stay in the cloud for the
            // tests that follow.
            for (int i = 0; i < 110; ++i)
                project["cameras"].push_back({{"id", "cam-filler-" + std::to_string(i)},
                                              {"name", "Filler " + std::to_string(i)},
                                              {"model_name", "NC-2100"},
                                              {"serial_number", "FILLER-" + std::to_string(i)},
                                              {"camera_group", "grp-0102"}});
            project["cameras"].push_back({{"id", "cam-far"},
                                          {"name", "Far gate"},
                                          {"model_name", "NC-2100"},
                                          {"serial_number", "FAR-0001"},
                                          {"camera_group", "grp-0102"}});
            // Carries the serial number of a real simulated camera, in the group that the second
            // command will ask for.
            project["cameras"].push_back(
                {{"id", "cam-far-duplicate"},
                 {"name", "Already here"},
                 {"model_name", "NC-2100"},
                 {"serial_number", cameraSerial(farDuplicateCamera).toStdString()},
                 {"camera_group", "grp-0101"}});
        }
        site->cloud.setData(data);

        const Run replaced =
            cli({QStringLiteral("register"), cameraAddress(farReplacingCamera),
                 QStringLiteral("--project"), QStringLiteral("prj-0001"),
                 QStringLiteral("--replace"), QStringLiteral("cam-far"), QStringLiteral("--serial"),
                 cameraSerial(farReplacingCamera), QStringLiteral("--password-stdin")},
                adminPassword.toUtf8() + '\n');
        QVERIFY2(replaced.status == 0, qPrintable(replaced.err));
        const json record = cloudRecord(cameraSerial(farReplacingCamera));
        QVERIFY(record.is_object());
        // The name and group can only have come from cam-far, as the command line gives neither.
        QCOMPARE(record.value("name", ""), std::string("Far gate"));
        QCOMPARE(record.value("camera_group", ""), std::string("grp-0102"));

        const Run duplicate =
            cli({QStringLiteral("register"), cameraAddress(farDuplicateCamera),
                 QStringLiteral("--project"), QStringLiteral("prj-0001"), QStringLiteral("--group"),
                 QStringLiteral("grp-0101"), QStringLiteral("--name"), QStringLiteral("Again"),
                 QStringLiteral("--serial"), cameraSerial(farDuplicateCamera),
                 QStringLiteral("--password-stdin")},
                adminPassword.toUtf8() + '\n');
        QCOMPARE(duplicate.status, 1);
        QVERIFY2(duplicate.err.trimmed().endsWith(
                     QStringLiteral("The camera is already registered in the group. If you want "
                                    "to register again, please delete the registered camera.")),
                 qPrintable(duplicate.err));
        // Had the command read just the first page, it would have taken the camera for a new one
        // and sent it connection information.
        QCOMPARE(site->agentState(cameraAddress(farDuplicateCamera))
                     .value(QStringLiteral("connectionInfo"))
                     .toString(),
                 QString());
    }

    // A project of 232 camera groups: the group named on the command line stands on the third
    // page of the list and is found there.
    void registersIntoAGroupOnTheThirdPage() {
        json data = site->cloud.control("GET", QStringLiteral("data"));
        for (json &project : data["projects"]) {
            if (project.value("id", "") != "prj-0001")
                continue;
            // The new groups come after the two that were there, so "Bay 215" is the 217th of 232.
            // A page size of 100 gives pages of 100, 100 and 32, which puts it on the third.
            for (int i = 1; i <= 230; ++i)
                project["camera_groups"].push_back(
                    {{"id", "grp-bay-" + std::to_string(i)}, {"name", "Bay " + std::to_string(i)}});
            // Fails if an earlier test left a group behind. QCOMPARE wants the same type on both
            // sides, hence size_t.
            QCOMPARE(project["camera_groups"].size(), size_t(232));
        }
        site->cloud.setData(data);
        site->cloud.clearRequests();

        const Run run = cli(
            {QStringLiteral("register"), cameraAddress(farGroupCamera), QStringLiteral("--project"),
             QStringLiteral("prj-0001"), QStringLiteral("--group"), QStringLiteral("Bay 215"),
             QStringLiteral("--name"), QStringLiteral("Bay door"), QStringLiteral("--serial"),
             cameraSerial(farGroupCamera), QStringLiteral("--password-stdin")},
            adminPassword.toUtf8() + '\n');
        QVERIFY2(run.status == 0, qPrintable(run.err));
        const json record = cloudRecord(cameraSerial(farGroupCamera));
        QVERIFY(record.is_object());
        QCOMPARE(record.value("camera_group", ""), std::string("grp-bay-215"));
        QVERIFY2(run.out.contains(QStringLiteral("in group grp-bay-215")), qPrintable(run.out));
        // Adds 1 for each request whose target starts with the group list's path and a page
        // number. Three means that the list was read to its end and no page was fetched twice.
        int groupPages = 0;
        for (const json &request : site->cloud.requests())
            groupPages += request.value("target", "")
                              .starts_with("/api/v1/projects/prj-0001/camera_groups/?page=");
        QCOMPARE(groupPages, 3);
    }

    // The access token expires while the camera registers: the command renews it once with the
    // stored refresh token, stores the new pair, and the checks confirm the registration.
    void renewsAnExpiredTokenOnce() {
        // The cloud is told to accept this pair, and the same pair is then stored in the keyring
        // in place of the sign-in without a refresh token from initTestCase().
        site->cloud.control("POST", QStringLiteral("tokens"),
                            {{"access_token", "renewal-access"}, {"refresh_token", "renewal-1"}});
        RedidAveAPICaller signedIn(std::make_shared<KeychainTokenStore>(),
                                   site->cloud.connection());
        signedIn.setTokens(QStringLiteral("renewal-access"),
                           QDateTime::currentMSecsSinceEpoch() + 3600000,
                           QStringLiteral("renewal-1"));
        await(signedIn.save());
        // The tokens expire on the first read of the camera list that follows the registration
        // request, and only once. Reads before that request still succeed, so the renewal is
        // forced in the checks and not at the start, and the token obtained by it stays valid.
        site->cloud.control("POST", QStringLiteral("override"),
                            {{"path", camerasPath},
                             {"prefix", true},
                             {"method", "GET"},
                             {"expire_tokens", true},
                             {"times", 1},
                             {"after", requestPath}});
        const Run run = registerInto(expiringTokenCamera, QStringLiteral("grp-0101"),
                                     QStringLiteral("Renewed"));
        site->cloud.control("POST", QStringLiteral("misbehave"), {{"mode", "none"}});
        QVERIFY2(run.status == 0, qPrintable(run.err));
        QVERIFY(cloudRecord(cameraSerial(expiringTokenCamera)).is_object());
        int refreshes = 0;
        for (const json &request : site->cloud.requests())
            refreshes +=
                request.value("body", "").find("grant_type=refresh_token") != std::string::npos;
        // Two refreshes would mean that the command kept using the old token after renewing it.
        // Earlier tests add nothing to the count, as their stored sign-in had no refresh token.
        QCOMPARE(refreshes, 1);
        // A new object reads the keyring afresh, so it sees what the command stored and not the
        // values still held by signedIn. If the old refresh token were still there, the next
        // command would present one that has been used already.
        RedidAveAPICaller stored(std::make_shared<KeychainTokenStore>(), site->cloud.connection());
        await(stored.load());
        QVERIFY(stored.refreshToken() != QStringLiteral("renewal-1"));
        QVERIFY(stored.hasAccessToken());
    }
};

// The class is defined in a .cpp file and has Q_OBJECT, so the .moc file generated for it must be
// included below, after the class is complete.
NIMBORA_PRIVATE_KEYRING_TEST_MAIN(TestCliRegister)

#include "test_cli_register_netns.moc"
