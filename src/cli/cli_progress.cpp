#include "cli/cli_progress.h"

#include <cstdio>
#include <unistd.h>

CliProgress::CliProgress()
    : _enabled(isatty(STDERR_FILENO) == 1) {}

CliProgress::~CliProgress() {
    clear();
}

void CliProgress::show(const QString &text) {
    if (!_enabled)
        return;
    // Back to the line's start, the text, then erase what a longer earlier text left.
    std::fprintf(stderr, "\r%s\033[K", text.toUtf8().constData());
    std::fflush(stderr);
    _drawn = true;
}

void CliProgress::clear() {
    if (!_drawn)
        return;
    std::fputs("\r\033[K", stderr);
    std::fflush(stderr);
    _drawn = false;
}
