import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Nimbora

// The details of one cloud camera with copy buttons; "Choose" only when the list lets the user
// choose (chosen(camera) is then emitted; closing is up to whoever listens). On a large window a
// transparent page over the window holds a centred box; on a small one the dialog fills the
// window, sliding in from the right.
Popup {
    id: dialog
    objectName: "cloudDeviceInformationDialog"

    property var camera
    property bool choosable: false
    readonly property alias dialogState: dialogState
    readonly property bool large: parent ? CustomUis.largeScreen(parent.width) : true
    signal chosen(var camera)

    parent: Overlay.overlay
    x: 0
    y: 0
    width: parent ? parent.width : 640
    height: parent ? parent.height : 480
    padding: 0
    modal: true
    dim: false
    focus: true
    closePolicy: Popup.CloseOnEscape
    background: Rectangle {
        color: dialog.large ? "transparent" : Material.backgroundColor
    }

    enter: Transition {
        NumberAnimation {
            property: "x"
            from: dialog.large ? 0 : (dialog.parent ? dialog.parent.width : 0)
            to: 0
            duration: dialog.large ? 0 : TransitionBuilders.duration
            easing.type: TransitionBuilders.easing
        }
    }

    CloudDeviceInformationDialogState {
        id: dialogState
        choosable: dialog.choosable
        onChosen: camera => dialog.chosen(camera)
    }
    Binding {
        target: dialogState
        property: "camera"
        value: dialog.camera
        when: dialog.camera !== undefined && dialog.camera !== null
    }

    component InformationRows: ColumnLayout {
        id: rows
        property QtObject owner
        spacing: 0
        Repeater {
            model: rows.owner ? rows.owner.rows : []
            ItemDelegate {
                required property var modelData
                required property int index
                objectName: "informationRow" + index
                Layout.fillWidth: true
                height: 64
                hoverEnabled: false
                contentItem: RowLayout {
                    spacing: 16
                    MaterialIcon {
                        name: modelData.icon
                        iconColor: Material.foreground
                    }
                    ColumnLayout {
                        Layout.fillWidth: true
                        spacing: 2
                        Label {
                            Layout.fillWidth: true
                            text: modelData.title
                            font.pixelSize: 16
                            elide: Text.ElideRight
                        }
                        Label {
                            Layout.fillWidth: true
                            text: modelData.value
                            font.pixelSize: 13
                            opacity: 0.7
                            elide: Text.ElideRight
                        }
                    }
                    ToolButton {
                        objectName: "copyButton" + index
                        contentItem: MaterialIcon {
                            name: "content_copy"
                            iconColor: Material.foreground
                        }
                        ToolTip.visible: hovered
                        ToolTip.text: L10n.copy
                        Accessible.name: L10n.copy
                        onClicked: rows.owner.copy(index)
                    }
                }
            }
        }
    }

    // Large window: a centred box.
    Pane {
        objectName: "informationBox"
        visible: dialog.large
        anchors.centerIn: parent
        width: 300 + 48
        padding: 24
        Material.elevation: 24

        ColumnLayout {
            anchors.fill: parent
            spacing: 16
            Label {
                text: L10n.deviceInformation
                font.pixelSize: 22
            }
            InformationRows {
                owner: dialogState
                Layout.preferredWidth: 300
                Layout.preferredHeight: 200
            }
            RowLayout {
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

    // Small window: the whole window, with an app bar.
    Page {
        visible: !dialog.large
        anchors.fill: parent
        header: ToolBar {
            Material.background: Material.primary
            Material.foreground: "white"
            height: 56
            RowLayout {
                anchors.fill: parent
                spacing: 0
                ToolButton {
                    objectName: "closeIcon"
                    contentItem: MaterialIcon {
                        name: "close"
                        iconColor: "white"
                    }
                    ToolTip.visible: hovered
                    ToolTip.text: L10n.close
                    Accessible.name: L10n.close
                    onClicked: dialog.close()
                }
                Label {
                    Layout.fillWidth: true
                    text: L10n.deviceInformation
                    font.pixelSize: 20
                    elide: Text.ElideRight
                }
                ToolButton {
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
            }
        }
        InformationRows {
            owner: dialogState
            anchors.top: parent.top
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.margins: Paddings.fullScreenDialog
        }
    }
}
