#include "cli/cli_interrupt.h"

#include <QCoreApplication>
#include <QLoggingCategory>
#include <QSocketNotifier>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

namespace {
Q_LOGGING_CATEGORY(lc, "cli_interrupt")

// What the signal handler reads and writes: lock-free atomics and plain values only.
std::atomic<int> signalNumber = 0;
std::atomic<int> handlings = 0;
std::atomic<int> prompts = 0;
int wakeUp[2] = {-1, -1};
bool terminal = false;
termios savedTerminal{};
bool progressTerminal = false;
// The line the handler writes when it ends the program, made beforehand: two buffers, the one
// not in use rewritten and then made current, so the handler always finds a whole line.
struct QuitLine {
    char text[512] = {};
    std::size_t length = 0;
};
QuitLine quitLines[2];
std::atomic<int> currentQuitLine = 0;
QString commandShown;

void prepareQuitLine(const QString &leftUndone) {
    const QByteArray line =
        (QStringLiteral("\nnimbora-cli %1: interrupted; stopped at once, ").arg(commandShown) +
         leftUndone + QStringLiteral(".\n"))
            .toUtf8();
    QuitLine &next = quitLines[1 - currentQuitLine.load()];
    next.length = std::min(std::size_t(line.size()), sizeof next.text);
    std::memcpy(next.text, line.constData(), next.length);
    currentQuitLine.store(1 - currentQuitLine.load());
}

std::function<void()> &onInterrupt() {
    static std::function<void()> callback;
    return callback;
}

void writeAll(int fd, const char *data, std::size_t size) {
    while (size > 0) {
        const ssize_t written = ::write(fd, data, size);
        if (written <= 0)
            return;
        data += written;
        size -= std::size_t(written);
    }
}

// Async-signal-safe only: write, tcsetattr, _exit.
[[noreturn]] void quitNow(int number) {
    if (progressTerminal)
        writeAll(STDERR_FILENO, "\r\033[K", 4);
    if (terminal)
        ::tcsetattr(STDIN_FILENO, TCSANOW, &savedTerminal);
    const QuitLine &line = quitLines[currentQuitLine.load()];
    writeAll(STDERR_FILENO, line.text, line.length);
    ::_exit(128 + number);
}

void handle(int number) {
    const bool again = signalNumber.exchange(number) != 0;
    if (handlings > 0 && prompts == 0 && !again) {
        const int saved = errno;
        const char byte = 1;
        [[maybe_unused]] const ssize_t written = ::write(wakeUp[1], &byte, 1);
        errno = saved;
        return;
    }
    quitNow(number);
}
} // namespace

namespace CliInterrupt {

void install(const QString &commandName) {
    terminal = ::isatty(STDIN_FILENO) == 1 && ::tcgetattr(STDIN_FILENO, &savedTerminal) == 0;
    progressTerminal = ::isatty(STDERR_FILENO) == 1;
    commandShown = commandName.left(40);
    setLeftUndone(QString());

    if (::pipe2(wakeUp, O_CLOEXEC | O_NONBLOCK) != 0) {
        qCWarning(lc) << "No pipe for the signal handler; signals end the program at once";
        wakeUp[0] = wakeUp[1] = -1;
    } else {
        auto *notifier =
            new QSocketNotifier(wakeUp[0], QSocketNotifier::Read, QCoreApplication::instance());
        QObject::connect(notifier, &QSocketNotifier::activated, notifier, [] {
            char bytes[16];
            while (::read(wakeUp[0], bytes, sizeof bytes) > 0) {
            }
            qCInfo(lc) << "Interrupted by signal" << int(signalNumber);
            if (onInterrupt())
                onInterrupt()();
        });
    }
    for (const int number : {SIGINT, SIGTERM}) {
        struct sigaction previous {};
        ::sigaction(number, nullptr, &previous);
        // A program started with the signal ignored (nohup, a background job) keeps it so.
        if (previous.sa_handler == SIG_IGN)
            continue;
        struct sigaction action {};
        action.sa_handler = handle;
        ::sigemptyset(&action.sa_mask);
        action.sa_flags = SA_RESTART;
        ::sigaction(number, &action, nullptr);
    }
}

void setLeftUndone(const QString &text) {
    prepareQuitLine(text.isEmpty() ? QStringLiteral("the step in progress was left unfinished")
                                   : text.left(400));
}

bool requested() {
    return signalNumber != 0;
}

int exitStatus() {
    return signalNumber != 0 ? 128 + int(signalNumber) : 0;
}

Handling::Handling(std::function<void()> callback) {
    onInterrupt() = std::move(callback);
    if (wakeUp[1] >= 0)
        ++handlings;
}

Handling::~Handling() {
    if (wakeUp[1] >= 0)
        --handlings;
    onInterrupt() = nullptr;
}

Prompt::Prompt() {
    ++prompts;
    // A signal that came while the command was busy ends the program now that it waits here.
    if (signalNumber != 0)
        quitNow(signalNumber);
}

Prompt::~Prompt() {
    --prompts;
}

} // namespace CliInterrupt
