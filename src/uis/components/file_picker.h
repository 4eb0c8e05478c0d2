#pragma once

#include <QCoroTask>
#include <QObject>
#include <QQmlEngine>
#include <QString>
#include <QStringList>

// The file open and save dialogs, as a seam: production asks the window's file dialog (the view
// answers through answer()); tests install a picker that gives scripted answers. Both coroutines
// give the chosen local path, or an empty text when the user cancelled.
class FilePicker : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

public:
    // The picker in force (by default the one that asks the window).
    static FilePicker &instance();
    // Replaces the picker in force; ownership stays with the caller. nullptr restores the default.
    static void install(FilePicker *picker);
    static FilePicker *create(QQmlEngine *, QJSEngine *);

    // extensions: allowed file name extensions without the dot, e.g. {"ini"}; empty = any file.
    virtual QCoro::Task<QString> openFile(QString title, QStringList extensions);
    virtual QCoro::Task<QString> saveFile(QString title, QString proposedName,
                                          QStringList extensions);

    // The window's file dialog reports the chosen file (a local path or file: URL) or "" (cancel).
    Q_INVOKABLE void answer(const QString &pathOrUrl);

signals:
    // Asks the window to show its file dialog.
    void requested(bool save, const QString &title, const QString &proposedName,
                   const QStringList &nameFilters);
    void answered(const QString &path);

protected:
    FilePicker() = default;
    // Name filters for a file dialog from extensions, e.g. {"ini"} → {"*.ini"}.
    static QStringList nameFilters(const QStringList &extensions);

private:
    QCoro::Task<QString> ask(bool save, QString title, QString proposedName,
                             QStringList extensions);
};

// A picker for tests: each call takes the next scripted answer ("" = cancelled) and records what
// was asked.
class ScriptedFilePicker : public FilePicker {
public:
    ScriptedFilePicker() = default;
    QStringList answers;
    struct Request {
        bool save;
        QString title;
        QString proposedName;
        QStringList extensions;
    };
    QList<Request> requests;

    QCoro::Task<QString> openFile(QString title, QStringList extensions) override;
    QCoro::Task<QString> saveFile(QString title, QString proposedName,
                                  QStringList extensions) override;
};
