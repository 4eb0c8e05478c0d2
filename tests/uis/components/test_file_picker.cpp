/*
 * Follows a file choice from the workflow to the dialog and back. A coroutine awaits the picker,
 * whose request reaches a FileDialogHost in the test's window, and the dialog's answer resumes the
 * coroutine, which puts the path into an optional. The tests watch that optional: unset means
 * still waiting, an empty string means no file. Window, picker singleton and a temporary home
 * folder are shared by the cases, so files and folders made by one are still there for the next.
 */
#include "l10n/app_localizations.h"
#include "ui_test_support.h"
#include "uis/components/file_picker.h"
#include "uis/components/l10n.h"

#include <QDir>
#include <QQuickItem>
#include <QTemporaryDir>
#include <QtTest>

#include <optional>

using namespace UiTestSupport;

// The file dialogs: where they open, what the save dialog's button says, and what a name typed
// into Qt's own dialog (the one shown where the desktop has none) stands for.
namespace {
// The arguments are made before the coroutine: GCC 12 cannot compile braced lists inside one.
QCoro::Task<> pickInto(std::optional<QString> *picked, bool save, QString title,
                       QString proposedName, QStringList extensions,
                       FilePicker *picker = &FilePicker::instance()) {
    // A QCoro task starts running at once, so the request is already out when this function
    // returns to the test. The texts are taken by value because they must live on in the coroutine
    // across the wait, and what picked points to has to outlive that wait too.
    if (save)
        *picked = co_await picker->saveFile(title, proposedName, extensions);
    else
        *picked = co_await picker->openFile(title, extensions);
}

// A picker of the test's own, which no window answers.
class UnansweredPicker : public FilePicker {};

// Walks the item tree level by level: pending holds the items still to be looked at, and each one
// taken from the front adds its children at the back.
QList<QQuickItem *> buttonsIn(QQuickItem *root) {
    QList<QQuickItem *> buttons;
    QList<QQuickItem *> pending{root};
    while (!pending.isEmpty()) {
        QQuickItem *item = pending.takeFirst();
        // Asked by class name because Qt declares this type in a private header only.
        if (item->inherits("QQuickAbstractButton") && item->isVisible())
            buttons << item;
        pending += item->childItems();
    }
    return buttons;
}
} // namespace

class TestFilePicker : public QObject {
    Q_OBJECT

private:
    // Removed with its contents when the test object goes, so the files the cases create need no
    // clean-up of their own.
    QTemporaryDir _home;
    QQmlApplicationEngine *_engine = nullptr;
    QQuickWindow *_window = nullptr;

    // Without an argument this is the home folder itself, otherwise a path inside it; the path
    // does not have to exist.
    QString home(const QString &path = {}) const {
        return path.isEmpty() ? _home.path() : _home.filePath(path);
    }

    // Meant for the save dialog: the name field is part of the condition, so the callers can use
    // it right away. The cases that open a file wait for their dialog themselves. Null means that
    // no dialog was found in time.
    QObject *openedDialog() {
        QObject *dialog = nullptr;
        waitFor([&] {
            dialog = find<QObject>(_window, QStringLiteral("fileDialog"));
            return dialog && dialog->property("visible").toBool() &&
                   find<QQuickItem>(_window, QStringLiteral("fileNameTextField"));
        });
        return dialog;
    }

    // Compares the whole text and gives null when no visible button has it, which lets a test also
    // check that a label is absent.
    QQuickItem *acceptButton(const QString &text) {
        const auto buttons = buttonsIn(_window->contentItem());
        for (QQuickItem *button : buttons)
            if (button->property("text").toString() == text)
                return button;
        return nullptr;
    }

private slots:
    void initTestCase() {
        QVERIFY(_home.isValid());
        // A home of the test's own, with a documents folder, and no user-dirs file to move it.
        qputenv("HOME", home().toUtf8());
        qputenv("XDG_CONFIG_HOME", home(QStringLiteral(".config")).toUtf8());
        // The start folder is expected to be this one, and the elsewhere folder made below stands
        // for a place used later. Both must exist, since a missing folder is not offered.
        QVERIFY(QDir(home()).mkpath(QStringLiteral("Documents")));
        QVERIFY(QDir(home()).mkpath(QStringLiteral("elsewhere")));
        // Buttons are found by their English labels, so the language must not depend on the
        // machine.
        AppLocalizations::setCurrent(QStringLiteral("en"));

        _engine = new QQmlApplicationEngine(this);
        _engine->addImportPath(QStringLiteral("qrc:/qt/qml"));
        // The Connections block links picker and dialog. Without it the request would reach no
        // dialog and the awaiting coroutine would not be resumed.
        _engine->loadData(R"(
            import QtQuick
            import QtQuick.Controls
            import Nimbora
            ApplicationWindow {
                width: 1024; height: 720; visible: true
                Connections {
                    target: FilePicker
                    function onRequested(save, title, proposedName, nameFilters) {
                        host.ask(save, title, proposedName, nameFilters)
                    }
                }
                FileDialogHost { id: host }
            })");
        QCOMPARE(_engine->rootObjects().size(), 1);
        _window = qobject_cast<QQuickWindow *>(_engine->rootObjects().first());
        QVERIFY(QTest::qWaitForWindowExposed(_window));
    }

    // The picker outlives the cases, so without this a dialog would open where the case or row
    // before it had left off. It runs before every data row too.
    void init() { FilePicker::instance().forgetLastFolder(); }

    void cleanupTestCase() { closeEngine(_engine); }

    // What a typed name stands for, whatever dialog it was typed into.
    void resolvedTypedPath_data() {
        // In the expected column <home> stands for the temporary home folder, which the test fills
        // in.
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("expected");
        QTest::newRow("name") << "list.csv"
                              << "/data/shown/list.csv";
        QTest::newRow("name in a sub-folder") << "sub/list.csv"
                                              << "/data/shown/sub/list.csv";
        QTest::newRow("absolute path") << "/typed/full/path.ini"
                                       << "/typed/full/path.ini";
        // Repeated slashes fold into one, at the start as well as inside.
        QTest::newRow("absolute path, doubled slashes") << "//typed//full/path.ini"
                                                        << "/typed/full/path.ini";
        QTest::newRow("home") << "~/backup.ini"
                              << "<home>/backup.ini";
        QTest::newRow("home alone") << "~"
                                    << "<home>";
        // A tilde means the home folder at the start only; here it is part of a folder's name and
        // the path stays relative.
        QTest::newRow("tilde inside a name") << "a~/b.ini"
                                             << "/data/shown/a~/b.ini";
        QTest::newRow("parent folder") << "../up.ini"
                                       << "/data/up.ini";
        QTest::newRow("blanks around") << "  list.csv "
                                       << "/data/shown/list.csv";
        QTest::newRow("empty") << ""
                               << "";
        // Once the blanks are trimmed nothing is left, and the result is empty, not the folder
        // shown.
        QTest::newRow("blanks only") << "   "
                                     << "";
    }

    void resolvedTypedPath() {
        QFETCH(QString, typed);
        QFETCH(QString, expected);
        expected.replace(QStringLiteral("<home>"), home());
        QCOMPARE(FilePicker::resolvedTypedPath(QStringLiteral("/data/shown"), typed), expected);
    }

    // The first dialog of a run opens in the documents folder (the home folder when there is
    // none); later ones in the folder of the last file chosen.
    void startFolder() {
        FilePicker &picker = FilePicker::instance();
        QCOMPARE(picker.startFolder().toLocalFile(), home(QStringLiteral("Documents")));
        // Nobody is waiting here, so the call serves to set the remembered folder. It passes a
        // file URL, while the calls further down pass plain paths: both forms are understood.
        // x.ini is not created, since its folder is what counts.
        picker.answer(QUrl::fromLocalFile(home(QStringLiteral("elsewhere/x.ini"))).toString());
        QCOMPARE(picker.startFolder().toLocalFile(), home(QStringLiteral("elsewhere")));
        // A cancel changes nothing.
        picker.answer(QString());
        QCOMPARE(picker.startFolder().toLocalFile(), home(QStringLiteral("elsewhere")));
        // A folder that has gone since is not offered.
        picker.answer(home(QStringLiteral("gone/x.ini")));
        // The gone folder was not created, and the fallback is the documents folder, not the
        // elsewhere folder remembered before.
        QCOMPARE(picker.startFolder().toLocalFile(), home(QStringLiteral("Documents")));
        // Renaming the folder away plays a home without documents. It is renamed back at the end
        // because the dialogs of later cases are expected to open in it.
        QVERIFY(QDir(home()).rename(QStringLiteral("Documents"), QStringLiteral("Moved")));
        picker.forgetLastFolder();
        QCOMPARE(picker.startFolder().toLocalFile(), home());
        QVERIFY(QDir(home()).rename(QStringLiteral("Moved"), QStringLiteral("Documents")));
    }

    // Qt's own save dialog: it says "Save", opens in the documents folder with the proposed name,
    // and takes what is typed into its name field as the user means it.
    void savingInTheWindowsOwnDialog_data() {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("expected");
        // A null string means that the field is left alone, so the proposed name is what gets
        // saved.
        QTest::newRow("proposed name kept") << QString() << "Documents/cameras.csv";
        QTest::newRow("other name") << "site-a.csv"
                                    << "Documents/site-a.csv";
        QTest::newRow("full path") << "<home>/elsewhere/typed.csv"
                                   << "elsewhere/typed.csv";
        QTest::newRow("home") << "~/typed.csv"
                              << "typed.csv";
        // There is no elsewhere folder inside Documents: the path is shortened as text, so
        // elsewhere/.. cancels out.
        QTest::newRow("sub-folder") << "elsewhere/../typed.csv"
                                    << "Documents/typed.csv";
    }

    void savingInTheWindowsOwnDialog() {
        QFETCH(QString, typed);
        QFETCH(QString, expected);
        typed.replace(QStringLiteral("<home>"), home());
        std::optional<QString> picked;
        // The task is kept in a variable while the test plays the user; picked is declared before
        // it and so outlives it.
        QCoro::Task<> picking = pickInto(&picked, true, QStringLiteral("Save the list"),
                                         QStringLiteral("cameras.csv"), {QStringLiteral("csv")});
        QObject *dialog = openedDialog();
        QVERIFY(dialog);
        QCOMPARE(dialog->property("currentFolder").toUrl().toLocalFile(),
                 home(QStringLiteral("Documents")));
        auto *field = find<QQuickItem>(_window, QStringLiteral("fileNameTextField"));
        QVERIFY(field);
        QCOMPARE(field->property("text").toString(), QStringLiteral("cameras.csv"));
        // The absence of "Open" is checked as well, so a dialog showing both labels would fail.
        QVERIFY(!acceptButton(QStringLiteral("Open")));
        QQuickItem *save = acceptButton(QStringLiteral("Save"));
        QVERIFY(save);

        // Null, not merely empty, is the sign for leaving the field untouched.
        if (!typed.isNull()) {
            field->forceActiveFocus();
            field->setProperty("text", typed);
            // Qt emits textEdited for a user's editing but not when the text is set from code, so
            // the signal is raised by hand to let the dialog notice the new name.
            QMetaObject::invokeMethod(field, "textEdited");
        }
        click(save);
        QVERIFY(waitFor([&] { return picked.has_value(); }));
        // The answer is an absolute path whatever was typed. The file itself is not written, so it
        // does not turn up in later listings.
        QCOMPARE(*picked, home(expected));
        // The next row finds its dialog by the same object name, so this one has to be out of
        // sight first.
        QVERIFY(waitFor([&] { return !dialog->property("visible").toBool(); }));
    }

    // The next dialog opens where the last file went; opening says "Open".
    void nextDialogOpensInTheFolderLastUsed() {
        // Stands in for an earlier choice: the folder is remembered without a dialog having been
        // shown.
        FilePicker::instance().answer(home(QStringLiteral("elsewhere/typed.csv")));
        std::optional<QString> picked;
        QCoro::Task<> picking = pickInto(&picked, false, QStringLiteral("Open a file"), QString(),
                                         {QStringLiteral("ini")});
        QObject *dialog = nullptr;
        QVERIFY(waitFor([&] {
            dialog = find<QObject>(_window, QStringLiteral("fileDialog"));
            return dialog && dialog->property("visible").toBool();
        }));
        QCOMPARE(dialog->property("currentFolder").toUrl().toLocalFile(),
                 home(QStringLiteral("elsewhere")));
        QVERIFY(waitFor([&] { return acceptButton(QStringLiteral("Open")) != nullptr; }));
        // Plays the cancel button and also ends the wait, so that no coroutine is left hanging
        // when the test returns.
        QMetaObject::invokeMethod(dialog, "reject");
        QVERIFY(waitFor([&] { return picked.has_value(); }));
        // A cancel gives an empty string; the optional is what tells it apart from no answer yet.
        QCOMPARE(*picked, QString());
    }

    // The dialog lists only the files its name filter allows (and the folders to go through).
    void listsOnlyWhatTheFilterAllows_data() {
        QTest::addColumn<bool>("save");
        QTest::addColumn<QString>("extension");
        QTest::addColumn<QStringList>("listed");
        // The folder inner is listed in both rows, since the filter applies to files only. The
        // lists are exact, so anything else visible in Documents would fail them.
        QTest::newRow("open *.ini") << false << "ini" << QStringList{"inner", "site.ini"};
        QTest::newRow("save *.tgz") << true << "tgz" << QStringList{"inner", "logs.tgz"};
    }
    void listsOnlyWhatTheFilterAllows() {
        QFETCH(bool, save);
        QFETCH(QString, extension);
        QDir documents(home(QStringLiteral("Documents")));
        QVERIFY(documents.mkpath(QStringLiteral("inner")));
        // Each row allows one of these files, and notes.txt fits neither. They are empty because
        // the name alone decides.
        for (const char *name : {"site.ini", "logs.tgz", "notes.txt"}) {
            QFile file(documents.filePath(QString::fromLatin1(name)));
            QVERIFY(file.open(QIODevice::WriteOnly));
        }
        std::optional<QString> picked;
        QCoro::Task<> picking = pickInto(&picked, save, QStringLiteral("A file"),
                                         QStringLiteral("x.") + extension, {extension});
        QObject *dialog = nullptr;
        QVERIFY(waitFor([&] {
            dialog = find<QObject>(_window, QStringLiteral("fileDialog"));
            return dialog && dialog->property("visible").toBool();
        }));
        QFETCH(QStringList, listed);
        QStringList shown;
        // The folder's list fills in the background: wait for the filtered one.
        waitFor([&] {
            // Each attempt starts from an empty list, otherwise names from a half-filtered view
            // would remain.
            shown.clear();
            walk(_window, [&](QObject *object) {
                if (object->objectName().startsWith(QLatin1String("fileDialogDelegate")) &&
                    object->property("visible").toBool())
                    shown << object->property("fileName").toString();
                // False keeps the walk going, so every visible entry is collected and not just the
                // first.
                return false;
            });
            // Sorted because the order in which the walk meets the entries is not part of the
            // check; the expected lists are written in sorted order.
            shown.sort();
            shown.removeDuplicates();
            return shown == listed;
        });
        // Compares once more outside the wait, so that a failure prints both lists.
        QCOMPARE(shown, listed);
        QMetaObject::invokeMethod(dialog, "reject");
        QVERIFY(waitFor([&] { return picked.has_value(); }));
    }

    // The open dialog takes a path typed (or pasted) into the field it shows above the list.
    void openTakesATypedPath() {
        QVERIFY(QDir(home()).mkpath(QStringLiteral("elsewhere")));
        // The file lies outside the folder the dialog opens in, so reaching it shows that the
        // typed path decides and not the list.
        const QString path = home(QStringLiteral("elsewhere/typed.ini"));
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.close();
        std::optional<QString> picked;
        QCoro::Task<> picking =
            pickInto(&picked, false, QStringLiteral("A file"), QString(), {QStringLiteral("ini")});
        QQuickItem *field = nullptr;
        QVERIFY(waitFor([&] {
            field = find<QQuickItem>(_window, QStringLiteral("filePathField"));
            return field && field->isVisible();
        }));
        click(field);
        QVERIFY(waitFor([&] { return field->hasActiveFocus(); }));
        // It starts with the folder shown; a pasted path replaces it.
        QObject *dialog = find<QObject>(_window, QStringLiteral("fileDialog"));
        // The field shows the folder with a slash at its end, which currentFolder does not have.
        QCOMPARE(field->property("text").toString(),
                 dialog->property("currentFolder").toUrl().toLocalFile() + u'/');
        // Selects the folder text so that the typing replaces it; otherwise the path would be
        // added to what is already there.
        QTest::keyClick(_window, Qt::Key_A, Qt::ControlModifier);
        typeText(_window, path);
        QTest::keyClick(_window, Qt::Key_Return);
        QVERIFY(waitFor([&] { return picked.has_value(); }));
        QCOMPARE(*picked, path);
    }

    // A long folder scrolls under the mouse wheel.
    void listScrollsByWheel() {
        // This sub-folder stays in Documents, so listsOnlyWhatTheFilterAllows, which expects an
        // exact list, has to run before this case.
        QDir folder(home(QStringLiteral("Documents/many")));
        QVERIFY(folder.mkpath(QStringLiteral(".")));
        for (int i = 0; i < 60; ++i) {
            // Padded to two digits, 7 gives camera-07.ini, so the names run from camera-00 to
            // camera-59.
            QFile file(folder.filePath(QStringLiteral("camera-%1.ini").arg(i, 2, 10, QChar(u'0'))));
            QVERIFY(file.open(QIODevice::WriteOnly));
        }
        // Naming a file of the folder as the last choice is what makes the dialog open there.
        FilePicker::instance().answer(folder.filePath(QStringLiteral("camera-00.ini")));
        std::optional<QString> picked;
        QCoro::Task<> picking =
            pickInto(&picked, false, QStringLiteral("A file"), QString(), {QStringLiteral("ini")});
        QQuickItem *list = nullptr;
        QVERIFY(waitFor([&] {
            list = find<QQuickItem>(_window, QStringLiteral("fileDialogListView"));
            // Waits for all 60 entries, since a list still being filled might be too short to
            // scroll.
            return list && list->isVisible() && list->property("count").toInt() == 60;
        }));
        // The top of a ListView is at originY, which need not be zero, so positions are compared
        // with that.
        QCOMPARE(list->property("contentY").toReal(), list->property("originY").toReal());
        turnWheel(list, -1);
        QVERIFY(list->property("contentY").toReal() > list->property("originY").toReal());
        QObject *dialog = find<QObject>(_window, QStringLiteral("fileDialog"));
        QMetaObject::invokeMethod(dialog, "reject");
        QVERIFY(waitFor([&] { return picked.has_value(); }));
    }

    // Its own labels are the program's, in the program's language.
    void labelsInTheProgramsLanguage_data() {
        QTest::addColumn<QString>("language");
        QTest::addColumn<QStringList>("texts");
        QTest::newRow("en") << "en" << QStringList{"Cancel", "File name", "Filter", "Save"};
        QTest::newRow("ja") << "ja"
                            << QStringList{"キャンセル", "ファイル名", "フィルター", "保存"};
    }
    void labelsInTheProgramsLanguage() {
        QFETCH(QString, language);
        QFETCH(QStringList, texts);
        AppLocalizations::setCurrent(language);
        // The language and the QML side's texts are switched together before the dialog is made,
        // and switched back the same way at the end.
        L10n::instance().reload();
        std::optional<QString> picked;
        QCoro::Task<> picking = pickInto(&picked, true, QStringLiteral("A file"),
                                         QStringLiteral("x.ini"), {QStringLiteral("ini")});
        QObject *dialog = openedDialog();
        QVERIFY(dialog);
        // The labels sit on different kinds of items, so any visible item with exactly this text
        // will do. A failure names the missing label.
        for (const QString &text : texts)
            QVERIFY2(waitFor([&] {
                         bool shown = false;
                         walk(_window, [&](QObject *object) {
                             auto *item = qobject_cast<QQuickItem *>(object);
                             shown = item && item->isVisible() &&
                                     item->property("text").toString() == text;
                             // True ends the walk at the first match; if it went on, the next
                             // object would overwrite shown.
                             return shown;
                         });
                         return shown;
                     }),
                     qPrintable(text));
        QMetaObject::invokeMethod(dialog, "reject");
        QVERIFY(waitFor([&] { return picked.has_value(); }));
        AppLocalizations::setCurrent(QStringLiteral("en"));
        L10n::instance().reload();
    }

    // A picker that goes away while a workflow waits for its answer ends that wait: with no file
    // when it went unanswered, with the answer when one came just before.
    void pickerGoneWhileWaiting_data() {
        QTest::addColumn<bool>("save");
        QTest::addColumn<QString>("answer"); // null: none before the picker goes
        QTest::addColumn<QString>("expected");
        // An empty expected value stands for no file; other values are paths below the home
        // folder.
        QTest::newRow("open, unanswered") << false << QString() << "";
        QTest::newRow("save, unanswered") << true << QString() << "";
        QTest::newRow("answered, then gone in the same turn") << false << "elsewhere/x.ini"
                                                              << "elsewhere/x.ini";
    }

    void pickerGoneWhileWaiting() {
        QFETCH(bool, save);
        QFETCH(QString, answer);
        QFETCH(QString, expected);
        // Made with new because it is deleted in the middle of the test. It is not the singleton
        // the window listens to, so no dialog appears for its request.
        auto *picker = new UnansweredPicker;
        std::optional<QString> picked;
        QCoro::Task<> picking = pickInto(&picked, save, QStringLiteral("A file"),
                                         QStringLiteral("x.ini"), {QStringLiteral("ini")}, picker);
        // The coroutine has run up to its wait by now, and the wait has not ended by itself.
        QVERIFY(!picked.has_value());
        if (!answer.isNull())
            picker->answer(home(answer));
        // No event loop turn lies between a given answer and this deletion, so the answer has to
        // survive the picker it was given to.
        delete picker;
        QVERIFY(waitFor([&] { return picked.has_value(); }));
        // The empty case is handled apart, since home() with an empty path would give the home
        // folder and not an empty string.
        QCOMPARE(*picked, expected.isEmpty() ? QString() : home(expected));
    }
};

NIMBORA_UI_TEST_MAIN(TestFilePicker)
#include "test_file_picker.moc"
