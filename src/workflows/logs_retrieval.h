#pragma once

#include "camera/local_device_connector.h"

#include <QByteArray>
#include <QCoroTask>
#include <QSaveFile>
#include <QString>
#include <QTemporaryFile>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

// Fetching a camera's diagnostic log archive: where the camera packs it, waiting until it is
// packed, and where it is written. The log retrieval dialog and the command line both run these.
namespace LogsRetrieval {

// Between two questions whether the archive is packed, and how long they go on.
constexpr std::chrono::milliseconds packPollInterval{5000};
constexpr std::chrono::milliseconds packPollLimit{10 * 60 * 1000};

// The archive's path on the camera: everything after the first "=" of the URL; none when there is
// no "=" or nothing follows it.
std::optional<QString> filePathFromURL(const QString &url);

// The chosen path made to end in ".tgz": appended unless the text from the last "." on is exactly
// ".tgz" and that "." is not the first character.
QString withArchiveExtension(const QString &path);

enum class Packing { packed, timedOut, passwordRefused, abandoned };

// Asks every packPollInterval whether the archive is packed (a failed question counts as "not
// yet") until it is, packPollLimit has passed, or stillWanted() turns false. Credentials refused
// at the digest stage end the poll at once (passwordRefused): asking again cannot help.
QCoro::Task<Packing> waitUntilPacked(std::shared_ptr<LocalDeviceConnector> connector,
                                     QString filePath, std::function<bool()> stillWanted);

// A log archive on its way to disk. It is the camera's diagnostic data: the file is readable and
// writable by its owner only. The bytes go into a new file beside path, written unbuffered with
// every write checked, which replaces path only once complete; any failure removes the new file
// and leaves an existing file at path as it was.
class ArchiveFile {
public:
    explicit ArchiveFile(const QString &path);
    ~ArchiveFile();
    ArchiveFile(const ArchiveFile &) = delete;
    ArchiveFile &operator=(const ArchiveFile &) = delete;

    // Each false once something failed; errorString() tells what.
    bool open();
    bool write(const QByteArray &bytes);
    // Puts the complete file in place of path.
    bool commit();
    // Drops what was written (also done when it is destroyed uncommitted).
    void cancel();

    bool failed() const { return !_error.isEmpty(); }
    QString errorString() const { return _error; }
    qint64 written() const { return _written; }

private:
    bool _fail(const QString &error);

    QSaveFile _file;
    QString _error;
    qint64 _written = 0;
    bool _done = false;
};

// A log archive downloaded before the user has said where it goes: the bytes go, as they arrive,
// into a new file readable and writable by its owner only in the system's temporary folder (never
// through a link), which is removed when this goes away unless it was placed.
class TemporaryArchive {
public:
    TemporaryArchive() = default;
    TemporaryArchive(const TemporaryArchive &) = delete;
    TemporaryArchive &operator=(const TemporaryArchive &) = delete;

    // Each false once something failed; errorString() tells what.
    bool open();
    bool write(const QByteArray &bytes);
    // Puts the archive at path (through path's links as ArchiveFile writes): moved there when
    // both are on one file system, else copied piece by piece into a new file that replaces path
    // only once complete. The error text when it fails; the temporary file is gone either way.
    std::optional<QString> placeAt(const QString &path);

    bool failed() const { return !_error.isEmpty(); }
    QString errorString() const { return _error; }
    qint64 written() const { return _written; }

private:
    bool _fail(const QString &error);

    QTemporaryFile _file;
    QString _error;
    qint64 _written = 0;
};

// Writes the archive to path as ArchiveFile does. The error text when it fails.
std::optional<QString> writeArchive(const QString &path, const QByteArray &bytes);

} // namespace LogsRetrieval
