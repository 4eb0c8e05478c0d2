#pragma once

// Drives the program's main window as a user does: finds what is shown (by object name or by the
// text it shows), clicks the middle of it, types into the focused field, presses keys, and waits
// (bounded, by running the event loop) until a text appears or an item is gone. Every failure
// says what it waited for and what the window showed instead.
//
//     WindowDriver window;
//     QVERIFY2(window.open(&scriptedFilePicker), qPrintable(window.errors()));
//     QVERIFY(window.click("logInAction"));
//     QVERIFY(window.waitForText("Finish"));

#include "core/clock.h"
#include "private_keyring_main.h"
#include "ui_test_support.h"
#include "uis/components/file_picker.h"

#include <QGuiApplication>
#include <QLoggingCategory>
#include <QQmlApplicationEngine>
#include <QQuickItem>
#include <QQuickStyle>
#include <QQuickWindow>
#include <QTest>
#include <QtQml/qqmlextensionplugin.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <optional>

class WindowDriver {
public:
    static constexpr int defaultWait = 15000;

    WindowDriver() = default;
    WindowDriver(const WindowDriver &) = delete;
    WindowDriver &operator=(const WindowDriver &) = delete;
    ~WindowDriver() { close(); }

    // Loads the program's window as the program does (the Nimbora module's App.qml) at that size
    // and waits until it is shown. The file dialogs' answers come from files (the test's), until
    // the window closes.
    bool open(FilePicker *files, int width = 1024, int height = 720) {
        FilePicker::install(files);
        _engine = std::make_unique<QQmlApplicationEngine>();
        _engine->addImportPath(QStringLiteral("qrc:/qt/qml"));
        QObject::connect(_engine.get(), &QQmlApplicationEngine::warnings,
                         [this](const QList<QQmlError> &warnings) {
                             for (const QQmlError &warning : warnings)
                                 _errors += warning.toString() + QLatin1Char('\n');
                         });
        _engine->load(QUrl(QStringLiteral("qrc:/qt/qml/Nimbora/App.qml")));
        const auto roots = _engine->rootObjects();
        _window = roots.isEmpty() ? nullptr : qobject_cast<QQuickWindow *>(roots.first());
        if (!_window)
            return false;
        resize(width, height);
        return QTest::qWaitForWindowExposed(_window);
    }

    // Closes the window and deletes its engine (and what they left for deferred deletion).
    void close() {
        if (!_engine)
            return;
        if (_window) {
            _window->close();
            _window->releaseResources();
        }
        QCoreApplication::processEvents();
        _engine.reset();
        _window = nullptr;
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::processEvents();
        FilePicker::install(nullptr);
    }

    // For a test's cleanup(): a walk that failed half-way leaves its dialogs behind; they go, so
    // that the next walk starts from the home screen.
    void tidyAfterFailure() {
        if (QTest::currentTestFailed())
            closePopups();
    }

    // What the window and the simulators need from the test process before they start beside a
    // site: the program's own discovery on every interface (none of the tests' loopback aiming),
    // the program's log as it prints it (no FINE records), and a time scale at which a scan's
    // five seconds (a quarter of a second here) still hear every camera on a loaded machine.
    static void prepareForSite() {
        qunsetenv("NIMBORA_DISCOVERY_BIND");
        qunsetenv("NIMBORA_DISCOVERY_TO");
        QLoggingCategory::setFilterRules(QStringLiteral("*.debug=false"));
        qputenv("NIMBORA_TIME_SCALE", "0.05");
        Clock::setTimeScale(0.05);
    }

    // Chooses the camera's row on the Local tab (once a scan has listed it) and waits until its
    // information dialog has opened.
    bool openCamera(const QString &address) {
        return click(address, 30000) && waitUntil([this] {
                   return openPopup(QStringLiteral("localDeviceInformationDialog"));
               });
    }

    // Leaves the camera's information dialog by the way out it shows: "Close" in a box, the close
    // icon on a full window. The Local tab scans again.
    bool closeCamera() {
        const QString wayOut = shown(QStringLiteral("closeButton")) ? QStringLiteral("closeButton")
                                                                    : QStringLiteral("closeIcon");
        return click(wayOut) && waitGone(QStringLiteral("localDeviceInformationDialog"));
    }

    void resize(int width, int height) {
        _window->resize(width, height);
        QTest::qWait(50);
    }

    QQuickWindow *window() const { return _window; }
    // The QML warnings met so far.
    const QString &errors() const { return _errors; }

    // The shown item of that object name or showing that text (the one in the topmost popup when
    // several are), or the content of the open popup (a dialog, a menu) of that object name; null
    // when nothing is.
    QQuickItem *shown(const QString &nameOrText) const {
        if (QQuickItem *content = openPopup(nameOrText))
            return content;
        // The one a press reaches wins; otherwise the one in the highest popup.
        QQuickItem *best = nullptr;
        int bestRank = -1;
        forEachShown([&](QQuickItem *item) {
            if (item->objectName() != nameOrText && textOf(item) != nameOrText)
                return;
            const int rank = layer(item) + (pressPoint(item) ? 100000 : 0);
            if (rank >= bestRank) {
                best = item;
                bestRank = rank;
            }
        });
        return best;
    }

    // Waits until the item is shown and enabled, then clicks its middle.
    bool click(const QString &nameOrText, int timeoutMs = defaultWait) {
        // The item must stand still where it is shown: no dialog coming or going, no list still
        // scrolling or laying out its rows (a press on a moving list only stops it).
        QQuickItem *item = nullptr;
        QQuickItem *seen = nullptr;
        QPointF seenAt;
        if (!waitUntil(
                [&] {
                    item = shown(nameOrText);
                    if (!item)
                        scrollIntoView(nameOrText);
                    const bool still = item && item == seen && middle(item) == seenAt;
                    seen = item;
                    seenAt = item ? middle(item) : QPointF();
                    return still && item->isEnabled() && !popupMoving() && !scrolling(item) &&
                           pressPoint(item).has_value();
                },
                timeoutMs)) {
            QString over;
            if (item) {
                QDebug(&over) << item << "at" << middle(item) << "under"
                              << topmostAt(_window->contentItem(), middle(item));
            }
            fail(QStringLiteral("nothing enabled to click: ") + nameOrText + QLatin1Char(' ') +
                 over);
            return false;
        }
        QTest::mouseClick(_window, Qt::LeftButton, Qt::NoModifier, pressPoint(item)->toPoint());
        QTest::qWait(20);
        return true;
    }

    // Clicks the field, selects what it holds and types the text (Latin-1) over it.
    bool type(const QString &fieldName, const QString &text, int timeoutMs = defaultWait) {
        if (!click(fieldName, timeoutMs))
            return false;
        QTest::keyClick(_window, Qt::Key_A, Qt::ControlModifier);
        if (text.isEmpty())
            QTest::keyClick(_window, Qt::Key_Delete);
        else
            for (const QChar c : text)
                QTest::keyClick(_window, c.toLatin1());
        QTest::qWait(20);
        return true;
    }

    void key(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        QTest::keyClick(_window, key, modifiers);
        QTest::qWait(20);
    }

    // The control that has the keyboard, as the tests name it: its object name, or that of the
    // nearest item around it that has one (a field's outline holds the name, not its input).
    QString focusName() const {
        for (QQuickItem *item = _window->activeFocusItem(); item; item = item->parentItem())
            if (!item->objectName().isEmpty())
                return item->objectName();
        return QStringLiteral("(none)");
    }

    // Waits until the control of that name has the keyboard.
    bool waitForFocus(const QString &name, int timeoutMs = 5000) {
        if (waitUntil([&] { return focusName() == name; }, timeoutMs))
            return true;
        fail(QStringLiteral("the keyboard is on %1, not on %2").arg(focusName(), name));
        return false;
    }

    // Presses key until the control of that name has the keyboard (at most 40 presses).
    bool moveFocusTo(const QString &name, Qt::Key key = Qt::Key_Tab) {
        for (int i = 0; i < 40; ++i) {
            if (focusName() == name)
                return true;
            this->key(key);
        }
        fail(QStringLiteral("no key reached %1; the keyboard is on %2").arg(name, focusName()));
        return false;
    }

    // Waits until some shown item's text contains the text.
    bool waitForText(const QString &text, int timeoutMs = defaultWait) {
        if (waitUntil([&] { return shownTextContaining(text) != nullptr; }, timeoutMs))
            return true;
        fail(QStringLiteral("no text containing: ") + text);
        return false;
    }

    // Waits until the named item (or text) is shown and enabled, or shown and disabled.
    bool waitForEnabled(const QString &nameOrText, bool enabled = true,
                        int timeoutMs = defaultWait) {
        if (waitUntil(
                [&] {
                    QQuickItem *item = shown(nameOrText);
                    return item && item->isEnabled() == enabled;
                },
                timeoutMs))
            return true;
        fail(
            QStringLiteral("not shown %1: %2")
                .arg(enabled ? QStringLiteral("enabled") : QStringLiteral("disabled"), nameOrText));
        return false;
    }

    // Waits until nothing of that object name or text is shown.
    bool waitGone(const QString &nameOrText, int timeoutMs = defaultWait) {
        if (waitUntil([&] { return shown(nameOrText) == nullptr; }, timeoutMs))
            return true;
        fail(QStringLiteral("still shown: ") + nameOrText);
        return false;
    }

    // The text of the shown item of that object name ("" when none is shown).
    QString text(const QString &name) const {
        QQuickItem *item = shown(name);
        return item ? textOf(item) : QString();
    }

    // Waits until the shown item of that object name shows exactly that text.
    bool waitForTextOf(const QString &name, const QString &expected, int timeoutMs = defaultWait) {
        if (waitUntil([&] { return text(name) == expected; }, timeoutMs))
            return true;
        fail(QStringLiteral("%1 shows \"%2\", not \"%3\"").arg(name, text(name), expected));
        return false;
    }

    // Every text shown, one a line (for failure messages).
    QString shownTexts() const {
        QStringList lines;
        forEachShown([&](QQuickItem *item) {
            const QString shownText = textOf(item);
            if (!shownText.isEmpty())
                lines << QStringLiteral("  [%1] %2%3")
                             .arg(item->objectName(), shownText,
                                  item->isEnabled() ? QString() : QStringLiteral(" (disabled)"));
        });
        QStringList popups;
        forEachObject([&](QObject *object) {
            if (object->inherits("QQuickPopup") && object->property("visible").toBool())
                popups << object->objectName();
            return false;
        });
        return lines.join(QLatin1Char('\n')) + QStringLiteral("\nOpen popups: ") +
               popups.join(QStringLiteral(", "));
    }

    // Closes every open popup: only to tidy up after a failed walk, so that the next one starts
    // from the home screen.
    void closePopups() {
        if (!_window)
            return;
        for (int round = 0; round < 5; ++round) {
            bool closed = false;
            forEachObject([&](QObject *object) {
                if (object->inherits("QQuickPopup") && object->property("visible").toBool()) {
                    QMetaObject::invokeMethod(object, "close");
                    closed = true;
                }
                return false;
            });
            if (!closed)
                return;
            QTest::qWait(300);
        }
    }

    static bool waitUntil(const std::function<bool()> &predicate, int timeoutMs = defaultWait) {
        return QTest::qWaitFor(predicate, timeoutMs);
    }

private:
    static QString textOf(const QQuickItem *item) {
        const QVariant value = item->property("text");
        return value.typeId() == QMetaType::QString ? value.toString() : QString();
    }

    // Whether a popup is coming or going (its transition runs): a click then may meet the modal
    // shade of a dialog that is leaving.
    bool popupMoving() const {
        bool moving = false;
        forEachObject([&](QObject *object) {
            moving = object->inherits("QQuickPopup") && object->property("visible").toBool() &&
                     !object->property("opened").toBool();
            return moving;
        });
        return moving;
    }

    // The content item of the visible popup of that object name. Popups are no items: they are
    // found among the objects under the window's items.
    QQuickItem *openPopup(const QString &name) const {
        QQuickItem *content = nullptr;
        forEachObject([&](QObject *object) {
            if (object->objectName() == name && object->inherits("QQuickPopup") &&
                object->property("visible").toBool())
                content = object->property("contentItem").value<QQuickItem *>();
            return content != nullptr;
        });
        return content;
    }

    // Visits the objects under the window's items (and their items) until visit gives true.
    void forEachObject(const std::function<bool(QObject *)> &visit) const {
        if (_window)
            UiTestSupport::walk(_window->contentItem(), visit);
    }

    QQuickItem *shownTextContaining(const QString &text) const {
        QQuickItem *found = nullptr;
        forEachShown([&](QQuickItem *item) {
            if (!found && textOf(item).contains(text))
                found = item;
        });
        return found;
    }

    // Visits every item a user can see: visible (with its ancestors), not transparent, with its
    // middle inside the window and inside every clipping item around it (a scrolled list shows
    // only part of its rows). With scrolledAway, the items hidden only by such a clip instead.
    void forEachShown(const std::function<void(QQuickItem *)> &visit,
                      bool scrolledAway = false) const {
        if (!_window)
            return;
        QList<QQuickItem *> pending{_window->contentItem()};
        while (!pending.isEmpty()) {
            QQuickItem *item = pending.takeFirst();
            if (!item->isVisible() || item->opacity() <= 0)
                continue;
            const bool inView = inWindow(item) && inClip(item);
            if (item->width() > 0 && item->height() > 0 && inView != scrolledAway)
                visit(item);
            pending += item->childItems();
        }
    }

    static QPointF middle(const QQuickItem *item) {
        return item->mapToScene(QPointF(item->width() / 2, item->height() / 2));
    }

    bool inWindow(const QQuickItem *item) const {
        return QRectF(QPointF(0, 0), QSizeF(_window->size())).contains(middle(item));
    }

    // Where a user would press to reach the item: the middle of the part of it that shows (inside
    // the window and the clipping items around it), or a little above or below that middle when
    // something else takes presses there (a scroll bar, a snack bar, a dialog's modal shade); no
    // point when none reaches the item (or the control it is part of, or a control inside it).
    std::optional<QPointF> pressPoint(QQuickItem *item) const {
        QRectF visible = item->mapRectToScene(QRectF(0, 0, item->width(), item->height()))
                             .intersected(QRectF(QPointF(0, 0), QSizeF(_window->size())));
        for (const QQuickItem *ancestor = item->parentItem(); ancestor;
             ancestor = ancestor->parentItem())
            if (ancestor->clip())
                visible = visible.intersected(
                    ancestor->mapRectToScene(QRectF(0, 0, ancestor->width(), ancestor->height())));
        if (visible.isEmpty())
            return std::nullopt;
        const auto within = [](const QQuickItem *inner, const QQuickItem *outer) {
            for (; inner; inner = inner->parentItem())
                if (inner == outer)
                    return true;
            return false;
        };
        for (const double height : {0.5, 0.25, 0.75, 0.1, 0.9}) {
            const QPointF point(visible.center().x(), visible.top() + visible.height() * height);
            const QQuickItem *hit = topmostAt(_window->contentItem(), point);
            if (hit && (within(item, hit) || within(hit, item)))
                return point;
        }
        return std::nullopt;
    }

    // The item a press at that point goes to first: the topmost visible item there that takes
    // the left button (children before their parent, the higher z and the later sibling first).
    static QQuickItem *topmostAt(QQuickItem *item, const QPointF &scenePoint) {
        if (!item->isVisible())
            return nullptr;
        const bool inside = item->contains(item->mapFromScene(scenePoint));
        if (item->clip() && !inside)
            return nullptr;
        QList<QQuickItem *> children = item->childItems();
        std::stable_sort(children.begin(), children.end(),
                         [](QQuickItem *a, QQuickItem *b) { return a->z() < b->z(); });
        for (auto child = children.crbegin(); child != children.crend(); ++child)
            if (QQuickItem *hit = topmostAt(*child, scenePoint))
                return hit;
        return inside && (item->acceptedMouseButtons() & Qt::LeftButton) ? item : nullptr;
    }

    // Whether a list around the item is still moving.
    static bool scrolling(const QQuickItem *item) {
        for (const QQuickItem *ancestor = item; ancestor; ancestor = ancestor->parentItem())
            if (ancestor->inherits("QQuickFlickable") && ancestor->property("moving").toBool())
                return true;
        return false;
    }

    // Whether the item's middle lies inside every clipping item around it.
    static bool inClip(const QQuickItem *item) {
        const QPointF point = middle(item);
        for (const QQuickItem *ancestor = item->parentItem(); ancestor;
             ancestor = ancestor->parentItem())
            if (ancestor->clip() &&
                !ancestor->mapRectToScene(QRectF(0, 0, ancestor->width(), ancestor->height()))
                     .contains(point))
                return false;
        return true;
    }

    // Scrolls with the mouse wheel over the lists that hide the item (of that object name or
    // text) until it lies whole inside them; false when no such item waits behind a clip or the
    // wheel does not bring it into the window.
    bool scrollIntoView(const QString &nameOrText) {
        QQuickItem *hidden = nullptr;
        forEachShown(
            [&](QQuickItem *item) {
                if (!hidden && (item->objectName() == nameOrText || textOf(item) == nameOrText))
                    hidden = item;
            },
            true);
        if (!hidden)
            return false;
        return UiTestSupport::scrollIntoView(hidden) && inWindow(hidden) && inClip(hidden);
    }

    // Where the item stands in the window's stack: 0 in the window itself, above that one step
    // per popup of the overlay (the later, the higher).
    int layer(QQuickItem *item) const {
        QQuickItem *overlay = nullptr;
        const auto roots = _window->contentItem()->childItems();
        for (QQuickItem *root : roots)
            if (root->inherits("QQuickOverlay"))
                overlay = root;
        for (QQuickItem *ancestor = item; ancestor; ancestor = ancestor->parentItem())
            if (ancestor->parentItem() == overlay && overlay)
                return 1 + int(overlay->childItems().indexOf(ancestor));
        return 0;
    }

    void fail(const QString &what) const {
        qWarning().noquote() << what << "\nThe window shows:\n" << shownTexts();
    }

    std::unique_ptr<QQmlApplicationEngine> _engine;
    QQuickWindow *_window = nullptr;
    QString _errors;
};

// A main for window tests beside simulated sites: as root, the test runs again in a network
// namespace of its own with a private D-Bus session and keyring (TestSupport::runInPrivateKeyring),
// where it makes its site; otherwise it runs as it is and its initTestCase skips (it must check
// NIMBORA_PRIVATE_KEYRING before it opens anything).
#define NIMBORA_WINDOW_TEST_MAIN(TestClass)                                                        \
    Q_IMPORT_QML_PLUGIN(NimboraPlugin)                                                             \
    int main(int argc, char *argv[]) {                                                             \
        if (TestSupport::isRoot() && !qEnvironmentVariableIsSet("NIMBORA_PRIVATE_KEYRING")) {      \
            QCoreApplication app(argc, argv);                                                      \
            return TestSupport::runInPrivateKeyring();                                             \
        }                                                                                          \
        QGuiApplication app(argc, argv);                                                           \
        QQuickStyle::setStyle(QStringLiteral("Material"));                                         \
        TestClass test;                                                                            \
        return QTest::qExec(&test, argc, argv);                                                    \
    }
