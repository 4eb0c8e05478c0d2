/*
 * Replaces characters that could break a line, drive a terminal or reorder text with visible
 * escapes. needsEscaping() and escaped() rest on the same isUnsafe() test, so they agree on which
 * texts change. The work is done per UTF-16 unit; surrogates pass unchanged, so characters beyond
 * U+FFFF stay whole.
 */
#include "core/printable_text.h"

namespace {

bool isUnsafe(char16_t c) {
    if (c < 0x20 || c == 0x7f)
        return true;
    if (c >= 0x80 && c <= 0x9f) // C1 controls, CSI (U+009B) among them
        return true;
    if (c == 0x2028 || c == 0x2029) // line and paragraph separators
        return true;
    if (c == 0x200e || c == 0x200f || (c >= 0x202a && c <= 0x202e) ||
        (c >= 0x2066 && c <= 0x2069)) // bidirectional marks, embeddings, overrides, isolates
        return true;
    return false;
}

} // namespace

bool PrintableText::needsEscaping(const QString &text) {
    for (const QChar c : text) {
        if (isUnsafe(c.unicode()))
            return true;
    }
    return false;
}

QString PrintableText::escaped(const QString &text) {
    // Text without unsafe characters, the simple case, is returned as it is without building a new
    // string.
    if (!needsEscaping(text))
        return text;
    QString out;
    out.reserve(text.size() + 16);
    for (const QChar qc : text) {
        const char16_t c = qc.unicode();
        if (!isUnsafe(c)) {
            out += qc;
            continue;
        }
        switch (c) {
        case u'\n':
            out += QLatin1String("\\n");
            break;
        case u'\r':
            out += QLatin1String("\\r");
            break;
        case u'\t':
            out += QLatin1String("\\t");
            break;
        default:
            if (c < 0x80)
                out += QStringLiteral("\\x%1").arg(uint(c), 2, 16, QLatin1Char('0'));
            else
                out += QStringLiteral("\\u%1").arg(uint(c), 4, 16, QLatin1Char('0'));
        }
    }
    return out;
}
