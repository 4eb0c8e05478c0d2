// The log retrieval workflow against a simulated camera that packs a real archive, on a scaled
// clock, with the save dialog answered by the test.

#include "core/clock.h"
#include "l10n/app_localizations.h"
#include "lapi_simulated_camera.h"
#include "test_support.h"
#include "ui_test_support.h"
#include "uis/components/file_picker.h"
#include "uis/device/logs_receiver_dialog.h"
#include "workflows/logs_retrieval.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTest>

#include <cstring>
#include <memory>

#include <csignal>
#include <sys/resource.h>

namespace {
// Linux treats the whole 127 block as loopback, so the simulator can take an address of its own
// without any network set-up. The "nobody there" row of passwordCheck uses a neighbouring address
// on which this test starts nothing.
const QString cameraAddress = QStringLiteral("127.0.12.4");
// One second of the workflow lasts a millisecond of real time. Its ten-minute packing bound thus
// takes about 600 s * 0.001 = 0.6 s, well inside the 20 s that the tests wait, which are real
// time.
constexpr double timeScale = 0.001;

using Step = LogsReceiverDialogState::Step;
using ErrorCode = LogsReceiverDialogState::ErrorCode;

// A figure of /proc/self/status ("VmRSS", "VmHWM"), in kB.
qint64 statusKilobytes(const char *name) {
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith(QByteArray(name) + ':'))
            return line.mid(qsizetype(std::strlen(name)) + 1)
                .trimmed()
                .split(' ')
                .value(0)
                .toLongLong();
    }
    return -1;
}

// A file that cannot be opened gives a marker text instead of an empty array, so a comparison
// fails with a readable reason and an empty file is not confused with a missing one.
QByteArray fileBytes(const QString &path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("(unreadable)");
}
} // namespace

class TestLogsReceiverDialog : public QObject {
    Q_OBJECT

    std::unique_ptr<LapiSimulatedCamera> camera;
    // Supplies the chosen paths from answers and keeps what the dialog asked for in requests. It
    // is installed by address for the whole process, so it must stay alive until cleanupTestCase()
    // uninstalls it.
    ScriptedFilePicker picker;
    // Shared by the tests and removed with its contents at the end, so each test picks file names
    // that do not clash with another's.
    QTemporaryDir folder;

    // Returns a state that is filled in but still on its first step; the caller owns it and must
    // call next() twice to get past the password. The default password is the one the simulator
    // accepts.
    std::unique_ptr<LogsReceiverDialogState> dialog(const QString &password = "admin") {
        auto state = std::make_unique<LogsReceiverDialogState>();
        state->setDevice(Device{cameraAddress, {}, {}, {}});
        state->setUserName("admin");
        state->setPassword(password);
        return state;
    }

    // Replaces the earlier log settings and does not merge with them: the "save cancelled" row
    // sends an empty object after "never packed" and must find packing working again. A failed
    // QVERIFY here marks the test as failed but returns only from this helper, so the caller's
    // next lines still run.
    void logSettings(const QJsonObject &settings) {
        QVERIFY(camera->configure({{"logs", settings}}));
    }

    // Asks the camera anew at each call, which is why it can stand inside a waiting condition and
    // show the poll count growing.
    QJsonObject logs() { return camera->state()["logs"].toObject(); }

private slots:
    void initTestCase() {
        Clock::setTimeScale(timeScale);
        // The variable is set before the simulator is created, because a started process inherits
        // the environment as it is at that moment. Both sides then run on the same scale.
        qputenv("NIMBORA_TIME_SCALE", QByteArray::number(timeScale));
        camera = std::make_unique<LapiSimulatedCamera>(cameraAddress);
        QVERIFY2(camera->started(), "the camera simulator did not start");
        QVERIFY(folder.isValid());
        FilePicker::install(&picker);
    }
    void cleanupTestCase() {
        // Uninstalled first, so that nothing points to the picker once this object is destroyed.
        FilePicker::install(nullptr);
        camera.reset();
    }
    void init() {
        // Settings, answers and records would otherwise leak from one row to the next. The "URL
        // without path" row, for example, fails before the save dialog and leaves its answer
        // unused, which the next row would then receive.
        logSettings({});
        picker.answers.clear();
        picker.requests.clear();
        camera->clearRequests();
    }
    // The language is shared by the whole process and QtTest runs cleanup() after a failed test
    // too, so the English texts compared elsewhere do not depend on whether japaneseTexts() ran
    // through.
    void cleanup() { AppLocalizations::setCurrent(QStringLiteral("en")); }

    void retrievesTheArchive() {
        // A path with blanks and an "=" of its own: everything after the URL's first "=" counts.
        logSettings({{"filePath", "/mnt/diag/log =1.tgz"}, {"packPolls", 3}});
        // Given without an extension, so the saved path also shows that ".tgz" is added between
        // the picker's answer and the write.
        const QString chosen = folder.filePath("camera1");
        picker.answers << chosen;
        auto state = dialog();
        state->next();
        QCOMPARE(state->step(), Step::enteringPassword);
        // The last call the test makes: the password check, packing, polling, save dialog,
        // download and write follow from it. ended() also becomes true on an error, hence the
        // check of the step after the wait.
        state->next();
        QTRY_VERIFY_WITH_TIMEOUT(state->ended(), 20000);
        QCOMPARE(state->step(), Step::finished);
        QCOMPARE(state->message(), "Logs are retrieved!");
        QCOMPARE(state->filePath().value_or(""), "/mnt/diag/log =1.tgz");

        // The archive on disk is the camera's, byte for byte, and a real gzip-compressed file.
        QCOMPARE(state->savedPath(), chosen + ".tgz");
        const QByteArray written = fileBytes(chosen + ".tgz");
        // The size comes before the digest because a short or padded file is easier to recognise
        // from two numbers than from two hashes.
        QCOMPARE(written.size(), logs()["archiveBytes"].toInt());
        QCOMPARE(QString::fromLatin1(
                     QCryptographicHash::hash(written, QCryptographicHash::Sha256).toHex()),
                 logs()["archiveSha256"].toString());
        // 1f 8b are the two bytes that open a gzip stream.
        QVERIFY(written.startsWith("\x1f\x8b"));
        // Status 1 three times, then 2.
        QCOMPARE(logs()["polls"].toInt(), 4);

        QCOMPARE(picker.requests.size(), 1);
        QCOMPARE(picker.requests[0].proposedName, "logs.tgz");
        QCOMPARE(picker.requests[0].extensions, QStringList{"tgz"});
        QCOMPARE(picker.requests[0].title, "Enter a file name for logs archive");
        // The camera recorded other requests as well, so the loop only asks whether one of them
        // ends as expected. The blank must arrive as %20 and the path's own "=" as %3D, while the
        // slashes and the "=" after FilePath stay as they are.
        bool encoded = false;
        for (const QJsonValue &request : camera->newRequests())
            encoded |= request["target"].toString().endsWith("FilePath=/mnt/diag/log%20%3D1.tgz");
        QVERIFY(encoded);
    }

    void namesTheArchive_data() {
        QTest::addColumn<QString>("chosen");
        QTest::addColumn<QString>("written");
        QTest::newRow("no extension") << "/home/u/camera1"
                                      << "/home/u/camera1.tgz";
        // The extension is compared with case, so ".TGZ" does not count and a second one is added.
        QTest::newRow("upper case") << "/home/u/archive.TGZ"
                                    << "/home/u/archive.TGZ.tgz";
        QTest::newRow("tgz") << "/home/u/archive.tgz"
                             << "/home/u/archive.tgz";
        // A bare ".tgz" is no more than the extension and gets another. With a folder before it,
        // as in the next row, the same name is left alone: the rule looks at the whole path, not
        // at the file name.
        QTest::newRow(".tgz alone") << ".tgz"
                                    << ".tgz.tgz";
        QTest::newRow("hidden name in a folder") << "/home/u/.tgz"
                                                 << "/home/u/.tgz";
        // Another extension is kept and extended, never replaced.
        QTest::newRow("other extension") << "/home/u/a.tar.gz"
                                         << "/home/u/a.tar.gz.tgz";
    }
    void namesTheArchive() {
        QFETCH(QString, chosen);
        QFETCH(QString, written);
        QCOMPARE(LogsRetrieval::withArchiveExtension(chosen), written);
    }

    void readsTheFilePathFromTheURL_data() {
        // The expected path is a null QString where no value may be found. An "=" with nothing
        // after it counts as invalid too, so an empty path is never returned as a success.
        QTest::addColumn<QString>("url");
        QTest::addColumn<QString>("path"); // null: invalid information
        QTest::newRow("path") << "http://c/FileStream?FilePath=/a/b.tgz"
                              << "/a/b.tgz";
        // The cut is at the first "=": "FilePath" ends there and "/a=b=c" is kept whole.
        QTest::newRow("several =") << "http://c/x?FilePath=/a=b=c"
                                   << "/a=b=c";
        QTest::newRow("ends in =") << "http://c/x?FilePath=" << QString();
        QTest::newRow("no =") << "http://c/x" << QString();
        QTest::newRow("only =") << "=" << QString();
    }
    void readsTheFilePathFromTheURL() {
        QFETCH(QString, url);
        QFETCH(QString, path);
        const std::optional<QString> found = LogsRetrieval::filePathFromURL(url);
        QCOMPARE(found.has_value(), !path.isNull());
        // Reading an empty optional is undefined, so the path is compared only in the rows that
        // found one.
        if (found)
            QCOMPARE(*found, path);
    }

    void failures_data() {
        QTest::addColumn<QJsonObject>("settings");
        QTest::addColumn<QString>("password");
        QTest::addColumn<QStringList>("answers");
        QTest::addColumn<int>("errorCode");
        QTest::addColumn<QString>("message");
        const QString communication = "Could not communicate properly with the network camera.";
        const QStringList saved{folder.filePath("a")};
        QTest::newRow("URL without path")
            << QJsonObject{{"urlWithoutPath", true}} << "admin" << saved
            << int(ErrorCode::invalidInformationReceived) << "Invalid information received.";
        QTest::newRow("download fails") << QJsonObject{{"downloadStatus", 500}} << "admin" << saved
                                        << int(ErrorCode::communicationFailed) << communication;
        // The poll gives up after its bound (ten scaled minutes).
        QTest::newRow("never packed")
            << QJsonObject{{"neverPacked", true}} << "admin" << saved
            << int(ErrorCode::archiveNotPacked)
            << "The network camera did not pack the log archive in time. Please try again later.";
        QTest::newRow("save cancelled")
            << QJsonObject{} << "admin" << QStringList{""} << int(ErrorCode::operationCanceled)
            << "Operation canceled.";
        // The folder of the chosen path is a file: the archive cannot be written.
        QTest::newRow("write fails")
            << QJsonObject{} << "admin" << QStringList{folder.filePath("plain/inside")}
            << int(ErrorCode::writingFailed) << "Unable to write!";
    }
    void failures() {
        QFETCH(QJsonObject, settings);
        QFETCH(QString, password);
        QFETCH(QStringList, answers);
        QFETCH(int, errorCode);
        QFETCH(QString, message);
        QFile plain(folder.filePath("plain"));
        QVERIFY(plain.open(QIODevice::WriteOnly));
        plain.close();
        logSettings(settings);
        picker.answers = answers;
        auto state = dialog(password);
        state->next();
        state->next();
        QTRY_VERIFY_WITH_TIMEOUT(state->ended(), 20000);
        QCOMPARE(state->step(), Step::showingError);
        QCOMPARE(int(state->errorCode()), errorCode);
        QCOMPARE(state->message(), message);
        QCOMPARE(state->endButtonText(), "OK");
    }

    // The camera's password changes while it packs: the next pack-status question is refused at
    // the digest stage, which ends the workflow at once as a wrong password (not after the poll's
    // bound, not as a communication failure), and nothing is downloaded.
    void passwordRefusedWhilePacking() {
        const QString address = QStringLiteral("127.0.12.5");
        LapiSimulatedCamera changing(
            address, {{"logs", QJsonObject{{"packPolls", 5}, {"passwordChangedAtPoll", 2}}}});
        QVERIFY(changing.started());
        picker.answers = QStringList{folder.filePath("never")};
        auto state = dialog();
        state->setDevice(Device{address, {}, {}, {}});
        state->next();
        state->next();
        QTRY_VERIFY_WITH_TIMEOUT(state->ended(), 20000);
        QCOMPARE(state->step(), Step::showingError);
        QCOMPARE(state->errorCode(), ErrorCode::passwordRefused);
        QCOMPARE(state->message(), "Password is not correct");
        const QJsonObject logs = changing.state()["logs"].toObject();
        QCOMPARE(logs["polls"].toInt(), 2); // no question after the refusal was answered
        QCOMPARE(logs["downloads"].toInt(), 0);
        QVERIFY(picker.requests.isEmpty());
        AppLocalizations::setCurrent(QStringLiteral("ja"));
        QCOMPARE(state->message(), "パスワードが正しくありません");
    }

    void passwordCheck_data() {
        QTest::addColumn<QString>("address");
        QTest::addColumn<QString>("password");
        QTest::addColumn<int>("step");
        QTest::addColumn<QString>("errorText");
        // A refused password leaves the user at the field with a text below it. When nothing
        // answers, the dialog goes to the error step instead and the field gets no text.
        QTest::newRow("refused at the digest stage")
            << cameraAddress << "wrong" << int(Step::enteringPassword) << "Password is not correct";
        QTest::newRow("nobody there") << "127.0.12.98"
                                      << "admin" << int(Step::showingError) << QString();
    }
    void passwordCheck() {
        QFETCH(QString, address);
        QFETCH(QString, password);
        QFETCH(int, step);
        QFETCH(QString, errorText);
        auto state = dialog(password);
        // Replaces the device that dialog() has set, so one row can aim at an address without a
        // camera.
        state->setDevice(Device{address, {}, {}, {}});
        state->next();
        state->next();
        // The check begins inside the second next(), so the button is already off before any event
        // is handled.
        QVERIFY(!state->nextEnabled());
        state->next(); // ignored while the check runs
        QTRY_VERIFY_WITH_TIMEOUT(!state->checking(), 20000);
        QCOMPARE(int(state->step()), step);
        QCOMPARE(state->passwordErrorText(), errorText);
        int logIns = 0;
        for (const QJsonValue &request : camera->newRequests())
            logIns += request["target"] == "/LAPI/V1.0/System/Security/Login";
        // One log-in takes at most two requests, the challenge and the answer to it; a third
        // next() that was not ignored would exceed that. The bound is not an equality because the
        // row without a camera records none.
        QVERIFY(logIns <= 2);
    }

    void cancelWhilePreparing() {
        logSettings({{"neverPacked", true}});
        auto state = dialog();
        state->next();
        state->next();
        QTRY_VERIFY_WITH_TIMEOUT(state->step() == Step::prepering, 20000);
        QVERIFY(state->cancelShown());
        QVERIFY(!state->closable());
        // Two polls prove that the repeating loop is running, not just its first question, before
        // it is cancelled.
        QTRY_VERIFY_WITH_TIMEOUT(logs()["polls"].toInt() >= 2, 20000);
        state->cancel();
        const int polls = logs()["polls"].toInt();
        // The poll stops: over several of its intervals at most the question under way arrives.
        const auto severalPolls = LogsRetrieval::packPollInterval * 4;
        // The pause uses the same scaled clock as the polls, so it spans four of their intervals
        // at any scale.
        TestSupport::await(Clock::sleep(severalPolls));
        QVERIFY(logs()["polls"].toInt() <= polls + 1);
        // Cancelling during packing is neither success nor error: the state does not end, and the
        // save dialog is never reached.
        QVERIFY(!state->ended());
        QVERIFY(picker.requests.isEmpty());
    }

    // The archive goes to an owner-only temporary file as it arrives, so a large one never sits in
    // memory: 200 MB raise the peak by far less than 50 MB. Where the user chooses, the file is
    // the camera's, byte for byte, and nothing is left in the temporary folder.
    void largeArchiveNeverWholeInMemory() {
        // The camera packs 200 MB while it answers for the archive's location: real time, so that
        // its answer is not late on the scaled clock.
        struct RealTime {
            RealTime() { Clock::setTimeScale(1.0); }
            ~RealTime() { Clock::setTimeScale(timeScale); }
        } realTime;
        QTemporaryDir temporary;
        const QByteArray savedTemporary = qgetenv("TMPDIR");
        qputenv("TMPDIR", QFile::encodeName(temporary.path()));
        logSettings({{"paddingMB", 200}, {"packPolls", 0}});
        const QString chosen = folder.filePath("large.tgz");
        picker.answers << chosen;
        auto state = dialog();
        state->next();
        state->next();
        QTRY_VERIFY_WITH_TIMEOUT(state->step() == Step::receiving, 60000);
        // The peak from here on: the kernel starts it again at the resident size.
        QFile clear(QStringLiteral("/proc/self/clear_refs"));
        QVERIFY(clear.open(QIODevice::WriteOnly) && clear.write("5") == 1);
        clear.close();
        const qint64 before = statusKilobytes("VmRSS");
        QTRY_VERIFY_WITH_TIMEOUT(state->ended(), 120000);
        const qint64 peak = statusKilobytes("VmHWM");
        qputenv("TMPDIR", savedTemporary);
        QCOMPARE(state->step(), Step::finished);
#if !defined(__SANITIZE_ADDRESS__)
        // (AddressSanitizer keeps freed blocks in quarantine, so the peak says nothing there.)
        QVERIFY2(
            peak - before < 50 * 1024,
            qPrintable(QStringLiteral("peak %1 kB over %2 kB").arg(peak - before).arg(before)));
#else
        Q_UNUSED(peak);
        Q_UNUSED(before);
#endif
        QCOMPARE(QFileInfo(chosen).size(), qint64(logs()["archiveBytes"].toInt()));
        QCOMPARE(QFile::permissions(chosen), QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                                 QFileDevice::ReadUser | QFileDevice::WriteUser);
        QCOMPARE(QDir(temporary.path())
                     .entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                 QStringList());
        QFile::remove(chosen);
    }

    // A cancelled save dialog ends the workflow with its message and leaves no file anywhere.
    void cancelledSaveLeavesNothing() {
        QTemporaryDir temporary;
        const QByteArray savedTemporary = qgetenv("TMPDIR");
        qputenv("TMPDIR", QFile::encodeName(temporary.path()));
        picker.answers << QString();
        auto state = dialog();
        state->next();
        state->next();
        QTRY_VERIFY_WITH_TIMEOUT(state->ended(), 20000);
        qputenv("TMPDIR", savedTemporary);
        QCOMPARE(state->step(), Step::showingError);
        QCOMPARE(state->errorCode(), ErrorCode::operationCanceled);
        QCOMPARE(picker.requests.size(), 1);
        QCOMPARE(QDir(temporary.path())
                     .entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                 QStringList());
    }

    void existingFileIsReplacedWhole() {
        const QString path = folder.filePath("kept.tgz");
        QFile existing(path);
        QVERIFY(existing.open(QIODevice::WriteOnly));
        // One megabyte of old content, against three new bytes: a write over it without truncation
        // would leave a long tail of "x" and fail the comparison.
        existing.write(QByteArray(1 << 20, 'x'));
        existing.close();
        QVERIFY(existing.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                        QFileDevice::ReadGroup | QFileDevice::ReadOther));
        // The function returns the error text or nothing, so an empty optional means that the
        // write succeeded.
        QVERIFY(!LogsRetrieval::writeArchive(path, "new"));
        QCOMPARE(fileBytes(path), QByteArray("new"));
        // The camera's diagnostic data: its owner's only, whatever the old file allowed.
        QCOMPARE(QFile::permissions(path), QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                               QFileDevice::ReadUser | QFileDevice::WriteUser);
    }

    // A write that fails part way (for a moment this process's files may not grow past 1 KB, and
    // the signal that would end it is ignored): the error is told, the file that was there stays
    // whole and nothing is left beside it.
    void failedWriteKeepsTheOldFile() {
        // A folder of its own, so the listing at the end can demand exactly one file.
        QTemporaryDir place;
        const QString path = place.filePath("kept.tgz");
        QFile existing(path);
        QVERIFY(existing.open(QIODevice::WriteOnly));
        existing.write("the archive of last week");
        existing.close();
        // 64 KB against a bound of 1 KB: the write is sure to be stopped, but may get its first
        // part out.
        const QByteArray archive(64 * 1024, 'z');
        rlimit saved{};
        QCOMPARE(::getrlimit(RLIMIT_FSIZE, &saved), 0);
        const auto previous = ::signal(SIGXFSZ, SIG_IGN);
        // Only the soft limit goes down. The hard limit keeps its value, as a process without
        // privileges could not raise it again afterwards.
        const rlimit bound{1024, saved.rlim_max};
        QCOMPARE(::setrlimit(RLIMIT_FSIZE, &bound), 0);
        // The result is kept and both settings are restored before anything is checked, because a
        // failing QVERIFY returns at once and would leave the limit on for the rest of the run.
        const std::optional<QString> error = LogsRetrieval::writeArchive(path, archive);
        ::setrlimit(RLIMIT_FSIZE, &saved);
        ::signal(SIGXFSZ, previous);
        QVERIFY(error);
        // The system's text for EFBIG, which write() reports when the limit is hit and the signal
        // is ignored.
        QCOMPARE(*error, QStringLiteral("File too large"));
        QCOMPARE(fileBytes(path), QByteArray("the archive of last week"));
        // Hidden files are listed too, so a leftover temporary file whose name begins with a dot
        // would be noticed.
        QCOMPARE(QDir(place.path()).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot),
                 QStringList{"kept.tgz"});
    }

    void japaneseTexts() {
        AppLocalizations::setCurrent(QStringLiteral("ja"));
        LogsReceiverDialogState state;
        // Sets the step by its name without a camera or a log-in. The name must be spelled exactly
        // as the step is.
        state.previewStep("prepering");
        QCOMPARE(state.message(), QString::fromUtf8("準備中..."));
        state.previewStep("receiving");
        QCOMPARE(state.message(), QString::fromUtf8("取得中...."));
    }
};

NIMBORA_LOOPBACK_UI_TEST_MAIN(TestLogsReceiverDialog)
#include "test_logs_receiver_dialog.moc"
