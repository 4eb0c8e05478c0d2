/*
 * Replaces a file by way of a temporary sibling. write() settles the real target first, then
 * creates the temporary, fills it through writeAll(), syncs, closes and renames it, each step
 * running only when the one before succeeded. Every failure comes back as the system's error text,
 * and once the temporary exists each failing path also unlinks it. Empty bytes are valid and leave
 * an empty file.
 */
#include "core/private_file.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>

#include <cerrno>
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

QString PrivateFile::write(const QString &path, const QByteArray &bytes) {
    QString target = path;
    const QFileInfo info(path);
    // rename() replaces a link itself, not the file behind it, so the link has to be resolved
    // before the names are built.
    if (info.isSymLink()) {
        const QString resolved = info.symLinkTarget();
        if (!resolved.isEmpty())
            target = resolved;
    }
    if (QFileInfo(target).isDir())
        return systemError(EISDIR);

    const QByteArray finalName = QFile::encodeName(target);
    const QString folder = QFileInfo(target).absolutePath();
    // The temporary sits beside the target because rename() cannot cross file systems. For
    // "reg.bin" the pattern is ".reg.bin.XXXXXX"; mkostemp overwrites the X's in this buffer,
    // which afterwards holds the real name for unlink and rename.
    QByteArray temporary = QFile::encodeName(
        QDir(folder).filePath(QStringLiteral(".%1.XXXXXX").arg(QFileInfo(target).fileName())));

    // mkostemp creates the file with mode 0600 whatever the umask; fchmod makes it explicit.
    const int fd = ::mkostemp(temporary.data(), O_CLOEXEC);
    if (fd < 0)
        return systemError(errno);
    // Takes the error as a value: errno is read at the call, before close() and unlink() can
    // overwrite it.
    const auto fail = [&](int error) {
        ::close(fd);
        ::unlink(temporary.constData());
        return systemError(error);
    };
    if (::fchmod(fd, S_IRUSR | S_IWUSR) != 0)
        return fail(errno);
    if (!writeAll(fd, bytes))
        return fail(errno);
    // Must come before the rename, or the target's name could point to content that a crash then
    // loses.
    if (::fsync(fd) != 0)
        return fail(errno);
    // Does not go through fail(), which would close the descriptor a second time after its number
    // may have been given to another file.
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
