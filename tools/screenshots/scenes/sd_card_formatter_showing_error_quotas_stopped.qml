import QtQml
import Nimbora

// The SD card format dialog after the user stopped waiting for the quota changes.
QtObject {
    property var window
    property bool ready: false
    property var dialog
    function prepare() {
        const component = Qt.createComponent("qrc:/qt/qml/Nimbora/SDCardFormatterDialog.qml")
        dialog = component.createObject(window.contentItem, {})
        dialog.dialogState.previewError("quotasStopped")
        dialog.open()
        ready = true
    }
}
