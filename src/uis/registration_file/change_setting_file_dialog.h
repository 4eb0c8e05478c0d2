#pragma once

#include <QCoroTask>
#include <QObject>
#include <QQmlEngine>
#include <QString>

// The pro-mode tool that converts a registration file between its plain JSON form and the
// encrypted container that cameras take: asks for the input file, converts it, asks where to save
// the result and writes it. encrypt chooses the direction (true: JSON in, container out).
class ChangeSettingFileDialogState : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool encrypt READ encrypt WRITE setEncrypt NOTIFY encryptChanged)
    Q_PROPERTY(Step step READ step NOTIFY stepChanged)
    // The step's name ("selectInputFile", "waiting", …), for the view.
    Q_PROPERTY(QString stepName READ stepName NOTIFY stepChanged)
    Q_PROPERTY(QString title READ title NOTIFY encryptChanged)
    // The text of the step's body.
    Q_PROPERTY(QString message READ message NOTIFY stepChanged)
    // Whether the step shows a spinner (it waits for a file dialog or the conversion).
    Q_PROPERTY(bool busy READ busy NOTIFY stepChanged)
    // Whether the step is an end step (one button that closes the dialog).
    Q_PROPERTY(bool ended READ ended NOTIFY stepChanged)
    // Whether the dialog may be closed by its close icon (first step only).
    Q_PROPERTY(bool closable READ closable NOTIFY stepChanged)
    // The text of the closing button of an end step ("Finish" or "Exit").
    Q_PROPERTY(QString endButtonText READ endButtonText NOTIFY stepChanged)

public:
    enum class Step {
        selectInputFile,
        fileWaiting,
        waiting,
        selectOutputFile,
        finished,
        showingErrorNotSelectFile,
        showingErrorEncodeDecode,
        showingErrorFileWrite,
        // The key table of the cipher is not loaded, so nothing can be converted.
        showingErrorKeyTable,
    };
    Q_ENUM(Step)

    explicit ChangeSettingFileDialogState(QObject *parent = nullptr);

    bool encrypt() const { return _encrypt; }
    void setEncrypt(bool encrypt);
    Step step() const { return _step; }
    QString stepName() const;
    QString title() const;
    QString message() const;
    bool busy() const;
    bool ended() const;
    bool closable() const { return _step == Step::selectInputFile; }
    QString endButtonText() const;

    // "Next" in the first step: asks for the input file and goes on from there.
    Q_INVOKABLE void next();
    // Shows a step, by its name, without doing its work (screenshots and view checks). QML cannot
    // name the steps themselves: its enumeration values must begin with a capital letter.
    Q_INVOKABLE void previewStep(const QString &stepName);

    // The direction's file name extension of the input and of the output, without the dot.
    QString inputExtension() const;
    QString outputExtension() const;
    // The output path as it is written: the direction's extension added to a file name without a
    // dot.
    QString outputPathFor(const QString &chosenPath) const;

    QCoro::Task<> _switchToWaitingStep();
    QCoro::Task<> _switchToselectOutputFileStep(QString result);

signals:
    void encryptChanged();
    void stepChanged();

private:
    void _switchTo(Step step);

    bool _encrypt = false;
    bool _started = false;
    Step _step = Step::selectInputFile;
};
