// The simulated camera is as strict as a camera: it takes a quota change only in the form the
// cameras take it (the nine members in their order, all integers; anything else is refused and
// changes nothing, unless the camera is told to be lenient), and a fixed Wi-Fi address only when it
// is a free, usable address of its network. Driven through the program's own local API client.
// The same holds for every body the program sends (Parts 3.1, 3.2, 3.3 and 4.1): the table of
// everyBody takes each body in its right form, then without a member, with a member more, with two
// members swapped and with a member of another JSON type.

#include "camera/local_device_connector.h"
#include "camera/rsa_public_key.h"
#include "camera_simulator_process.h"
#include "core/settings.h"
#include "registration_file/aes_encryption.h"
#include "test_support.h"

#include <QJsonDocument>
#include <QTcpSocket>
#include <QtTest>

using TestSupport::await;

namespace {
const QString cameraAddress = QStringLiteral("127.0.14.10");
// A second camera whose part is to hold an address that the Wi-Fi rows may not take.
const QString otherCamera = QStringLiteral("127.0.14.11");
const QString quotaPath = QStringLiteral("/LAPI/V1.0/Channels/0/Storage/Quota");
// The reference body: nine integers whose three quotas, 100 + 200 + 700, add up to the
// TotalCapability of 1000. The rows of bodies_data replace pieces of this text, so its spelling
// and spacing must stay in step with their patterns.
const QString inForm =
    QStringLiteral(R"({"StoreCapacityUnit":1,"RecordUsedCapability":0,"PictureUsedCapability":0,)"
                   R"("AIPictureUsedCapacity":0,"UsedCapacity":0,"TotalCapability":1000,)"
                   R"("RecordQuota":100,"PictureQuota":200,"AIPictureQuota":700})");
constexpr quint16 agentPort = 60013;

// How a row changes the right body: at the object `where` (a JSON pointer), `member` is left out,
// followed by a member more ("Spare"), swapped with `other`, or given a value of another type.
enum class Change { none, missing, extra, swapped, wrongType };

// The object with its members in a new order: `member` and `other` change places, or "Spare"
// follows `member`.
LapiObject reordered(const LapiObject &object, const std::string &member, const std::string &other,
                     bool spare) {
    // Member order is insertion order, so a new order needs a new object. Swapping ID and Name in
    // ID, Name, MTU gives Name, ID, MTU; a spare after ID gives ID, Spare, Name, MTU.
    LapiObject result = LapiObject::object();
    for (auto it = object.begin(); it != object.end(); ++it) {
        // At the place of one swapped name the other is written, with its own value: names and
        // values stay together and only the position differs.
        const std::string key = spare                ? it.key()
                                : it.key() == member ? other
                                : it.key() == other  ? member
                                                     : it.key();
        result[key] = object.at(key);
        if (spare && it.key() == member)
            result["Spare"] = 0;
    }
    return result;
}

LapiObject changed(LapiObject body, Change change, const QString &where, const QString &member,
                   const QString &other) {
    // An empty pointer means the whole body; /IPv4/AddressList/0 reaches the first address entry.
    // body is a copy, so the caller's object keeps its form.
    LapiObject &object = body[LapiObject::json_pointer(where.toStdString())];
    const std::string name = member.toStdString();
    switch (change) {
    case Change::none:
        break;
    case Change::missing:
        object.erase(name);
        break;
    case Change::extra:
        // reordered finishes its result before the assignment, so object can be both source and
        // target.
        object = reordered(object, name, {}, true);
        break;
    case Change::swapped:
        object = reordered(object, name, other.toStdString(), false);
        break;
    case Change::wrongType: {
        // Text becomes the number 1 and anything else becomes the text "1", so the new type
        // differs from the old one in either case.
        LapiObject &value = object[name];
        value = value.is_string() ? LapiObject(1) : LapiObject("1");
        break;
    }
    }
    return body;
}

// One exchange with the agent, as the agent protocol writes it; the whole answer.
QByteArray agentExchange(const QByteArray &method, const QByteArray &path, const QByteArray &body) {
    QTcpSocket socket;
    socket.connectToHost(QHostAddress(cameraAddress), agentPort);
    // Without a connection the answer is empty, which the callers see as a missing 200 status or
    // as an empty state.
    if (!socket.waitForConnected(5000))
        return {};
    // The agent is asked to close the connection after its answer, which ends the read loop below.
    // A connection left open would end it only after 5 seconds of silence.
    socket.write(method + ' ' + path + " HTTP/1.1\r\nConnection: close\r\nContent-Length: " +
                 QByteArray::number(body.size()) + "\r\n\r\n" + body);
    QByteArray answer;
    while (socket.waitForReadyRead(5000))
        answer += socket.readAll();
    return answer + socket.readAll();
}

QJsonObject agentState() {
    const QByteArray answer = agentExchange("GET", "/simulator/state", {});
    // The JSON starts four bytes after the position of the blank line. For an empty answer indexOf
    // gives -1, nothing is left to parse and the result is an empty object.
    return QJsonDocument::fromJson(answer.mid(answer.indexOf("\r\n\r\n") + 4)).object();
}

bool configureAgent(const QJsonObject &changes) {
    return agentExchange("PUT", "/simulator/settings", QJsonDocument(changes).toJson())
        .startsWith("HTTP/1.1 200");
}
} // namespace

// Lets QTest keep a Change in a data column and QFETCH read it back. It has to stand at global
// scope and before that use.
Q_DECLARE_METATYPE(Change)

class TestCameraSimulatorStrictAnswers : public QObject {
    Q_OBJECT

    std::unique_ptr<CameraSimulatorProcess> camera;

    // Points a connector at the first camera. The methods below make a new connector for their
    // requests, so none is shared between rows.
    static void aim(LocalDeviceConnector &lapi) {
        lapi.ipAddress = cameraAddress;
        lapi.password = QStringLiteral("admin");
    }

    // A running total kept by the simulator. It is compared before and after a request, because
    // earlier rows may have raised it already.
    int quotaChanges() { return camera->state()["sdCard"].toObject()["quotaChanges"].toInt(); }

    // The right body of each kind, as the program writes it, with what it reads from the camera.
    LapiObject rightBody(const QString &kind, int row) {
        // Objects read from the camera bring its own members and their order, so changing one
        // thing in them breaks one rule. The bodies written out below have to follow the camera's
        // form by hand.
        LocalDeviceConnector lapi;
        aim(lapi);
        if (kind == QLatin1String("quota"))
            return LapiObject::parse(inForm.toStdString());
        if (kind == QLatin1String("interface"))
            return await(lapi.getNetworkInterface())["Response"]["Data"];
        if (kind == QLatin1String("wifiConfiguration")) {
            LapiObject configuration = await(lapi.getWiFiConfiguration())["Response"]["Data"];
            configuration["Enabled"] = 1;
            configuration["Mode"] = 0;
            return configuration;
        }
        if (kind == QLatin1String("wifiConfigurationKeyed")) {
            LapiObject configuration = await(lapi.getWiFiConfiguration())["Response"]["Data"];
            // The Wi-Fi key is encrypted with the public key the camera has just given, and that
            // same public key goes back in RSAPublicKey. The two belong together in one body.
            const PublicKey key = await(lapi.getPublicKey());
            configuration["Enabled"] = 1;
            configuration["Mode"] = 0;
            configuration["NormalCfg"]["SSID"] = "Nimbora-Office";
            configuration["NormalCfg"]["EncryptType"] = 2;
            configuration["NormalCfg"]["AuthMode"] = 2;
            configuration["NormalCfg"]["Key"] =
                key.encryptedBase64(QStringLiteral("office-wifi-key")).toStdString();
            configuration["RSAPublicKey"] = key.toJson();
            return configuration;
        }
        if (kind == QLatin1String("wifiIpv4"))
            return await(lapi.getWiFiIPV4())["Response"]["Data"];
        if (kind == QLatin1String("addUser") || kind == QLatin1String("setUserPassword")) {
            const PublicKey key = await(lapi.getPublicKey());
            const bool add = kind == QLatin1String("addUser");
            LapiObject body = LapiObject::object();
            body["RSAPublicKey"] = key.toJson();
            body["PIN"] = key.encryptedBase64(QStringLiteral("admin")).toStdString();
            // Both user kinds have the same five members in the same order and share a path; they
            // differ in type. A new user has numbers (ID -1, Level 1), a password change has texts
            // (both "0").
            body["ID"] = add ? LapiObject(-1) : LapiObject("0");
            // The row number keeps the names apart: the simulator runs on between rows, so a user
            // added in one could meet a second request for the same name in a later one.
            body["UserName"] = add ? QStringLiteral("user%1").arg(row).toStdString() : "admin";
            body["Level"] = add ? LapiObject(1) : LapiObject("0");
            return body;
        }
        if (kind == QLatin1String("setUserPermission"))
            return LapiObject::parse(R"({"UserName":"admin","BasePermission":4095})");
        if (kind == QLatin1String("agentEnabled"))
            return LapiObject::parse(R"({"Enabled":true})");
        if (kind == QLatin1String("agentLogIn"))
            return LapiObject::parse(R"({"User":"admin","Password":"admin"})");
        if (kind == QLatin1String("agentRegistrationFile"))
            return LapiObject::parse(R"({"device":{"admin_pass":"admin","serial_num":"SIMLAPI01",)"
                                     R"("user":"cloud","pass":"cloud-pass"},"cloud":{}})");
        return LapiObject(); // the log-in and the format: no body at all
    }

    struct Route {
        QByteArray method;
        QString path;
    };
    static Route routeOf(const QString &kind) {
        // Built once, on the first call. The two user kinds share a path, as do the two Wi-Fi
        // configuration kinds, so there the body alone tells them apart. A kind that is not listed
        // gives a Route with empty texts.
        static const QHash<QString, Route> routes{
            {QStringLiteral("quota"), {"PUT", quotaPath}},
            {QStringLiteral("interface"),
             {"PUT", QStringLiteral("/LAPI/V1.0/Network/Interfaces/1")}},
            {QStringLiteral("wifiConfiguration"),
             {"PUT", QStringLiteral("/LAPI/V1.0/NetWork/WiFi/Configuration")}},
            {QStringLiteral("wifiConfigurationKeyed"),
             {"PUT", QStringLiteral("/LAPI/V1.0/NetWork/WiFi/Configuration")}},
            {QStringLiteral("wifiIpv4"),
             {"PUT", QStringLiteral("/LAPI/V1.0/Channels/0/NetWork/WiFi/IPV4")}},
            {QStringLiteral("addUser"),
             {"POST", QStringLiteral("/LAPI/V1.1/System/Security/User")}},
            {QStringLiteral("setUserPassword"),
             {"POST", QStringLiteral("/LAPI/V1.1/System/Security/User")}},
            {QStringLiteral("setUserPermission"),
             {"PUT", QStringLiteral("/LAPI/V1.0/System/Security/User/BasePermission")}},
            {QStringLiteral("logIn"), {"PUT", QStringLiteral("/LAPI/V1.0/System/Security/Login")}},
            {QStringLiteral("format"),
             {"PUT", QStringLiteral("/LAPI/V1.0/Channel/0/Media/SDFormat")}},
            {QStringLiteral("agentEnabled"), {"POST", QStringLiteral("/Enabled")}},
            {QStringLiteral("agentLogIn"), {"POST", QStringLiteral("/LogIn")}},
            {QStringLiteral("agentRegistrationFile"), {"POST", QStringLiteral("/QR_coad")}},
        };
        return routes.value(kind);
    }

    // Sends the body where the program sends it; true when the camera took it. The reason of a
    // refusal goes to `reason`.
    bool sent(const QString &kind, const QByteArray &body, QString &reason) {
        const Route route = routeOf(kind);
        // The prefix of the kind decides who gets the body: the agent on its own port, or the
        // camera's local API.
        if (kind.startsWith(QLatin1String("agent"))) {
            // The count taken before the request ties a refusal to this very body; lastBodyRefusal
            // alone could be left from an earlier one.
            const int before = agentState()[QStringLiteral("bodyRefusals")].toInt();
            // /Enabled goes out as plain JSON. The other two agent bodies are encrypted, after the
            // change to their form has been made.
            const QByteArray wire =
                kind == QLatin1String("agentEnabled")
                    ? body
                    : AESEncryption::encryptNow(QString::fromUtf8(body)).toUtf8();
            const bool ok =
                agentExchange(route.method, route.path.toUtf8(), wire).startsWith("HTTP/1.1 200");
            // The two signs must disagree: a 200 with the count unchanged is a body taken, another
            // status with the count one higher is a refusal of its form. When they agree, the body
            // counts as not taken.
            const QJsonObject state = agentState();
            reason = state[QStringLiteral("lastBodyRefusal")].toString();
            // A refusal is one of the form, and counted, or none at all.
            if (ok == (state[QStringLiteral("bodyRefusals")].toInt() == before + 1))
                return false;
            return ok;
        }
        const int before = camera->state()[QStringLiteral("bodyRefusals")].toInt();
        LocalDeviceConnector lapi;
        aim(lapi);
        const LapiResponse response =
            route.method == "POST"
                ? await(lapi._requestHTTPPost(cameraAddress, QString::fromUtf8(body)))
                : await(lapi._requestHTTPPut(cameraAddress, route.path, QString::fromUtf8(body)));
        // -1 stands for an answer without a readable code, so such an answer cannot pass for
        // success, which is 0.
        const int code =
            QJsonDocument::fromJson(response.body)["Response"]["ResponseCode"].toInt(-1);
        const QJsonObject state = camera->state();
        reason = state[QStringLiteral("lastBodyRefusal")].toString();
        // Same test as for the agent: code 0 with one more refusal gives true == true, code 1 with
        // no new refusal gives false == false, and both end here.
        if ((code == 0) == (state[QStringLiteral("bodyRefusals")].toInt() == before + 1))
            return false; // neither taken nor refused for its form (see the reason)
        return code == 0;
    }

private slots:
    void initTestCase() {
        // sent encrypts agent bodies, so the key table has to be loaded before the first row runs.
        AESEncryption::load(Settings::instance().keyTable);
        // One simulator serves all the tests, so its settings, users and counters last from row to
        // row. A test that depends on a setting has to make it itself.
        camera = std::make_unique<CameraSimulatorProcess>(
            QList<CameraSimulatorProcess::Camera>{CameraSimulatorProcess::lapiCamera(cameraAddress),
                                                  CameraSimulatorProcess::lapiCamera(otherCamera)});
        QVERIFY2(camera->started(), "the camera simulator did not start");
    }
    // Destroys the simulator object once the last test is over, not when the test object goes.
    void cleanupTestCase() { camera.reset(); }

    void everyBody_data() {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<Change>("change");
        QTest::addColumn<QString>("where");
        QTest::addColumn<QString>("member");
        QTest::addColumn<QString>("other");
        QTest::addColumn<bool>("lenient");
        QTest::addColumn<bool>("taken");
        // Adds up to five rows for one object of a body: the right form, which must be taken, and
        // four with one change each, which must be refused. A null pointer leaves its row out.
        const auto rows = [](const char *kind, const char *where, const char *missing,
                             const char *extraAfter, const char *first, const char *second,
                             const char *wrongType) {
            const QString k = QString::fromLatin1(kind);
            const QString w = QString::fromLatin1(where);
            QTest::addRow("%s: the right body", kind)
                << k << Change::none << w << QString() << QString() << false << true;
            if (missing)
                QTest::addRow("%s: without %s", kind, missing)
                    << k << Change::missing << w << missing << QString() << false << false;
            if (extraAfter)
                QTest::addRow("%s: a member more after %s", kind, extraAfter)
                    << k << Change::extra << w << extraAfter << QString() << false << false;
            if (first)
                QTest::addRow("%s: %s and %s swapped", kind, first, second)
                    << k << Change::swapped << w << first << second << false << false;
            if (wrongType)
                QTest::addRow("%s: %s of another type", kind, wrongType)
                    << k << Change::wrongType << w << wrongType << QString() << false << false;
        };
        // The network and Wi-Fi bodies.
        rows("quota", "", "UsedCapacity", "RecordQuota", "PictureQuota", "AIPictureQuota",
             "TotalCapability");
        rows("interface", "", "MTU", "Name", "ID", "Name", "MACAddress");
        // A nested object is held to the same rules as the outer one, so it gets rows of its own.
        // The right body is simply sent once more.
        rows("interface", "/IPv4/AddressList/0", "Gateway", "Address", "Address", "Netmask",
             "Netmask");
        rows("wifiConfiguration", "", "APCfg", "Mode", "Enabled", "Mode", "Enabled");
        rows("wifiConfiguration", "/NormalCfg", "AuthMode", "SSID", "SSID", "EncryptType",
             "EncryptType");
        // The keyed body is tested in three places: the outer object, NormalCfg with the encrypted
        // key, and the public key's object.
        rows("wifiConfigurationKeyed", "", "APCfg", "NormalCfg", "APCfg", "RSAPublicKey",
             "RSAPublicKey");
        rows("wifiConfigurationKeyed", "/NormalCfg", "Key", "Key", "AuthMode", "Key", "Key");
        rows("wifiConfigurationKeyed", "/RSAPublicKey", "RSAPublicKeyN", "RSAPublicKeyE",
             "RSAPublicKeyE", "RSAPublicKeyN", "RSAPublicKeyE");
        rows("wifiIpv4", "", "Gateway", "IPGetType", "Address", "Netmask", "IPGetType");
        // The user bodies.
        rows("addUser", "", "PIN", "Level", "RSAPublicKey", "PIN", "UserName");
        rows("setUserPassword", "", "Level", "ID", "UserName", "Level", "PIN");
        rows("setUserPermission", "", "BasePermission", "UserName", "UserName", "BasePermission",
             "BasePermission");
        // The agent's /Enabled: one member, so nothing to swap.
        rows("agentEnabled", "", "Enabled", "Enabled", nullptr, nullptr, "Enabled");
        rows("agentLogIn", "", "Password", "Password", "User", "Password", "Password");
        // A registration file: its four texts are required, other members and their order are the
        // file's own (an update keeps them), so those are taken.
        rows("agentRegistrationFile", "/device", "serial_num", nullptr, nullptr, nullptr, "pass");
        // Written out by hand, because the rows helper expects an added member or a changed order
        // to be refused.
        QTest::newRow("agentRegistrationFile: a member more")
            << "agentRegistrationFile" << Change::extra << "/device"
            << "pass" << QString() << false << true;
        QTest::newRow("agentRegistrationFile: members swapped")
            << "agentRegistrationFile" << Change::swapped << "/device"
            << "user"
            << "pass" << false << true;
        // The log-in, the format and the GETs: an empty body, and nothing else.
        QTest::newRow("logIn: no body")
            << "logIn" << Change::none << QString() << QString() << QString() << false << true;
        QTest::newRow("format: no body")
            << "format" << Change::none << QString() << QString() << QString() << false << true;
        // The lenient cameras take the odd bodies.
        QTest::newRow("interface: swapped, lenient camera")
            << "interface" << Change::swapped << QString() << "ID"
            << "Name" << true << true;
        // This user is taken, like the one of the right-body row; the row number in the name keeps
        // the two apart.
        QTest::newRow("addUser: a member more, lenient camera")
            << "addUser" << Change::extra << QString() << "Level" << QString() << true << true;
        QTest::newRow("agentEnabled: a member more, lenient agent")
            << "agentEnabled" << Change::extra << QString() << "Enabled" << QString() << true
            << true;
    }
    void everyBody() {
        QFETCH(QString, kind);
        QFETCH(Change, change);
        QFETCH(QString, where);
        QFETCH(QString, member);
        QFETCH(QString, other);
        QFETCH(bool, lenient);
        QFETCH(bool, taken);
        // Static, because the function is called anew for each data row; the count gives rightBody
        // a fresh user name.
        static int row = 0;
        ++row;
        // The camera and its agent are set separately, and the settings outlast a row. Both are
        // therefore set each time, also back to false after a lenient row.
        QVERIFY(camera->configure(
            {{"lenientBodies", lenient}, {"sdCard", QJsonObject{{"formatOffAirMs", 0}}}}));
        QVERIFY(configureAgent({{"lenientBodies", lenient}}));
        // Fetched from the camera as it stands now, so a row starts from what the rows before it
        // left there.
        const LapiObject right = rightBody(kind, row);
        // A null object would be dumped as the text null, which is a body too; the log-in and the
        // format must send no bytes at all.
        const QByteArray body =
            right.is_null()
                ? QByteArray()
                : QByteArray::fromStdString(changed(right, change, where, member, other).dump());
        QString reason;
        QCOMPARE(sent(kind, body, reason), taken);
        if (!taken) {
            // The log line names the member that is wrong.
            const QString named = change == Change::extra ? QStringLiteral("\"Spare\"")
                                                          : QLatin1Char('"') + member + '"';
            // The quotes are part of the search, so "Key" is not found inside "RSAPublicKey". For
            // a swap the first of the two names is expected: ID when ID and Name change places.
            QVERIFY2(reason.contains(named), qPrintable(reason));
        }
    }

    // The log-in and the format take no body (an empty text).
    void bodiesWhereNoneIsTaken() {
        QVERIFY(camera->configure({{"lenientBodies", false}}));
        for (const char *kind : {"logIn", "format"}) {
            QString reason;
            // Even an empty object is a body. The result alone would not tell this refusal from
            // that of a wrong member, so the reason's text is checked as well.
            QVERIFY(!sent(QString::fromLatin1(kind), "{}", reason));
            QVERIFY2(reason.contains(QLatin1String("a body where the camera takes none")),
                     qPrintable(reason));
        }
        // The agent does not follow the camera's setting above and gets its own. Strict, it
        // answers a GET that carries a body with status 400.
        QVERIFY(configureAgent({{"lenientBodies", false}}));
        const QByteArray answer = agentExchange("GET", "/ServerInfo", "{}");
        QVERIFY2(answer.startsWith("HTTP/1.1 400"), answer.constData());
    }

    void bodies_data() {
        QTest::addColumn<QString>("body");
        QTest::addColumn<bool>("lenient");
        QTest::addColumn<bool>("taken");
        // The rows edit the text and not a parsed object, so the bytes sent are exactly those
        // written here. A pattern that no longer matched would leave the right body, and its row
        // would fail.
        QString reordered = inForm;
        reordered.replace(R"("StoreCapacityUnit":1,"RecordUsedCapability":0)",
                          R"("RecordUsedCapability":0,"StoreCapacityUnit":1)");
        QString extra = inForm;
        // The opening quote limits the pattern to UsedCapacity; AIPictureUsedCapacity ends in the
        // same letters but has no quote at that point.
        extra.replace(R"("UsedCapacity":0,)", R"("UsedCapacity":0,"Spare":0,)");
        QString missing = inForm;
        missing.replace(R"("UsedCapacity":0,)", "");
        // The record and picture members end in UsedCapability, the AI picture one in
        // UsedCapacity. This body uses the neighbours' ending for it.
        QString misnamed = inForm;
        misnamed.replace("AIPictureUsedCapacity", "AIPictureUsedCapability");
        QString text = inForm;
        text.replace(R"("RecordQuota":100)", R"("RecordQuota":"100")");
        QTest::newRow("the cameras' form") << inForm << false << true;
        QTest::newRow("members out of order") << reordered << false << false;
        QTest::newRow("a member more") << extra << false << false;
        QTest::newRow("a member less") << missing << false << false;
        QTest::newRow("the lookalike name") << misnamed << false << false;
        QTest::newRow("a number as text") << text << false << false;
        QTest::newRow("out of order, lenient camera") << reordered << true << true;
    }
    void bodies() {
        QFETCH(QString, body);
        QFETCH(bool, lenient);
        QFETCH(bool, taken);
        // The quota body has a leniency setting of its own under sdCard, apart from lenientBodies.
        QVERIFY(camera->configure({{"sdCard", QJsonObject{{"lenientQuotaBody", lenient}}}}));
        // Read after the configuration and just before the request, so a difference comes from
        // this body.
        const int before = quotaChanges();
        LocalDeviceConnector lapi;
        aim(lapi);
        const LapiResponse response = await(lapi._requestHTTPPut(cameraAddress, quotaPath, body));
        const int code =
            QJsonDocument::fromJson(response.body)["Response"]["ResponseCode"].toInt(-1);
        // A refusal must be code 1 exactly; an unreadable answer gives -1 and fails either kind of
        // row.
        QCOMPARE(code, taken ? 0 : 1);
        // The code alone would not show that a refused body changed nothing.
        QCOMPARE(quotaChanges(), before + (taken ? 1 : 0));
    }

    // What the program sends is taken as it stands.
    void theProgramsOwnChange() {
        QVERIFY(camera->configure({{"sdCard", QJsonObject{}}}));
        LocalDeviceConnector lapi;
        aim(lapi);
        // 1000 + 500 + 500 fills the total of 2000. The record quota is then read from the
        // simulator's state, so a success reported without the change would fail.
        QVERIFY(await(lapi.setSDCardQuotas(2000, 1000, 500, 500)));
        QCOMPARE(camera->state()["sdCard"].toObject()["quotas"].toObject()["RecordQuota"].toInt(),
                 1000);
    }

    void wifiAddresses_data() {
        QTest::addColumn<QString>("address");
        QTest::addColumn<QString>("netmask");
        QTest::addColumn<QString>("gateway");
        QTest::addColumn<bool>("taken");
        QTest::newRow("usable") << "10.7.0.5"
                                << "255.255.255.0"
                                << "10.7.0.1" << true;
        QTest::newRow("no gateway") << "10.7.0.6"
                                    << "255.255.255.0"
                                    << "0.0.0.0" << true;
        QTest::newRow("network address") << "10.7.0.0"
                                         << "255.255.255.0"
                                         << "10.7.0.1" << false;
        QTest::newRow("broadcast address") << "10.7.0.255"
                                           << "255.255.255.0"
                                           << "10.7.0.1" << false;
        QTest::newRow("gateway on another network") << "10.7.0.5"
                                                    << "255.255.255.0"
                                                    << "10.8.0.1" << false;
        QTest::newRow("gateway is the address") << "10.7.0.5"
                                                << "255.255.255.0"
                                                << "10.7.0.5" << false;
        QTest::newRow("multicast") << "224.0.0.5"
                                   << "255.255.255.0"
                                   << "224.0.0.1" << false;
        // With no gateway given, the address being in use is the reason left to refuse this row
        // and the next.
        QTest::newRow("this camera's wired address") << cameraAddress << "255.255.255.0"
                                                     << "0.0.0.0" << false;
        QTest::newRow("another camera's address") << otherCamera << "255.255.255.0"
                                                  << "0.0.0.0" << false;
    }
    void wifiAddresses() {
        QFETCH(QString, address);
        QFETCH(QString, netmask);
        QFETCH(QString, gateway);
        QFETCH(bool, taken);
        LocalDeviceConnector lapi;
        aim(lapi);
        LapiObject ipv4 = await(lapi.getWiFiIPV4())["Response"]["Data"];
        // Copied before the edits: this is what the camera must still hold after a refusal. It is
        // read in each row because an accepted row changes what the camera holds.
        const LapiObject before = ipv4;
        ipv4["IPGetType"] = 0;
        ipv4["Address"] = address.toStdString();
        ipv4["Netmask"] = netmask.toStdString();
        ipv4["Gateway"] = gateway.toStdString();
        QCOMPARE(await(lapi.putWiFiIPV4(ipv4)), taken);
        const LapiObject after = await(lapi.getWiFiIPV4())["Response"]["Data"];
        // Whole objects are compared, so a change stored only in part fails too. An accepted row
        // must give back just what was sent.
        QCOMPARE(after == ipv4, taken);
        if (!taken)
            QVERIFY(after == before);
    }
};

// No GUI is needed, so the tests run on a QCoreApplication. The moc output is included after it
// because the class has no header.
QTEST_GUILESS_MAIN(TestCameraSimulatorStrictAnswers)
#include "test_camera_simulator_strict_answers.moc"
