#pragma once

#include <QString>

// Text from outside (a camera, the cloud, a file) made safe for a log line or a terminal: control
// characters, terminal escape sequences, line and paragraph separators and bidirectional overrides
// are written as visible escapes, so such text can neither start a new line nor drive the terminal.
namespace PrintableText {

// "\n", "\r", "\t" for those three; "\xHH" for other C0 controls and DEL; "\uHHHH" for C1
// controls, U+2028/U+2029 and the bidirectional controls. Everything else stays as it is.
QString escaped(const QString &text);

// Whether escaped() would change the text.
bool needsEscaping(const QString &text);

} // namespace PrintableText
