#pragma once

#include <QByteArray>
#include <QString>

#include <exception>

// The body of an HTTP answer decoded as UTF-8; malformed input throws FormatException.
QString decodedBody(const QByteArray &body);

// The body of an HTTP answer decoded by the charset its Content-Type value names; ISO-8859-1 when
// none is named or the named one is unknown.
QString decodedByCharset(const QByteArray &body, const QByteArray &contentType);

class FormatException : public std::exception {
public:
    const char *what() const noexcept override { return "FormatException: malformed UTF-8"; }
};
