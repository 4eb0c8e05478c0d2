/*
 * Turns a digest challenge into a map of parameters and computes the Authorization value that
 * answers it. The map from challengeParameters goes into authorization together with the
 * credentials, the method and the path, and is read there for realm, nonce and qop. Parsing keeps
 * no state, while authorization advances the nonce count held by the object, so the order of its
 * calls decides which nc a request gets.
 */
#include "camera/digest_authentication.h"

#include <QCryptographicHash>
#include <QRandomGenerator>
#include <QStringList>

#include <utility>

namespace {
QByteArray md5Hex(const QString &text) {
    return QCryptographicHash::hash(text.toUtf8(), QCryptographicHash::Md5).toHex();
}
} // namespace

DigestAuthentication::DigestAuthentication()
    : _random([](quint32 bound) { return QRandomGenerator::system()->bounded(bound); }) {}

QMap<QString, QString> DigestAuthentication::challengeParameters(const QString &header) {
    QString rest = header;
    if (rest.startsWith(QStringLiteral("Digest ")))
        rest = rest.mid(7);
    QMap<QString, QString> parameters;
    for (const QString &piece : rest.split(QStringLiteral(", "))) {
        const qsizetype equals = piece.indexOf(QLatin1Char('='));
        // A piece without "=" carries no parameter. A value keeps every "=" after the first, so
        // that a Base64 nonce with its padding stays whole.
        if (equals < 0)
            continue;
        QString value = piece.mid(equals + 1);
        value.remove(QLatin1Char('"'));
        // A name that occurs twice keeps its last value, because insert replaces the earlier one.
        parameters.insert(piece.left(equals), value);
    }
    return parameters;
}

QString DigestAuthentication::authorization(const QString &userName, const QString &password,
                                            const QString &method, const QString &path,
                                            const QMap<QString, QString> &parameters) {
    const QString realm = parameters.value(QStringLiteral("realm"));
    const QString nonce = parameters.value(QStringLiteral("nonce"));
    const QString qop = parameters.value(QStringLiteral("qop"));

    // Eight hexadecimal digits, padded with zeros: the first call sends 00000000, the eleventh
    // 0000000a.
    const QString nc = QStringLiteral("%1").arg(_nonceCount, 8, 16, QLatin1Char('0'));
    ++_nonceCount;

    // The bound is exclusive, so a draw is at most 4294967294 and fits the lower 32 bits. Widening
    // to 64 bits comes before the shift; two draws of that largest value give fffffffefffffffe.
    const quint64 high = _random(4294967295u);
    const quint64 low = _random(4294967295u);
    const QString cnonce = QStringLiteral("%1").arg((high << 32) | low, 16, 16, QLatin1Char('0'));

    const QByteArray ha1 =
        md5Hex(userName + QLatin1Char(':') + realm + QLatin1Char(':') + password);
    const QByteArray ha2 = md5Hex(method + QLatin1Char(':') + path);
    const QByteArray response =
        md5Hex(QString::fromLatin1(ha1) + QLatin1Char(':') + nonce + QLatin1Char(':') + nc +
               QLatin1Char(':') + cnonce + QLatin1Char(':') + qop + QLatin1Char(':') +
               QString::fromLatin1(ha2));

    const std::pair<const char *, QString> fields[] = {
        {"username", userName},
        {"realm", realm},
        {"qop", qop},
        {"nonce", nonce},
        {"algorithm", QStringLiteral("MD5")},
        {"cnonce", cnonce},
        {"nc", nc},
        {"uri", path},
        {"response", QString::fromLatin1(response)},
    };
    QStringList pieces;
    for (const auto &[name, value] : fields)
        pieces << QLatin1String(name) + QStringLiteral("=\"") + value + QLatin1Char('"');
    return QStringLiteral("Digest ") + pieces.join(QStringLiteral(", "));
}
