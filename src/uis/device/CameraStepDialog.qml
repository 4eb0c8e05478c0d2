import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Nimbora

// The shell of a camera workflow that logs in to the camera and then works step by step (the SD
// card, the log archive): a check mark or spinner, the step's message, the camera's user name
// and password, the workflow's own fields, and the step's buttons.
//
//     CameraStepDialog {
//         dialogState: SDCardFormatterDialogState { }
//         pageHeight: 330
//         extraShown: dialogState.showsQuotas
//         extraFields: [ OutlinedField { … } ]
//     }
//
// On a large window a box whose content is 300 logical pixels wide and pageHeight high, the
// step's buttons below it. On a small window it fills the window: the app bar's close icon
// (enabled while the dialog may still be left or its wait stopped) and the step's buttons as
// the app bar's actions. Escape does what the close icon does.
ResponsiveDialog {
    id: dialog

    property var device
    // The workflow.
    property CameraStepDialogState dialogState
    property int pageHeight: 220
    property bool spinnerShown: dialogState.busy
    // A progress bar under the spinner.
    property bool progressShown: false
    property real progress: 0
    property bool progressIndeterminate: false
    // The workflow's own fields, below the log-in.
    property alias extraFields: extra.data
    property bool extraShown: false
    // "Cancel" in the app bar while the workflow is busy.
    property bool appBarCancelShown: false
    readonly property bool stoppable: dialogState.stoppable

    // "Cancel" was chosen; the dialog closes next.
    signal cancelled()

    boxWidth: 300 + 2 * 24
    boxMargin: 16
    escapeLeaves: true
    escapeEnds: dialog.dialogState.ended || (!dialog.fullWindow && dialog.dialogState.cancelShown
                                             && !dialog.dialogState.busy)
    closeIconEnabled: dialogState.closable || stoppable
    closeIconToolTip: L10n.cancel
    closeIconCloses: false
    onCloseIconClicked: {
        if (stoppable)
            dialogState.stop()
        else
            dialog.close()
    }

    function cancel() {
        dialog.cancelled()
        dialog.close()
    }

    Binding {
        target: dialog.dialogState
        property: "device"
        value: dialog.device
        when: dialog.device !== undefined && dialog.device !== null
    }

    appBarActions: [
        ToolButton {
            objectName: "appBarCancelButton"
            visible: dialog.appBarCancelShown
            text: L10n.cancel
            onClicked: dialog.cancel()
        },
        ToolButton {
            objectName: "appBarNextButton"
            visible: dialog.dialogState.nextShown
            enabled: dialog.dialogState.nextEnabled
            text: L10n.next
            onClicked: dialog.dialogState.next()
        },
        ToolButton {
            objectName: "appBarEndButton"
            visible: dialog.dialogState.ended
            text: dialog.dialogState.endButtonText
            onClicked: dialog.close()
        }
    ]

    contentItem: ColumnLayout {
        spacing: 16

        Flickable {
            id: flick
            Layout.fillWidth: true
            Layout.fillHeight: true
            implicitWidth: 300
            implicitHeight: dialog.pageHeight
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
                    visible: dialog.dialogState.succeeded
                    name: "check_circle"
                    size: 96
                    iconColor: Material.accentColor
                }
                BusyIndicator {
                    objectName: "spinner"
                    Layout.alignment: Qt.AlignHCenter
                    visible: dialog.spinnerShown
                    running: visible
                    Accessible.name: dialog.dialogState.message !== "" ? dialog.dialogState.message
                                                                        : dialog.title
                }
                ProgressBar {
                    objectName: "progressBar"
                    Layout.fillWidth: true
                    visible: dialog.progressShown
                    value: dialog.progress
                    indeterminate: dialog.progressIndeterminate
                    Accessible.name: dialog.dialogState.message
                }

                Label {
                    objectName: "message"
                    Layout.fillWidth: true
                    visible: text !== ""
                    text: dialog.dialogState.message
                    wrapMode: Text.Wrap
                    font.pixelSize: 16
                }

                CameraCredentials {
                    visible: dialog.dialogState.showsCredentials
                    credentials: dialog.dialogState
                    onAccepted: dialog.dialogState.next()
                }

                ColumnLayout {
                    id: extra
                    Layout.fillWidth: true
                    visible: dialog.extraShown
                    spacing: 8
                }
            }
        }

        RowLayout {
            Layout.alignment: Qt.AlignRight
            visible: !dialog.fullWindow
            spacing: 8

            Button {
                objectName: "cancelButton"
                visible: dialog.dialogState.cancelShown
                flat: true
                text: L10n.cancel
                onClicked: dialog.cancel()
            }
            Button {
                objectName: "stopButton"
                visible: dialog.stoppable
                flat: true
                text: L10n.cancel
                onClicked: dialog.dialogState.stop()
            }
            Button {
                objectName: "nextButton"
                visible: dialog.dialogState.nextShown
                enabled: dialog.dialogState.nextEnabled
                flat: true
                text: L10n.next
                onClicked: dialog.dialogState.next()
            }
            Button {
                objectName: "endButton"
                visible: dialog.dialogState.ended
                flat: true
                text: dialog.dialogState.endButtonText
                onClicked: dialog.close()
            }
        }
    }
}
