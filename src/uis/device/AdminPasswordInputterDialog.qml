import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Nimbora

// Asks for the camera's admin password and proves it on the camera before handing it back.
//
//     AdminPasswordInputterDialog { dialogState: someWorkflow.adminPasswordState }   // or ipAddress: "…"
//
// The state's finished(password) or cancelled() tells the outcome; the dialog closes itself on
// either. A click outside or Escape counts as Cancel. A box on every window size.
ResponsiveDialog {
    id: dialog
    objectName: "adminPasswordDialog"

    // The camera; used when no state is given.
    property string ipAddress
    property AdminPasswordInputterDialogState dialogState: ownState

    readonly property alias field: field

    AdminPasswordInputterDialogState {
        id: ownState
        ipAddress: dialog.ipAddress
    }

    title: L10n.adminPasswordTitle
    alwaysBox: true
    boxWidth: 400
    boxMargin: 16
    dismissible: true

    contentItem: ColumnLayout {
        spacing: 8

        Label {
            text: L10n.password
            Accessible.ignored: true
            color: dialog.dialogState.errorText !== "" ? Material.color(Material.Red)
                 : field.activeFocus ? Material.accentColor : Material.hintTextColor
            font.pixelSize: 12
            Layout.topMargin: 8
        }

        TextField {
            id: field
            objectName: "adminPasswordField"
            Layout.fillWidth: true
            leftPadding: 12
            topPadding: 14
            bottomPadding: 14
            // Outlined, red while an error is shown.
            background: Rectangle {
                radius: 4
                color: "transparent"
                border.width: field.activeFocus ? 2 : 1
                border.color: dialog.dialogState.errorText !== "" ? Material.color(Material.Red)
                            : field.activeFocus ? Material.accentColor : Material.hintTextColor
            }
            echoMode: dialog.dialogState.showPassword ? TextInput.Normal : TextInput.Password
            passwordCharacter: "•"
            text: dialog.dialogState.password
            onTextEdited: dialog.dialogState.password = text
            selectByMouse: true
            focus: true
            rightPadding: clearButton.width + 8
            onAccepted: dialog.dialogState.accept()
            // The name a password field keeps for a screen reader (PasswordFieldAccessible).
            readonly property string accessibleLabel: L10n.password
            Accessible.name: L10n.password
            Accessible.description: dialog.dialogState.errorText

            ToolButton {
                id: clearButton
                objectName: "adminPasswordClear"
                anchors.right: parent.right
                anchors.verticalCenter: parent.verticalCenter
                width: 40
                height: 40
                contentItem: MaterialIcon {
                    name: "clear"
                    size: 20
                    color: Material.foreground
                }
                ToolTip.visible: hovered
                ToolTip.text: L10n.adminPasswordClear
                Accessible.name: L10n.adminPasswordClear
                onClicked: {
                    dialog.dialogState.clear()
                    field.forceActiveFocus()
                }
            }
        }

        Label {
            objectName: "adminPasswordError"
            Layout.fillWidth: true
            visible: text !== ""
            text: dialog.dialogState.errorText
            color: Material.color(Material.Red)
            font.pixelSize: 12
            wrapMode: Text.Wrap
        }

        RowLayout {
            Layout.fillWidth: true
            Label {
                Layout.fillWidth: true
                text: L10n.showPassword
                wrapMode: Text.Wrap
                Accessible.ignored: true
            }
            Switch {
                objectName: "adminPasswordShow"
                Accessible.name: L10n.showPassword
                checked: dialog.dialogState.showPassword
                onToggled: dialog.dialogState.showPassword = checked
            }
        }
    }

    footer: DialogButtonBox {
        Button {
            objectName: "adminPasswordCancel"
            text: L10n.cancel
            flat: true
            onClicked: dialog.dialogState.cancel()
        }
        Button {
            objectName: "adminPasswordOk"
            text: L10n.ok
            flat: true
            onClicked: dialog.dialogState.accept()
        }
    }

    Connections {
        target: dialog.dialogState
        function onFinished() { dialog.close() }
        function onCancelled() { dialog.close() }
    }

    onOpened: field.forceActiveFocus()
    // Closed by a click outside or Escape.
    onClosed: {
        if (!dialog.dialogState.closed)
            dialog.dialogState.cancel()
    }
    // Gone without closing (its window went): the workflow waiting for the answer goes on.
    Component.onDestruction: {
        if (dialog.dialogState && !dialog.dialogState.closed)
            dialog.dialogState.cancel()
    }
}
