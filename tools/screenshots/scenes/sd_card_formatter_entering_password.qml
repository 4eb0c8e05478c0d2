import QtQml
import Nimbora

// The SD card format dialog in its enteringPassword step.
QtObject {
    property var window
    property bool ready: false
    property var dialog
    function prepare() {
        const component = Qt.createComponent("qrc:/qt/qml/Nimbora/SDCardFormatterDialog.qml")
        dialog = component.createObject(window.contentItem, {})
        dialog.dialogState.previewStep("enteringPassword")
        dialog.open()
        ready = true
    }
}
