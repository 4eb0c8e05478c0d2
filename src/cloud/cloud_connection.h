#pragma once

#include <QHostAddress>
#include <QString>

// Where and as whom the cloud is reached. The defaults come from the program's settings.
struct CloudConnection {
    QString host;           // host[:port] of the cloud service
    QString clientId;       // OAuth client identifier
    QString clientSecret;   // OAuth client secret
    QString caCertificates; // PEM file of extra trusted CAs, or ""
    // Where the sign-in redirect is received. On the IPv4 loopback address the listener also binds
    // the IPv6 one ([::1]), since the redirect address names "localhost".
    QHostAddress redirectAddress = QHostAddress(QHostAddress::LocalHost);
    quint16 redirectPort = 3000;

    static CloudConnection fromSettings();
};
