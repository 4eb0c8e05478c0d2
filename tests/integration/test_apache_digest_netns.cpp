// The local API client against an HTTP server written by others: Apache 2 with mod_auth_digest,
// in a site namespace, guarding a small CGI program that answers the log-in and the log archive.
// Apache checks the digest uri against the whole request target, so every request with a query
// is refused once with the path alone (400) and must be asked again with the target.

#include "camera/local_device_connector.h"
#include "cli_run.h"
#include "site_namespace.h"
#include "test_support.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

#include <unistd.h>

using TestSupport::await;

namespace {
const QString serverAddress = QStringLiteral("10.35.0.10");
const QString realm = QStringLiteral("Nimbora Camera");
const QString password = QStringLiteral("Adm1n-pass");

// Giving search paths makes findExecutable look only in these two directories, not in PATH, which
// often lacks the sbin ones for ordinary users. The result is empty when neither has the program,
// and initTestCase then skips.
QString apacheProgram() {
    return QStandardPaths::findExecutable(QStringLiteral("apache2"),
                                          {QStringLiteral("/usr/sbin"), QStringLiteral("/sbin")});
}

// True only if the file opened and write took every byte, so a short write fails the caller's
// QVERIFY. The file is closed when it goes out of scope.
bool writeFile(const QString &path, const QByteArray &bytes) {
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// Readable (and the CGI program runnable) by the user Apache's children run as.
void openToAll(const QString &path, bool executable) {
    // Owner reads and writes, group and others read: mode 0644. The execute bits below make it
    // 0755, which on a directory is the right to enter it.
    QFile::Permissions permissions = QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                     QFileDevice::ReadGroup | QFileDevice::ReadOther;
    if (executable)
        permissions |= QFileDevice::ExeOwner | QFileDevice::ExeGroup | QFileDevice::ExeOther;
    QFile::setPermissions(path, permissions);
}

// Each module name is used twice: "alias" gives "LoadModule alias_module
// /usr/lib/apache2/modules/mod_alias.so".
QByteArray configuration(const QString &folder) {
    QByteArray text;
    for (const char *module : {"mpm_prefork", "authn_core", "authn_file", "authz_core",
                               "authz_user", "auth_digest", "alias", "cgi"})
        text += QByteArray("LoadModule ") + module + "_module /usr/lib/apache2/modules/mod_" +
                module + ".so\n";
    // The three values are filled in by one arg() call: %1 is the folder, %2 the address, %3 the
    // realm. The "%r %>s" of LogFormat passes through unchanged because no digit follows its
    // percent signs. That format writes the request line, a space and the final status, which
    // logArchive() compares as whole lines. AuthName has to equal the realm hashed into
    // users.digest, or no password would match.
    text += QStringLiteral("ServerRoot %1\n"
                           "ServerName camera\n"
                           "Listen %2:80\n"
                           "User nobody\n"
                           "Group nogroup\n"
                           "PidFile %1/httpd.pid\n"
                           "ErrorLog %1/error.log\n"
                           "LogFormat \"%r %>s\" brief\n"
                           "CustomLog %1/access.log brief\n"
                           "DocumentRoot %1\n"
                           "ScriptAlias /LAPI %1/lapi.py\n"
                           "<Location /LAPI>\n"
                           "  AuthType Digest\n"
                           "  AuthName \"%3\"\n"
                           "  AuthDigestProvider file\n"
                           "  AuthUserFile %1/users.digest\n"
                           "  Require valid-user\n"
                           "</Location>\n")
                .arg(folder, serverAddress, realm)
                .toUtf8();
    return text;
}
} // namespace

// Qt Test runs the slots in the order of declaration, between initTestCase and cleanupTestCase.
// One Apache and one folder serve both tests, so the access log grows over the whole run.
class TestApacheDigestNetns : public QObject {
    Q_OBJECT

    std::unique_ptr<SiteNamespace> _site;
    // Holds Apache's configuration, user file, logs and CGI program, so it has to exist for as
    // long as Apache runs.
    std::unique_ptr<QTemporaryDir> _folder;
    QProcess _apache;
    // The bytes served as logs.tgz, kept in memory for comparison with what the command line
    // saves.
    QByteArray _archive;

    // Gives one entry per request, without line ends; a log that cannot be opened gives an empty
    // list, which fails the caller's check.
    QStringList accessLog() {
        QFile file(_folder->filePath("access.log"));
        if (!file.open(QIODevice::ReadOnly))
            return {};
        return QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    }

private slots:
    void initTestCase() {
        if (const QString reason = SiteNamespace::unavailable(); !reason.isEmpty())
            QSKIP(qPrintable(reason));
        if (apacheProgram().isEmpty())
            QSKIP("apache2 is not installed (Debian package apache2, installed by "
                  "scripts/bootstrap): the interop test with Apache's mod_auth_digest is skipped");
        if (QStandardPaths::findExecutable(QStringLiteral("python3")).isEmpty())
            QSKIP("python3 is not installed: Apache's CGI program cannot run");

        _site = std::make_unique<SiteNamespace>("10.35.0.1/24", QStringList{serverAddress + "/24"});
        QVERIFY(_site->made());
        _folder = std::make_unique<QTemporaryDir>();
        QVERIFY(_folder->isValid());
        const QString folder = _folder->path();
        // QTemporaryDir creates its folder for the owner alone. Apache's children run as nobody
        // and could not reach the files in it without this.
        openToAll(folder, true);

        QFile::copy(
            QStringLiteral(NIMBORA_SOURCE_DIR "/tests/fixtures/interop/lapi_behind_apache.py"),
            _folder->filePath("lapi.py"));
        openToAll(_folder->filePath("lapi.py"), true);
        // 256 * 1024 is 262144 bytes, filled as 65536 words of 4 bytes. The size must stay a
        // multiple of 4, or the last bytes would not be filled.
        _archive.resize(256 * 1024);
        QRandomGenerator::global()->fillRange(reinterpret_cast<quint32 *>(_archive.data()),
                                              _archive.size() / 4);
        QVERIFY(writeFile(_folder->filePath("logs.tgz"), _archive));
        openToAll(_folder->filePath("logs.tgz"), false);
        // The user file of mod_auth_digest has lines of user:realm:hash, where the hash is the MD5
        // of "user:realm:password" in hex. The password itself is not written to the file.
        const QByteArray ha1 =
            QCryptographicHash::hash(("admin:" + realm + ":" + password).toUtf8(),
                                     QCryptographicHash::Md5)
                .toHex();
        QVERIFY(writeFile(_folder->filePath("users.digest"),
                          ("admin:" + realm).toUtf8() + ":" + ha1 + "\n"));
        openToAll(_folder->filePath("users.digest"), false);
        QVERIFY(writeFile(_folder->filePath("httpd.conf"), configuration(folder)));

        _apache.setProcessChannelMode(QProcess::ForwardedChannels);
        // A process group of its own: stopping, Apache signals every process of its group.
        _apache.setChildProcessModifier([] { ::setsid(); });
        // The prefix is a command that runs another one in the site: its first word is the program
        // to start, the rest come before Apache's own path and arguments. -DFOREGROUND keeps
        // Apache from detaching, so that _apache goes on tracking it.
        QStringList arguments = _site->prefix().mid(1);
        arguments << apacheProgram() << "-f" << _folder->filePath("httpd.conf") << "-DFOREGROUND";
        _apache.start(_site->prefix().first(), arguments);
        // This only shows that the prefix's program was launched; Apache may still be reading its
        // configuration, hence the probing below.
        QVERIFY(_apache.waitForStarted());
        // Ready once it takes connections (it starts within a second or two).
        const bool listening = QTest::qWaitFor(
            [] {
                // Every attempt uses a new socket and waits at most 200 ms; attempts repeat until
                // one connects or 20 seconds have passed.
                QTcpSocket probe;
                probe.connectToHost(serverAddress, 80);
                return probe.waitForConnected(200);
            },
            20000);
        QVERIFY2(listening, "Apache did not start listening");
    }

    void cleanupTestCase() {
        // Nothing is left to stop if Apache was never started or has already exited. Otherwise it
        // gets 10 seconds to end by itself before it is killed.
        if (_apache.state() != QProcess::NotRunning) {
            _apache.terminate();
            if (!_apache.waitForFinished(10000))
                _apache.kill();
            _apache.waitForFinished(5000);
        }
        // The namespace goes last, since Apache runs inside it.
        _site.reset();
    }

    void logInAndWrongPassword() {
        LocalDeviceConnector connector;
        connector.ipAddress = serverAddress;
        connector.password = password;
        QVERIFY(await(connector.logIn()));
        // The same connector is used again, so the earlier success must not carry over to the new
        // password. A refusal has to arrive as an exception; a false result would fail the test.
        connector.password = QStringLiteral("not the password");
        QVERIFY_THROWS_EXCEPTION(AuthenticationException, await(connector.logIn()));
    }

    // The whole log workflow of the command line: every request with a query is refused once for
    // its uri and then answered; the archive on disk is the server's, byte for byte.
    void logArchive() {
        const QString target = _folder->filePath("received.tgz");
        // The password goes in on standard input, ended by a line feed, and so does not appear
        // among the arguments.
        const CliRun::Run run = CliRun::cli(
            {"logs", serverAddress, "-o", target, "--password-stdin"}, password.toUtf8() + "\n");
        QVERIFY2(run.status == 0, qPrintable(run.err));
        QFile received(target);
        QVERIFY(received.open(QIODevice::ReadOnly));
        QVERIFY(received.readAll() == _archive);
        const QStringList log = accessLog();
        // The text ends with a space so that adding "400" or "200" gives a complete log line. The
        // list's contains() compares whole entries, so the query must have been sent exactly as
        // written here, with its slashes unescaped.
        const QString stream = QStringLiteral(
            "GET /LAPI/V1.0/System/FileDownload/FileStream?FilePath=/mnt/diagnosis/logs.tgz "
            "HTTP/1.1 ");
        // Both outcomes must be present, though their order is not checked; on failure the whole
        // log is printed.
        QVERIFY2(log.contains(stream + "400") && log.contains(stream + "200"),
                 qPrintable(log.join('\n')));
    }
};

QTEST_GUILESS_MAIN(TestApacheDigestNetns)
#include "test_apache_digest_netns.moc"
