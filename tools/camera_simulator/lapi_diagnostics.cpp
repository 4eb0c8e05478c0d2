// The camera's diagnostic log archive: asking for it starts packing a gzip-compressed tar of the
// camera's log files; the pack status reports 1 while packing and 2 once done; the file stream
// serves the archive.
//
// Settings ("settings"."lapi"."logs", all optional):
//   filePath ("/mnt/diagnosis/logs_<serial>.tgz"): where the camera packs the archive,
//   packPolls (2): pack-status answers with 1 before the first 2,
//   neverPacked: the pack status stays 1,
//   urlWithoutPath: the file URL ends in "=" (no file path),
//   downloadStatus: when above 0, the file stream answers with this status and an HTML page,
//   paddingMB (0): an extra incompressible file of this many MiB in the archive (large downloads),
//   passwordChangedAtPoll: at this pack-status poll the admin password changes (someone else
//     changed it meanwhile), so the requests that follow are refused at the digest stage.
// State ("state"."lapi"."logs"): filePath, polls (since the last request for the URL), packed,
// archiveBytes and archiveSha256 (of the archive as served, once packed), downloads.
// The archive is packed on a thread of its own: the pack status says 2 only once it is built.

#include "lapi_server.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QJsonArray>
#include <QLoggingCategory>
#include <QRandomGenerator>

#include <zlib.h>

#include <chrono>
#include <future>
#include <map>
#include <utility>

namespace {
// The three handlers at the end share one small state object per camera. fileURL() starts a
// packing round, packStatus() counts polls until the round is done, and fileStream() serves the
// bytes only after that.
Q_LOGGING_CATEGORY(lc, "lapi_diagnostics")

constexpr int failed = 1;
constexpr int packed = 2;
constexpr int packing = 1;
constexpr int defaultPackPolls = 2;
// Tar works in blocks of 512 bytes: each header fills one, and file content is padded up to the
// next multiple.
constexpr qsizetype tarBlock = 512;

QJsonObject logSettings(const LapiContext &context) {
    return context.settings().value(QStringLiteral("logs")).toObject();
}

// The default path is used when the setting is missing or is not a string.
QString filePathOf(const LapiContext &context) {
    return logSettings(context)
        .value(QStringLiteral("filePath"))
        .toString(QStringLiteral("/mnt/diagnosis/logs_%1.tgz").arg(context.camera.serial));
}

QJsonObject logsState(const LapiContext &context) {
    return context.state().value(QStringLiteral("logs")).toObject();
}

// Writes the whole "logs" object back, so callers start from logsState() and change single keys; a
// fresh object would lose the download count. The other keys of the state are kept.
void setLogsState(LapiContext &context, const QJsonObject &logs) {
    QJsonObject state = context.state();
    state.insert(QStringLiteral("logs"), logs);
    context.setState(state);
}

// One ustar header block.
QByteArray tarHeader(const QByteArray &name, qint64 size, qint64 mtime) {
    // Starting from zeros matters: fields not written below stay empty, and the zero after each
    // shorter text ends its field.
    QByteArray header(tarBlock, '\0');
    auto put = [&header](qsizetype offset, const QByteArray &text) {
        std::copy(text.cbegin(), text.cend(), header.begin() + offset);
    };
    // Numbers in a tar header are octal text with leading zeros: a size of 1000 with 11 digits
    // becomes "00000001750". A longer number is not cut and would run into the next field, so
    // sizes must stay below 8 GiB.
    auto octal = [](qint64 value, int digits) {
        return QByteArray::number(value, 8).rightJustified(digits, '0');
    };
    // The name field has 100 bytes; keeping 99 at most leaves a terminating zero.
    put(0, name.left(99));
    put(100, "0000644");
    put(108, "0000000");
    put(116, "0000000");
    put(124, octal(size, 11));
    put(136, octal(mtime, 11));
    // The checksum is defined over the header with its own field read as eight spaces, so they
    // must be in place before the sum is taken.
    put(148, "        ");
    header[156] = '0';
    // The explicit length keeps the zero byte that belongs to the magic.
    put(257, QByteArray("ustar\0", 6));
    put(263, "00");
    put(265, "root");
    put(297, "root");
    unsigned sum = 0;
    for (const char byte : std::as_const(header))
        sum += static_cast<unsigned char>(byte);
    // Six octal digits, a zero and a space replace the eight spaces exactly.
    put(148, octal(sum, 6) + QByteArray("\0 ", 2));
    return header;
}

void appendFile(QByteArray &tar, const QByteArray &name, const QByteArray &content, qint64 mtime) {
    tar += tarHeader(name, content.size(), mtime);
    tar += content;
    // The outer remainder avoids a needless block: 1000 bytes get 24 bytes of padding, while 1024
    // bytes get none instead of 512.
    tar += QByteArray((tarBlock - content.size() % tarBlock) % tarBlock, '\0');
}

// Compresses in a single call. The output buffer has the size zlib gives as the upper bound, so
// anything but Z_STREAM_END is a real failure and ends the program. The input size must fit in
// zlib's 32-bit counter.
QByteArray gzipped(const QByteArray &data) {
    z_stream stream{};
    // 15 window bits + 16: a gzip wrapper. Fast compression: padding files are incompressible.
    if (deflateInit2(&stream, Z_BEST_SPEED, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY) != Z_OK)
        qFatal("cannot start zlib");
    QByteArray out(qsizetype(deflateBound(&stream, uLong(data.size()))), '\0');
    stream.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(data.constData()));
    stream.avail_in = uInt(data.size());
    stream.next_out = reinterpret_cast<Bytef *>(out.data());
    stream.avail_out = uInt(out.size());
    const int result = deflate(&stream, Z_FINISH);
    deflateEnd(&stream);
    if (result != Z_STREAM_END)
        qFatal("cannot compress the log archive");
    // The buffer was sized for the worst case; only the bytes zlib wrote are kept.
    out.truncate(qsizetype(stream.total_out));
    return out;
}

// Who the log lines are about (copied: the archive is built off the request path).
struct Subject {
    QString name;
    QString serial;
};

QByteArray logLines(const Subject &camera, const char *source, int count, qint64 start) {
    QByteArray text;
    for (int i = 0; i < count; ++i) {
        const QDateTime when = QDateTime::fromSecsSinceEpoch(start + i * 37, Qt::UTC);
        text += when.toString(Qt::ISODate).toUtf8() + ' ' + source + '[' +
                QByteArray::number(100 + i % 7) + "]: " + camera.name.toUtf8() + " (" +
                camera.serial.toUtf8() + ") " + QByteArray(i % 3 == 0 ? "record" : "status") +
                " check " + QByteArray::number(i) + " ok\n";
    }
    return text;
}

struct Archive {
    QByteArray bytes;
    QString sha256;
};

// A few log files and the optional padding, gzip-compressed.
Archive buildArchive(const Subject &camera, int paddingMB) {
    const qint64 start = 1765760000; // fixed, so every archive of a camera is the same
    QByteArray tar;
    appendFile(tar, "logs/system.log", logLines(camera, "systemd", 400, start), start);
    appendFile(tar, "logs/lapi.log", logLines(camera, "lapi", 250, start + 60), start);
    appendFile(tar, "logs/agent.log", logLines(camera, "agent", 120, start + 120), start);
    appendFile(tar, "logs/storage.log", logLines(camera, "sdcard", 80, start + 180), start);
    if (paddingMB > 0) {
        QByteArray padding(qsizetype(paddingMB) * 1024 * 1024, '\0');
        QRandomGenerator generator(quint32(qHash(camera.serial)));
        generator.fillRange(reinterpret_cast<quint32 *>(padding.data()),
                            padding.size() / qsizetype(sizeof(quint32)));
        appendFile(tar, "logs/core.bin", padding, start);
    }
    tar += QByteArray(2 * tarBlock, '\0');
    Archive archive{gzipped(tar), {}};
    archive.sha256 = QString::fromLatin1(
        QCryptographicHash::hash(archive.bytes, QCryptographicHash::Sha256).toHex());
    return archive;
}

// The camera's archive, made once per camera and size on a thread of its own, as a camera packs
// it while it goes on answering: a large one never stalls the simulated cameras.
std::shared_future<Archive> archiveOf(const SimulatedCamera &camera, int paddingMB) {
    static std::map<std::pair<const SimulatedCamera *, int>, std::shared_future<Archive>> archives;
    const auto key = std::make_pair(&camera, paddingMB);
    if (const auto it = archives.find(key); it != archives.end())
        return it->second;
    const Subject subject{camera.name, camera.serial};
    std::shared_future<Archive> archive =
        std::async(std::launch::async, buildArchive, subject, paddingMB).share();
    return archives.emplace(key, archive).first->second;
}

bool isBuilt(const std::shared_future<Archive> &archive) {
    return archive.wait_for(std::chrono::seconds(0)) == std::future_status::ready;
}

int paddingOf(const QJsonObject &settings) {
    return std::max(0, settings.value(QStringLiteral("paddingMB")).toInt());
}

LapiReply fileURL(LapiContext &context, const LapiRequest &) {
    const QJsonObject settings = logSettings(context);
    const QString path = filePathOf(context);
    archiveOf(context.camera, paddingOf(settings)); // packing starts
    QJsonObject logs = logsState(context);
    logs.insert(QStringLiteral("filePath"), path);
    logs.insert(QStringLiteral("polls"), 0);
    logs.insert(QStringLiteral("packed"), false);
    setLogsState(context, logs);
    const QString url =
        QStringLiteral("http://%1/LAPI/V1.0/System/FileDownload/FileStream?FilePath=")
            .arg(context.camera.address.toString()) +
        (settings.value(QStringLiteral("urlWithoutPath")).toBool() ? QString() : path);
    return context.envelope(QJsonObject{{QStringLiteral("URL"), url}});
}

LapiReply packStatus(LapiContext &context, const LapiRequest &request) {
    const QJsonObject settings = logSettings(context);
    QJsonObject logs = logsState(context);
    const QString asked = request.query.startsWith(QLatin1String("FilePath="))
                              ? request.query.mid(int(qstrlen("FilePath=")))
                              : QString();
    if (!logs.contains(QStringLiteral("filePath")) ||
        asked != logs.value(QStringLiteral("filePath")).toString())
        return context.envelope(QJsonValue(), failed);
    const int polls = logs.value(QStringLiteral("polls")).toInt() + 1;
    const std::shared_future<Archive> archive = archiveOf(context.camera, paddingOf(settings));
    const bool done = !settings.value(QStringLiteral("neverPacked")).toBool() &&
                      polls > settings.value(QStringLiteral("packPolls")).toInt(defaultPackPolls) &&
                      isBuilt(archive);
    logs.insert(QStringLiteral("polls"), polls);
    logs.insert(QStringLiteral("packed"), done);
    if (done) {
        logs.insert(QStringLiteral("archiveBytes"), archive.get().bytes.size());
        logs.insert(QStringLiteral("archiveSha256"), archive.get().sha256);
    }
    setLogsState(context, logs);
    if (polls == settings.value(QStringLiteral("passwordChangedAtPoll")).toInt(-1))
        lapiChangeAdminPassword(context);
    return context.envelope(QJsonObject{{QStringLiteral("Status"), done ? packed : packing}});
}

LapiReply fileStream(LapiContext &context, const LapiRequest &request) {
    const QJsonObject settings = logSettings(context);
    if (const int status = settings.value(QStringLiteral("downloadStatus")).toInt(); status > 0)
        return {status, "text/html", "<html><body>Download failed</body></html>"};
    QJsonObject logs = logsState(context);
    const QString asked = request.query.startsWith(QLatin1String("FilePath="))
                              ? request.query.mid(int(qstrlen("FilePath=")))
                              : QString();
    if (!logs.value(QStringLiteral("packed")).toBool() ||
        asked != logs.value(QStringLiteral("filePath")).toString())
        return {404, "text/html", "<html><body>404 Not Found</body></html>"};
    logs.insert(QStringLiteral("downloads"), logs.value(QStringLiteral("downloads")).toInt() + 1);
    setLogsState(context, logs);
    // Packed: built.
    const QByteArray archive = archiveOf(context.camera, paddingOf(settings)).get().bytes;
    qCInfo(lc) << "serving a log archive of" << archive.size() << "bytes";
    return {200, "application/octet-stream", archive};
}

// Constructing these objects at program start puts the handlers into the server's route table;
// nothing here calls them directly.
const LapiHandlerRegistration fileURLRoute{"GET", "/LAPI/V1.0/System/Diagnosis/FileURL", fileURL};
const LapiHandlerRegistration packStatusRoute{"GET", "/LAPI/V1.0/System/Diagnosis/PackStatus",
                                              packStatus};
const LapiHandlerRegistration fileStreamRoute{"GET", "/LAPI/V1.0/System/FileDownload/FileStream",
                                              fileStream};
} // namespace
