#pragma once

#include <QCoroTask>
#include <QObject>
#include <QQmlEngine>
#include <QString>
#include <QStringList>
#include <QUrl>

// The file open and save dialogs, as a seam: production asks the window's file dialog (the view
// answers through answer() or answerTyped()); tests install a picker that gives scripted answers.
// Both coroutines give the chosen local path, or an empty text when the user cancelled.
//
// Every dialog opens in startFolder: the user's documents folder at first, then the folder of the
// last file chosen in this run.
class FilePicker : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(QUrl startFolder READ startFolder NOTIFY startFolderChanged)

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
    // The window's own (non-desktop) save dialog reports the name typed into its name field, which
    // resolvedTypedPath() reads against the folder the dialog showed.
    Q_INVOKABLE void answerTyped(const QUrl &folder, const QString &typedName);

    // The path a typed name stands for: an absolute path as it stands, "~/…" under the home folder,
    // anything else inside folder; "" for an empty name.
    static QString resolvedTypedPath(const QString &folder, const QString &typedName);

    // The folder the next dialog opens in.
    QUrl startFolder() const;
    // Forgets the folder last used (a new run's start).
    void forgetLastFolder();

signals:
    // Asks the window to show its file dialog.
    void requested(bool save, const QString &title, const QString &proposedName,
                   const QStringList &nameFilters);
    void answered(const QString &path);
    void startFolderChanged();

protected:
    FilePicker() = default;
    // Name filters for a file dialog from extensions, e.g. {"ini"} → {"*.ini"}.
    static QStringList nameFilters(const QStringList &extensions);

private:
    QCoro::Task<QString> ask(bool save, QString title, QString proposedName,
                             QStringList extensions);
    void remember(const QString &path);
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
