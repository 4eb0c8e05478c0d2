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

    // Key names in the secure store.
    static constexpr const char *accessTokenKey = "accessTokenProduction";
    static constexpr const char *expiresKey = "expiresProduction";
    static constexpr const char *refreshTokenKey = "refreshTokenProduction";

    // What the store holds: each value only when the store had one (an expiry only when it reads
    // as a number).
    struct Stored {
        std::optional<QString> accessToken;
        std::optional<qint64> expires;
        std::optional<QString> refreshToken;
    };

    // Writes the three values.
    static QCoro::Task<> save(std::shared_ptr<TokenStore> store, CloudTokens tokens);
    static QCoro::Task<Stored> load(std::shared_ptr<TokenStore> store);
    // Removes the three values, trying each; fails with TokenStoreException (after trying all
    // three) when the store may still hold one.
    static QCoro::Task<> remove(std::shared_ptr<TokenStore> store);
};
