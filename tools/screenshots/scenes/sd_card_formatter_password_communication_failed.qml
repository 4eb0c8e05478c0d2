import QtQml
import Nimbora

// The SD card format dialog's password step after a log-in that could not reach the camera.
QtObject {
    property var window
    property bool ready: false
    property var dialog
    function prepare() {
        const component = Qt.createComponent("qrc:/qt/qml/Nimbora/SDCardFormatterDialog.qml")
        dialog = component.createObject(window.contentItem, {})
        dialog.dialogState.previewPasswordError("communicationFailed")
        dialog.open()
        ready = true
    }
}
