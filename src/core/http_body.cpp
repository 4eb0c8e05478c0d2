#include "core/http_body.h"

#include <QStringDecoder>

QString decodedBody(const QByteArray &body)
{
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = decoder.decode(body);
    if (decoder.hasError())
        throw FormatException();
    return text;
}
