import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Nimbora

// Formats the SD card inside a camera and divides it into recording areas.
//
//     SDCardFormatterDialog { device: someDevice }   then open()
//
// On a large window a box whose content is 300 × 330 logical pixels, the step's buttons below it.
// On a small window it fills the window: the app bar's close icon (enabled while the dialog may
// still be left) and the step's buttons as the app bar's actions.
CameraStepDialog {
    id: dialog
    objectName: "sdCardFormatterDialog"

    readonly property alias confirmationBox: confirmationBox

    title: formatter.title
    pageHeight: 330
    spinnerShown: formatter.showsSpinner
    progressShown: formatter.showsProgressBar
    progress: formatter.progress
    progressIndeterminate: formatter.progressIndeterminate
    extraShown: formatter.showsQuotas

    dialogState: SDCardFormatterDialogState {
        id: formatter
        onConfirmationRequested: confirmationBox.open()
    }

    extraFields: [
        OutlinedField {
            objectName: "nimboraQuotaField"
            label: L10n.nimboraQuota
            suffix: L10n.gigabyteSuffix
            text: formatter.nimboraQuotaText
            errorText: formatter.quotaInvalid ? L10n.nimboraQuotaIsInvalid : ""
            field.inputMethodHints: Qt.ImhDigitsOnly
            field.validator: RegularExpressionValidator { regularExpression: /[0-9]*/ }
            onEdited: (text) => formatter.nimboraQuotaText = text
            onAccepted: formatter.next()
        },
        OutlinedField {
            objectName: "videoQuotaField"
            label: L10n.videoQuota
            suffix: L10n.gigabyteSuffix
            faint: true
            field.readOnly: true
            text: formatter.videoQuotaText
        },
        OutlinedField {
            objectName: "snapshotQuotaField"
            label: L10n.snapshotQuota
            suffix: L10n.gigabyteSuffix
            faint: true
            field.readOnly: true
            text: formatter.snapshotQuotaText
        },
        OutlinedField {
            objectName: "smartSnapshotQuotaField"
            label: L10n.smartSnapshotQuota
            suffix: L10n.gigabyteSuffix
            faint: true
            field.readOnly: true
            text: formatter.smartSnapshotQuotaText
        }
    ]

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
        // A format erases the card: the keyboard starts on Cancel.
        initialFocusItem: confirmationCancel

        property bool answered: false
        onOpened: answered = false
        onClosed: {
            // Fully closed, it no longer covers the dialog under it, whose Escape works again.
            dialog._readCovered()
            if (!answered)
                formatter.confirm(false)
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
                id: confirmationCancel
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
                    formatter.confirm(true)
                    confirmationBox.close()
                }
            }
        }
    }
}
