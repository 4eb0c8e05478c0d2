import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Nimbora

// The details of one cloud camera with copy buttons; "Choose" only when the list lets the user
// choose ("Choose" closes the dialog and emits chosen(camera)). On a large window a
// box over the undimmed window; on a small one the dialog fills the window, sliding in from the
// right, with "Choose" as a check mark in the app bar.
ResponsiveDialog {
    id: dialog
    objectName: "cloudDeviceInformationDialog"

    property var camera
    property bool choosable: false
    readonly property alias dialogState: dialogState
    signal chosen(var camera)

    title: L10n.deviceInformation
    boxWidth: 300 + 48
    dim: false
    escapeCloses: true

    appBarActions: ToolButton {
        objectName: "chooseIcon"
        visible: dialog.choosable
        contentItem: MaterialIcon {
            name: "check"
            iconColor: "white"
        }
        ToolTip.visible: hovered
        ToolTip.text: L10n.choose
        Accessible.name: L10n.choose
        onClicked: dialogState.choose()
    }

    CloudDeviceInformationDialogState {
        id: dialogState
        choosable: dialog.choosable
        onChosen: camera => {
            dialog.close()
            dialog.chosen(camera)
        }
    }
    Binding {
        target: dialogState
        property: "camera"
        value: dialog.camera
        when: dialog.camera !== undefined && dialog.camera !== null
    }

    contentItem: ColumnLayout {
        spacing: 16

        ColumnLayout {
            objectName: "informationBox"
            Layout.fillWidth: true
            spacing: 0
            Repeater {
                model: dialogState.rows
                InformationRow {
                    id: row
                    required property var modelData
                    required property int index
                    objectName: "informationRow" + index
                    Layout.fillWidth: true
                    iconName: modelData.icon
                    title: modelData.title
                    value: modelData.value
                    onCopyClicked: dialogState.copy(row.index) // qmllint disable unqualified
                }
            }
        }

        Item {
            Layout.fillHeight: true
            visible: dialog.fullWindow
        }

        RowLayout {
            visible: !dialog.fullWindow
            Layout.alignment: Qt.AlignRight
            Button {
                objectName: "closeButton"
                flat: true
                text: L10n.close
                onClicked: dialog.close()
            }
            Button {
                objectName: "chooseButton"
                visible: dialog.choosable
                flat: true
                text: L10n.choose
                onClicked: dialogState.choose()
            }
        }
    }
}
