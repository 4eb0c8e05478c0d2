#pragma once

#include <QCoroTask>
#include <QString>

// Where to save a file the user is asked for, with its extension. A name typed without one gets
// the extension added; when a file of that completed name exists already the user is asked again,
// with the completed name proposed, so the file dialog's own question about replacing it is the one
// that decides: nothing is replaced that the user did not approve.
namespace SavePath {

// The path to write to, or "" when the user cancelled. extension is without the dot ("ini").
QCoro::Task<QString> choose(QString title, QString proposedName, QString extension);

// chosenPath with ".extension" added when its file name has no dot.
QString completed(const QString &chosenPath, const QString &extension);

} // namespace SavePath
