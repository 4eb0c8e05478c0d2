#pragma once

#include <QMap>
#include <QString>

#include <functional>

// HTTP digest authentication (MD5, qop "auth" or none) as the cameras' local API asks for it: the
// parameters of a challenge, and the Authorization value answering it. One instance per camera
// connection keeps the nonce count that runs on across requests.
class DigestAuthentication {
public:
    // Uniform draw from 0 to bound - 1.
    using RandomSource = std::function<quint32(quint32 bound)>;

    DigestAuthentication();

    // The parameters of a challenge ("www-authenticate" value).
    static QMap<QString, QString> challengeParameters(const QString &header);

    // The Authorization value for one request; takes the next nonce count and draws a cnonce.
    QString authorization(const QString &userName, const QString &password, const QString &method,
                          const QString &path, const QMap<QString, QString> &parameters);

    // The next authorization sends this count as nc.
    qint64 nonceCount() const { return _nonceCount; }
    // Replaces the secure random source that draws the client nonces (tests only).
    void setRandomSource(RandomSource source) { _random = std::move(source); }

private:
    qint64 _nonceCount = 0;
    RandomSource _random;
};
