#pragma once

#include <QByteArray>
#include <QString>

// True when a window of this width (logical pixels) counts as large: wider than 500, strictly.
// Large windows show dialogs as centred modal boxes; small ones show them full-window.
constexpr bool largeScreen(double width) { return width > 500.0; }

// The body of an HTTP answer decoded as UTF-8; malformed input throws FormatException.
QString decodedBody(const QByteArray &body);

class FormatException : public std::exception {
public:
    const char *what() const noexcept override { return "FormatException: malformed UTF-8"; }
};
