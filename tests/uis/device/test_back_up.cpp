/*
 * Runs the back-up of a camera's registration file through
 * LocalDeviceInformationDialogState::backUp() and checks the snack bar, the file on disk and its
 * access rights. A simulated camera supplies the file and a scripted picker plays the user, so a
 * run goes from the agent's answer through the check of its content to the save question and the
 * written file. The picker, the key table and the umask are process-wide, and cleanup() restores
 * them after each row. The expected file content is fetched again from the same agent rather than
 * written down here.
 */
#include "camera/tavix_api_caller.h"
#include "core/settings.h"
#include "discovery_camera_simulator.h"
#include "registration_file/aes_encryption.h"
#include "test_files.h"
#include "test_support.h"
#include "ui_test_support.h"
#include "uis/components/file_picker.h"
#include "uis/components/snack_bars.h"
#include "uis/device/local_device_information_dialog.h"

#include <QDir>
#include <QJsonObject>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>

using TestSupport::await;

namespace {

// The tests compare the whole list of shown texts with these strings, so an additional snack bar
// fails them as well as a different wording.
const QString backedUp = QStringLiteral("Registration file backed up!");
const QString communication =
    QStringLiteral("Could not communicate properly with the network camera.");
const QString keyTableMissing =
    QStringLiteral("The key table for registration files is not loaded.");

// Collects the snack bars shown while alive.
struct SnackBarSpy {
    QStringList texts;
    // The lambda holds this object's address, so a spy must stay where it was created and must not
    // be copied. The destructor disconnects while the list still exists.
    QMetaObject::Connection connection = QObject::connect(&SnackBars::instance(), &SnackBars::shown,
                                                          [this](const QString &t) { texts << t; });
    ~SnackBarSpy() { QObject::disconnect(connection); }
};

// One registered camera whose agent answers /Config with configBody (when it is not null).
struct BackUpCamera {
    QString address;
    std::unique_ptr<DiscoveryCameraSimulator> simulator;

    BackUpCamera(const QString &address_, const QJsonValue &configBody)
        : address(address_) {
        QJsonObject agent{{QStringLiteral("clientStatus"), 3}, {QStringLiteral("apiVersion"), 1}};
        // A null value leaves the key out and the agent serves its own registration file. An empty
        // string is not null: it is inserted and gives an answer of zero bytes.
        if (!configBody.isNull())
            agent.insert(QStringLiteral("configBody"), configBody);
        simulator =
            std::make_unique<DiscoveryCameraSimulator>(QList<DiscoveryCameraSimulator::Camera>{
                {address, QStringLiteral("Door"), QStringLiteral("NC-1"), QStringLiteral("SER1"),
                 QJsonObject{{QStringLiteral("agent"), agent}}}});
    }
};

QStringList filesIn(const QString &folder) {
    // Hidden files are listed too, so a temporary file left behind under a dot name would be
    // noticed.
    return QDir(folder).entryList(QDir::Files | QDir::Hidden);
}

mode_t modeOf(const QString &path) {
    struct stat info {};
    // A missing file gives a value that equals no real mode, so the comparison fails instead of
    // passing by chance.
    if (::stat(QFile::encodeName(path).constData(), &info) != 0)
        return mode_t(-1);
    // Cuts off the file type bits: a regular file with mode 0100600 gives 0600.
    return info.st_mode & 07777;
}

} // namespace

// A back-up is written only when the agent handed over a registration file that opens, readable
// by its owner only, and never over a file the user did not approve.
class TestBackUp : public QObject {
    Q_OBJECT

    mode_t savedUmask = 0;

private slots:
    void initTestCase() { AESEncryption::load(Settings::instance().keyTable); }
    // Fixes the umask whatever the shell had set. With 022 a file created in the usual way with
    // 0666 would end up as 0644, so finding 0600 shows that the back-up narrows the rights itself.
    void init() { savedUmask = ::umask(022); }
    void cleanup() {
        ::umask(savedUmask);
        // The installed picker was a local variable of the test that has just returned, so the
        // pointer has to go before anything asks for a file again.
        FilePicker::install(nullptr);
        // One row unloads the table; without loading it again the rows after it would fail for the
        // wrong reason.
        AESEncryption::load(Settings::instance().keyTable);
    }

    void onlyRegistrationFiles_data() {
        QTest::addColumn<QJsonValue>("configBody"); // null: the camera's own registration file
        QTest::addColumn<bool>("keyTable");
        QTest::addColumn<QString>("snackBar");

        // A well-formed container with complete content, sealed under a key the loaded table does
        // not have. It is turned down because it cannot be opened, not because of its shape.
        const QString unknownKey = AESEncryption::seal(
            R"({"device":{"admin_pass":"a","serial_num":"S","user":"u","pass":"p"}})",
            QByteArray("unknown-key"), QByteArray(32, '\x42'), QByteArray(16, '\x01'));
        QTest::newRow("registration file") << QJsonValue() << true << backedUp;
        QTest::newRow("zero bytes") << QJsonValue(QString()) << true << communication;
        QTest::newRow("white space")
            << QJsonValue(QStringLiteral("\r\n \n")) << true << communication;
        QTest::newRow("HTML error page")
            << QJsonValue(QStringLiteral("<html><body><h1>500 Internal Server Error</h1></body>"
                                         "</html>"))
            << true << communication;
        QTest::newRow("JSON, not a container")
            << QJsonValue(QStringLiteral("{\"result\":\"ok\"}")) << true << communication;
        QTest::newRow("container under an unknown key")
            << QJsonValue(unknownKey) << true << communication;
        // The camera's file is good here, but it cannot be checked. The back-up is then refused
        // with a message of its own instead of saving something unchecked.
        QTest::newRow("no key table to check with") << QJsonValue() << false << keyTableMissing;
    }
    void onlyRegistrationFiles() {
        QFETCH(QJsonValue, configBody);
        QFETCH(bool, keyTable);
        QFETCH(QString, snackBar);
        BackUpCamera camera(QStringLiteral("127.0.58.2"), configBody);
        QVERIFY(camera.simulator->started());
        QTemporaryDir dir;
        ScriptedFilePicker picker;
        // The answer is prepared for the failing rows as well, so if the picker were asked by
        // mistake a file would appear and the checks below would catch it.
        picker.answers << dir.filePath(QStringLiteral("backup.ini"));
        FilePicker::install(&picker);
        SnackBarSpy snackBars;
        if (!keyTable)
            AESEncryption::unload();

        LocalDeviceInformationDialogState state;
        state.setDevice(Device{camera.address, {}, {}, {}});
        await(state.backUp());

        QCOMPARE(snackBars.texts, QStringList{snackBar});
        QVERIFY(!state.backingUp());
        if (snackBar != backedUp) {
            QCOMPARE(picker.requests.size(), 0); // nothing to save, nothing asked
            QCOMPARE(filesIn(dir.path()), QStringList());
            return;
        }
        TavixAPICaller agent(camera.address);
        // Compared byte for byte with a fresh download: the file is stored exactly as the agent
        // sent it, without decoding or reformatting.
        const QByteArray expected = await(agent.getConfig());
        QCOMPARE(TestFiles::readFile(dir.filePath(QStringLiteral("backup.ini"))), expected);
        // It holds the camera's passwords: the owner's alone, though the umask allows more.
        QCOMPARE(modeOf(dir.filePath(QStringLiteral("backup.ini"))), mode_t(0600));
    }

    // The dialog approved "backup"; "backup.ini" exists: the user is asked again about that name.
    void completedNameThatExists_data() {
        QTest::addColumn<QString>("secondAnswer"); // "" = cancelled
        QTest::addColumn<QString>("written");      // "" = nothing
        QTest::newRow("asked again, cancelled") << ""
                                                << "";
        QTest::newRow("asked again, replacing approved") << "backup.ini"
                                                         << "backup.ini";
        QTest::newRow("asked again, another name") << "other.ini"
                                                   << "other.ini";
        // "fresh" becomes "fresh.ini", which does not exist yet, so there is no third question and
        // the request count stays at 2 as in the other rows.
        QTest::newRow("asked again, another name without a dot") << "fresh"
                                                                 << "fresh.ini";
    }
    void completedNameThatExists() {
        QFETCH(QString, secondAnswer);
        QFETCH(QString, written);
        BackUpCamera camera(QStringLiteral("127.0.58.3"), QJsonValue());
        QVERIFY(camera.simulator->started());
        QTemporaryDir dir;
        const QString existing = dir.filePath(QStringLiteral("backup.ini"));
        TestFiles::writeFile(existing, "keep me");
        ScriptedFilePicker picker;
        // The first answer has no suffix, so it is completed to the existing "backup.ini". The
        // second is the reply to the repeated question, and an empty string plays the cancelled
        // dialog.
        picker.answers << dir.filePath(QStringLiteral("backup"))
                       << (secondAnswer.isEmpty() ? QString() : dir.filePath(secondAnswer));
        FilePicker::install(&picker);
        SnackBarSpy snackBars;

        LocalDeviceInformationDialogState state;
        state.setDevice(Device{camera.address, {}, {}, {}});
        await(state.backUp());

        QCOMPARE(picker.requests.size(), 2);
        QCOMPARE(picker.requests[0].proposedName, QStringLiteral("tavix_cloud_rec.ini"));
        // The second question proposes the completed name, so the user sees which file would be
        // replaced.
        QCOMPARE(picker.requests[1].proposedName, QStringLiteral("backup.ini"));
        // The old content may change in one row only, the one where replacing it was approved.
        if (written != QLatin1String("backup.ini"))
            QCOMPARE(TestFiles::readFile(existing), QByteArray("keep me"));
        if (written.isEmpty()) {
            QCOMPARE(filesIn(dir.path()), QStringList{QStringLiteral("backup.ini")});
            // Cancelling is the user's own choice, so neither success nor failure is announced.
            QCOMPARE(snackBars.texts, QStringList());
        } else {
            TavixAPICaller agent(camera.address);
            QCOMPARE(TestFiles::readFile(dir.filePath(written)), await(agent.getConfig()));
            QCOMPARE(snackBars.texts, QStringList{backedUp});
        }
    }
};

NIMBORA_LOOPBACK_UI_TEST_MAIN(TestBackUp)
#include "test_back_up.moc"
