// nimbora-cli sdcard: formatting a camera's SD card and dividing it into quotas, as the SD card
// dialog does, and showing the card's capacity and quotas.

#include "cli/cli_camera_access.h"
#include "cli/cli_progress.h"
#include "cli/cli_workflow_steps.h"
#include "l10n/app_localizations.h"
#include "workflows/sd_card_formatting.h"

#include <QLoggingCategory>

#include <nlohmann/json.hpp>

#include <cmath>
#include <csignal>
#include <unistd.h>

namespace {
// The details of caught exceptions go to this category at info level, which quietWarnings switches
// off unless NIMBORA_CLI_LOG is set. Users otherwise see just the short error text.
Q_LOGGING_CATEGORY(lc, "cli_sdcard")

using namespace CliCameraAccess;
using namespace CliWorkflowSteps;
using namespace SDCardFormatting;

const char usageText[] =
    "sdcard format IP [--nimbora-quota GB] [--yes] [--user NAME] [--password-stdin] [--port N]\n"
    "  sdcard quotas IP [--json | --set GB] [--user NAME] [--password-stdin] [--port N]";

const QString formattingFailed = AppLocalizations::english().formattingFailed();
const QString noSdCard = AppLocalizations::english().noSdCard();
const QString quotasNotSet =
    QStringLiteral("The SD card is formatted, but its quotas were not set.");

// A request that failed: a password refused at the digest stage (changed since the log-in), or
// no proper exchange.
QString failedExchange(const std::exception &error) {
    return dynamic_cast<const AuthenticationException *>(&error) ? passwordNotCorrect
                                                                 : communicationFailed;
}

// What an interrupted format (Ctrl-C) leaves behind, told as the command ends: kept ready as bytes
// because the signal handler may only write them out.
std::string interruptedText;

void tellInterrupted(int) {
    const ssize_t written = ::write(STDERR_FILENO, interruptedText.data(), interruptedText.size());
    (void)written;
    ::_exit(130);
}

// The state of the card from here on, should the user interrupt the format.
void cardStateOnInterrupt(const QString &text) {
    interruptedText = ("\n" + text + "\n").toStdString();
}

// How to finish the quotas without erasing the card again.
QString finishingCommand(const QString &ip, std::optional<int> nimboraQuota) {
    return QStringLiteral("nimbora-cli sdcard quotas %1 --set %2")
        .arg(ip, nimboraQuota ? QString::number(*nimboraQuota) : QStringLiteral("GB"));
}

// One line from standard input, read byte by byte so that nothing after it is taken from the
// readers that follow (the password). None at the end of the input.
std::optional<QString> readLineUnbuffered() {
    // Bytes are collected first and decoded as UTF-8 once the line is complete, so a character of
    // several bytes is not split.
    QByteArray line;
    char c = 0;
    for (;;) {
        const ssize_t got = ::read(STDIN_FILENO, &c, 1);
        // A last line without a newline still counts: "y" followed by the end of input returns
        // "y". Only when nothing was read is the result empty, and a failing read is treated like
        // the end.
        if (got <= 0)
            return line.isEmpty() ? std::nullopt : std::optional<QString>(QString::fromUtf8(line));
        // An empty line returns an empty string, which differs from the missing value at the end
        // of the input.
        if (c == '\n')
            return QString::fromUtf8(line);
        line += c;
    }
}

// The question of the dialog's confirmation box, answered with "y" or "yes".
bool confirmed(const QString &ip) {
    // The question goes to standard error, so that redirected standard output holds the results
    // alone.
    std::fputs(QStringLiteral("This operation will erase all contents of the SD card in %1. If you "
                              "do not want to lose them, cancel here. Format it? [y/N] ")
                   .arg(ip)
                   .toUtf8()
                   .constData(),
               stderr);
    std::fflush(stderr);
    const std::optional<QString> answer = readLineUnbuffered();
    // On a terminal the user's Enter has already ended the prompt's line. Piped input is not
    // echoed, so the newline is written here.
    if (!isatty(STDIN_FILENO))
        std::fputs("\n", stderr);
    // A missing answer becomes empty text and therefore means no. " YES " is trimmed and lowered
    // to "yes" and accepted.
    const QString text = answer.value_or(QString()).trimmed().toLower();
    return text == QLatin1String("y") || text == QLatin1String("yes");
}

// A wait's progress (from 0 to 1, or none: waiting for the camera to answer) on the progress line.
std::function<void(std::optional<double>)> waitingShown(std::shared_ptr<CliProgress> progress,
                                                        const QString &what) {
    return [progress, what](std::optional<double> value) {
        if (value)
            progress->show(QStringLiteral("%1 %2 %").arg(what).arg(std::lround(*value * 100)));
        else
            progress->show(QStringLiteral("%1 waiting for the camera to answer again").arg(what));
    };
}

// The wait after a format, shown as a progress line.
QCoro::Task<Readiness> waitShown(std::shared_ptr<LocalDeviceConnector> connector,
                                 const QString &what) {
    auto progress = std::make_shared<CliProgress>();
    auto always = [] { return true; };
    const Readiness readiness =
        co_await waitUntilReady(connector, waitingShown(progress, what), always);
    progress->clear();
    co_return readiness;
}

QString quotasLine(const Quotas &quotas) {
    return QStringLiteral(
               "Nimbora %1 GB, video %2 GB, snapshot %3 GB, smart snapshot %4 GB of %5 GB.")
        .arg(quotas.nimbora)
        .arg(quotas.video)
        .arg(quotas.snapshot)
        .arg(quotas.smartSnapshot)
        .arg(quotas.freeSpace);
}

// The two quota changes of the dialog and the check that the camera holds them; the exit status.
// `formatted`: the card was just formatted (the refusal says so).
QCoro::Task<int> applyQuotas(std::shared_ptr<LocalDeviceConnector> connector, Quotas quotas,
                             bool formatted) {
    auto progress = std::make_shared<CliProgress>();
    const QString what = AppLocalizations::english().settingQuotas();
    auto show = waitingShown(progress, what);
    auto second = [progress, what] { progress->show(what); };
    auto always = [] { return true; };
    const QString finishLater =
        QStringLiteral("%1 Set them with: %2")
            .arg(quotasNotSet, finishingCommand(connector->ipAddress, quotas.nimbora));
    QuotaSetting setting = QuotaSetting::lost;
    try {
        setting = co_await SDCardFormatting::setQuotas(connector, quotas, show, second, always);
    } catch (const AuthenticationException &) {
        progress->clear();
        Cli::error(passwordNotCorrect);
        co_return 1;
    } catch (const std::exception &error) {
        qCInfo(lc).noquote() << "Setting the quotas failed:" << error.what();
    }
    progress->clear();
    switch (setting) {
    case QuotaSetting::set:
        co_return 0;
    case QuotaSetting::refused:
        Cli::error(formatted ? finishLater
                             : QStringLiteral("The camera refused the quotas; they are not set."));
        co_return 1;
    case QuotaSetting::lost:
        Cli::error(formatted ? communicationFailed + QLatin1Char(' ') + finishLater
                             : communicationFailed);
        co_return 1;
    }
    co_return 1;
}

QCoro::Task<int> format(QStringList arguments) {
    const bool yes = Cli::takeFlag(arguments, QStringLiteral("--yes"));
    QString quotaText;
    std::optional<int> nimboraQuota;
    if (Cli::takeOption(arguments, QStringLiteral("--nimbora-quota"), quotaText)) {
        nimboraQuota = parsedQuota(quotaText);
        if (!nimboraQuota || *nimboraQuota < 1)
            usageError(QStringLiteral("--nimbora-quota needs a whole number of GB from 1."),
                       usageText);
    }
    auto connector = std::make_shared<LocalDeviceConnector>();
    bool passwordFromStdin = false;
    takeCamera(*connector, arguments, usageText, passwordFromStdin);
    if (!yes && !confirmed(connector->ipAddress)) {
        Cli::error(QStringLiteral("Formatting cancelled."));
        co_return 1;
    }
    readPassword(*connector, passwordFromStdin);
    // From here on an interruption tells what state the card is left in.
    cardStateOnInterrupt(QStringLiteral("Interrupted before the format was sent: the SD card is "
                                        "as it was."));
    std::signal(SIGINT, tellInterrupted);
    std::signal(SIGTERM, tellInterrupted);

    if (const std::optional<QString> refused = co_await checkPassword(*connector)) {
        Cli::error(*refused);
        co_return 1;
    }

    // A Nimbora quota that the card cannot hold is refused before anything is erased (the card's
    // capacity does not change with a format).
    if (nimboraQuota) {
        std::optional<SDCardQuotas> before;
        try {
            before = co_await connector->getSDCardQuotas();
        } catch (const std::exception &error) {
            qCInfo(lc).noquote() << "The quotas before the format are not known:" << error.what();
        }
        if (before && before->totalCapability >= 1) {
            const Quotas chosen = quotasFor(before->totalCapability / megabytesPerGB, nimboraQuota);
            if (!chosen.valid) {
                Cli::error(QStringLiteral("Nimbora quota is invalid: the card has %1 GB, and at "
                                          "least 4 GB must remain beside the Nimbora quota.")
                               .arg(chosen.freeSpace));
                co_return 1;
            }
        }
    }

    const QString ip = connector->ipAddress;
    const QString unfinished =
        QStringLiteral("Interrupted: the SD card in %1 may be formatted, and its quotas are not "
                       "set. Finish with: %2")
            .arg(ip, finishingCommand(ip, nimboraQuota));
    try {
        cardStateOnInterrupt(unfinished);
        const Formatting formatting = co_await formatCard(connector);
        if (formatting != Formatting::accepted) {
            cardStateOnInterrupt(QStringLiteral("Interrupted: the SD card is as it was."));
            Cli::error(formatting == Formatting::noCard ? noSdCard : formattingFailed);
            co_return 1;
        }
        cardStateOnInterrupt(
            QStringLiteral("Interrupted: the SD card in %1 is formatted, and its quotas are not "
                           "set. Finish with: %2")
                .arg(ip, finishingCommand(ip, nimboraQuota)));
        if (co_await waitShown(connector, AppLocalizations::english().formattingASdCard()) !=
            Readiness::ready) {
            Cli::error(communicationFailed);
            co_return 1;
        }
    } catch (const std::exception &error) {
        qCInfo(lc).noquote() << "Formatting failed:" << error.what();
        Cli::error(failedExchange(error));
        co_return 1;
    }

    std::optional<SDCardQuotas> read;
    try {
        read = co_await connector->getSDCardQuotas();
    } catch (const std::exception &error) {
        qCInfo(lc).noquote() << "The quotas could not be read:" << error.what();
        Cli::error(failedExchange(error));
        co_return 1;
    }
    if (read->totalCapability < 1) {
        Cli::error(formattingFailed);
        co_return 1;
    }
    const Quotas quotas = nimboraQuota
                              ? quotasFor(read->totalCapability / megabytesPerGB, nimboraQuota)
                              : initialQuotas(read->totalCapability);
    if (!quotas.valid) {
        Cli::error(QStringLiteral("Nimbora quota is invalid: the card has %1 GB, and at least 4 GB "
                                  "must remain beside the Nimbora quota. The card is formatted; "
                                  "its quotas are not set.")
                       .arg(quotas.freeSpace));
        co_return 1;
    }
    cardStateOnInterrupt(
        QStringLiteral("Interrupted: the SD card in %1 is formatted, and its quotas are not set. "
                       "Finish with: %2")
            .arg(ip, finishingCommand(ip, quotas.nimbora)));
    const int status = co_await applyQuotas(connector, quotas, true);
    std::signal(SIGINT, SIG_DFL);
    std::signal(SIGTERM, SIG_DFL);
    if (status == 0)
        Cli::out(AppLocalizations::english().sdCardSuccessfullyFormatted());
    if (status == 0)
        Cli::out(quotasLine(quotas));
    co_return status;
}

QCoro::Task<int> quotas(QStringList arguments) {
    const bool asJson = Cli::takeFlag(arguments, QStringLiteral("--json"));
    QString setText;
    std::optional<int> nimboraQuota;
    if (Cli::takeOption(arguments, QStringLiteral("--set"), setText)) {
        nimboraQuota = parsedQuota(setText);
        if (!nimboraQuota || *nimboraQuota < 1)
            usageError(QStringLiteral("--set needs a whole number of GB from 1."), usageText);
        if (asJson)
            usageError(QStringLiteral("--set goes without --json."), usageText);
    }
    auto shared = std::make_shared<LocalDeviceConnector>();
    LocalDeviceConnector &connector = *shared;
    bool passwordFromStdin = false;
    takeCamera(connector, arguments, usageText, passwordFromStdin);
    readPassword(connector, passwordFromStdin);

    SDCardQuotas read;
    try {
        read = co_await connector.getSDCardQuotas();
    } catch (const AuthenticationException &) {
        Cli::error(passwordNotCorrect);
        co_return 1;
    } catch (const UnsupportedAuthenticationException &) {
        Cli::error(authenticationNotSupported);
        co_return 1;
    } catch (const std::exception &error) {
        qCInfo(lc).noquote() << "The quotas could not be read:" << error.what();
        Cli::error(failedExchange(error));
        co_return 1;
    }
    if (nimboraQuota) {
        // The card as it is, without formatting it: the quotas of an interrupted format finished.
        if (read.totalCapability < 1) {
            Cli::error(noSdCard);
            co_return 1;
        }
        const Quotas chosen = quotasFor(read.totalCapability / megabytesPerGB, nimboraQuota);
        if (!chosen.valid) {
            Cli::error(QStringLiteral("Nimbora quota is invalid: the card has %1 GB, and at least "
                                      "4 GB must remain beside the Nimbora quota.")
                           .arg(chosen.freeSpace));
            co_return 1;
        }
        const int status = co_await applyQuotas(shared, chosen, false);
        if (status == 0)
            Cli::out(QStringLiteral("The quotas are set: %1").arg(quotasLine(chosen)));
        co_return status;
    }
    if (asJson) {
        const nlohmann::ordered_json out = {{"totalCapability", read.totalCapability},
                                            {"recordQuota", read.recordQuota},
                                            {"pictureQuota", read.pictureQuota},
                                            {"aiPictureQuota", read.aiPictureQuota}};
        Cli::out(QString::fromStdString(out.dump()));
        co_return 0;
    }
    // What the three quotas leave of the total is the Nimbora area.
    const qint64 rest =
        qint64(read.totalCapability) - read.recordQuota - read.pictureQuota - read.aiPictureQuota;
    Cli::out(QStringLiteral("Total capacity        %1 MB (%2 GB)")
                 .arg(read.totalCapability)
                 .arg(read.totalCapability / megabytesPerGB));
    Cli::out(QStringLiteral("Video (record)        %1 MB").arg(read.recordQuota));
    Cli::out(QStringLiteral("Snapshot (picture)    %1 MB").arg(read.pictureQuota));
    Cli::out(QStringLiteral("Smart snapshot (AI)   %1 MB").arg(read.aiPictureQuota));
    Cli::out(QStringLiteral("Nimbora (the rest)    %1 MB").arg(rest));
    co_return 0;
}

QCoro::Task<int> run(QStringList arguments) {
    quietWarnings();
    // takeFirst needs a non-empty list, hence the test. It also removes the action, so the
    // subcommands get only their own arguments.
    const QString action = arguments.isEmpty() ? QString() : arguments.takeFirst();
    if (action == QLatin1String("format"))
        co_return co_await format(std::move(arguments));
    if (action == QLatin1String("quotas"))
        co_return co_await quotas(std::move(arguments));
    // No co_return follows, so this relies on usageError throwing rather than returning.
    usageError(action.isEmpty() ? QStringLiteral("The action is missing.")
                                : QStringLiteral("Unknown action: %1").arg(action),
               usageText);
}

const CliCommand::Registration registration{
    "sdcard", "format a camera's SD card and set its quotas, or show its capacity and quotas",
    usageText, run};
} // namespace
