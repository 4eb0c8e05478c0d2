#include "core/signal_wait.h"

#include "../common/test_support.h"

#include <QTest>

using namespace std::chrono_literals;

// Something that signals when it is told to.
class Ringer : public QObject {
    Q_OBJECT
signals:
    void rang();
    void rangWith(int value);
};

class TestSignalWait : public QObject {
    Q_OBJECT
private slots:
    void outcome_data();
    void outcome();
    void signalAndLimitInTheSameTurnResumeOnce();
    void signalsAfterTheEndAreIgnored();
    void withoutLimitTheSendersEndEndsTheWait();
};

void TestSignalWait::outcome_data() {
    QTest::addColumn<int>("ringAfterMs");
    QTest::addColumn<int>("limitMs");
    QTest::addColumn<bool>("signalled");
    QTest::newRow("signal first") << 0 << 5000 << true;
    QTest::newRow("limit first") << -1 << 10 << false;
    QTest::newRow("signal with arguments counts too") << 5 << 5000 << true;
}

void TestSignalWait::outcome() {
    QFETCH(int, ringAfterMs);
    QFETCH(int, limitMs);
    QFETCH(bool, signalled);
    Ringer ringer;
    if (ringAfterMs >= 0)
        QTimer::singleShot(ringAfterMs, &ringer, [&ringer] { emit ringer.rangWith(7); });
    auto wait = [&]() -> QCoro::Task<bool> {
        co_return co_await SignalWait(std::chrono::milliseconds(limitMs), &ringer, &Ringer::rang,
                                      &Ringer::rangWith);
    };
    QCOMPARE(TestSupport::await(wait()), signalled);
}

// The case that breaks a queued signal wait: the signal and the end of the limit arrive in the same
// turn of the event loop. The coroutine resumes once, and nothing touches the finished wait.
void TestSignalWait::signalAndLimitInTheSameTurnResumeOnce() {
    for (int round = 0; round < 50; ++round) {
        Ringer ringer;
        int resumed = 0;
        auto wait = [&]() -> QCoro::Task<> {
            co_await SignalWait(0ms, &ringer, &Ringer::rang);
            ++resumed;
        };
        QTimer::singleShot(0, &ringer, [&ringer] { emit ringer.rang(); });
        TestSupport::await(wait());
        emit ringer.rang();
        QCoreApplication::processEvents();
        QCOMPARE(resumed, 1);
    }
}

void TestSignalWait::signalsAfterTheEndAreIgnored() {
    Ringer ringer;
    int resumed = 0;
    auto wait = [&]() -> QCoro::Task<> {
        co_await SignalWait(5000ms, &ringer, &Ringer::rang);
        ++resumed;
        // Waits again on the same sender: the first wait's connections must not wake this one.
        co_await SignalWait(20ms, &ringer, &Ringer::rangWith);
        ++resumed;
    };
    QTimer::singleShot(0, &ringer, [&ringer] {
        emit ringer.rang();
        emit ringer.rang();
    });
    TestSupport::await(wait());
    QCOMPARE(resumed, 2);
}

// A wait without a time limit on an object that goes away unanswered still ends (a suspended
// coroutine would otherwise never resume, and never free its frame).
void TestSignalWait::withoutLimitTheSendersEndEndsTheWait() {
    auto *ringer = new Ringer;
    bool resumed = false;
    auto wait = [&]() -> QCoro::Task<> {
        co_await SignalWait(SignalWait::noLimit, ringer, &Ringer::rang, &QObject::destroyed);
        resumed = true;
    };
    QTimer::singleShot(0, [ringer] { delete ringer; });
    TestSupport::await(wait());
    QVERIFY(resumed);
}

QTEST_GUILESS_MAIN(TestSignalWait)
#include "test_signal_wait.moc"
