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
ResponsiveDialog {
    id: dialog
    objectName: "clientEnablerDialog"

    property device device
    property bool clientEnabled: false
    readonly property alias dialogState: dialogState

    alwaysBox: true
    boxWidth: 400 + 48
    boxHeight: 300 + 48
    boxMargin: 8
    dismissible: true

    ClientEnablerDialogState {
        id: dialogState
        enabled: dialog.clientEnabled
    }

    Binding {
        target: dialogState
        property: "device"
        value: dialog.device
    }

    onOpened: dialogState.start()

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
                visible: dialogState.busy
                running: visible
                Accessible.name: dialogState.message !== "" ? dialogState.message : dialog.title
            }
            MaterialIcon {
                Layout.alignment: Qt.AlignHCenter
                visible: dialogState.ended && !dialogState.failed
                name: "check_circle"
                size: 96
                color: Material.accentColor
            }
            MaterialIcon {
                Layout.alignment: Qt.AlignHCenter
                visible: dialogState.failed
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
            visible: dialogState.ended
            Item { Layout.fillWidth: true }
            Button {
                objectName: "finishButton"
                flat: true
                text: dialogState.endButtonText
                onClicked: dialog.close()
            }
        }
    }
}
