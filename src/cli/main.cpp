#include "cli/cli.h"
#include "cli/cli_help.h"
#include "cli/cli_interrupt.h"
#include "core/log_format.h"
#include "core/printable_text.h"
#include "core/settings.h"

#include <QCoreApplication>
#include <QLoggingCategory>
#include <QTextStream>
#include <QTimer>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <stdexcept>
#include <termios.h>
#include <unistd.h>

namespace {
// The terminal's settings while a password prompt has its echo off, for the signal handler.
termios echoSettings{};

// The other signals whose default action ends the program (SIGKILL cannot be caught); SIGINT and
// SIGTERM are CliInterrupt's, which gives the terminal back as it found it and says what was left.
constexpr int endingSignals[] = {SIGHUP, SIGQUIT, SIGPIPE, SIGALRM, SIGUSR1, SIGUSR2};

// A signal that ends the program while the echo is off: the echo comes back, then the signal
// takes its default course (the handler is reset as it runs, and the signal is not blocked).
void restoreEchoAndEnd(int signal) {
    tcsetattr(STDIN_FILENO, TCSANOW, &echoSettings);
    ::raise(signal);
}

// Echo off on the terminal for as long as it lives, back on when it goes or when a signal ends
// the program in the meantime.
class EchoOff {
public:
    EchoOff() {
        if (!isatty(STDIN_FILENO) || tcgetattr(STDIN_FILENO, &echoSettings) != 0)
            return;
        _active = true;
        struct sigaction action {};
        action.sa_handler = restoreEchoAndEnd;
        action.sa_flags = SA_RESETHAND | SA_NODEFER;
        sigemptyset(&action.sa_mask);
        for (std::size_t i = 0; i < std::size(endingSignals); ++i)
            sigaction(endingSignals[i], &action, &_previous[i]);
        termios silent = echoSettings;
        silent.c_lflag &= ~tcflag_t(ECHO);
        tcsetattr(STDIN_FILENO, TCSANOW, &silent);
    }
    ~EchoOff() {
        if (!_active)
            return;
        tcsetattr(STDIN_FILENO, TCSANOW, &echoSettings);
        for (std::size_t i = 0; i < std::size(endingSignals); ++i)
            sigaction(endingSignals[i], &_previous[i], nullptr);
        std::fputs("\n", stderr);
    }
    EchoOff(const EchoOff &) = delete;
    EchoOff &operator=(const EchoOff &) = delete;

private:
    bool _active = false;
    struct sigaction _previous[std::size(endingSignals)]{};
};

QList<CliCommand> &registry() {
    // Built on first use, so a Registration made during static initialisation finds a live list,
    // whatever order the source files are initialised in.
    static QList<CliCommand> commands;
    return commands;
}

QCoro::Task<> runCommand(const CliCommand &command, QStringList arguments) {
    int status = 1;
    try {
        status = co_await command.run(std::move(arguments));
    } catch (const std::invalid_argument &error) {
        // A usage error: our own text, which may end in the usage lines.
        for (const QString &line : QString::fromUtf8(error.what()).split(QLatin1Char('\n')))
            Cli::error(line);
    } catch (const std::exception &error) {
        Cli::error(Cli::failureText(error));
    } catch (...) {
        // A failure no command turned into its own text still ends the program with a line,
        // rather than leaving it waiting for an exit that never comes.
        Cli::error(QStringLiteral("The command failed unexpectedly."));
    }
    QCoreApplication::exit(status);
}
} // namespace

CliCommand::Registration::Registration(const char *name, const char *summary, const char *usage,
                                       Runner run) {
    registry().append({QString::fromUtf8(name), QString::fromUtf8(summary),
                       QString::fromUtf8(usage), std::move(run)});
    // Sorted again at each registration, so the help lists commands by name however the
    // registrations came.
    std::sort(registry().begin(), registry().end(),
              [](const CliCommand &a, const CliCommand &b) { return a.name < b.name; });
}

const QList<CliCommand> &CliCommand::all() {
    return registry();
}

void Cli::out(const QString &line) {
    // Results may quote a peer: each line is escaped around the tabs that separate its fields, so
    // that nothing drives the terminal. DEL is written as JSON writes it, so a JSON result stays
    // JSON.
    QStringList lines = line.split(QLatin1Char('\n'));
    for (QString &text : lines) {
        QStringList fields = text.split(QLatin1Char('\t'));
        for (QString &field : fields)
            field = PrintableText::escaped(field.replace(QChar(0x7f), QLatin1String("\\u007f")));
        text = fields.join(QLatin1Char('\t'));
    }
    std::fputs((lines.join(QLatin1Char('\n')) + QLatin1Char('\n')).toUtf8().constData(), stdout);
    std::fflush(stdout);
}

void Cli::error(const QString &line) {
    // Error texts may quote a peer: one line, and nothing that drives the terminal.
    std::fputs((PrintableText::escaped(line) + QLatin1Char('\n')).toUtf8().constData(), stderr);
}

// Removes the first match, so the list keeps what is still unread. For "--port", both ["--port",
// "80", "x"] and ["--port=80", "x"] give "80" and leave ["x"]. The word after the name is taken as
// it stands, even when it begins with dashes. value is untouched when the result is false.
bool Cli::takeOption(QStringList &arguments, const QString &name, QString &value) {
    for (int i = 0; i < arguments.size(); ++i) {
        if (arguments[i] == name) {
            if (i + 1 >= arguments.size())
                throw std::invalid_argument(
                    QStringLiteral("Option %1 needs a value.").arg(name).toStdString());
            value = arguments[i + 1];
            arguments.remove(i, 2);
            return true;
        }
        if (arguments[i].startsWith(name + QLatin1Char('='))) {
            value = arguments[i].mid(name.size() + 1);
            arguments.remove(i);
            return true;
        }
    }
    return false;
}

QStringList Cli::takeOptions(QStringList &arguments, const QString &name) {
    QStringList values;
    QString value;
    // Ends because each hit shortens the list; for "--tag", ["--tag", "a", "x", "--tag=b"] gives
    // ["a", "b"] and leaves ["x"].
    while (takeOption(arguments, name, value))
        values << value;
    return values;
}

bool Cli::takeFlag(QStringList &arguments, const QString &name) {
    // Repeats go together. The match is exact, so "--json=1" is not taken for "--json".
    return arguments.removeAll(name) > 0;
}

QString Cli::readPassword(bool fromStdin, const QString &prompt) {
    // The event loop waits with the prompt: Ctrl-C here ends the program (echo restored).
    const CliInterrupt::Prompt waiting;
    QTextStream input(stdin);
    if (fromStdin)
        return input.readLine();
    // The prompt only once echo is off: what is typed as soon as it shows is not echoed.
    const EchoOff echoOff;
    std::fputs(prompt.toUtf8().constData(), stderr);
    return input.readLine();
}

int main(int argc, char *argv[]) {
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("nimbora-cli"));
    QCoreApplication::setApplicationVersion(QStringLiteral(NIMBORA_VERSION));

    QStringList arguments = QCoreApplication::arguments().mid(1);
    if (arguments.isEmpty() || arguments.first() == QLatin1String("--help") ||
        (arguments.first() == QLatin1String("help") && arguments.size() == 1)) {
        std::fputs(CliHelp::overview().toUtf8().constData(), stdout);
        return arguments.isEmpty() ? 2 : 0;
    }
    if (arguments.first() == QLatin1String("help"))
        arguments = QStringList{arguments.at(1), QStringLiteral("--help")};
    if (arguments.first() == QLatin1String("--version")) {
        std::printf("nimbora-cli %s\n", NIMBORA_VERSION);
        return 0;
    }

    // Standard output carries the command's results (and its --json document): the log goes to
    // standard error.
    LogFormat::install(LogFormat::Stream::standardError);
    if (!qEnvironmentVariableIsSet("NIMBORA_CLI_LOG"))
        QLoggingCategory::setFilterRules(QStringLiteral("*.debug=false\n*.info=false"));
    Settings &settings = Settings::instance();
    if (const QString error = settings.applyArguments(arguments); !error.isEmpty()) {
        Cli::error(error);
        return 2;
    }
    if (arguments.isEmpty()) {
        Cli::error(QStringLiteral("No command given; see nimbora-cli --help."));
        return 2;
    }

    const QString name = arguments.takeFirst();
    for (const CliCommand &command : CliCommand::all()) {
        if (command.name == name) {
            // A command's page asks nothing of cameras, the cloud or the keyring.
            if (CliHelp::asked(arguments)) {
                std::fputs(CliHelp::command(command).toUtf8().constData(), stdout);
                return 0;
            }
            CliInterrupt::install(command.name);
            QTimer::singleShot(0, &app, [&command, arguments] { runCommand(command, arguments); });
            return QCoreApplication::exec();
        }
    }
    Cli::error(QStringLiteral("Unknown command \"%1\"; see nimbora-cli --help.").arg(name));
    return 2;
}
