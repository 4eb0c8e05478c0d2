import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Nimbora

// The content of the "Logging in" dialog: starts the browser sign-in when shown and tells what is
// going on. done() asks the dialog to close (Finish, Cancel or Close).
Item {
    id: content
    objectName: "logInHelperContent"

    property CloudClient caller: null
    readonly property alias helperState: helperState
    signal done()

    implicitWidth: 300
    implicitHeight: 200

    LogInHelperContentState {
        id: helperState
        caller: content.caller
    }

    // The button's way out (Cancel while it waits): stops the sign-in and is done.
    function leave() {
        if (helperState.waiting)
            helperState.cancel()
        content.done()
    }

    // A step previewed before this runs keeps the sign-in from starting.
    Component.onCompleted: Qt.callLater(helperState.start) // qmllint disable type

    ColumnLayout {
        anchors.fill: parent
        spacing: 12

        Item { Layout.fillHeight: true }
        BusyIndicator {
            objectName: "logInSpinner"
            Layout.alignment: Qt.AlignHCenter
            visible: helperState.waiting
            running: visible
            Accessible.name: helperState.message !== "" ? helperState.message : L10n.loggingIn
        }
        MaterialIcon {
            Layout.alignment: Qt.AlignHCenter
            visible: helperState.succeeded
            name: "check_circle"
            size: 96
            iconColor: Material.accentColor
        }
        MaterialIcon {
            Layout.alignment: Qt.AlignHCenter
            visible: helperState.errorShown
            name: "error_outline"
            size: 72
            iconColor: Material.color(Material.Red)
        }
        Label {
            objectName: "logInMessage"
            Layout.fillWidth: true
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
            text: helperState.message
        }
        Item { Layout.fillHeight: true }
        Button {
            objectName: "logInButton"
            Layout.alignment: Qt.AlignRight
            flat: true
            text: helperState.buttonText
            onClicked: content.leave()
        }
    }
}
