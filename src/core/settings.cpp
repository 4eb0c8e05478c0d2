#include "core/settings.h"

#include "registration_file/key_table_default.h"

#include <QFile>
#include <QLoggingCategory>

namespace {
Q_LOGGING_CATEGORY(lc, "settings")

struct Option {
    const char *name;
    const char *variable;
    // A pointer to member, so that the loops can assign to whichever field a row names with
    // this->*field.
    QString Settings::*field;
    const char *help;
    // The option names a file that holds the value: a secret given on the command line would be
    // readable by every local user (the process's command line) and kept in shell history.
    bool fromFile = false;
};

// The fields are positional: option, variable, member, help, and true where the command line names
// a file. The environment variable holds the value itself in every row.
const Option kOptions[] = {
    {"--cloud-host", "NIMBORA_CLOUD_HOST", &Settings::cloudHost,
     "host[:port] of the cloud service"},
    {"--client-id", "NIMBORA_CLIENT_ID", &Settings::clientId, "OAuth client identifier"},
    {"--client-secret-file", "NIMBORA_CLIENT_SECRET", &Settings::clientSecret,
     "file holding the OAuth client secret", true},
    {"--ca-certificates", "NIMBORA_CA_CERTIFICATES", &Settings::caCertificates,
     "PEM file of extra trusted certificate authorities"},
    {"--key-table-file", "NIMBORA_KEY_TABLE", &Settings::keyTable,
     "file holding the registration-file key table text", true},
};

// Options that once took a secret as their value; refused with a pointer to the safe form.
const struct {
    const char *name;
    const char *replacement;
    const char *variable;
} kRetiredOptions[] = {
    {"--client-secret", "--client-secret-file", "NIMBORA_CLIENT_SECRET"},
    {"--key-table", "--key-table-file", "NIMBORA_KEY_TABLE"},
};

// A secret file is small; anything larger is not one.
constexpr qint64 kMaxSecretFileSize = 1024 * 1024;

// The file's text without the line end that editors add; an error text when it cannot be read.
QString readSecretFile(const QString &path, QString &value) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return file.errorString();
    // Asks for one byte more than allowed, so an oversized file is noticed without reading it
    // whole: 1048576 bytes pass, 1048577 are refused.
    const QByteArray bytes = file.read(kMaxSecretFileSize + 1);
    // read() hands back an empty array both for an empty file and for a failure; only the error
    // state tells them apart.
    if (file.error() != QFileDevice::NoError)
        return file.errorString();
    if (bytes.size() > kMaxSecretFileSize)
        return QStringLiteral("larger than %1 bytes").arg(kMaxSecretFileSize);
    value = QString::fromUtf8(bytes);
    // Removes every trailing CR and LF, not just one line end: "abc\r\n\n" becomes "abc". Trailing
    // blanks stay part of the value.
    while (value.endsWith(QLatin1Char('\n')) || value.endsWith(QLatin1Char('\r')))
        value.chop(1);
    return {};
}
} // namespace

Settings Settings::defaults() {
    Settings settings;
    settings.cloudHost = QStringLiteral("cloud.nimbora.example");
    settings.clientId = QStringLiteral("iqOCczgYvZQooYaVTiT9WTJab");
    settings.clientSecret = QStringLiteral("8xXtnFry4iQtSKHJH0eZTNK8K");
    settings.keyTable = QString::fromLatin1(kDefaultKeyTable);
    return settings;
}

Settings &Settings::instance() {
    static Settings settings = [] {
        Settings s = defaults();
        s.applyEnvironment();
        return s;
    }();
    return settings;
}

void Settings::applyEnvironment() {
    for (const Option &option : kOptions) {
        if (qEnvironmentVariableIsSet(option.variable)) {
            this->*option.field = qEnvironmentVariable(option.variable);
            qCInfo(lc).noquote() << "Setting taken from" << option.variable;
        }
    }
}

QString Settings::applyArguments(QStringList &arguments) {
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
            for (const auto &retired : kRetiredOptions) {
                const QString name = QLatin1String(retired.name);
                if (argument == name || argument.startsWith(name + QLatin1Char('=')))
                    return QStringLiteral(
                               "Option %1 is no longer accepted: a secret on the command "
                               "line is visible to every local user. Use %2 FILE or "
                               "the environment variable %3.")
                        .arg(name, QLatin1String(retired.replacement),
                             QLatin1String(retired.variable));
            }
            ++i;
            continue;
        }
        if (!hasValue)
            return QStringLiteral("Option %1 needs a value.").arg(QLatin1String(match->name));
        if (match->fromFile) {
            QString content;
            if (const QString error = readSecretFile(value, content); !error.isEmpty())
                return QStringLiteral("Option %1: cannot read %2: %3")
                    .arg(QLatin1String(match->name), value, error);
            value = content;
            qCInfo(lc).noquote() << "Setting taken from the file of" << match->name;
        }
        this->*match->field = value;
        const bool separate = argument == QLatin1String(match->name);
        arguments.remove(i, separate ? 2 : 1);
    }
    return {};
}

QString Settings::optionsHelp() {
    QString text;
    for (const Option &option : kOptions) {
        text += QStringLiteral("  %1 %2\n      %3 (environment: %4)\n")
                    .arg(QLatin1String(option.name),
                         option.fromFile ? QStringLiteral("FILE") : QStringLiteral("VALUE"),
                         QLatin1String(option.help), QLatin1String(option.variable));
    }
    return text;
}
