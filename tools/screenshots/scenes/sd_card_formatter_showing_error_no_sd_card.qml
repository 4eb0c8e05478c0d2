import QtQml
import Nimbora

// The SD card format dialog telling that the camera has no card.
QtObject {
    property var window
    property bool ready: false
    property var dialog
    function prepare() {
        const component = Qt.createComponent("qrc:/qt/qml/Nimbora/SDCardFormatterDialog.qml")
        dialog = component.createObject(window.contentItem, {})
        dialog.dialogState.previewError("noSdCard")
        dialog.open()
        ready = true
    }
}
