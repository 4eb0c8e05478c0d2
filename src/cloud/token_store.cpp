#include "cloud/token_store.h"

#include "core/signal_wait.h"

#include <qcorosignal.h>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QLoggingCategory>
#include <QMap>
#include <QPointer>
#include <qt6keychain/keychain.h>

#include <chrono>

namespace {
Q_LOGGING_CATEGORY(lc, "token_store")

struct JobResult {
    QKeychain::Error error = QKeychain::NoError;
    QString errorText;
    QString value; // a read job's text
};

// Runs a QtKeychain job to its end. (No structured bindings or temporaries around the awaits:
// GCC 12 mishandles them in coroutines.)
QCoro::Task<JobResult> runJob(QKeychain::Job *job) {
    job->setAutoDelete(false);
    job->setInsecureFallback(false);
    std::unique_ptr<QKeychain::Job> owner(job);
    JobResult result;
    QObject::connect(job, &QKeychain::Job::finished, job, [&result, job] {
        result.error = job->error();
        result.errorText = job->errorString();
        if (auto *read = qobject_cast<QKeychain::ReadPasswordJob *>(job))
            result.value = read->textData();
    });
    job->start();
    co_await qCoro(job, &QKeychain::Job::finished);
    co_return result;
}

// Asks the Secret Service over D-Bus whether it holds an item for the key, without a session and
// without the secret library (which, with the threads it starts, costs megabytes and can ask to
// unlock the keyring). Locked items count. Nothing when there is no answer: no session bus, no
// Secret Service, an error or no answer within the limit.
QCoro::Task<std::optional<bool>> secretServiceHolds(QString service, QString key) {
    using Attributes = QMap<QString, QString>;
    static const QMetaType registered = qDBusRegisterMetaType<Attributes>();
    Q_UNUSED(registered)
    constexpr std::chrono::milliseconds limit(5000);

    QDBusMessage search = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.secrets"), QStringLiteral("/org/freedesktop/secrets"),
        QStringLiteral("org.freedesktop.Secret.Service"), QStringLiteral("SearchItems"));
    // The attributes the keychain library gives each value: the service and the key.
    const Attributes attributes{{QStringLiteral("server"), service}, {QStringLiteral("user"), key}};
    search << QVariant::fromValue(attributes);
    QDBusPendingCallWatcher watcher(
        QDBusConnection::sessionBus().asyncCall(search, int(limit.count())));
    if (!watcher.isFinished())
        co_await SignalWait(limit + std::chrono::milliseconds(500), &watcher,
                            &QDBusPendingCallWatcher::finished);
    const QDBusPendingReply<QList<QDBusObjectPath>, QList<QDBusObjectPath>> reply = watcher;
    std::optional<bool> held;
    if (!reply.isFinished() || reply.isError()) {
        qCDebug(lc).noquote() << "The Secret Service gave no answer to a search:"
                              << reply.error().name();
        co_return held;
    }
    held = !reply.argumentAt<0>().isEmpty() || !reply.argumentAt<1>().isEmpty();
    co_return held;
}
} // namespace

QCoro::Task<std::optional<QString>> MemoryTokenStore::read(QString key) {
    const auto found = _values.constFind(key);
    if (found == _values.cend())
        co_return std::nullopt;
    co_return *found;
}

QCoro::Task<> MemoryTokenStore::write(QString key, QString value) {
    _values.insert(key, value);
    co_return;
}

QCoro::Task<> MemoryTokenStore::remove(QString key) {
    _values.remove(key);
    co_return;
}

KeychainTokenStore::KeychainTokenStore(QString service)
    : _service(std::move(service)) {}

void KeychainTokenStore::switchToRunOnly(const QString &reason) {
    if (!_runOnly) {
        qCWarning(lc).noquote() << "No secure store is reachable (" + reason +
                                       "); the sign-in is kept for this run only.";
    }
    _runOnly = true;
}

QCoro::Task<std::optional<QString>> KeychainTokenStore::read(QString key) {
    std::optional<QString> value;
    if (!_runOnly) {
        // A key the Secret Service says it does not hold needs no keychain job.
        const std::optional<bool> held = co_await secretServiceHolds(_service, key);
        if (held && !*held)
            co_return value;
        auto *job = new QKeychain::ReadPasswordJob(_service);
        job->setKey(key);
        const JobResult result = co_await runJob(job);
        if (result.error == QKeychain::NoError)
            co_return result.value;
        if (result.error == QKeychain::EntryNotFound)
            co_return value;
        switchToRunOnly(result.errorText);
    }
    value = co_await _memory.read(key);
    co_return value;
}

QCoro::Task<> KeychainTokenStore::write(QString key, QString value) {
    if (!_runOnly) {
        auto *job = new QKeychain::WritePasswordJob(_service);
        job->setKey(key);
        job->setTextData(value);
        const JobResult result = co_await runJob(job);
        if (result.error == QKeychain::NoError)
            co_return;
        switchToRunOnly(result.errorText);
    }
    co_await _memory.write(key, value);
}

QCoro::Task<> KeychainTokenStore::remove(QString key) {
    co_await _memory.remove(key);
    // Also in run-only mode: the Secret Service may be back, and may hold an earlier run's value.
    auto *job = new QKeychain::DeletePasswordJob(_service);
    job->setKey(key);
    const JobResult result = co_await runJob(job);
    if (result.error == QKeychain::NoError || result.error == QKeychain::EntryNotFound)
        co_return;
    switchToRunOnly(result.errorText);
    throw TokenStoreException(
        QStringLiteral("the secure store did not remove %1 (%2)").arg(key, result.errorText));
}
