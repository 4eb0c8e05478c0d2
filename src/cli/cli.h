#pragma once

#include <QCoroTask>
#include <QString>
#include <QStringList>

#include <exception>
#include <functional>

// nimbora-cli's commands. Each command file registers itself at start-up:
//
//   namespace {
//   QCoro::Task<int> run(QStringList arguments) { ... co_return 0; }
//   const CliCommand::Registration registration{"discover", "find cameras on the local network",
//                                               "discover [--seconds S] ...", run};
//   }
//
// run() gets the arguments after the command name (settings options already taken out) and gives
// the exit status: 0 on success, non-zero with one clear line on standard error on failure.
struct CliCommand {
    using Runner = std::function<QCoro::Task<int>(QStringList arguments)>;

    QString name;
    QString summary;
    QString usage;
    Runner run;

    struct Registration {
        Registration(const char *name, const char *summary, const char *usage, Runner run);
    };

    static const QList<CliCommand> &all();
};

// Small helpers shared by the commands.
namespace Cli {
// Lines on standard output, fields separated by tabs; control characters in each field are
// escaped (PrintableText), DEL as "\u007f" (so a JSON result, whose writer escapes the others,
// stays JSON).
void out(const QString &line);
// One line on standard error; control characters in it are escaped (PrintableText).
void error(const QString &line);
// Takes "--name value" or "--name=value" out of arguments; false when absent. Throws
// std::invalid_argument when the option has no value.
bool takeOption(QStringList &arguments, const QString &name, QString &value);
// Takes every occurrence of "--name value" out of arguments.
QStringList takeOptions(QStringList &arguments, const QString &name);
// Takes a flag such as "--json" out of arguments.
bool takeFlag(QStringList &arguments, const QString &name);
// Reads a password: one line from standard input with --password-stdin, else a prompt on the
// terminal without echo.
QString readPassword(bool fromStdin, const QString &prompt);
// The one line a user is told for a failure that a command did not turn into its own text: a
// refused password is "Password is not correct", a failed exchange with a camera, its agent or the
// cloud says which, an answer that could not be read says so; never an exception's class name or
// a library's raw text (the detail goes to the log). cli_failure_text.cpp.
QString failureText(const std::exception &error);
// The same for an error held (a failure that is no std::exception is "The command failed.").
QString failureText(const std::exception_ptr &error);
} // namespace Cli
