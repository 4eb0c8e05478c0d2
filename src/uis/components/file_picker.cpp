#include "uis/components/file_picker.h"

#include "core/signal_wait.h"

#include <QDir>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QStandardPaths>
#include <QUrl>

#include <optional>

namespace {
Q_LOGGING_CATEGORY(lc, "file_picker")

FilePicker *installedPicker = nullptr;
// The folder of the last file chosen in this run, shared by every picker; "" before the first.
QString lastFolder;

class WindowFilePicker : public FilePicker {};
} // namespace

FilePicker &FilePicker::instance() {
    if (installedPicker)
        return *installedPicker;
    static WindowFilePicker *windowPicker = new WindowFilePicker;
    return *windowPicker;
}

void FilePicker::install(FilePicker *picker) {
    installedPicker = picker;
}

FilePicker *FilePicker::create(QQmlEngine *, QJSEngine *) {
    FilePicker *picker = &instance();
    QJSEngine::setObjectOwnership(picker, QJSEngine::CppOwnership);
    return picker;
}

QStringList FilePicker::nameFilters(const QStringList &extensions) {
    QStringList filters;
    for (const QString &extension : extensions)
        filters << QStringLiteral("*.") + extension;
    return filters;
}

QCoro::Task<QString> FilePicker::openFile(QString title, QStringList extensions) {
    return ask(false, std::move(title), {}, std::move(extensions));
}

QCoro::Task<QString> FilePicker::saveFile(QString title, QString proposedName,
                                          QStringList extensions) {
    return ask(true, std::move(title), std::move(proposedName), std::move(extensions));
}

QCoro::Task<QString> FilePicker::ask(bool save, QString title, QString proposedName,
                                     QStringList extensions) {
    qCDebug(lc) << "Asking for a file to" << (save ? "save" : "open");
    // The request goes out from the event loop, after this coroutine has started listening for the
    // answer, so that a window answering at once is not missed.
    QMetaObject::invokeMethod(
        this,
        [this, save, title, proposedName, filters = nameFilters(extensions)] {
            emit requested(save, title, proposedName, filters);
        },
        Qt::QueuedConnection);
    // The answer is caught as it is emitted; the wait also ends when the picker goes away
    // unanswered (no file chosen), so the workflow that asked never stays suspended.
    // The first answer counts, as the wait ends on it.
    std::optional<QString> chosen;
    QObject catcher;
    connect(this, &FilePicker::answered, &catcher, [&chosen](const QString &path) {
        if (!chosen)
            chosen = path;
    });
    co_await SignalWait(SignalWait::noLimit, this, &FilePicker::answered, &QObject::destroyed);
    // Only the frame's own values from here: the picker may be gone.
    co_return chosen.value_or(QString());
}

void FilePicker::answer(const QString &pathOrUrl) {
    const QUrl url(pathOrUrl);
    const QString path = url.isLocalFile() ? url.toLocalFile() : pathOrUrl;
    remember(path);
    emit answered(path);
}

void FilePicker::answerTyped(const QUrl &folder, const QString &typedName) {
    const QString path =
        resolvedTypedPath(folder.isLocalFile() ? folder.toLocalFile() : folder.path(), typedName);
    remember(path);
    emit answered(path);
}

QString FilePicker::resolvedTypedPath(const QString &folder, const QString &typedName) {
    // Surrounding blanks are a slip of the keyboard, not part of a name.
    const QString typed = typedName.trimmed();
    if (typed.isEmpty())
        return {};
    if (typed == QLatin1String("~"))
        return QDir::cleanPath(QDir::homePath());
    if (typed.startsWith(QLatin1String("~/")))
        return QDir::cleanPath(QDir::homePath() + typed.mid(1));
    if (QDir::isAbsolutePath(typed))
        return QDir::cleanPath(typed);
    return QDir::cleanPath(folder + QLatin1Char('/') + typed);
}

QUrl FilePicker::startFolder() const {
    if (!lastFolder.isEmpty() && QFileInfo(lastFolder).isDir())
        return QUrl::fromLocalFile(lastFolder);
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    if (!documents.isEmpty() && QFileInfo(documents).isDir())
        return QUrl::fromLocalFile(documents);
    return QUrl::fromLocalFile(QDir::homePath());
}

void FilePicker::forgetLastFolder() {
    lastFolder.clear();
    emit startFolderChanged();
}

void FilePicker::remember(const QString &path) {
    if (path.isEmpty())
        return;
    const QString folder = QFileInfo(path).absolutePath();
    if (folder == lastFolder)
        return;
    lastFolder = folder;
    emit startFolderChanged();
}

QCoro::Task<QString> ScriptedFilePicker::openFile(QString title, QStringList extensions) {
    requests.append({false, title, {}, extensions});
    co_return answers.isEmpty() ? QString() : answers.takeFirst();
}

QCoro::Task<QString> ScriptedFilePicker::saveFile(QString title, QString proposedName,
                                                  QStringList extensions) {
    requests.append({true, title, proposedName, extensions});
    co_return answers.isEmpty() ? QString() : answers.takeFirst();
}
