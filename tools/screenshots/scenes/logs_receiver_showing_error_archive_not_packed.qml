import QtQml
import Nimbora

// The log retrieval dialog after the camera never packed the archive.
QtObject {
    property var window
    property bool ready: false
    property var dialog
    function prepare() {
        const component = Qt.createComponent("qrc:/qt/qml/Nimbora/LogsReceiverDialog.qml")
        dialog = component.createObject(window.contentItem, {})
        dialog.dialogState.previewError("archiveNotPacked")
        dialog.open()
        ready = true
    }
}
