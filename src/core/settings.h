#pragma once

#include <QString>
#include <QStringList>

// The program's fixed settings. No configuration file: built-in defaults, overridden by NIMBORA_*
// environment variables, overridden in turn by command-line options.
struct Settings {
    QString cloudHost;      // NIMBORA_CLOUD_HOST, --cloud-host: host[:port] of the cloud service
    QString clientId;       // NIMBORA_CLIENT_ID, --client-id: OAuth client identifier
    QString clientSecret;   // NIMBORA_CLIENT_SECRET, --client-secret-file: OAuth client secret
    QString caCertificates; // NIMBORA_CA_CERTIFICATES, --ca-certificates: extra trusted CAs (PEM)
    QString keyTable;       // NIMBORA_KEY_TABLE, --key-table-file: registration-file key table

    static Settings defaults();

    // The settings of this run.
    static Settings &instance();

    // Applies the NIMBORA_* environment variables that are set.
    void applyEnvironment();

    // Takes the recognised options (--name value or --name=value) out of arguments and applies
    // them; the secrets are given as files (--client-secret-file, --key-table-file), whose text is
    // the value without its final line end. Gives an error text for an option without its value,
    // a file that cannot be read, or a retired option that took a secret itself (--client-secret,
    // --key-table); else an empty text.
    QString applyArguments(QStringList &arguments);

    // One line per option, for --help texts.
    static QString optionsHelp();
};
