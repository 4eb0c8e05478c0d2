import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import Nimbora

// One snack bar of SnackBarHost: the message and its "Close". The bar is a popup of its own, so that
// it stands above every dialog, also a modal one that fills the window, and its "Close" can be
// clicked there.
//
//     SnackBar { text: "Copied!"; shown: true; onCloseClicked: host.close() }
Popup {
    id: barPopup
    property string text
    // Faded in while true.
    property bool shown: false
    signal closeClicked()

    parent: Overlay.overlay
    z: 1000
    modal: false
    focus: false
    closePolicy: Popup.NoAutoClose
    padding: 0
    background: null
    width: 300
    height: bar.implicitHeight
    x: parent ? (parent.width - width) / 2 : 0
    y: parent ? parent.height - height - 16 : 0

    contentItem: Rectangle {
        id: bar
        objectName: "snackBar"
        implicitHeight: row.implicitHeight + 12
        // Read out when it comes, as an alert with its message.
        Accessible.role: Accessible.AlertMessage
        Accessible.name: barPopup.text
        radius: 4
        color: "#323232"
        opacity: 0

        states: State {
            name: "shown"
            when: barPopup.shown
            PropertyChanges { target: bar; opacity: 1 }
        }
        // Fades in; "Close" hides it at once.
        transitions: Transition {
            to: "shown"
            NumberAnimation { property: "opacity"; duration: 150; easing.type: Easing.OutQuad }
        }

        Row {
            id: row
            anchors.verticalCenter: parent.verticalCenter
            x: 16
            spacing: 8

            Label {
                id: message
                objectName: "snackBarText"
                text: barPopup.text
                // Snack bars repeat names and paths from outside.
                textFormat: Text.PlainText
                width: bar.width - 16 - 8 - closeButton.width - 8
                anchors.verticalCenter: parent.verticalCenter
                color: "white"
                wrapMode: Text.Wrap
                font.pixelSize: 14
            }

            Button {
                id: closeButton
                objectName: "snackBarClose"
                anchors.verticalCenter: parent.verticalCenter
                flat: true
                text: L10n.close
                Material.foreground: Material.color(Material.Blue, Material.Shade200)
                onClicked: barPopup.closeClicked()
            }
        }
    }
}
