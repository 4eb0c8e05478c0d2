#pragma once

#include <QByteArray>
#include <QSslCertificate>
#include <QSslKey>
#include <QStringList>

// A throw-away certificate authority made at start-up, and a server certificate it signed for
// the given host names and addresses. Clients trust it through the CA certificate (PEM).
struct CertificateAuthority {
    QByteArray caCertificatePem;
    QSslCertificate serverCertificate;
    QSslKey serverKey;

    // Throws std::runtime_error when OpenSSL fails.
    static CertificateAuthority generate(const QStringList &names);
};
