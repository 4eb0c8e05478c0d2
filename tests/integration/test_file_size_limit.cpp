#include "camera_simulator_process.h"
#include "core/private_file.h"
#include "core/settings.h"
#include "l10n/app_localizations.h"
#include "registration_file/aes_encryption.h"
#include "test_files.h"
#include "ui_test_support.h"
#include "uis/components/file_picker.h"
#include "uis/device/local_device_information_dialog.h"
#include "uis/registration_file/change_setting_file_dialog.h"

#include <QDir>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <sys/resource.h>

// Every writer of a file holding a secret (the information dialog's back-up, the registration-file
// dialog, `nimbora-cli file decrypt` and `agent backup`) when the disk fills up half-way: the
// write fails (the file size limit of the process stands in for a full disk, with SIGXFSZ
// ignored so the failing write returns EFBIG as on a full disk), the user's existing file of that
// name keeps its content, no cut file or temporary is left, and the failure is told.

namespace {

using namespace UiTestSupport;
using namespace TestFiles;

// Small enough that every file written here passes it.
constexpr rlim_t fileSizeLimit = 8;

const QByteArray previousContent = "the user's previous file, to be kept whole";

// The limit for this process while it lives (and SIGXFSZ ignored).
class FileSizeLimit {
public:
    FileSizeLimit() {
        ::getrlimit(RLIMIT_FSIZE, &_saved);
        _handler = std::signal(SIGXFSZ, SIG_IGN);
        rlimit lowered = _saved;
        lowered.rlim_cur = fileSizeLimit;
        ::setrlimit(RLIMIT_FSIZE, &lowered);
    }
    ~FileSizeLimit() {
        ::setrlimit(RLIMIT_FSIZE, &_saved);
        std::signal(SIGXFSZ, _handler);
    }
    FileSizeLimit(const FileSizeLimit &) = delete;
    FileSizeLimit &operator=(const FileSizeLimit &) = delete;

private:
    rlimit _saved{};
    void (*_handler)(int) = nullptr;
};

// nimbora-cli with the limit in force from its start.
struct LimitedRun {
    int status = -1;
    QByteArray err;
};
LimitedRun limitedCli(const QStringList &arguments) {
    QProcess process;
    process.setChildProcessModifier([] {
        std::signal(SIGXFSZ, SIG_IGN);
        rlimit limit{};
        ::getrlimit(RLIMIT_FSIZE, &limit);
        limit.rlim_cur = fileSizeLimit;
        ::setrlimit(RLIMIT_FSIZE, &limit);
    });
    process.start(QStringLiteral(NIMBORA_CLI), arguments);
    process.closeWriteChannel();
    if (!process.waitForFinished(60000)) {
        process.kill();
        process.waitForFinished(5000);
        return {};
    }
    return {process.exitCode(), process.readAllStandardError()};
}

// The folder holds the user's file, unchanged, and nothing else.
bool onlyThePreviousFile(const QString &folder, const QString &name) {
    const QStringList entries =
        QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
    return entries == QStringList{name} && readFile(QDir(folder).filePath(name)) == previousContent;
}
} // namespace

class TestFileSizeLimit : public QObject {
    Q_OBJECT

    std::unique_ptr<CameraSimulatorProcess> _simulator;
    QTemporaryDir _inputs;

private slots:
    void initTestCase() {
        AESEncryption::load(Settings::instance().keyTable);
        AppLocalizations::setCurrent(QStringLiteral("en"));
        _simulator = std::make_unique<CameraSimulatorProcess>(QList<CameraSimulatorProcess::Camera>{
            {QStringLiteral("127.0.63.2"), QStringLiteral("Door"), QStringLiteral("NC-1"),
             QStringLiteral("SER-63-2"), CameraSimulatorProcess::agentSettings(3, 100000)}});
        QVERIFY(_simulator->started());
        writeFile(_inputs.filePath(QStringLiteral("registration.ini")),
                  AESEncryption::encryptNow(
                      QStringLiteral(R"({"device":{"admin_pass":"a-secret","serial_num":"S",)"
                                     R"("user":"u","pass":"p"}})"))
                      .toUtf8());
    }

    // The one writer below them all.
    void privateFile_data() {
        QTest::addColumn<bool>("existing");
        QTest::newRow("replacing the user's file") << true;
        QTest::newRow("a new file") << false;
    }
    void privateFile() {
        QFETCH(bool, existing);
        QTemporaryDir folder;
        const QString path = folder.filePath(QStringLiteral("backup.ini"));
        if (existing)
            writeFile(path, previousContent);
        QString error;
        {
            FileSizeLimit limit;
            error = PrivateFile::write(path, QByteArray(64 * 1024, 'x'));
        }
        QVERIFY(!error.isEmpty());
        if (existing)
            QVERIFY(onlyThePreviousFile(folder.path(), QStringLiteral("backup.ini")));
        else
            QVERIFY(QDir(folder.path())
                        .isEmpty(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot));
    }

    // The command line: one line on standard error, status 1, the user's file kept.
    void commandLine_data() {
        QTest::addColumn<QStringList>("arguments"); // "@out" for the output file
        QTest::addColumn<QString>("expected");
        QTest::newRow("file decrypt")
            << QStringList{"file", "decrypt", _inputs.filePath(QStringLiteral("registration.ini")),
                           "-o", "@out"}
            << "Cannot write";
        QTest::newRow("agent backup")
            << QStringList{"agent", "backup", "127.0.63.2", "-o", "@out"} << "Unable to write";
    }
    void commandLine() {
        QFETCH(QStringList, arguments);
        QFETCH(QString, expected);
        QTemporaryDir folder;
        const QString out = folder.filePath(QStringLiteral("out.ini"));
        writeFile(out, previousContent);
        arguments.replaceInStrings(QStringLiteral("@out"), out);
        const LimitedRun run = limitedCli(arguments);
        QCOMPARE(run.status, 1);
        QCOMPARE(run.err.count('\n'), 1);
        QVERIFY2(run.err.contains(expected.toUtf8()), run.err.constData());
        QVERIFY(!run.err.contains("a-secret"));
        QVERIFY(onlyThePreviousFile(folder.path(), QStringLiteral("out.ini")));
    }

    // The registration-file dialog ends in its write-error step.
    void registrationFileDialog() {
        QTemporaryDir folder;
        const QString out = folder.filePath(QStringLiteral("opened.json"));
        writeFile(out, previousContent);
        ScriptedFilePicker picker;
        picker.answers = {_inputs.filePath(QStringLiteral("registration.ini")), out};
        FilePicker::install(&picker);
        ChangeSettingFileDialogState state;
        state.setEncrypt(false);
        {
            FileSizeLimit limit;
            state.next();
            QVERIFY(waitFor([&] { return state.ended(); }));
        }
        FilePicker::install(nullptr);
        QCOMPARE(state.step(), ChangeSettingFileDialogState::Step::showingErrorFileWrite);
        QVERIFY(!state.endButtonText().isEmpty());
        QVERIFY(onlyThePreviousFile(folder.path(), QStringLiteral("opened.json")));
    }

    // The information dialog's back-up says that it could not write, and no "Backed up".
    void backUp() {
        QTemporaryDir folder;
        const QString out = folder.filePath(QStringLiteral("backup.ini"));
        writeFile(out, previousContent);
        ScriptedFilePicker picker;
        picker.answers = {out};
        FilePicker::install(&picker);
        LocalDeviceInformationDialogState state;
        state.setDevice(Device{QStringLiteral("127.0.63.2"), {}, {}, {}});
        QSignalSpy failed(&state, &LocalDeviceInformationDialogState::writeFailed);
        {
            FileSizeLimit limit;
            state._getConfig();
            QVERIFY(waitFor([&] { return !state.backingUp(); }));
        }
        FilePicker::install(nullptr);
        QCOMPARE(failed.size(), 1);
        QVERIFY(onlyThePreviousFile(folder.path(), QStringLiteral("backup.ini")));
    }
};

NIMBORA_LOOPBACK_UI_TEST_MAIN(TestFileSizeLimit)
#include "test_file_size_limit.moc"
