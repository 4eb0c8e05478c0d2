/*
 * Runs the simulated service, or with "browse" as first argument plays the browser once and exits.
 * The server path first gathers its data, certificate names and client credentials, then builds
 * the service, hands its handle() to the HTTPS server and listens. Only then is the public address
 * known and the "listening on" line printed, which a starter can wait for. In server mode, exit
 * status 2 means an unusable data file or listen address, and 1 a failure to generate, write or
 * listen.
 */
#include "certificate_authority.h"
#include "cloud_service.h"
#include "https_server.h"

#include "core/settings.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QFile>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QSslConfiguration>
#include <QSslSocket>

#include <cstdio>
#include <memory>

// The simulated cloud service (OAuth sign-in and REST resources over HTTPS), and the stand-in
// browser that follows a sign-in address and its redirect.
namespace {

// Flushed at once because stdout to a pipe is block-buffered, and a program waiting for the line
// would not see it.
void say(const QString &line) {
    std::fputs(qPrintable(line + QLatin1Char('\n')), stdout);
    std::fflush(stdout);
}

void complain(const QString &line) {
    std::fputs(qPrintable(QStringLiteral("nimbora-cloud-simulator: ") + line + QLatin1Char('\n')),
               stderr);
}

// browse URL: what a browser does with the sign-in address: GET it, follow the redirects (to the
// local redirect listener), show nothing. Trusts the CA of NIMBORA_CA_CERTIFICATES besides the
// system's.
int browse(QCoreApplication &app, const QString &address) {
    QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
    const QString extra = qEnvironmentVariable("NIMBORA_CA_CERTIFICATES");
    // Setting the list replaces it, so the system's certificates are put in again beside the extra
    // ones.
    if (!extra.isEmpty())
        tls.setCaCertificates(QSslConfiguration::systemCaCertificates() +
                              QSslCertificate::fromPath(extra, QSsl::Pem));
    QNetworkAccessManager network;
    QUrl url(address);
    int result = 1;
    // Each visit fetches the current url and, on a redirect, moves url on and calls itself. The
    // lambdas hold references to locals, which stay alive because browse() returns only after
    // app.exec() does.
    std::function<void(int)> visit = [&](int hops) {
        QNetworkRequest request(url);
        request.setSslConfiguration(tls);
        // Redirects are followed by hand, so that every hop passes through visit() and its count.
        request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                             QNetworkRequest::ManualRedirectPolicy);
        QNetworkReply *reply = network.get(request);
        QObject::connect(reply, &QNetworkReply::finished, &app, [&, reply, hops] {
            reply->deleteLater();
            const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
            // No status means that no HTTP answer came at all, as with a refused connection or a
            // failed TLS handshake. An answer such as 404 has one and is judged below.
            if (!status.isValid()) {
                complain(QStringLiteral("browse: ") + reply->errorString());
                app.exit(1);
                return;
            }
            const QUrl next = reply->attribute(QNetworkRequest::RedirectionTargetAttribute).toUrl();
            // hops runs from 0 to 10, so at most 11 requests go out. A redirect in the eleventh is
            // not followed; its 302 is no 2xx and gives exit status 1.
            if (next.isValid() && hops < 10) {
                // The target may be relative to the page just fetched: "/b" keeps its scheme, host
                // and port.
                url = url.resolved(next);
                visit(hops + 1);
                return;
            }
            result = status.toInt() >= 200 && status.toInt() < 300 ? 0 : 1;
            app.exit(result);
        });
    };
    visit(0);
    return app.exec();
}
} // namespace

int main(int argc, char *argv[]) {
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("nimbora-cloud-simulator"));
    QStringList arguments = QCoreApplication::arguments();
    // Checked before the option parser, which knows no browse command; arguments after the address
    // are ignored.
    if (arguments.size() >= 3 && arguments.at(1) == QLatin1String("browse"))
        return browse(app, arguments.at(2));

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral(
        "Simulated Nimbora cloud service: OAuth sign-in and REST resources over HTTPS.\n"
        "Also: nimbora-cloud-simulator browse URL (the stand-in browser)."));
    parser.addHelpOption();
    const QCommandLineOption listenOption(QStringLiteral("listen"),
                                          QStringLiteral("Address to listen on (127.0.0.1)."),
                                          QStringLiteral("address"), QStringLiteral("127.0.0.1"));
    const QCommandLineOption portOption(QStringLiteral("port"),
                                        QStringLiteral("Port (0: any free one; 8443)."),
                                        QStringLiteral("port"), QStringLiteral("8443"));
    const QCommandLineOption dataOption(QStringLiteral("data"),
                                        QStringLiteral("JSON file with the user and projects."),
                                        QStringLiteral("file"));
    const QCommandLineOption caOption(QStringLiteral("ca-out"),
                                      QStringLiteral("Write the CA certificate (PEM) here."),
                                      QStringLiteral("file"));
    const QCommandLineOption nameOption(
        QStringLiteral("name"),
        QStringLiteral("Host name or address for the certificate (repeatable; localhost and "
                       "127.0.0.1 always)."),
        QStringLiteral("name"));
    const QCommandLineOption clientIdOption(QStringLiteral("client-id"),
                                            QStringLiteral("Accepted OAuth client id."),
                                            QStringLiteral("id"));
    const QCommandLineOption clientSecretOption(QStringLiteral("client-secret"),
                                                QStringLiteral("Accepted OAuth client secret."),
                                                QStringLiteral("secret"));
    const QCommandLineOption expiresOption(QStringLiteral("expires-in"),
                                           QStringLiteral("Access token lifetime in seconds."),
                                           QStringLiteral("seconds"));
    const QCommandLineOption misbehaveOption(
        QStringLiteral("misbehave"),
        QStringLiteral("MODE[:PATH-PREFIX]: html, not_json, wrong_types, slow, status500, deny."),
        QStringLiteral("mode"));
    parser.addOptions({listenOption, portOption, dataOption, caOption, nameOption, clientIdOption,
                       clientSecretOption, expiresOption, misbehaveOption});
    parser.process(app);

    nlohmann::ordered_json data = CloudService::defaultData();
    if (parser.isSet(dataOption)) {
        QFile file(parser.value(dataOption));
        if (!file.open(QIODevice::ReadOnly)) {
            complain(QStringLiteral("cannot read %1").arg(file.fileName()));
            return 2;
        }
        // The file replaces the built-in data entirely. With exceptions turned off, broken JSON
        // yields a discarded value, which is not an object and so fails the same check as an
        // array.
        data = nlohmann::ordered_json::parse(file.readAll().toStdString(), nullptr, false);
        if (!data.is_object()) {
            complain(QStringLiteral("%1 is not a JSON object").arg(file.fileName()));
            return 2;
        }
    }
    // Set after the file is read, so the option wins over a lifetime given there.
    if (parser.isSet(expiresOption))
        data["expires_in"] = parser.value(expiresOption).toInt();

    // Takes only literal addresses; a host name such as localhost gives a null address and ends
    // here.
    const QHostAddress address(parser.value(listenOption));
    if (address.isNull()) {
        complain(QStringLiteral("not an address: %1").arg(parser.value(listenOption)));
        return 2;
    }
    QStringList names = {QStringLiteral("localhost"), QStringLiteral("127.0.0.1")};
    if (!names.contains(address.toString()))
        names.append(address.toString());
    names += parser.values(nameOption);

    std::unique_ptr<CertificateAuthority> authority;
    try {
        authority = std::make_unique<CertificateAuthority>(CertificateAuthority::generate(names));
    } catch (const std::exception &error) {
        complain(QString::fromUtf8(error.what()));
        return 1;
    }
    // Written before the server listens, and closed at the end of the block, so whoever waits for
    // the "listening on" line finds a complete file. A short write counts as failure.
    if (parser.isSet(caOption)) {
        QFile file(parser.value(caOption));
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
            file.write(authority->caCertificatePem) != authority->caCertificatePem.size()) {
            complain(QStringLiteral("cannot write %1").arg(file.fileName()));
            return 1;
        }
    }

    QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
    tls.setLocalCertificate(authority->serverCertificate);
    tls.setPrivateKey(authority->serverKey);
    tls.setPeerVerifyMode(QSslSocket::VerifyNone); // clients are not asked for certificates

    const Settings defaults = Settings::defaults();
    CloudService::Options options;
    options.clientId = parser.value(clientIdOption);
    if (options.clientId.isEmpty())
        options.clientId = defaults.clientId;
    options.clientSecret = parser.value(clientSecretOption);
    if (options.clientSecret.isEmpty())
        options.clientSecret = defaults.clientSecret;
    CloudService service(options, data);
    for (const QString &misbehaviour : parser.values(misbehaveOption)) {
        // Without a colon, left(-1) returns the whole text and the prefix is empty. "slow:/a:b" is
        // split at the first colon into "slow" and "/a:b".
        const qsizetype colon = misbehaviour.indexOf(QLatin1Char(':'));
        service.misbehave(misbehaviour.left(colon),
                          colon < 0 ? QByteArray() : misbehaviour.mid(colon + 1).toUtf8(), 0);
    }

    // The handler refers to service, which is declared before the server and therefore outlives
    // it.
    HttpsServer server(tls,
                       [&service](const HttpRequest &request) { return service.handle(request); });
    if (!server.listen(address, quint16(parser.value(portOption).toUInt()))) {
        complain(QStringLiteral("cannot listen on %1 port %2: %3")
                     .arg(address.toString(), parser.value(portOption), server.errorString()));
        return 1;
    }
    // An IPv6 address needs brackets in a URL to keep its colons apart from the port's: ::1 with
    // 8443 becomes [::1]:8443.
    const QString host = address.protocol() == QAbstractSocket::IPv6Protocol
                             ? QStringLiteral("[%1]").arg(address.toString())
                             : address.toString();
    // The port comes from the server, since with --port 0 the system picks it during listen().
    // Setting the address this late is early enough, as no request is handled before app.exec().
    const QString publicHost = QStringLiteral("%1:%2").arg(host).arg(server.port());
    // The service's own address, for the "next" links and the connection information.
    service.setPublicAddress(("https://" + publicHost).toUtf8());
    say(QStringLiteral("listening on %1").arg(publicHost));
    return app.exec();
}
