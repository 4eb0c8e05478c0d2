/*
 * Turns HTTP body bytes into text, either strictly as UTF-8 or by the charset a Content-Type value
 * names.
 */
#include "core/http_body.h"

#include <QList>
#include <QStringDecoder>

QString decodedBody(const QByteArray &body) {
    // Stateless makes a sequence cut off at the end of the body an error instead of waiting for
    // more input.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = decoder.decode(body);
    if (decoder.hasError())
        throw FormatException();
    return text;
}

QString decodedByCharset(const QByteArray &body, const QByteArray &contentType) {
    QByteArray charset;
    for (const QByteArray &piece : contentType.split(';')) {
        const QByteArray trimmed = piece.trimmed();
        // The value starts after these 8 characters: Charset="UTF-8" yields utf-8. A later charset
        // parameter replaces an earlier one.
        if (trimmed.toLower().startsWith("charset="))
            charset = trimmed.mid(8).trimmed().replace('"', QByteArray()).toLower();
    }
    if (charset.isEmpty() || charset == "iso-8859-1" || charset == "latin1")
        return QString::fromLatin1(body);
    QStringDecoder decoder(charset.constData());
    if (!decoder.isValid())
        return QString::fromLatin1(body);
    return decoder.decode(body);
}
