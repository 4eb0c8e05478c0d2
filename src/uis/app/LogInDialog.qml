import QtQuick
import QtQuick.Controls
import Nimbora

// The "Logging in" box of the account controls: the sign-in helper, made anew for every sign-in.
// AccountControls makes it at the first "Log in" and keeps it.
//
//     LogInDialog { cloudState: homeCloudState }
ResponsiveDialog {
    id: logInDialog
    objectName: "logInDialog"

    property HomePageCloudState cloudState
    readonly property Item helper: helperLoader.item // qmllint disable type

    title: L10n.loggingIn
    alwaysBox: true
    boxWidth: 300 + 48
    // Escape does what the box's button does.
    escapeLeaves: true
    closeIconCloses: false
    onCloseIconClicked: if (helper) helper.leave() // qmllint disable type
    contentItem: Loader {
        id: helperLoader
        active: logInDialog.visible
        // qmllint disable unqualified
        sourceComponent: LogInHelperContent {
            caller: logInDialog.cloudState ? logInDialog.cloudState.cloudClient : null
            onDone: logInDialog.close()
        }
        // qmllint enable unqualified
    }
    onClosed: if (cloudState) cloudState.logInDialogClosed()
}
