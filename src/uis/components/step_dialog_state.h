#pragma once

#include <QMetaEnum>
#include <QObject>
#include <QQmlEngine>
#include <QString>

// The base of every step-by-step dialog state.
//
// A subclass declares its own `enum class Step` with Q_ENUM and a `step` property of that type,
// enters a step only through switchTo() (from methods named after the step, such as
// switchToSendingStep()), and overrides the presentation getters so that its view reads what to
// show (busy, ended, closable, message, …) and never compares step names.
//
// Two notifications: stepChanged when the step itself changes (once per change), and
// presentationChanged whenever what the step shows may have changed: at every switchTo(), and
// when a subclass changes a text or flag of the step it is in (the device it names, a direction,
// work in hand). Presentation properties, the base's and the subclass's, notify with the latter.
class StepDialogState : public QObject {
    Q_OBJECT
    QML_ANONYMOUS
    // The step's name as written in the subclass's Step enumeration ("sending", …): for logs,
    // screenshot scenes and tests, never for a view's decisions.
    Q_PROPERTY(QString stepName READ stepName NOTIFY stepChanged)
    // Whether the step waits for something (the view shows a spinner or a progress bar).
    Q_PROPERTY(bool busy READ busy NOTIFY presentationChanged)
    // Whether the step is an end step: one button that closes the dialog.
    Q_PROPERTY(bool ended READ ended NOTIFY presentationChanged)
    // Whether the dialog may be closed by its close icon or Escape in this step.
    Q_PROPERTY(bool closable READ closable NOTIFY presentationChanged)
    // The step's body text.
    Q_PROPERTY(QString message READ message NOTIFY presentationChanged)

public:
    using QObject::QObject;

    QString stepName() const;
    virtual bool busy() const { return false; }
    virtual bool ended() const { return false; }
    virtual bool closable() const { return true; }
    virtual QString message() const { return {}; }

    // Shows a step by its name without doing its work (screenshot scenes and view checks). QML
    // cannot name the steps themselves: its enumeration values must begin with a capital letter.
    // Unknown names are ignored. Once a step is previewed the dialog starts no work of its own
    // (see previewed()).
    Q_INVOKABLE void previewStep(const QString &stepName);
    // Whether previewStep() was called: a state whose view starts work when shown checks this.
    bool previewed() const { return _previewed; }

signals:
    // The step changed.
    void stepChanged();
    // What the step shows may have changed (the step, or a text or flag shown in it).
    void presentationChanged();

protected:
    template<typename Step> Step currentStep() const { return static_cast<Step>(_step); }
    template<typename Step> void switchTo(Step step) { _switchTo(static_cast<int>(step)); }
    // Called by previewStep before the step is shown: a subclass fills in what the step shows
    // (sample values, a progress fraction) when it needs more than the step itself.
    virtual void prepareForPreview(int step) { Q_UNUSED(step) }

private:
    void _switchTo(int step);
    QMetaEnum stepEnum() const;

    int _step = 0;
    bool _previewed = false;
};
