#include "core/private_file.h"

#include "test_files.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <sys/stat.h>

namespace {
mode_t modeOf(const QString &path) {
    struct stat info {};
    if (::stat(QFile::encodeName(path).constData(), &info) != 0)
        return mode_t(-1);
    return info.st_mode & 07777;
}
} // namespace

// Files that hold secrets are readable by their owner only, whatever the umask and whatever the
// permissions of the file they replace; a failed write leaves the target as it was.
class TestPrivateFile : public QObject {
    Q_OBJECT

    mode_t savedUmask = 0;

private slots:
    void init() { savedUmask = ::umask(0); } // the most permissive umask there is
    void cleanup() { ::umask(savedUmask); }

    void ownerOnly_data() {
        QTest::addColumn<QString>("existing"); // "", or the mode of a file already there
        QTest::newRow("new file") << "";
        QTest::newRow("replaces a world-readable file") << "0644";
        QTest::newRow("replaces a world-writable file") << "0666";
        QTest::newRow("replaces an owner-only file") << "0600";
    }
    void ownerOnly() {
        QFETCH(QString, existing);
        QTemporaryDir folder;
        const QString path = folder.filePath(QStringLiteral("decrypted.json"));
        if (!existing.isEmpty()) {
            TestFiles::writeFile(path, "old");
            QCOMPARE(::chmod(QFile::encodeName(path).constData(), existing.toUInt(nullptr, 8)), 0);
        }
        const QByteArray secret = "{\"device\":{\"admin_pass\":\"s3cret\"}}";
        QCOMPARE(PrivateFile::write(path, secret), QString());
        QCOMPARE(TestFiles::readFile(path), secret);
        QCOMPARE(modeOf(path), mode_t(0600));
        // No temporary is left beside it.
        QCOMPARE(QDir(folder.path()).entryList(QDir::Files | QDir::Hidden),
                 QStringList{QStringLiteral("decrypted.json")});
    }

    // Through a symbolic link the link's target is replaced, owner-only, and the link stays.
    void followsSymbolicLink() {
        QTemporaryDir folder;
        const QString target = folder.filePath(QStringLiteral("real.ini"));
        const QString link = folder.filePath(QStringLiteral("link.ini"));
        TestFiles::writeFile(target, "old");
        QVERIFY(QFile::link(target, link));
        QCOMPARE(PrivateFile::write(link, "new"), QString());
        QVERIFY(QFileInfo(link).isSymLink());
        QCOMPARE(TestFiles::readFile(target), QByteArray("new"));
        QCOMPARE(modeOf(target), mode_t(0600));
    }

    void failureLeavesTargetAlone_data() {
        QTest::addColumn<QString>("where"); // "missing folder", "folder", "read-only folder"
        QTest::newRow("folder does not exist") << "missing folder";
        QTest::newRow("the path is a folder") << "folder";
    }
    void failureLeavesTargetAlone() {
        QFETCH(QString, where);
        QTemporaryDir folder;
        QString path;
        if (where == QLatin1String("missing folder")) {
            path = folder.filePath(QStringLiteral("no/such/folder/file.ini"));
        } else {
            path = folder.filePath(QStringLiteral("sub"));
            QVERIFY(QDir(folder.path()).mkdir(QStringLiteral("sub")));
        }
        QVERIFY(!PrivateFile::write(path, "secret").isEmpty());
        QStringList left =
            QDir(folder.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
        left.removeAll(QStringLiteral("sub"));
        QCOMPARE(left, QStringList());
    }
};

QTEST_GUILESS_MAIN(TestPrivateFile)
#include "test_private_file.moc"
