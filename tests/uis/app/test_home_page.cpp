/*
 * Runs the application's QML window under Qt Test and checks its home page: tabs, navigation, the
 * actions, the IP address dialog and the file dialog. initTestCase loads the window once and keeps
 * the engine, window, page and page state in fields that most cases share, so what one case leaves
 * behind is where the next one starts; init puts back only the width and the searching flag. Cases
 * that need untouched or isolated objects build their own engine, HomePageState or filter. Where a
 * call to a tab's view has to be observed, a TabRecorder is registered as that tab's key, and the
 * case reads its counters afterwards.
 */
#include "l10n/app_localizations.h"
#include "ui_test_support.h"
#include "uis/app/app_states.h"
#include "uis/app/home_page.h"
#include "uis/components/clipboard.h"
#include "uis/components/custom_uis.h"
#include "uis/components/file_picker.h"
#include "uis/components/ip_address_field.h"

#include <QPointer>
#include <QSignalSpy>
#include <QtTest>

#include <functional>

using namespace UiTestSupport;

namespace {
// The arguments are made before the coroutine: GCC 12 cannot compile braced lists inside one.
QCoro::Task<> pickInto(std::optional<QString> *picked, bool save, QString title,
                       QString proposedName, QStringList extensions) {
    // The result is written only after the awaited dialog has answered, so a filled optional means
    // "answered", even when the path is empty. The caller must keep the optional alive until then.
    QString path;
    if (save)
        path = co_await FilePicker::instance().saveFile(title, proposedName, extensions);
    else
        path = co_await FilePicker::instance().openFile(title, extensions);
    *picked = path;
}
} // namespace

// Stands in for a tab's view: records what the home screen asks of it.
class TabRecorder : public QObject {
    Q_OBJECT
public:
    // Counts calls, so a refresh delivered twice fails a case just as a missing one does.
    int refreshes = 0;
    QList<Device> shownDevices;
public slots:
    // HomePageState does not know this class and holds it as a plain QObject, so both slots are
    // reached by name. Their names and parameters must stay in step with what the state calls.
    void refresh() { ++refreshes; }
    void _showDeviceDialog(const QVariant &device) { shownDevices << device.value<Device>(); }
};

class TestHomePage : public QObject {
    Q_OBJECT

private:
    // Set by initTestCase and valid until cleanupTestCase. The window, page and state all come out
    // of the loaded QML, so they must not be used after the engine is closed.
    QQmlApplicationEngine *_engine = nullptr;
    QQuickWindow *_window = nullptr;
    QQuickItem *_page = nullptr;
    HomePageState *_state = nullptr;

    // Searches again at each call, so items made after start-up are found too; gives null when
    // there is no such item.
    QQuickItem *item(const QString &name) const { return find<QQuickItem>(_window, name); }

    // Chooses a tab as a user does: by clicking it in the rail or the bottom bar.
    void chooseTab(const QString &tabName) {
        // The page's own "large" property decides which control to search, so the same case can
        // run at both widths.
        QQuickItem *navigation =
            item(_page->property("large").toBool() ? QStringLiteral("navigationRail")
                                                   : QStringLiteral("navigationBar"));
        // A failed check returns from this helper alone. The caller carries on, so callers check
        // the tab index or the content themselves.
        QVERIFY(navigation && navigation->isVisible());
        auto *tab = find<QQuickItem>(navigation, tabName);
        QVERIFY(tab);
        click(tab);
    }

    // The dialog is made at its first opening and kept.
    QQuickItem *openIpDialog() {
        // A dialog left by an earlier case may still be closing, and clicking then would race with
        // it. At the first opening there is no dialog yet and the wait is skipped.
        if (auto *shown = find<QObject>(_window, QStringLiteral("ipAddressDialog"));
            shown && !waitFor([&] { return !shown->property("visible").toBool(); }))
            return nullptr;
        // The add action is visible on the Local tab only, so that tab has to be chosen before the
        // click.
        _state->setTabIndex(HomePageState::LocalTab);
        click(item(QStringLiteral("addCameraAction")));
        auto *dialog = find<QObject>(_window, QStringLiteral("ipAddressDialog"));
        auto *field = find<QQuickItem>(_window, QStringLiteral("ipAddressField"));
        // "opened" turns true only once the opening transition has ended, later than "visible", so
        // the field is ready for keys. Null tells the caller that the dialog did not open.
        if (!dialog || !field || !waitFor([&] { return dialog->property("opened").toBool(); }))
            return nullptr;
        return field;
    }

    // The page follows the window's new size with a delay, hence the wait. A timeout is not
    // reported here; a case that depends on the exact width compares it itself.
    void setWidth(int width) {
        _window->resize(width, 720);
        waitFor([&] { return int(_page->width()) == width; });
    }

private slots:
    void initTestCase() {
        _engine = new QQmlApplicationEngine(this);
        _engine->addImportPath(QStringLiteral("qrc:/qt/qml"));
        _engine->load(QUrl(QStringLiteral("qrc:/qt/qml/Nimbora/App.qml")));
        // A QML error leaves the list of root objects empty, so a broken App.qml is caught here
        // and not by a null window later.
        QCOMPARE(_engine->rootObjects().size(), 1);
        _window = qobject_cast<QQuickWindow *>(_engine->rootObjects().first());
        QVERIFY(_window);
        // Clicks and keys sent before the window is exposed could be lost.
        QVERIFY(QTest::qWaitForWindowExposed(_window));
        _page = item(QStringLiteral("homePage"));
        QVERIFY(_page);
        _state = _page->property("homeState").value<HomePageState *>();
        QVERIFY(_state);
    }

    // Runs before each case and before each data row, so a row that ended early at 420 pixels or
    // in the middle of a scan does not affect the next one.
    void init() {
        setWidth(1024);
        AppStates::commonStateProvider().setSearching(false);
    }

    // Has to stay the first case: Qt Test runs them in the order of declaration, and later ones
    // change the tab of the shared window.
    void titleAndStartTab() {
        QCOMPARE(_window->title(), QStringLiteral("Nimbora Assistant"));
        QCOMPARE(_state->title(), QStringLiteral("Nimbora Assistant"));
        QCOMPARE(_state->tabIndex(), int(HomePageState::LocalTab));
    }

    // What the window's first frame does not show is made when it is first needed, in a window of
    // its own so that no earlier case has made it yet: the Cloud and More tabs when chosen, the IP
    // address dialog at its first opening, the snack bar with the first message. The "Logging in"
    // box (made at the first "Log in") is only checked to be absent here: opening it signs in.
    void madeWhenFirstNeeded() {
        QQmlApplicationEngine *engine = new QQmlApplicationEngine(this);
        engine->addImportPath(QStringLiteral("qrc:/qt/qml"));
        engine->load(QUrl(QStringLiteral("qrc:/qt/qml/Nimbora/App.qml")));
        QCOMPARE(engine->rootObjects().size(), 1);
        auto *window = qobject_cast<QQuickWindow *>(engine->rootObjects().first());
        QVERIFY(QTest::qWaitForWindowExposed(window));
        QQuickItem *page = find<QQuickItem>(window, QStringLiteral("homePage"));
        QVERIFY(page);
        auto *state = page->property("homeState").value<HomePageState *>();
        QObject *snackBarHost = window->property("snackBarHost").value<QObject *>();
        QObject *accountControls = page->property("accountControls").value<QObject *>();
        QVERIFY(state && snackBarHost && accountControls);
        // Gives null while the property holds no object, which is how "not made yet" is told from
        // "made".
        const auto object = [](QObject *holder, const char *property) {
            return holder->property(property).value<QObject *>();
        };
        // The named object is a loader that exists from the start; its "item" is null until its
        // content is made.
        const auto tab = [&](const char *loader) {
            return object(find<QObject>(window, QLatin1String(loader)), "item");
        };
        QVERIFY(!object(accountControls, "logInDialog"));

        // Pairs a look at the object (null until made) with the action that should make it.
        struct Case {
            const char *what;
            std::function<QObject *()> made;
            std::function<void()> firstUse;
        };
        // The functions capture this case's locals by reference, so the list must not outlive
        // them. The order matters: the dialog entry goes back to the Local tab after the More
        // entry has left it.
        const QList<Case> cases = {
            {"Cloud tab", [&] { return tab("cloudTab"); },
             [&] { state->setTabIndex(HomePageState::CloudTab); }},
            {"More tab", [&] { return tab("moreTab"); },
             [&] { state->setTabIndex(HomePageState::MoreTab); }},
            {"IP address dialog", [&] { return object(page, "ipAddressDialog"); },
             [&] {
                 state->setTabIndex(HomePageState::LocalTab);
                 QMetaObject::invokeMethod(page, "_addVideocamWithIp");
             }},
            // Through this window's host only: SnackBars::show would reach the other window too.
            {"snack bar", [&] { return object(snackBarHost, "barPopup"); },
             [&] {
                 // A function written in QML without parameter types takes QVariant, so the text
                 // has to be passed as one.
                 QMetaObject::invokeMethod(snackBarHost, "show",
                                           Q_ARG(QVariant, QStringLiteral("Copied!")));
             }},
        };
        // All are checked before the first action runs, since an action could make more than its
        // own object.
        for (const Case &made : cases)
            QVERIFY2(!made.made(), made.what);
        // Each object is checked right after its own action: choosing More discards the Cloud
        // content again, so a single check at the end would fail.
        for (const Case &made : cases) {
            made.firstUse();
            QVERIFY2(made.made(), made.what);
        }
        // Made from their own files, they still work as before.
        QObject *dialog = object(page, "ipAddressDialog");
        QVERIFY(waitFor([&] { return dialog->property("opened").toBool(); }));
        TabRecorder local;
        // Replaces the real Local view as receiver, so the Device is recorded and no device dialog
        // opens.
        state->setLocalKey(&local);
        QMetaObject::invokeMethod(dialog, "addressEntered",
                                  Q_ARG(QString, QStringLiteral("10.0.0.9")));
        // Checked without waiting: the Device has to arrive during the call above.
        QCOMPARE(local.shownDevices.size(), 1);
        QCOMPARE(local.shownDevices.first().ipAddress, QStringLiteral("10.0.0.9"));
        // The recorder lives on the stack, so it is taken out of the state before it goes.
        state->setLocalKey(nullptr);
        QVERIFY(waitFor([&] { return snackBarHost->property("showing").toBool(); }));
        QCOMPARE(snackBarHost->property("currentText").toString(), QStringLiteral("Copied!"));
        closeEngine(engine);
    }

    // Above 500 logical pixels the tabs are a rail at the left, at 500 and below a bottom bar.
    void navigationFollowsWidth_data() {
        // 500 and 501 lie on either side of the limit, so a comparison that is off by one fails
        // one of these rows.
        QTest::addColumn<int>("width");
        QTest::addColumn<bool>("rail");
        QTest::newRow("420 small") << 420 << false;
        QTest::newRow("500 small") << 500 << false;
        QTest::newRow("501 large") << 501 << true;
        QTest::newRow("1024 large") << 1024 << true;
    }

    void navigationFollowsWidth() {
        QFETCH(int, width);
        QFETCH(bool, rail);
        setWidth(width);
        // Makes a resize that did not happen show up as such, not as the wrong navigation.
        QCOMPARE(int(_page->width()), width);
        // Only the navigation shown is made (the other one is gone or on its way out).
        const auto shown = [this](const QString &name) {
            // A missing item and a hidden one both count as not shown, because the control being
            // replaced may still exist for a moment.
            QQuickItem *navigation = item(name);
            return navigation && navigation->isVisible();
        };
        QCOMPARE(shown(QStringLiteral("navigationRail")), rail);
        QCOMPARE(shown(QStringLiteral("navigationBar")), !rail);
        // The C++ rule must agree with what the page does: 500 gives false, 501 gives true.
        QCOMPARE(CustomUis::largeScreen(width), rail);
    }

    // Each tab shows its own actions; the content of a tab that is left is discarded and made
    // anew when it is chosen again.
    void tabsShowTheirActionsAndAreMadeAnew_data() {
        QTest::addColumn<int>("width");
        QTest::newRow("rail") << 1024;
        QTest::newRow("bottom bar") << 420;
    }

    void tabsShowTheirActionsAndAreMadeAnew() {
        QFETCH(int, width);
        setWidth(width);
        // Both pointers are used across all the tab changes below, so the actions must be hidden
        // and shown, not destroyed and made again.
        QQuickItem *add = item(QStringLiteral("addCameraAction"));
        QQuickItem *refresh = item(QStringLiteral("refreshAction"));
        auto contentOf = [&](const char *loader) {
            return item(QLatin1String(loader))->property("item").value<QQuickItem *>();
        };

        chooseTab(QStringLiteral("tabLocal"));
        QCOMPARE(_state->tabIndex(), int(HomePageState::LocalTab));
        // A QPointer turns null when its object is destroyed, so it can be asked about the old
        // content after the tab has been left.
        QPointer<QQuickItem> local = contentOf("localTab");
        QVERIFY(local);
        // The key is the tab's view itself, registered once the content is made.
        QCOMPARE(_state->localKey(), local.data());
        QVERIFY(add->isVisible());
        QVERIFY(refresh->isVisible());

        chooseTab(QStringLiteral("tabCloud"));
        QCOMPARE(_state->tabIndex(), int(HomePageState::CloudTab));
        QVERIFY(contentOf("cloudTab"));
        QVERIFY(!contentOf("localTab"));
        // The loader lets go of its item at once, but the item itself may be deleted only later
        // from the event loop, hence the wait. The key is checked after it.
        QVERIFY(waitFor([&] { return local.isNull(); }));
        QVERIFY(!_state->localKey());
        QVERIFY(!add->isVisible());
        QVERIFY(refresh->isVisible());

        chooseTab(QStringLiteral("tabMore"));
        QCOMPARE(_state->tabIndex(), int(HomePageState::MoreTab));
        QVERIFY(contentOf("moreTab"));
        QVERIFY(!contentOf("cloudTab"));
        QVERIFY(!add->isVisible());
        QVERIFY(!refresh->isVisible());

        chooseTab(QStringLiteral("tabLocal"));
        QVERIFY(contentOf("localTab"));
        QVERIFY(!contentOf("moreTab"));
        QVERIFY(add->isVisible());
    }

    void cloudTabShowsSignedOutHint() {
        chooseTab(QStringLiteral("tabCloud"));
        QVERIFY(!AppStates::commonStateProvider().loggedIn());
        // Taken from the same localizations as the page, so the case does not depend on the
        // language.
        const QString hint = AppLocalizations::current().cloudLogInHint();
        bool shown = false;
        const auto labels = item(QStringLiteral("cloudTab"))->findChildren<QQuickItem *>();
        // Items without a "text" property give an empty string and do not match. Visibility counts
        // too, as a hint that exists but is hidden would not help the user.
        for (QQuickItem *label : labels)
            shown = shown || (label->isVisible() && label->property("text").toString() == hint);
        QVERIFY(shown);
    }

    // While a scan runs the progress strip shows and the add and refresh actions are disabled.
    void searchingDrivesProgressAndActions() {
        chooseTab(QStringLiteral("tabLocal"));
        CommonState &state = AppStates::commonStateProvider();
        QQuickItem *progress = item(QStringLiteral("searchingProgress"));
        // Measured while no scan runs: the strip keeps its 3 pixels even when the progress inside
        // is hidden.
        QCOMPARE(item(QStringLiteral("progressStrip"))->height(), 3.0);

        state.setSearching(true);
        QVERIFY(progress->isVisible());
        QVERIFY(!item(QStringLiteral("addCameraAction"))->isEnabled());
        QVERIFY(!item(QStringLiteral("refreshAction"))->isEnabled());

        state.setSearching(false);
        QVERIFY(!progress->isVisible());
        QVERIFY(item(QStringLiteral("addCameraAction"))->isEnabled());
        QVERIFY(item(QStringLiteral("refreshAction"))->isEnabled());
    }

    // Refresh goes to the shown tab only, and does nothing without it or on the More tab.
    void refreshGoesToTheShownTab_data() {
        QTest::addColumn<int>("tab");
        QTest::addColumn<bool>("withKeys");
        QTest::addColumn<int>("localRefreshes");
        QTest::addColumn<int>("cloudRefreshes");
        QTest::newRow("local") << int(HomePageState::LocalTab) << true << 1 << 0;
        QTest::newRow("cloud") << int(HomePageState::CloudTab) << true << 0 << 1;
        QTest::newRow("more") << int(HomePageState::MoreTab) << true << 0 << 0;
        QTest::newRow("local without its state") << int(HomePageState::LocalTab) << false << 0 << 0;
        QTest::newRow("cloud without its state") << int(HomePageState::CloudTab) << false << 0 << 0;
    }

    void refreshGoesToTheShownTab() {
        QFETCH(int, tab);
        QFETCH(bool, withKeys);
        QFETCH(int, localRefreshes);
        QFETCH(int, cloudRefreshes);
        // A state of its own, without a window, so no real view is registered and only the
        // recorders can be called.
        HomePageState state;
        TabRecorder local;
        TabRecorder cloud;
        state.setTabIndex(tab);
        if (withKeys) {
            // Both keys are set whichever tab is shown, so a refresh sent to the wrong tab or to
            // both changes a count.
            state.setLocalKey(&local);
            state.setCloudKey(&cloud);
        }
        state._refresh();
        QCOMPARE(local.refreshes, localRefreshes);
        QCOMPARE(cloud.refreshes, cloudRefreshes);
    }

    // The state does not own its key. When the view is deleted from outside, the key must read as
    // null, and a refresh then has no receiver.
    void refreshOfADiscardedTabDoesNothing() {
        HomePageState state;
        auto *local = new TabRecorder;
        state.setLocalKey(local);
        delete local;
        state._refresh(); // must not touch the deleted view
        QVERIFY(!state.localKey());
    }

    // The IP field keeps only digits and dots, typed or pasted; the cursor stays in place.
    void ipFilterKeepsDigitsAndDots_data() {
        QTest::addColumn<QString>("input");
        QTest::addColumn<int>("cursor");
        QTest::addColumn<QString>("kept");
        QTest::addColumn<int>("keptCursor");
        QTest::newRow("address") << "192.168.0.1" << 11 << "192.168.0.1" << 11;
        QTest::newRow("empty") << "" << 0 << "" << 0;
        QTest::newRow("letters only") << "abc" << 3 << "" << 0;
        QTest::newRow("address then letter") << "192.168.0.1x" << 12 << "192.168.0.1" << 11;
        // Before the cursor stand the 7 characters "10.a1b2"; dropping "a" and "b" leaves 5, so
        // the cursor still stands just after the 2.
        QTest::newRow("pasted in the middle") << "10.a1b2.3" << 7 << "10.12.3" << 5;
        QTest::newRow("space, comma, minus, colon") << " 1,2-3:4 " << 9 << "1234" << 4;
        // Full-width digits are digits to Unicode, so a test such as QChar::isDigit would keep
        // them; only ASCII 0 to 9 may pass.
        QTest::newRow("full-width digits") << QString::fromUtf8("１２.3") << 4 << ".3" << 2;
        // The filter looks at single characters and does not judge whether the rest is an address:
        // "801" is kept.
        QTest::newRow("IPv6 text") << "fe80::1" << 7 << "801" << 3;
    }

    void ipFilterKeepsDigitsAndDots() {
        QFETCH(QString, input);
        QFETCH(int, cursor);
        QFETCH(QString, kept);
        QFETCH(int, keptCursor);
        IpAddressFilter filter;
        QString text = input;
        int position = cursor;
        // validate edits both arguments in place and accepts even an empty result. Answering
        // Invalid would make the field refuse a whole paste because of one wrong character.
        QCOMPARE(filter.validate(text, position), QValidator::Acceptable);
        QCOMPARE(text, kept);
        QCOMPARE(position, keptCursor);
        QCOMPARE(IpAddressFilter::filtered(input), kept);
    }

    void ipDialogTypedAndPastedText() {
        QQuickItem *field = openIpDialog();
        QVERIFY(field);
        QVERIFY(field->hasActiveFocus());

        // "a" and "b" are dropped as they are typed, and the digits around them close up to
        // "192.168".
        typeText(_window, QStringLiteral("19a2.1b68"));
        QCOMPARE(field->property("text").toString(), QStringLiteral("192.168"));

        typeText(_window, QStringLiteral("xyz"));
        QCOMPARE(field->property("text").toString(), QStringLiteral("192.168"));

        // Pasted at the end of "192.168": ".0.1" is added and the "x" is dropped.
        Clipboard::setText(QStringLiteral(".0.1x"));
        QTest::keyClick(_window, Qt::Key_V, Qt::ControlModifier);
        QCOMPARE(field->property("text").toString(), QStringLiteral("192.168.0.1"));

        click(item(QStringLiteral("ipAddressCancel")));
    }

    // "OK" hands a Device with only the typed address (also an empty one) to the Local tab;
    // "Cancel" hands nothing.
    void ipDialogOpensTheDeviceDialog_data() {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("button");
        QTest::addColumn<int>("devices");
        QTest::newRow("ok") << "10.0.0.7"
                            << "ipAddressOk" << 1;
        QTest::newRow("ok with empty text") << ""
                                            << "ipAddressOk" << 1;
        QTest::newRow("cancel") << "10.0.0.7"
                                << "ipAddressCancel" << 0;
    }

    void ipDialogOpensTheDeviceDialog() {
        QFETCH(QString, typed);
        QFETCH(QString, button);
        QFETCH(int, devices);
        QQuickItem *field = openIpDialog();
        QVERIFY(field);
        QCOMPARE(field->property("text").toString(), QString()); // every opening starts empty
        TabRecorder local;
        // Set only after openIpDialog, which chooses the Local tab: content made at that moment
        // registers itself as the key and would replace the recorder.
        _state->setLocalKey(&local);

        typeText(_window, typed);
        click(item(button));

        auto *dialog = find<QObject>(_window, QStringLiteral("ipAddressDialog"));
        QVERIFY(waitFor([&] { return !dialog->property("visible").toBool(); }));
        QCOMPARE(local.shownDevices.size(), devices);
        if (devices) {
            Device expected;
            expected.ipAddress = typed;
            // Compares the whole Device, so a field other than the address that is not at its
            // default fails too.
            QCOMPARE(local.shownDevices.first(), expected);
        }
        _state->setLocalKey(nullptr);
    }

    void ipDialogIsNotClosedByAClickOutside() {
        QVERIFY(openIpDialog());
        auto *dialog = find<QObject>(_window, QStringLiteral("ipAddressDialog"));
        QTest::mouseClick(_window, Qt::LeftButton, Qt::NoModifier, QPoint(5, 5));
        // There is no event to wait for when nothing should happen, so a wrong close gets 50 ms to
        // show itself.
        QTest::qWait(50);
        QVERIFY(dialog->property("visible").toBool());
        click(item(QStringLiteral("ipAddressCancel")));
        QVERIFY(waitFor([&] { return !dialog->property("visible").toBool(); }));
    }

    // FilePicker's requests are answered by the window's file dialog: the chosen file (for a save,
    // the proposed name is offered), or "" when cancelled.
    void windowAnswersTheFilePicker_data() {
        QTest::addColumn<bool>("save");
        QTest::addColumn<bool>("accept");
        QTest::newRow("open, cancelled") << false << false;
        QTest::newRow("save, proposed name taken") << true << true;
    }

    void windowAnswersTheFilePicker() {
        QFETCH(bool, save);
        QFETCH(bool, accept);
        // Empty until the request is answered, which keeps "no answer yet" apart from the "" of a
        // cancelled dialog.
        std::optional<QString> picked;
        // The coroutine runs up to its first co_await right here, so the request is already made
        // when the wait below begins. The task is kept in a variable while it is pending.
        QCoro::Task<> picking =
            pickInto(&picked, save, save ? QStringLiteral("Save") : QStringLiteral("Open"),
                     QStringLiteral("logs.tgz"), {QStringLiteral("tgz")});

        QObject *dialog = nullptr;
        QVERIFY(waitFor([&] {
            // Looked up again on each try, as the dialog may be made only after the request.
            dialog = find<QObject>(_window, QStringLiteral("fileDialog"));
            return dialog && dialog->property("visible").toBool();
        }));
        QCOMPARE(dialog->property("title").toString(),
                 save ? QStringLiteral("Save") : QStringLiteral("Open"));
        // Stays empty for a cancelled dialog and then compares equal to "".
        QString expected;
        if (accept) {
            // The proposed name is expected inside the folder the dialog shows, given as a local
            // path and not as a URL.
            expected = dialog->property("currentFolder").toUrl().toLocalFile() +
                       QStringLiteral("/logs.tgz");
            QMetaObject::invokeMethod(dialog, "accept");
        } else {
            QMetaObject::invokeMethod(dialog, "reject");
        }
        QVERIFY(waitFor([&] { return picked.has_value(); }));
        QCOMPARE(*picked, expected);
    }

    void cleanupTestCase() { closeEngine(_engine); }
};

// The .moc file is included below because the classes with Q_OBJECT are defined in this source
// file and not in a header.
NIMBORA_UI_TEST_MAIN(TestHomePage)
#include "test_home_page.moc"
