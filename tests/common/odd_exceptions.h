#pragma once

// Exceptions that no answer of a peer leads to (a programming error, an exception kind of another
// library, something that is no exception class at all), for tests that a dialog's
// fire-and-forget work ends in a step with a way out whatever it catches.
//
//     void throwsSomethingElse_data() { OddExceptions::addRows(); }
//     void throwsSomethingElse() { QFETCH(int, kind); … OddExceptions::throwKind(kind); … }

#include <QTest>

#include <new>
#include <stdexcept>

namespace OddExceptions {

inline void addRows() {
    QTest::addColumn<int>("kind");
    QTest::newRow("standard exception") << 0;
    QTest::newRow("out of memory") << 1;
    QTest::newRow("not an exception class") << 2;
}

[[noreturn]] inline void throwKind(int kind) {
    if (kind == 0)
        throw std::out_of_range("number beyond a double");
    if (kind == 1)
        throw std::bad_alloc();
    throw 42;
}

} // namespace OddExceptions
