#pragma once

#include <QString>

#include <functional>

// Ctrl-C (SIGINT) and SIGTERM for nimbora-cli's commands.
//
// A command that can stop in good order holds a Handling while it runs: the first signal then only
// marks the run as interrupted (requested()) and calls its callback on the event loop; the command
// stops starting new work, lets the steps in flight end (each is bounded), prints what it did and
// ends with exitStatus(). A second signal, a signal while a prompt waits on the terminal, and any
// signal while no Handling is held end the program at once: the progress line is cleared, the
// terminal gets back the state it had at start (echo), one line says what was left unfinished and
// the status is 128 + the signal's number (130 for Ctrl-C).
namespace CliInterrupt {

// Installs the handlers and notes the terminal's state; once, before the command runs.
void install(const QString &commandName);

// What an ending at once leaves undone, said after "stopped at once, " (default: "the step in
// progress was left unfinished"); "" gives the default back.
void setLeftUndone(const QString &text);

// True once a signal came.
bool requested();

// 128 + the number of the signal that came (130 for SIGINT, 143 for SIGTERM).
int exitStatus();

class Handling {
public:
    explicit Handling(std::function<void()> onInterrupt = {});
    ~Handling();
    Handling(const Handling &) = delete;
    Handling &operator=(const Handling &) = delete;
};

// Held while a prompt blocks on the terminal (the event loop does not run then): a signal ends
// the program at once.
class Prompt {
public:
    Prompt();
    ~Prompt();
    Prompt(const Prompt &) = delete;
    Prompt &operator=(const Prompt &) = delete;
};

} // namespace CliInterrupt
