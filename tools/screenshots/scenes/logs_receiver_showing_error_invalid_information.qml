import QtQml
import Nimbora

// The log retrieval dialog telling that the camera gave no archive path.
QtObject {
    property var window
    property bool ready: false
    property var dialog
    function prepare() {
        const component = Qt.createComponent("qrc:/qt/qml/Nimbora/LogsReceiverDialog.qml")
        dialog = component.createObject(window.contentItem, {})
        dialog.dialogState.previewError("invalidInformationReceived")
        dialog.open()
        ready = true
    }
}
