/*
 * Checks the camera list's CSV text and the way it reaches the disk. Device rows go through
 * format() and write(), and the resulting file is read back by Python's csv module, so a parser
 * independent of the writer judges the quoting. Line ends and replaced files are compared byte for
 * byte instead, and a lowered file size limit stands in for a full disk. A slot whose name ends in
 * _data supplies the rows, and Qt runs the slot of the same name once for each of them.
 */
#include "discovery/camera_list_csv.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

#include <csignal>
#include <sys/resource.h>

// The camera list's CSV file: what a spreadsheet or Python's csv module reads back, and a failed
// write that leaves the file the user already had.
namespace {
// Reads a CSV file with Python's csv module and gives its rows.
QList<QStringList> readWithPython(const QString &path) {
    QProcess python;
    python.start(QStringLiteral("python3"),
                 {QStringLiteral("-c"),
                  QStringLiteral("import csv, json, sys\n"
                                 "with open(sys.argv[1], newline='', encoding='utf-8') as f:\n"
                                 "    print(json.dumps(list(csv.reader(f))))\n"),
                  path});
    // A Python that does not start, hangs for 30 seconds or exits with an error gives no rows,
    // which the caller notices by its row count.
    if (!python.waitForFinished(30000) || python.exitCode() != 0)
        return {};
    QList<QStringList> rows;
    const QJsonArray lines = QJsonDocument::fromJson(python.readAllStandardOutput()).array();
    for (const auto &line : lines) {
        QStringList fields;
        for (const auto &value : line.toArray())
            fields << value.toString();
        rows << fields;
    }
    return rows;
}

// A file that cannot be opened reads as empty, so callers compare against content that is not
// empty or they could not tell the two apart.
QByteArray readAll(const QString &path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Lowers the largest file this process may write (as root too) for the life of the object.
struct FileSizeLimit {
    // The limits found on entry, which the destructor puts back.
    rlimit saved{};
    explicit FileSizeLimit(rlim_t bytes) {
        getrlimit(RLIMIT_FSIZE, &saved);
        // Going over the limit raises SIGXFSZ, whose default action ends the process. With the
        // signal ignored, the write call fails with an error instead, and that is the failure the
        // test wants to see.
        std::signal(SIGXFSZ, SIG_IGN);
        rlimit lowered = saved;
        // Only the soft limit goes down. The hard limit stays, because a process without
        // privileges could not raise it again afterwards.
        lowered.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &lowered);
    }
    ~FileSizeLimit() { setrlimit(RLIMIT_FSIZE, &saved); }
};
} // namespace

class TestCameraListCsv : public QObject {
    Q_OBJECT

private:
    // Shared by the tests that expect to succeed; each uses a file name of its own, so their order
    // does not matter.
    QTemporaryDir _dir;

private slots:
    // A skip here skips every test of the class, including those that never start Python.
    void initTestCase() {
        QVERIFY(_dir.isValid());
        if (QStandardPaths::findExecutable(QStringLiteral("python3")).isEmpty())
            QSKIP("python3 is needed to read the files back (scripts/bootstrap)");
    }

    // Whatever a camera calls itself comes back field for field; only a field that a spreadsheet
    // would run as a formula gets its guarding "'".
    void roundTripsThroughPython_data() {
        // "name" is what the camera reports and "readBack" is the field Python must return once
        // the CSV quoting is undone, so the two differ only where the writer changed the text
        // itself.
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("readBack");
        QTest::newRow("plain") << "Entrance"
                               << "Entrance";
        QTest::newRow("comma") << "Gate 1, north"
                               << "Gate 1, north";
        QTest::newRow("quotes") << "The \"big\" hall"
                                << "The \"big\" hall";
        QTest::newRow("only a quote") << "\""
                                      << "\"";
        QTest::newRow("Japanese") << "正面玄関カメラ"
                                  << "正面玄関カメラ";
        QTest::newRow("Japanese, comma and quote") << "倉庫,\"第2\""
                                                   << "倉庫,\"第2\"";
        // Control characters from a camera are written as visible escapes.
        QTest::newRow("line break") << "first\nsecond"
                                    << "first\\nsecond";
        QTest::newRow("CR LF") << "first\r\nsecond"
                               << "first\\r\\nsecond";
        QTest::newRow("terminal title and clear") << "cam\x1b]0;owned\x07\x1b[2J"
                                                  << "cam\\x1b]0;owned\\x07\\x1b[2J";
        // U+009B is the one-character form of ESC [, so a terminal could obey the "2J" after it.
        // Both characters here are expected with four hex digits, while the ASCII controls above
        // get \x and two.
        QTest::newRow("C1 control and line separator") << "a\u009b2Jb\u2028c"
                                                       << "a\\u009b2Jb\\u2028c";
        // The tab becomes a backslash and a "t", so the field no longer starts with a character
        // that needs the guard, and no "'" is expected although "=" follows.
        QTest::newRow("leading tab") << "\t=1+1"
                                     << "\\t=1+1";
        QTest::newRow("surrounding blanks") << "  lobby  "
                                            << "  lobby  ";
        QTest::newRow("empty") << ""
                               << "";
        // Guard and quoting meet in one field: the "'" goes in front, and the inner quotes must
        // still survive.
        QTest::newRow("formula") << "=HYPERLINK(\"http://x\")"
                                 << "'=HYPERLINK(\"http://x\")";
        QTest::newRow("plus") << "+1"
                              << "'+1";
        QTest::newRow("minus") << "-cam"
                               << "'-cam";
        QTest::newRow("at") << "@SUM(A1)"
                            << "'@SUM(A1)";
        // The fullwidth signs are code points of their own (U+FF1D here), so a test for the ASCII
        // signs alone would let these four rows through unguarded.
        QTest::newRow("fullwidth equals") << "＝HYPERLINK(\"http://x\")"
                                          << "'＝HYPERLINK(\"http://x\")";
        QTest::newRow("fullwidth plus") << "＋1"
                                        << "'＋1";
        QTest::newRow("fullwidth minus") << "－cam"
                                         << "'－cam";
        QTest::newRow("fullwidth at") << "＠SUM(A1)"
                                      << "'＠SUM(A1)";
    }

    void roundTripsThroughPython() {
        QFETCH(QString, name);
        QFETCH(QString, readBack);
        Device device;
        device.ipAddress = QStringLiteral("192.168.0.10");
        device.deviceName = name;
        // The comma forces quoting in a second column, so a badly quoted name would also shift the
        // fields after it.
        device.modelName = QStringLiteral("NC-200, outdoor");
        device.serialNumber = QStringLiteral("SN0001");
        const QList<CameraListCsv::Row> rows{{device, QStringLiteral("登録済")}};
        const QString path = _dir.filePath(QStringLiteral("round-trip.csv"));
        QCOMPARE(
            CameraListCsv::write(path, CameraListCsv::format(CameraListCsv::englishHeader(), rows)),
            QString());

        const QList<QStringList> read = readWithPython(path);
        // The header and one camera. A failed read gives 0 rows and stops here, before at() is
        // used on an empty list.
        QCOMPARE(read.size(), 2);
        QCOMPARE(read.at(0), CameraListCsv::englishHeader());
        QCOMPARE(read.at(1), (QStringList{QStringLiteral("192.168.0.10"), readBack,
                                          QStringLiteral("NC-200, outdoor"),
                                          QStringLiteral("SN0001"), QStringLiteral("登録済")}));
    }

    void linesEndInCrLf() {
        Device device;
        device.ipAddress = QStringLiteral("10.0.0.1");
        // Checked on the bytes, since the csv reader accepts other line ends too. The device has
        // only an address, so the four empty fields after it leave four bare commas.
        const QByteArray text =
            CameraListCsv::format(CameraListCsv::englishHeader(), {{device, QString()}});
        QCOMPARE(text, QByteArray("IP address,Device name,Model name,Serial number,Registration\r\n"
                                  "10.0.0.1,,,,\r\n"));
    }

    // A write that fails leaves the file that was there as it was, and no half-written file.
    void writeFailureKeepsTheExistingFile_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("sizeLimited");
        QTest::newRow("disk full (file size limit)") << "full.csv" << true;
        QTest::newRow("missing folder") << "missing/list.csv" << false;
    }

    void writeFailureKeepsTheExistingFile() {
        QFETCH(QString, name);
        QFETCH(bool, sizeLimited);
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString path = dir.filePath(name);
        const QByteArray previous("the list written yesterday\r\n");
        if (sizeLimited) {
            // The block closes the file, which flushes the old content to disk before the write
            // under test begins.
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(previous);
        }
        QList<CameraListCsv::Row> rows;
        for (int i = 0; i < 200; ++i) {
            Device device;
            device.ipAddress = QStringLiteral("10.0.%1.%2").arg(i / 250).arg(i % 250 + 1);
            device.deviceName = QStringLiteral("Camera number %1 of the big site").arg(i);
            rows.append({device, QString()});
        }
        const QByteArray content = CameraListCsv::format(CameraListCsv::englishHeader(), rows);

        QString error;
        {
            // The limit ends with this block, so it covers the write and not the checks or the
            // test's own output after it.
            std::optional<FileSizeLimit> limit;
            if (sizeLimited)
                limit.emplace(1024);
            error = CameraListCsv::write(path, content);
        }
        QVERIFY(!error.isEmpty());
        if (sizeLimited) {
            QCOMPARE(readAll(path), previous);
            // No temporary file is left beside it.
            QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList{name});
        } else {
            // With no earlier file to keep, the rule left to check is that the failed write
            // creates none.
            QVERIFY(!QFile::exists(path));
        }
    }

    void replacesAnExistingFile() {
        const QString path = _dir.filePath(QStringLiteral("replaced.csv"));
        // The first content is the longer one, so a write that did not drop the old bytes would
        // leave a tail behind "new".
        QCOMPARE(CameraListCsv::write(path, "old and longer content\r\n"), QString());
        QCOMPARE(CameraListCsv::write(path, "new\r\n"), QString());
        QCOMPARE(readAll(path), QByteArray("new\r\n"));
    }

    void proposedName_data() {
        QTest::addColumn<QDateTime>("now");
        QTest::addColumn<QString>("name");
        // Single digits are padded with zeros, and the 59 seconds are dropped, not rounded up to
        // 0908.
        QTest::newRow("morning") << QDateTime(QDate(2026, 1, 5), QTime(9, 7, 59))
                                 << "cameras-20260105-0907.csv";
        QTest::newRow("evening") << QDateTime(QDate(2026, 12, 15), QTime(23, 59))
                                 << "cameras-20261215-2359.csv";
    }

    void proposedName() {
        QFETCH(QDateTime, now);
        QFETCH(QString, name);
        QCOMPARE(CameraListCsv::proposedName(now), name);
    }
};

QTEST_GUILESS_MAIN(TestCameraListCsv)
#include "test_camera_list_csv.moc"
