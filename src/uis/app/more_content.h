#pragma once

#include <QObject>
#include <QPointer>
#include <QQmlEngine>
#include <QString>

class QQuickItem;
class QQuickWindow;

// State of the More tab. It reads pro mode (which adds the registration-file entries) and, once
// right after the tab has been drawn for the first time, clears the searching flag so that no
// progress bar stays on from a scan of another tab.
class MoreContentState : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool proMode READ proMode NOTIFY proModeChanged)
    Q_PROPERTY(QQuickItem *view READ view WRITE setView NOTIFY viewChanged)
    // About box contents.
    Q_PROPERTY(QString applicationName READ applicationName CONSTANT)
    Q_PROPERTY(QString version READ version CONSTANT)
    Q_PROPERTY(QString iconSource READ iconSource CONSTANT)
    Q_PROPERTY(QString legalese READ legalese CONSTANT)

public:
    explicit MoreContentState(QObject *parent = nullptr);

    bool proMode() const;
    QQuickItem *view() const { return _view; }
    // The tab's view; its first drawn frame clears the searching flag (once).
    void setView(QQuickItem *view);

    QString applicationName() const;
    // The program's version text, read once per run.
    static QString version();
    static QString iconSource();
    static QString legalese();

signals:
    void proModeChanged();
    void viewChanged();

private:
    void watchWindow(QQuickWindow *window);
    void firstFrameDrawn();

    QPointer<QQuickItem> _view;
    QMetaObject::Connection _frameConnection;
    bool _searchingCleared = false;
};
