#pragma once

#include "core/commons.h"

#include <QCoroTask>
#include <QHash>
#include <QString>

#include <optional>

// The secure store did not do what was asked; the key may still hold its value. Never carries a
// value.
class TokenStoreException : public IOException {
public:
    using IOException::IOException;
    QString className() const override { return QStringLiteral("TokenStoreException"); }
};

// Where the cloud tokens live between runs: a secure key-value store of texts.
class TokenStore {
public:
    virtual ~TokenStore() = default;

    // The stored text, or nothing when the key holds none.
    virtual QCoro::Task<std::optional<QString>> read(QString key) = 0;
    virtual QCoro::Task<> write(QString key, QString value) = 0;
    // Removes the key's value; fails with TokenStoreException when the store may still hold it.
    virtual QCoro::Task<> remove(QString key) = 0;
};

// Keeps the values in memory only: for unit tests, and for a run without a secure store.
class MemoryTokenStore : public TokenStore {
public:
    QCoro::Task<std::optional<QString>> read(QString key) override;
    QCoro::Task<> write(QString key, QString value) override;
    QCoro::Task<> remove(QString key) override;

    const QHash<QString, QString> &values() const { return _values; }

private:
    QHash<QString, QString> _values;
};

// The desktop's Secret Service through QtKeychain, under the service name "Nimbora Assistant".
// There is never a plain-file fallback: when no Secret Service can be reached, a warning is logged
// and the tokens are kept in memory for this run only. Removing always asks the Secret Service
// too (it may hold the values of an earlier run) and fails when it did not confirm. Reading first
// asks the Secret Service over D-Bus whether it holds the key: a key it does not hold is read as
// nothing without loading the secret library, so a run that was never signed in never loads it.
class KeychainTokenStore : public TokenStore {
public:
    explicit KeychainTokenStore(QString service = QStringLiteral("Nimbora Assistant"));

    QCoro::Task<std::optional<QString>> read(QString key) override;
    QCoro::Task<> write(QString key, QString value) override;
    QCoro::Task<> remove(QString key) override;

    // True once the Secret Service failed and values are kept for this run only.
    bool runOnly() const { return _runOnly; }

private:
    void switchToRunOnly(const QString &reason);

    QString _service;
    bool _runOnly = false;
    MemoryTokenStore _memory;
};
