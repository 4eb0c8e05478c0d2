/*
 * Strips everything but digits and dots and accepts what is left, so an incomplete or malformed
 * address also passes validation.
 */
#include "uis/components/ip_address_field.h"

namespace {
bool allowed(QChar c) {
    return (c >= QLatin1Char('0') && c <= QLatin1Char('9')) || c == QLatin1Char('.');
}
} // namespace

QString IpAddressFilter::filtered(const QString &text) {
    QString kept;
    kept.reserve(text.size());
    for (QChar c : text) {
        if (allowed(c))
            kept.append(c);
    }
    return kept;
}

QValidator::State IpAddressFilter::validate(QString &input, int &pos) const {
    // The cursor keeps its place among the characters that stay.
    int removedBeforeCursor = 0;
    // Counted before filtering, since pos indexes the unfiltered text: "1a2" with the cursor at 3
    // becomes "12" with it at 2.
    for (int i = 0; i < pos && i < input.size(); ++i) {
        if (!allowed(input.at(i)))
            ++removedBeforeCursor;
    }
    input = filtered(input);
    pos = qBound(0, pos - removedBeforeCursor, int(input.size()));
    return Acceptable;
}

void IpAddressFilter::fixup(QString &input) const {
    input = filtered(input);
}
