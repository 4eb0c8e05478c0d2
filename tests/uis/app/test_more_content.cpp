#include "home_window.h"
#include "l10n/app_localizations.h"
#include "ui_test_support.h"
#include "uis/app/app_states.h"
#include "uis/app/home_page.h"
#include "uis/app/more_content.h"

#include <algorithm>
#include <QPointer>
#include <QtTest>

using namespace UiTestSupport;

// Drawing the About box's image with the software scene graph leaves one texture with its pixmap
// behind in Qt Quick's own caches at exit (a cycle inside Qt, only indirect leaks). Those
// allocations alone are excused under LeakSanitizer; everything else is still checked.
extern "C" const char *__lsan_default_suppressions() {
    return "leak:QSGTexture::QSGTexture\n"
           "leak:QPixmap::fromImage\n"
           "leak:QImageData::create\n"
           "leak:libQt6Quick.so\n"
           "leak:QtSharedPointer::ExternalRefCountData::getAndRef\n";
}

// The More tab in the real window. Pro mode cannot be left again, so the cases without it run
// first (test functions run in declaration order).
class TestMoreContent : public QObject {
    Q_OBJECT

private:
    HomeWindow _main;
    QQuickWindow *_window = nullptr;
    HomePageState *_home = nullptr;

    QQuickItem *moreContent() const {
        auto *loader = find<QQuickItem>(_window, QStringLiteral("moreTab"));
        return loader ? loader->property("item").value<QQuickItem *>() : nullptr;
    }

    // The visible list rows from top to bottom: entry names, or "divider".
    QStringList rows() const {
        QList<QQuickItem *> shown;
        const auto items = findAll(moreContent(), QStringLiteral("moreDivider")) +
                           findAll(moreContent(), QStringLiteral("more_decrypt")) +
                           findAll(moreContent(), QStringLiteral("more_encrypt")) +
                           findAll(moreContent(), QStringLiteral("more_about"));
        for (QQuickItem *row : items) {
            if (row->isVisible())
                shown << row;
        }
        std::sort(shown.begin(), shown.end(), [](QQuickItem *a, QQuickItem *b) {
            return a->mapToScene({0, 0}).y() < b->mapToScene({0, 0}).y();
        });
        QStringList names;
        for (QQuickItem *row : shown)
            names << (row->objectName() == QLatin1String("moreDivider")
                          ? QStringLiteral("divider")
                          : row->objectName().mid(5) + QLatin1Char('=') +
                                row->property("text").toString());
        return names;
    }

    void showTab(int tab) {
        _home->setTabIndex(tab);
        QTest::qWait(20);
    }

private slots:
    void initTestCase() {
        QVERIFY(_main.open(this));
        _window = _main.window;
        _home = _main.home;
    }

    // A scan left running on another tab leaves the flag set; the More tab's first drawing
    // clears it (and with it the progress bar), later drawings do not.
    void firstDrawingClearsSearchingOnce() {
        CommonState &state = AppStates::commonStateProvider();
        showTab(HomePageState::LocalTab);
        state.setSearching(true);
        auto *progress = find<QQuickItem>(_window, QStringLiteral("searchingProgress"));
        QVERIFY(progress->isVisible());

        showTab(HomePageState::MoreTab);
        QVERIFY(waitFor([&] { return !state.searching(); }));
        QVERIFY(!progress->isVisible());
        // Leaving the Local tab during its scan clears the flag too: let the More tab's first
        // drawing happen (a frame, then its queued clearing) before checking that it is the only
        // one.
        QSignalSpy frames(_window, &QQuickWindow::frameSwapped);
        _window->update();
        QVERIFY(frames.wait());
        QCoreApplication::processEvents();

        state.setSearching(true);
        moreContent()->update();
        QTest::qWait(100);
        QVERIFY(state.searching());
        state.setSearching(false);
    }

    void withoutProModeOnlyAbout() {
        showTab(HomePageState::MoreTab);
        QCOMPARE(rows(),
                 QStringList{"about=" + AppLocalizations::current().aboutThisApplication()});
    }

    void aboutBox() {
        showTab(HomePageState::MoreTab);
        auto *about = find<QQuickItem>(moreContent(), QStringLiteral("more_about"));
        click(about);
        auto *dialog = find<QObject>(_window, QStringLiteral("aboutDialog"));
        QVERIFY(waitFor([&] { return dialog->property("opened").toBool(); }));

        QCOMPARE(find<QObject>(_window, QStringLiteral("aboutName"))->property("text").toString(),
                 QStringLiteral("Nimbora Assistant"));
        QCOMPARE(
            find<QObject>(_window, QStringLiteral("aboutVersion"))->property("text").toString(),
            QStringLiteral(NIMBORA_VERSION));
        QVERIFY(!find<QObject>(_window, QStringLiteral("aboutLegalese"))
                     ->property("text")
                     .toString()
                     .isEmpty());
        auto *icon = find<QQuickItem>(_window, QStringLiteral("aboutIcon"));
        QCOMPARE(icon->property("status").toInt(), 1); // Image.Ready
        QCOMPARE(icon->property("sourceSize").toSize(), QSize(96, 96));
        QCOMPARE(icon->width(), 96.0);

        // A click outside closes it.
        QTest::mouseClick(_window, Qt::LeftButton, Qt::NoModifier, QPoint(3, 3));
        QVERIFY(waitFor([&] { return !dialog->property("visible").toBool(); }));
    }

    void versionIsReadOncePerRun() {
        const QString first = MoreContentState::version();
        QCoreApplication::setApplicationVersion(QStringLiteral("0.0.0-other"));
        QCOMPARE(MoreContentState::version(), first);
    }

    // Entering pro mode with the tab shown adds the two tools at once, each followed by a divider;
    // the app bar marks pro mode once it is on.
    void proModeAddsTheRegistrationFileTools() {
        showTab(HomePageState::MoreTab);
        auto *mark = find<QQuickItem>(_window, QStringLiteral("proModeMark"));
        QVERIFY(mark);
        QVERIFY(!mark->isVisible());
        QTest::keyClick(_window, Qt::Key_P,
                        Qt::ControlModifier | Qt::ShiftModifier | Qt::AltModifier);
        QVERIFY(AppStates::commonStateProvider().proMode());
        const AppLocalizations &texts = AppLocalizations::current();
        QVERIFY(waitFor([&] { return mark->isVisible(); }));
        QCOMPARE(mark->property("text").toString(), texts.proModeMark());
        QVERIFY(waitFor([&] { return rows().size() == 5; }));
        QCOMPARE(rows(), (QStringList{"decrypt=" + texts.decryptRegistrationFile(), "divider",
                                      "encrypt=" + texts.encryptRegistrationFile(), "divider",
                                      "about=" + texts.aboutThisApplication()}));

        // A tab made anew in pro mode shows them too.
        showTab(HomePageState::CloudTab);
        showTab(HomePageState::MoreTab);
        QCOMPARE(rows().size(), 5);
    }

    // Each tool opens the registration-file dialog in its direction; closing it ends the matter.
    void toolsOpenTheRegistrationFileDialog_data() {
        QTest::addColumn<QString>("entry");
        QTest::addColumn<bool>("encrypt");
        QTest::newRow("decrypt") << "more_decrypt" << false;
        QTest::newRow("encrypt") << "more_encrypt" << true;
    }

    void toolsOpenTheRegistrationFileDialog() {
        QFETCH(QString, entry);
        QFETCH(bool, encrypt);
        QVERIFY(AppStates::commonStateProvider().proMode());
        showTab(HomePageState::MoreTab);
        click(find<QQuickItem>(moreContent(), entry));

        QObject *dialog = nullptr;
        QVERIFY(waitFor([&] {
            dialog = find<QObject>(_window, QStringLiteral("changeSettingFileDialog"));
            return dialog && dialog->property("opened").toBool();
        }));
        QCOMPARE(dialog->property("encrypt").toBool(), encrypt);

        QPointer<QObject> closing = dialog;
        QMetaObject::invokeMethod(dialog, "close");
        QVERIFY(waitFor([&] { return closing.isNull(); })); // dropped once closed
    }

    void cleanupTestCase() { closeEngine(_main.engine); }
};

NIMBORA_UI_TEST_MAIN(TestMoreContent)
#include "test_more_content.moc"
