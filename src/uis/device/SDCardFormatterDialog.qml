import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Nimbora

// Formats the SD card inside a camera and divides it into recording areas.
//
//     SDCardFormatterDialog { device: someDevice }   then open()
//
// On a large window a box whose content is 300 × 330 logical pixels, the step's buttons below it.
// On a small window it fills the window: the app bar's close icon (enabled while the dialog may
// still be left) and the step's buttons as the app bar's actions.
ResponsiveDialog {
    id: dialog
    objectName: "sdCardFormatterDialog"

    property device device
    readonly property alias dialogState: dialogState
    readonly property alias confirmationBox: confirmationBox

    title: dialogState.title
    boxWidth: 300 + 2 * 24
    boxMargin: 16
    // The close icon leaves the dialog while it may be left, and stops the quota changes' waits.
    closeIconEnabled: dialogState.closable || dialogState.stoppable
    closeIconToolTip: L10n.cancel
    closeIconCloses: false
    onCloseIconClicked: {
        if (dialogState.stoppable)
            dialogState.stop()
        else
            dialog.close()
    }

    SDCardFormatterDialogState {
        id: dialogState
        onConfirmationRequested: confirmationBox.open()
    }

    Binding {
        target: dialogState
        property: "device"
        value: dialog.device
    }

    appBarActions: [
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
            implicitHeight: 330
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
                    visible: dialogState.showsSpinner
                    running: visible
                }
                ProgressBar {
                    objectName: "progressBar"
                    Layout.fillWidth: true
                    visible: dialogState.showsProgressBar
                    value: dialogState.progress
                    indeterminate: dialogState.progressIndeterminate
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

                // Quotas
                OutlinedField {
                    objectName: "nimboraQuotaField"
                    visible: dialogState.showsQuotas
                    label: L10n.nimboraQuota
                    suffix: L10n.gigabyteSuffix
                    text: dialogState.nimboraQuotaText
                    errorText: dialogState.quotaInvalid ? L10n.nimboraQuotaIsInvalid : ""
                    field.inputMethodHints: Qt.ImhDigitsOnly // qmllint disable unqualified type
                    field.validator: RegularExpressionValidator { regularExpression: /[0-9]*/ } // qmllint disable unqualified type
                    onEdited: (text) => dialogState.nimboraQuotaText = text
                    onAccepted: dialogState.next()
                }
                OutlinedField {
                    objectName: "videoQuotaField"
                    visible: dialogState.showsQuotas
                    label: L10n.videoQuota
                    suffix: L10n.gigabyteSuffix
                    faint: true
                    field.readOnly: true // qmllint disable unqualified type
                    text: dialogState.videoQuotaText
                }
                OutlinedField {
                    objectName: "snapshotQuotaField"
                    visible: dialogState.showsQuotas
                    label: L10n.snapshotQuota
                    suffix: L10n.gigabyteSuffix
                    faint: true
                    field.readOnly: true // qmllint disable unqualified type
                    text: dialogState.snapshotQuotaText
                }
                OutlinedField {
                    objectName: "smartSnapshotQuotaField"
                    visible: dialogState.showsQuotas
                    label: L10n.smartSnapshotQuota
                    suffix: L10n.gigabyteSuffix
                    faint: true
                    field.readOnly: true // qmllint disable unqualified type
                    text: dialogState.smartSnapshotQuotaText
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
                onClicked: dialog.close()
            }
            Button {
                objectName: "stopButton"
                visible: dialogState.stoppable
                flat: true
                text: L10n.cancel
                onClicked: dialogState.stop()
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

    // "Do you really want to format?": OK goes on to the password step; anything else stays.
    ResponsiveDialog {
        id: confirmationBox
        objectName: "formatConfirmationBox"
        parent: Overlay.overlay
        title: L10n.doYouReallyWantToFormat
        alwaysBox: true
        boxWidth: 400
        boxMargin: 16
        dismissible: true

        property bool answered: false
        onOpened: answered = false
        onClosed: {
            if (!answered)
                dialogState.confirm(false)
        }

        contentItem: ColumnLayout {
            Label {
                Layout.fillWidth: true
                text: L10n.formatEraseWarning
                wrapMode: Text.Wrap
            }
        }
        footer: DialogButtonBox {
            Button {
                objectName: "confirmationCancel"
                text: L10n.cancel
                flat: true
                onClicked: confirmationBox.close()
            }
            Button {
                objectName: "confirmationOk"
                text: L10n.ok
                flat: true
                onClicked: {
                    confirmationBox.answered = true
                    dialogState.confirm(true)
                    confirmationBox.close()
                }
            }
        }
    }
}
