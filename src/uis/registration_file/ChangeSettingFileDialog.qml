import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Nimbora

// Encrypts a plain registration file into the container form, or decrypts a container into plain
// JSON (pro mode).
//
//     ChangeSettingFileDialog { encrypt: true }   then open()
//
// On a large window a 400 × 300 box, which a click outside also closes; on a small one the dialog
// fills the window under an app bar whose close icon works in the first step only.
ResponsiveDialog {
    id: dialog
    objectName: "changeSettingFileDialog"

    property bool encrypt: false
    readonly property alias dialogState: dialogState

    title: dialogState.title
    boxWidth: 400
    boxHeight: 300
    dismissible: true
    closeIconEnabled: dialogState.closable
    closeIconToolTip: L10n.cancel

    ChangeSettingFileDialogState {
        id: dialogState
        encrypt: dialog.encrypt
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
                text: dialogState.message
                font.pixelSize: 16
            }
            Item { Layout.fillHeight: true }
        }

        RowLayout {
            Layout.fillWidth: true
            visible: !dialogState.busy
            spacing: 8

            Item { Layout.fillWidth: true }
            Button {
                objectName: "cancelButton"
                visible: dialogState.nextShown
                flat: true
                text: L10n.cancel
                onClicked: dialog.close()
            }
            Button {
                objectName: "nextButton"
                visible: dialogState.nextShown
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
