#include "discovery/camera_list_csv.h"

#include "core/printable_text.h"
#include "core/private_file.h"
#include "l10n/app_localizations.h"

#include <QLoggingCategory>
#include <QSaveFile>

namespace {
Q_LOGGING_CATEGORY(lc, "camera_list_csv")

bool startsLikeFormula(const QString &text) {
    if (text.isEmpty())
        return false;
    switch (text.front().unicode()) {
    case '=':
    case '+':
    case '-':
    case '@':
    case '\t':
    case '\r':
    case 0xff1d: // the fullwidth forms of "=", "+", "-" and "@", which spreadsheets also run
    case 0xff0b:
    case 0xff0d:
    case 0xff20:
        return true;
    default:
        return false;
    }
}
} // namespace

namespace CameraListCsv {

QStringList header(const AppLocalizations &texts) {
    return {texts.exportColumnIpAddress(), texts.exportColumnDeviceName(),
            texts.exportColumnModelName(), texts.exportColumnSerialNumber(),
            texts.exportColumnRegistration()};
}

QStringList englishHeader() {
    return header(AppLocalizations::english());
}

QString field(const QString &text) {
    // Control characters from a camera are written as visible escapes: a viewer of the file
    // cannot be driven by them.
    const QString printable = PrintableText::escaped(text);
    QString value = startsLikeFormula(printable) ? QLatin1Char('\'') + printable : printable;
    const bool quoted = value.contains(QLatin1Char(',')) || value.contains(QLatin1Char('"')) ||
                        value.contains(QLatin1Char('\n')) || value.contains(QLatin1Char('\r')) ||
                        value.startsWith(QLatin1Char(' ')) || value.endsWith(QLatin1Char(' '));
    if (!quoted)
        return value;
    value.replace(QLatin1Char('"'), QLatin1String("\"\""));
    return QLatin1Char('"') + value + QLatin1Char('"');
}

QByteArray format(const QStringList &header, const QList<Row> &rows) {
    QString text;
    // The number of header fields is not checked against the five columns of a row; a caller's own
    // header must match their order.
    const auto line = [&text](const QStringList &fields) {
        QStringList quoted;
        for (const QString &value : fields)
            quoted << field(value);
        text += quoted.join(QLatin1Char(',')) + QLatin1String("\r\n");
    };
    line(header);
    for (const Row &row : rows)
        line({row.device.ipAddress, row.device.deviceName, row.device.modelName,
              row.device.serialNumber, row.registration});
    return text.toUtf8();
}

QString write(const QString &path, const QByteArray &content) {
    const PrivateFile::Target target = PrivateFile::writeTarget(path);
    if (!target.refusal.isEmpty())
        return target.refusal;
    QSaveFile file(target.path);
    // Unbuffered: a buffered write that fails only when the buffer is flushed at commit() goes
    // unnoticed there (Qt 6.4), and the cut file would replace the user's.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered)) {
        qCWarning(lc).noquote() << "Cannot write the camera list:" << file.errorString();
        return file.errorString();
    }
    const qint64 written = file.write(content);
    if (written != content.size()) {
        QString error = file.errorString();
        if (error.isEmpty() || error == QLatin1String("Unknown error"))
            error = QStringLiteral("only %1 of %2 bytes could be written")
                        .arg(QString::number(qMax<qint64>(written, 0)),
                             QString::number(content.size()));
        file.cancelWriting();
        qCWarning(lc).noquote() << "Writing the camera list failed:" << error;
        return error;
    }
    if (!file.commit()) {
        qCWarning(lc).noquote() << "Writing the camera list failed:" << file.errorString();
        return file.errorString();
    }
    qCInfo(lc) << "Camera list written:" << content.size() << "bytes";
    return {};
}

QString proposedName(const QDateTime &now) {
    // The name is exact to the minute, so two exports within one minute get the same proposal.
    return QStringLiteral("cameras-%1.csv").arg(now.toString(QStringLiteral("yyyyMMdd-HHmm")));
}

} // namespace CameraListCsv
