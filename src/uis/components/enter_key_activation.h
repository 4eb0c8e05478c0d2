#pragma once

#include <QObject>
#include <QPointer>
#include <QQmlEngine>
#include <QQuickWindow>

// Enter (Return or the keypad's Enter) on a focused button does what Space does: Qt Quick's
// buttons, switches, radio buttons, check boxes, list rows and menu items take only Space. The
// key goes to the window as Space, so it is delivered, handled and propagated as Space would be;
// fields, drop-down lists and everything else keep their own Enter, and so does a button that
// handles Enter itself (a list row whose Enter opens it while Space checks it).
//
//     ApplicationWindow { id: window; EnterKeyActivation { window: window } }
class EnterKeyActivation : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QQuickWindow *window READ window WRITE setWindow NOTIFY windowChanged)

public:
    using QObject::QObject;

    QQuickWindow *window() const { return _window; }
    void setWindow(QQuickWindow *window);

signals:
    void windowChanged();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QPointer<QQuickWindow> _window;
    // The last Enter press went to the focused button's own handler; its release goes there too.
    bool _ownEnter = false;
};
