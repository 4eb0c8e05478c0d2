#include "core/private_file.h"
#include "discovery/camera_list_csv.h"
#include "workflows/logs_retrieval.h"

#include "test_files.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <functional>
#include <sys/stat.h>
#include <unistd.h>

namespace {
mode_t modeOf(const QString &path) {
    struct stat info {};
    if (::stat(QFile::encodeName(path).constData(), &info) != 0)
        return mode_t(-1);
    return info.st_mode & 07777;
}

// The writers of files the user names; each gives "" on success, else why it failed.
using Writer = std::function<QString(const QString &path, const QByteArray &bytes)>;
} // namespace

Q_DECLARE_METATYPE(Writer)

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

    // Another user plants a link in a sticky world-writable folder (as the system's temporary
    // folder is) that points at one of this user's files, under the name the user is about to
    // save to: no writer follows it, the file stays as it was and no temporary file is left.
    // The same link made by the user, or by the folder's owner, is followed as before.
    void linkOfAnotherUserInASharedFolder_data() {
        QTest::addColumn<Writer>("writer");
        QTest::newRow("private file") << Writer(PrivateFile::write);
        QTest::newRow("camera list") << Writer(CameraListCsv::write);
        QTest::newRow("log archive") << Writer([](const QString &path, const QByteArray &bytes) {
            return LogsRetrieval::writeArchive(path, bytes).value_or(QString());
        });
    }
    void linkOfAnotherUserInASharedFolder() {
        QFETCH(Writer, writer);
        if (::geteuid() != 0)
            QSKIP("planting a link owned by another user needs root");
        QTemporaryDir folder;
        const QString shared = folder.filePath(QStringLiteral("tmp"));
        QVERIFY(QDir(folder.path()).mkdir(QStringLiteral("tmp")));
        QCOMPARE(::chmod(QFile::encodeName(shared).constData(), 01777), 0);
        const QString victim = folder.filePath(QStringLiteral("shadow"));
        TestFiles::writeFile(victim, "root's own file");
        const QString link = shared + QStringLiteral("/cameras.csv");
        QVERIFY(QFile::link(victim, link));
        const uid_t nobody = 65534;
        QCOMPARE(::lchown(QFile::encodeName(link).constData(), nobody, nobody), 0);

        QVERIFY(!writer(link, "bytes the camera chose").isEmpty());
        QCOMPARE(TestFiles::readFile(victim), QByteArray("root's own file"));
        QCOMPARE(QDir(shared).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                 QStringList{QStringLiteral("cameras.csv")});
        QCOMPARE(QDir(folder.path()).entryList(QDir::Files | QDir::Hidden),
                 QStringList{QStringLiteral("shadow")});

        // The user's own link.
        QCOMPARE(::lchown(QFile::encodeName(link).constData(), ::geteuid(), ::getegid()), 0);
        QCOMPARE(writer(link, "chosen by the user"), QString());
        QCOMPARE(TestFiles::readFile(victim), QByteArray("chosen by the user"));
        QVERIFY(QFileInfo(link).isSymLink());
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
