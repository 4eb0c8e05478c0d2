#pragma once

// Runs nimbora-cli as a child process and collects what it did: exit status, standard output and
// standard error.

#include <QByteArray>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

#include <functional>

namespace CliRun {

struct Run {
    int status = -1;
    QString out;
    QString err;
};

// The arguments as given (command first); `input` goes to standard input, which is then closed;
// `extra` is added to the test's environment; `inChild` runs in the child before nimbora-cli starts
// (limits, signal dispositions). A run that does not end within a minute is killed and reported
// with status -1.
inline Run cli(const QStringList &arguments, const QByteArray &input = {},
               const QProcessEnvironment &extra = {}, std::function<void()> inChild = {}) {
    QProcess process;
    if (inChild)
        process.setChildProcessModifier(inChild);
    if (!extra.isEmpty()) {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        for (const QString &key : extra.keys())
            environment.insert(key, extra.value(key));
        process.setProcessEnvironment(environment);
    }
    process.start(QStringLiteral(NIMBORA_CLI), arguments);
    process.write(input);
    process.closeWriteChannel();
    if (!process.waitForFinished(60000)) {
        process.kill();
        process.waitForFinished(5000);
        return Run{-1, QString(), QStringLiteral("timed out")};
    }
    return Run{process.exitCode(), QString::fromUtf8(process.readAllStandardOutput()),
               QString::fromUtf8(process.readAllStandardError())};
}

} // namespace CliRun
