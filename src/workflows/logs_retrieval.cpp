#include "workflows/logs_retrieval.h"

#include "core/clock.h"

#include <QDeadlineTimer>
#include <QLoggingCategory>
#include <QSaveFile>

namespace {
Q_LOGGING_CATEGORY(lc, "logs_retrieval")

const QString archiveExtension = QStringLiteral(".tgz");
} // namespace

std::optional<QString> LogsRetrieval::filePathFromURL(const QString &url) {
    const qsizetype equals = url.indexOf(QLatin1Char('='));
    if (equals < 0 || equals + 1 >= url.size())
        return std::nullopt;
    return url.mid(equals + 1);
}

QString LogsRetrieval::withArchiveExtension(const QString &path) {
    const qsizetype dot = path.lastIndexOf(QLatin1Char('.'));
    if (dot > 0 && path.mid(dot) == archiveExtension)
        return path;
    return path + archiveExtension;
}

QCoro::Task<LogsRetrieval::Packing>
LogsRetrieval::waitUntilPacked(std::shared_ptr<LocalDeviceConnector> connector, QString filePath,
                               std::function<bool()> stillWanted) {
    const QDeadlineTimer limit(Clock::scaled(packPollLimit));
    for (;;) {
        bool packed = false;
        try {
            packed = co_await connector->getLogsFilePacked(filePath);
        } catch (const std::exception &error) {
            qCInfo(lc).noquote() << "Pack status not known:" << error.what();
        }
        if (!stillWanted())
            co_return Packing::abandoned;
        if (packed)
            co_return Packing::packed;
        if (limit.hasExpired()) {
            qCWarning(lc) << "The archive was not packed in time.";
            co_return Packing::timedOut;
        }
        co_await Clock::sleep(packPollInterval);
        if (!stillWanted())
            co_return Packing::abandoned;
    }
}

std::optional<QString> LogsRetrieval::writeArchive(const QString &path, const QByteArray &bytes) {
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit()) {
        const QString error = file.errorString();
        file.cancelWriting();
        qCWarning(lc).noquote() << "The archive could not be written:" << error;
        return error;
    }
    return std::nullopt;
}
