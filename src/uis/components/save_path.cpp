/*
 * Asks the file picker for a name until the user cancels, approves a name in the dialog, or gives
 * one whose completed form is free.
 */
#include "uis/components/save_path.h"

#include "uis/components/file_picker.h"

#include <QFileInfo>
#include <QLoggingCategory>
#include <QStringList>

namespace {
Q_LOGGING_CATEGORY(lc, "save_path")
}

QString SavePath::completed(const QString &chosenPath, const QString &extension) {
    // Dots in folder names don't count: "/x.d/a" with "ini" becomes "/x.d/a.ini", while "a.txt"
    // stays as it is.
    if (QFileInfo(chosenPath).fileName().contains(QLatin1Char('.')))
        return chosenPath;
    return chosenPath + QLatin1Char('.') + extension;
}

QCoro::Task<QString> SavePath::choose(QString title, QString proposedName, QString extension) {
    const QStringList extensions(extension);
    QString proposal = proposedName;
    for (;;) {
        const QString chosen =
            co_await FilePicker::instance().saveFile(title, proposal, extensions);
        if (chosen.isEmpty())
            co_return QString();
        const QString path = completed(chosen, extension);
        // The dialog approved the name as typed; a completed name is new to it and asked about.
        if (path == chosen || !QFileInfo::exists(path))
            co_return path;
        qCInfo(lc) << "the completed name exists already; asking again";
        // Accepting this proposal unchanged ends the loop, since its dot makes path equal chosen.
        proposal = QFileInfo(path).fileName();
    }
}
