/*
 * Checks how often a dialog state announces a change, by running a table of cases through one test
 * body. Each row pairs a maker, which builds a concrete dialog state and previews it into a
 * starting step, with a single change and the number of step changes expected from it. The body
 * builds the state first and attaches its signal spies afterwards, so what happens while the
 * starting step is reached is not counted. Rows that stay in their step expect 0 step changes, yet
 * at least one presentation change.
 */
#include "l10n/app_localizations.h"
#include "ui_test_support.h"
#include "uis/device/client_enabler_dialog.h"
#include "uis/device/device_registrator_dialog.h"
#include "uis/device/device_restorer_dialog.h"
#include "uis/device/network_setting_dialog.h"
#include "uis/device/sd_card_formatter_dialog.h"
#include "uis/registration_file/change_setting_file_dialog.h"

#include <QGuiApplication>
#include <QSignalSpy>
#include <QTest>

#include <functional>
#include <memory>

namespace {

// A dialog state in a step, and one change made to it.
struct Case {
    // A maker rather than a ready state: test data has to be copyable, which a unique_ptr is not,
    // and the state is then built only when its row runs.
    std::function<std::unique_ptr<StepDialogState>()> make;
    std::function<void(StepDialogState &)> change;
};

// The cast is unchecked, so a row's change must name the same state type that its maker builds;
// any other type would be undefined behaviour.
template<typename State> State &as(StepDialogState &state) {
    return static_cast<State &>(state);
}

// A maker of the state, shown in the step of that name.
template<typename State>
std::function<std::unique_ptr<StepDialogState>()> shownIn(const char *step) {
    // Captures the bare pointer, not a copy of the text, so the step name must outlive the row.
    // The string literals passed here do.
    return [step]() -> std::unique_ptr<StepDialogState> {
        auto state = std::make_unique<State>();
        state->previewStep(QString::fromLatin1(step));
        return state;
    };
}

const Device entrance{QStringLiteral("127.0.0.2"), QStringLiteral("Entrance"),
                      QStringLiteral("NC-2100"), QStringLiteral("SN0001")};

} // namespace

// Lets a Case travel through addColumn and QFETCH. The macro specialises a Qt template, so it has
// to stand outside the unnamed namespace.
Q_DECLARE_METATYPE(Case)

// The step base's two notifications: stepChanged once per change of step and for nothing else,
// presentationChanged whenever what the step shows may have changed. Views bind the presentation;
// logs, tests and scenes follow the steps.
class TestStepDialogState : public QObject {
    Q_OBJECT

    void addCases() {
        QTest::addColumn<Case>("testCase");
        QTest::addColumn<int>("stepChanges");
    }

private slots:
    void init() { AppLocalizations::setCurrent(QStringLiteral("en")); }

    void notifications_data() {
        addCases();
        // Changes of step.
        QTest::newRow("to another step")
            << Case{shownIn<ClientEnablerDialogState>("sending"),
                    [](StepDialogState &s) { s.previewStep(QStringLiteral("finished")); }}
            << 1;
        QTest::newRow("to another step of a password workflow")
            << Case{shownIn<SDCardFormatterDialogState>("enteringPassword"),
                    [](StepDialogState &s) { s.previewStep(QStringLiteral("formatting")); }}
            << 1;
        // Presentation changes within a step.
        QTest::newRow("the step it is in, shown again")
            << Case{shownIn<ClientEnablerDialogState>("finished"),
                    [](StepDialogState &s) { s.previewStep(QStringLiteral("finished")); }}
            << 0;
        QTest::newRow("file conversion: the direction")
            << Case{shownIn<ChangeSettingFileDialogState>("finished"),
                    [](StepDialogState &s) {
                        as<ChangeSettingFileDialogState>(s).setEncrypt(true);
                    }}
            << 0;
        QTest::newRow("client switch: the direction")
            << Case{shownIn<ClientEnablerDialogState>("finished"),
                    [](StepDialogState &s) { as<ClientEnablerDialogState>(s).setEnabled(true); }}
            << 0;
        QTest::newRow("restore: the device named")
            << Case{shownIn<DeviceRestorerDialogState>("introducing"),
                    [](StepDialogState &s) {
                        as<DeviceRestorerDialogState>(s).setDevice(entrance);
                    }}
            << 0;
        QTest::newRow("registration: the device named")
            << Case{shownIn<DeviceRegistratorDialogState>("introducing"),
                    [](StepDialogState &s) {
                        as<DeviceRegistratorDialogState>(s).setDevice(entrance);
                    }}
            << 0;
        QTest::newRow("registration: the camera name typed")
            << Case{shownIn<DeviceRegistratorDialogState>("choosing"),
                    [](StepDialogState &s) {
                        as<DeviceRegistratorDialogState>(s).setCameraName(QStringLiteral("Gate"));
                    }}
            << 0;
        // The state is already showing an error here, so putting another error in its place must
        // count as new presentation and not as a new step.
        QTest::newRow("network: the error shown")
            << Case{shownIn<NetworkSettingDialogState>("showingError"),
                    [](StepDialogState &s) {
                        as<NetworkSettingDialogState>(s).previewInvalidInformation();
                    }}
            << 0;
        QTest::newRow("password workflow: the error shown")
            << Case{shownIn<SDCardFormatterDialogState>("showingError"),
                    [](StepDialogState &s) {
                        as<SDCardFormatterDialogState>(s).previewError(QStringLiteral("noSdCard"));
                    }}
            << 0;
    }

    void notifications() {
        QFETCH(Case, testCase);
        QFETCH(int, stepChanges);
        const std::unique_ptr<StepDialogState> state = testCase.make();
        // Taken before the change, as the name is compared with the one afterwards.
        const QString before = state->stepName();
        QSignalSpy steps(state.get(), &StepDialogState::stepChanged);
        QSignalSpy presentation(state.get(), &StepDialogState::presentationChanged);
        testCase.change(*state);
        QCOMPARE(steps.count(), stepChanges);
        // Ties the signal to the visible name: with 1 expected the name must differ, with 0 it
        // must be the same. A row expecting 2 would not fit this check.
        QCOMPARE(state->stepName() != before, stepChanges == 1);
        // A lower bound only, since one change may announce its presentation more than once.
        QVERIFY(presentation.count() >= 1);
    }
};

NIMBORA_UI_TEST_MAIN(TestStepDialogState)
#include "test_step_dialog_state.moc"
