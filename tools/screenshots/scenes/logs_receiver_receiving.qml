import QtQml
import Nimbora

// The log retrieval dialog in its receiving step.
QtObject {
    property var window
    property bool ready: false
    property var dialog
    function prepare() {
        const component = Qt.createComponent("qrc:/qt/qml/Nimbora/LogsReceiverDialog.qml")
        dialog = component.createObject(window.contentItem, {})
        dialog.dialogState.previewStep("receiving")
        dialog.open()
        ready = true
    }
}
