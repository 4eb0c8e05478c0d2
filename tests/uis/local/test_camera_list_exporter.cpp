/*
 * Drives CameraListExporter with a scripted file picker in place of a real dialog and compares
 * what comes out: the bytes of the file, the message, and the requests the picker recorded. A test
 * queues the picker's answers first, then exports, then reads the file back from a temporary
 * folder. Most tests go through exportRows(), which fixes the clock and waits for the result; the
 * last one enters through start() and listens for the snack bar. The picker and the language
 * outlive a single test, so init() resets both.
 */
#include "l10n/app_localizations.h"
#include "test_support.h"
#include "uis/components/file_picker.h"
#include "uis/components/snack_bars.h"
#include "uis/local/camera_list_exporter.h"

#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

// "Export list" on the Local tab: what it proposes, what it writes and what the snack bar says.
namespace {
LocalDevicesModel::Row row(const QString &address, const QString &name, const QString &mark) {
    Device device;
    device.ipAddress = address;
    device.deviceName = name;
    device.modelName = QStringLiteral("NC-100");
    device.serialNumber = QStringLiteral("SN-") + address;
    return {device, QString(), 1, mark};
}

// A file that cannot be opened reads as empty, so a missing export fails the caller's comparison.
// Opened without text mode, which leaves the \r\n line ends intact for the byte comparison.
QByteArray readAll(const QString &path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}
} // namespace

class TestCameraListExporter : public QObject {
    Q_OBJECT

private:
    // Shared by all tests of the run, so the tests use different file names; a leftover completed
    // name would bring up the second dialog.
    QTemporaryDir _dir;
    ScriptedFilePicker _picker;

    // The clock must be set before the export begins, because the proposed file name is built from
    // it: 10:42:30 ends up as 1042, without the seconds. The exporter is local and stays alive
    // until await() has the message.
    QString exportRows(const QList<LocalDevicesModel::Row> &rows) {
        CameraListExporter exporter;
        exporter.now = [] { return QDateTime(QDate(2026, 12, 15), QTime(10, 42, 30)); };
        return TestSupport::await(exporter.exportRows(rows));
    }

private slots:
    void initTestCase() {
        QVERIFY(_dir.isValid());
        FilePicker::install(&_picker);
    }
    // Runs before each data row. The empty-list row queues an answer that no dialog takes, and
    // without the clearing it would be handed to the next export; the request counts also have to
    // start at zero.
    void init() {
        _picker.answers.clear();
        _picker.requests.clear();
        AppLocalizations::setCurrent(QStringLiteral("en"));
    }
    // The picker was installed by address and is a member of this object, so it is taken out
    // before the object goes away.
    void cleanupTestCase() { FilePicker::install(nullptr); }

    // The rows as shown, with the header in the catalogue in force and the marks as shown.
    void writesTheRowsAsShown_data() {
        QTest::addColumn<QString>("language");
        QTest::addColumn<QByteArray>("expected");
        // The file starts with a UTF-8 byte order mark and ends each line, the last included, with
        // \r\n. The name holding a comma is quoted; the others are written bare.
        QTest::newRow("English")
            << "en"
            << QByteArray("\xEF\xBB\xBFIP address,Device name,Model name,Serial number,"
                          "Registration\r\n"
                          "10.0.0.2,\"Gate, north\",NC-100,SN-10.0.0.2,"
                          "Registered\r\n"
                          "10.0.0.10,玄関,NC-100,SN-10.0.0.10,Unregistered\r\n");
        // Only the header follows the language. Names and registration texts are the row's own and
        // stay as they were passed in.
        QTest::newRow("Japanese")
            << "ja"
            << QByteArray("\xEF\xBB\xBFIPアドレス,デバイス名,型番,シリアルナンバー,登録状態\r\n"
                          "10.0.0.2,\"Gate, north\",NC-100,SN-10.0.0.2,Registered\r\n"
                          "10.0.0.10,玄関,NC-100,SN-10.0.0.10,Unregistered\r\n");
    }

    void writesTheRowsAsShown() {
        QFETCH(QString, language);
        QFETCH(QByteArray, expected);
        AppLocalizations::setCurrent(language);
        const QString path = _dir.filePath(QStringLiteral("list-%1.csv").arg(language));
        _picker.answers << path;
        const QString message =
            exportRows({row(QStringLiteral("10.0.0.2"), QStringLiteral("Gate, north"),
                            QStringLiteral("Registered")),
                        row(QStringLiteral("10.0.0.10"), QStringLiteral("玄関"),
                            QStringLiteral("Unregistered"))});
        QCOMPARE(readAll(path), expected);
        // The two-argument arg() fills both places in one pass, so a percent sign in the path
        // cannot be taken for a place marker.
        QCOMPARE(message,
                 AppLocalizations::current().exportListWritten().arg(QStringLiteral("2"), path));
        QCOMPARE(_picker.requests.size(), 1);
        QVERIFY(_picker.requests.first().save);
        QCOMPARE(_picker.requests.first().proposedName,
                 QStringLiteral("cameras-20261215-1042.csv"));
        QCOMPARE(_picker.requests.first().extensions, QStringList{QStringLiteral("csv")});
    }

    // What the snack bar says in the other cases, and what is (not) written.
    void tellsWhy_data() {
        QTest::addColumn<int>("rows");
        QTest::addColumn<QString>("answer");
        // The path that must hold a list afterwards; empty means that no file is checked.
        QTest::addColumn<QString>("written");
        QTest::addColumn<QString>("message");
        QTest::addColumn<int>("dialogs");
        const QString one = _dir.filePath(QStringLiteral("one.csv"));
        QTest::newRow("one camera") << 1 << one << one << "1 camera written to " + one << 1;
        const QString bare = _dir.filePath(QStringLiteral("typed-without-extension"));
        // The completed name does not exist yet, so one dialog is enough.
        QTest::newRow("name without extension") << 2 << bare << bare + ".csv"
                                                << "2 cameras written to " + bare + ".csv" << 1;
        // With no rows the message comes without a dialog, hence the 0 at the end.
        QTest::newRow("empty list")
            << 0 << QString() << QString() << "No cameras to export: the list is empty." << 0;
        // An empty answer stands for a cancelled dialog and gives an empty message.
        QTest::newRow("cancelled") << 2 << QString() << QString() << QString() << 1;
        const QString missing = _dir.filePath(QStringLiteral("no/such/folder/list.csv"));
        // The folder does not exist, so opening the file fails after the dialog was answered. The
        // expected text is just the beginning of the message, since the path or reason may follow.
        QTest::newRow("cannot write")
            << 2 << missing << QString() << "The list could not be written: " << 1;
    }

    void tellsWhy() {
        QFETCH(int, rows);
        QFETCH(QString, answer);
        QFETCH(QString, written);
        QFETCH(QString, message);
        QFETCH(int, dialogs);
        QList<LocalDevicesModel::Row> list;
        for (int i = 0; i < rows; ++i)
            list << row(QStringLiteral("10.0.0.%1").arg(i + 1), QStringLiteral("Camera"),
                        QStringLiteral("Not Login"));
        _picker.answers << answer;
        const QString shown = exportRows(list);
        // Any text starts with an empty string, so startsWith() alone would let a cancelled export
        // show a message. The second half demands that both are empty or neither is.
        QVERIFY2(shown.startsWith(message) && (message.isEmpty() == shown.isEmpty()),
                 qPrintable(shown));
        QCOMPARE(_picker.requests.size(), dialogs);
        if (!written.isEmpty())
            QVERIFY(readAll(written).startsWith("\xEF\xBB\xBFIP address,"));
    }

    // A name typed without an extension whose completed name exists already: the dialog asks
    // again with that name proposed (its own replace question decides); cancelling keeps the file,
    // choosing it again replaces it.
    void asksBeforeReplacingACompletedName_data() {
        QTest::addColumn<bool>("replace");
        QTest::newRow("cancelled the second time") << false;
        QTest::newRow("chosen again") << true;
    }
    void asksBeforeReplacingACompletedName() {
        QFETCH(bool, replace);
        const QString bare = _dir.filePath(QStringLiteral("kept"));
        // Written afresh for each data row, since WriteOnly truncates; the replaced list of one
        // row cannot leak into the other. It is closed before the export so that its content is on
        // disk.
        QFile existing(bare + QStringLiteral(".csv"));
        QVERIFY(existing.open(QIODevice::WriteOnly));
        existing.write("the list of last week");
        existing.close();
        // The first answer lacks the extension and completes to kept.csv, which exists, so a
        // second answer is needed: the full name to replace it, or an empty one to cancel.
        _picker.answers << bare << (replace ? bare + QStringLiteral(".csv") : QString());
        const QString shown = exportRows({row(QStringLiteral("10.0.0.1"), QStringLiteral("Camera"),
                                              QStringLiteral("Registered"))});
        QCOMPARE(_picker.requests.size(), 2);
        QCOMPARE(_picker.requests.at(1).proposedName, QStringLiteral("kept.csv"));
        // The header is there exactly when the replacement was chosen; after a cancel the file
        // must not begin with it.
        QCOMPARE(readAll(bare + QStringLiteral(".csv")).startsWith("\xEF\xBB\xBFIP address,"),
                 replace);
        QCOMPARE(shown.isEmpty(), !replace);
    }

    // The action's entry: the rows of the model as they are when it is chosen, the result as a
    // snack bar.
    void startShowsASnackBar() {
        LocalDevicesModel model;
        model.insert(
            row(QStringLiteral("10.0.0.7"), QStringLiteral("Hall"), QStringLiteral("Registered")));
        const QString path = _dir.filePath(QStringLiteral("from-model.csv"));
        _picker.answers << path;
        // The spy has to be connected before start(), or a bar shown during that call would go
        // unnoticed and the wait would time out.
        QSignalSpy shown(&SnackBars::instance(), &SnackBars::shown);
        CameraListExporter exporter;
        exporter.start(&model);
        // The scripted picker answers at once, so the bar may be shown before start() returns.
        QVERIFY(shown.size() == 1 || shown.wait(5000));
        QCOMPARE(shown.first().first().toString(), QStringLiteral("1 camera written to ") + path);
        QVERIFY(readAll(path).contains("10.0.0.7,Hall,NC-100,SN-10.0.0.7,Registered"));
    }
};

// Runs with a plain core application and no GUI, which works because the scripted picker opens no
// window.
QTEST_GUILESS_MAIN(TestCameraListExporter)
#include "test_camera_list_exporter.moc"
