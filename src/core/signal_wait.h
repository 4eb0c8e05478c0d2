#pragma once

#include <QObject>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <coroutine>
#include <memory>
#include <utility>

// Waits for the first of some signals, or for a time limit, whichever comes first:
//
//     const bool signalled = co_await SignalWait(limit).on(&socket, &QIODevice::readyRead)
//                                                      .on(&socket,
//                                                      &QAbstractSocket::stateChanged);
//
// QCoro 0.8's own signal waits with a timeout resume through a queued call that can still arrive
// after the timeout has resumed the coroutine and freed the awaiter (a use-after-free when a
// signal and the timeout land in the same turn of the event loop). Here the connections are
// direct and belong to a context object of the awaiter (gone with it), only the first event
// counts, and the coroutine resumes from a queued call that holds nothing but its handle.
class SignalWait {
public:
    // No time limit: only a signal ends the wait (include &QObject::destroyed among the signals
    // when the sender may go away, or the coroutine never resumes).
    static constexpr std::chrono::milliseconds noLimit = std::chrono::milliseconds::max();

    template<typename Sender, typename... Signals>
    SignalWait(std::chrono::milliseconds limit, Sender *sender, Signals... signalsToWaitFor)
        : _state(std::make_unique<State>()) {
        State *state = _state.get();
        state->timer.setSingleShot(true);
        state->limited = limit != noLimit;
        if (state->limited)
            state->timer.setInterval(std::max(limit, std::chrono::milliseconds(0)));
        QObject::connect(&state->timer, &QTimer::timeout, &state->context,
                         [state] { state->finish(false); });
        (QObject::connect(sender, signalsToWaitFor, &state->context,
                          [state] { state->finish(true); }),
         ...);
    }

    bool await_ready() const noexcept { return false; }
    void await_suspend(std::coroutine_handle<> waiting) {
        _state->waiting = waiting;
        if (_state->limited)
            _state->timer.start();
    }
    // True when one of the signals came first, false when the time ran out.
    bool await_resume() const noexcept { return _state->signalled; }

private:
    // On the heap, so that the connections' captures stay valid however the compiler moves the
    // awaiter around.
    struct State {
        void finish(bool outcome) {
            if (!waiting)
                return;
            signalled = outcome;
            timer.stop();
            QTimer::singleShot(0, [handle = std::exchange(waiting, {})] { handle.resume(); });
        }

        QObject context;
        QTimer timer;
        std::coroutine_handle<> waiting;
        bool limited = true;
        bool signalled = false;
    };
    std::unique_ptr<State> _state;
};
