#include "core/private_file.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>

#include <cerrno>
#include <climits>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {
Q_LOGGING_CATEGORY(lc, "private_file")

QString systemError(int error) {
    return QString::fromLocal8Bit(std::strerror(error));
}

// Writes every byte to the descriptor; false with errno set on failure.
bool writeAll(int fd, const QByteArray &bytes) {
    const char *data = bytes.constData();
    qsizetype left = bytes.size();
    while (left > 0) {
        // write() may accept only part of the data. With 10 bytes and 4 accepted, data moves on by
        // 4 and left drops to 6 for the next round.
        const ssize_t written = ::write(fd, data, size_t(left));
        if (written < 0) {
            // Interrupted by a signal before anything was written, so neither data nor left has
            // moved and the same range is tried again.
            if (errno == EINTR)
                continue;
            return false;
        }
        data += written;
        left -= written;
    }
    return true;
}
} // namespace

PrivateFile::Target PrivateFile::writeTarget(const QString &path) {
    QString current = QFileInfo(path).absoluteFilePath();
    // As many links as the system follows in one name before it gives up (ELOOP).
    for (int links = 0; links <= 40; ++links) {
        struct stat link {};
        if (::lstat(QFile::encodeName(current).constData(), &link) != 0 || !S_ISLNK(link.st_mode))
            return {current, {}};
        const QString folder = QFileInfo(current).absolutePath();
        struct stat shared {};
        if (::stat(QFile::encodeName(folder).constData(), &shared) == 0 &&
            (shared.st_mode & S_ISVTX) && (shared.st_mode & S_IWOTH) &&
            link.st_uid != ::geteuid() && link.st_uid != shared.st_uid) {
            qCWarning(lc).noquote()
                << "Not following a symbolic link of another user in the shared "
                   "folder"
                << folder;
            return {current, QStringLiteral("it is a symbolic link of another user in a shared "
                                            "folder, which is not followed")};
        }
        QByteArray target(PATH_MAX, '\0');
        const ssize_t length = ::readlink(QFile::encodeName(current).constData(), target.data(),
                                          size_t(target.size()));
        if (length < 0)
            return {current, systemError(errno)};
        target.truncate(length);
        current = QDir::cleanPath(QDir(folder).absoluteFilePath(QFile::decodeName(target)));
    }
    return {current, systemError(ELOOP)};
}

QString PrivateFile::write(const QString &path, const QByteArray &bytes) {
    const Target resolved = writeTarget(path);
    if (!resolved.refusal.isEmpty())
        return resolved.refusal;
    const QString target = resolved.path;
    if (QFileInfo(target).isDir())
        return systemError(EISDIR);

    const QByteArray finalName = QFile::encodeName(target);
    const QString folder = QFileInfo(target).absolutePath();
    QByteArray temporary = QFile::encodeName(
        QDir(folder).filePath(QStringLiteral(".%1.XXXXXX").arg(QFileInfo(target).fileName())));

    // mkostemp creates the file with mode 0600 whatever the umask; fchmod makes it explicit.
    const int fd = ::mkostemp(temporary.data(), O_CLOEXEC);
    if (fd < 0)
        return systemError(errno);
    const auto fail = [&](int error) {
        ::close(fd);
        ::unlink(temporary.constData());
        return systemError(error);
    };
    if (::fchmod(fd, S_IRUSR | S_IWUSR) != 0)
        return fail(errno);
    if (!writeAll(fd, bytes))
        return fail(errno);
    if (::fsync(fd) != 0)
        return fail(errno);
    if (::close(fd) != 0) {
        const int error = errno;
        ::unlink(temporary.constData());
        return systemError(error);
    }
    if (::rename(temporary.constData(), finalName.constData()) != 0) {
        const int error = errno;
        ::unlink(temporary.constData());
        return systemError(error);
    }
    qCDebug(lc) << "written with owner-only permissions," << bytes.size() << "bytes";
    return {};
}
