/*
 * Runs the registration file dialog through whole conversions in a temporary folder, first through
 * its state object alone and then through the QML view. A scripted picker stands in for the
 * system's file dialogs: a test queues the paths it hands out, presses "Next", and compares the
 * steps passed through, the picker's recorded requests and the files written. The folder, the
 * installed picker, the loaded key table, the settings and the language are shared between tests.
 * A setup step before each data row resets the picker, key table and language; tests that change
 * the settings or install another picker put the old one back themselves.
 */
#include "core/settings.h"
#include "l10n/app_localizations.h"
#include "registration_file/aes_encryption.h"
#include "test_files.h"
#include "ui_test_support.h"
#include "uis/components/custom_uis.h"
#include "uis/components/file_picker.h"
#include "uis/components/l10n.h"
#include "uis/registration_file/change_setting_file_dialog.h"

#include <QDir>
#include <QFile>
#include <QLoggingCategory>
#include <QPointer>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

#include <QCoroTimer>

using namespace UiTestSupport;
using Step = ChangeSettingFileDialogState::Step;

using namespace TestFiles;

namespace {
// Answers after a while, as a person at a file dialog would.
class SlowFilePicker : public FilePicker {
public:
    // Read only after the sleep, so the picker object has to stay alive until the coroutine has
    // resumed.
    QString answer;
    QCoro::Task<QString> openFile(QString, QStringList) override {
        // The sleep suspends the coroutine, so control returns to the caller of next() while the
        // file dialog still counts as open.
        co_await QCoro::sleepFor(std::chrono::milliseconds(50));
        co_return answer;
    }
    QCoro::Task<QString> saveFile(QString, QString, QStringList) override {
        co_await QCoro::sleepFor(std::chrono::milliseconds(50));
        co_return answer;
    }
};
} // namespace

// QtTest runs the private slots as tests, calls init() before each data row, and takes the rows
// from the slot of the same name ending in _data. Helpers such as run() and path() sit under plain
// private so that they are not taken for tests.
class TestChangeSettingFile : public QObject {
    Q_OBJECT

private:
    // One folder for the whole run. Some tests leave their files in it, so a check on its contents
    // has to compare with a listing taken just before, not with a fixed list.
    QTemporaryDir _dir;
    // Hands out its answers in order, one per file dialog, and records each request. The tests
    // compare both lists to see how many dialogs were opened.
    ScriptedFilePicker _picker;

    QString path(const QString &name) const { return _dir.filePath(name); }

    // Presses "Next" and runs until an end step; gives the steps passed through.
    QStringList run(ChangeSettingFileDialogState &state) {
        // The list begins with the first step after the initial one, because the connection is
        // made on a state that already exists. It is made before next(), which enters fileWaiting
        // before it returns.
        QStringList steps;
        connect(&state, &ChangeSettingFileDialogState::stepChanged, this,
                [&] { steps << state.stepName(); });
        state.next();
        // After waitFor()'s default of 5 seconds the marker is appended, so a stuck conversion
        // shows up as a mismatch in the caller's comparison together with the steps it did reach.
        if (!waitFor([&] { return state.ended(); }))
            steps << QStringLiteral("<still waiting>");
        // The lambda holds a reference to the local list, while the state outlives this call.
        // Without the disconnect, a later step change, such as one after a second next(), would
        // write to a list that is gone.
        disconnect(&state, nullptr, this, nullptr);
        return steps;
    }

private slots:
    void initTestCase() {
        QVERIFY(_dir.isValid());
        QLoggingCategory::setFilterRules(QStringLiteral("*.debug=false"));
        writeFile(path("registration.json"), readFixture("plain.json"));
        writeFile(path("registration.ini"), readFixture("python_container.ini"));
        writeFile(path("missing_serial.json"),
                  R"({"device":{"admin_pass":"a","user":"u","pass":"p"}})");
        // Sealed under the name "1" with the key that the fixture lists for "1", so that what sets
        // this file apart is its content: admin_pass is the number 5 instead of a string.
        writeFile(path("number_password.ini"),
                  AESEncryption::seal(
                      R"({"device":{"admin_pass":5,"serial_num":"s","user":"u","pass":"p"}})", "1",
                      fixtureKey1(), AESEncryption::randomBytes(16))
                      .toLatin1());
        QDir(_dir.path()).mkdir(QStringLiteral("a directory"));
        // Serves two rows of steps(): as a parent folder whose own name has a dot, and as an
        // output path that is already a directory.
        QDir(_dir.path()).mkdir(QStringLiteral("folder.d"));
        // The picker is installed by address. It is a member of the test object, which lives until
        // qExec() has returned.
        FilePicker::install(&_picker);
    }

    void init() {
        AppLocalizations::setCurrent(QStringLiteral("en"));
        // Starts from the same table whatever the previous test did to it, since several tests
        // unload, forget or replace it.
        AESEncryption::unload();
        AESEncryption::load(QString::fromLatin1(readFixture("test_key_table.txt")));
        _picker.answers.clear();
        _picker.requests.clear();
    }

    // The step sequences: each direction's main path, cancelled pickers, inputs of the wrong kind,
    // unreadable inputs, unwritable outputs and names without an extension.
    void steps_data() {
        QTest::addColumn<bool>("encrypt");
        QTest::addColumn<QStringList>("answers");
        QTest::addColumn<QStringList>("steps");
        QTest::addColumn<QString>("written"); // file name in the folder, or ""
        // The steps shared by the rows whose input converts: the output file is asked for only
        // after the conversion has succeeded.
        const QStringList toSaving{"fileWaiting", "waiting", "selectOutputFile"};

        QTest::newRow("encrypt, name without extension")
            << true << QStringList{path("registration.json"), path("out")}
            << toSaving + QStringList{"finished"} << "out.ini";
        QTest::newRow("decrypt, name without extension")
            << false << QStringList{path("registration.ini"), path("out")}
            << toSaving + QStringList{"finished"} << "out.json";
        // The proposed extension is added only to a name that has none: "out" becomes "out.ini" in
        // the first row, while "out.txt" stays as typed although it holds a container.
        QTest::newRow("encrypt, other extension kept")
            << true << QStringList{path("registration.json"), path("out.txt")}
            << toSaving + QStringList{"finished"} << "out.txt";
        // The ".2" of "v1.2" counts as an extension, so no ".json" is added.
        QTest::newRow("decrypt, dot in the name only")
            << false << QStringList{path("registration.ini"), path("v1.2")}
            << toSaving + QStringList{"finished"} << "v1.2";
        // Only the last part of the path decides: the dot in "folder.d" does not count, "plain"
        // has no extension, and the result is "folder.d/plain.json".
        QTest::newRow("decrypt, dot in the folder only")
            << false << QStringList{path("registration.ini"), path("folder.d/plain")}
            << toSaving + QStringList{"finished"} << "folder.d/plain.json";
        QTest::newRow("open cancelled")
            << true << QStringList{""} << QStringList{"fileWaiting", "showingErrorNotSelectFile"}
            << "";
        QTest::newRow("save cancelled")
            << false << QStringList{path("registration.ini"), ""}
            << toSaving + QStringList{"showingErrorNotSelectFile"} << "";
        // From here to the directory row, a wrong kind of file, bad content and an unreadable path
        // all end in the same error step, and they do so before a save dialog opens. That is why
        // these rows queue a single answer.
        QTest::newRow("container chosen for encryption")
            << true << QStringList{path("registration.ini")}
            << QStringList{"fileWaiting", "waiting", "showingErrorEncodeDecode"} << "";
        QTest::newRow("plain file chosen for decryption")
            << false << QStringList{path("registration.json")}
            << QStringList{"fileWaiting", "waiting", "showingErrorEncodeDecode"} << "";
        QTest::newRow("not a registration file")
            << true << QStringList{path("missing_serial.json")}
            << QStringList{"fileWaiting", "waiting", "showingErrorEncodeDecode"} << "";
        QTest::newRow("setting that is not text")
            << false << QStringList{path("number_password.ini")}
            << QStringList{"fileWaiting", "waiting", "showingErrorEncodeDecode"} << "";
        QTest::newRow("input missing")
            << false << QStringList{path("gone.ini")}
            << QStringList{"fileWaiting", "waiting", "showingErrorEncodeDecode"} << "";
        QTest::newRow("input is a directory")
            << true << QStringList{path("a directory")}
            << QStringList{"fileWaiting", "waiting", "showingErrorEncodeDecode"} << "";
        QTest::newRow("output folder missing")
            << true << QStringList{path("registration.json"), path("no such folder/out")}
            << toSaving + QStringList{"showingErrorFileWrite"} << "";
        // ".d" counts as an extension, so the path is used unchanged and names the directory
        // itself, which cannot be opened as a file.
        QTest::newRow("output is a directory")
            << true << QStringList{path("registration.json"), path("folder.d")}
            << toSaving + QStringList{"showingErrorFileWrite"} << "";
    }

    void steps() {
        QFETCH(bool, encrypt);
        QFETCH(QStringList, answers);
        QFETCH(QStringList, steps);
        QFETCH(QString, written);
        // Taken right before the run, so that files left by earlier tests do not count. A row that
        // expects no output must leave this listing unchanged.
        const QStringList before = QDir(_dir.path()).entryList(QDir::Files);
        _picker.answers = answers;
        ChangeSettingFileDialogState state;
        state.setEncrypt(encrypt);
        QCOMPARE(state.stepName(), QStringLiteral("selectInputFile"));
        QCOMPARE(run(state), steps);
        // Each queued answer must have been used. A dialog that was skipped would leave one behind
        // even if the steps matched.
        QVERIFY(_picker.answers.isEmpty());

        const QStringList after = QDir(_dir.path()).entryList(QDir::Files);
        if (written.isEmpty()) {
            QCOMPARE(after, before);
            return;
        }
        const QByteArray output = readFile(path(written));
        // Removed before the checks, because a failing QCOMPARE returns from the function at once
        // and would leave the file for later rows.
        QFile::remove(path(written));
        if (encrypt) {
            QVERIFY(!output.endsWith('\n'));
            // The container is checked by opening it again, which relies on the key table loaded
            // in init().
            QCOMPARE(AESEncryption::decryptNow(QString::fromLatin1(output)).toUtf8(),
                     readFixture("plain.json"));
        } else {
            QCOMPARE(output, readFixture("plain.json")); // exactly as decrypted
        }
    }

    // What the file dialogs are asked, per direction.
    void pickerRequests_data() {
        QTest::addColumn<bool>("encrypt");
        QTest::addColumn<QString>("input");
        QTest::addColumn<QString>("openTitle");
        QTest::addColumn<QString>("inputExtension");
        QTest::addColumn<QString>("proposedName");
        QTest::addColumn<QString>("outputExtension");
        QTest::newRow("encrypt") << true << "registration.json"
                                 << "Choose a registration file to encrypt"
                                 << "json"
                                 << "example.ini"
                                 << "ini";
        QTest::newRow("decrypt") << false << "registration.ini"
                                 << "Choose a registration file to decrypt"
                                 << "ini"
                                 << "example.json"
                                 << "json";
    }

    void pickerRequests() {
        QFETCH(bool, encrypt);
        QFETCH(QString, input);
        QFETCH(QString, openTitle);
        QFETCH(QString, inputExtension);
        QFETCH(QString, proposedName);
        QFETCH(QString, outputExtension);
        // Answered as in the "save cancelled" row of steps(): both dialogs are opened and their
        // requests recorded, but no output is written.
        _picker.answers = QStringList{path(input), ""};
        ChangeSettingFileDialogState state;
        state.setEncrypt(encrypt);
        run(state);
        // Also guards the indexing below, since a failing QCOMPARE leaves the function before
        // requests[1] is read.
        QCOMPARE(_picker.requests.size(), 2);
        QCOMPARE(_picker.requests[0].save, false);
        QCOMPARE(_picker.requests[0].title, openTitle);
        QCOMPARE(_picker.requests[0].extensions, QStringList{inputExtension});
        QCOMPARE(_picker.requests[1].save, true);
        QCOMPARE(_picker.requests[1].title, QStringLiteral("Enter file name to save a file"));
        QCOMPARE(_picker.requests[1].proposedName, proposedName);
        QCOMPARE(_picker.requests[1].extensions, QStringList{outputExtension});
    }

    void encryptThenDecryptGivesTheSameText() {
        // The line breaks, the indentation, the non-ASCII password and the final newline would
        // hardly survive parsing and writing the JSON anew, so equal bytes at the end show that
        // the text itself is carried through.
        const QByteArray spaced = "{\n  \"device\": {\"admin_pass\": \"管理\", \"serial_num\": "
                                  "\"S\", \"user\": \"u\", \"pass\": \"p\"}\n}\n";
        writeFile(path("spaced.json"), spaced);
        // The first two answers go to the encrypting state and the last two to the decrypting one.
        // "round" is saved as "round.ini", which is then the input of the second run, and "back"
        // becomes "back.json".
        _picker.answers =
            QStringList{path("spaced.json"), path("round"), path("round.ini"), path("back")};
        ChangeSettingFileDialogState encrypting;
        encrypting.setEncrypt(true);
        QCOMPARE(run(encrypting).last(), QStringLiteral("finished"));
        // setEncrypt() is not called here: a new state decrypts unless told otherwise.
        ChangeSettingFileDialogState decrypting;
        QCOMPARE(run(decrypting).last(), QStringLiteral("finished"));
        QCOMPARE(readFile(path("back.json")), spaced);
    }

    void existingOutputIsReplaced() {
        // Filler that must vanish completely: any x left over behind the new text would fail the
        // comparison.
        writeFile(path("old.json"), QByteArray(5000, 'x'));
        _picker.answers = QStringList{path("registration.ini"), path("old.json")};
        ChangeSettingFileDialogState state;
        QCOMPARE(run(state).last(), QStringLiteral("finished"));
        QCOMPARE(readFile(path("old.json")), readFixture("plain.json"));
    }

    // Without the key table neither direction can convert: a clear error, not a wait. The table
    // is missing because it was unloaded, or because the settings' table, decoded at this first
    // use, does not decode.
    void keyTableMissing_data() {
        QTest::addColumn<bool>("encrypt");
        QTest::addColumn<QString>("input");
        QTest::addColumn<QString>("settingsTable"); // "" for an unloaded table
        QTest::newRow("encrypt") << true << "registration.json"
                                 << "";
        QTest::newRow("decrypt") << false << "registration.ini"
                                 << "";
        QTest::newRow("encrypt, settings table not Base64") << true << "registration.json"
                                                            << "not a key table";
        QTest::newRow("decrypt, settings table not Base64") << false << "registration.ini"
                                                            << "not a key table";
        QTest::newRow("decrypt, settings table is a registration file")
            << false << "registration.ini"
            << QString::fromLatin1(readFixture("python_container.ini"));
    }

    void keyTableMissing() {
        QFETCH(bool, encrypt);
        QFETCH(QString, input);
        QFETCH(QString, settingsTable);
        // Settings is a single shared object, so its table is kept here and put back after the
        // run.
        const QString saved = Settings::instance().keyTable;
        if (settingsTable.isEmpty()) {
            AESEncryption::unload();
        } else {
            // unload() and forget() differ in what the next conversion does. After unload() it
            // reports the missing table; after forget() it decodes the table in the settings,
            // which is why the settings are changed only in this branch.
            AESEncryption::forget();
            Settings::instance().keyTable = settingsTable;
        }
        _picker.answers = QStringList{path(input)};
        ChangeSettingFileDialogState state;
        state.setEncrypt(encrypt);
        const QStringList steps = run(state);
        // Restored before the first check, because a failing QCOMPARE would return and leave the
        // bad table in place for later tests.
        Settings::instance().keyTable = saved;
        // The input is still asked for and the conversion started; the missing table shows only
        // then. The extra parentheses keep the macro from splitting the braced list at its commas.
        QCOMPARE(steps, (QStringList{"fileWaiting", "waiting", "showingErrorKeyTable"}));
        QCOMPARE(state.message(),
                 QStringLiteral("The key table for registration files is not loaded."));
        QCOMPARE(state.endButtonText(), QStringLiteral("Exit"));
        // A settings table that does not decode must not leave the encryption looking loaded.
        QVERIFY(!AESEncryption::isLoaded());
    }

    // Nobody loaded the key table: the dialog's conversion decodes the settings' table itself.
    void firstUseLoadsTheSettingsTable_data() {
        QTest::addColumn<bool>("encrypt");
        QTest::addColumn<QString>("input");
        QTest::newRow("encrypt") << true << "registration.json";
        QTest::newRow("decrypt") << false << "registration.ini";
    }

    void firstUseLoadsTheSettingsTable() {
        QFETCH(bool, encrypt);
        QFETCH(QString, input);
        // Drops the table that init() loaded; otherwise the conversion would use that one and the
        // settings would not be consulted.
        AESEncryption::forget();
        const QString saved = Settings::instance().keyTable;
        Settings::instance().keyTable = QString::fromLatin1(readFixture("test_key_table.txt"));
        _picker.answers = QStringList{path(input), path("first_use")};
        ChangeSettingFileDialogState state;
        state.setEncrypt(encrypt);
        const QStringList steps = run(state);
        Settings::instance().keyTable = saved;
        QCOMPARE(steps.last(), QStringLiteral("finished"));
        // The picker answers "first_use" without an extension, so the direction decides which one
        // is added.
        const QString written = path(encrypt ? "first_use.ini" : "first_use.json");
        const QByteArray output = readFile(written);
        QFile::remove(written);
        // The settings' table, not the built-in one, opens and seals the files.
        if (encrypt)
            QCOMPARE(AESEncryption::decryptNow(QString::fromLatin1(output)).toUtf8(),
                     readFixture("plain.json"));
        else
            QCOMPARE(output, readFixture("plain.json"));
    }

    // Closing the dialog while a file dialog is open: the late answer touches nothing.
    void closedWhileAFileDialogIsOpen() {
        SlowFilePicker slow;
        slow.answer = path("registration.ini");
        FilePicker::install(&slow);
        // Created on the heap so that it can be deleted in the middle of the conversion.
        auto *state = new ChangeSettingFileDialogState;
        state->next();
        // Holds right after next(), since the slow picker is still asleep and no event loop has
        // run in between.
        QCOMPARE(state->step(), Step::fileWaiting);
        delete state;
        // Three times the picker's 50 ms, so the coroutine resumes while slow still exists but the
        // state does not. No comparison follows: the test passes if resuming does not crash.
        QTest::qWait(150);
        // Put back before slow goes out of scope, because the installed picker is used by address.
        FilePicker::install(&_picker);
    }

    void nextOnlyOnce() {
        _picker.answers = QStringList{""};
        ChangeSettingFileDialogState state;
        QCOMPARE(run(state).last(), QStringLiteral("showingErrorNotSelectFile"));
        // In an end step next() must do nothing: the step stays the same and no second file dialog
        // is requested.
        state.next();
        QCOMPARE(state.step(), Step::showingErrorNotSelectFile);
        QCOMPARE(_picker.requests.size(), 1);
    }

    // The view: texts per step in both languages, both layouts, the close icon.
    void view_data() {
        QTest::addColumn<QString>("language");
        QTest::addColumn<int>("width");
        QTest::addColumn<bool>("encrypt");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("firstText");
        QTest::newRow("en large encrypt") << "en" << 800 << true << "Registration file encryption"
                                          << "Encrypt the configuration file";
        QTest::newRow("en small decrypt") << "en" << 400 << false << "Registration file decryption"
                                          << "Decrypts the configuration file";
        QTest::newRow("ja large decrypt") << "ja" << 800 << false << "登録情報ファイル復号化"
                                          << "登録情報ファイルの復号化を行います。";
        QTest::newRow("ja small encrypt") << "ja" << 400 << true << "登録情報ファイル暗号化"
                                          << "登録情報ファイルの暗号化を行います。";
    }

    void view() {
        QFETCH(QString, language);
        QFETCH(int, width);
        QFETCH(bool, encrypt);
        QFETCH(QString, title);
        QFETCH(QString, firstText);
        AppLocalizations::setCurrent(language);
        // Changing the current language is not enough for the QML texts; L10n has to reload before
        // the window is built.
        L10n::instance().reload();
        const bool large = CustomUis::largeScreen(width);

        const ShownWindow shown =
            showInWindow(QStringLiteral("ChangeSettingFileDialog { id: subject; encrypt: %1 }")
                             .arg(encrypt ? "true" : "false"),
                         width);
        QVERIFY2(shown, qPrintable(shown.errors));
        QObject *dialog = shown.subject;
        QVERIFY(openPopup(dialog));

        auto item = [&](const char *name) { return find<QQuickItem>(dialog, name); };
        // Both layouts exist in the dialog and only one is shown: the app bar with its title in a
        // small window, the box title in a large one.
        QCOMPARE(item("appBar")->isVisible(), !large);
        QCOMPARE(item("boxTitle")->isVisible(), large);
        QCOMPARE(item(large ? "boxTitle" : "appBarTitle")->property("text").toString(), title);
        if (large) {
            // In a large window the dialog keeps a fixed size, 400 by 300 in a window 800 wide; in
            // a small one it takes the full window width.
            QCOMPARE(dialog->property("width").toInt(), 400);
            QCOMPARE(dialog->property("height").toInt(), 300);
        } else {
            QCOMPARE(dialog->property("width").toInt(), width);
        }
        QCOMPARE(item("message")->property("text").toString(), firstText);
        QVERIFY(item("cancelButton")->isVisible());
        QCOMPARE(item("nextButton")->property("text").toString(),
                 AppLocalizations::current().next());
        QVERIFY(item("closeIcon")->isEnabled());

        // Next, then the open dialog is cancelled: an end step with its one button.
        _picker.answers = QStringList{""};
        click(item("nextButton"));
        QVERIFY(waitFor([&] { return !item("spinner")->isVisible(); }));
        QCOMPARE(item("message")->property("text").toString(),
                 AppLocalizations::current().noFileSelected());
        QVERIFY(!item("nextButton")->isVisible());
        QVERIFY(item("endButton")->isVisible());
        QCOMPARE(item("endButton")->property("text").toString(),
                 AppLocalizations::current().exit());
        // In an end step the end button is the only control left for closing the dialog.
        QVERIFY(!item("closeIcon")->isEnabled());
        click(item("endButton"));
        QVERIFY(waitFor([&] { return !dialog->property("visible").toBool(); }));
        // init() resets the language but does not reload L10n, so both are put back here for the
        // tests that follow.
        AppLocalizations::setCurrent(QStringLiteral("en"));
        L10n::instance().reload();
    }

    void closeIconClosesInTheFirstStep() {
        const ShownWindow shown =
            showInWindow(QStringLiteral("ChangeSettingFileDialog { id: subject }"), 400);
        QVERIFY2(shown, qPrintable(shown.errors));
        QObject *dialog = shown.subject;
        QVERIFY(openPopup(dialog));
        click(find<QQuickItem>(dialog, "closeIcon"));
        QVERIFY(waitFor([&] { return !dialog->property("visible").toBool(); }));
    }

private:
    static QByteArray readFixture(const QString &name) { return readFile(kFixtures + name); }
    static QByteArray fixtureKey1() {
        const QByteArray keys = readFixture("test_keys.json");
        // The marker is six characters long, so the position lands on the first hex digit after
        // the opening quote. The 64 digits from there give a key of 32 bytes. The fixture must
        // write the pair with exactly one space after the colon.
        const int at = keys.indexOf("\"1\": \"") + 6;
        return QByteArray::fromHex(keys.mid(at, 64));
    }
};

// Supplies main(), which enters the empty network namespace before the application object exists.
// The moc file is included below because the Q_OBJECT class is declared in this source file and
// not in a header.
NIMBORA_UI_TEST_MAIN(TestChangeSettingFile)
#include "test_change_setting_file_dialog.moc"
