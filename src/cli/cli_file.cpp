/*
 * Implements the `file` command, which converts a registration file between plain JSON and
 * container form or tells which form it has. run() takes the action word off the arguments and
 * hands the rest to convert() or check(). Both read the whole input first and load the key table
 * before they need it. Wrong usage is thrown as std::invalid_argument, while failures of reading,
 * writing, key table or content go through fail().
 */
#include "cli/cli.h"
#include "core/printable_text.h"
#include "core/private_file.h"
#include "core/settings.h"
#include "registration_file/aes_encryption.h"
#include "registration_file/configuration.h"

#include <QFile>
#include <QFileInfo>

#include <nlohmann/json.hpp>

#include <stdexcept>

namespace {

// A one-line failure: printed by the command runner, exit status 1.
[[noreturn]] void fail(const QString &message) {
    throw std::runtime_error(message.toStdString());
}

QByteArray readWhole(const QString &path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        fail(QStringLiteral("Cannot read %1: %2").arg(path, file.errorString()));
    // readAll() has no failure value of its own: it returns the bytes it got, so a read that
    // breaks off midway shows only in error().
    QByteArray content = file.readAll();
    if (file.error() != QFileDevice::NoError)
        fail(QStringLiteral("Cannot read %1: %2").arg(path, file.errorString()));
    return content;
}

// Writes the text in UTF-8; an existing file is replaced only once the whole text is written. Both
// forms hold the camera's passwords, so the file is readable by its owner only.
void writeWhole(const QString &path, const QString &text) {
    // The writer returns the reason for a failure, and an empty string on success.
    if (const QString error = PrivateFile::write(path, text.toUtf8()); !error.isEmpty())
        fail(QStringLiteral("Cannot write %1: %2").arg(PrintableText::escaped(path), error));
}

// Has to run before the container form is read or written. A failure is reworded here to name the
// key table, so that the user does not take the registration file for the cause.
void loadKeyTable() {
    try {
        AESEncryption::load(Settings::instance().keyTable);
    } catch (const std::exception &error) {
        fail(QStringLiteral("The registration-file key table does not load (%1).")
                 .arg(QString::fromUtf8(error.what())));
    }
}

// encrypt / decrypt IN -o OUT: the conversion of the pro-mode dialog.
QCoro::Task<int> convert(bool encrypt, QStringList arguments) {
    QString output;
    // --output is looked for only when -o is absent. With both given, --output and its value stay
    // in the list and the size test below refuses the call.
    if (!Cli::takeOption(arguments, QStringLiteral("-o"), output))
        Cli::takeOption(arguments, QStringLiteral("--output"), output);
    if (arguments.size() != 1 || output.isEmpty())
        throw std::invalid_argument(QStringLiteral("Usage: file %1 IN -o OUT")
                                        .arg(encrypt ? "encrypt" : "decrypt")
                                        .toStdString());
    const QString input = arguments.first();
    // The input is held in full before anything is written, so OUT may name the same file as IN.
    const QByteArray content = readWhole(input);
    loadKeyTable();

    Configuration configuration;
    QString result;
    // Loading takes the input's form and the accessor gives the other one. Bad content shows in
    // two ways: as a ConfigurationException here, or as an empty result, which is tested after the
    // block.
    try {
        if (encrypt) {
            co_await configuration.loadDecrypted(content);
            result = configuration.encrypted();
        } else {
            co_await configuration.loadEncrypted(content);
            result = configuration.decrypted();
        }
    } catch (const ConfigurationException &error) {
        fail(QStringLiteral("%1 is not a usable registration file (%2).")
                 .arg(input, error.message()));
    }
    // Stopping here also keeps an existing output file from being replaced by an empty one.
    if (result.isEmpty())
        fail(QStringLiteral("%1 is not a registration file in %2 form.")
                 .arg(input, encrypt ? QStringLiteral("plain JSON") : QStringLiteral("container")));

    // As in the dialog: a file name without a dot gets the output form's extension.
    const QString extension = encrypt ? QStringLiteral(".ini") : QStringLiteral(".json");
    // Only the last part of the path is looked at: on encrypt, "out.d/cam" becomes
    // "out.d/cam.ini", while "cam.txt" is kept as given.
    const QString path =
        QFileInfo(output).fileName().contains(QLatin1Char('.')) ? output : output + extension;
    // A name completed here was not the one given: an existing file of that name stays.
    if (path != output && QFileInfo::exists(path))
        fail(QStringLiteral("%1 exists already; name it in full to replace it.")
                 .arg(PrintableText::escaped(path)));
    writeWhole(path, result);
    Cli::out(QStringLiteral("Wrote %1").arg(PrintableText::escaped(path)));
    co_return 0;
}

// check IN: whether IN is a registration file, and in which form.
QCoro::Task<int> check(QStringList arguments) {
    const bool json = Cli::takeFlag(arguments, QStringLiteral("--json"));
    if (arguments.size() != 1)
        throw std::invalid_argument("Usage: file check IN [--json]");
    const QString input = arguments.first();
    const QString text = QString::fromUtf8(readWhole(input));
    // Stays empty when neither test passes; the JSON answer, the message and the exit status below
    // all follow from that.
    QString form;
    // The plain form is tried first because it needs no key table, so a JSON file can be checked
    // without one.
    if (Configuration::_parseCheck(text)) {
        form = QStringLiteral("plain");
    } else {
        loadKeyTable();
        // The decrypted text is put to the same test as the plain form. A key table that does not
        // load has already ended the command, so that case is not reported as "not a registration
        // file".
        if (Configuration::_parseCheck(AESEncryption::decryptNow(text)))
            form = QStringLiteral("container");
    }

    if (json) {
        nlohmann::ordered_json answer;
        answer["path"] = input.toStdString();
        answer["registrationFile"] = !form.isEmpty();
        // A default-built JSON value is null, so a file in neither form answers "form": null next
        // to "registrationFile": false, not an empty string.
        answer["form"] =
            form.isEmpty() ? nlohmann::ordered_json() : nlohmann::ordered_json(form.toStdString());
        Cli::out(QString::fromStdString(answer.dump()));
    } else if (!form.isEmpty()) {
        Cli::out(QStringLiteral("%1: registration file, %2 form")
                     .arg(PrintableText::escaped(input), form == QLatin1String("plain")
                                                             ? QStringLiteral("plain JSON")
                                                             : QStringLiteral("container")));
    }
    // Status 1 holds for both output styles, so a script can test the status alone; with --json
    // the object has been printed before.
    if (form.isEmpty()) {
        Cli::error(QStringLiteral("%1 is not a registration file in either form.").arg(input));
        co_return 1;
    }
    co_return 0;
}

QCoro::Task<int> run(QStringList arguments) {
    // takeFirst() must not be called on an empty list. Without an action the empty string matches
    // none of the words below and ends in the usage error.
    const QString action = arguments.isEmpty() ? QString() : arguments.takeFirst();
    if (action == QLatin1String("encrypt"))
        co_return co_await convert(true, std::move(arguments));
    if (action == QLatin1String("decrypt"))
        co_return co_await convert(false, std::move(arguments));
    if (action == QLatin1String("check"))
        co_return co_await check(std::move(arguments));
    throw std::invalid_argument(
        "Usage: file encrypt IN -o OUT | file decrypt IN -o OUT | file check IN [--json]");
}

const CliCommand::Registration registration{
    "file", "convert or check registration files (key table: --key-table-file)",
    "file encrypt IN -o OUT | file decrypt IN -o OUT | file check IN [--json]", run};

} // namespace
