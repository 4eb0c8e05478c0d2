#pragma once

#include "uis/components/step_dialog_state.h"

#include <QCoroTask>
#include <QObject>
#include <QQmlEngine>
#include <QString>

// The pro-mode tool that converts a registration file between its plain JSON form and the
// encrypted container that cameras take: asks for the input file, converts it, asks where to save
// the result and writes it. encrypt chooses the direction (true: JSON in, container out).
class ChangeSettingFileDialogState : public StepDialogState {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool encrypt READ encrypt WRITE setEncrypt NOTIFY encryptChanged)
    Q_PROPERTY(Step step READ step NOTIFY stepChanged)
    Q_PROPERTY(QString title READ title NOTIFY encryptChanged)
    // Whether "Cancel" and "Next" are offered (the first step).
    Q_PROPERTY(bool nextShown READ nextShown NOTIFY presentationChanged)
    // The text of the closing button of an end step ("Finish" or "Exit").
    Q_PROPERTY(QString endButtonText READ endButtonText NOTIFY presentationChanged)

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
    Step step() const { return currentStep<Step>(); }
    QString title() const;
    // The step's body text; busy while a file dialog or the conversion is awaited; the dialog may
    // be closed by its close icon in the first step only.
    QString message() const override;
    bool busy() const override;
    bool ended() const override;
    bool closable() const override { return step() == Step::selectInputFile; }
    bool nextShown() const { return step() == Step::selectInputFile; }
    QString endButtonText() const;

    // "Next" in the first step: asks for the input file and goes on from there.
    Q_INVOKABLE void next();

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

private:
    bool _encrypt = false;
    bool _started = false;
};
