import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Nimbora

// Switches a camera's cloud client on or off: a small centred box on every window size, which a
// click outside also closes (the request still goes on).
//
//     ClientEnablerDialog { device: someDevice; clientEnabled: true }   then open()
//
// clientEnabled is the wanted state: true to enable the cloud client, false to disable it.
Popup {
    id: dialog
    objectName: "clientEnablerDialog"

    property var device
    property bool clientEnabled: false
    // Whether showing the dialog sends the command (scenes that only show a step turn it off).
    property bool autoStart: true
    readonly property alias dialogState: dialogState

    parent: Overlay.overlay
    anchors.centerIn: parent
    width: Math.min(400 + 48, parent ? parent.width - 16 : 448)
    height: Math.min(300 + 48, parent ? parent.height - 16 : 348)
    padding: 24
    modal: true
    focus: true
    closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutside
    Material.elevation: 24

    ClientEnablerDialogState {
        id: dialogState
        enabled: dialog.clientEnabled
    }

    Binding {
        target: dialogState
        property: "device"
        value: dialog.device
        when: dialog.device !== undefined && dialog.device !== null
    }

    onOpened: if (autoStart) dialogState.start()

    contentItem: ColumnLayout {
        spacing: 16

        ColumnLayout {
            Layout.fillWidth: true
            Layout.fillHeight: true
            Layout.alignment: Qt.AlignCenter
            spacing: 16

            Item { Layout.fillHeight: true }
            BusyIndicator {
                objectName: "sendingSpinner"
                Layout.alignment: Qt.AlignHCenter
                visible: dialogState.stepName === "sending"
                running: visible
            }
            MaterialIcon {
                Layout.alignment: Qt.AlignHCenter
                visible: dialogState.stepName === "finished"
                name: "check_circle"
                size: 96
                color: Material.accentColor
            }
            MaterialIcon {
                Layout.alignment: Qt.AlignHCenter
                visible: dialogState.stepName === "error"
                name: "error_outline"
                size: 96
                color: Material.color(Material.Red)
            }
            Label {
                objectName: "message"
                Layout.fillWidth: true
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.Wrap
                text: dialogState.message
                font.pixelSize: 16
            }
            Item { Layout.fillHeight: true }
        }

        RowLayout {
            Layout.fillWidth: true
            visible: dialogState.stepName !== "sending"
            Item { Layout.fillWidth: true }
            Button {
                objectName: "finishButton"
                flat: true
                text: dialogState.stepName === "error" ? L10n.ok : L10n.finish
                onClicked: dialog.close()
            }
        }
    }
}
