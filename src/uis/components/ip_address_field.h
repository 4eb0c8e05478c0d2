#pragma once

#include <QQmlEngine>
#include <QValidator>

// The input filter of the IP address field: only digits and dots are kept; every other character,
// typed or pasted, is dropped and the rest of the text stays. No other test is made on the text.
class IpAddressFilter : public QValidator {
    Q_OBJECT
    QML_ELEMENT

public:
    using QValidator::QValidator;

    // The text with every character other than 0-9 and '.' removed.
    static QString filtered(const QString &text);

    State validate(QString &input, int &pos) const override;
    void fixup(QString &input) const override;
};
