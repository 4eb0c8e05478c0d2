/*
 * Keeps the token pair and its expiry in a TokenStore under three fixed keys, one store call at a
 * time. save() and load() let a store failure end them at once, whereas remove() goes through all
 * the keys before it reports one. The coroutines take the store by shared pointer and the tokens
 * by value, so both stay alive while a call is suspended.
 */
#include "cloud/cloud_tokens.h"

#include <QLoggingCategory>

namespace {
Q_LOGGING_CATEGORY(lc, "cloud_tokens")
} // namespace

QCoro::Task<> CloudTokens::save(std::shared_ptr<TokenStore> store, CloudTokens tokens) {
    const QString accessKey = QLatin1String(accessTokenKey);
    const QString expiryKey = QLatin1String(expiresKey);
    const QString refreshKey = QLatin1String(refreshTokenKey);
    // Stored as decimal text, which load() turns back into a number.
    const QString expiry = QString::number(tokens.expires);
    co_await store->write(accessKey, tokens.accessToken);
    co_await store->write(expiryKey, expiry);
    co_await store->write(refreshKey, tokens.refreshToken);
}

QCoro::Task<CloudTokens::Stored> CloudTokens::load(std::shared_ptr<TokenStore> store) {
    const QString accessKey = QLatin1String(accessTokenKey);
    const QString expiryKey = QLatin1String(expiresKey);
    const QString refreshKey = QLatin1String(refreshTokenKey);
    Stored stored;
    stored.accessToken = co_await store->read(accessKey);
    if (const auto value = co_await store->read(expiryKey)) {
        bool ok = false;
        const qint64 expires = value->toLongLong(&ok);
        // "1700000000000" gives that number; a text such as "soon" leaves the expiry unset, as if
        // the key were missing.
        if (ok)
            stored.expires = expires;
    }
    stored.refreshToken = co_await store->read(refreshKey);
    co_return stored;
}

QCoro::Task<> CloudTokens::remove(std::shared_ptr<TokenStore> store) {
    const QString accessKey = QLatin1String(accessTokenKey);
    const QString expiryKey = QLatin1String(expiresKey);
    const QString refreshKey = QLatin1String(refreshTokenKey);
    // Every key is tried, whatever happened to the one before; the first failure is told after.
    std::optional<TokenStoreException> failure;
    const QString keys[] = {accessKey, expiryKey, refreshKey};
    for (const QString &key : keys) {
        try {
            // Handlers may not contain co_await, so they just record the failure and the loop goes
            // on to the next key.
            co_await store->remove(key);
        } catch (const TokenStoreException &error) {
            qCWarning(lc).noquote() << error.toString();
            if (!failure)
                failure = error;
        } catch (const std::exception &error) {
            qCWarning(lc).noquote() << "removing a stored value failed:" << error.what();
            if (!failure)
                failure = TokenStoreException(QString::fromUtf8(error.what()));
        }
    }
    // If the second and third removals fail, both are logged and the second one's error is thrown.
    if (failure)
        throw *failure;
}
