import QtQml
import Nimbora

// The SD card format dialog's password step after a refused password.
QtObject {
    property var window
    property bool ready: false
    property var dialog
    function prepare() {
        const component = Qt.createComponent("qrc:/qt/qml/Nimbora/SDCardFormatterDialog.qml")
        dialog = component.createObject(window.contentItem, {})
        dialog.dialogState.previewPasswordError("passwordWrong")
        dialog.open()
        ready = true
    }
}
