/*
 * Checks the text of log records in two ways. The table-driven test calls LogFormat::line directly
 * with a fixed time and compares the whole string. The other test installs the real message
 * handler, points the process's standard output and standard error at temporary files, logs one
 * record per level and reads the files back. Because it changes process-wide state (two
 * descriptors and Qt's message handler), it puts both back before it compares anything.
 */
#include "core/log_format.h"

#include <QDateTime>
#include <QFile>
#include <QLoggingCategory>
#include <QTemporaryFile>
#include <QtTest>

#include <chrono>
#include <cstdio>
#include <unistd.h>

namespace {
Q_LOGGING_CATEGORY(lc, "test_log_format")

std::chrono::system_clock::time_point localTime(const QDateTime &time, int microseconds) {
    // Adds the microseconds to the milliseconds QDateTime holds: 42 ms and 5 µs become 42005 µs
    // past the second, printed as ".042005".
    return std::chrono::system_clock::time_point(
        std::chrono::milliseconds(time.toMSecsSinceEpoch()) +
        std::chrono::microseconds(microseconds));
}
} // namespace

class TestLogFormat : public QObject {
    Q_OBJECT

private slots:
    void line_data() {
        QTest::addColumn<int>("type");
        QTest::addColumn<QDateTime>("time");
        QTest::addColumn<int>("microseconds");
        QTest::addColumn<QString>("expected");

        // Built without a time zone, so these are local times, and the expected texts hold in
        // whatever zone the test runs.
        const QDateTime morning(QDate(2026, 12, 15), QTime(9, 5, 7, 42));
        const QDateTime midnight(QDate(2027, 1, 1), QTime(0, 0, 0, 0));
        QTest::newRow("info, no microseconds")
            << int(QtInfoMsg) << morning << 0 << "INFO: 2026-12-15 09:05:07.042: Hello";
        QTest::newRow("info with microseconds")
            << int(QtInfoMsg) << morning << 5 << "INFO: 2026-12-15 09:05:07.042005: Hello";
        // The millisecond part is zero here while the microseconds are not, so all six digits must
        // appear with their leading zeros: 120 gives ".000120".
        QTest::newRow("microseconds at a whole second")
            << int(QtInfoMsg) << midnight << 120 << "INFO: 2027-01-01 00:00:00.000120: Hello";
        QTest::newRow("warning") << int(QtWarningMsg) << morning << 999
                                 << "WARNING: 2026-12-15 09:05:07.042999: Hello";
        QTest::newRow("severe") << int(QtCriticalMsg) << midnight << 0
                                << "SEVERE: 2027-01-01 00:00:00.000: Hello";
    }

    void line() {
        QFETCH(int, type);
        QFETCH(QDateTime, time);
        QFETCH(int, microseconds);
        QFETCH(QString, expected);
        QCOMPARE(LogFormat::line(QtMsgType(type), localTime(time, microseconds),
                                 QStringLiteral("Hello")),
                 expected);
    }

    // The installed handler writes INFO and above to the stream it was given, one line each, and
    // drops FINE records; the other stream gets nothing (the command line's results and --json
    // document are on standard output).
    void handlerPrintsInfoAndAboveOnItsStream_data() {
        QTest::addColumn<int>("stream");
        QTest::newRow("standard output") << int(LogFormat::Stream::standardOutput);
        QTest::newRow("standard error") << int(LogFormat::Stream::standardError);
    }
    void handlerPrintsInfoAndAboveOnItsStream() {
        QFETCH(int, stream);
        const bool toError = LogFormat::Stream(stream) == LogFormat::Stream::standardError;
        // Both streams go to files while the records are written.
        QTemporaryFile capture;
        QTemporaryFile other;
        QVERIFY(capture.open());
        QVERIFY(other.open());
        // Text still buffered from before must leave now, or it would end up in the capture files.
        std::fflush(stdout);
        std::fflush(stderr);
        const int savedStdout = dup(STDOUT_FILENO);
        const int savedStderr = dup(STDERR_FILENO);
        QVERIFY(savedStdout >= 0 && savedStderr >= 0);
        // Swapping the descriptors, not the FILE objects, catches output however the handler
        // writes it.
        QVERIFY(dup2(capture.handle(), toError ? STDERR_FILENO : STDOUT_FILENO) >= 0);
        QVERIFY(dup2(other.handle(), toError ? STDOUT_FILENO : STDERR_FILENO) >= 0);

        LogFormat::install(LogFormat::Stream(stream));
        // A category declared without a level lets debug records through by default.
        qCDebug(lc) << "fine record";
        qCInfo(lc) << "Access token exists.";
        qCWarning(lc) << "a warning";
        qCCritical(lc) << "a severe one";
        qInstallMessageHandler(nullptr);

        // Must come before the descriptors are restored: records still in the buffers would
        // otherwise go to the real streams and be missing from the files.
        std::fflush(stdout);
        std::fflush(stderr);
        dup2(savedStdout, STDOUT_FILENO);
        dup2(savedStderr, STDERR_FILENO);
        close(savedStdout);
        close(savedStderr);

        // A second QFile starts reading at byte 0, whereas the temporary file's own descriptor
        // shares its offset with the redirected stream.
        QFile untouched(other.fileName());
        QVERIFY(untouched.open(QIODevice::ReadOnly));
        QCOMPARE(untouched.readAll(), QByteArray());
        QFile written(capture.fileName());
        QVERIFY(written.open(QIODevice::ReadOnly));
        const QStringList lines =
            QString::fromUtf8(written.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        QCOMPARE(lines.size(), 3);
        // Group 1 is the level, group 2 the optional microseconds and group 3 the message:
        // ".042005" matches as "042" with "005" in group 2.
        const QRegularExpression format(QStringLiteral(
            R"(^(INFO|WARNING|SEVERE): \d{4}-\d\d-\d\d \d\d:\d\d:\d\d\.\d{3}(\d{3})?: (.*)$)"));
        const QStringList expected = {"INFO|Access token exists.", "WARNING|a warning",
                                      "SEVERE|a severe one"};
        for (int i = 0; i < lines.size(); ++i) {
            const auto match = format.match(lines[i]);
            QVERIFY2(match.hasMatch(), qPrintable(lines[i]));
            QCOMPARE(match.captured(1) + QLatin1Char('|') + match.captured(3), expected[i]);
            // No microsecond digits "000": they are left out instead.
            QVERIFY(match.captured(2) != QLatin1String("000"));
        }
    }
};

QTEST_GUILESS_MAIN(TestLogFormat)
#include "test_log_format.moc"
