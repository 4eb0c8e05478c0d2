#pragma once

#include "cli/cli.h"

#include <QString>

// nimbora-cli's help: the list of commands (nimbora-cli --help) and each command's page
// (nimbora-cli COMMAND --help, nimbora-cli help COMMAND) with its usage, options and an example.
// The manual page is made from these texts, so they are the one description of the command line.
namespace CliHelp {

// The whole program's help: usage, the commands as a table, the common options.
QString overview();

// One command's page.
QString command(const CliCommand &command);

// True when the arguments after a command's name ask for its page ("--help" or "-h").
bool asked(const QStringList &arguments);

} // namespace CliHelp
