#include "workflows/logs_retrieval.h"

#include "core/clock.h"
#include "core/private_file.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QSaveFile>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

namespace {
Q_LOGGING_CATEGORY(lc, "logs_retrieval")

const QString archiveExtension = QStringLiteral(".tgz");
} // namespace

std::optional<QString> LogsRetrieval::filePathFromURL(const QString &url) {
    const qsizetype equals = url.indexOf(QLatin1Char('='));
    // A URL that ends in its first "=" gives none. Later ones belong to the path: "get?file=/a=b"
    // has its first "=" at 8 and gives "/a=b".
    if (equals < 0 || equals + 1 >= url.size())
        return std::nullopt;
    return url.mid(equals + 1);
}

QString LogsRetrieval::withArchiveExtension(const QString &path) {
    const qsizetype dot = path.lastIndexOf(QLatin1Char('.'));
    // The comparison is case-sensitive: "a.TGZ" becomes "a.TGZ.tgz". A bare ".tgz" has its dot at
    // 0 and becomes ".tgz.tgz".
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
        } catch (const AuthenticationException &) {
            qCInfo(lc) << "The camera refused the password while packing.";
            co_return stillWanted() ? Packing::passwordRefused : Packing::abandoned;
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

LogsRetrieval::ArchiveFile::ArchiveFile(const QString &path)
    : _file(path) {}

LogsRetrieval::ArchiveFile::~ArchiveFile() {
    cancel();
}

bool LogsRetrieval::ArchiveFile::open() {
    // Written where the name's links lead, the new file beside the real target.
    const PrivateFile::Target target = PrivateFile::writeTarget(_file.fileName());
    if (!target.refusal.isEmpty())
        return _fail(target.refusal);
    _file.setFileName(target.path);
    // Unbuffered: a write that fails fails here, not later inside commit(), which would put the
    // cut file in place of the old one.
    if (!_file.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
        return _fail(_file.errorString());
    // The new file takes the old one's permissions, or the umask's: owner-only, whatever they were.
    if (::fchmod(_file.handle(), S_IRUSR | S_IWUSR) != 0)
        return _fail(QString::fromLocal8Bit(std::strerror(errno)));
    return true;
}

bool LogsRetrieval::ArchiveFile::write(const QByteArray &bytes) {
    // After commit() or cancel() this returns false without setting an error text.
    if (failed() || _done)
        return false;
    const char *data = bytes.constData();
    qint64 left = bytes.size();
    // One call may take only part of the bytes: of 10 it may take 6, then the loop offers the
    // remaining 4.
    while (left > 0) {
        const qint64 written = _file.write(data, left);
        if (written <= 0)
            return _fail(_file.errorString());
        data += written;
        left -= written;
        _written += written;
    }
    return true;
}

bool LogsRetrieval::ArchiveFile::commit() {
    if (failed() || _done)
        return false;
    // The bytes must reach the disk before the rename, or a crash could leave path naming an
    // incomplete file.
    if (!_file.flush() || ::fsync(_file.handle()) != 0)
        return _fail(_file.error() != QFileDevice::NoError
                         ? _file.errorString()
                         : QString::fromLocal8Bit(std::strerror(errno)));
    if (!_file.commit()) {
        // Set before _fail(), whose cancel() would otherwise commit the file a second time.
        _done = true;
        return _fail(_file.errorString());
    }
    _done = true;
    qCInfo(lc).noquote() << "The archive is written:" << _written << "bytes.";
    return true;
}

void LogsRetrieval::ArchiveFile::cancel() {
    if (_done)
        return;
    _done = true;
    if (_file.isOpen()) {
        _file.cancelWriting();
        _file.commit(); // removes the new file at once
    }
}

bool LogsRetrieval::ArchiveFile::_fail(const QString &error) {
    // Only the first error is kept. Its text must not be empty, because failed() is derived from
    // it.
    if (_error.isEmpty()) {
        _error = error.isEmpty() ? QStringLiteral("Unknown error") : error;
        qCWarning(lc).noquote() << "The archive could not be written:" << _error;
    }
    cancel();
    return false;
}

std::optional<QString> LogsRetrieval::writeArchive(const QString &path, const QByteArray &bytes) {
    ArchiveFile file(path);
    if (file.open() && file.write(bytes) && file.commit())
        return std::nullopt;
    return file.errorString();
}

bool LogsRetrieval::TemporaryArchive::open() {
    // QTemporaryFile creates a new file (O_EXCL, so never through a link) with mode 0600.
    _file.setFileTemplate(
        QDir(QDir::tempPath()).filePath(QStringLiteral("nimbora-logs-XXXXXX.tgz")));
    if (!_file.open())
        return _fail(_file.errorString());
    if (::fchmod(_file.handle(), S_IRUSR | S_IWUSR) != 0)
        return _fail(QString::fromLocal8Bit(std::strerror(errno)));
    return true;
}

bool LogsRetrieval::TemporaryArchive::write(const QByteArray &bytes) {
    if (failed() || !_file.isOpen())
        return false;
    if (_file.write(bytes) != bytes.size())
        return _fail(_file.errorString());
    _written += bytes.size();
    return true;
}

std::optional<QString> LogsRetrieval::TemporaryArchive::placeAt(const QString &path) {
    if (failed() || !_file.isOpen())
        return _error.isEmpty() ? QStringLiteral("The archive is not at hand.") : _error;
    if (!_file.flush() || ::fsync(_file.handle()) != 0) {
        _fail(_file.error() != QFileDevice::NoError ? _file.errorString()
                                                    : QString::fromLocal8Bit(std::strerror(errno)));
        return _error;
    }
    const PrivateFile::Target target = PrivateFile::writeTarget(path);
    if (!target.refusal.isEmpty()) {
        _fail(target.refusal);
        return _error;
    }
    const QByteArray from = QFile::encodeName(_file.fileName());
    const QByteArray to = QFile::encodeName(target.path);
    if (QFileInfo(target.path).isDir()) {
        _fail(QString::fromLocal8Bit(std::strerror(EISDIR)));
        return _error;
    }
    if (::rename(from.constData(), to.constData()) == 0) {
        _file.setAutoRemove(false); // its name is free again: nothing of ours is left there
        _file.close();
        qCInfo(lc).noquote() << "The archive is written:" << _written << "bytes.";
        return std::nullopt;
    }
    if (errno != EXDEV) {
        _fail(QString::fromLocal8Bit(std::strerror(errno)));
        return _error;
    }
    // Another file system: copied, the new file replacing path only once complete.
    ArchiveFile copy(target.path);
    if (!_file.seek(0)) {
        _fail(_file.errorString());
        return _error;
    }
    bool copied = copy.open();
    while (copied && !_file.atEnd()) {
        const QByteArray piece = _file.read(1024 * 1024);
        if (piece.isEmpty() && _file.error() != QFileDevice::NoError)
            copied = false;
        else
            copied = copy.write(piece);
    }
    copied = copied && copy.commit();
    const QString error = copy.failed() ? copy.errorString() : _file.errorString();
    _file.remove();
    if (!copied) {
        _fail(error);
        return _error;
    }
    return std::nullopt;
}

bool LogsRetrieval::TemporaryArchive::_fail(const QString &error) {
    if (_error.isEmpty()) {
        _error = error.isEmpty() ? QStringLiteral("Unknown error") : error;
        qCWarning(lc).noquote() << "The archive could not be kept:" << _error;
    }
    _file.remove();
    return false;
}
