/*
 * Reads HTTP authentication challenge headers and builds the Digest header that answers one. The
 * header text is split into challenges of a scheme and its parameters, the strongest answerable
 * Digest challenge is picked, and its parameters go into the hashes of the answer. Parameter names
 * are stored in lower case, and the later lookups rely on that. Parsing and choosing keep no
 * state; building an answer draws from the random source and advances the nonce count, so two
 * answers to the same challenge differ.
 */
#include "camera/digest_authentication.h"

#include <QCryptographicHash>
#include <QRandomGenerator>
#include <QStringList>

#include <utility>

namespace {
bool isBlank(QChar c) {
    return c == QLatin1Char(' ') || c == QLatin1Char('\t');
}

// How strong an algorithm is, 0 for one this program cannot answer.
int strength(const QString &algorithm) {
    // The empty name stands for a challenge without an algorithm, which Digest treats as MD5.
    // Ranks from 3 up must stay the SHA-256 ones, because authorization() picks the hash by that
    // limit.
    const std::pair<const char *, int> known[] = {
        {"", 1}, {"MD5", 1}, {"MD5-sess", 2}, {"SHA-256", 3}, {"SHA-256-sess", 4}};
    for (const auto &[name, rank] : known)
        if (algorithm.compare(QLatin1String(name), Qt::CaseInsensitive) == 0)
            return rank;
    return 0;
}

// True when the challenge names no qop or offers "auth" among its qops.
bool offersAuth(const QMap<QString, QString> &parameters) {
    // Looked up with constFind so that a missing qop differs from an empty one: missing is
    // accepted, while an empty text splits into one empty entry and is refused.
    const auto qop = parameters.constFind(QStringLiteral("qop"));
    if (qop == parameters.cend())
        return true;
    for (const QString &offered : qop->split(QLatin1Char(',')))
        if (offered.trimmed().compare(QLatin1String("auth"), Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

// A value inside double quotes: the quote and the backslash are escaped.
QString quoted(QString value) {
    // Backslashes go first; otherwise the one added before a quote would itself be doubled.
    value.replace(QLatin1Char('\\'), QLatin1String("\\\\"));
    value.replace(QLatin1Char('"'), QLatin1String("\\\""));
    return QLatin1Char('"') + value + QLatin1Char('"');
}
} // namespace

// The bound is exclusive, and a replacement source must keep to that.
DigestAuthentication::DigestAuthentication()
    : _random([](quint32 bound) { return QRandomGenerator::system()->bounded(bound); }) {}

// For example, Digest realm="a, b", nonce=x== gives one Digest challenge with realm "a, b" and
// nonce "x==". Parameters belong to the last scheme word seen before them.
QList<DigestAuthentication::Challenge> DigestAuthentication::challenges(const QString &header) {
    QList<Challenge> list;
    const qsizetype n = header.size();
    qsizetype i = 0;
    const auto skipBlanks = [&] {
        while (i < n && isBlank(header[i]))
            ++i;
    };
    while (i < n) {
        while (i < n && (isBlank(header[i]) || header[i] == QLatin1Char(',')))
            ++i;
        if (i >= n)
            break;
        const qsizetype start = i;
        while (i < n && !isBlank(header[i]) && header[i] != QLatin1Char(',') &&
               header[i] != QLatin1Char('='))
            ++i;
        const QString token = header.mid(start, i - start);
        skipBlanks();
        if (i < n && header[i] == QLatin1Char('=')) {
            // name=value or name="value", up to the next comma outside quotes. A value keeps
            // every "=" it holds, so that a Base64 nonce with its padding stays whole.
            ++i;
            skipBlanks();
            QString value;
            if (i < n && header[i] == QLatin1Char('"')) {
                ++i;
                while (i < n && header[i] != QLatin1Char('"')) {
                    // The escaped character is taken literally, so \" does not end the value. A
                    // backslash that ends the header is kept, as nothing follows it.
                    if (header[i] == QLatin1Char('\\') && i + 1 < n)
                        ++i;
                    value += header[i++];
                }
                // Text between the closing quote and the next comma is dropped.
                while (i < n && header[i] != QLatin1Char(','))
                    ++i;
            } else {
                const qsizetype valueStart = i;
                while (i < n && header[i] != QLatin1Char(','))
                    ++i;
                value = header.mid(valueStart, i - valueStart).trimmed();
                value.remove(QLatin1Char('"'));
            }
            // Parameters that come before a scheme word are taken as Digest ones, which also
            // guarantees that last() has an element.
            if (list.isEmpty())
                list.append({QStringLiteral("Digest"), {}});
            // A repeated name overwrites the earlier value.
            list.last().parameters.insert(token.toLower(), value);
        } else if (i < n && header[i] != QLatin1Char(',')) {
            // A word followed by more than a comma begins the next challenge; a word on its own
            // ("stale,") carries no parameter.
            list.append({token, {}});
        }
    }
    return list;
}

std::optional<QMap<QString, QString>>
DigestAuthentication::answerableChallenge(const QString &header) {
    std::optional<QMap<QString, QString>> chosen;
    int chosenStrength = 0;
    for (const Challenge &challenge : challenges(header)) {
        if (challenge.scheme.compare(QLatin1String("Digest"), Qt::CaseInsensitive) != 0)
            continue;
        const int rank = strength(challenge.parameters.value(QStringLiteral("algorithm")));
        // The strict comparison keeps the first of equally strong challenges and drops unknown
        // algorithms, whose rank is 0.
        if (rank > chosenStrength && offersAuth(challenge.parameters)) {
            chosen = challenge.parameters;
            chosenStrength = rank;
        }
    }
    return chosen;
}

// Falls back to the first challenge of whatever scheme, or to an empty map. A result here
// therefore does not show that the challenge can be answered; answerableChallenge() tells that.
QMap<QString, QString> DigestAuthentication::challengeParameters(const QString &header) {
    if (std::optional<QMap<QString, QString>> chosen = answerableChallenge(header))
        return *chosen;
    const QList<Challenge> all = challenges(header);
    return all.isEmpty() ? QMap<QString, QString>() : all.first().parameters;
}

bool DigestAuthentication::isStale(const QMap<QString, QString> &parameters) {
    return parameters.value(QStringLiteral("stale"))
               .compare(QLatin1String("true"), Qt::CaseInsensitive) == 0;
}

QString DigestAuthentication::authorization(const QString &userName, const QString &password,
                                            const QString &method, const QString &uri,
                                            const QMap<QString, QString> &parameters) {
    const QString realm = parameters.value(QStringLiteral("realm"));
    const QString nonce = parameters.value(QStringLiteral("nonce"));
    // A list of qops is answered with "auth"; a single one (or none) as the challenge gives it.
    QString qop = parameters.value(QStringLiteral("qop"));
    if (qop.contains(QLatin1Char(',')) && offersAuth(parameters))
        qop = QStringLiteral("auth");
    const QString named = parameters.value(QStringLiteral("algorithm"));
    const bool sha256 = strength(named) >= 3;
    const bool session = named.endsWith(QLatin1String("-sess"), Qt::CaseInsensitive);
    const QString algorithm =
        QLatin1String(sha256 ? "SHA-256" : "MD5") + QLatin1String(session ? "-sess" : "");
    const auto hex = [sha256](const QString &text) {
        return QString::fromLatin1(
            QCryptographicHash::hash(text.toUtf8(),
                                     sha256 ? QCryptographicHash::Sha256 : QCryptographicHash::Md5)
                .toHex());
    };

    // Eight hexadecimal digits padded with zeros, so a count of 10 becomes "0000000a".
    const QString nc = QStringLiteral("%1").arg(_nonceCount, 8, 16, QLatin1Char('0'));
    ++_nonceCount;

    // Two 32-bit draws form 16 hexadecimal digits. With both at their highest, 4294967294, the
    // text is "fffffffefffffffe".
    const quint64 high = _random(4294967295u);
    const quint64 low = _random(4294967295u);
    const QString cnonce = QStringLiteral("%1").arg((high << 32) | low, 16, 16, QLatin1Char('0'));

    QString ha1 = hex(userName + QLatin1Char(':') + realm + QLatin1Char(':') + password);
    // The session variants bind the password hash to this nonce and cnonce. The server repeats the
    // calculation, so the header must carry the very cnonce hashed here.
    if (session)
        ha1 = hex(ha1 + QLatin1Char(':') + nonce + QLatin1Char(':') + cnonce);
    const QString ha2 = hex(method + QLatin1Char(':') + uri);
    const QString response =
        hex(ha1 + QLatin1Char(':') + nonce + QLatin1Char(':') + nc + QLatin1Char(':') + cnonce +
            QLatin1Char(':') + qop + QLatin1Char(':') + ha2);

    QList<std::pair<const char *, QString>> fields{
        {"username", userName},   {"realm", realm},   {"qop", qop}, {"nonce", nonce},
        {"algorithm", algorithm}, {"cnonce", cnonce}, {"nc", nc},   {"uri", uri},
        {"response", response},
    };
    // Returned unchanged when the challenge has it, even if empty, and left out otherwise.
    if (const auto opaque = parameters.constFind(QStringLiteral("opaque"));
        opaque != parameters.cend())
        fields.append({"opaque", *opaque});
    QStringList pieces;
    for (const auto &[name, value] : fields)
        pieces << QLatin1String(name) + QLatin1Char('=') + quoted(value);
    return QStringLiteral("Digest ") + pieces.join(QStringLiteral(", "));
}
