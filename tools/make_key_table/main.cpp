// Generates a registration-file key table: four random 256-bit keys named "1" to "4", sealed with
// a random table key into the table text that AESEncryption::load decodes. Prints the table text,
// or with --header the key_table_default.h that builds it in. With --keys FILE the keys are taken
// from a JSON object {"1":"<64 hex digits>",…} instead (test tables). Key values are never printed.

#include "registration_file/aes_encryption.h"

#include <QCoreApplication>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLoggingCategory>
#include <QTextStream>

namespace {
int fail(const QString &message) {
    QTextStream(stderr) << "make_key_table: " << message << '\n';
    return 1;
}
} // namespace

int main(int argc, char *argv[]) {
    QCoreApplication app(argc, argv);
    QLoggingCategory::setFilterRules(QStringLiteral("aes_encryption=false"));
    QStringList arguments = app.arguments().mid(1);
    bool header = false;
    QString keysFile;
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        if (arguments[i] == QLatin1String("--header")) {
            header = true;
        } else if (arguments[i] == QLatin1String("--keys") && i + 1 < arguments.size()) {
            keysFile = arguments[++i];
        } else {
            return fail(QStringLiteral("usage: make_key_table [--header] [--keys FILE.json]"));
        }
    }

    try {
        QList<QPair<QString, QString>> keys;
        if (keysFile.isEmpty()) {
            for (int name = 1; name <= 4; ++name)
                keys.append({QString::number(name),
                             QString::fromLatin1(AESEncryption::randomBytes(32).toHex())});
        } else {
            QFile file(keysFile);
            if (!file.open(QIODevice::ReadOnly))
                return fail(QStringLiteral("cannot read %1").arg(keysFile));
            const QJsonObject object = QJsonDocument::fromJson(file.readAll()).object();
            if (object.isEmpty())
                return fail(QStringLiteral("%1 holds no JSON object of keys").arg(keysFile));
            for (auto it = object.begin(); it != object.end(); ++it)
                keys.append({it.key(), it.value().toString()});
        }
        const QString table = AESEncryption::makeKeyTable(keys, AESEncryption::randomBytes(32),
                                                          AESEncryption::randomBytes(16));

        // The table must open again to exactly these keys.
        AESEncryption::load(table);
        if (AESEncryption::keyNames().size() != keys.size())
            return fail(QStringLiteral("the generated table does not read back"));

        QTextStream out(stdout);
        if (header) {
            out << "#pragma once\n\n"
                   "// The registration-file key table shipped with the program, as encrypted "
                   "table "
                   "text. Generated once\n"
                   "// by tools/make_key_table; NIMBORA_KEY_TABLE or --key-table-file replace it.\n"
                   "inline constexpr char kDefaultKeyTable[] =\n";
            for (qsizetype i = 0; i < table.size(); i += 88)
                out << "    \"" << table.mid(i, 88) << '"' << (i + 88 >= table.size() ? ";" : "")
                    << '\n';
        } else {
            out << table << '\n';
        }
    } catch (const std::exception &error) {
        return fail(QString::fromUtf8(error.what()));
    }
    return 0;
}
