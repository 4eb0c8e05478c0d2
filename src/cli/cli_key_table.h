#pragma once

// The registration-file key table for the commands that write or read registration-file containers
// (register, restore): the table of the settings, loaded before anything is sent.

#include "cli/cli.h"
#include "core/settings.h"
#include "registration_file/aes_encryption.h"

#include <exception>

namespace CliKeyTable {

// Loads the table of the settings. False with the one line on standard error when it does not
// decode.
inline bool load() {
    try {
        AESEncryption::load(Settings::instance().keyTable);
        return true;
    } catch (const std::exception &error) {
        Cli::error(QStringLiteral("The registration-file key table does not load (%1).")
                       .arg(QString::fromUtf8(error.what())));
        return false;
    }
}

} // namespace CliKeyTable
