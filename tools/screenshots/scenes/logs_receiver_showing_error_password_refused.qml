import QtQml
import Nimbora

// The log retrieval dialog after the camera refused the password while packing.
QtObject {
    property var window
    property bool ready: false
    property var dialog
    function prepare() {
        const component = Qt.createComponent("qrc:/qt/qml/Nimbora/LogsReceiverDialog.qml")
        dialog = component.createObject(window.contentItem, {})
        dialog.dialogState.previewError("passwordRefused")
        dialog.open()
        ready = true
    }
}
