/*
 * Keeps the token values of one host in a TokenStore and brings them back. Each coroutine maps the
 * base names through keyFor() and then awaits the store one key at a time, so the three values are
 * separate entries and not one unit. A failed write or read ends save() or load() at that key,
 * whereas remove() goes on through all three. Arguments are taken by value so that they live
 * across the suspensions.
 */
#include "cloud/cloud_tokens.h"

#include "core/settings.h"

#include <QLoggingCategory>

namespace {
Q_LOGGING_CATEGORY(lc, "cloud_tokens")
} // namespace

QString CloudTokens::keyFor(const char *key, const QString &host) {
    const QString name = QLatin1String(key);
    // Case does not matter but the port does: a host "Lab:8443" other than the built-in one gives
    // "accessTokenProduction@lab:8443".
    if (host.compare(Settings::defaults().cloudHost, Qt::CaseInsensitive) == 0)
        return name;
    return name + QLatin1Char('@') + host.toLower();
}

QCoro::Task<> CloudTokens::save(std::shared_ptr<TokenStore> store, QString host,
                                CloudTokens tokens) {
    const QString accessKey = keyFor(accessTokenKey, host);
    const QString expiryKey = keyFor(expiresKey, host);
    const QString refreshKey = keyFor(refreshTokenKey, host);
    // Stored as decimal text, which load() turns back with toLongLong().
    const QString expiry = QString::number(tokens.expires);
    co_await store->write(accessKey, tokens.accessToken);
    co_await store->write(expiryKey, expiry);
    co_await store->write(refreshKey, tokens.refreshToken);
}

QCoro::Task<CloudTokens::Stored> CloudTokens::load(std::shared_ptr<TokenStore> store,
                                                   QString host) {
    const QString accessKey = keyFor(accessTokenKey, host);
    const QString expiryKey = keyFor(expiresKey, host);
    const QString refreshKey = keyFor(refreshTokenKey, host);
    Stored stored;
    stored.accessToken = co_await store->read(accessKey);
    if (const auto value = co_await store->read(expiryKey)) {
        bool ok = false;
        // Text that is no number, or one beyond 64 bits, leaves the expiry unset instead of 0, so
        // RedidAveAPICaller::load() keeps the one it had.
        const qint64 expires = value->toLongLong(&ok);
        if (ok)
            stored.expires = expires;
    }
    stored.refreshToken = co_await store->read(refreshKey);
    co_return stored;
}

QCoro::Task<> CloudTokens::remove(std::shared_ptr<TokenStore> store, QString host) {
    const QString accessKey = keyFor(accessTokenKey, host);
    const QString expiryKey = keyFor(expiresKey, host);
    const QString refreshKey = keyFor(refreshTokenKey, host);
    // Every key is tried, whatever happened to the one before; the first failure is told after.
    std::optional<TokenStoreException> failure;
    const QString keys[] = {accessKey, expiryKey, refreshKey};
    for (const QString &key : keys) {
        try {
            co_await store->remove(key);
        } catch (const TokenStoreException &error) {
            // Logged one by one, because the caller is told just the first failure.
            qCWarning(lc).noquote() << error.toString();
            if (!failure)
                failure = error;
        } catch (const std::exception &error) {
            // Other exceptions are wrapped, so the error thrown at the end has one type.
            qCWarning(lc).noquote() << "removing a stored value failed:" << error.what();
            if (!failure)
                failure = TokenStoreException(QString::fromUtf8(error.what()));
        }
    }
    if (failure)
        throw *failure;
}
