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

    property QtObject caller: null
    // Whether showing the helper starts the sign-in (scenes that only show a step turn it off).
    property bool autoStart: true
    readonly property alias helperState: helperState
    signal done()

    implicitWidth: 300
    implicitHeight: 200

    LogInHelperContentState {
        id: helperState
        caller: content.caller
    }

    Component.onCompleted: if (autoStart) Qt.callLater(helperState.start)

    ColumnLayout {
        anchors.fill: parent
        spacing: 12

        Item { Layout.fillHeight: true }
        BusyIndicator {
            objectName: "logInSpinner"
            Layout.alignment: Qt.AlignHCenter
            visible: helperState.waiting
            running: visible
        }
        MaterialIcon {
            Layout.alignment: Qt.AlignHCenter
            visible: helperState.stepName === "finished"
            name: "check_circle"
            size: 96
            iconColor: Material.accentColor
        }
        MaterialIcon {
            Layout.alignment: Qt.AlignHCenter
            visible: helperState.stepName === "failed"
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
            text: helperState.waiting ? L10n.cancel
                                      : (helperState.stepName === "finished" ? L10n.finish : L10n.close)
            onClicked: {
                if (helperState.waiting)
                    helperState.cancel()
                content.done()
            }
        }
    }
}
