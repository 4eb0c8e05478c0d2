import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Nimbora

// Fetches a camera's diagnostic log archive and saves it where the user chooses.
//
//     LogsReceiverDialog { device: someDevice }   then open()
//
// On a large window a box whose content is 300 × 220 logical pixels, the step's buttons below it.
// On a small window it fills the window: the app bar's close icon (enabled while the dialog may
// still be left) and the step's buttons as the app bar's actions. "Cancel" while the camera packs
// the archive stops the wait and closes, on every window size.
ResponsiveDialog {
    id: dialog
    objectName: "logsReceiverDialog"

    property device device
    readonly property alias dialogState: dialogState

    title: dialogState.title
    boxWidth: 300 + 2 * 24
    boxMargin: 16
    closeIconEnabled: dialogState.closable
    closeIconToolTip: L10n.cancel

    LogsReceiverDialogState {
        id: dialogState
    }

    Binding {
        target: dialogState
        property: "device"
        value: dialog.device
    }

    appBarActions: [
        ToolButton {
            objectName: "appBarCancelButton"
            visible: dialogState.cancelShown && dialogState.busy
            text: L10n.cancel
            onClicked: dialog.cancel()
        },
        ToolButton {
            objectName: "appBarNextButton"
            visible: dialogState.nextShown
            enabled: dialogState.nextEnabled
            text: L10n.next
            onClicked: dialogState.next()
        },
        ToolButton {
            objectName: "appBarEndButton"
            visible: dialogState.ended
            text: dialogState.endButtonText
            onClicked: dialog.close()
        }
    ]

    // "Cancel": stops the wait for the archive (when it runs) and closes.
    function cancel() {
        dialogState.cancel()
        dialog.close()
    }

    // A text field with an outline, its label above it and its error text below it.
    component OutlinedField: ColumnLayout {
        id: outlined
        property alias label: fieldLabel.text
        property alias text: input.text
        property alias field: input
        property bool secret: false
        // Whether a secret field shows its text (the dialog's "Show password").
        property bool secretShown: false
        property bool faint: false
        property string suffix: ""
        property string errorText: ""
        signal edited(string text)
        signal accepted()

        Layout.fillWidth: true
        spacing: 2

        Label {
            id: fieldLabel
            font.pixelSize: 12
            color: outlined.errorText !== "" ? Material.color(Material.Red)
                 : input.activeFocus ? Material.accentColor : Material.hintTextColor
        }
        TextField {
            id: input
            Layout.fillWidth: true
            leftPadding: 12
            rightPadding: suffixLabel.implicitWidth + 16
            topPadding: 10
            bottomPadding: 10
            selectByMouse: true
            echoMode: outlined.secret && !outlined.secretShown ? TextInput.Password
                                                               : TextInput.Normal
            passwordCharacter: "•"
            background: Rectangle {
                radius: 4
                color: "transparent"
                opacity: outlined.faint ? 0.4 : 1
                border.width: input.activeFocus ? 2 : 1
                border.color: outlined.errorText !== "" ? Material.color(Material.Red)
                            : input.activeFocus ? Material.accentColor : Material.hintTextColor
            }
            onTextEdited: outlined.edited(text)
            onAccepted: outlined.accepted()

            Label {
                id: suffixLabel
                anchors.right: parent.right
                anchors.rightMargin: 12
                anchors.verticalCenter: parent.verticalCenter
                visible: text !== ""
                text: outlined.suffix
                color: Material.hintTextColor
            }
        }
        Label {
            Layout.fillWidth: true
            visible: text !== ""
            text: outlined.errorText
            color: Material.color(Material.Red)
            font.pixelSize: 12
            wrapMode: Text.Wrap
        }
    }

    contentItem: ColumnLayout {
        spacing: 16

        Flickable {
            id: flick
            Layout.fillWidth: true
            Layout.fillHeight: true
            implicitWidth: 300
            implicitHeight: 220
            contentHeight: column.implicitHeight
            clip: true
            boundsBehavior: Flickable.StopAtBounds
            ScrollBar.vertical: ScrollBar {}

            ColumnLayout {
                id: column
                width: flick.width
                spacing: 8

                MaterialIcon {
                    objectName: "checkMark"
                    Layout.alignment: Qt.AlignHCenter
                    visible: dialogState.succeeded
                    name: "check_circle"
                    size: 96
                    iconColor: Material.accentColor
                }
                BusyIndicator {
                    objectName: "spinner"
                    Layout.alignment: Qt.AlignHCenter
                    visible: dialogState.busy
                    running: visible
                }

                Label {
                    objectName: "message"
                    Layout.fillWidth: true
                    visible: text !== ""
                    text: dialogState.message
                    wrapMode: Text.Wrap
                    font.pixelSize: 16
                }

                // Log-in
                OutlinedField {
                    objectName: "userNameField"
                    visible: dialogState.showsCredentials
                    label: L10n.userName
                    text: dialogState.userName
                    onEdited: (text) => dialogState.userName = text
                    onAccepted: dialogState.next()
                }
                OutlinedField {
                    objectName: "passwordField"
                    visible: dialogState.showsCredentials
                    label: L10n.password
                    secret: true
                    secretShown: dialogState.showPassword
                    text: dialogState.password
                    errorText: dialogState.passwordErrorText
                    onEdited: (text) => dialogState.password = text
                    onAccepted: dialogState.next()
                }
                RowLayout {
                    Layout.fillWidth: true
                    visible: dialogState.showsCredentials
                    Label {
                        Layout.fillWidth: true
                        text: L10n.showPassword
                        wrapMode: Text.Wrap
                    }
                    Switch {
                        objectName: "showPasswordSwitch"
                        checked: dialogState.showPassword
                        onToggled: dialogState.showPassword = checked
                    }
                }
            }
        }

        RowLayout {
            Layout.alignment: Qt.AlignRight
            visible: !dialog.fullWindow
            spacing: 8

            Button {
                objectName: "cancelButton"
                visible: dialogState.cancelShown
                flat: true
                text: L10n.cancel
                onClicked: dialog.cancel()
            }
            Button {
                objectName: "nextButton"
                visible: dialogState.nextShown
                enabled: dialogState.nextEnabled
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
