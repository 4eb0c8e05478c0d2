#pragma once

#include "registration_file/aes_encryption.h"

#include <QCoreApplication>
#include <QFile>
#include <QLoggingCategory>

#include <QCoroTask>

#include <cstdlib>
#include <exception>

// Set-up shared by every fuzz target: an application object and a quiet log.
inline void fuzzApplicationSetUp() {
    static int argc = 1;
    static char name[] = "fuzz";
    static char *argv[] = {name, nullptr};
    static QCoreApplication app(argc, argv);
    QLoggingCategory::setFilterRules(QStringLiteral("*=false"));
}

// The same, with the test key table loaded (the registration-file targets).
inline void fuzzSetUp() {
    fuzzApplicationSetUp();
    QFile table(QStringLiteral(NIMBORA_FIXTURES "test_key_table.txt"));
    if (!table.open(QIODevice::ReadOnly))
        std::abort();
    AESEncryption::load(QString::fromLatin1(table.readAll()));
}

// Runs a task that never suspends (everything here is synchronous) and rethrows its error.
inline void runNow(QCoro::Task<> &&task) {
    std::exception_ptr error;
    bool done = false;
    auto runner = [&]() -> QCoro::Task<> {
        try {
            co_await std::move(task);
        } catch (...) {
            error = std::current_exception();
        }
        done = true;
    };
    runner();
    if (!done)
        std::abort(); // nothing under test may wait for the event loop
    if (error)
        std::rethrow_exception(error);
}
