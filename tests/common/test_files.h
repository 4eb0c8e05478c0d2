#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>
#include <QtGlobal>

// Files of the tests: the registration-file fixtures and small whole-file reads and writes.
namespace TestFiles {

inline const QString kFixtures =
    QStringLiteral(NIMBORA_SOURCE_DIR) + QStringLiteral("/tests/fixtures/registration_files/");

// A registration-file fixture; a missing one ends the test program.
inline QByteArray readFixture(const QString &name) {
    QFile file(kFixtures + name);
    if (!file.open(QIODevice::ReadOnly))
        qFatal("missing fixture %s", qPrintable(name));
    return file.readAll();
}

// A file's bytes, or "<missing>" when it cannot be read (so comparisons fail readably).
inline QByteArray readFile(const QString &path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

inline void writeFile(const QString &path, const QByteArray &content) {
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        qFatal("cannot write %s", qPrintable(path));
    file.write(content);
}

} // namespace TestFiles
