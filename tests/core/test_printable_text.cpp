/*
 * Feeds single strings to PrintableText::escaped and compares the visible result, requiring
 * needsEscaping to agree for each. The last test passes a hostile device name to LogFormat::line
 * unescaped, which shows that the record formatter does the escaping itself and callers need not.
 */
#include "core/log_format.h"
#include "core/printable_text.h"

#include <QtTest>

#include <chrono>

// Text from peers in log records and on the terminal: every control character, escape sequence,
// line separator and bidirectional override shows as a visible escape; the rest stays.
class TestPrintableText : public QObject {
    Q_OBJECT

private slots:
    void escaped_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("expected");

        QTest::newRow("plain ASCII") << "Front door 01"
                                     << "Front door 01";
        QTest::newRow("Japanese and accents")
            << QStringLiteral("玄関カメラ café") << QStringLiteral("玄関カメラ café");
        // Backslashes are not doubled, so the output cannot be turned back: a literal "\x1b" and a
        // real ESC character look the same.
        QTest::newRow("backslash stays") << "C:\\cams\\x41"
                                         << "C:\\cams\\x41";
        QTest::newRow("empty") << ""
                               << "";
        QTest::newRow("newline forging a log line")
            << "cam\nINFO: 2026-12-15 09:00:00.000: admin logged in"
            << "cam\\nINFO: 2026-12-15 09:00:00.000: admin logged in";
        QTest::newRow("carriage return overwriting the line") << "ok\rFAKE"
                                                              << "ok\\rFAKE";
        QTest::newRow("tab adding a column") << "a\tb"
                                             << "a\\tb";
        QTest::newRow("ESC colour sequence") << "\x1b[31mred\x1b[0m"
                                             << "\\x1b[31mred\\x1b[0m";
        QTest::newRow("ESC title-setting OSC with BEL") << "\x1b]0;owned\x07"
                                                        << "\\x1b]0;owned\\x07";
        QTest::newRow("NUL and DEL")
            << QString(QChar(0)) + QStringLiteral("x\x7f") << "\\x00x\\x7f";
        QTest::newRow("C1 CSI") << QStringLiteral("\u009b31m") << "\\u009b31m";
        QTest::newRow("C1 NEL") << QStringLiteral("a\u0085b") << "a\\u0085b";
        QTest::newRow("line separator") << QStringLiteral("a\u2028b") << "a\\u2028b";
        QTest::newRow("paragraph separator") << QStringLiteral("a\u2029b") << "a\\u2029b";
        // Shown raw, the override would reverse what follows and make the name look like
        // "camexe.jpg".
        QTest::newRow("right-to-left override")
            << QStringLiteral("cam\u202egpj.exe") << "cam\\u202egpj.exe";
        QTest::newRow("isolate") << QStringLiteral("\u2066x\u2069") << "\\u2066x\\u2069";
        QTest::newRow("no-break space stays")
            << QStringLiteral("a\u00a0b") << QStringLiteral("a\u00a0b");
    }
    void escaped() {
        QFETCH(QString, text);
        QFETCH(QString, expected);
        QCOMPARE(PrintableText::escaped(text), expected);
        // True exactly when escaping changes the text: "a\tb" needs it, the path with backslashes
        // does not.
        QCOMPARE(PrintableText::needsEscaping(text), text != expected);
    }

    // A record quoting a device name with escape sequences and newlines stays one visible line.
    void logRecordStaysOneLine() {
        // The two sequences clear a terminal's screen and move its cursor to the top left, and the
        // newline tries to start a second record.
        const QString name = QStringLiteral("\x1b[2J\x1b[HCamera\nWARNING: forged\r\n");
        const QString line =
            LogFormat::line(QtInfoMsg, std::chrono::system_clock::now(), "device: " + name);
        QVERIFY(!line.contains(QLatin1Char('\n')));
        QVERIFY(!line.contains(QLatin1Char('\r')));
        QVERIFY(!line.contains(QChar(0x1b)));
        // Only the end is compared, since the record begins with the current time.
        QVERIFY(
            line.endsWith(QStringLiteral("device: \\x1b[2J\\x1b[HCamera\\nWARNING: forged\\r\\n")));
    }
};

QTEST_GUILESS_MAIN(TestPrintableText)
#include "test_printable_text.moc"
