/*
 * Builds the help texts: the list of commands and a page for a single command. The list draws on
 * the registered commands and on the settings' own option text, so a newly registered command
 * shows up there without a change here. A command's page joins its registered usage line with the
 * entry of the same name in the table of pages. usageLines() breaks up the usage line and
 * wrapped() folds running text. Nothing here prints; the functions return their result to the
 * caller.
 */
#include "cli/cli_help.h"

#include "core/settings.h"

#include <QHash>
#include <QLoggingCategory>

#include <algorithm>

namespace {
Q_LOGGING_CATEGORY(lc, "cli_help")

struct Option {
    // Printed on a line of its own and not wrapped, so keep it short. Both fields point to text
    // the struct does not own; the string literals used here live as long as the program.
    const char *name;
    const char *text;
};

// What a command's page says beyond its usage line: what it does, its options, notes and an
// example or two.
struct Page {
    // Read as Latin-1 when the page is built, as are the options' names and texts, so keep these
    // to ASCII. The notes and examples are read as UTF-8.
    const char *description;
    // Shown in the order given. Where a command has several actions, a text can start with the
    // action its option belongs to, as in "login: ...".
    QList<Option> options;
    // Must not be null, because command() reads its first character to see whether there are
    // notes. The fields are filled in order, so an entry without notes still writes "" here to get
    // to its examples.
    const char *notes = "";
    // Each entry of the table gives at least one; the heading is printed without a test for an
    // empty list.
    QList<const char *> examples;
};

// The options that several pages share are written once, here, so that their wording stays the
// same on each page. They only describe a default and do not set it: a change of the default in a
// command has to be repeated in the text.
const Option cameraUser{"--user NAME", "the camera user to log in as (default: admin)"};
const Option cameraPort{"--port N", "the camera's local API port (default: 80)"};
const Option passwordStdin{"--password-stdin",
                           "read the password as the first line of standard input instead of "
                           "asking for it on the terminal"};
const Option json{"--json", "print the result as JSON"};

// The table is built on the first call and not changed afterwards, so references and iterators
// into it stay valid for the rest of the program. A key has to equal the command's registered name
// exactly, since command() looks the page up by it.
const QHash<QString, Page> &pages() {
    // An entry is the command's name and then the Page fields in their order: description,
    // options, notes, examples. Adjacent string literals join without a blank, so a piece whose
    // sentence goes on in the next one has to end with a blank. In the notes, "\n" ends a
    // paragraph or a table row, and a row has to start with a blank to escape the wrapping.
    static const QHash<QString, Page> table{
        {QStringLiteral("agent"),
         {"Talks to a camera's cloud agent (TCP port 60013): reads its server information, "
          "backs up its registration file, switches its cloud client on or off.",
          {json, {"-o, --output FILE", "backup: the file the registration file is written to"}},
          "",
          {"nimbora-cli agent info 192.0.2.10", "nimbora-cli agent backup 192.0.2.10 -o cam.ini"}}},
        {QStringLiteral("cloud"),
         {"Signs in to the cloud service in the browser (the sign-in is kept in the desktop's "
          "keyring, shared with the window program) and lists its projects, camera groups and "
          "cameras.",
          {{"--no-browser", "login: print the sign-in address instead of opening the browser"},
           {"--timeout SECONDS", "login: how long to wait for the sign-in (default: 300)"},
           json},
          "",
          {"nimbora-cli cloud login", "nimbora-cli cloud cameras PROJECT_ID --json"}}},
        {QStringLiteral("discover"),
         {"Probes the local network with WS-Discovery and prints the cameras that answer, sorted "
          "by IP address: address, device name, model and serial number, tab-separated.",
          {{"--seconds S", "how long to collect answers (default: 5)"},
           {"--bind ADDRESS", "probe from this local IPv4 address only (repeatable; default: "
                              "every interface)"},
           {"--to ADDRESS", "send the probe to this address instead of broadcasting it"},
           json,
           {"--csv", "print the Local tab's \"Export list\" CSV (IP address, Device name, Model "
                     "name, Serial number, Registration); signed in, the Registration column "
                     "says whether each camera is in the project"},
           {"--project PROJECT", "with --csv: the project the Registration column refers to "
                                 "(default: the first project)"}},
          "",
          {"nimbora-cli discover --csv > site.csv"}}},
        {QStringLiteral("file"),
         {"Encrypts, decrypts or checks registration files.",
          {{"-o, --output FILE", "encrypt, decrypt: the file to write"}, json},
          "The key table comes from --key-table-file (or NIMBORA_KEY_TABLE).",
          {"nimbora-cli file decrypt tavix_cloud_rec.ini -o rec.json"}}},
        {QStringLiteral("lapi"),
         {"Logs in to a camera's local API and lists its users.",
          {cameraUser, passwordStdin, cameraPort, json},
          "",
          {"nimbora-cli lapi users 192.0.2.10"}}},
        {QStringLiteral("logs"),
         {"Asks a camera to pack its diagnostic logs and downloads the archive into FILE.",
          {{"-o, --output FILE", "the archive to write (required)"},
           cameraUser,
           passwordStdin,
           cameraPort},
          "",
          {"nimbora-cli logs 192.0.2.10 -o logs.tgz"}}},
        {QStringLiteral("network"),
         {"Shows a camera's wired settings and Wi-Fi link, or changes its wired settings.",
          {json,
           {"--dhcp", "set: take the address from DHCP"},
           {"--address A --netmask M --gateway G", "set: a fixed IPv4 address"},
           cameraUser,
           passwordStdin,
           cameraPort,
           {"--csv FILE", "set: change the cameras of FILE one after another (columns below); "
                          "the password is asked once and checked on each camera"},
           {"--dry-run", "with --csv: check every row's new address without changing anything"}},
          "After a change, set looks for the camera where it should answer: at the fixed address, "
          "or, after --dhcp, on the local network by its serial number (up to 30 s, searching "
          "as discover does), and prints the address where it answers.\n"
          "set --csv reads a header line, then one camera a line (names match whatever the case "
          "and spacing, other columns are ignored):\n"
          "  ip or \"IP address\"        the camera's address now (required)\n"
          "  address, netmask, gateway the fixed address to give\n"
          "  dhcp                      yes: take the address by DHCP instead\n"
          "  dns                       must be empty: the wired settings hold no DNS server\n"
          "  serial or \"Serial number\" finds the camera after DHCP (default: asked by a probe)\n"
          "Before anything is changed every new address is checked: a usable address of the "
          "gateway's subnet, given once, not this PC's, not another camera's of the file, and "
          "not answering a probe; a refused row is told and left as it is. Each row then tells "
          "where the camera answers, or that it took the settings and no longer answers from "
          "this PC; a summary follows. With --json one JSON object per row and a summary object. "
          "Ctrl-C stops starting new cameras and lets the one in hand finish; the exit status is "
          "then 130.",
          {"nimbora-cli network set 192.0.2.10 --dhcp",
           "nimbora-cli network set --csv addresses.csv --dry-run"}}},
        {QStringLiteral("register"),
         {"Registers a camera into a camera group of a cloud project, as the registration "
          "dialog does, and waits until the cloud lists it there; or registers every camera of "
          "a CSV file, a few at a time.",
          {{"--project PROJECT", "the project's id (required)"},
           {"--group GROUP", "the camera group's id or exact name"},
           {"--name NAME", "the camera's name in the cloud"},
           {"--replace CAMERA_ID", "take the place of this camera of the project instead"},
           {"--serial SERIAL", "the camera's serial number (default: asked by a discovery probe)"},
           passwordStdin,
           {"--csv FILE", "register the cameras of FILE (columns below)"},
           {"--jobs N", "with --csv: talk to at most N cameras at a time (default: 8)"},
           {"--report FILE", "with --csv: also write the result as CSV, the site report's "
                             "columns: the export's (address, device name, model, serial, "
                             "registration), then group, name, camera id, outcome, reason, time"},
           {"--dry-run", "with --csv: check every row (agent reachable and listening, serial, "
                         "group, name, admin password) without registering"},
           {"--json", "print the result as JSON; with --csv one JSON object per row as it ends "
                      "and a summary object (JSON lines)"}},
          "CSV columns (a header line first; names match whatever the case and spacing, other "
          "columns are ignored):\n"
          "  ip or \"IP address\"        the camera's IPv4 address (required)\n"
          "  group                     the camera group's id or exact name (required)\n"
          "  name                      the camera's name; without it the \"Device name\" column\n"
          "  serial or \"Serial number\" the serial number (default: asked by a probe)\n"
          "So the list that \"discover --csv\" and the Local tab's \"Export list\" write can be "
          "registered once a group column is added.\n"
          "Ctrl-C stops starting new rows, lets the cameras in hand finish and prints what "
          "became of every row, with a summary; the exit status is then 130.",
          {"nimbora-cli register 192.0.2.10 --project PRJ --group Office --name \"Side door\"",
           "nimbora-cli register --csv site.csv --project PRJ --report result.csv"}}},
        {QStringLiteral("restore"),
         {"Puts a camera back into its cloud registration from a backed-up registration file.",
          {passwordStdin},
          "",
          {"nimbora-cli restore 192.0.2.10 tavix_cloud_rec.ini"}}},
        {QStringLiteral("sdcard"),
         {"Formats a camera's SD card and divides it into recording quotas, or shows its "
          "capacity and quotas.",
          {{"--nimbora-quota GB",
            "format: the Nimbora recording quota in whole GB (default: half the card)"},
           {"--yes", "format: do not ask for confirmation"},
           json,
           cameraUser,
           passwordStdin,
           cameraPort},
          "",
          {"nimbora-cli sdcard quotas 192.0.2.10"}}},
        {QStringLiteral("wifi"),
         {"Lists the Wi-Fi networks a camera sees, joins one, or watches the camera's link.",
          {{"--ssid SSID", "join: the network to join"},
           {"--auth N", "join: the authentication code (below)"},
           {"--encrypt N", "join: the encryption code (below)"},
           {"--key-stdin", "join: read the network key from standard input"},
           {"--dhcp | --address A --netmask M --gateway G",
            "join: how the camera gets its address"},
           {"--switch-on", "scan: switch the camera's Wi-Fi on when it is off"},
           {"--watch", "status: keep showing the link until interrupted"},
           json,
           cameraUser,
           passwordStdin,
           cameraPort},
          "Codes: --auth 0 OPEN, 1 SHARED, 2 WPA-PSK WPA2-PSK; --encrypt 0 None, 1 WEP, 2 CCMP, "
          "3 TKIP, 4 CCMP-TKIP (taken from the scan when not given). With --password-stdin and "
          "--key-stdin the password is the first line of standard input and the key the second. "
          "join waits for the link and then for the camera to answer at its Wi-Fi address (the "
          "fixed one, or the one its link tells), and fails when it does not.",
          {"nimbora-cli wifi join 192.0.2.10 --ssid Site --key-stdin"}}},
    };
    return table;
}

// The usage text as lines: alternatives that start with the command's name each get a line.
QStringList usageLines(const CliCommand &command) {
    // The bar has two uses in a usage text: between whole forms of a command and between options
    // within one form. The text is split at each bar, and the pieces that do not open with the
    // command's name are joined on again. "file encrypt IN -o OUT | file check IN [--json]" gives
    // two lines, while "discover [--json | --csv]" is split and comes back as one.
    QStringList lines;
    for (const QString &part : command.usage.split(QLatin1Char('\n'))) {
        // Trimmed first, because an indented line would not be recognised as starting with the
        // command's name.
        const QStringList alternatives = part.trimmed().split(QStringLiteral(" | "));
        QString line;
        for (const QString &alternative : alternatives) {
            // The blank after the name keeps a longer word from matching: "files" does not start a
            // new form of `file`. The second test covers a form that is the bare name without
            // arguments.
            if (alternative.startsWith(command.name + QLatin1Char(' ')) ||
                alternative == command.name) {
                if (!line.isEmpty())
                    lines << line;
                line = alternative;
            } else {
                // split() dropped the separator, so it is put back here.
                line += QStringLiteral(" | ") + alternative;
            }
        }
        // The last form has no successor that would push it into the list.
        if (!line.isEmpty())
            lines << line;
    }
    return lines;
}

// Text wrapped to `width` columns, every line after `indent` blanks.
QString wrapped(const QString &text, int indent, int width = 79) {
    // Fills each line with as many words as fit. Runs of blanks shrink to one, because empty parts
    // are skipped, so text aligned in columns must not pass through here. Only blanks separate
    // words: text with line breaks has to be split by the caller first, as command() does with the
    // notes.
    QString result;
    QString line;
    const QString margin(indent, QLatin1Char(' '));
    for (const QString &word : text.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
        // The 1 counts the blank before the next word. With an indent of 6 and a width of 79, a
        // line of 66 characters still takes a word of 6 (6 + 66 + 1 + 6 = 79) but not one of 7.
        // The test for an empty line lets a word longer than the width stand uncut on its own
        // line, without an empty line before it.
        if (!line.isEmpty() && indent + line.size() + 1 + word.size() > width) {
            result += margin + line + QLatin1Char('\n');
            line.clear();
        }
        line += (line.isEmpty() ? QString() : QStringLiteral(" ")) + word;
    }
    // Text that is not blank ends in a line break, which the callers count on when they append the
    // next line; blank text gives an empty string.
    if (!line.isEmpty())
        result += margin + line + QLatin1Char('\n');
    return result;
}
} // namespace

namespace CliHelp {

// The commands appear in the order in which CliCommand::all() gives them; nothing is sorted here.
QString overview() {
    QString text = QStringLiteral("Usage: nimbora-cli [options] COMMAND [arguments]\n\n"
                                  "Finds, registers and looks after network cameras of the Nimbora "
                                  "cloud camera\nservice from scripts.\n\n"
                                  "Commands:\n");
    // A first pass finds the longest name, so that the summaries can start in one column in the
    // second.
    qsizetype width = 0;
    for (const CliCommand &command : CliCommand::all())
        width = std::max(width, command.name.size());
    // The summaries wrapped beside the names.
    const int indent = int(width) + 4;
    // The indent is the name column plus two blanks on either side: 12 for a longest name of 8
    // letters. wrapped() puts that margin before the first line too, where the padded name already
    // fills the space, so mid() cuts it off there; the lines that follow keep theirs and stand
    // under the summary.
    for (const CliCommand &command : CliCommand::all())
        text += QStringLiteral("  %1  ").arg(command.name.leftJustified(width)) +
                wrapped(command.summary, indent).mid(indent);
    // The settings' text comes last, so that its options continue the list begun with --help and
    // --version.
    text +=
        QStringLiteral("\nRun \"nimbora-cli COMMAND --help\" (or \"nimbora-cli help COMMAND\")\n"
                       "for a command's usage, options and examples.\n\n"
                       "Options:\n"
                       "  --help       show this help and exit\n"
                       "  --version    show the version and exit\n") +
        Settings::optionsHelp();
    return text;
}

// Puts the page together from top to bottom: usage, description, options, notes, examples. Each
// section after the usage brings its own blank line in front, so one that is left out leaves no
// gap.
QString command(const CliCommand &command) {
    QString text;
    const QStringList lines = usageLines(command);
    // The later lines start with seven blanks, the width of "Usage: ", so that the forms of the
    // command stand under one another.
    for (qsizetype i = 0; i < lines.size(); ++i)
        text += (i == 0 ? QStringLiteral("Usage: ") : QStringLiteral("       ")) +
                QStringLiteral("nimbora-cli ") + lines.at(i) + QLatin1Char('\n');
    const auto page = pages().constFind(command.name);
    if (page == pages().cend()) {
        // A missing entry does not fail the request: the gap goes to the log, and the user still
        // gets the usage and the registered summary.
        qCWarning(lc).noquote() << "No help page for" << command.name;
        return text + QLatin1Char('\n') + wrapped(command.summary, 0);
    }
    text += QLatin1Char('\n') + wrapped(QLatin1String(page->description), 0);
    // --help is added here for the pages with options, so the entries of the table do not list it.
    // The option names stand 2 blanks in and their texts 6.
    if (!page->options.isEmpty()) {
        text += QStringLiteral("\nOptions:\n");
        for (const Option &option : page->options)
            text += QStringLiteral("  %1\n").arg(QLatin1String(option.name)) +
                    wrapped(QLatin1String(option.text), 6);
        text += QStringLiteral("  --help\n      show this help and exit\n");
    }
    // An empty string has only its terminator, which counts as false, so a page without notes gets
    // no blank line for them.
    if (*page->notes) {
        text += QLatin1Char('\n');
        // Lines that start with blanks are a table: kept as they stand.
        for (const QString &line : QString::fromUtf8(page->notes).split(QLatin1Char('\n')))
            text += line.startsWith(QLatin1Char(' ')) ? line + QLatin1Char('\n') : wrapped(line, 0);
    }
    text += page->examples.size() == 1 ? QStringLiteral("\nExample:\n")
                                       : QStringLiteral("\nExamples:\n");
    // The examples are not wrapped, since a break in the middle would spoil a command line meant
    // to be copied.
    for (const char *example : page->examples)
        text += QStringLiteral("  %1\n").arg(QString::fromUtf8(example));
    return text;
}

bool asked(const QStringList &arguments) {
    // The whole list is searched, so the request is found behind an action word as well: "network
    // set --help" counts like "network --help". The match is exact and case-sensitive.
    return arguments.contains(QLatin1String("--help")) || arguments.contains(QLatin1String("-h"));
}

} // namespace CliHelp
