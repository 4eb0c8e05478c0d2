#pragma once

#include <QCoreApplication>
#include <QCoroTask>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QProcess>
#include <QTest>
#include <QTimer>

#include <optional>
#include <unistd.h>

// Helpers shared by the tests.
namespace TestSupport {

// Runs the event loop until the task has finished (or the deadline passes: then fails the test)
// and gives its result; rethrows the task's exception.
template<typename T> T await(QCoro::Task<T> &&task, int timeoutMs = 20000) {
    std::optional<T> result;
    std::exception_ptr error;
    bool done = false;
    auto runner = [&]() -> QCoro::Task<> {
        try {
            result.emplace(co_await std::move(task));
        } catch (...) {
            error = std::current_exception();
        }
        done = true;
    };
    runner();
    QDeadlineTimer deadline(timeoutMs);
    while (!done && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 50);
    if (!done)
        qFatal("a coroutine did not finish within %d ms", timeoutMs);
    if (error)
        std::rethrow_exception(error);
    return std::move(*result);
}

inline void await(QCoro::Task<> &&task, int timeoutMs = 20000) {
    await<bool>(
        [](QCoro::Task<> inner) -> QCoro::Task<bool> {
            co_await std::move(inner);
            co_return true;
        }(std::move(task)),
        timeoutMs);
}

inline bool isRoot() {
    return geteuid() == 0;
}

} // namespace TestSupport
