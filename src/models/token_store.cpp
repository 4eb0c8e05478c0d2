/*
 * Stores sign-in values by key, either in the system keychain or in memory. KeychainTokenStore
 * runs each keychain request as a job through runJob; the first error other than a missing entry
 * switches it to its own MemoryTokenStore, and later calls then go there. Nothing here switches it
 * back.
 */
#include "token_store.h"

#include <qcorosignal.h>
#include <QLoggingCategory>
#include <QPointer>
#include <qt6keychain/keychain.h>

namespace {
Q_LOGGING_CATEGORY(lc, "token_store")

// Runs a QtKeychain job to its end and gives its error code and text.
template<typename JobType> QCoro::Task<std::pair<QKeychain::Error, QString>> runJob(JobType *job) {
    // The job's error is read after it has finished, so it must not delete itself. The unique_ptr
    // below deletes it when the coroutine ends.
    job->setAutoDelete(false);
    // Without this permission QtKeychain reports an error instead of storing plain text, and that
    // error leads the callers to the memory store.
    job->setInsecureFallback(false);
    std::unique_ptr<JobType> owner(job);
    job->start();
    co_await qCoro(job, &QKeychain::Job::finished);
    co_return std::pair{job->error(), job->errorString()};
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
    // Several calls may fail while waiting at the same time; the check keeps the warning to one.
    if (!_runOnly) {
        qCWarning(lc).noquote() << "No secure store is reachable (" + reason +
                                       "); the sign-in is kept for this run only.";
    }
    _runOnly = true;
}

QCoro::Task<std::optional<QString>> KeychainTokenStore::read(QString key) {
    if (_runOnly)
        co_return co_await _memory.read(key);
    auto *job = new QKeychain::ReadPasswordJob(_service);
    job->setKey(key);
    QString value;
    // The text is taken while the finished signal is handled, because runJob has deleted the job
    // by the time its result arrives. The captured reference stays valid, as value lives in this
    // coroutine's frame.
    QObject::connect(job, &QKeychain::Job::finished, job, [&value, job] {
        if (job->error() == QKeychain::NoError)
            value = job->textData();
    });
    const auto [error, text] = co_await runJob(job);
    if (error == QKeychain::NoError)
        co_return value;
    // A missing entry is a normal answer from a working keychain, so it doesn't cause a switch.
    if (error == QKeychain::EntryNotFound)
        co_return std::nullopt;
    switchToRunOnly(text);
    co_return co_await _memory.read(key);
}

QCoro::Task<> KeychainTokenStore::write(QString key, QString value) {
    if (!_runOnly) {
        auto *job = new QKeychain::WritePasswordJob(_service);
        job->setKey(key);
        job->setTextData(value);
        const auto [error, text] = co_await runJob(job);
        if (error == QKeychain::NoError)
            co_return;
        // After the switch the same value goes on to the memory store below, so the caller's write
        // isn't lost for this run.
        switchToRunOnly(text);
    }
    co_await _memory.write(key, value);
}

QCoro::Task<> KeychainTokenStore::remove(QString key) {
    // Cleared in both modes, so no copy in memory outlives the request.
    co_await _memory.remove(key);
    if (_runOnly)
        co_return;
    auto *job = new QKeychain::DeletePasswordJob(_service);
    job->setKey(key);
    const auto [error, text] = co_await runJob(job);
    if (error == QKeychain::NoError || error == QKeychain::EntryNotFound)
        co_return;
    switchToRunOnly(text);
}
