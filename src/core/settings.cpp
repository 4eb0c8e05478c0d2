#include "core/settings.h"

#include "registration_file/key_table_default.h"

#include <QLoggingCategory>

namespace {
Q_LOGGING_CATEGORY(lc, "settings")

struct Option {
    const char *name;
    const char *variable;
    QString Settings::*field;
    const char *help;
};

const Option kOptions[] = {
    {"--cloud-host", "NIMBORA_CLOUD_HOST", &Settings::cloudHost,
     "host[:port] of the cloud service"},
    {"--client-id", "NIMBORA_CLIENT_ID", &Settings::clientId, "OAuth client identifier"},
    {"--client-secret", "NIMBORA_CLIENT_SECRET", &Settings::clientSecret, "OAuth client secret"},
    {"--ca-certificates", "NIMBORA_CA_CERTIFICATES", &Settings::caCertificates,
     "PEM file of extra trusted certificate authorities"},
    {"--key-table", "NIMBORA_KEY_TABLE", &Settings::keyTable,
     "registration-file key table text"},
};
} // namespace

Settings Settings::defaults()
{
    Settings settings;
    settings.cloudHost = QStringLiteral("cloud.nimbora.example");
    settings.clientId = QStringLiteral("iqOCczgYvZQooYaVTiT9WTJab");
    settings.clientSecret = QStringLiteral("8xXtnFry4iQtSKHJH0eZTNK8K");
    settings.keyTable = QString::fromLatin1(kDefaultKeyTable);
    return settings;
}

Settings &Settings::instance()
{
    static Settings settings = [] {
        Settings s = defaults();
        s.applyEnvironment();
        return s;
    }();
    return settings;
}

void Settings::applyEnvironment()
{
    for (const Option &option : kOptions) {
        if (qEnvironmentVariableIsSet(option.variable)) {
            this->*option.field = qEnvironmentVariable(option.variable);
            qCInfo(lc).noquote() << "Setting taken from" << option.variable;
        }
    }
}

QString Settings::applyArguments(QStringList &arguments)
{
    for (int i = 0; i < arguments.size();) {
        const QString &argument = arguments.at(i);
        const Option *match = nullptr;
        QString value;
        bool hasValue = false;
        for (const Option &option : kOptions) {
            const QString name = QLatin1String(option.name);
            if (argument == name) {
                match = &option;
                if (i + 1 < arguments.size()) {
                    value = arguments.at(i + 1);
                    hasValue = true;
                }
            } else if (argument.startsWith(name + QLatin1Char('='))) {
                match = &option;
                value = argument.mid(name.size() + 1);
                hasValue = true;
            }
            if (match)
                break;
        }
        if (!match) {
            ++i;
            continue;
        }
        if (!hasValue)
            return QStringLiteral("Option %1 needs a value.").arg(QLatin1String(match->name));
        this->*match->field = value;
        const bool separate = argument == QLatin1String(match->name);
        arguments.remove(i, separate ? 2 : 1);
    }
    return {};
}

QString Settings::optionsHelp()
{
    QString text;
    for (const Option &option : kOptions) {
        text += QStringLiteral("  %1 VALUE\n      %2 (environment: %3)\n")
                    .arg(QLatin1String(option.name), QLatin1String(option.help),
                         QLatin1String(option.variable));
    }
    return text;
}
