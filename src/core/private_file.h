#pragma once

#include <QByteArray>
#include <QString>

// Files that hold secrets (decrypted or encrypted registration files, back-ups): written so that
// only their owner can ever read them. The content goes into a new file in the target's folder
// that is created readable and writable by the owner only, and replaces the target by a rename
// once it is completely on disk; an existing file of that name is replaced, never written into,
// so its old permissions do not carry over. A failure leaves the target as it was.
namespace PrivateFile {

// Writes bytes to path (following a symbolic link to its target). Gives "" on success, else the
// reason (a system error text).
QString write(const QString &path, const QByteArray &bytes);

} // namespace PrivateFile
