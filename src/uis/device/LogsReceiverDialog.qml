import QtQuick
import QtQuick.Controls
import Nimbora

// Fetches a camera's diagnostic log archive and saves it where the user chooses.
//
//     LogsReceiverDialog { device: someDevice }   then open()
//
// On a large window a box whose content is 300 × 220 logical pixels, the step's buttons below it.
// On a small window it fills the window: the app bar's close icon (enabled while the dialog may
// still be left) and the step's buttons as the app bar's actions. "Cancel" while the camera packs
// the archive stops the wait and closes, on every window size.
CameraStepDialog {
    id: dialog
    objectName: "logsReceiverDialog"

    title: receiver.title
    pageHeight: 220
    appBarCancelShown: receiver.cancelShown && receiver.busy
    dialogState: LogsReceiverDialogState {
        id: receiver
    }

    // "Cancel": stops the wait for the archive (when it runs).
    onCancelled: receiver.cancel()
}
