#pragma once

#include <QPointer>
#include <QQuickItem>

class QKeyEvent;
class QQuickWindow;

// A transparent wrapper around the whole window content (the home screen and every dialog above
// it) that listens for the pro-mode chord: Control+Shift+Alt+P. The chord is recognised before the
// focused control sees the key, so no text field swallows it; every other key passes on as usual.
class KeyEventListener : public QQuickItem {
    Q_OBJECT
    QML_ELEMENT

public:
    explicit KeyEventListener(QQuickItem *parent = nullptr);

    // The letter that completes the chord.
    static constexpr int chordKey = Qt::Key_P;

    // Handles one key event: true when it was the chord (the event is then consumed). Key-ups,
    // auto-repeats, other keys and the letter without all three modifiers are left alone.
    bool handleKeyEvent(const QKeyEvent &event);

protected:
    void itemChange(ItemChange change, const ItemChangeData &value) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void watchWindow(QQuickWindow *window);

    QPointer<QQuickWindow> _window;
};
