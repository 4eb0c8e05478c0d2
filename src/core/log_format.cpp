/*
 * Turns Qt log messages into single lines of text and writes them to one stream. install() picks
 * the stream and registers the handler, which then has line() put together level, time and escaped
 * message. The stream is shared by the whole file, so a later install() redirects the output that
 * follows.
 */
#include "core/log_format.h"

#include "core/printable_text.h"

#include <QDateTime>
#include <QLoggingCategory>

#include <cstdio>

QString LogFormat::levelName(QtMsgType type) {
    switch (type) {
    case QtDebugMsg:
        return QStringLiteral("FINE");
    case QtInfoMsg:
        return QStringLiteral("INFO");
    case QtWarningMsg:
        return QStringLiteral("WARNING");
    case QtCriticalMsg:
        return QStringLiteral("SEVERE");
    case QtFatalMsg:
        return QStringLiteral("SHOUT");
    }
    return QStringLiteral("INFO");
}

QString LogFormat::timestamp(std::chrono::system_clock::time_point time) {
    using namespace std::chrono;
    const auto sinceEpoch = duration_cast<microseconds>(time.time_since_epoch()).count();
    // Rounds down before 1970 too, which keeps the microsecond rest within 0 to 999: -1 µs gives
    // -1 ms and a rest of 999, where plain division would give 0 and -1.
    const qint64 milliseconds = sinceEpoch >= 0 ? sinceEpoch / 1000 : (sinceEpoch - 999) / 1000;
    const int micros = int(sinceEpoch - milliseconds * 1000);
    QString text = QDateTime::fromMSecsSinceEpoch(milliseconds)
                       .toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz"));
    // Padded to three digits so that they extend the milliseconds: 5 ms and 7 µs print as .005007.
    if (micros != 0)
        text += QStringLiteral("%1").arg(micros, 3, 10, QLatin1Char('0'));
    return text;
}

QString LogFormat::line(QtMsgType type, std::chrono::system_clock::time_point time,
                        const QString &message) {
    // Messages quote peers (bodies, names, error values): one record stays one line, and nothing
    // in it drives a terminal.
    return levelName(type) + QStringLiteral(": ") + timestamp(time) + QStringLiteral(": ") +
           PrintableText::escaped(message);
}

namespace {
std::FILE *logStream = stdout;

void handler(QtMsgType type, const QMessageLogContext &, const QString &message) {
    // Still needed beside the filter rule in install(), since rules from the environment can
    // switch debug messages back on.
    if (type == QtDebugMsg)
        return; // FINE is below the root level INFO
    const QByteArray text =
        LogFormat::line(type, std::chrono::system_clock::now(), message).toUtf8() + '\n';
    std::fwrite(text.constData(), 1, size_t(text.size()), logStream);
    // Qt aborts the program after the handler returns from a fatal message, so an unflushed line
    // could be lost.
    std::fflush(logStream);
}
} // namespace

void LogFormat::install(Stream stream) {
    logStream = stream == Stream::standardError ? stderr : stdout;
    QLoggingCategory::setFilterRules(QStringLiteral("*.debug=false"));
    qInstallMessageHandler(handler);
}
