import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Nimbora

// Restores a camera's cloud registration from a backed-up registration file.
//
//     DeviceRestorerDialog { device: someDevice; adminPasswordNeeded: true }   then open()
//
// On a large window a 400 × 300 box (taller when a text needs it); on a small one the dialog
// fills the window under an app bar whose close icon works in the first step only.
ResponsiveDialog {
    id: dialog
    objectName: "deviceRestorerDialog"

    property device device
    property bool adminPasswordNeeded: true
    // Whether the workflow runs (screenshot scenes that only show a step turn it off).
    property bool interactive: true
    readonly property alias dialogState: dialogState

    title: dialogState.title
    boxWidth: 400
    // 300 high, taller only when the step's text needs more.
    boxHeight: Math.max(300, implicitHeight)
    escapeLeaves: true
    escapeEnds: dialogState.ended || (!dialog.fullWindow && dialogState.nextVisible)
    // The close icon leaves the first step and stops the wait for the camera.
    closeIconEnabled: dialogState.closable || dialogState.stoppable
    closeIconToolTip: L10n.cancel
    closeIconCloses: false
    onCloseIconClicked: {
        if (dialogState.stoppable)
            dialogState.stop()
        else
            dialog.close()
    }

    DeviceRestorerDialogState {
        id: dialogState
        adminPasswordNeeded: dialog.adminPasswordNeeded
        onAdminPasswordRequested: {
            if (dialog.interactive)
                // Over this dialog, in its window: the state object has none of its own.
                Dialogs.askAdminPassword(dialog.Overlay.overlay, dialogState.adminPasswordState)
        }
    }

    Binding {
        target: dialogState
        property: "device"
        value: dialog.device
    }

    contentItem: ColumnLayout {
        spacing: 16

        ColumnLayout {
            Layout.fillWidth: true
            Layout.fillHeight: true
            spacing: 16

            Item { Layout.fillHeight: true }
            BusyIndicator {
                objectName: "spinner"
                Layout.alignment: Qt.AlignHCenter
                visible: dialogState.busy
                running: visible
                Accessible.name: dialogState.message !== "" ? dialogState.message : dialog.title
            }
            Label {
                objectName: "message"
                Layout.fillWidth: true
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.Wrap
                textFormat: Text.PlainText
                text: dialogState.message
                font.pixelSize: 16
            }
            Item { Layout.fillHeight: true }
        }

        RowLayout {
            Layout.fillWidth: true
            visible: dialogState.nextVisible || dialogState.ended ||
                     (dialogState.stoppable && !dialog.fullWindow)
            spacing: 8

            Item { Layout.fillWidth: true }
            Button {
                objectName: "stopButton"
                visible: dialogState.stoppable && !dialog.fullWindow
                flat: true
                text: L10n.cancel
                onClicked: dialogState.stop()
            }
            Button {
                objectName: "cancelButton"
                visible: dialogState.nextVisible && !dialog.fullWindow
                flat: true
                text: L10n.cancel
                onClicked: dialog.close()
            }
            Button {
                objectName: "nextButton"
                visible: dialogState.nextVisible
                flat: true
                text: L10n.next
                onClicked: dialogState.next()
            }
            Button {
                objectName: "endButton"
                visible: dialogState.ended
                flat: true
                text: dialogState.endButtonText
                onClicked: dialog.close()
            }
        }
    }
}
