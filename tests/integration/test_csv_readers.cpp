// The camera list as readers written by others take it: Python's csv module and LibreOffice's
// import (headless, in a network namespace of its own), for the Local tab's file (UTF-8 with a
// byte-order mark) and `nimbora-cli discover --csv` (UTF-8, no mark). Every field comes back as
// the list shows it (a formula-like name with its guarding "'"), Japanese names included, and the
// mark never leaks into the first cell.

#include "camera_simulator_process.h"
#include "cli_run.h"
#include "core/printable_text.h"
#include "discovery/camera_list_csv.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <unistd.h>

namespace {
using Table = QList<QStringList>;

const char *pythonReader = "import csv, json, sys\n"
                           "with open(sys.argv[1], encoding=sys.argv[2], newline='') as f:\n"
                           "    print(json.dumps(list(csv.reader(f))))\n";

// The rows Python's csv module reads from the file; empty when it could not.
Table readWithPython(const QString &path, const QString &encoding) {
    QProcess python;
    python.start(QStringLiteral("python3"), {"-c", pythonReader, path, encoding});
    if (!python.waitForFinished(30000) || python.exitCode() != 0)
        return {};
    Table table;
    for (const QJsonValue &row : QJsonDocument::fromJson(python.readAllStandardOutput()).array()) {
        QStringList fields;
        for (const QJsonValue &value : row.toArray())
            fields << value.toString();
        table << fields;
    }
    return table;
}

bool writeFile(const QString &path, const QByteArray &bytes) {
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

Device camera(const QString &ip, const QString &name, const QString &model) {
    return Device{ip, name, model, "SN-" + ip};
}

// What a reader should see: the fields as the list holds them, control characters written as
// visible escapes and formula-like fields guarded.
Table expectedTable(const QStringList &header, const QList<CameraListCsv::Row> &rows) {
    Table table{header};
    for (const CameraListCsv::Row &row : rows) {
        QStringList fields;
        for (const QString &raw :
             {row.device.ipAddress, row.device.deviceName, row.device.modelName,
              row.device.serialNumber, row.registration}) {
            const QString value = PrintableText::escaped(raw);
            fields << (value.startsWith('=') || value.startsWith('+') || value.startsWith('-') ||
                               value.startsWith('@')
                           ? "'" + value
                           : value);
        }
        table << fields;
    }
    return table;
}

const QList<CameraListCsv::Row> trickyRows{
    {camera("10.0.0.2", "Gate, north", "NC-100"), "Registered"},
    {camera("10.0.0.3", QStringLiteral("玄関カメラ"), QStringLiteral("NC-200型")), "Unregistered"},
    {camera("10.0.0.4", "Say \"cheese\"", "NC-100"), ""},
    {camera("10.0.0.5", "two\nlines", " padded "), "Registered"},
    {camera("10.0.0.6", "=HYPERLINK(\"x\")", "-5"), "Registered"},
};
} // namespace

class TestCsvReaders : public QObject {
    Q_OBJECT

    QTemporaryDir _folder;

private slots:
    void initTestCase() {
        if (QStandardPaths::findExecutable(QStringLiteral("python3")).isEmpty())
            QSKIP("python3 is not installed: the CSV files are not checked with its csv module");
        QVERIFY(_folder.isValid());
    }

    void exportedFileReadByPython() {
        const QString path = _folder.filePath("export.csv");
        QVERIFY(
            writeFile(path, CameraListCsv::utf8ByteOrderMark +
                                CameraListCsv::format(CameraListCsv::englishHeader(), trickyRows)));
        QCOMPARE(readWithPython(path, "utf-8-sig"),
                 expectedTable(CameraListCsv::englishHeader(), trickyRows));
    }

    void exportedFileReadByLibreOffice() {
        if (QStandardPaths::findExecutable(QStringLiteral("soffice")).isEmpty())
            QSKIP("LibreOffice (soffice) is not installed: the CSV import is not checked with it");
        if (geteuid() != 0 || QStandardPaths::findExecutable(QStringLiteral("unshare")).isEmpty())
            QSKIP("LibreOffice runs only in a network namespace of its own, which needs root");
        const QString path = _folder.filePath("import.csv");
        const QStringList japaneseHeader{QStringLiteral("IPアドレス"), QStringLiteral("デバイス名"),
                                         QStringLiteral("型番"), QStringLiteral("シリアルナンバー"),
                                         QStringLiteral("登録状態")};
        QVERIFY(writeFile(path, CameraListCsv::utf8ByteOrderMark +
                                    CameraListCsv::format(japaneseHeader, trickyRows)));
        // Imported as UTF-8 CSV and saved again as CSV with every text field quoted: what
        // LibreOffice made of each cell.
        QProcess office;
        office.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        office.start(QStringLiteral("unshare"),
                     {"-n", "soffice", "--headless", "--norestore",
                      "-env:UserInstallation=file://" + _folder.filePath("profile"),
                      "--infilter=CSV:44,34,76,1", "--convert-to",
                      "csv:Text - txt - csv (StarCalc):44,34,76,1,,0,true,true", "--outdir",
                      _folder.filePath("out"), path});
        QVERIFY(office.waitForFinished(120000));
        QCOMPARE(office.exitCode(), 0);
        QCOMPARE(readWithPython(_folder.filePath("out/import.csv"), "utf-8"),
                 expectedTable(japaneseHeader, trickyRows));
    }

    // The command line's list, from a discovery of simulated cameras, one with a Japanese name
    // announced percent-encoded.
    void discoverOutputReadByPython() {
        CameraSimulatorProcess cameras({{"127.0.59.10",
                                         QStringLiteral("玄関カメラ"),
                                         "NC-200",
                                         "SN-CSV-10",
                                         {{"discoveryPercentName", true}}},
                                        {"127.0.59.11", "Gate,north", "NC-100", "SN-CSV-11", {}}},
                                       {"--parts", "ws-discovery"});
        QVERIFY(cameras.started());
        Table found;
        for (const QString address : {"127.0.59.10", "127.0.59.11"}) {
            const CliRun::Run run = CliRun::cli(
                {"discover", "--bind", "127.0.0.1", "--to", address, "--seconds", "2", "--csv"});
            QCOMPARE(run.status, 0);
            const QString path = _folder.filePath("discover.csv");
            QVERIFY(writeFile(path, run.out.toUtf8()));
            QVERIFY(!run.out.toUtf8().startsWith(CameraListCsv::utf8ByteOrderMark));
            const Table table = readWithPython(path, "utf-8");
            QCOMPARE(table.size(), 2);
            QCOMPARE(table.first(), CameraListCsv::englishHeader());
            found << table.last().mid(0, 4);
        }
        QCOMPARE(found, (Table{{"127.0.59.10", QStringLiteral("玄関カメラ"), "NC-200", "SN-CSV-10"},
                               {"127.0.59.11", "Gate,north", "NC-100", "SN-CSV-11"}}));
    }
};

QTEST_GUILESS_MAIN(TestCsvReaders)
#include "test_csv_readers.moc"
