#pragma once

#include <QByteArray>
#include <QString>

// Files that hold secrets (decrypted or encrypted registration files, back-ups): written so that
// only their owner can ever read them. The content goes into a new file in the target's folder
// that is created readable and writable by the owner only, and replaces the target by a rename
// once it is completely on disk; an existing file of that name is replaced, never written into,
// so its old permissions do not carry over. A failure leaves the target as it was.
namespace PrivateFile {

// Writes bytes to path (following a symbolic link to its target as writeTarget() does). Gives ""
// on success, else the reason (a system error text).
QString write(const QString &path, const QByteArray &bytes);

// Where a write to path lands: path, or the file its symbolic links lead to. A link that the
// system itself would not follow for this user is refused (refusal says why): one in a sticky
// world-writable folder (such as the system's temporary folder) whose owner is neither the user
// nor the folder's owner, as another user can plant it there to point at one of this user's
// files. Every writer of a file the user names resolves the name here and writes to the result,
// so that no temporary file is created through a link either.
struct Target {
    QString path;
    QString refusal; // "" when the write may go to path
};
Target writeTarget(const QString &path);

} // namespace PrivateFile
