#include "core/commons.h"
#include "l10n/app_localizations.h"
#include "ui_test_support.h"
#include "uis/components/custom_uis.h"
#include "uis/components/l10n.h"
#include "uis/device/device_registrator_dialog.h"
#include "uis/device/device_restorer_dialog.h"

#include <QMetaEnum>
#include <QSignalSpy>
#include <QtTest>

using namespace UiTestSupport;
using RegistratorStep = DeviceRegistratorDialogState::Step;
using RestorerStep = DeviceRestorerDialogState::Step;

namespace {

template<typename Step> QString nameOf(Step step) {
    return QString::fromLatin1(QMetaEnum::fromType<Step>().valueToKey(int(step)));
}

template<typename Step> QList<Step> allSteps() {
    QList<Step> steps;
    const QMetaEnum meta = QMetaEnum::fromType<Step>();
    for (int i = 0; i < meta.keyCount(); ++i)
        steps.append(Step(meta.value(i)));
    return steps;
}

// Whether the item, when shown, lies wholly inside the dialog's content: nothing of it is cut
// off by the box or the window (a long Japanese text pushing the buttons out, say).
bool insideContent(QObject *dialog, QQuickItem *item) {
    auto *content = dialog->property("contentItem").value<QQuickItem *>();
    if (!content || !item)
        return false;
    const QRectF rect = item->mapRectToItem(content, QRectF(0, 0, item->width(), item->height()));
    const qreal slack = 1;
    return rect.left() >= -slack && rect.top() >= -slack &&
           rect.right() <= content->width() + slack && rect.bottom() <= content->height() + slack;
}

// A dialog declared by a QML snippet, opened in a window showing a previewed step.
template<typename State> struct OpenDialog {
    ShownWindow shown;
    QObject *dialog = nullptr;
    State *state = nullptr; // none when the dialog could not be made or opened

    static OpenDialog show(const QString &qml, int width, const QString &step) {
        OpenDialog open;
        open.shown = showInWindow(qml, width, 720);
        if (!open.shown)
            return open;
        open.dialog = open.shown.subject;
        auto *state =
            qobject_cast<State *>(qvariant_cast<QObject *>(open.dialog->property("dialogState")));
        if (!state)
            return open;
        // A previewed dialog starts no work of its own when opened.
        state->previewStep(step);
        if (openPopup(open.dialog))
            open.state = state;
        return open;
    }
};
using OpenRegistrator = OpenDialog<DeviceRegistratorDialogState>;
using OpenRestorer = OpenDialog<DeviceRestorerDialogState>;

// Whether the dialog shows its title where its shape puts it: above the box on a large window,
// in the app bar on a small one.
bool titled(QObject *dialog, bool large, const QString &title) {
    auto *appBar = find<QQuickItem>(dialog, "appBar");
    auto *label = find<QQuickItem>(dialog, large ? "boxTitle" : "appBarTitle");
    return appBar && label && appBar->isVisible() == !large &&
           label->property("text").toString() == title;
}

// Lets the window lay out and draw what changed (layouts place their items when polished,
// just before a frame), so that positions are read as shown.
void settle(QObject *dialog) {
    auto *content = dialog->property("contentItem").value<QQuickItem *>();
    QQuickWindow *window = content ? content->window() : nullptr;
    if (!window)
        return;
    QSignalSpy drawn(window, &QQuickWindow::frameSwapped);
    window->update();
    drawn.wait(2000);
}

} // namespace

// The registration and restore views: every step in both languages and both window shapes,
// the buttons each step offers, the group list, the name field and the close icon.
class TestRegisterRestoreViews : public QObject {
    Q_OBJECT

private:
    static void setLanguage(const QString &language) {
        AppLocalizations::setCurrent(language);
        L10n::instance().reload();
    }

private slots:
    void cleanup() { setLanguage(QStringLiteral("en")); }

    void shapes_data() {
        QTest::addColumn<QString>("language");
        QTest::addColumn<int>("width");
        QTest::addColumn<bool>("replacing");
        QTest::newRow("en large") << "en" << 1024 << false;
        QTest::newRow("ja large") << "ja" << 1024 << false;
        QTest::newRow("en small") << "en" << 420 << false;
        QTest::newRow("ja small") << "ja" << 420 << false;
        QTest::newRow("en large, replacing") << "en" << 1024 << true;
        QTest::newRow("ja small, replacing") << "ja" << 420 << true;
        // Just over and at the large-window limit.
        QTest::newRow("ja 501") << "ja" << 501 << false;
        QTest::newRow("en 500, replacing") << "en" << 500 << true;
    }

    // Every registration step: its text, spinner or check mark, buttons and close icon.
    void registratorSteps_data() { shapes_data(); }
    void registratorSteps() {
        QFETCH(QString, language);
        QFETCH(int, width);
        QFETCH(bool, replacing);
        setLanguage(language);
        const AppLocalizations &texts = AppLocalizations::current();
        const bool large = CustomUis::largeScreen(width);

        const auto open = OpenRegistrator::show(
            QStringLiteral("DeviceRegistratorDialog { id: subject; interactive: false; "
                           "replacing: %1 }")
                .arg(replacing ? "true" : "false"),
            width, QStringLiteral("prepering"));
        QVERIFY2(open.state, qPrintable(open.shown.errors));
        QObject *dialog = open.dialog;
        auto *state = open.state;
        auto item = [&](const char *name) { return find<QQuickItem>(dialog, name); };

        QVERIFY(titled(dialog, large, texts.registerTheDevice()));
        if (width >= 500 + 2 * 24 + 2 * 24) {
            // The content is 500 × 300 (taller only for a text that needs more).
            auto *content = dialog->property("contentItem").value<QQuickItem *>();
            QCOMPARE(content->width(), 500.0);
            QVERIFY(content->height() >= 300.0);
        }

        const QList<RegistratorStep> askingSteps{RegistratorStep::introducing,
                                                 RegistratorStep::introducingWhenReplacing,
                                                 RegistratorStep::choosing};
        for (const RegistratorStep step : allSteps<RegistratorStep>()) {
            const QString name = nameOf(step);
            state->previewStep(name);
            settle(dialog);
            QCOMPARE(state->step(), step);
            const bool asking = askingSteps.contains(step);
            const bool form = step == RegistratorStep::introducing;
            const bool ended = state->ended();

            QCOMPARE(item("form")->isVisible(), form);
            QQuickItem *message = item("message");
            QCOMPARE(message->isVisible(), !form);
            if (!form) {
                QCOMPARE(message->property("text").toString(), state->message());
                QVERIFY2(!state->message().isEmpty(), qPrintable(name));
                QVERIFY2(insideContent(dialog, message), qPrintable(name));
            }
            QCOMPARE(item("spinner")->isVisible(), state->busy());
            QCOMPARE(item("checkMark")->isVisible(), step == RegistratorStep::finished);
            QCOMPARE(item("chooseButton")->isVisible(), step == RegistratorStep::choosing);
            if (step == RegistratorStep::choosing)
                QCOMPARE(item("chooseButton")->property("text").toString(), texts.choose());

            // Cancel and Next in the asking steps (Cancel only in the box), one closing button
            // in the end steps; while waiting for the cloud or the camera a Cancel that stops
            // the workflow (in the box; the close icon on a small window).
            QQuickItem *cancel = item("cancelButton");
            QQuickItem *next = item("nextButton");
            QQuickItem *end = item("endButton");
            QQuickItem *stop = item("stopButton");
            const bool stoppable = state->stoppable();
            QCOMPARE(stoppable,
                     step == RegistratorStep::prepering || step == RegistratorStep::receiving ||
                         step == RegistratorStep::sending || step == RegistratorStep::checking);
            QCOMPARE(stop->isVisible(), stoppable && large);
            if (stoppable && large) {
                QCOMPARE(stop->property("text").toString(), texts.cancel());
                QVERIFY2(insideContent(dialog, stop), qPrintable(name));
            }
            QCOMPARE(cancel->isVisible(), asking && large);
            QCOMPARE(next->isVisible(), asking);
            QCOMPARE(end->isVisible(), ended);
            if (asking) {
                QCOMPARE(next->property("text").toString(), texts.next());
                QCOMPARE(next->isEnabled(), state->nextEnabled());
                QVERIFY2(insideContent(dialog, next), qPrintable(name));
                if (large)
                    QCOMPARE(cancel->property("text").toString(), texts.cancel());
            }
            if (ended) {
                QCOMPARE(end->property("text").toString(),
                         step == RegistratorStep::finished ? texts.finish() : texts.exit());
                QVERIFY2(insideContent(dialog, end), qPrintable(name));
            }
            // The close icon leaves while the user is still choosing, and stops a wait.
            if (!large) {
                QCOMPARE(item("closeIcon")->isEnabled(), asking || stoppable);
                QCOMPARE(dialog->property("closeIconToolTip").toString(), texts.cancel());
            }
        }

        // The form: its labels and the field, all within the content.
        state->previewStep(QStringLiteral("introducing"));
        settle(dialog);
        QCOMPARE(item("nextButton")->isEnabled(), false);
        for (const char *name : {"formIntroduction", "groupButton", "cameraNameField", "formHint"})
            QVERIFY2(insideContent(dialog, item(name)), name);
        QCOMPARE(item("formIntroduction")->property("text").toString(), state->formIntroduction());
        QCOMPARE(item("cameraNameField")->property("placeholderText").toString(),
                 texts.cameraName());

        // Choosing, with a camera chosen: its name in the text, "Next" enabled.
        state->previewStep(QStringLiteral("choosing"));
        QVERIFY(!item("nextButton")->isEnabled());
        state->previewReplacedCamera(QStringLiteral("Dock Gate East"), QStringLiteral("NC-2100"));
        QVERIFY(item("message")->property("text").toString().contains(u"Dock Gate East"));
        QVERIFY(item("nextButton")->isEnabled());
        settle(dialog);
        QVERIFY(insideContent(dialog, item("message")));
    }

    // The name field: "Next" follows whether a name is typed.
    void cameraNameField() {
        const auto open = OpenRegistrator::show(
            QStringLiteral("DeviceRegistratorDialog { id: subject; interactive: false }"), 1024,
            QStringLiteral("introducing"));
        QVERIFY2(open.state, qPrintable(open.shown.errors));
        QObject *dialog = open.dialog;
        auto *state = open.state;
        QQuickItem *field = find<QQuickItem>(dialog, "cameraNameField");
        QQuickItem *next = find<QQuickItem>(dialog, "nextButton");
        QVERIFY(!next->isEnabled());
        click(field);
        QVERIFY(waitFor([&] { return field->hasActiveFocus(); }));
        typeText(open.shown.window, QStringLiteral("Cam"));
        QCOMPARE(state->cameraName(), QStringLiteral("Cam"));
        QVERIFY(next->isEnabled());
        for (int i = 0; i < 3; ++i)
            QTest::keyClick(open.shown.window, Qt::Key_Backspace);
        QCOMPARE(state->cameraName(), QString());
        QVERIFY(!next->isEnabled());
        typeText(open.shown.window, QStringLiteral(" "));
        QVERIFY(next->isEnabled());
    }

    // The group list: a 300 × 300 box with a radio row per group; a tapped row (or its radio
    // button) becomes the selected group, shown on the button.
    void groupList_data() {
        QTest::addColumn<int>("width");
        QTest::addColumn<bool>("onRadio");
        QTest::newRow("large, row") << 1024 << false;
        QTest::newRow("small, radio button") << 420 << true;
    }
    void groupList() {
        QFETCH(int, width);
        QFETCH(bool, onRadio);
        const auto open = OpenRegistrator::show(
            QStringLiteral("DeviceRegistratorDialog { id: subject; interactive: false }"), width,
            QStringLiteral("introducing"));
        QVERIFY2(open.state, qPrintable(open.shown.errors));
        QObject *dialog = open.dialog;
        auto *state = open.state;
        auto *list = dialog->property("groupListPopup").value<QObject *>();
        QVERIFY(list);
        QQuickItem *button = find<QQuickItem>(dialog, "groupButton");
        QCOMPARE(button->height(), 50.0);
        QCOMPARE(find<QQuickItem>(button, "selectedGroupName")->property("text").toString(),
                 QStringLiteral("Loading Dock"));

        click(button);
        QVERIFY(waitFor([&] { return list->property("opened").toBool(); }));
        QCOMPARE(list->property("width").toDouble(), 300.0);
        QCOMPARE(list->property("height").toDouble(), 300.0);
        const QList<QQuickItem *> rows = findAll(list, QStringLiteral("groupRow"));
        QCOMPARE(rows.size(), 2);
        const QList<QQuickItem *> radios = findAll(list, QStringLiteral("groupRadio"));
        QCOMPARE(radios.size(), 2);
        QVERIFY(radios.at(0)->property("checked").toBool());
        QVERIFY(!radios.at(1)->property("checked").toBool());

        click(onRadio ? radios.at(1) : rows.at(1));
        QVERIFY(waitFor([&] { return !list->property("visible").toBool(); }));
        QCOMPARE(state->selectedGroupIndex(), 1);
        QCOMPARE(find<QQuickItem>(button, "selectedGroupName")->property("text").toString(),
                 QStringLiteral("Office"));

        // Opened again, the new selection is checked; closing it otherwise changes nothing.
        click(button);
        QVERIFY(waitFor([&] { return list->property("opened").toBool(); }));
        QVERIFY(findAll(list, QStringLiteral("groupRadio")).at(1)->property("checked").toBool());
        QTest::keyClick(open.shown.window, Qt::Key_Escape);
        QVERIFY(waitFor([&] { return !list->property("visible").toBool(); }));
        QCOMPARE(state->selectedGroupIndex(), 1);
    }

    // The camera chooser: "Choose" opens it over the whole window, under its own title and a
    // close icon; a chosen camera closes it.
    void cameraChooser_data() {
        QTest::addColumn<int>("width");
        QTest::newRow("large") << 1024;
        QTest::newRow("small") << 420;
    }
    void cameraChooser() {
        QFETCH(int, width);
        const auto open = OpenRegistrator::show(
            QStringLiteral("DeviceRegistratorDialog { id: subject; replacing: true }"), width,
            QStringLiteral("choosing"));
        QVERIFY2(open.state, qPrintable(open.shown.errors));
        QObject *dialog = open.dialog;
        auto *state = open.state;
        QCOMPARE(state->step(), RegistratorStep::choosing);
        auto *chooser = dialog->property("cameraChooser").value<QObject *>();
        QVERIFY(!chooser->property("visible").toBool());

        click(find<QQuickItem>(dialog, "chooseButton"));
        QVERIFY(waitFor([&] { return chooser->property("opened").toBool(); }));
        QVERIFY(chooser->property("fullWindow").toBool());
        QCOMPARE(chooser->property("width").toDouble(), double(width));
        QCOMPARE(find<QQuickItem>(chooser, "appBarTitle")->property("text").toString(),
                 AppLocalizations::current().chooseADeviceToReplace());
        QVERIFY(find<QQuickItem>(chooser, "cloudDevicesContent"));
        click(find<QQuickItem>(chooser, "closeIcon"));
        QVERIFY(waitFor([&] { return !chooser->property("visible").toBool(); }));
        QVERIFY(dialog->property("visible").toBool());
        QVERIFY(!state->replacedCamera());

        click(find<QQuickItem>(dialog, "chooseButton"));
        QVERIFY(waitFor([&] { return chooser->property("opened").toBool(); }));
        const Camera camera{QStringLiteral("cam-7"), QStringLiteral("Gate"),
                            QStringLiteral("NC-2100"), QStringLiteral("S7"),
                            QStringLiteral("grp-1")};
        state->chooseCamera(QVariant::fromValue(camera));
        QVERIFY(waitFor([&] { return !chooser->property("visible").toBool(); }));
        QVERIFY(find<QQuickItem>(dialog, "nextButton")->isEnabled());
    }

    // Every restore step: its text, spinner, buttons and close icon.
    void restorerSteps_data() {
        QTest::addColumn<QString>("language");
        QTest::addColumn<int>("width");
        QTest::newRow("en large") << "en" << 1024;
        QTest::newRow("ja large") << "ja" << 1024;
        QTest::newRow("en small") << "en" << 420;
        QTest::newRow("ja small") << "ja" << 420;
    }
    void restorerSteps() {
        QFETCH(QString, language);
        QFETCH(int, width);
        setLanguage(language);
        const AppLocalizations &texts = AppLocalizations::current();
        const bool large = CustomUis::largeScreen(width);

        const auto open = OpenRestorer::show(
            QStringLiteral("DeviceRestorerDialog { id: subject; interactive: false }"), width,
            QStringLiteral("introducing"));
        QVERIFY2(open.state, qPrintable(open.shown.errors));
        QObject *dialog = open.dialog;
        auto *state = open.state;
        auto item = [&](const char *name) { return find<QQuickItem>(dialog, name); };

        QVERIFY(titled(dialog, large, texts.restoreTheDevice()));
        if (large) {
            // The box is 400 × 300 (taller only for a text that needs more).
            QCOMPARE(dialog->property("width").toDouble(), 400.0);
            QVERIFY(dialog->property("height").toDouble() >= 300.0);
        }

        for (const RestorerStep step : allSteps<RestorerStep>()) {
            const QString name = nameOf(step);
            state->previewStep(name);
            settle(dialog);
            QCOMPARE(state->step(), step);
            const bool first = step == RestorerStep::introducing;
            const bool ended = state->ended();
            QQuickItem *message = item("message");
            QCOMPARE(message->property("text").toString(), state->message());
            QVERIFY2(!state->message().isEmpty(), qPrintable(name));
            QVERIFY2(insideContent(dialog, message), qPrintable(name));
            // A spinner while waiting for the password, the file or the camera; sending shows
            // none.
            QCOMPARE(item("spinner")->isVisible(), step == RestorerStep::enteringPassword ||
                                                       step == RestorerStep::waitingFile ||
                                                       step == RestorerStep::waitingForCamera);
            QCOMPARE(item("cancelButton")->isVisible(), first && large);
            QCOMPARE(item("nextButton")->isVisible(), first);
            QCOMPARE(item("endButton")->isVisible(), ended);
            if (first)
                QVERIFY2(insideContent(dialog, item("nextButton")), qPrintable(name));
            if (ended) {
                QCOMPARE(item("endButton")->property("text").toString(),
                         step == RestorerStep::finished ? texts.finish() : texts.exit());
                QVERIFY2(insideContent(dialog, item("endButton")), qPrintable(name));
            }
            // The wait for the camera may be stopped: Cancel in the box, the close icon.
            const bool stoppable = step == RestorerStep::waitingForCamera;
            QCOMPARE(state->stoppable(), stoppable);
            QCOMPARE(item("stopButton")->isVisible(), stoppable && large);
            if (!large)
                QCOMPARE(item("closeIcon")->isEnabled(), first || stoppable);
        }
    }

    // The close icon and "Cancel" of the first step close the dialog, and so does the one button
    // of an end step.
    void closing_data() {
        QTest::addColumn<QString>("dialogType");
        QTest::addColumn<int>("width");
        QTest::addColumn<QString>("step");
        QTest::newRow("registrator, small, close icon")
            << "DeviceRegistratorDialog" << 420 << "introducing";
        QTest::newRow("registrator, large, Cancel")
            << "DeviceRegistratorDialog" << 1024 << "introducingWhenReplacing";
        QTest::newRow("registrator, large, Exit")
            << "DeviceRegistratorDialog" << 1024 << "showingErrorCheck";
        QTest::newRow("restorer, small, close icon")
            << "DeviceRestorerDialog" << 420 << "introducing";
        QTest::newRow("restorer, large, Cancel") << "DeviceRestorerDialog" << 1024 << "introducing";
        QTest::newRow("restorer, small, Finish") << "DeviceRestorerDialog" << 420 << "finished";
    }
    void closing() {
        QFETCH(QString, dialogType);
        QFETCH(int, width);
        QFETCH(QString, step);
        const auto open = OpenDialog<StepDialogState>::show(
            dialogType + QStringLiteral(" { id: subject; interactive: false }"), width, step);
        QVERIFY2(open.state, qPrintable(open.shown.errors));
        QObject *dialog = open.dialog;
        const char *control = open.state->ended()             ? "endButton"
                              : CustomUis::largeScreen(width) ? "cancelButton"
                                                              : "closeIcon";
        click(find<QQuickItem>(dialog, control));
        QVERIFY(waitFor([&] { return !dialog->property("visible").toBool(); }));
    }
};

NIMBORA_UI_TEST_MAIN(TestRegisterRestoreViews)
#include "test_register_restore_views.moc"
