/*
 * Keeps the current step as a plain int and translates it to and from names through the Step
 * enumeration that the subclass declares. Previewed and ordinary steps both end in _switchTo(),
 * which sends the notifications.
 */
#include "uis/components/step_dialog_state.h"

#include <QLoggingCategory>
#include <QMetaObject>

namespace {
Q_LOGGING_CATEGORY(lc, "step_dialog_state")
} // namespace

QMetaEnum StepDialogState::stepEnum() const {
    // metaObject() is virtual, so the lookup starts at the subclass.
    const QMetaObject *meta = metaObject();
    const int index = meta->indexOfEnumerator("Step");
    return index < 0 ? QMetaEnum() : meta->enumerator(index);
}

QString StepDialogState::stepName() const {
    const QMetaEnum steps = stepEnum();
    return steps.isValid() ? QString::fromLatin1(steps.valueToKey(_step)) : QString();
}

void StepDialogState::previewStep(const QString &stepName) {
    const QMetaEnum steps = stepEnum();
    bool ok = false;
    const int step = steps.isValid() ? steps.keyToValue(stepName.toLatin1().constData(), &ok) : -1;
    if (!ok) {
        qCWarning(lc) << "No step named" << stepName;
        return;
    }
    // Set before any signal goes out, so that a slot reacting to the new step already sees
    // previewed() as true.
    _previewed = true;
    prepareForPreview(step);
    _switchTo(step);
}

void StepDialogState::_switchTo(int step) {
    const bool changed = _step != step;
    // Stored before the signals, whose slots read it back; entering step 2 from step 2 emits
    // presentationChanged alone.
    _step = step;
    if (changed)
        emit stepChanged();
    emit presentationChanged();
}
