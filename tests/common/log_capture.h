/*
 * Swaps Qt's process-wide message handler for one that appends each message to a list, found
 * through a single static pointer, so two captures must not overlap.
 */
#pragma once

#include <QString>
#include <QStringList>
#include <QtGlobal>

// Collects every log message while it lives (tests that check what reaches the log).
class LogCapture {
public:
    LogCapture() {
        instance = this;
        previous = qInstallMessageHandler(handler);
    }
    ~LogCapture() {
        // Handler first, pointer second: a message arriving in between would otherwise meet a null
        // instance.
        qInstallMessageHandler(previous);
        instance = nullptr;
    }
    LogCapture(const LogCapture &) = delete;
    LogCapture &operator=(const LogCapture &) = delete;

    const QStringList &messages() const { return _messages; }
    QString text() const { return _messages.join(QLatin1Char('\n')); }

private:
    static void handler(QtMsgType, const QMessageLogContext &, const QString &message) {
        instance->_messages.append(message);
    }
    static inline LogCapture *instance = nullptr;
    QtMessageHandler previous;
    QStringList _messages;
};
