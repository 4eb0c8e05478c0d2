#pragma once

#include "cloud/token_store.h"

#include <QString>

#include <QCoroTask>

#include <memory>
#include <optional>

// The cloud token pair with its expiry (milliseconds since the epoch, UTC), and where it is kept
// in the secure store between runs.
struct CloudTokens {
    QString accessToken;
    qint64 expires = 0;
    QString refreshToken;

    // Key names in the secure store, for the built-in cloud host.
    static constexpr const char *accessTokenKey = "accessTokenProduction";
    static constexpr const char *expiresKey = "expiresProduction";
    static constexpr const char *refreshTokenKey = "refreshTokenProduction";

    // The store's name of one of the keys above for the tokens of `host` (host[:port]): the name
    // itself for the built-in host, the name with "@" and the host (in lower case) for any other,
    // so that tokens are only ever sent to the host that issued them and signing in to a test
    // host leaves the real sign-in alone.
    static QString keyFor(const char *key, const QString &host);

    // What the store holds: each value only when the store had one (an expiry only when it reads
    // as a number).
    struct Stored {
        std::optional<QString> accessToken;
        std::optional<qint64> expires;
        std::optional<QString> refreshToken;
    };

    // Writes the three values of `host`.
    static QCoro::Task<> save(std::shared_ptr<TokenStore> store, QString host, CloudTokens tokens);
    static QCoro::Task<Stored> load(std::shared_ptr<TokenStore> store, QString host);
    // Removes the three values of `host`, trying each; fails with TokenStoreException (after
    // trying all three) when the store may still hold one.
    static QCoro::Task<> remove(std::shared_ptr<TokenStore> store, QString host);
};
