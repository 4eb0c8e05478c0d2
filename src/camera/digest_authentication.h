#pragma once

#include <QList>
#include <QMap>
#include <QString>

#include <functional>
#include <optional>

// HTTP digest authentication as the cameras' local API asks for it, and as other HTTP servers
// speak it: the parameters of a challenge, and the Authorization value answering it. One instance
// per camera connection keeps the nonce count that runs on across requests.
//
// Answered: the algorithms MD5, MD5-sess, SHA-256 and SHA-256-sess (none named: MD5), qop "auth"
// (also when offered in a list beside others) or none; opaque is echoed. A header may carry several
// challenges; the strongest one answerable is taken.
class DigestAuthentication {
public:
    // Uniform draw from 0 to bound - 1.
    using RandomSource = std::function<quint32(quint32 bound)>;

    struct Challenge {
        QString scheme;                    // as written; "Digest" when the header names none
        QMap<QString, QString> parameters; // names in lower case, values unquoted
    };

    DigestAuthentication();

    // Every challenge of a "www-authenticate" value, in their order.
    static QList<Challenge> challenges(const QString &header);
    // The parameters of the digest challenge this program answers: the strongest answerable one,
    // else the first challenge's (so that a log shows what was asked).
    static QMap<QString, QString> challengeParameters(const QString &header);
    // The strongest answerable digest challenge of the header; none when no challenge can be
    // answered (another scheme, an unknown algorithm, a qop without "auth").
    static std::optional<QMap<QString, QString>> answerableChallenge(const QString &header);
    // True when the parameters ask for a fresh nonce only (stale=true): the credentials were right.
    static bool isStale(const QMap<QString, QString> &parameters);

    // The Authorization value for one request; takes the next nonce count and draws a cnonce.
    // `uri` is the digest uri sent and hashed: the request path alone, or its whole target.
    QString authorization(const QString &userName, const QString &password, const QString &method,
                          const QString &uri, const QMap<QString, QString> &parameters);

    // The next authorization sends this count as nc.
    qint64 nonceCount() const { return _nonceCount; }
    // Replaces the secure random source that draws the client nonces (tests only).
    void setRandomSource(RandomSource source) { _random = std::move(source); }

private:
    qint64 _nonceCount = 0;
    RandomSource _random;
};
