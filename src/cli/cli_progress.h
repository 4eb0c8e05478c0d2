#pragma once

#include <QString>

// A progress line on standard error while a command waits, redrawn in place ("\r") and cleared at
// the end. Shown only when standard error is a terminal: a pipe or a log file gets nothing, so
// scripts see standard error only for errors.
class CliProgress {
public:
    CliProgress();
    ~CliProgress();
    CliProgress(const CliProgress &) = delete;
    CliProgress &operator=(const CliProgress &) = delete;

    bool shown() const { return _enabled; }
    // Replaces the line with text (text from a peer must be escaped by the caller).
    void show(const QString &text);
    // Removes the line.
    void clear();

private:
    bool _enabled = false;
    bool _drawn = false;
};
