// The SD card, network, readiness and log archive operations of the local API client against a
// small camera peer in the test whose answers the tests choose (the bytes sent matter here, and
// the simulated camera would act on the requests).

#include "camera/local_device_connector.h"
#include "log_capture.h"
#include "test_support.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QTcpServer>
#include <QTcpSocket>
#include <QtTest>

#include <openssl/bn.h>
#include <openssl/core_names.h>
#include <openssl/evp.h>
#include <openssl/rsa.h>

#include <functional>

using TestSupport::await;

namespace {
const QString cameraAddress = QStringLiteral("127.0.12.2");
constexpr quint16 cameraPort = 8012;

// A camera's local API reduced to what these tests need: a digest challenge for every request
// without credentials, then the answer the test chose for "METHOD path" (404 otherwise); every
// request is recorded. With silent it swallows requests, with refuseAll it refuses every password.
class ScriptedCamera : public QObject {
public:
    // Without further values an answer is status 200 with an empty body, which suits an archive of
    // zero bytes.
    struct Answer {
        int status = 200;
        QByteArray body;
    };
    // The key is the method, one blank and the path without its query, as in "GET
    // /LAPI/V1.0/System/Time". Lookup is case-sensitive, so a path spelled "NetWork" needs an
    // entry spelled the same way.
    QMap<QString, Answer> answers;
    // Requests are kept in order of arrival, and are recorded before the camera decides how to
    // answer. Unauthenticated first attempts and swallowed requests are therefore in here too.
    QJsonArray requests;
    // Both switches are read anew for each request, so a test sets them before it starts an
    // operation.
    bool silent = false;
    bool refuseAll = false;

    // Gives false when the address and port cannot be bound; init turns that into a failed test
    // before any operation runs.
    bool listen(const QString &address, quint16 port) {
        connect(&server, &QTcpServer::newConnection, this, [this] {
            // One newConnection signal may stand for several waiting connections, so all that are
            // pending are taken.
            while (QTcpSocket *socket = server.nextPendingConnection()) {
                // The server owned the socket until here; now the camera does, and deletes it at
                // the latest when the camera itself is destroyed.
                socket->setParent(this);
                // Each connection has its own buffer, because a request can arrive in several
                // pieces. The readyRead lambda shares ownership, which keeps the buffer alive
                // after this handler has returned.
                auto buffer = std::make_shared<QByteArray>();
                connect(socket, &QTcpSocket::readyRead, this,
                        [this, socket, buffer] { read(socket, *buffer); });
                // Deletion waits for the event loop, since the socket is still emitting its signal
                // at this point.
                connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
            }
        });
        return server.listen(QHostAddress(address), port);
    }

private:
    // Takes every complete request out of the buffer and answers it. An incomplete rest stays
    // there until the next readyRead calls this again, so neither split nor back-to-back requests
    // are lost.
    void read(QTcpSocket *socket, QByteArray &buffer) {
        buffer += socket->readAll();
        for (;;) {
            // The blank line ends the headers; until it has arrived, nothing can be parsed.
            const qsizetype end = buffer.indexOf("\r\n\r\n");
            if (end < 0)
                return;
            // Splitting at the line feed leaves a carriage return at the end of lines, which the
            // trimmed() calls below remove.
            const QList<QByteArray> lines = buffer.left(end).split('\n');
            QMap<QByteArray, QByteArray> headers;
            for (qsizetype i = 1; i < lines.size(); ++i) {
                const qsizetype colon = lines[i].indexOf(':');
                if (colon > 0)
                    headers.insert(lines[i].left(colon).trimmed().toLower(),
                                   lines[i].mid(colon + 1).trimmed());
            }
            // A request without Content-Length, such as a plain GET, counts as having no body.
            const qsizetype length = headers.value("content-length", "0").toLongLong();
            // The 4 is the length of the blank-line separator. With the headers ending at 80 and a
            // body of 20 bytes, 104 bytes must be there before the request is handled.
            if (buffer.size() < end + 4 + length)
                return;
            const QList<QByteArray> requestLine = lines[0].trimmed().split(' ');
            // The body is copied out before its bytes are removed from the buffer; what then
            // remains starts with the next request.
            const QByteArray body = buffer.mid(end + 4, length);
            buffer.remove(0, end + 4 + length);
            // value() gives an empty text for a missing part, so a malformed request line ends in
            // the 404 answer instead of an index out of range.
            const QString method = QString::fromLatin1(requestLine.value(0));
            const QString target = QString::fromLatin1(requestLine.value(1));
            // The target keeps its query, so tests can check the encoding of parameters. A missing
            // Authorization header is stored as JSON null, which differs from an empty one.
            requests.append(QJsonObject{
                {"method", method},
                {"target", target},
                {"authorization", headers.contains("authorization")
                                      ? QJsonValue(QString::fromLatin1(headers["authorization"]))
                                      : QJsonValue()},
                {"contentType", QString::fromLatin1(headers.value("content-type"))},
                {"body", QString::fromUtf8(body)},
            });
            // The connection stays open without a byte being sent, so the client has to give up by
            // its own timeout. Later requests in the buffer are still recorded.
            if (silent)
                continue;
            // This answer stands when the test has registered nothing for the request: it is the
            // fallback of the lookup below.
            Answer answer{404, "<html><body>404 Not Found</body></html>"};
            QByteArray extra;
            // Only the presence of the Authorization header counts; the digest in it is not
            // computed or compared. A refused password is therefore simulated with refuseAll,
            // which repeats the challenge even when credentials came.
            if (!headers.contains("authorization") || refuseAll) {
                answer = {401, "<html><body>401</body></html>"};
                extra = "WWW-Authenticate: Digest realm=\"Cam\", qop=\"auth\", "
                        "nonce=\"4e6f6e6365\"\r\n";
            } else {
                // The query is cut off for the lookup:
                // "/LAPI/V1.0/System/Diagnosis/PackStatus?FilePath=/tmp/a.tgz" finds the answer
                // registered for "/LAPI/V1.0/System/Diagnosis/PackStatus".
                answer = answers.value(method + ' ' + target.section('?', 0, 0), answer);
            }
            // Content-Length tells the client where the answer ends, also for an empty body, so
            // the connection can stay open for the authenticated second attempt.
            socket->write("HTTP/1.1 " + QByteArray::number(answer.status) + " Status\r\n" + extra +
                          "Content-Type: application/json; charset=UTF-8\r\nContent-Length: " +
                          QByteArray::number(answer.body.size()) + "\r\n\r\n" + answer.body);
        }
    }

    // Declared last, so it is destroyed first: no new connection can come in while the recorded
    // data is being torn down.
    QTcpServer server;
};

// An RSA key that the scripted camera publishes.
PublicKey cameraKey() {
    // Generated once for the whole run. Besides saving time this keeps the key equal between init,
    // which publishes it, and the Wi-Fi test, which compares the key sent back with it.
    static const PublicKey key = [] {
        EVP_PKEY *made = EVP_RSA_gen(2048);
        BIGNUM *n = nullptr;
        BIGNUM *e = nullptr;
        EVP_PKEY_get_bn_param(made, OSSL_PKEY_PARAM_RSA_N, &n);
        EVP_PKEY_get_bn_param(made, OSSL_PKEY_PARAM_RSA_E, &e);
        char *nHex = BN_bn2hex(n);
        char *eHex = BN_bn2hex(e);
        // Modulus first, then exponent, both in hexadecimal. QString copies the characters, so the
        // OpenSSL buffers can be freed right after.
        PublicKey published{QString::fromLatin1(nHex), QString::fromLatin1(eHex)};
        OPENSSL_free(nHex);
        OPENSSL_free(eHex);
        BN_free(n);
        BN_free(e);
        EVP_PKEY_free(made);
        return published;
    }();
    return key;
}

// All codes are zero and Data is an empty object: enough for a command to succeed, but not for the
// readers that need a value inside Data.
const QString ok = QStringLiteral(
    R"({"Response":{"ResponseCode":0,"SubResponseCode":0,"StatusCode":0,"Data":{}}})");

// One operation started on a connector; the result is written as text so that one table covers
// commands and readers.
using Operation = std::function<QString(LocalDeviceConnector &)>;

QString boolText(bool value) {
    return value ? QStringLiteral("true") : QStringLiteral("false");
}

// What an operation gave: its result, or the printed error.
QString outcome(const Operation &operation, LocalDeviceConnector &connector) {
    // The exception's own text is kept, class name included, so a table can tell "LAPIException: "
    // from "AuthenticationException: Password error.". A JSON failure has a fixed text instead,
    // and other exception types pass through to the caller.
    try {
        return operation(connector);
    } catch (const IOException &error) {
        return QString::fromUtf8(error.what());
    } catch (const JsonDecodingException &) {
        return QStringLiteral("FormatException");
    }
}

// The method and path of each operation's request (sendsToTheExactPaths checks them).
QString requestOf(const QString &operation) {
    // Paths stand here without a query, as they serve to register answers. The differing spellings
    // "Channel" and "Channels", "Network" and "NetWork" matter: with another spelling the camera
    // would answer 404.
    static const QMap<QString, QString> table{
        {"formatSDCard", "PUT /LAPI/V1.0/Channel/0/Media/SDFormat"},
        {"getSDCardQuotas", "GET /LAPI/V1.0/Channels/0/Storage/Quota"},
        {"setSDCardQuotas", "PUT /LAPI/V1.0/Channels/0/Storage/Quota"},
        {"getNetworkInterface", "GET /LAPI/V1.0/Network/Interfaces/1"},
        {"setNetworkInterface", "PUT /LAPI/V1.0/Network/Interfaces/1"},
        {"getWiFiConfiguration", "GET /LAPI/V1.0/NetWork/WiFi/Configuration"},
        {"putWiFiConfiguration", "PUT /LAPI/V1.0/NetWork/WiFi/Configuration"},
        {"getWiFiIPV4", "GET /LAPI/V1.0/Channels/0/NetWork/WiFi/IPV4"},
        {"putWiFiIPV4", "PUT /LAPI/V1.0/Channels/0/NetWork/WiFi/IPV4"},
        {"getWiFiScanInfo", "GET /LAPI/V1.0/NetWork/WiFi/ScanInfo"},
        {"getWiFiLinkStatus", "GET /LAPI/V1.0/NetWork/WiFi/LinkStatus"},
        {"getSystemTime", "GET /LAPI/V1.0/System/Time"},
        {"getLogsFileURL", "GET /LAPI/V1.0/System/Diagnosis/FileURL"},
        {"getLogsFilePacked", "GET /LAPI/V1.0/System/Diagnosis/PackStatus"},
        {"getLogsFileValues", "GET /LAPI/V1.0/System/FileDownload/FileStream"},
    };
    // An unknown name gives an empty text, under which no request would ever find its answer.
    return table.value(operation);
}

// The keys are the same names as in requestOf, so an operation added here for judgesTheAnswers
// needs an entry there too. A name missing here yields an empty function, and calling that throws.
const QMap<QString, Operation> &operations() {
    static const QMap<QString, Operation> table{
        {"formatSDCard", [](LocalDeviceConnector &c) { return boolText(await(c.formatSDCard())); }},
        {"getSDCardQuotas",
         [](LocalDeviceConnector &c) {
             // One member stands for the whole result: the complete quota answer in the tables
             // reads as "30000".
             return QString::number(await(c.getSDCardQuotas()).totalCapability);
         }},
        {"setSDCardQuotas",
         [](LocalDeviceConnector &c) { return boolText(await(c.setSDCardQuotas(4, 1, 1, 1))); }},
        {"getNetworkInterface",
         [](LocalDeviceConnector &c) {
             // The whole object is written out in its member order, so a table row also notices
             // members that were reordered or dropped.
             return QString::fromStdString(await(c.getNetworkInterface()).dump());
         }},
        {"setNetworkInterface",
         [](LocalDeviceConnector &c) {
             // The object lives until await has returned, so it is there for the whole request.
             const LapiObject object = LapiObject::parse(R"({"IPv4":{"IPGetType":2}})");
             return boolText(await(c.setNetworkInterface(object)));
         }},
        {"getWiFiConfiguration",
         [](LocalDeviceConnector &c) {
             return QString::fromStdString(await(c.getWiFiConfiguration()).dump());
         }},
        {"putWiFiConfiguration",
         [](LocalDeviceConnector &c) {
             const LapiObject object = LapiObject::parse(R"({"Enabled":1})");
             return boolText(await(c.putWiFiConfiguration(object)));
         }},
        {"getWiFiIPV4",
         [](LocalDeviceConnector &c) {
             return QString::fromStdString(await(c.getWiFiIPV4()).dump());
         }},
        {"putWiFiIPV4",
         [](LocalDeviceConnector &c) {
             const LapiObject object = LapiObject::parse(R"({"IPGetType":2})");
             return boolText(await(c.putWiFiIPV4(object)));
         }},
        {"getWiFiScanInfo",
         [](LocalDeviceConnector &c) {
             return QString::fromStdString(await(c.getWiFiScanInfo()).dump());
         }},
        {"getWiFiLinkStatus",
         [](LocalDeviceConnector &c) {
             return QString::fromStdString(await(c.getWiFiLinkStatus()).dump());
         }},
        {"getSystemTime",
         [](LocalDeviceConnector &c) {
             // No value is looked at; coming back without an exception is the result, written as
             // "completed".
             await(c.getSystemTime());
             return QStringLiteral("completed");
         }},
        {"getLogsFileURL", [](LocalDeviceConnector &c) { return await(c.getLogsFileURL()); }},
        {"getLogsFilePacked",
         [](LocalDeviceConnector &c) {
             // The same path as in the "pack status" row of sendsToTheExactPaths_data, where it is
             // expected in the query; the two must be changed together.
             return boolText(await(c.getLogsFilePacked("/tmp/a.tgz")));
         }},
        {"getLogsFileValues",
         [](LocalDeviceConnector &c) {
             // Hexadecimal text lets binary content be compared in a table of strings: the bytes
             // 1f and 7f become "1f7f", and an empty archive becomes an empty text.
             return QString::fromLatin1(await(c.getLogsFileValues("/tmp/a.tgz")).toHex());
         }},
    };
    return table;
}
} // namespace

// Drives the connector over real sockets against the scripted camera. Qt Test calls init before
// and cleanup after every test row, so neither answers nor recorded requests carry over. Most
// tests register an answer, run an operation, then compare its outcome as text or the last request
// the camera recorded.
class TestLapiUpkeepOperations : public QObject {
    Q_OBJECT

    std::unique_ptr<ScriptedCamera> camera;

    // Returned as an owning pointer so that a test can destroy the connector while its operations
    // are still running, as operationsOutliveTheirConnector does.
    std::unique_ptr<LocalDeviceConnector> connector(const QString &password = "admin") {
        auto made = std::make_unique<LocalDeviceConnector>();
        made->ipAddress = cameraAddress;
        made->password = password;
        made->setPort(cameraPort);
        return made;
    }

    // Every answer of the camera gets this status; the request named "METHOD path" this body.
    void answerWith(int status, const QString &request, const QString &body) {
        // Only the entry of this one request changes, and an earlier answer for it is replaced.
        // That is how a test overrides the key answer which init registered.
        camera->answers.insert(request, {status, body.toUtf8()});
    }

    // Gives the last recorded request, or an empty object if there was none. Call it after the
    // operation has been awaited; after a second operation it shows that one's request.
    QJsonObject onlyRequest() {
        // The digest handshake: a challenge, then the request that counts.
        return camera->requests.isEmpty() ? QJsonObject() : camera->requests.last().toObject();
    }

private slots:
    void init() {
        camera = std::make_unique<ScriptedCamera>();
        // If the port is taken, the test stops here instead of failing later with a misleading
        // connection error.
        QVERIFY(camera->listen(cameraAddress, cameraPort));
        // Exponent and modulus fill %1 and %2 in that order. The answer is registered for every
        // test, since setting the Wi-Fi configuration fetches the key first.
        const QString key =
            QStringLiteral(R"({"Response":{"Data":{"RSAPublicKeyE":"%1","RSAPublicKeyN":"%2"}}})")
                .arg(cameraKey().exponentText, cameraKey().modulusText);
        answerWith(200, "GET /LAPI/V1.1/System/Security/RSA", key);
    }
    // Dropping the camera closes its server, which frees the fixed port for the next row.
    void cleanup() { camera.reset(); }

    // The targets are written out in full instead of being taken from requestOf, so they are an
    // independent statement of what must go over the wire.
    void sendsToTheExactPaths_data() {
        QTest::addColumn<QString>("operation");
        QTest::addColumn<QString>("method");
        QTest::addColumn<QString>("target");
        QTest::newRow("format") << "formatSDCard"
                                << "PUT"
                                << "/LAPI/V1.0/Channel/0/Media/SDFormat";
        QTest::newRow("quotas read") << "getSDCardQuotas"
                                     << "GET"
                                     << "/LAPI/V1.0/Channels/0/Storage/Quota";
        QTest::newRow("quotas set") << "setSDCardQuotas"
                                    << "PUT"
                                    << "/LAPI/V1.0/Channels/0/Storage/Quota";
        QTest::newRow("wired read") << "getNetworkInterface"
                                    << "GET"
                                    << "/LAPI/V1.0/Network/Interfaces/1";
        QTest::newRow("wired set") << "setNetworkInterface"
                                   << "PUT"
                                   << "/LAPI/V1.0/Network/Interfaces/1";
        QTest::newRow("Wi-Fi read") << "getWiFiConfiguration"
                                    << "GET"
                                    << "/LAPI/V1.0/NetWork/WiFi/Configuration";
        QTest::newRow("Wi-Fi put") << "putWiFiConfiguration"
                                   << "PUT"
                                   << "/LAPI/V1.0/NetWork/WiFi/Configuration";
        QTest::newRow("Wi-Fi IPv4 read") << "getWiFiIPV4"
                                         << "GET"
                                         << "/LAPI/V1.0/Channels/0/NetWork/WiFi/IPV4";
        QTest::newRow("Wi-Fi IPv4 put") << "putWiFiIPV4"
                                        << "PUT"
                                        << "/LAPI/V1.0/Channels/0/NetWork/WiFi/IPV4";
        QTest::newRow("scan") << "getWiFiScanInfo"
                              << "GET"
                              << "/LAPI/V1.0/NetWork/WiFi/ScanInfo";
        QTest::newRow("link") << "getWiFiLinkStatus"
                              << "GET"
                              << "/LAPI/V1.0/NetWork/WiFi/LinkStatus";
        QTest::newRow("time") << "getSystemTime"
                              << "GET"
                              << "/LAPI/V1.0/System/Time";
        QTest::newRow("file URL") << "getLogsFileURL"
                                  << "GET"
                                  << "/LAPI/V1.0/System/Diagnosis/FileURL";
        QTest::newRow("pack status")
            << "getLogsFilePacked"
            << "GET"
            << "/LAPI/V1.0/System/Diagnosis/PackStatus?FilePath=/tmp/a.tgz";
        QTest::newRow("file stream")
            << "getLogsFileValues"
            << "GET"
            << "/LAPI/V1.0/System/FileDownload/FileStream?FilePath=/tmp/a.tgz";
    }
    void sendsToTheExactPaths() {
        QFETCH(QString, operation);
        QFETCH(QString, method);
        QFETCH(QString, target);
        const QString path = target.section('?', 0, 0);
        answerWith(200, method + ' ' + path, ok);
        auto lapi = connector();
        // The outcome is dropped on purpose: the general answer has no quotas, URL or pack status,
        // so some readers report an error. Their request has been sent by then, and only that is
        // checked.
        outcome(operations()[operation], *lapi);
        const QJsonObject request = onlyRequest();
        QCOMPARE(request["method"].toString(), method);
        QCOMPARE(request["target"].toString(), target);
        // Every request met the camera's challenge and was answered with credentials.
        QVERIFY(!request["authorization"].isNull());
    }

    // The four kinds of result: commands by the success test, readers of one value, readers of the
    // whole object, and what none of them accepts.
    void judgesTheAnswers_data() {
        QTest::addColumn<QString>("operation");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("body");
        QTest::addColumn<QString>("expected");
        // Neither of these two answers has a Data member: a command is judged by its codes alone.
        const QString codeOne =
            R"({"Response":{"ResponseCode":0,"SubResponseCode":0,"StatusCode":1}})";
        const QString codesZero =
            R"({"Response":{"ResponseCode":0,"SubResponseCode":0,"StatusCode":0}})";
        const QString lapiError = "LAPIException: ";
        // Five commands with eight rows each give 40 rows. Valid JSON of the wrong shape, even the
        // array "[0]", means "false"; only text that does not parse is an exception.
        for (const char *command : {"formatSDCard", "setSDCardQuotas", "setNetworkInterface",
                                    "putWiFiConfiguration", "putWiFiIPV4"}) {
            const QString name = QString::fromLatin1(command);
            QTest::addRow("%s all zero", command) << name << 200 << codesZero << "true";
            QTest::addRow("%s status code 1", command) << name << 200 << codeOne << "false";
            QTest::addRow("%s status 500", command) << name << 500 << codesZero << "false";
            QTest::addRow("%s sub-response 2", command)
                << name << 200
                << R"({"Response":{"ResponseCode":0,"SubResponseCode":2,"StatusCode":0}})"
                << "false";
            QTest::addRow("%s code missing", command)
                << name << 200 << R"({"Response":{"ResponseCode":0,"SubResponseCode":0}})"
                << "false";
            QTest::addRow("%s no Response", command) << name << 200 << R"({"Data":{}})"
                                                     << "false";
            QTest::addRow("%s array", command) << name << 200 << "[0]"
                                               << "false";
            QTest::addRow("%s not JSON", command) << name << 200 << "<html/>"
                                                  << "FormatException";
        }

        // The %1 takes the last member with its leading comma, so an empty replacement leaves
        // valid JSON that merely lacks AIPictureQuota. This separates a missing value from broken
        // JSON.
        const QString quotas = R"({"Response":{"ResponseCode":0,"Data":{"TotalCapability":30000,)"
                               R"("RecordQuota":0,"PictureQuota":0%1}}})";
        QTest::newRow("quotas complete")
            << "getSDCardQuotas" << 200 << quotas.arg(",\"AIPictureQuota\":0") << "30000";
        QTest::newRow("quotas without AIPictureQuota")
            << "getSDCardQuotas" << 200 << quotas.arg("") << lapiError;
        QTest::newRow("quotas with status 500")
            << "getSDCardQuotas" << 500 << quotas.arg(",\"AIPictureQuota\":0") << lapiError;
        // The quoted "0" is a string, and is refused rather than converted to a number.
        QTest::newRow("quotas not integers")
            << "getSDCardQuotas" << 200 << quotas.arg(",\"AIPictureQuota\":\"0\"") << lapiError;
        QTest::newRow("quotas without Data")
            << "getSDCardQuotas" << 200 << R"({"Response":{"ResponseCode":0}})" << lapiError;
        QTest::newRow("quotas not JSON") << "getSDCardQuotas" << 200 << "x"
                                         << "FormatException";

        const QString data = R"({"Response":{"ResponseCode":0,"Data":%1}})";
        QTest::newRow("URL") << "getLogsFileURL" << 200
                             << data.arg("{\"URL\":\"http:/"
                                         "/c/x?FilePath=/l.tgz\"}")
                             << "http://c/x?FilePath=/l.tgz";
        // Null and missing are both errors, so a caller is not handed an empty URL as if it were a
        // result.
        QTest::newRow("URL null") << "getLogsFileURL" << 200 << data.arg(R"({"URL":null})")
                                  << lapiError;
        QTest::newRow("URL missing") << "getLogsFileURL" << 200 << data.arg("{}") << lapiError;
        QTest::newRow("URL with status 404")
            << "getLogsFileURL" << 404 << data.arg(R"({"URL":"a=b"})") << lapiError;
        // An empty body is not JSON and fails to parse here, whereas the archive reader below
        // accepts it as an archive of zero bytes.
        QTest::newRow("URL not JSON") << "getLogsFileURL" << 200 << ""
                                      << "FormatException";
        // Status 2 means packed and 1 means not yet true; a missing or null status is an error, so
        // a caller that polls can tell it from "false".
        QTest::newRow("packing 1")
            << "getLogsFilePacked" << 200 << data.arg(R"({"Status":1})") << "false";
        QTest::newRow("packing 2")
            << "getLogsFilePacked" << 200 << data.arg(R"({"Status":2})") << "true";
        QTest::newRow("packing missing")
            << "getLogsFilePacked" << 200 << data.arg("{}") << lapiError;
        QTest::newRow("packing null")
            << "getLogsFilePacked" << 200 << data.arg(R"({"Status":null})") << lapiError;
        QTest::newRow("archive of zero bytes") << "getLogsFileValues" << 200 << ""
                                               << "";
        // Both bytes are below 0x80, so they pass unchanged through the conversion to UTF-8 that
        // answerWith makes.
        QTest::newRow("archive bytes") << "getLogsFileValues" << 200 << "\x1f\x7f"
                                       << "1f7f";
        // The content is raw, so the HTTP status is what tells an archive from an error page.
        QTest::newRow("archive with status 500")
            << "getLogsFileValues" << 500 << "abc" << lapiError;

        for (const char *reader : {"getNetworkInterface", "getWiFiConfiguration", "getWiFiIPV4",
                                   "getWiFiScanInfo", "getWiFiLinkStatus"}) {
            const QString name = QString::fromLatin1(reader);
            // The whole answer, envelope and codes included, whatever the status.
            const QString answer = R"({"Response":{"ResponseCode":5,"Data":{"Z":1,"A":2}}})";
            // Status 500 and ResponseCode 5 are both ignored by these readers. "Z" stands before
            // "A" so that sorting the members by name would show.
            QTest::addRow("%s object", reader) << name << 500 << answer << answer;
            QTest::addRow("%s array", reader) << name << 200 << "[1]"
                                              << "LAPIException: Invalid data received.";
            QTest::addRow("%s string", reader) << name << 200 << R"("x")"
                                               << "LAPIException: Invalid data received.";
            QTest::addRow("%s not JSON", reader) << name << 200 << "<p>"
                                                 << "FormatException";
        }

        // This operation judges neither status nor body: an authenticated answer of whatever kind
        // shows that the camera is up.
        QTest::newRow("time on a 404 HTML page")
            << "getSystemTime" << 404 << "<html><body>Not Found</body></html>"
            << "completed";
        QTest::newRow("time on an error envelope")
            << "getSystemTime" << 500 << R"({"Response":{"ResponseCode":1}})"
            << "completed";
    }
    void judgesTheAnswers() {
        QFETCH(QString, operation);
        QFETCH(int, status);
        QFETCH(QString, body);
        QFETCH(QString, expected);
        // The answer is registered under the path from requestOf; if that differed from the path
        // really requested, the camera would send its 404 page and the row would fail.
        answerWith(status, requestOf(operation), body);
        auto lapi = connector();
        QCOMPARE(outcome(operations()[operation], *lapi), expected);
    }

    // The arguments 1000, 100, 200 and 700 arrive as TotalCapability, RecordQuota, PictureQuota
    // and AIPictureQuota. Comparing the text rather than parsed JSON also fixes the order of the
    // members and the absence of blanks.
    void quotaBodyHasNineMembersInOrder() {
        answerWith(200, "PUT /LAPI/V1.0/Channels/0/Storage/Quota", ok);
        auto lapi = connector();
        QVERIFY(await(lapi->setSDCardQuotas(1000, 100, 200, 700)));
        const QJsonObject request = onlyRequest();
        QCOMPARE(request["body"].toString(),
                 R"({"StoreCapacityUnit":1,"RecordUsedCapability":0,"PictureUsedCapability":0,)"
                 R"("AIPictureUsedCapacity":0,"UsedCapacity":0,"TotalCapability":1000,)"
                 R"("RecordQuota":100,"PictureQuota":200,"AIPictureQuota":700})");
        QCOMPARE(request["contentType"].toString(), "text/plain; charset=utf-8");
    }

    void formatSendsAnEmptyTextBody() {
        answerWith(200, "PUT /LAPI/V1.0/Channel/0/Media/SDFormat", ok);
        auto lapi = connector();
        QVERIFY(await(lapi->formatSDCard()));
        const QJsonObject request = onlyRequest();
        // The content type is sent although there is no body; the next check holds that.
        QCOMPARE(request["body"].toString(), QString());
        QCOMPARE(request["contentType"].toString(), "text/plain; charset=utf-8");
    }

    void objectBodiesKeepTheirMemberOrder() {
        answerWith(200, "PUT /LAPI/V1.0/Network/Interfaces/1", ok);
        // A read object, one member replaced and one added: the replaced one keeps its place.
        LapiObject object = LapiObject::parse(
            R"({"Z":1,"IPv4":{"IPGetType":2,"AddressList":[{"Address":"10.0.0.5"}]},"A":"x"})");
        // IPGetType goes from 2 to 0 and stays ahead of AddressList, while "New" lands after "A"
        // at the end.
        object["IPv4"]["IPGetType"] = 0;
        object["New"] = true;
        auto lapi = connector();
        QVERIFY(await(lapi->setNetworkInterface(object)));
        QCOMPARE(onlyRequest()["body"].toString(),
                 R"({"Z":1,"IPv4":{"IPGetType":0,"AddressList":[{"Address":"10.0.0.5"}]},)"
                 R"("A":"x","New":true})");
    }

    // The expected texts have "K" for the encrypted key and "P" for the public key. Existing
    // members are overwritten where they stand, unknown ones such as Band and Extra survive, and
    // missing ones are appended: in the first row Enabled, Mode and RSAPublicKey follow NormalCfg.
    void wiFiConfigurationCarriesAFreshKey_data() {
        QTest::addColumn<QString>("given");
        QTest::addColumn<QString>("sentWithoutSecrets");
        QTest::newRow("without Enabled")
            << R"({"Band":0,"NormalCfg":{"SSID":"old","Extra":7}})"
            << R"({"Band":0,"NormalCfg":{"SSID":"Site Net","Extra":7,"EncryptType":2,)"
               R"("AuthMode":2,"Key":"K"},"Enabled":1,"Mode":0,"RSAPublicKey":"P"})";
        QTest::newRow("Enabled first, key already there")
            << R"({"Enabled":0,"Mode":1,"NormalCfg":{"Key":"","SSID":"a"},"RSAPublicKey":{}})"
            << R"({"Enabled":1,"Mode":0,"NormalCfg":{"Key":"K","SSID":"Site Net",)"
               R"("EncryptType":2,"AuthMode":2},"RSAPublicKey":"P"})";
        QTest::newRow("empty object")
            << "{}"
            << R"({"Enabled":1,"Mode":0,"NormalCfg":{"SSID":"Site Net","EncryptType":2,)"
               R"("AuthMode":2,"Key":"K"},"RSAPublicKey":"P"})";
    }
    void wiFiConfigurationCarriesAFreshKey() {
        QFETCH(QString, given);
        QFETCH(QString, sentWithoutSecrets);
        answerWith(200, "PUT /LAPI/V1.0/NetWork/WiFi/Configuration", ok);
        LapiObject configuration = LapiObject::parse(given.toStdString());
        const QString networkKey = QStringLiteral("wifi-secret-7731");
        auto lapi = connector();
        // The local name hides the function, hence the leading colons. It is the very key that
        // init published.
        const PublicKey cameraKey = ::cameraKey();
        // Capturing starts before the operation, so everything logged while the secret is in use
        // is covered.
        LogCapture log;
        QVERIFY(await(lapi->setWiFiConfiguration(configuration, "Site Net", 2, 2, networkKey)));

        // A key fetch, then the configuration.
        const QJsonArray requests = camera->requests;
        QCOMPARE(requests.first()["target"].toString(), "/LAPI/V1.1/System/Security/RSA");
        const QJsonObject put = requests.last().toObject();
        QCOMPARE(put["target"].toString(), "/LAPI/V1.0/NetWork/WiFi/Configuration");
        LapiObject sent = LapiObject::parse(put["body"].toString().toStdString());
        const std::string encrypted = sent["NormalCfg"]["Key"].get<std::string>();
        // A 2048-bit RSA key gives 256 encrypted bytes, and Base64 turns each started group of 3
        // into 4 characters: 86 groups make 344.
        QCOMPARE(encrypted.size(), size_t(344));
        QVERIFY(sent["RSAPublicKey"] == cameraKey.toJson());
        // The values checked above are replaced by fixed marks, which keeps their places, so the
        // rest can be compared as one text.
        sent["NormalCfg"]["Key"] = "K";
        sent["RSAPublicKey"] = "P";
        QCOMPARE(QString::fromStdString(sent.dump()), sentWithoutSecrets);

        // The caller's object shows the new settings; the encrypted key stays out of it.
        QVERIFY(configuration["Enabled"] == 1);
        QVERIFY(configuration["NormalCfg"]["SSID"] == "Site Net");
        // Without a Key in the given object it must still be missing; in the row that brought an
        // empty one it must still be empty.
        QVERIFY(!configuration["NormalCfg"].contains("Key") ||
                configuration["NormalCfg"]["Key"] == "");
        QVERIFY(!log.text().contains(networkKey));
        QVERIFY(!log.text().contains(QString::fromStdString(encrypted)));
    }

    void wiFiConfigurationWithoutKeySendsNothing() {
        // Replaces the key answer from init by one with status 200 but no key in it, so the
        // failure comes from the content and not from the transport.
        answerWith(200, "GET /LAPI/V1.1/System/Security/RSA", R"({"Response":{"Data":{}}})");
        LapiObject configuration = LapiObject::object();
        auto lapi = connector();
        QVERIFY_THROWS_EXCEPTION(LAPIException,
                                 await(lapi->setWiFiConfiguration(configuration, "n", 2, 2, "k")));
        // All requests are searched, not just the last: even a PUT that met the challenge would
        // already have carried its body to the camera.
        for (const QJsonValue &request : camera->requests)
            QVERIFY(request["method"].toString() != "PUT");
    }

    // Slashes stay as they are, while characters with a meaning in a query are encoded: a bare "&"
    // would start another parameter and a bare "#" would end the query. A blank becomes %20, not
    // "+", and "ä" becomes its two UTF-8 bytes, %C3%A4.
    void filePathsArePercentEncoded_data() {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("query");
        QTest::newRow("plain") << "/mnt/log/a.tgz"
                               << "FilePath=/mnt/log/a.tgz";
        QTest::newRow("blanks") << "/mnt/my logs/a b.tgz"
                                << "FilePath=/mnt/my%20logs/a%20b.tgz";
        QTest::newRow("query characters") << "/x&y=z#w?.tgz"
                                          << "FilePath=/x%26y%3Dz%23w%3F.tgz";
        QTest::newRow("percent and UTF-8") << "/50%/ä"
                                           << "FilePath=/50%25/%C3%A4";
    }
    void filePathsArePercentEncoded() {
        QFETCH(QString, path);
        QFETCH(QString, query);
        answerWith(200, "GET /LAPI/V1.0/System/FileDownload/FileStream", "");
        auto lapi = connector();
        QCOMPARE(await(lapi->getLogsFileValues(path)), QByteArray());
        QCOMPARE(onlyRequest()["target"].toString(),
                 "/LAPI/V1.0/System/FileDownload/FileStream?" + query);
        // The second operation runs against the same camera, and its request is then the last one
        // recorded. Both operations that take a file path must encode it alike.
        answerWith(200, "GET /LAPI/V1.0/System/Diagnosis/PackStatus",
                   R"({"Response":{"Data":{"Status":2}}})");
        QVERIFY(await(lapi->getLogsFilePacked(path)));
        QCOMPARE(onlyRequest()["target"].toString(),
                 "/LAPI/V1.0/System/Diagnosis/PackStatus?" + query);
    }

    void archiveBytesNeverReachTheLog() {
        const QString marker = QStringLiteral("ARCHIVE-CONTENT-5521");
        answerWith(200, "GET /LAPI/V1.0/System/FileDownload/FileStream", marker);
        auto lapi = connector();
        LogCapture log;
        QCOMPARE(await(lapi->getLogsFileValues("/a")), marker.toUtf8());
        QVERIFY(!log.text().contains(marker));
        // Shows that the answer was logged at all; without this, an empty log would pass the check
        // above.
        QVERIFY(log.text().contains("statusCode"));
    }

    void readinessProbe_data() {
        QTest::addColumn<QString>("address");
        QTest::addColumn<QString>("behaviour");
        QTest::addColumn<QString>("body");
        QTest::addColumn<QString>("expected");
        QTest::newRow("answers") << cameraAddress << "" << ok << "completed";
        QTest::newRow("answers without JSON") << cameraAddress << ""
                                              << "<html/>"
                                              << "completed";
        // The camera still listens on its own address with this row, but nobody does on the one
        // the connector is given.
        QTest::newRow("nobody listening") << "127.0.12.99"
                                          << "" << ok << "LAPIException: ";
        QTest::newRow("silent camera") << cameraAddress << "silent" << ok << "LAPIException: ";
        // The camera repeats its 401 although credentials came, and that must be told apart from a
        // camera that cannot be reached.
        QTest::newRow("wrong password")
            << cameraAddress << "refuseAll" << ok << "AuthenticationException: Password error.";
    }
    void readinessProbe() {
        QFETCH(QString, address);
        QFETCH(QString, behaviour);
        QFETCH(QString, body);
        QFETCH(QString, expected);
        // An empty behaviour leaves both switches off, which is the camera that answers normally.
        camera->silent = behaviour == "silent";
        camera->refuseAll = behaviour == "refuseAll";
        answerWith(200, "GET /LAPI/V1.0/System/Time", body);
        auto lapi = connector();
        lapi->ipAddress = address;
        // Short, so that the silent row ends quickly; it is the only row that has to wait for this
        // timeout.
        lapi->setTransferTimeout(std::chrono::milliseconds(300));
        QCOMPARE(outcome(operations()["getSystemTime"], *lapi), expected);
    }

    void operationsOutliveTheirConnector() {
        answerWith(200, "GET /LAPI/V1.0/System/Diagnosis/PackStatus",
                   R"({"Response":{"Data":{"Status":2}}})");
        answerWith(200, "PUT /LAPI/V1.0/NetWork/WiFi/Configuration", ok);
        auto lapi = connector();
        // A QCoro task starts running when it is called, so the request is under way before the
        // connector is destroyed.
        QCoro::Task<bool> packed = lapi->getLogsFilePacked("/a");
        LapiObject configuration = LapiObject::object();
        // This operation has two steps, the key fetch and then the PUT, so it still has a request
        // to make after its connector is gone. The configuration is a local of the test and
        // outlives the task that fills it in.
        QCoro::Task<bool> wiFi = lapi->setWiFiConfiguration(configuration, "n", 0, 0, "k");
        lapi.reset();
        // A task can be moved but not copied, so it is handed over to await.
        QVERIFY(await(std::move(packed)));
        QVERIFY(await(std::move(wiFi)));
    }
};

// Runs the tests with a QCoreApplication, so no display is needed. The camera lives in the test's
// own thread and can only answer while that thread processes events, as it must during an await.
QTEST_GUILESS_MAIN(TestLapiUpkeepOperations)
#include "test_lapi_upkeep_operations.moc"
